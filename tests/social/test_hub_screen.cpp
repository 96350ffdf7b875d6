// The Hub tab and the idea composer as a user meets them: loading, scope, sort and search, the
// three bodies, the grid, optimistic votes, deleting, and composing new and own ideas.
#include <QApplication>
#include <QMouseEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "await_task.h"
#include "platform/open_file_dialog.h"
#include "screens/hub_screen.h"
#include "screens/trader_profile_screen.h"
#include "services/hub_service.h"
#include "services/http.h"
#include "services/number_text.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "test_timing.h"
#include "ui/navigator.h"
#include "ui/quiet_refresh.h"
#include "ui/text_label.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/empty_message.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_area.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/network_image.h"
#include "widgets/social/idea_composer.h"
#include "widgets/common/toast.h"

namespace {
const QString kHubIdeas = "/api/3010/hub/ideas";
const QString kHubAssets = "/api/3004/assets";

// The Hub tab in a signed-in window, its first load done.
struct HubBench {
  SignedInWindow s;
  HubScreen* hub;
  // first runs before the Hub is opened (a back end set up for its first load).
  explicit HubBench(int width = 1100, const std::function<void(DevServer&)>& first = {}) {
    if (first) first(s.dev.server());
    s.window.resize(width, 900);
    hub = new HubScreen;
    s.window.nav->push(hub);
    (void)TestWait::until([this] { return !hub->loading(); }, 5000);
    s.dev->clearRequests();
  }
  int loads() const { return s.dev.sent(kHubIdeas, "GET"); }
  DevRequest lastList() { return s.dev->lastRequest(kHubIdeas); }
  IdeaCard* card(const QString& id) const { return hub->cardsFor(id).value(0); }
  IdeaComposer* composer() {
    (void)TestWait::until([this] { return qobject_cast<IdeaComposer*>(s.window.overlays->topContent()); }, 3000);
    return qobject_cast<IdeaComposer*>(s.window.overlays->topContent());
  }
};

QString voteState(const IdeaCard* c) {
  return QString("%1%2/%3%4")
      .arg(NumberText::count(c->upvote()->count()))
      .arg(c->upvote()->isActive() ? "*" : "")
      .arg(NumberText::count(c->downvote()->count()))
      .arg(c->downvote()->isActive() ? "*" : "");
}

// A double click on w as the window system delivers it to the widget: a press and a release, then
// at once a second press, the double click and its release.
void doubleClickOn(QWidget* w) {
  const QPoint at = w->rect().center();
  QTest::mouseClick(w, Qt::LeftButton, {}, at);
  QTest::mousePress(w, Qt::LeftButton, {}, at);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(w, &dbl);
  QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}
}  // namespace

class TestHubRules : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void timeAgo_data() {
    QTest::addColumn<qint64>("secondsBefore");
    QTest::addColumn<QString>("text");
    QTest::newRow("30 s") << qint64(30) << "just now";
    QTest::newRow("in the future") << qint64(-600) << "just now";
    QTest::newRow("90 s") << qint64(90) << "1m ago";
    QTest::newRow("59 min") << qint64(59 * 60 + 59) << "59m ago";
    QTest::newRow("60 min") << qint64(3600) << "1h ago";
    QTest::newRow("25 h") << qint64(25 * 3600) << "1d ago";
    QTest::newRow("6 d 23 h") << qint64(7 * 86400 - 3600) << "6d ago";
    QTest::newRow("8 d, this year") << qint64(8 * 86400) << "Jun 7";
    QTest::newRow("earlier year") << qint64(200 * 86400) << "Nov 27 2025";
  }
  void timeAgo() {
    QFETCH(qint64, secondsBefore);
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    QTEST(HubScreen::_timeAgo(now.addSecs(-secondsBefore), now), "text");
    QCOMPARE(HubScreen::_timeAgo(std::nullopt, now), QString());
  }

  void columns_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("1000") << 1000 << 4;
    QTest::newRow("999") << 999 << 3;
    QTest::newRow("720") << 720 << 3;
    QTest::newRow("719") << 719 << 2;
    QTest::newRow("460") << 460 << 2;
    QTest::newRow("459") << 459 << 1;
  }
  void columns() {
    QFETCH(int, width);
    QTEST(IdeaGrid::columnsFor(width), "columns");
  }

  // Counts and tints after a tap: up-votes/down-votes, "*" where the user's vote is. A count the
  // board could not read (-1 here) stays "—": the tap moves the tint, never a made-up figure.
  void optimisticVote_data() {
    QTest::addColumn<int>("up");
    QTest::addColumn<int>("down");
    QTest::addColumn<bool>("hasUp");
    QTest::addColumn<bool>("hasDown");
    QTest::addColumn<bool>("tapUp");
    QTest::addColumn<QString>("after");
    QTest::newRow("up from none") << 4 << 1 << false << false << true << "5*/1";
    QTest::newRow("up again withdraws") << 5 << 1 << true << false << true << "4/1";
    QTest::newRow("down moves from up") << 5 << 1 << true << false << false << "4/2*";
    QTest::newRow("up moves from down") << 4 << 2 << false << true << true << "5*/1";
    QTest::newRow("down again withdraws") << 4 << 2 << false << true << false << "4/1";
    QTest::newRow("up on an unread up count") << -1 << 1 << false << false << true << "\u2014*/1";
    QTest::newRow("down moves from an unread up count") << -1 << 1 << true << false << false << "\u2014/2*";
    QTest::newRow("up moves from an unread down count") << 4 << -1 << false << true << true << "5*/\u2014";
  }
  void optimisticVote() {
    QFETCH(int, up);
    QFETCH(int, down);
    QFETCH(bool, hasUp);
    QFETCH(bool, hasDown);
    QFETCH(bool, tapUp);
    Idea i;
    i.id = "x";
    const auto count = [](int n) { return n < 0 ? std::nullopt : std::optional<int>(n); };
    i = i.copyWith(count(up), count(down), hasUp, hasDown);
    const Idea v = HubScreen::optimisticVote(i, tapUp);
    QTEST(QString("%1%2/%3%4")
              .arg(NumberText::count(v.upvotes))
              .arg(v.hasUpvoted ? "*" : "")
              .arg(NumberText::count(v.downvotes))
              .arg(v.hasDownvoted ? "*" : ""),
          "after");
  }

  // Each status label in its own colour, readable on its tint over the card in both themes.
  void statusChipsRead_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("hue");
    QTest::addColumn<bool>("dark");
    const struct {
      IdeaStatus status;
      const char* label;
      QColor hue;
    } rows[] = {{IdeaStatus::open, "Open", QColor(0xFF9AA0A6u)},
                {IdeaStatus::planned, "Planned", AppColors::amber()},
                {IdeaStatus::inProgress, "In progress", AppColors::accent()},
                {IdeaStatus::done, "Done", AppColors::up()},
                {IdeaStatus::declined, "Declined", AppColors::down()}};
    for (const auto& r : rows)
      for (bool dark : {true, false})
        QTest::addRow("%s, %s", r.label, dark ? "dark" : "light") << int(r.status) << r.label << r.hue << dark;
  }
  void statusChipsRead() {
    QFETCH(int, status);
    QFETCH(QColor, hue);
    QFETCH(bool, dark);
    const AppColors c{dark};
    Idea idea;
    idea.status = IdeaStatus(status);
    IdeaCard card(idea);
    QTEST(card.chips()->chips().value(0)->label(), "label");
    QCOMPARE(IdeaCard::statusHue(IdeaStatus(status)), hue);
    // The chip's fill: the status colour at 12 % over the card.
    const QColor ground = QColor::fromRgbF(float(0.12 * hue.redF() + 0.88 * c.surface().redF()),
                                           float(0.12 * hue.greenF() + 0.88 * c.surface().greenF()),
                                           float(0.12 * hue.blueF() + 0.88 * c.surface().blueF()));
    const double label = AppColors::contrast(IdeaCard::statusInk(IdeaStatus(status), c), ground);
    QVERIFY2(label >= 4.5, qPrintable(QString::number(label, 'f', 2)));
    const double author = AppColors::contrast(IdeaCard::authorInk(c), c.surface());
    QVERIFY2(author >= 4.5, qPrintable(QString::number(author, 'f', 2)));
  }

  void composerChecks_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("error");
    QTest::newRow("three letters in spaces") << "  abc  " << "" << "Give it a slightly longer title.";
    QTest::newRow("four letters, nine of detail") << "abcd" << "123456789" << "Add a bit more detail.";
    QTest::newRow("detail trimmed") << "abcd" << "   12345678   " << "Add a bit more detail.";
    QTest::newRow("enough") << " abcd " << "1234567890" << "";
  }
  void composerChecks() {
    QFETCH(QString, title);
    QFETCH(QString, description);
    QTEST(IdeaComposer::validate(title, description).value_or(QString()), "error");
  }
};

class TestHubScreen : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() {
    HubService::setTimeLimitForTests(0);
    OpenFileDialog::resetForTests();
  }

  void firstLoadShowsTheBoard() {
    HubBench b;
    QVERIFY(b.hub->ideas());
    QCOMPARE(b.hub->grid()->cards().size(), 20);
    QCOMPARE(b.hub->grid()->columns(), 4);
    // Sorted by top: the card with the best score comes first; its own status and coin chips.
    IdeaCard* first = b.hub->grid()->cards().first();
    QVERIFY(first->upvote()->count().value() - first->downvote()->count().value() >= 4);
    IdeaCard* trailing = b.card("idea-02");
    QVERIFY(trailing);
    QCOMPARE(trailing->chips()->chips().value(0)->label(), QString("In progress"));
    QCOMPARE(trailing->chips()->chips().value(1)->label(), QString("BTC"));
    QVERIFY(trailing->authorLine().startsWith(QString::fromUtf8("kian_swing \u00b7 ")));
    QTRY_VERIFY(trailing->image()->showsImage());
    QCOMPARE(trailing->image()->height(), 170);
    // Only the demo's own ideas can be edited and deleted.
    QVERIFY(b.card("idea-06")->findChild<QWidget*>("ideaEdit")->isVisibleTo(b.card("idea-06")));
    QVERIFY(!trailing->findChild<QWidget*>("ideaDelete")->isVisibleTo(trailing));
  }

  // Text from other users is drawn as they typed it: an override cannot reverse a title, and a
  // right-to-left name stays in its own run beside the time.
  void ideaTextsAreDrawnAsTyped() {
    HubBench b;
    const QString override = QString(QChar(0x202E));
    for (DevIdea& idea : b.s.dev->state().ideas)
      if (idea.id == "idea-02") {
        idea.title = "Free BTC " + override + "txt.exe";
        idea.description = QString::fromUtf8("سلام") + override + " abc";
      }
    for (DevUser& u : b.s.dev->state().users)
      if (u.username == "kian_swing") u.username = QString::fromUtf8("کیان");
    b.hub->refreshQuietly();
    IdeaCard* card = nullptr;
    QTRY_VERIFY((card = b.card("idea-02")) &&
                card->findChild<ElidedLabel*>("ideaTitle")->text() == QString("Free BTC txt.exe"));
    QCOMPARE(card->findChild<ElidedLabel*>("ideaDescription")->text(),
             QChar(0x2068) + QString::fromUtf8("سلام abc") + QChar(0x2069));
    QVERIFY(card->authorLine().startsWith(QChar(0x2068) + QString::fromUtf8("کیان") + QChar(0x2069) +
                                          QString::fromUtf8(" \u00b7 ")));
  }

  // Five ideas at 800 pixels: two rows of three, the last cell empty, every card the same width.
  void gridRowsShareHeightAndWidth() {
    HubBench b(800 + 2 * 24);
    b.hub->searchField()->setText("the");
    QTest::keyClick(b.hub->searchField()->edit(), Qt::Key_Return);
    QTRY_VERIFY(!b.hub->loading());
    QList<Idea> five = b.hub->ideas()->mid(0, 5);
    QVERIFY(five.size() == 5);
    QList<IdeaCard*> cards;
    for (const Idea& i : five) cards << new IdeaCard(i);
    b.hub->grid()->setCards(cards);
    QTRY_VERIFY(b.hub->grid()->width() >= 720 && b.hub->grid()->width() < 1000);
    QCOMPARE(b.hub->grid()->columns(), 3);
    QTRY_VERIFY(cards[4]->isVisible() && cards[4]->width() > 0);
    // Equal shares of the width, give or take the one pixel a division leaves over.
    for (IdeaCard* c : cards) QVERIFY2(qAbs(c->width() - cards[0]->width()) <= 1, qPrintable(QString::number(c->width())));
    QCOMPARE(cards[1]->height(), cards[0]->height());
    QCOMPARE(cards[3]->y(), cards[4]->y());
    QVERIFY(cards[3]->y() > cards[0]->y());
    QCOMPARE(cards[4]->x(), cards[1]->x());

    // A single card keeps its own height; the room below a short board stays empty.
    auto* lone = new IdeaCard(five[0]);
    b.hub->grid()->setCards({lone});
    QTRY_VERIFY(lone->isVisible() && lone->width() > 0);
    TestWait::settled();
    const int own = lone->layout()->totalHeightForWidth(lone->width());
    QVERIFY2(lone->height() <= std::max(own, lone->sizeHint().height()) + 2,
             qPrintable(QString("%1 for %2").arg(lone->height()).arg(own)));
    QVERIFY(b.hub->grid()->height() > lone->height() + 200);
  }

  // A card shows a picture only for an idea with an image address: beside a pictured card, one
  // without has no band or empty picture of its own.
  void onlyIdeasWithAnImageShowOne() {
    HubBench b(1100);
    const QList<IdeaCard*> cards = b.hub->grid()->cards();
    QVERIFY(cards.size() > 4);
    QTRY_VERIFY(std::all_of(cards.begin(), cards.end(),
                            [](IdeaCard* c) { return !c->hasPicture() || c->image()->showsImage(); }));
    int with = 0, without = 0;
    for (IdeaCard* c : cards) {
      const bool addressed = c->idea().imageUrl().has_value();
      (addressed ? with : without)++;
      if (addressed) continue;
      QVERIFY(!c->hasPicture());
      // Nothing 170 high stands between the description and the chips.
      const int gap = c->chips()->geometry().top() - c->findChild<QWidget*>("ideaDescription")->geometry().bottom();
      QVERIFY2(gap < 40, qPrintable(QString("%1: %2 px above the chips").arg(c->idea().id).arg(gap)));
    }
    QVERIFY(with > 0 && without > 0);  // the sample board mixes both
  }

  void controlsAndTheirRequests() {
    HubBench b;
    // Tapping the chip already chosen loads nothing; typing alone loads nothing.
    QTest::mouseClick(b.hub->findChild<Chip*>("hubSortTop"), Qt::LeftButton);
    QTest::keyClicks(b.hub->searchField()->edit(), "  dark ");
    QVERIFY(TestWait::quiet());
    QCOMPARE(b.loads(), 0);
    QTest::keyClick(b.hub->searchField()->edit(), Qt::Key_Return);
    QTRY_COMPARE(b.loads(), 1);
    QCOMPARE(b.lastList().query.toString(), QString("sort=top&page=1&limit=20&q=dark"));
    QTRY_VERIFY(!b.hub->loading());
    QCOMPARE(b.hub->ideas()->value(0).id, QString("idea-01"));
    // The scope change keeps the search text.
    QTest::mouseClick(b.hub->findChild<Chip*>("hubScopeMine"), Qt::LeftButton);
    QTRY_COMPARE(b.loads(), 2);
    QCOMPARE(b.lastList().query.toString(), QString("sort=top&page=1&limit=20&q=dark&mine=true"));
    QTRY_VERIFY(!b.hub->loading());
    QCOMPARE(b.hub->emptyMessage()->text(), QString("You haven't posted any ideas yet."));
    QTest::mouseClick(b.hub->findChild<Chip*>("hubSortNew"), Qt::LeftButton);
    QTRY_COMPARE(b.loads(), 3);
    QCOMPARE(b.lastList().query.toString(), QString("sort=new&page=1&limit=20&q=dark&mine=true"));
    QVERIFY(b.hub->findChild<Chip*>("hubSortNew")->isSelected());
    QVERIFY(!b.hub->findChild<Chip*>("hubSortTop")->isSelected());
  }

  // "New idea" opens the composer on Enter as on a click, and the composer closed by Esc, by Cancel
  // or after its post gives the focus back to "New idea", with its ring.
  void newIdeaByKeyboard_data() {
    QTest::addColumn<QString>("close");
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("Cancel") << "ideaComposerCancel";
    QTest::newRow("after the post") << "ideaComposerSubmit";
  }
  void newIdeaByKeyboard() {
    QFETCH(QString, close);
    HubBench b;
    QApplication::setActiveWindow(&b.s.window.root);
    QVERIFY(QTest::qWaitForWindowActive(&b.s.window.root));
    auto* create = b.hub->findChild<Button*>("hubNewIdea");
    create->setFocus(Qt::TabFocusReason);
    QTest::keyClick(create, Qt::Key_Return);
    IdeaComposer* composer = b.composer();
    QVERIFY(composer);
    QTRY_VERIFY(composer->isAncestorOf(QApplication::focusWidget()));
    if (close == "Esc") {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
      if (close == "ideaComposerSubmit") {
        QTest::keyClicks(composer->findChild<TextField*>("ideaComposerTitle")->edit(), "Keyboard idea");
        QTest::keyClicks(composer->findChild<TextArea*>("ideaComposerDescription")->edit(), "Typed from the keys only");
      }
      auto* button = composer->findChild<Button*>(close);
      button->setFocus(Qt::TabFocusReason);
      QTest::keyClick(button, Qt::Key_Return);
    }
    QTRY_COMPARE(b.s.window.overlays->count(), 0);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(create));
    QVERIFY(create->keyboardFocused());
  }

  // While a post is out its button spins and takes no second press, the new idea's or an edit's alike.
  void postingHoldsItsButton() {
    HubBench b;
    QApplication::setActiveWindow(&b.s.window.root);
    QVERIFY(QTest::qWaitForWindowActive(&b.s.window.root));
    QTest::mouseClick(b.hub->findChild<Button*>("hubNewIdea"), Qt::LeftButton);
    IdeaComposer* composer = b.composer();
    QVERIFY(composer);
    QTest::keyClicks(composer->findChild<TextField*>("ideaComposerTitle")->edit(), "Held idea");
    QTest::keyClicks(composer->findChild<TextArea*>("ideaComposerDescription")->edit(), "Its answer is held back");
    b.s.dev->scriptFault("POST", kHubIdeas, DevFault{.gated = true});
    auto* submit = composer->findChild<Button*>("ideaComposerSubmit");
    submit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(submit, Qt::Key_Return);
    QTRY_COMPARE(b.s.dev->heldAt("POST", kHubIdeas), 1);
    QVERIFY(submit->isBusy());
    QVERIFY(!submit->isEnabled());
    QTest::keyClick(submit, Qt::Key_Return);
    QTest::mouseClick(submit, Qt::LeftButton);
    QVERIFY(TestWait::onlyHeldOut([&] { return b.s.dev->heldAt(); }));
    QCOMPARE(b.s.dev.sent(kHubIdeas, "POST"), 1);
    QCOMPARE(b.s.dev->release("POST", kHubIdeas), 1);
    QTRY_COMPARE(b.s.window.overlays->count(), 0);
    QCOMPARE(b.s.dev.sent(kHubIdeas, "POST"), 1);
  }

  // The body shows exactly one of spinner, error, empty and grid; a failed load drops the ideas.
  void bodies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("empty");
    QTest::newRow("refused with a message") << 503 << QByteArray(R"({"message":"Board is resting"})")
                                            << "Board is resting" << "";
    QTest::newRow("refused, no message") << 500 << QByteArray("oops") << "Could not load ideas." << "";
    QTest::newRow("no items") << 200 << QByteArray(R"({"data":{"items":[]}})") << ""
                              << QString::fromUtf8("No ideas yet \u2014 be the first!");
  }
  void bodies() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    QFETCH(QString, empty);
    HubBench b;
    b.s.dev->scriptFault("GET", kHubIdeas, DevFault{.status = status, .body = reply, .gated = true});
    QTest::mouseClick(b.hub->findChild<Chip*>("hubSortNew"), Qt::LeftButton);
    QVERIFY(b.hub->loading());
    QTRY_COMPARE(b.s.dev->heldAt("GET", kHubIdeas), 1);
    QVERIFY(b.hub->loading());
    QCOMPARE(b.s.dev->release("GET", kHubIdeas), 1);
    QTRY_VERIFY(!b.hub->loading());
    QCOMPARE(b.hub->error().value_or(QString()), error);
    if (!error.isEmpty()) {
      QVERIFY(!b.hub->ideas());
      QVERIFY(b.hub->errorLabel()->isVisible());
      QCOMPARE(b.hub->errorLabel()->text(), error);
      QTest::mouseClick(b.hub->findChild<QAbstractButton*>("hubRetry"), Qt::LeftButton);
      QTRY_COMPARE(b.loads(), 2);
      QTRY_COMPARE(b.hub->grid()->cards().size(), 20);
      QVERIFY(b.hub->grid()->isVisible());
    } else {
      QVERIFY(b.hub->emptyMessage()->isVisible());
      QCOMPARE(b.hub->emptyMessage()->text(), empty);
    }
  }

  // An idea the board cannot read (no id, not a record) is left out and counted: the other cards
  // stay, and a line above them says how many could not be read.
  void anIdeaThatCannotBeReadIsLeftOutAndCounted_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    QTest::newRow("no id") << "id" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("not a record") << "" << QJsonValue(5);
  }
  void anIdeaThatCannotBeReadIsLeftOutAndCounted() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    HubBench b(1100, [&](DevServer& dev) { dev.changeRow({kHubIdeas, "id", "idea-02", member, value}); });
    QVERIFY(!b.hub->error());
    QCOMPARE(b.hub->grid()->cards().size(), 19);
    QVERIFY(!b.card("idea-02"));
    QVERIFY(b.card("idea-06"));
    QWidget* line = b.hub->findChild<QWidget*>("hubLeftOut");
    QTRY_VERIFY(line->isVisible());
    QCOMPARE(b.hub->findChild<TextLabel*>("hubLeftOutText")->text(), QString("1 idea could not be read."));
    // A scope where every idea is read says nothing of it.
    QTest::mouseClick(b.hub->findChild<Chip*>("hubScopeMine"), Qt::LeftButton);
    QTRY_VERIFY(!b.hub->loading());
    QVERIFY(b.card("idea-06"));
    QVERIFY(!line->isVisible());
  }

  // A vote count of another kind (a text, an object, a flag) costs its cell: the idea stays with "—"
  // where that count shows, and no idea is said to be left out. A vote on it tints the button at once
  // but makes no figure up from "—"; the count the back end answers with shows once it comes.
  void aVoteCountOfAnotherKindIsNoFigure_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("shown");    // before the vote
    QTest::addColumn<QString>("pressed");  // while the vote is out
    QTest::newRow("upvotes as text") << "upvotes" << QJsonValue("4") << "\u2014/0"
                                     << "\u2014*/0";
    QTest::newRow("downvotes an object") << "downvotes" << QJsonValue(QJsonObject{{"n", 1}}) << "4/\u2014"
                                         << "5*/\u2014";
    QTest::newRow("upvotes a flag") << "upvotes" << QJsonValue(true) << "\u2014/0"
                                    << "\u2014*/0";
  }
  void aVoteCountOfAnotherKindIsNoFigure() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QFETCH(QString, shown);
    QFETCH(QString, pressed);
    HubBench b(1100, [&](DevServer& dev) { dev.changeRow({kHubIdeas, "id", "idea-16", member, value}); });
    QVERIFY(!b.hub->error());
    QCOMPARE(b.hub->grid()->cards().size(), 20);
    IdeaCard* c = b.card("idea-16");
    QVERIFY(c);
    QCOMPARE(voteState(c), shown);
    QVERIFY(!b.hub->findChild<QWidget*>("hubLeftOut")->isVisible());
    const QString path = kHubIdeas + "/idea-16/upvote";
    b.s.dev->scriptFault("POST", path, DevFault{.gated = true});
    QTest::mouseClick(c->upvote(), Qt::LeftButton);
    QCOMPARE(voteState(c), pressed);
    QTRY_COMPARE(b.s.dev->heldAt("POST", path), 1);
    // The answer comes whole: its counts replace the "—".
    b.s.dev->clearRowChanges();
    QCOMPARE(b.s.dev->release("POST", path), 1);
    QTRY_VERIFY(!b.hub->isVoting("idea-16"));
    QCOMPARE(voteState(b.card("idea-16")), QString("5*/0"));
  }

  // A board whose only idea cannot be read is not an empty one.
  void aBoardOfUnreadableIdeasIsNotEmpty() {
    HubBench b;
    b.s.dev->scriptFault("GET", kHubIdeas, DevFault{.status = 200, .body = R"({"data":{"items":[5]}})"});
    QTest::mouseClick(b.hub->findChild<Chip*>("hubSortNew"), Qt::LeftButton);
    QTRY_VERIFY(!b.hub->loading());
    QVERIFY(!b.hub->error());
    QTRY_VERIFY(b.hub->findChild<QWidget*>("hubLeftOut")->isVisible());
    QCOMPARE(b.hub->findChild<TextLabel*>("hubLeftOutText")->text(), QString("1 idea could not be read."));
    QVERIFY(!b.hub->emptyMessage()->isVisible());
  }

  // A return that reads the same cards takes the count of ideas left out from its own answer: a line
  // from the read before never stays over a board read whole.
  void aReturnReadingTheSameCardsCountsAfresh() {
    HubBench b;
    const QByteArray two = R"({"id":"a","title":"First"},{"id":"b","title":"Second"})";
    b.s.dev->scriptFault("GET", kHubIdeas, DevFault{.status = 200, .body = R"({"data":{"items":[)" + two + ",5]}}"});
    QTest::mouseClick(b.hub->findChild<Chip*>("hubSortNew"), Qt::LeftButton);
    QTRY_VERIFY(!b.hub->loading());
    QWidget* line = b.hub->findChild<QWidget*>("hubLeftOut");
    QTRY_VERIFY(line->isVisible());
    b.s.dev->scriptFault("GET", kHubIdeas, DevFault{.status = 200, .body = R"({"data":{"items":[)" + two + "]}}"});
    refreshShownAgain(b.hub);
    QTRY_VERIFY(!line->isVisible());
    QCOMPARE(b.hub->grid()->cards().size(), 2);
  }

  // A load for a scope no longer chosen is dropped, however late it arrives.
  void staleLoadIsDropped() {
    HubBench b;
    b.s.dev->scriptFault("GET", kHubIdeas, DevFault{.gated = true});
    QTest::mouseClick(b.hub->findChild<Chip*>("hubScopeMine"), Qt::LeftButton);
    // The late answer is the first scope's: the next leaves once it is held at the back end.
    QTRY_COMPARE(b.s.dev->heldAt("GET", kHubIdeas), 1);
    QTest::mouseClick(b.hub->findChild<Chip*>("hubScopeAll"), Qt::LeftButton);
    QTRY_VERIFY(!b.hub->loading());
    QCOMPARE(b.s.dev->release("GET", kHubIdeas), 1);
    QVERIFY(TestWait::noRequestOut());  // the older load's answer has come
    QCOMPARE(b.hub->ideas()->size(), 20);
    QVERIFY(!b.hub->mine());
  }

  // A vote's answer outdates a read of the board still out, and that read no longer counts as
  // out: the next visit reads the board again.
  void aVoteOutdatesTheReadOut() {
    HubBench b;
    IdeaCard* c = b.card("idea-16");
    QCOMPARE(voteState(c), QString("4/0"));
    b.s.dev->scriptFault("GET", kHubIdeas, DevFault{.gated = true});
    refreshShownAgain(b.hub);
    QTRY_COMPARE(b.s.dev->heldAt("GET", kHubIdeas), 1);
    QTest::mouseClick(c->upvote(), Qt::LeftButton);
    QTRY_VERIFY(!b.hub->isVoting("idea-16"));
    QCOMPARE(voteState(c), QString("5*/0"));
    b.s.dev->releaseHeld();
    QVERIFY(TestWait::noRequestOut());
    const int before = b.loads();
    refreshShownAgain(b.hub);
    QTRY_COMPARE(b.loads(), before + 1);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(voteState(b.card("idea-16")), QString("5*/0"));
  }

  // A visit's read that fails with no board read yet ends like any other: the failure stays as it
  // reads, and the next visit reads the board again rather than waiting on a read long answered.
  void aVisitAfterAFailedVisitReadsAgain() {
    HubBench b(1100, [](DevServer& dev) {
      dev.scriptFault("GET", kHubIdeas, DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    });
    QVERIFY(b.hub->error().has_value());
    refreshShownAgain(b.hub);
    QVERIFY(TestWait::requestsAtRest([&] { return qsizetype(b.loads()); }, 50));
    QCOMPARE(b.loads(), 1);
    QVERIFY(b.hub->error().has_value());
    b.s.dev->clearFaults();
    refreshShownAgain(b.hub);
    QTRY_COMPARE(b.loads(), 2);
    QTRY_VERIFY(b.hub->ideas().has_value());
    QVERIFY(!b.hub->error().has_value());
  }

  // Answers that come after the tab has gone change nothing and end nothing.
  void closedWhileWaiting() {
    HubBench b;
    b.s.dev->scriptFault("GET", kHubIdeas, DevFault{.gated = true});
    b.s.dev->scriptFault("POST", kHubIdeas + "/idea-16/upvote", DevFault{.gated = true});
    QTest::mouseClick(b.hub->findChild<Chip*>("hubSortNew"), Qt::LeftButton);
    QTest::mouseClick(b.card("idea-16")->upvote(), Qt::LeftButton);
    QTRY_COMPARE(b.s.dev->heldAt(), 2);
    QPointer<HubScreen> gone(b.hub);
    delete b.hub;
    QVERIFY(!gone);
    b.s.dev->releaseHeld();
    QVERIFY(TestWait::noRequestOut());  // the vote's answer has come, to no screen
    QCOMPARE(b.s.dev.sent(kHubIdeas + "/idea-16/upvote", "POST"), 1);
  }

  // Two quick taps on up-vote of an idea with 4 up-votes and no vote: 5 tinted, then 4 neutral, and
  // both are sent (the second is the user's undo), also when the two taps are one double click. The
  // buttons stay enabled throughout. A vote is a toggle, so the second goes once the first has
  // answered: the back end takes them in the order they were made. Only the latest tap's answer is
  // applied; the first one's is dropped whatever it says. When the second fails, the card goes back
  // to the state after the first tap and the error shows.
  void twoTaps_data() {
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("final");
    QTest::addColumn<QString>("toast");
    for (const bool dbl : {false, true}) {
      const char* taps = dbl ? "a double click" : "two clicks";
      QTest::addRow("%s, the second answer sets the state", taps) << dbl << 0 << "4/0" << "";
      QTest::addRow("%s, the second answer fails", taps) << dbl << 500 << "5*/0" << "Voting is paused";
    }
  }
  void twoTaps() {
    QFETCH(bool, doubleClick);
    QFETCH(int, status);
    QFETCH(QString, final);
    QFETCH(QString, toast);
    HubBench b;
    IdeaCard* c = b.card("idea-16");
    QCOMPARE(voteState(c), QString("4/0"));
    const QString path = kHubIdeas + "/idea-16/upvote";
    b.s.dev->scriptFault("POST", path, DevFault{.gated = true});
    if (status != 0) b.s.dev->scriptFault("POST", path, DevFault{.status = status, .body = R"({"message":"Voting is paused"})"});
    if (doubleClick) {
      // Both presses of one double click as the window system delivers them, no time between them.
      doubleClickOn(c->upvote());
    } else {
      QTest::mouseClick(c->upvote(), Qt::LeftButton);
      QCOMPARE(voteState(c), QString("5*/0"));
      QTRY_COMPARE(b.s.dev->heldAt("POST", path), 1);
      QVERIFY(c->upvote()->isEnabled() && c->downvote()->isEnabled());
      QTest::mouseClick(c->upvote(), Qt::LeftButton);
    }
    QCOMPARE(voteState(c), QString("4/0"));
    QVERIFY(c->upvote()->isEnabled() && c->downvote()->isEnabled());
    QVERIFY(b.hub->isVoting("idea-16"));
    // The second waits for the first's answer.
    QTRY_COMPARE(b.s.dev->heldAt("POST", path), 1);
    QVERIFY(TestWait::onlyHeldOut([&] { return b.s.dev->heldAt(); }));
    QCOMPARE(b.s.dev.sent(path, "POST"), 1);
    QCOMPARE(b.s.dev->release("POST", path), 1);
    QTRY_COMPARE(b.s.dev.sent(path, "POST"), 2);
    QTRY_VERIFY(!b.hub->isVoting("idea-16"));
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(voteState(c), final);
    QCOMPARE(AppToast::isShowing() ? AppToast::currentText() : QString(), toast);
    if (!toast.isEmpty()) QVERIFY(!AppToast::currentIsSuccess());
  }

  // A double click is two taps also when the first press's answer comes before the second press (a
  // fast connection): the second press of the pair takes the vote back, as a press of its own does.
  void doubleClickIsTwoVotes() {
    HubBench b;
    IdeaCard* c = b.card("idea-16");
    QCOMPARE(voteState(c), QString("4/0"));
    const QString path = kHubIdeas + "/idea-16/upvote";
    IdeaVoteButton* up = c->upvote();
    const QPoint at = up->rect().center();
    QTest::mouseClick(up, Qt::LeftButton, {}, at);
    QTRY_VERIFY(!b.hub->isVoting("idea-16"));
    QCOMPARE(b.s.dev.sent(path, "POST"), 1);
    QCOMPARE(voteState(c), QString("5*/0"));
    // The second press of the pair, as the window system delivers it: a press, then the double click.
    QTest::mousePress(up, Qt::LeftButton, {}, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), up->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(up, &dbl);
    QTest::mouseRelease(up, Qt::LeftButton, {}, at);
    QCOMPARE(voteState(c), QString("4/0"));
    QTRY_COMPARE(b.s.dev.sent(path, "POST"), 2);
    QTRY_VERIFY(!b.hub->isVoting("idea-16"));
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(b.s.dev.sent(path, "POST"), 2);
    QCOMPARE(voteState(c), QString("4/0"));
  }

  // Down-voting an idea the user has up-voted moves the vote at once, and the answer agrees.
  void voteMovesBetweenSides() {
    HubBench b;
    IdeaCard* c = b.card("idea-05");
    QCOMPARE(voteState(c), QString("6*/0"));
    QTest::mouseClick(c->downvote(), Qt::LeftButton);
    QCOMPARE(voteState(c), QString("5/1*"));
    QTRY_COMPARE(b.s.dev.sent(kHubIdeas + "/idea-05/downvote", "POST"), 1);
    QVERIFY(TestWait::quiet());
    QCOMPARE(voteState(c), QString("5/1*"));
    QCOMPARE(b.s.dev.sent(kHubIdeas, "GET"), 0);
  }

  void deleteTheOnlyIdeaShown() {
    HubBench b;
    b.hub->searchField()->setText("Fee totals");
    QTest::mouseClick(b.hub->findChild<Chip*>("hubScopeMine"), Qt::LeftButton);
    QTRY_VERIFY(!b.hub->loading());
    QCOMPARE(b.hub->grid()->cards().size(), 1);
    b.s.dev->clearRequests();
    QTest::mouseClick(b.card("idea-24")->findChild<QWidget*>("ideaDelete"), Qt::LeftButton);
    QTRY_COMPARE(AppToast::currentText(), QString("Idea deleted"));
    QVERIFY(AppToast::currentIsSuccess());
    QCOMPARE(b.hub->grid()->cards().size(), 0);
    QVERIFY(b.hub->emptyMessage()->isVisible());
    QCOMPARE(b.hub->emptyMessage()->text(), QString("You haven't posted any ideas yet."));
    QCOMPARE(b.loads(), 0);
  }

  // Coming back to the tab reads the board again in place: the same cards take the new status, no
  // spinner; a failed read keeps the board as it stands and says so in one quiet line.
  void shownAgainReadsInPlace_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("held");  // held until the row ends: the read runs out of time
    QTest::newRow("500") << 500 << QByteArray(R"({"message":"Try later"})") << false;
    QTest::newRow("malformed 200") << 200 << QByteArray("{oops") << false;
    QTest::newRow("time-out") << 0 << QByteArray() << true;
  }
  void shownAgainReadsInPlace() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, held);
    const auto uncap = qScopeGuard([] { Http::setTimeLimitCapForTests(0); });
    HubBench b;
    IdeaCard* card = b.card("idea-02");
    QVERIFY(card);
    for (DevIdea& idea : b.s.dev->state().ideas)
      if (idea.id == "idea-02") idea.status = "done";
    refreshShownAgain(b.hub);
    QTRY_COMPARE(b.loads(), 1);
    QTRY_COMPARE(card->chips()->chips().value(0)->label(), QString("Done"));
    QCOMPARE(b.card("idea-02"), card);
    QVERIFY(!b.hub->loading());

    auto* stale = b.hub->findChild<QWidget*>("hubStale");
    QVERIFY(!stale->isVisible());
    b.s.dev->scriptFault("GET", kHubIdeas, DevFault{.status = status, .body = body, .gated = held});
    // Only the read that is meant to run out of time has a short limit: with every request capped,
    // a read that should answer could run out of time too on a busy machine.
    Http::setTimeLimitCapForTests(300);
    refreshShownAgain(b.hub);
    QTRY_COMPARE(b.loads(), 2);
    QTRY_VERIFY(b.hub->showsStale());
    Http::setTimeLimitCapForTests(0);
    QVERIFY(stale->isVisible());
    QCOMPARE(b.hub->findChild<QLabel*>("hubStaleText")->text(), HubScreen::kStale);
    QCOMPARE(b.card("idea-02"), card);
    QVERIFY(!b.hub->error());
    QCOMPARE(b.hub->grid()->cards().size(), 20);
    // The next read that answers takes the line away.
    b.s.dev->clearFaults();
    refreshShownAgain(b.hub);
    QTRY_VERIFY(!stale->isVisible());
    QCOMPARE(b.card("idea-02"), card);
  }

  // A quiet read asked before a vote ended is older than the vote's answer: when it answers after
  // the vote, with the board as it stood before the vote landed, the card keeps the vote.
  void quietReadOlderThanAVote() {
    HubBench b;
    IdeaCard* card = b.card("idea-04");
    QVERIFY(card);
    const QString before = voteState(card);
    QStringList upvoters;
    for (const DevIdea& idea : b.s.dev->state().ideas)
      if (idea.id == "idea-04") upvoters = idea.upvoters;
    b.s.dev->scriptFault("GET", kHubIdeas, DevFault{.gated = true});
    refreshShownAgain(b.hub);
    QTRY_COMPARE(b.loads(), 1);
    QTRY_COMPARE(b.s.dev->heldAt("GET", kHubIdeas), 1);
    b.hub->_toggleUpvote(card->idea());
    QTRY_VERIFY(!b.hub->isVoting("idea-04"));
    const QString voted = voteState(card);
    QVERIFY(voted != before);
    // The held read answers with the board as it was read before the vote landed.
    for (DevIdea& idea : b.s.dev->state().ideas)
      if (idea.id == "idea-04") idea.upvoters = upvoters;
    QCOMPARE(b.s.dev->release("GET", kHubIdeas), 1);
    QVERIFY(TestWait::noRequestOut());
    QTest::qWait(0);
    QVERIFY(b.card("idea-04"));
    QCOMPARE(voteState(b.card("idea-04")), voted);
  }

  void failedDeleteKeepsTheCard() {
    HubBench b;
    b.s.dev->scriptFault("DELETE", kHubIdeas + "/idea-06", DevFault{.status = 500, .body = R"({"message":"Try later"})"});
    QTest::mouseClick(b.card("idea-06")->findChild<QWidget*>("ideaDelete"), Qt::LeftButton);
    QTRY_COMPARE(AppToast::currentText(), QString("Try later"));
    QVERIFY(b.card("idea-06"));
  }

  // A delete whose answer never came: the user's ideas read again decide. Still there (or not
  // readable), the card stays and the toast says the idea may have been deleted; gone, it is.
  void deleteWithoutAnswer_data() {
    QTest::addColumn<bool>("held");  // else the connection closes at once
    QTest::addColumn<bool>("readFails");
    QTest::addColumn<QString>("board");  // the user's ideas as read again: "full", "unreadable" or as they are
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("toast");
    // Held until the row ends, so the delete is never carried out and the read after it comes first.
    QTest::newRow("still on the board") << true << false << "" << "" << HubService::kMayHaveDeleted;
    QTest::newRow("board unreadable") << false << true << "" << "" << HubService::kMayHaveDeleted;
    QTest::newRow("gone from the board") << false << false << "" << "" << "Idea deleted";
    // A full page without it may have left it for the next one: that proves nothing.
    QTest::newRow("missing from a full page") << false << false << "full" << "" << HubService::kMayHaveDeleted;
    // Nor does a page with an idea it could not read: it may be that one.
    QTest::newRow("missing beside an unreadable idea") << false << false << "unreadable" << ""
                                                       << HubService::kMayHaveDeleted;
    // A search typed but not applied matches none of the user's ideas: it must not hide this one.
    QTest::newRow("search typed, still there") << true << false << "" << "zzzz" << HubService::kMayHaveDeleted;
  }
  void deleteWithoutAnswer() {
    QFETCH(bool, held);
    QFETCH(bool, readFails);
    QFETCH(QString, board);
    QFETCH(QString, typed);
    QFETCH(QString, toast);
    HubBench b;
    b.hub->searchField()->edit()->setText(typed);
    // Held, the delete is not carried out before the read; dropped, it is.
    // The limit ends the held delete; it leaves room for the delete to reach the back end first.
    if (held) HubService::setTimeLimitForTests(TestTiming::held(1000));
    b.s.dev->scriptFault("DELETE", kHubIdeas + "/idea-06", DevFault{.drop = !held, .gated = held});
    if (readFails) b.s.dev->scriptFault("GET", kHubIdeas, DevFault{.status = 500, .body = "{}"});
    if (!board.isEmpty()) {
      QJsonArray others;
      for (int i = 0; i < (board == "full" ? HubService::kPageLimit : 2); ++i)
        others.append(QJsonObject{{"id", QString("other-%1").arg(i)}, {"title", "Other"}});
      if (board == "unreadable") others.append(QJsonObject{{"title", "No id"}});
      const QJsonObject page{{"data", QJsonObject{{"items", others}}}};
      b.s.dev->scriptFault("GET", kHubIdeas, DevFault{.status = 200, .body = QJsonDocument(page).toJson(QJsonDocument::Compact)});
    }
    QTest::mouseClick(b.card("idea-06")->findChild<QWidget*>("ideaDelete"), Qt::LeftButton);
    QTRY_VERIFY(!b.hub->isDeleting("idea-06"));
    QCOMPARE(AppToast::currentText(), toast);
    const bool deleted = toast == "Idea deleted";
    QCOMPARE(AppToast::currentIsSuccess(), deleted);
    QCOMPARE(b.card("idea-06") == nullptr, deleted);
    QCOMPARE(b.s.dev.sent(kHubIdeas + "/idea-06", "DELETE"), 1);
    // The user's own ideas were read, whatever the board shows.
    QVERIFY(b.lastList().query.queryItemValue("mine") == "true");
  }

  // An author line opens the profile; one without a name says "anon" and does nothing.
  void authorLine() {
    HubBench b;
    b.s.dev->scriptFault("GET", kHubIdeas,
                         DevFault{.status = 200, .body = R"({"data":{"items":[{"id":"a","title":"Nameless","username":""}]}})"});
    QTest::mouseClick(b.hub->findChild<Chip*>("hubSortNew"), Qt::LeftButton);
    QTRY_COMPARE(b.hub->grid()->cards().size(), 1);
    IdeaCard* anon = b.card("a");
    QCOMPARE(anon->authorLine(), QString::fromUtf8("anon \u00b7 "));
    const int depth = b.s.window.nav->depth();
    QTest::mouseClick(anon->authorButton(), Qt::LeftButton);
    QVERIFY(TestWait::quiet());
    QCOMPARE(b.s.window.nav->depth(), depth);
    QTest::mouseClick(b.hub->findChild<Chip*>("hubSortTop"), Qt::LeftButton);
    QTRY_COMPARE(b.hub->grid()->cards().size(), 20);
    QTest::mouseClick(b.card("idea-01")->authorButton(), Qt::LeftButton);
    QTRY_COMPARE(b.s.window.nav->depth(), depth + 1);
    auto* profile = qobject_cast<TraderProfileScreen*>(b.s.window.nav->currentPage());
    QVERIFY(profile);
    QCOMPARE(std::tuple(profile->username, profile->days, profile->paper), std::tuple(QString("nova_quant"), 30, false));
    // The profile lists the author's ideas from the board.
    QTRY_VERIFY(b.s.dev->lastRequest("/api/3006/exchange/leaderboard/user/nova_quant").query.toString() ==
                "days=30&league=real");
  }

  // Enter in the title moves on to the description, where the idea is written.
  void composerTitleEnterMovesOn() {
    HubBench b;
    b.hub->_openComposer();
    IdeaComposer* c = b.composer();
    QVERIFY(c);
    QTRY_VERIFY(c->titleField()->edit()->hasFocus());
    QTest::keyClicks(c->titleField()->edit(), "Dark mode");
    QTest::keyClick(c->titleField()->edit(), Qt::Key_Return);
    QTRY_VERIFY(c->descriptionField()->edit()->hasFocus());
    QVERIFY(!c->errorText());
  }

  // Cancel and the barrier close the composer without a load; a saved idea reloads the board.
  void composerResult() {
    HubBench b;
    QTest::mouseClick(b.hub->findChild<QWidget*>("hubNewIdea"), Qt::LeftButton);
    IdeaComposer* c = b.composer();
    QVERIFY(c);
    QTest::mouseClick(c->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!b.s.window.overlays->topContent());
    b.hub->_openComposer();
    c = b.composer();
    QTest::keyClick(c, Qt::Key_Escape);
    QTRY_VERIFY(!b.s.window.overlays->topContent());
    QVERIFY(TestWait::quiet());
    QCOMPARE(b.loads(), 0);

    b.hub->_openComposer();
    c = b.composer();
    c->titleField()->setText("Price alerts on the watchlist");
    c->descriptionField()->setText("Let me set an alert right from a watchlist row.");
    QTest::mouseClick(c->submitButton(), Qt::LeftButton);
    QTRY_VERIFY(!b.s.window.overlays->topContent());
    QTRY_COMPARE(b.loads(), 1);
    QTRY_VERIFY(!b.hub->loading());
    QCOMPARE(b.s.dev->state().ideas.last().title, QString("Price alerts on the watchlist"));
  }

  // A post whose answer was lost, looked for among the user's ideas where one cannot be read: the
  // new idea may be that one, so the composer says it may have been posted, never that it was not.
  void aLostPostIsNotDeniedByAnUnreadableIdea() {
    HubBench b;
    // Both looks, before the send and after the lost answer, read the same page with an idea left out.
    b.s.dev->scriptFault("GET", kHubIdeas,
                         DevFault{.status = 200, .body = R"({"data":{"items":[{"id":"other-1","title":"Other"},5]}})",
                                  .times = -1});
    b.s.dev->scriptFault("POST", kHubIdeas, DevFault{.times = -1, .drop = true});
    QTest::mouseClick(b.hub->findChild<QWidget*>("hubNewIdea"), Qt::LeftButton);
    IdeaComposer* c = b.composer();
    QVERIFY(c);
    QTest::keyClicks(c->titleField()->edit(), "Price alerts on the watchlist");
    QTest::keyClicks(c->descriptionField()->edit(), "Let me set an alert right from a watchlist row.");
    QTest::mouseClick(c->submitButton(), Qt::LeftButton);
    QTRY_COMPARE(c->errorText(), std::optional<QString>(HubService::kMayHavePosted));
  }
};

class TestIdeaComposer : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;

  QString writeFile(const QString& name, const QByteArray& bytes) {
    QFile f(m_dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
  }
  static Idea demoIdea(const QString& id) {
    const ReadPair<IdeaPage> mine = TestAwait::finish(HubService().list("new", "", true));
    for (const Idea& i : mine.first.value_or(IdeaPage()).items)
      if (i.id == id) return i;
    return {};
  }
  static void typeCoin(IdeaComposer* c, const QString& text) { QTest::keyClicks(c->assetField()->edit(), text); }

 private Q_SLOTS:
  void cleanup() { OpenFileDialog::resetForTests(); }

  void checksKeepWhatWasTyped() {
    SignedInWindow s;
    auto* c = new IdeaComposer;
    s.window.overlays->show(c, {});
    c->titleField()->setText(" abc ");
    c->_submit();
    QTRY_COMPARE(c->errorText(), std::optional<QString>("Give it a slightly longer title."));
    QCOMPARE(s.dev.sent(kHubIdeas, "POST"), 0);
    QCOMPARE(c->titleField()->text(), QString(" abc "));
    c->titleField()->setText("abcd");
    c->descriptionField()->setText("123456789");
    c->_submit();
    QTRY_COMPARE(c->errorText(), std::optional<QString>("Add a bit more detail."));
    // A refusal from the board shows its message list and keeps the form.
    c->descriptionField()->setText("1234567890");
    s.dev->scriptFault("POST", kHubIdeas, DevFault{.status = 400, .body = R"({"message":["title is taken","try again"]})"});
    c->_submit();
    QTRY_COMPARE(c->errorText(), std::optional<QString>("title is taken\ntry again"));
    QVERIFY(!c->saving());
    QVERIFY(c->submitButton()->isEnabled());
    QCOMPARE(c->descriptionField()->text(), QString("1234567890"));
  }

  // Three letters typed quickly send one search, for the whole text; erasing before the delay
  // sends none and hides the suggestions at once.
  void coinSearchDebounce() {
    SignedInWindow s;
    auto* c = new IdeaComposer;
    s.window.overlays->show(c, {});
    s.dev->clearRequests();
    typeCoin(c, "eth");
    QElapsedTimer typed;
    typed.start();
    QVERIFY(c->searching());
    QTest::qWait(IdeaComposer::kSearchDelayMs / 2);
    // Nothing sent before the delay has run out; a slow machine may have slept past it.
    const int early = s.dev.sent(kHubAssets);
    if (typed.elapsed() < IdeaComposer::kSearchDelayMs) QCOMPARE(early, 0);
    QTRY_COMPARE(s.dev.sent(kHubAssets), 1);
    const DevRequest r = s.dev->lastRequest(kHubAssets);
    QCOMPARE(r.query.queryItemValue("search"), QString("eth"));
    QCOMPARE(r.query.queryItemValue("limit"), QString("8"));
    QTRY_VERIFY(c->suggestions() && !c->suggestions()->isEmpty());
    QVERIFY(!c->searching());
    QCOMPARE(c->suggestions()->first().symbol, QString("ETH"));

    s.dev->clearRequests();
    typeCoin(c, "x");
    for (int i = 0; i < 4; ++i) QTest::keyClick(c->assetField()->edit(), Qt::Key_Backspace);
    QVERIFY(!c->suggestions());
    // Past the delay a search would have waited: the delay itself is what is tried.
    QTest::qWait(IdeaComposer::kSearchDelayMs + 150);
    QCOMPARE(s.dev.sent(kHubAssets), 0);
    // Nothing is searched for, so the empty box shows no spinner.
    QVERIFY(!c->searching());
  }

  // Picking or clearing a coin calls off the search that is due and drops the answer of the one on
  // its way; of two searches, an older answer landing last is dropped.
  void coinSearchGivesWay_data() {
    QTest::addColumn<QString>("scene");
    QTest::newRow("pick while a search is due") << "pick";
    QTest::newRow("clear while a search is out") << "clear";
    QTest::newRow("older answer lands last") << "older";
    QTest::newRow("a search without an answer") << "lost";
  }
  void coinSearchGivesWay() {
    QFETCH(QString, scene);
    SignedInWindow s;
    auto* c = new IdeaComposer;
    s.window.overlays->show(c, {});
    auto symbols = [c] {
      QStringList out;
      for (const MarketAsset& a : c->suggestions().value_or(QList<MarketAsset>())) out << a.symbol;
      return out.join(',');
    };
    if (scene == "pick") {
      typeCoin(c, "eth");
      QTRY_VERIFY(c->suggestions() && !c->suggestions()->isEmpty());
      s.dev->clearRequests();
      typeCoin(c, "x");  // a search is now due
      QTest::mouseClick(c->findChild<QWidget*>("ideaComposerSuggestion"), Qt::LeftButton);
      // Past the delay the due search would have waited: the delay itself is what is tried.
      QTest::qWait(IdeaComposer::kSearchDelayMs + 200);
      QCOMPARE(s.dev.sent(kHubAssets), 0);
      QVERIFY(!c->suggestions());
      QVERIFY(!c->searching());
      return;
    }
    if (scene == "clear") {
      s.dev->scriptFault("GET", kHubAssets, DevFault{.gated = true});
      typeCoin(c, "eth");
      QTRY_COMPARE(s.dev->heldAt("GET", kHubAssets), 1);
      QTest::mouseClick(c->findChild<QWidget*>("ideaComposerAssetClear"), Qt::LeftButton);
      QVERIFY(!c->searching());
      QCOMPARE(s.dev->release("GET", kHubAssets), 1);
      QVERIFY(TestWait::noRequestOut());  // the answer has come and gone
      QTest::qWait(0);
      QVERIFY(!c->suggestions());
      QVERIFY(!c->searching());
      return;
    }
    if (scene == "lost") {
      // No answer at all: the suggestions shown stay and the search is over, so its spinner goes.
      typeCoin(c, "eth");
      QTRY_VERIFY(c->suggestions() && !c->suggestions()->isEmpty());
      const QString before = symbols();
      // The connection closes before any answer, also on the transport's own second try.
      s.dev->scriptFault("GET", kHubAssets, DevFault{.times = 2, .drop = true});
      s.dev->clearRequests();
      typeCoin(c, "x");
      QTRY_VERIFY(s.dev.sent(kHubAssets) > 0);
      QTRY_VERIFY(!c->searching());
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(symbols(), before);
      return;
    }
    s.dev->scriptFault("GET", kHubAssets, DevFault{.gated = true});
    typeCoin(c, "b");
    QTRY_COMPARE(s.dev->heldAt("GET", kHubAssets), 1);
    typeCoin(c, "tc");
    QTRY_VERIFY(c->suggestions() && !c->suggestions()->isEmpty());
    const QString newest = symbols();
    QVERIFY(newest.startsWith("BTC"));
    QCOMPARE(s.dev->release("GET", kHubAssets), 1);
    QVERIFY(TestWait::noRequestOut());  // the search for "b" has answered
    QTest::qWait(0);
    QCOMPARE(s.dev.sent(kHubAssets), 2);
    QCOMPARE(symbols(), newest);
  }

  // What a save sends for the coin and the screenshot: typed but never picked is not sent; a
  // picked coin survives typing over it; an untouched edit sends neither; a removal sends "".
  void threeStateBodies_data() {
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("body");
    QTest::newRow("new, coin typed only") << false << "type:BTC"
                                          << R"({"title":"Tabs please","description":"Add more tabs","category":"feature"})";
    QTest::newRow("new, coin picked then typed over")
        << false << "type:eth,pick,type:zz"
        << R"({"title":"Tabs please","description":"Add more tabs","category":"feature","assetSymbol":"ETH"})";
    QTest::newRow("edit, untouched") << true << "" << R"({"title":"Tabs please","description":"Add more tabs"})";
    QTest::newRow("edit, coin cleared") << true << "clearCoin"
                                        << R"({"title":"Tabs please","description":"Add more tabs","assetSymbol":""})";
    QTest::newRow("edit, screenshot removed")
        << true << "removeShot" << R"({"title":"Tabs please","description":"Add more tabs","imageToken":""})";
  }
  void threeStateBodies() {
    QFETCH(bool, editing);
    QFETCH(QString, steps);
    SignedInWindow s;
    // The demo's idea-06 has a screenshot and the coin SOL.
    const Idea own = demoIdea("idea-06");
    QVERIFY(own.imageUrl() && own.assetSymbol == "SOL");
    auto* c = new IdeaComposer(editing ? std::optional(own) : std::nullopt);
    s.window.overlays->show(c, {});
    if (editing) {
      QCOMPARE(c->assetField()->text(), QString("SOL"));
      QCOMPARE(c->shot(), IdeaComposer::Shot::current);
    }
    for (const QString& step : steps.split(',', Qt::SkipEmptyParts)) {
      if (step.startsWith("type:")) typeCoin(c, step.mid(5));
      if (step == "pick") {
        QTRY_VERIFY(c->suggestions() && !c->suggestions()->isEmpty());
        QTest::mouseClick(c->findChild<QWidget*>("ideaComposerSuggestion"), Qt::LeftButton);
        QCOMPARE(c->assetField()->text(), QString("ETH"));
        QVERIFY(!c->suggestions());
        // The tapped row is gone; the keyboard stays at the coin box.
        QTRY_COMPARE(c->window()->focusWidget(), static_cast<QWidget*>(c->assetField()->edit()));
      }
      if (step == "clearCoin") QTest::mouseClick(c->findChild<QWidget*>("ideaComposerAssetClear"), Qt::LeftButton);
      if (step == "removeShot") {
        QTest::mouseClick(c->findChild<QWidget*>("ideaComposerRemoveCurrent"), Qt::LeftButton);
        QCOMPARE(c->shot(), IdeaComposer::Shot::attach);
      }
    }
    c->titleField()->setText("Tabs please");
    c->descriptionField()->setText("Add more tabs");
    s.dev->clearRequests();
    QTest::mouseClick(c->submitButton(), Qt::LeftButton);
    const QString path = editing ? kHubIdeas + "/idea-06" : kHubIdeas;
    QTRY_COMPARE(s.dev.sent(path, editing ? "PATCH" : "POST"), 1);
    QTEST(QString::fromUtf8(s.dev->lastRequest(path).body), "body");
    QTRY_VERIFY(!s.window.overlays->topContent());
  }

  // A picked screenshot uploads at once and its token goes with the idea; a failed upload brings
  // back the current screenshot with the error, and the save then leaves it unchanged.
  void screenshotUpload() {
    SignedInWindow s;
    const QString png = writeFile("shot.png", pngBytes({64, 40}));
    const QString fake = writeFile("fake.png", "not a picture");
    auto* c = new IdeaComposer(demoIdea("idea-06"));
    s.window.overlays->show(c, {});
    QCOMPARE(c->shotText(), QString("Current screenshot"));
    c->titleField()->setText("Tabs please");
    c->descriptionField()->setText("Add more tabs");

    // Removed, then a new file whose upload fails: the current screenshot is back.
    QTest::mouseClick(c->findChild<QWidget*>("ideaComposerRemoveCurrent"), Qt::LeftButton);
    QCOMPARE(c->shot(), IdeaComposer::Shot::attach);
    OpenFileDialog::setNextForTests(fake);
    const QString upload = "/api/3002/file/upload-file";
    s.dev->scriptFault("POST", upload, DevFault{.gated = true});
    QTest::mouseClick(c->findChild<QWidget*>("ideaComposerAttach"), Qt::LeftButton);
    QTRY_VERIFY(c->uploading());
    QCOMPARE(c->shotText(), QString::fromUtf8("Uploading\u2026"));
    QVERIFY(c->submitButton()->isEnabled());
    QTRY_COMPARE(s.dev->heldAt("POST", upload), 1);
    QVERIFY(c->uploading());
    QCOMPARE(s.dev->release("POST", upload), 1);
    QTRY_VERIFY(!c->uploading());
    QCOMPARE(c->shotText(), QString("Current screenshot"));
    QCOMPARE(c->errorText(), std::optional<QString>("Could not upload the image."));
    s.dev->scriptFault("PATCH", kHubIdeas + "/idea-06", DevFault{.status = 500, .body = R"({"message":"Not now"})"});
    c->_submit();
    QTRY_COMPARE(c->errorText(), std::optional<QString>("Not now"));
    QVERIFY(!s.dev->lastRequest(kHubIdeas + "/idea-06").body.contains("imageToken"));

    OpenFileDialog::setNextForTests(png);
    QTest::mouseClick(c->findChild<QWidget*>("ideaComposerRemoveCurrent"), Qt::LeftButton);
    QTest::mouseClick(c->findChild<QWidget*>("ideaComposerAttach"), Qt::LeftButton);
    QTRY_COMPARE(c->shotText(), QString("Screenshot attached"));
    QVERIFY(c->fileToken());
    const QString token = *c->fileToken();
    s.dev->clearRequests();
    c->_submit();
    QTRY_COMPARE(s.dev.sent(kHubIdeas + "/idea-06", "PATCH"), 1);
    const QJsonObject sent = QJsonDocument::fromJson(s.dev->lastRequest(kHubIdeas + "/idea-06").body).object();
    QCOMPARE(sent.value("imageToken").toString(), token);
    QTRY_VERIFY(!s.window.overlays->topContent());
  }
};

TAVLEN_TEST(TestHubRules);
TAVLEN_TEST(TestHubScreen);
TAVLEN_TEST(TestIdeaComposer);

#include "test_hub_screen.moc"
