#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include <QImage>
#include <QScopeGuard>
#include "widgets/common/empty_message.h"
#include "screens/marketplace_screen.h"
#include <QLabel>
#include <QAbstractButton>
#include <QPointer>
#include "widgets/common/toast.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "ui/grid_keys.h"
#include "ui/text_label.h"
#include "ui/overlay_host.h"
#include "widgets/common/elided_label.h"
#include "widgets/signals/strategy_detail_sheet.h"
#include "widgets/signals/strategy_stars.h"

Q_DECLARE_METATYPE(QList<StrategyStars::Star>)

namespace {
MarketplaceStrategy ranked(const QString& name, bool reliable, std::optional<double> expectancy) {
  MarketplaceStrategy s;
  s.strategy = name;
  s.reliable = reliable;
  s.expectancy = expectancy;
  return s;
}
QStringList namesOf(const QList<MarketplaceStrategy>& list) {
  QStringList out;
  for (const MarketplaceStrategy& s : list) out << s.strategy;
  return out;
}

// The demo strategy's sheet, shown once its detail is read; null unless it is read and not
// subscribed to.
StrategyDetailSheet* openUnsubscribed(SignedInWindow& s) {
  auto* sheet = new StrategyDetailSheet("momentum_burst", &s.window.root);
  sheet->QWidget::show();
  if (!TestWait::until([&] { return sheet->detail().has_value(); }, 5000)) return nullptr;
  return sheet->detail()->subscribed ? nullptr : sheet;
}
}  // namespace

class TestMarketplace : public QObject {
  Q_OBJECT

 private Q_SLOTS:

  void ranking() {
    const QList<MarketplaceStrategy> given{ranked("A", true, 0.10), ranked("B", false, 0.90), ranked("C", true, {}),
                                           ranked("D", true, -0.20)};
    QCOMPARE(namesOf(rankStrategies(given)), (QStringList{"A", "D", "C", "B"}));
    QCOMPARE(namesOf(given), (QStringList{"A", "B", "C", "D"}));
    // -999 and none tie, and ties keep the server's order.
    QCOMPARE(namesOf(rankStrategies({ranked("X", true, -999), ranked("Y", true, {})})), (QStringList{"X", "Y"}));
    QCOMPARE(namesOf(rankStrategies({ranked("Y", true, {}), ranked("X", true, -999)})), (QStringList{"Y", "X"}));
  }

  void stars_data() {
    using S = StrategyStars::Star;
    QTest::addColumn<double>("rating");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QList<S>>("stars");
    QTest::newRow("3.5 shown") << 3.5 << false << QList<S>{S::full, S::full, S::full, S::half, S::outline};
    QTest::newRow("3.5 input") << 3.5 << true << QList<S>{S::full, S::full, S::full, S::outline, S::outline};
    QTest::newRow("4.5 shown") << 4.5 << false << QList<S>{S::full, S::full, S::full, S::full, S::half};
    QTest::newRow("4.5 input") << 4.5 << true << QList<S>{S::full, S::full, S::full, S::full, S::outline};
    QTest::newRow("unrated") << 0.0 << false << QList<S>(5, S::outline);
  }
  void stars() {
    QFETCH(double, rating);
    QFETCH(bool, interactive);
    QFETCH(QList<StrategyStars::Star>, stars);
    QCOMPARE(StrategyStars::_stars(rating, interactive), stars);
  }

  // Every star, full, half or empty, stands out from its card at 3:1 as drawn, in both themes.
  void starsStandOut_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("rating");
    for (bool dark : {true, false})
      for (double rating : {0.0, 2.5, 5.0}) QTest::addRow("%s %.1f", dark ? "dark" : "light", rating) << dark << rating;
  }
  void starsStandOut() {
    QFETCH(bool, dark);
    QFETCH(double, rating);
    ThemeController::mode().setValue(dark ? ThemeMode::Dark : ThemeMode::Light);
    const auto back = qScopeGuard([] { ThemeController::mode().setValue(ThemeMode::Dark); });
    const AppColors c{dark};
    StrategyStars stars(rating, 20);
    stars.resize(stars.sizeHint());
    // Both places that show them draw them on a card.
    for (const QColor& ground : {c.surface()}) {
      QImage shot(stars.size(), QImage::Format_ARGB32);
      shot.fill(ground);
      stars.render(&shot);
      for (int i = 0; i < 5; ++i) {
        // The strongest pixel of the star's cell: its fill, or its outline's stroke.
        double best = 1;
        const int cell = stars.width() / 5;
        for (int x = i * cell; x < (i + 1) * cell; ++x)
          for (int y = 0; y < shot.height(); ++y) best = std::max(best, AppColors::contrast(shot.pixelColor(x, y), ground));
        QVERIFY2(best >= 3.0, qPrintable(QString("star %1: %2").arg(i + 1).arg(best, 0, 'f', 2)));
      }
    }
  }

  // A long description stops after two whole lines and says it goes on.
  void descriptionCapsAtTwoLines() {
    QString words;
    for (int i = 0; i < 60; ++i) words += QStringLiteral("momentum ");
    const QJsonObject row{{"strategy", "wordy"}, {"description", words.trimmed()}, {"timeframe", "1h"},
                          {"stats", QJsonObject{}}, {"subscribers", 3},
                          {"rating", QJsonObject{{"average", 4.0}, {"count", 2}}}};
    SignedInWindow s(480, 800);
    s.dev->scriptFault("GET", "/api/3011/signals/marketplace",
                       DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", QJsonArray{row}}}).toJson(), .times = -1});
    auto* screen = new MarketplaceScreen;
    s.window.nav->push(screen);
    QTRY_VERIFY(screen->strategies());
    ElidedLabel* description = nullptr;
    QTRY_VERIFY((description = screen->findChild<ElidedLabel*>("marketplaceDescription")));
    QTRY_VERIFY(description->width() > 0);
    const QStringList lines = description->visibleLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.last().endsWith(QChar(0x2026)));
    QVERIFY(description->height() >= description->heightForWidth(description->width()));
  }

  // The first load answers after a pull that started later was drawn: its older list is dropped.
  void olderLoadAnswerDropped() {
    const QJsonObject row{{"strategy", "stale"}, {"description", "from the first load"}, {"timeframe", "1h"},
                          {"stats", QJsonObject{}}, {"subscribers", 1}};
    SignedInWindow s;
    s.dev->scriptFault("GET", "/api/3011/signals/marketplace",
                       DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", QJsonArray{row}}}).toJson(), .gated = true});
    auto* screen = new MarketplaceScreen;
    s.window.nav->push(screen);
    QTRY_COMPARE(s.dev.sent("/api/3011/signals/marketplace"), 1);
    screen->_load();
    QTRY_VERIFY(screen->strategies());
    const QStringList fresh = namesOf(*screen->strategies());
    QVERIFY(!fresh.contains("stale"));
    s.dev->releaseHeld();
    // The older answer has come back: nothing is out any more.
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(screen->loads(), 2);
    QCOMPARE(namesOf(*screen->strategies()), fresh);
  }

  // A read that fails with nothing on screen says so with the reason and Retry; Retry reads again.
  void failedFirstReadOffersRetry() {
    SignedInWindow s;
    s.dev->scriptFault("GET", "/api/3011/signals/marketplace", DevFault{.status = 500, .body = R"({"message":"down"})"});
    auto* screen = new MarketplaceScreen;
    s.window.nav->push(screen);
    QTRY_VERIFY(screen->error());
    QVERIFY(!screen->strategies());
    auto* heading = screen->findChild<TextLabel*>("marketplaceError");
    QVERIFY(heading->isVisible());
    QCOMPARE(heading->text(), QString("Could not load the marketplace."));
    QCOMPARE(screen->findChild<TextLabel*>("marketplaceErrorDetail")->text(),
             QString("Check your connection and retry."));
    QVERIFY(screen->findChildren<QWidget*>("marketplaceCard").isEmpty());
    QTest::mouseClick(screen->findChild<QAbstractButton*>("marketplaceRetry"), Qt::LeftButton);
    QTRY_VERIFY(screen->strategies());
    QVERIFY(!screen->error());
    QTRY_VERIFY(!screen->findChildren<QWidget*>("marketplaceCard").isEmpty());
    QVERIFY(screen->findChild<QWidget*>("marketplaceCard")->isVisible());
  }

  // A read again (a pull, the reload after a sheet's change) changes the cards in place: a card
  // whose strategy is still there stays where it stood, and a read that fails keeps them all
  // under the line that says so.
  void readAgainKeepsTheCards() {
    auto row = [](const QString& name, int subscribers) {
      return QJsonObject{{"strategy", name}, {"description", "d"}, {"timeframe", "1h"},
                         {"stats", QJsonObject{}}, {"subscribers", subscribers}};
    };
    auto answer = [](const QJsonArray& rows) {
      return QJsonDocument(QJsonObject{{"data", rows}}).toJson();
    };
    SignedInWindow s;
    const QString path = "/api/3011/signals/marketplace";
    s.dev->scriptFault("GET", path, DevFault{.status = 200, .body = answer({row("alpha", 1), row("beta", 2)})});
    auto* screen = new MarketplaceScreen;
    s.window.nav->push(screen);
    QTRY_VERIFY(screen->strategies());
    auto cardOf = [&](const QString& name) -> QWidget* {
      for (auto* card : screen->findChildren<QWidget*>("marketplaceCard"))
        if (card->property("strategyName").toString() == name) return card;
      return nullptr;
    };
    QPointer<QWidget> alpha = cardOf("alpha");
    QPointer<QWidget> beta = cardOf("beta");
    QVERIFY(alpha && beta);

    s.dev->scriptFault("GET", path, DevFault{.status = 200, .body = answer({row("alpha", 1), row("beta", 7)})});
    TestAwait::finish(screen->_load());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(cardOf("alpha"), alpha.data());
    QCOMPARE(cardOf("beta"), beta.data());
    QCOMPARE(beta->findChild<TextLabel*>("recordSubscribers")->text(), QString("7"));

    s.dev->scriptFault("GET", path, DevFault{.status = 500, .body = R"({"message":"down"})"});
    TestAwait::finish(screen->_load());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(screen->error());
    QVERIFY(screen->findChild<QWidget*>("marketplaceStale")->isVisible());
    QCOMPARE(screen->findChild<TextLabel*>("marketplaceStaleText")->text(),
             QString("Could not load the marketplace."));
    QVERIFY(alpha && beta && alpha->isVisible() && beta->isVisible());
    QVERIFY(!screen->findChild<QWidget*>("marketplaceError")->isVisible());
  }

  void reloadsOnlyAfterAChange() {
    SignedInWindow s;
    auto* screen = new MarketplaceScreen;
    s.window.nav->push(screen);
    QTRY_VERIFY(screen->strategies());
    QCOMPARE(screen->loads(), 1);
    const MarketplaceStrategy first = screen->strategies()->first();
    screen->_open(first);
    QTRY_VERIFY(s.window.overlays->count() == 1);
    auto* sheet = qobject_cast<StrategyDetailSheet*>(s.window.overlays->topContent());
    QVERIFY(sheet);
    QTRY_VERIFY(!sheet->isLoading());
    s.window.overlays->dismissTop();
    QVERIFY(TestWait::quiet());
    QCOMPARE(screen->loads(), 1);

    screen->_open(first);
    QTRY_VERIFY(s.window.overlays->count() == 1);
    sheet = qobject_cast<StrategyDetailSheet*>(s.window.overlays->topContent());
    QTRY_VERIFY(sheet->detail().has_value());
    const QString rating = "/api/3011/signals/marketplace/" + first.strategy + "/rating";
    s.dev->scriptFault("PUT", rating, DevFault{.gated = true});
    sheet->_rate(4);
    QVERIFY(sheet->isBusy());
    QTRY_COMPARE(s.dev->heldAt("PUT", rating), 1);
    sheet->_rate(2);  // no input while busy
    QCOMPARE(s.dev->release("PUT", rating), 1);
    QTRY_VERIFY(!sheet->isBusy());
    QCOMPARE(sheet->detail()->myRating, std::optional<int>(4));
    s.window.overlays->dismissTop();
    QTRY_COMPARE(screen->loads(), 2);
  }

  // Esc, the barrier and the close mark answer whether a save succeeded while the sheet was open; dragged away,
  // it answers false either way.
  void sheetAnswer_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("rated");
    QTest::addColumn<bool>("answer");
    for (const QString way : {"esc", "barrier", "close mark", "drag"})
      for (const bool rated : {false, true})
        QTest::addRow("%s, %s", qPrintable(way), rated ? "rated" : "unchanged") << way << rated
                                                                                << (rated && way != "drag");
  }
  void sheetAnswer() {
    QFETCH(QString, way);
    QFETCH(bool, rated);
    SignedInWindow s(800, 600);
    auto answer = TestAwait::start(StrategyDetailSheet::show(&s.window.root, "momentum_burst"));
    QTRY_COMPARE(s.window.overlays->count(), 1);
    auto* sheet = qobject_cast<StrategyDetailSheet*>(s.window.overlays->topContent());
    QTRY_VERIFY(sheet->detail().has_value());
    if (rated) {
      sheet->_rate(3);
      QTRY_VERIFY(sheet->changed() && !sheet->isBusy());
    }
    if (way == "esc") {
      QTest::keyClick(sheet, Qt::Key_Escape);
    } else if (way == "barrier") {
      QTest::mouseClick(s.window.overlays->childAt(QPoint(5, 5)), Qt::LeftButton, {}, QPoint(5, 5));
    } else if (way == "close mark") {
      QTest::mouseClick(sheet->findChild<QAbstractButton*>("detailClose"), Qt::LeftButton);
    } else {
      dragSheetHandle(s.window.overlays, 300);
    }
    QTRY_VERIFY(answer->done);
    QTEST(*answer->value, "answer");
  }

  // A detail that cannot be read says so under the cloud-off mark; there is nothing to switch or rate.
  void sheetFailedLoad() {
    SignedInWindow s;
    s.dev->scriptFault("GET", "/api/3011/signals/marketplace/momentum_burst", DevFault{.status = 500, .body = "{}"});
    StrategyDetailSheet sheet("momentum_burst");
    QTRY_VERIFY(!sheet.isLoading());
    auto* failed = sheet.findChild<EmptyMessage*>("detailFailed");
    QVERIFY(failed);
    QCOMPARE(failed->icon(), char16_t(MI::cloud_off));
    QCOMPARE(failed->text(), QString("Could not load this strategy."));
    QVERIFY(!sheet.findChild<QAbstractButton*>("subscriptionSwitch"));
    QVERIFY(!sheet.findChild<StrategyStars*>("myStars"));
  }

  void sheetTexts_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("average");  // < 0: none
    QTest::addColumn<QString>("subscribers");
    QTest::addColumn<QString>("rating");
    QTest::newRow("one") << 1 << 5.0 << "1 subscriber" << "5.0 from 1 person";
    QTest::newRow("none") << 0 << -1.0 << "0 subscribers" << "Nobody has rated this yet";
    QTest::newRow("three") << 3 << 4.333 << "3 subscribers" << "4.3 from 3 people";
    QTest::newRow("count without average") << 3 << -1.0 << "3 subscribers" << "— from 3 people";
  }
  void sheetTexts() {
    QFETCH(int, count);
    QFETCH(double, average);
    QTEST(StrategyDetailSheet::subscribersText(count), "subscribers");
    QTEST(StrategyDetailSheet::ratingText(average < 0 ? std::nullopt : std::optional(average), count), "rating");
  }

  // A read of the strategy asked before a save answers after the read that followed the save: the
  // older answer is dropped, and the switch shows the save.
  void readBeforeASaveDropped() {
    SignedInWindow s;
    StrategyDetailSheet* sheet = openUnsubscribed(s);
    QVERIFY(sheet);
    const QString path = "/api/3011/signals/marketplace/momentum_burst";
    const QJsonObject before{{"strategy", "momentum_burst"}, {"description", "as it was"}, {"timeframe", "1h"},
                             {"stats", QJsonObject{}}, {"subscribers", 12}, {"subscribed", false}};
    s.dev->scriptFault("GET", path, DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", before}}).toJson(), .gated = true});
    const int reads = s.dev.sent(path);
    sheet->_load();
    QTRY_COMPARE(s.dev.sent(path), reads + 1);
    sheet->findChild<QAbstractButton*>("subscriptionSwitch")->click();
    QTRY_VERIFY(!sheet->isBusy());
    QVERIFY(sheet->detail() && sheet->detail()->subscribed);
    s.dev->releaseHeld();
    QVERIFY(TestWait::noRequestOut());
    QVERIFY(sheet->detail() && sheet->detail()->subscribed);
    QVERIFY(sheet->findChild<QAbstractButton*>("subscriptionSwitch")->isChecked());
  }

  // Subscribing is not optimistic: the switch moves with the reload; a refusal leaves it off.
  void subscribes() {
    SignedInWindow s;
    StrategyDetailSheet* sheet = openUnsubscribed(s);
    QVERIFY(sheet);
    const QString path = "/api/3011/signals/marketplace/momentum_burst/subscription";
    s.dev->scriptFault("PUT", path, DevFault{.status = 400, .body = R"({"message":"Not now"})"});
    // A click on the switch: it stays where the detail put it, and neither control takes input.
    sheet->findChild<QAbstractButton*>("subscriptionSwitch")->click();
    QVERIFY(sheet->isBusy());
    QVERIFY(!sheet->findChild<QAbstractButton*>("subscriptionSwitch")->isChecked());
    QVERIFY(!sheet->findChild<QAbstractButton*>("subscriptionSwitch")->isEnabled());
    QVERIFY(!sheet->findChild<StrategyStars*>("myStars")->isEnabled());
    QTRY_VERIFY(!sheet->isBusy());
    QCOMPARE(AppToast::currentText(), QString("Not now"));
    QVERIFY(!sheet->detail()->subscribed && !sheet->changed());
    QVERIFY(!sheet->findChild<QAbstractButton*>("subscriptionSwitch")->isChecked());
    // From the keyboard: the switch comes back with the reload and keeps the focus.
    sheet->findChild<QAbstractButton*>("subscriptionSwitch")->setFocus();
    QTest::keyClick(sheet->findChild<QAbstractButton*>("subscriptionSwitch"), Qt::Key_Space);
    QVERIFY(sheet->isBusy());
    QTRY_VERIFY(!sheet->isBusy());
    QVERIFY(sheet->detail()->subscribed && sheet->changed());
    QTRY_VERIFY(sheet->findChild<QAbstractButton*>("subscriptionSwitch")->hasFocus());
    QCOMPARE(AppToast::currentText(), QString::fromUtf8("Subscribed \u2014 new momentum_burst signals will reach you."));
    QTRY_COMPARE(sheet->findChild<QLabel*>("subscriptionTitle")->text(), QString("You receive these"));
    QCOMPARE(sheet->findChild<QLabel*>("subscriberCount")->text(), QString("13 subscribers"));  // the demo's own
    QVERIFY(sheet->findChild<QAbstractButton*>("subscriptionSwitch")->isChecked());

    // Rated from the keyboard: the arrows pick a star, Enter gives it, and the stars built again
    // with the reload keep the focus, so the next key still lands on them.
    auto* stars = sheet->findChild<StrategyStars*>("myStars");
    // The keys start on the rating already given, else on the first star.
    const int expected = std::min(std::clamp(sheet->detail()->myRating.value_or(1), 1, 5) + 3, 5);
    stars->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stars, Qt::Key_Right);
    QTest::keyClick(stars, Qt::Key_Right);
    QTest::keyClick(stars, Qt::Key_Right);
    QTest::keyClick(stars, Qt::Key_Return);
    QVERIFY(sheet->isBusy());
    QTRY_VERIFY(!sheet->isBusy());
    QCOMPARE(sheet->detail()->myRating, std::optional<int>(expected));
    QTRY_VERIFY(sheet->findChild<StrategyStars*>("myStars") && sheet->findChild<StrategyStars*>("myStars")->hasFocus());
    QVERIFY(sheet->findChild<StrategyStars*>("myStars")->keys()->ringShown());
  }
};

TAVLEN_TEST(TestMarketplace);

#include "test_marketplace.moc"
