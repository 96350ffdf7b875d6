// The backtest sheet: its runs, every card of a report, the sample viewer, the equity drawing,
// and the development back end's reports that between them reach every card.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>
#include <memory>

#include <QCoro/QCoroTask>

#include "dev_fixture.h"
#include "services/signal_service.h"
#include "test_main.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tool_tip.h"
#include "widgets/signals/backtest_sheet.h"

namespace {
// Every run the sheet starts posts to this path; "us-1" is the id that strategy() gives, so a
// scripted answer here is what the sheet receives.
const QString kRun = "/api/3011/signals/user-strategies/us-1/backtest";
constexpr double kMarch5 = 1709596800000.0;  // 2024-03-05 00:00 UTC
// One hour in milliseconds, the same unit as kMarch5, so sums such as kMarch5 + 14.5 * kHour stay
// epoch milliseconds.
constexpr double kHour = 3600000.0;

// The strategy every sheet here is built for; its id has to match the one inside kRun, or the
// scripted answers would not reach the sheet.
UserStrategy strategy() {
  UserStrategy s;
  s.id = "us-1";
  s.name = "Oversold bounce";
  s.timeframe = "1h";
  return s;
}

// One trade on BTCUSDT with four bars held and a 0.6% risk; status and realised R default to a
// 1.5R target hit, which callers can override.
QJsonObject tradeAt(double entry, double exit, const char* status = "target_hit", double r = 1.5) {
  return QJsonObject{{"symbol", "BTCUSDT"}, {"barTime", entry}, {"exitAt", exit}, {"status", status},
                     {"barsHeld", 4},       {"riskPct", 0.006}, {"realisedR", r}};
}

// Builds n trades that open an hour apart from kMarch5, each closing two hours after it opens, so
// trade 0 runs 00:00 to 02:00 UTC and trade 2 runs 02:00 to 04:00.
QJsonArray trades(int n) {
  QJsonArray out;
  for (int i = 0; i < n; ++i) out.append(tradeAt(kMarch5 + i * kHour, kMarch5 + (i + 2) * kHour));
  return out;
}

// Pairs the same trades as trades(n) with one small SVG each, so the sample viewer has n pages to
// step through.
QJsonArray samples(int n) {
  QJsonArray out;
  for (int i = 0; i < n; ++i)
    out.append(QJsonObject{{"trade", tradeAt(kMarch5 + i * kHour, kMarch5 + (i + 2) * kHour)},
                           {"svg",
                            "<svg xmlns='http://www.w3.org/2000/svg' width='900' height='520'>"
                            "<rect x='10' y='200' width='20' height='80' fill='#00e5a0'/></svg>"}});
  return out;
}

// Lets the data rows write summary figures as raw JSON; text that fails to parse gives an empty
// object rather than an error.
QJsonObject summary(const char* json) { return QJsonDocument::fromJson(json).object(); }

// A report with one resolved trade unless the parts given say otherwise.
QJsonObject report(QJsonObject parts) {
  // Defaults to a 30-day window ending at kMarch5 (Feb 4 to Mar 5 2024, a leap year), 12 symbols
  // and 200 warmup bars, which is the coverage line the refusals test reads back.
  QJsonObject r{{"from", kMarch5 - 30 * 24 * kHour},
                {"to", kMarch5},
                {"symbolsTested", 12},
                {"warmupBars", 200},
                {"summary", QJsonObject{{"total", 1}, {"resolved", 1}, {"wins", 1}, {"reliable", true}}},
                {"trades", trades(1)}};
  // insert replaces a whole key, so a "summary" part replaces the default summary outright instead
  // of merging with it; a test that passes only wins gets no "reliable" flag.
  for (auto it = parts.begin(); it != parts.end(); ++it) r.insert(it.key(), it.value());
  return r;
}

// "label=value" for each label and value line inside w, in order.
QStringList rowsOf(const QWidget* w) {
  QStringList out;
  // A null widget gives an empty list, so a card that was never built compares equal to an
  // expected empty row list.
  if (!w) return out;
  for (const QWidget* row : w->findChildren<QWidget*>("sheetRow"))
    out << row->findChild<TextLabel*>("rowLabel")->text() + "=" + row->findChild<TextLabel*>("rowValue")->text();
  return out;
}

// Finds the value label beside the given row label; it returns null when no row has that label,
// and costCard relies on this to skip colour checks for rows that are not shown.
TextLabel* rowValue(const QWidget* w, const QString& label) {
  for (const QWidget* row : w->findChildren<QWidget*>("sheetRow"))
    if (row->findChild<TextLabel*>("rowLabel")->text() == label) return row->findChild<TextLabel*>("rowValue");
  return nullptr;
}

// An absent label reads as an empty string, so an expected "" passes both when the label is
// missing and when it is blank.
QString labelText(const QWidget* root, const char* name) {
  auto* l = root->findChild<TextLabel*>(name);
  return l ? l->text() : QString();
}
}  // namespace

class TestBacktestSheet : public QObject {
  Q_OBJECT
  std::unique_ptr<DevFixture> m_dev;

  // A sheet that has shown the given report.
  std::unique_ptr<BacktestSheet> shown(const QJsonObject& answer) {
    // Scripts the development server to answer the run with 200 and the report wrapped under
    // "data", before the sheet exists, because the sheet posts its first run as soon as it is
    // built.
    m_dev->server().scriptFault("POST", kRun, DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", answer}}).toJson()});
    auto sheet = std::make_unique<BacktestSheet>(strategy());
    // Returns null instead of a half-loaded sheet if the run never finishes, so each caller's
    // QVERIFY(sheet) fails rather than reading an empty sheet.
    if (!TestWait::until([&] { return !sheet->isRunning(); })) return nullptr;
    return sheet;
  }

 private Q_SLOTS:
  // Each test function gets a fresh, signed-in development back end, so responses scripted in one
  // test cannot answer requests from another.
  void init() {
    m_dev = std::make_unique<DevFixture>();
    m_dev->signIn();
  }
  // Drops the fixture after every test function, taking its scripted responses and request counts
  // with it.
  void cleanup() { m_dev.reset(); }

  void fmtR_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // The sign follows the value itself and not the rounded text: 0.004 rounds to 0.00 but still
    // gets "+", while an exact 0.0 gets no sign at all.
    QTest::newRow("gain") << 1.25 << "+1.25R";
    QTest::newRow("loss") << -0.8 << "-0.80R";
    QTest::newRow("zero") << 0.0 << "0.00R";
    QTest::newRow("just above zero") << 0.004 << "+0.00R";
    QTest::newRow("whole") << 3.0 << "+3.00R";
  }
  // Calls the static formatter directly, with no sheet and no run.
  void fmtR() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(BacktestSheet::_fmtR(value), text);
  }

  // The stamps are UTC whatever zone the times come in; the date shows once within one UTC day.
  void tradeWindow_data() {
    QTest::addColumn<double>("entry");
    QTest::addColumn<double>("exit");
    QTest::addColumn<QString>("text");
    QTest::newRow("one day") << kMarch5 + 14.5 * kHour << kMarch5 + 16.75 * kHour << "2024-03-05 14:30 → 16:45 UTC";
    QTest::newRow("across midnight") << kMarch5 + 22.5 * kHour << kMarch5 + 25.25 * kHour
                                     << "2024-03-05 22:30 → 2024-03-06 01:15 UTC";
    // 19:00 to 21:30 UTC runs past midnight in Tehran (UTC+3:30), but not in UTC.
    QTest::newRow("one UTC day, two local days")
        << kMarch5 + 19 * kHour << kMarch5 + 21.5 * kHour << "2024-03-05 19:00 → 21:30 UTC";
    // 23:00 UTC on the 4th is already the 5th in Tehran: the dates still differ in UTC.
    QTest::newRow("two UTC days, one local day")
        << kMarch5 - 1 * kHour << kMarch5 + 2 * kHour << "2024-03-04 23:00 → 2024-03-05 02:00 UTC";
    // A trade still open came without an exit: no 1970 stands in for it.
    QTest::newRow("still open") << kMarch5 + 14.5 * kHour << -1.0 << "2024-03-05 14:30 UTC → still open";
  }
  // Entry and exit are stamped in Tehran's zone so that the local date and the UTC date disagree
  // in two of the rows; the expected text matches the UTC dates only.
  void tradeWindow() {
    QFETCH(double, entry);
    QFETCH(double, exit);
    QFETCH(QString, text);
    const QTimeZone tehran("Asia/Tehran");
    // Stops the test at once on a system without the Tehran zone data, since a zone that failed to
    // load would make the rows test nothing.
    QVERIFY(tehran.isValid());
    BacktestTrade t;
    t.barTime = QDateTime::fromMSecsSinceEpoch(qint64(entry), tehran);
    // A negative exit in the data leaves exitAt unset, which is how a trade still open reaches the
    // formatter.
    if (exit >= 0) t.exitAt = QDateTime::fromMSecsSinceEpoch(qint64(exit), tehran);
    QCOMPARE(BacktestSheet::_tradeWindow(t), text);
  }

  // The six tiles, dashes for the figures the back end left out.
  void headline_data() {
    QTest::addColumn<QJsonObject>("figures");
    QTest::addColumn<QStringList>("tiles");
    // Trades shows resolved (5), not total (6); hit rate 0.6 prints with one decimal as 60.0%; a
    // positive maxDrawdownR of 1.25 is shown negated as -1.25R.
    QTest::newRow("everything") << summary(R"({"total":6,"resolved":5,"wins":3,"losses":2,"hitRate":0.6,
        "expectancy":0.3,"totalR":1.5,"maxDrawdownR":1.25,"profitFactor":1.75,"reliable":true})")
                                << QStringList{"Total: +1.50R",      "Hit rate: 60.0%",      "Trades: 5",
                                               "Expectancy: +0.30R", "Max drawdown: -1.25R", "Profit factor: 1.75"};
    // With no totalR the tile shows 0.00R but with no maxDrawdownR it shows -0.00R, because the
    // drawdown is negated even at zero; hit rate, expectancy and profit factor have no value, so
    // they show a dash.
    QTest::newRow("nothing resolved") << summary(R"({"total":2,"resolved":0,"unresolved":2,"reliable":true})")
                                      << QStringList{"Total: 0.00R",  "Hit rate: —",          "Trades: 0",
                                                     "Expectancy: —", "Max drawdown: -0.00R", "Profit factor: —"};
    // The profit factor is rounded to two places (0.333 to 0.33), and a negative totalR of -2
    // keeps its own minus sign.
    QTest::newRow("losing") << summary(R"({"total":4,"resolved":4,"losses":3,"wins":1,"hitRate":0.25,
        "expectancy":-0.5,"totalR":-2,"maxDrawdownR":3,"profitFactor":0.333,"reliable":true})")
                            << QStringList{"Total: -2.00R",      "Hit rate: 25.0%",      "Trades: 4",
                                           "Expectancy: -0.50R", "Max drawdown: -3.00R", "Profit factor: 0.33"};
  }
  // Compares the tiles' accessible names in child order, so both the order of the six tiles and
  // their wording are checked.
  void headline() {
    QFETCH(QJsonObject, figures);
    QFETCH(QStringList, tiles);
    auto sheet = shown(report({{"summary", figures}}));
    QVERIFY(sheet);
    QStringList names;
    for (const QWidget* t : sheet->findChildren<QWidget*>("tile")) names << t->accessibleName();
    QCOMPARE(names, tiles);
  }

  void reliability_data() {
    QTest::addColumn<QJsonObject>("figures");
    QTest::addColumn<QString>("warning");  // empty: none
    // "5 decided" counts wins plus losses (3 + 2); the expired trade counts toward total 6 but not
    // toward the decided figure.
    QTest::newRow("three wins, two losses")
        << summary(R"({"total":6,"resolved":6,"wins":3,"losses":2,"expired":1,"reliable":false})")
        << "Too few trades to trust. 5 decided — at that size a couple of trades move the hit rate by ten points.";
    // Wins and losses are both absent, so nothing is decided, and this message takes the place of
    // the too-few warning; "reliable" is absent too.
    QTest::newRow("nothing decided") << summary(R"({"total":3,"resolved":1,"expired":1,"unresolved":2})")
                                     << "Nothing decided yet. No trade reached a target or a stop, so there is no "
                                        "hit rate to read.";
    // The back end's reliable flag alone silences the warning, even with only five trades decided.
    QTest::newRow("reliable") << summary(R"({"total":40,"resolved":40,"wins":3,"losses":2,"reliable":true})") << "";
    // The back end alone judges: many trades it does not call reliable still warn.
    QTest::newRow("many, not judged reliable") << summary(R"({"total":90,"resolved":80,"wins":50,"losses":30})")
                                               << "Too few trades to trust. 80 decided — at that size a couple of "
                                                  "trades move the hit rate by ten points.";
  }
  void reliability() {
    QFETCH(QJsonObject, figures);
    QFETCH(QString, warning);
    auto sheet = shown(report({{"summary", figures}}));
    QVERIFY(sheet);
    QCOMPARE(labelText(sheet.get(), "reliabilityText"), warning);
  }

  // How much of an R the round trip costs at the median stop, and what is left of the edge.
  void costCard_data() {
    QTest::addColumn<QJsonObject>("figures");
    QTest::addColumn<QStringList>("rows");  // empty: no card
    QTest::addColumn<QString>("closing");   // how the closing text begins
    QTest::addColumn<bool>("amber");
    // Edge after costs is the expectancy minus the cost row: 0.30 - 0.44 = -0.14, which is
    // negative, so the card is tinted amber.
    QTest::newRow("costs larger than the edge")
        << summary(R"({"total":9,"resolved":9,"medianRiskPct":0.005,"expectancy":0.30})")
        << QStringList{"Median stop distance=0.50%", "Spread + fees at that size=-0.44R", "Edge before costs=+0.30R",
                       "Edge after costs=-0.14R"}
        << "Costs are larger than the edge." << true;
    // An average stop distance adds its own row only when avgRiskPct is given (0.0123 shows as
    // 1.23%); 0.60 - 0.44 = +0.16 is positive, so the card stays untinted.
    QTest::newRow("edge clears") << summary(R"({"total":9,"resolved":9,"medianRiskPct":0.005,"avgRiskPct":0.0123,
        "expectancy":0.60})")
                                 << QStringList{"Median stop distance=0.50%", "Average stop distance=1.23%",
                                                "Spread + fees at that size=-0.44R", "Edge before costs=+0.60R",
                                                "Edge after costs=+0.16R"}
                                 << "The edge clears modelled costs." << false;
    // With no expectancy there are neither edge rows nor a positive edge, and the card is still
    // tinted.
    QTest::newRow("no expectancy") << summary(R"({"total":2,"resolved":0,"medianRiskPct":0.005})")
                                   << QStringList{"Median stop distance=0.50%", "Spread + fees at that size=-0.44R"}
                                   << "Nothing has resolved yet, so there is no edge to weigh against costs." << true;
    // A median of 0 shows its row but no cost row and no after-costs row, and the closing falls
    // back to the nothing-resolved text even though two trades resolved with an expectancy of 0.4.
    QTest::newRow("zero median") << summary(R"({"total":2,"resolved":2,"medianRiskPct":0,"expectancy":0.4})")
                                 << QStringList{"Median stop distance=0.00%", "Edge before costs=+0.40R"}
                                 << "Nothing has resolved yet" << true;
    // Without medianRiskPct no cost card is built at all, even though expectancy and avgRiskPct
    // are present.
    QTest::newRow("no median") << summary(R"({"total":9,"resolved":9,"expectancy":0.30,"avgRiskPct":0.01})")
                               << QStringList{} << "" << false;
  }
  void costCard() {
    QFETCH(QJsonObject, figures);
    QFETCH(QStringList, rows);
    QFETCH(QString, closing);
    QFETCH(bool, amber);
    // The card exists exactly when rows are expected; once that holds, a missing card ends the
    // test early, since there is nothing left to check.
    auto sheet = shown(report({{"summary", figures}}));
    QVERIFY(sheet);
    auto* card = sheet->findChild<QWidget*>("costCard");
    QCOMPARE(card != nullptr, !rows.isEmpty());
    if (!card) return;
    QCOMPARE(rowsOf(card), rows);
    // Only the opening of the closing text is checked, because the full text goes on past these
    // words; the message prints the actual text on failure.
    QVERIFY2(labelText(card, "costClosing").startsWith(closing), qPrintable(labelText(card, "costClosing")));
    QCOMPARE(card->property("tinted").toBool(), amber);
    const AppColors c = AppColors::of(card);
    // The cost figure uses the amber ink whatever the edge, and the after-costs figure uses amber
    // or the up colour to match the card's tint.
    if (TextLabel* cost = rowValue(card, "Spread + fees at that size"))
      QCOMPARE(cost->currentColor(), c.ink(AppColors::amber()));
    if (TextLabel* after = rowValue(card, "Edge after costs"))
      QCOMPARE(after->currentColor(), c.ink(amber ? AppColors::amber() : AppColors::up()));
  }

  void tradeRows_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("more");
    QTest::newRow("one") << 1 << 1 << "";
    QTest::newRow("30") << 30 << 30 << "";
    // At most 30 trade rows are built; the rest are counted in the "+ N more" line (31 gives 1
    // more, 45 gives 15 more), and the line is empty at 30 or fewer.
    QTest::newRow("31") << 31 << 30 << "+ 1 more";
    QTest::newRow("45") << 45 << 30 << "+ 15 more";
  }
  void tradeRows() {
    QFETCH(int, count);
    QFETCH(int, rows);
    QFETCH(QString, more);
    // Sets total, resolved and wins to the same count so the summary agrees with the number of
    // trades listed.
    auto sheet = shown(report(
        {{"summary", QJsonObject{{"total", count}, {"resolved", count}, {"wins", count}}}, {"trades", trades(count)}}));
    QVERIFY(sheet);
    QCOMPARE(sheet->findChildren<QWidget*>("tradeRow").size(), rows);
    QCOMPARE(labelText(sheet.get(), "tradesMore"), more);
  }

  // A refusal count has a row only above 0; with no trade at all the refusals explain why.
  void refusals_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<QJsonObject>("rejected");
    QTest::addColumn<QString>("message");   // empty: the result is shown
    QTest::addColumn<QStringList>("rows");  // empty: no refused proposals card
    // With no trades and every refusal count at 0 the message blames the rule itself; the 30 in it
    // is the sheet's starting window.
    QTest::newRow("never fired") << 0 << QJsonObject{{"stopTooTight", 0}}
                                 << "Never fired in 30 days.\nEvery condition has to hold on the same bar, so each one "
                                    "you add makes the rule rarer."
                                 << QStringList{};
    // The refused counts add up to the fired count (2 + 3 = 5); the rows follow the sheet's own
    // order, not the alphabetical key order that QJsonObject keeps.
    QTest::newRow("all refused") << 0 << QJsonObject{{"stopTooTight", 2}, {"stopOnWrongSide", 3}}
                                 << "Fired 5 times, but every proposal was refused on risk.\nThe conditions work — "
                                    "the stop distance does not."
                                 << QStringList{"Stop too tight (inside the spread)=2",
                                                "Stop on the wrong side of entry=3"};
    // The zero stopTooTight count gets no row, and invalidPrice comes after stopTooWide even
    // though its key sorts first.
    QTest::newRow("some refused") << 4 << QJsonObject{{"stopTooWide", 1}, {"invalidPrice", 2}, {"stopTooTight", 0}}
                                  << "" << QStringList{"Stop too wide for an intraday trade=1", "Unusable price=2"};
    QTest::newRow("none refused") << 4 << QJsonObject{} << "" << QStringList{};
  }
  void refusals() {
    QFETCH(int, total);
    QFETCH(QJsonObject, rejected);
    QFETCH(QString, message);
    QFETCH(QStringList, rows);
    // Each row also passes a note, so the note and coverage lines can be checked on an empty
    // result as well as a full one.
    auto sheet = shown(report({{"summary", QJsonObject{{"total", total}, {"resolved", total}, {"reliable", true}}},
                               {"rejected", rejected},
                               {"note", "Closed candles only."}}));
    QVERIFY(sheet);
    QCOMPARE(labelText(sheet.get(), "messageText"), message);
    QCOMPARE(rowsOf(sheet->findChild<QWidget*>("refusedCard")), rows);
    QCOMPARE(sheet->findChild<QWidget*>("refusedCard") != nullptr, !rows.isEmpty());
    // An empty result still tells what was searched, and the note.
    QCOMPARE(labelText(sheet.get(), "backtestCoverage"), "12 symbols  ·  Feb 4 → Mar 5  ·  200 bars warmup");
    QCOMPARE(labelText(sheet.get(), "backtestNoteText"), "Closed candles only.");
    // The outcomes card is built only when some trade resolved.
    QCOMPARE(sheet->findChild<QWidget*>("outcomesCard") != nullptr, total > 0);
  }

  // The step buttons never wrap; only an active one shows its tooltip and the hand.
  void stepButtons_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("steps");  // -1: previous, +1: next, clicked in order
    QTest::addColumn<int>("index");
    // With one sample both buttons are inactive, so Next and then Previous both leave the index at
    // 0.
    QTest::newRow("one sample") << 1 << QList<int>{1, -1} << 0;
    QTest::newRow("first") << 3 << QList<int>{} << 0;
    QTest::newRow("previous at the first") << 3 << QList<int>{-1} << 0;
    QTest::newRow("middle") << 3 << QList<int>{1} << 1;
    QTest::newRow("last") << 3 << QList<int>{1, 1} << 2;
    QTest::newRow("next at the last") << 3 << QList<int>{1, 1, 1} << 2;
    QTest::newRow("back from the last") << 3 << QList<int>{1, 1, -1} << 1;
  }
  void stepButtons() {
    QFETCH(int, count);
    QFETCH(QList<int>, steps);
    QFETCH(int, index);
    auto sheet = shown(report({{"samples", samples(count)}}));
    QVERIFY(sheet);
    SampleViewer* viewer = sheet->sampleViewer();
    QVERIFY(viewer);
    // Each step is a real mouse click on an arrow, so an inactive arrow has to ignore the click
    // itself for the index to stay put at either end.
    for (int step : steps) QTest::mouseClick(step < 0 ? viewer->previous() : viewer->next(), Qt::LeftButton);
    // The sheet's index, the viewer's page and the "n of m" line must all agree after the clicks.
    QCOMPARE(sheet->sampleIndex(), index);
    QCOMPARE(viewer->page(), index);
    QCOMPARE(labelText(sheet.get(), "samplePosition"), QString("%1 of %2").arg(index + 1).arg(count));
    // Previous is active above index 0 and Next below the last index; each arrow is then checked
    // for its state, tooltip and cursor against that.
    const struct {
      SampleArrow* arrow;
      bool active;
      QString tip;
    } arrows[] = {{viewer->previous(), index > 0, "Previous trade"}, {viewer->next(), index < count - 1, "Next trade"}};
    for (const auto& a : arrows) {
      QCOMPARE(a.arrow->isActive(), a.active);
      // An inactive arrow has an empty tooltip; an active one carries its text passed through
      // plainToolTip.
      QCOMPARE(a.arrow->toolTip().isEmpty(), !a.active);
      if (a.active) QCOMPARE(a.arrow->toolTip(), plainToolTip(a.tip));
      QCOMPARE(a.arrow->cursor().shape(), a.active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
  }

  // The step buttons are Tab stops while they have a trade to step to: Enter and Space step like a
  // click, and the focused one shows its ring.
  void stepButtonsByKeys_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void stepButtonsByKeys() {
    QFETCH(int, key);
    auto sheet = shown(report({{"samples", samples(3)}}));
    QVERIFY(sheet);
    // The sheet has to be shown, sized and active before keyboard focus and Tab moves mean
    // anything.
    sheet->resize(620, 900);
    sheet->QWidget::show();
    QApplication::setActiveWindow(sheet.get());
    QVERIFY(QTest::qWaitForWindowActive(sheet.get()));
    SampleViewer* viewer = sheet->sampleViewer();
    sheet->setFocus(Qt::OtherFocusReason);
    // Tab from the top of the sheet reaches Next; Previous, with nothing before the first, is passed.
    QStringList walked;
    // Tabs forward until Next holds focus, recording each widget reached; the 40-step cap ends the
    // loop if Next is never reached, and the comparison below then fails.
    for (int i = 0; i < 40 && QApplication::focusWidget() != viewer->next(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(QApplication::focusWidget(), viewer->next());
    QVERIFY(!walked.contains("samplePrev"));
    // Focus from the keyboard shows the ring, which focus set by a mouse press might not.
    QVERIFY(viewer->next()->showsFocusRing());
    QTest::keyClick(viewer->next(), Qt::Key(key));
    QCOMPARE(sheet->sampleIndex(), 1);
    QCOMPARE(labelText(sheet.get(), "samplePosition"), QString("2 of 3"));
    // After the step Next keeps focus, and it is still active at index 1 of 3.
    QCOMPARE(QApplication::focusWidget(), viewer->next());
    // Back by Shift+Tab to Previous, which now has a trade before.
    QTest::keyClick(viewer->next(), Qt::Key_Backtab);
    // Previous became a Tab stop once the index left 0, so Shift+Tab now lands on it.
    QCOMPARE(QApplication::focusWidget(), viewer->previous());
    QVERIFY(viewer->previous()->showsFocusRing());
    QTest::keyClick(viewer->previous(), Qt::Key(key));
    QCOMPARE(sheet->sampleIndex(), 0);
  }

  // Moving the viewer by hand turns the page once the pointer has gone a fifth of the way, and
  // the sample line follows; it never moves past either end.
  void dragTurnsThePage_data() {
    QTest::addColumn<int>("start");
    // A drag is a fraction of the 600-pixel width set below: -0.3 moves the pointer 180 pixels
    // left, past the 120-pixel fifth, while -0.1 moves only 60 and stays put.
    QTest::addColumn<double>("drag");  // in widths; negative moves to the next sample
    QTest::addColumn<int>("page");
    QTest::newRow("a little") << 0 << -0.1 << 0;
    QTest::newRow("to the next") << 0 << -0.3 << 1;
    QTest::newRow("back") << 1 << 0.3 << 0;
    QTest::newRow("before the first") << 0 << 0.6 << 0;
    QTest::newRow("past the last") << 2 << -0.6 << 2;
  }
  void dragTurnsThePage() {
    QFETCH(int, start);
    QFETCH(double, drag);
    QFETCH(int, page);
    auto sheet = shown(report({{"samples", samples(3)}}));
    QVERIFY(sheet);
    SampleViewer* viewer = sheet->sampleViewer();
    viewer->resize(600, 346);
    // Reaches the starting page by clicking Next, the same way a user would.
    for (int i = 0; i < start; ++i) QTest::mouseClick(viewer->next(), Qt::LeftButton);
    // Builds and sends raw mouse events straight to the viewer; the release reports no buttons
    // held, as a real release does.
    const auto send = [&](QEvent::Type type, double x) {
      QMouseEvent e(type, QPointF(x, 100), viewer->mapToGlobal(QPointF(x, 100)), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(viewer, &e);
    };
    // Leftward drags start near the right edge and rightward ones near the left, so a drag of 0.6
    // widths (360 pixels) stays inside the viewer.
    const double from = drag < 0 ? 500 : 100;
    send(QEvent::MouseButtonPress, from);
    // The pointer moves in two steps, to the halfway point and then to the end, before the
    // release.
    send(QEvent::MouseMove, from + drag * 300);
    send(QEvent::MouseMove, from + drag * 600);
    send(QEvent::MouseButtonRelease, from + drag * 600);
    QCOMPARE(viewer->page(), page);
    QCOMPARE(sheet->sampleIndex(), page);
    QCOMPARE(labelText(sheet.get(), "samplePosition"), QString("%1 of 3").arg(page + 1));
  }

  // Each run starts on the first sample; the window chips ignore the chosen window and any tap
  // while a run is in flight.
  void runsResetThePager() {
    // Scripted for two answers, one per run this test starts.
    m_dev->server().scriptFault(
        "POST", kRun,
        DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", report({{"samples", samples(3)}})}}).toJson(), .times = 2});
    BacktestSheet sheet(strategy());
    // Building the sheet starts the first run at once.
    QVERIFY(sheet.isRunning());
    // Picking a window while a run is in flight is dropped: the days stay at the 30 the first run
    // started with.
    sheet._pick(7);  // ignored while the first run goes
    QCOMPARE(sheet.days(), 30);
    QTRY_VERIFY(!sheet.isRunning());
    QCOMPARE(m_dev->sent(kRun), 1);
    // Moves to the third of three samples, so a reset shows up below as a change back to 0.
    QTest::mouseClick(sheet.sampleViewer()->next(), Qt::LeftButton);
    QTest::mouseClick(sheet.sampleViewer()->next(), Qt::LeftButton);
    QCOMPARE(sheet.sampleIndex(), 2);
    // Picking the window already chosen starts nothing: no run begins and the request count stays
    // at 1.
    sheet._pick(30);  // the chosen window
    QVERIFY(!sheet.isRunning());
    QCOMPARE(m_dev->sent(kRun), 1);
    sheet._pick(7);
    QVERIFY(sheet.isRunning());
    QTRY_VERIFY(!sheet.isRunning());
    QCOMPARE(sheet.days(), 7);
    // The new window travels as the days query item of the run request.
    QCOMPARE(m_dev->server().lastRequest(kRun).query.queryItemValue("days"), QString("7"));
    // After the new run the pager is back on the first sample, with its slide position at 0 and no
    // animation still running.
    QCOMPARE(sheet.sampleIndex(), 0);
    QCOMPARE(sheet.sampleViewer()->position(), 0.0);
    QVERIFY(!sheet.sampleViewer()->animating());
    QVERIFY(!sheet.sampleViewer()->previous()->isActive());
    QCOMPARE(labelText(&sheet, "samplePosition"), "1 of 3");
  }

  // A failed run drops the report and offers "Retry"; a good retry shows the first sample.
  void retryAfterFailure() {
    // A 500 whose body carries a message; that message becomes the error text and the on-sheet
    // message.
    m_dev->server().scriptFault("POST", kRun, DevFault{.status = 500, .body = R"({"message":"Replay failed"})"});
    BacktestSheet sheet(strategy());
    QTRY_VERIFY(!sheet.isRunning());
    QCOMPARE(sheet.errorText(), std::optional<QString>("Replay failed"));
    QCOMPARE(labelText(&sheet, "messageText"), "Replay failed");
    // The failed run leaves no report behind.
    QVERIFY(!sheet.report());
    // Rescripts the run with a good answer before Retry is clicked, so the second request
    // succeeds.
    m_dev->server().scriptFault(
        "POST", kRun, DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", report({{"samples", samples(2)}})}}).toJson()});
    auto* retry = sheet.findChild<QAbstractButton*>("backtestRetry");
    QVERIFY(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY(!sheet.isRunning());
    QVERIFY(sheet.report());
    QCOMPARE(sheet.sampleIndex(), 0);
    QCOMPARE(labelText(&sheet, "samplePosition"), "1 of 2");
  }

  // The sample drawings sit on the sheet's own surface, so they follow the light theme.
  void sampleChartFollowsTheLightTheme() {
    ThemeController::setDark(false);
    // The guard puts the dark theme back even when a check below returns early.
    const auto restore = qScopeGuard([] { ThemeController::setDark(true); });
    auto sheet = shown(report({{"samples", samples(2)}}));
    QVERIFY(sheet);
    sheet->resize(620, 1400);
    // Shown through QWidget explicitly, as in stepButtonsByKeys; the chart is then waited on until
    // it is built and visible.
    static_cast<QWidget&>(*sheet).show();
    QWidget* chart = nullptr;
    QTRY_VERIFY((chart = sheet->findChild<QWidget*>("backtestSampleChart")) && chart->isVisible());
    QImage img(sheet->size(), QImage::Format_ARGB32);
    // A black fill first, so a spot the chart never painted stays black and fails the lightness
    // check.
    img.fill(Qt::black);
    static_cast<QWidget&>(*sheet).render(&img);
    // A corner of the drawing, above its candles.
    const QColor corner = img.pixelColor(chart->mapTo(sheet.get(), QPoint(chart->width() / 2, 3)));
    QVERIFY2(corner.lightnessF() > 0.8, qPrintable(corner.name()));
  }

  void equityFigures_data() {
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<QStringList>("labels");
    // The range always includes 0 and is padded by 12% of its span: 0 to 1.5 gives a pad of 0.18,
    // so lo -0.18 and hi 1.68; the labels are hi then lo with one decimal.
    QTest::newRow("rising") << QList<double>{0.5, 1.5, 1.0} << QSizeF(300, 150) << true << -0.18 << 1.68
                            << QStringList{"+1.7R", "-0.2R"};
    // Span 0 to 2.0, pad 0.24, giving -0.24 and 2.24, labelled +2.2R and -0.2R.
    QTest::newRow("steady rise") << QList<double>{0.5, 1.2, 2.0} << QSizeF(300, 150) << true << -0.24 << 2.24
                                 << QStringList{"+2.2R", "-0.2R"};
    // A flat line at zero has no span to pad, so the range falls back to -1 and +1.
    QTest::newRow("all zero") << QList<double>{0, 0, 0} << QSizeF(300, 150) << true << -1.0 << 1.0
                              << QStringList{"+1.0R", "-1.0R"};
    // All below zero: the range runs from -2 up to 0, and the 0.24 pad gives -2.24 and +0.24.
    QTest::newRow("all negative") << QList<double>{-1, -2, -1.5} << QSizeF(300, 150) << true << -2.24 << 0.24
                                  << QStringList{"+0.2R", "-2.2R"};
    // No geometry for a single point, for a width of 40 (the curve would run from x 34 to 34) or
    // for a height of 14 (no plot height is left).
    QTest::newRow("one point") << QList<double>{1} << QSizeF(300, 150) << false << 0.0 << 0.0 << QStringList{};
    QTest::newRow("narrow") << QList<double>{1, 2} << QSizeF(40, 150) << false << 0.0 << 0.0 << QStringList{};
    QTest::newRow("low") << QList<double>{1, 2} << QSizeF(300, 14) << false << 0.0 << 0.0 << QStringList{};
  }
  void equityFigures() {
    QFETCH(QList<double>, values);
    QFETCH(QSizeF, size);
    QFETCH(bool, drawn);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(QStringList, labels);
    // The painter takes the points through a shared pointer; a default-built BacktestEquityPoint
    // holding only a value is enough for the geometry.
    auto points = std::make_shared<QList<BacktestEquityPoint>>();
    for (double v : values) points->append(BacktestEquityPoint{v});
    const EquityPainter painter(points, Qt::green, Qt::white, Qt::gray);
    const auto g = painter.geometry(size);
    QCOMPARE(g.has_value(), drawn);
    if (!drawn) return;
    QVERIFY(qAbs(g->lo - lo) < 1e-9);
    QVERIFY(qAbs(g->hi - hi) < 1e-9);
    QCOMPARE(g->labels, labels);
    // The plot starts 8 pixels from the top and is 14 pixels shorter than the widget; the zero
    // line sits at 0's share of lo..hi measured up from its bottom. For rising: h 136,
    // 0.18/1.86*136 is about 13.16, so zeroY is about 130.84.
    const double h = size.height() - 14;
    QVERIFY(qAbs(g->zeroY - (8 + h - (0 - lo) / (hi - lo) * h)) < 1e-9);
    // The curve runs from x 34, leaving room for the labels, to 6 pixels short of the right edge.
    QCOMPARE(g->curve.first().x(), 34.0);
    QCOMPARE(g->curve.last().x(), size.width() - 6);
  }

  // The demo's two strategies over the three windows: between them every card shows.
  void devReportsReachEveryCard_data() {
    QTest::addColumn<int>("strategy");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("shape");
    // Each row's text packs the summary, the optional figures, the trade and sample counts, the
    // samples that open and close on one UTC day, and the sum of the four refusal counts.
    QTest::newRow("bounce 7d") << 0 << 7
                               << "total 7, 3W 2L, unreliable, median 0.005, expectancy 0.3, trades 7, samples 1 "
                                  "(1 within a day), rejected 3";
    QTest::newRow("bounce 30d") << 0 << 30
                                << "total 31, 18W 8L, reliable, median 0.005, expectancy 0.6, trades 31, samples 4 "
                                   "(2 within a day), rejected 0";
    QTest::newRow("bounce 90d") << 0 << 90
                                << "total 0, 0W 0L, unreliable, no median, no expectancy, trades 0, samples 0 "
                                   "(0 within a day), rejected 9";
    QTest::newRow("fvg 7d") << 1 << 7
                            << "total 0, 0W 0L, unreliable, no median, no expectancy, trades 0, samples 0 "
                               "(0 within a day), rejected 0";
    QTest::newRow("fvg 30d") << 1 << 30
                             << "total 2, 0W 0L, unreliable, median 0.01, no expectancy, trades 2, samples 1 "
                                "(0 within a day), rejected 0";
    QTest::newRow("fvg 90d") << 1 << 90
                             << "total 12, 3W 7L, unreliable, no median, expectancy -0.209, trades 12, samples 3 "
                                "(2 within a day), rejected 3";
  }
  void devReportsReachEveryCard() {
    QFETCH(int, strategy);
    QFETCH(int, days);
    QFETCH(QString, shape);
    // Talks to the development back end through the real service, not a scripted answer; waitFor
    // drives each coroutine to completion here.
    SignalService api;
    const auto mine = QCoro::waitFor(api.myStrategies());
    // The row's strategy index needs at least two strategies to pick from.
    QVERIFY(mine && mine->size() >= 2);
    const auto answer = QCoro::waitFor(api.backtest((*mine)[strategy].id, days));
    // On failure the back end's error text, when present, goes into the message.
    QVERIFY2(answer.first, qPrintable(answer.second.value_or("")));
    const BacktestReport& r = *answer.first;
    const BacktestSummary& s = r.summary;
    // Prints "median 0.005" when the figure is present and "no median" when it is absent.
    const auto opt = [](const char* name, const std::optional<double>& v) {
      return v ? QString("%1 %2").arg(name).arg(*v) : QString("no %1").arg(name);
    };
    int withinDay = 0;
    for (const BacktestSample& sample : r.samples)
      withinDay += sample.trade.barTime.toUTC().date() == sample.trade.exitAt.toUTC().date();
    QCOMPARE(QString("total %1, %2W %3L, %4, %5, %6, trades %7, samples %8 (%9 within a day), rejected %10")
                 .arg(s.total)
                 .arg(s.wins)
                 .arg(s.losses)
                 .arg(s.reliable ? "reliable" : "unreliable", opt("median", s.medianRiskPct),
                      opt("expectancy", s.expectancy))
                 .arg(r.trades.size())
                 .arg(r.samples.size())
                 .arg(withinDay)
                 .arg(r.rejected.stopTooTight + r.rejected.stopTooWide + r.rejected.stopOnWrongSide +
                      r.rejected.invalidPrice),
             shape);
    // Every trade lies inside the window, newest first.
    for (int i = 0; i < r.trades.size(); ++i) {
      // Entry times lie within from..to inclusive, and each is no later than the one before it.
      QVERIFY(r.trades[i].barTime >= r.from && r.trades[i].barTime <= r.to);
      if (i) QVERIFY(r.trades[i].barTime <= r.trades[i - 1].barTime);
    }
  }
};

TAVLEN_TEST(TestBacktestSheet);

#include "test_backtest_sheet.moc"
