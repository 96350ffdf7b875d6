#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <memory>

#include "await_task.h"
#include "history_fixtures.h"
#include "services/exchange_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/history/pnl_calendar.h"
#include "widgets/common/table_controls.h"
#include "widgets/common/toast.h"
#include "ui/text_label.h"

namespace {
PnlDay calendarDay(int y, int m, int d, double pnl, qint64 trades = 1) {
  return PnlDay{QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC), pnl, trades};
}
const QString kCalendarPath = "/api/3006/exchange/connections/cx-1/pnl-calendar";
}  // namespace

// The calendar: the grid's shape, its colours and texts, the totals and pace, and its loads.
class TestPnlCalendar : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;

 private Q_SLOTS:
  void init() { m_s = std::make_unique<SignedInWindow>(900, 700); }
  void cleanup() {
    m_s.reset();
    PnlCalendar::setClockForTests(nullptr);
    GoalProgress::setClockForTests(nullptr);
  }

  void weeks_data() {
    QTest::addColumn<double>("inner");
    QTest::addColumn<int>("weeks");
    QTest::addColumn<bool>("beside");
    QTest::newRow("narrow 360") << 360.0 << 24 << false;
    QTest::newRow("700: grid 454, clamped") << 700.0 << 26 << true;
    QTest::newRow("just 500") << 500.0 << 17 << true;
    QTest::newRow("499 stacks") << 499.0 << 26 << false;
    QTest::newRow("tiny") << 60.0 << 4 << false;
  }
  void weeks() {
    QFETCH(double, inner);
    QFETCH(int, weeks);
    QFETCH(bool, beside);
    PnlCalendar card(QList<PnlDay>{}, inner + 32);
    QCOMPARE(card.shownWeeks(), weeks);
    QCOMPARE(card.totalsBeside(), beside);
    if (!beside) {
      // Under the grid the totals wrap 24 px apart across and 12 px between lines.
      auto* totals = card.findChild<WrapRow*>("pnlCalendarTotals");
      QVERIFY(totals);
      totals->resize(int(inner), totals->heightForWidth(int(inner)));
      int firstLine = 0, secondTop = -1;
      for (QWidget* item : totals->items()) {
        if (item->y() == 0) firstLine = std::max(firstLine, item->height());
        else if (secondTop < 0 || item->y() < secondTop) secondTop = item->y();
      }
      QVERIFY(secondTop > 0);
      QCOMPARE(secondTop - firstLine, 12);
    }
    QCOMPARE(PnlCalendar::_weeks(60), 4);
    QCOMPARE(PnlCalendar::_weeks(454), 31 > 26 ? 26 : 31);
  }

  // Today is the local date: near midnight the two zones see different days.
  void todayAcrossZones_data() {
    QTest::addColumn<int>("offsetMinutes");
    QTest::addColumn<QDateTime>("utcNow");
    QTest::addColumn<QString>("today");
    QTest::newRow("UTC-5 at 21:00 local is still the 5th")
        << -300 << QDateTime(QDate(2025, 3, 6), QTime(2, 0), Qt::UTC) << "2025-03-05";
    QTest::newRow("UTC+3:30 at 00:10 local is already the 6th")
        << 210 << QDateTime(QDate(2025, 3, 5), QTime(20, 40), Qt::UTC) << "2025-03-06";
    QTest::newRow("UTC+3:30 at 23:50 local") << 210 << QDateTime(QDate(2025, 3, 5), QTime(20, 20), Qt::UTC)
                                             << "2025-03-05";
  }
  void todayAcrossZones() {
    QFETCH(int, offsetMinutes);
    QFETCH(QDateTime, utcNow);
    QFETCH(QString, today);
    const QDateTime local = utcNow.toTimeZone(QTimeZone(offsetMinutes * 60));
    PnlCalendar::setClockForTests([local] { return local; });
    QCOMPARE(PnlCalendar::_key(PnlCalendar::_today()), today);
    // The outlined square is today's, the squares after it hold their place but show nothing.
    PnlHeatMap map({}, 4, std::nullopt, true);
    const QDate t = QDate::fromString(today, Qt::ISODate);
    const int row = t.dayOfWeek() - 1;
    const QPointF at(PnlHeatMap::kLabelWidth + 3 * PnlHeatMap::kStep + 5, PnlHeatMap::kHeaderHeight + row * PnlHeatMap::kStep + 5);
    QCOMPARE(map.dateAt(at), std::optional<QDate>(t));
    QVERIFY(map.tooltipAt(at).startsWith(today + "\nNo trades"));
    if (row < 6) QVERIFY(!map.dateAt(at + QPointF(0, PnlHeatMap::kStep)));
  }

  void fills() {
    const QList<PnlDay> days{calendarDay(2025, 3, 1, 50), calendarDay(2025, 3, 2, -200)};
    const double maxAbs = PnlCalendar::_maxAbs(days);
    QCOMPARE(maxAbs, 200.0);
    QCOMPARE(PnlCalendar::_fill(days[1], maxAbs), (QPair<int, double>(3, 0.95)));
    QCOMPARE(PnlCalendar::_fill(days[0], maxAbs).first, 2);
    QVERIFY(std::fabs(PnlCalendar::_fill(days[0], maxAbs).second - 0.425) < 1e-9);
    QCOMPARE(PnlCalendar::_fill(std::nullopt, maxAbs), (QPair<int, double>(0, 0.05)));
    QCOMPARE(PnlCalendar::_fill(calendarDay(2025, 3, 3, 0), maxAbs), (QPair<int, double>(1, 0.10)));
    QCOMPARE(PnlCalendar::_fill(days[0], 0), (QPair<int, double>(1, 0.10)));
  }

  void tooltips_data() {
    QTest::addColumn<double>("pnl");
    QTest::addColumn<int>("trades");
    QTest::addColumn<bool>("withPace");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QString>("text");
    QTest::newRow("gain") << 12.5 << 1 << false << false << "2025-03-05\n+$12.50\n1 trade closed";
    QTest::newRow("loss keeps its minus after $") << -3.0 << 2 << false << true
                                                  << "2025-03-05\n$-3.00\n2 trades closed\nTap for details";
    QTest::newRow("beat the target") << 150.0 << 3 << true << false
                                     << "2025-03-05\n+$150.00\n3 trades closed\nBeat the $100 daily target";
    QTest::newRow("under the target") << 99.0 << 3 << true << false
                                      << "2025-03-05\n+$99.00\n3 trades closed\nUnder the $100 daily target";
  }
  void tooltips() {
    QFETCH(double, pnl);
    QFETCH(int, trades);
    QFETCH(bool, withPace);
    QFETCH(bool, interactive);
    QFETCH(QString, text);
    std::optional<GoalProgress> pace;
    if (withPace) pace = GoalProgress{InvestmentGoal{10000, 7000}, 0, 10, 30};
    QCOMPARE(PnlCalendar::_cellTooltip("2025-03-05", calendarDay(2025, 3, 5, pnl, trades), pace, interactive), text);
    QCOMPARE(PnlCalendar::_cellTooltip("2025-03-06", std::nullopt, pace, true),
             QString("2025-03-06\nNo trades\nTap for details"));
  }

  void labels() {
    // A month boundary on a Wednesday: the label stands on the first week whose Monday is in it.
    const QDate first(2025, 9, 22);  // Monday; October 1 2025 is a Wednesday
    QCOMPARE(PnlCalendar::_monthLabel(first, 0), QString("Sep"));
    QCOMPARE(PnlCalendar::_monthLabel(first, 1), QString());
    QCOMPARE(PnlCalendar::_monthLabel(first, 2), QString("Oct"));
    const QList<PnlDay> days{calendarDay(2025, 10, 6, 10), calendarDay(2025, 10, 8, -4), calendarDay(2025, 9, 29, 7)};
    QCOMPARE(PnlCalendar::_monthTooltip(QDate(2025, 10, 6), days), QString::fromUtf8("Oct 2025 \u00b7 +$6.00"));
    QCOMPARE(PnlCalendar::_weekdayTooltip(0, days),
             QString::fromUtf8("Monday \u00b7 +$17.00 over this window"));
    QCOMPARE(PnlCalendar::_weekdayTooltip(2, days), QString::fromUtf8("Wednesday \u00b7 -$4.00 over this window"));
    const QList<PnlDay> large{calendarDay(2025, 10, 6, 4200), calendarDay(2025, 10, 13, -1000.25)};
    QCOMPARE(PnlCalendar::_monthTooltip(QDate(2025, 10, 6), large), QString::fromUtf8("Oct 2025 \u00b7 +$3,199.75"));
    QCOMPARE(PnlCalendar::_weekdayTooltip(0, large), QString::fromUtf8("Monday \u00b7 +$3,199.75 over this window"));
    QCOMPARE(PnlCalendar::_firstMonday(QDate(2025, 3, 5), 4), QDate(2025, 2, 10));
    // Every weekday label answers with its tooltip, the four with text and the three without.
    PnlHeatMap map(days, 4, std::nullopt, false);
    const QStringList names{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    for (int row = 0; row < 7; ++row) {
      const QPointF at(PnlHeatMap::kLabelWidth / 2, PnlHeatMap::kHeaderHeight + (row + 0.5) * PnlHeatMap::kStep);
      QCOMPARE(map.tooltipAt(at), PnlCalendar::_weekdayTooltip(row, days));
      QVERIFY(map.tooltipAt(at).startsWith(names[row] + QString::fromUtf8(" \u00b7 ")));
    }
  }

  void totals() {
    auto texts = [](const QList<PnlCalendar::StatItem>& items) {
      QStringList out;
      for (const auto& i : items) out.append(i.label + "=" + i.value);
      return out;
    };
    const QString dot = QString::fromUtf8(" \u00b7 ");
    QCOMPARE(texts(PnlCalendar::_stats({calendarDay(2025, 3, 1, 0), calendarDay(2025, 3, 2, 0)}, std::nullopt)),
             QStringList({"NET P&L=+$0.00", "PROFIT" + dot + "0 DAYS=+$0.00", "LOSS" + dot + "0 DAYS=-$0.00"}));
    QCOMPARE(texts(PnlCalendar::_stats({calendarDay(2025, 3, 1, 40), calendarDay(2025, 3, 2, 40),
                                        calendarDay(2025, 3, 5, -100)},
                                       std::nullopt)),
             QStringList({"NET P&L=-$20.00", "PROFIT" + dot + "2 DAYS=+$80.00", "LOSS" + dot + "1 DAY=-$100.00",
                          "BEST" + dot + "1 Mar=+$40.00", "WORST" + dot + "5 Mar=-$100.00"}));
    QCOMPARE(texts(PnlCalendar::_stats({calendarDay(2025, 3, 1, 5)}, std::nullopt)).size(), 4);
    // Thousands grouped in every total, the net one too.
    QCOMPARE(texts(PnlCalendar::_stats({calendarDay(2025, 3, 1, 1500.5), calendarDay(2025, 3, 2, 2000),
                                        calendarDay(2025, 3, 5, -12345.67)},
                                       std::nullopt)),
             QStringList({"NET P&L=-$8,845.17", "PROFIT" + dot + "2 DAYS=+$3,500.50", "LOSS" + dot + "1 DAY=-$12,345.67",
                          "BEST" + dot + "2 Mar=+$2,000.00", "WORST" + dot + "5 Mar=-$12,345.67"}));
    QCOMPARE(texts(PnlCalendar::_stats({calendarDay(2025, 3, 1, 1234567.891)}, std::nullopt)).first(),
             QString("NET P&L=+$1,234,567.89"));
  }

  // A day that came without its P&L keeps its cell, and every sum over it says it was left out:
  // the month and weekday tooltips, and the net, which reads partial.
  void sumsSayWhatTheyLeaveOut() {
    PnlDay unknown = calendarDay(2025, 10, 13, 0);
    unknown.pnl.reset();
    const QList<PnlDay> days{calendarDay(2025, 10, 6, 10), unknown};
    const QString dot = QString::fromUtf8(" \u00b7 ");
    QCOMPARE(PnlCalendar::_monthTooltip(QDate(2025, 10, 6), days),
             "Oct 2025" + dot + "+$10.00\n1 day without a P&L figure left out");
    QCOMPARE(PnlCalendar::_weekdayTooltip(0, days),
             "Monday" + dot + "+$10.00 over this window\n1 day without a P&L figure left out");
    const QList<PnlCalendar::StatItem> stats = PnlCalendar::_stats(days, std::nullopt);
    QCOMPARE(stats.first().label, "NET P&L" + dot + "PARTIAL");
    QCOMPARE(stats.first().value, QString("+$10.00"));
    QCOMPARE(stats.first().tooltip, QString("1 day without a P&L figure left out"));
    // A day the answer gave that could not be read is left out of the net too.
    const QList<PnlCalendar::StatItem> leftOut = PnlCalendar::_stats({calendarDay(2025, 10, 6, 10)}, std::nullopt, 2);
    QCOMPARE(leftOut.first().label, "NET P&L" + dot + "PARTIAL");
    QCOMPARE(leftOut.first().tooltip, QString("2 days could not be read and are not drawn in the calendar."));
    // With every figure given, nothing is said.
    QCOMPARE(PnlCalendar::_stats({calendarDay(2025, 10, 6, 10)}, std::nullopt).first().tooltip, QString());
  }

  void pace_data() {
    QTest::addColumn<double>("realized");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("up");
    QTest::newRow("behind") << 800.0 << "BEHIND PACE" << "$105/day left" << false;
    QTest::newRow("on pace") << 1500.0 << "ON PACE" << "$71/day left" << true;
    // Thousands grouped, as in every other money figure.
    QTest::newRow("met") << 3000.0 << "GOAL MET" << "$3,000 of $3,000" << true;
  }
  void pace() {
    QFETCH(double, realized);
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(bool, up);
    const auto item = PnlCalendar::_paceItem(GoalProgress{InvestmentGoal{10000, 7000}, realized, 10, 30});
    QCOMPARE(item.label, label);
    QCOMPARE(item.value, value);
    QCOMPARE(item.up, up);
    if (realized == 800)
      QCOMPARE(item.tooltip, QString::fromUtf8("Goal this month: $3,000 of realized P&L, about $100 a day.\nMade so far: "
                                               "$800.00 \u2014 behind pace by $200.00.\nCounts closed trades only, not "
                                               "deposits or open positions."));
    // Days without their result: the pace says it is partial, and its tip how many days it left out.
    const auto partial = PnlCalendar::_paceItem(GoalProgress{InvestmentGoal{10000, 7000}, realized, 10, 30, 2});
    QCOMPARE(partial.label, label + QString::fromUtf8(" · PARTIAL"));
    QVERIFY(partial.tooltip.endsWith("\n2 days of the month came without a figure and are not counted."));
    // A goal not above its start gives no pace at all.
    QVERIFY(!PnlCalendar::_progress(InvestmentGoal{100, 100}, QList<PnlDay>{}).has_value());
    QVERIFY(!PnlCalendar::_progress(std::nullopt, QList<PnlDay>{}).has_value());
  }

  void loadsSwitchesAndDropsStaleAnswers() {
    m_s->dev.server().scriptFault("GET", kCalendarPath, DevFault{.gated = true});
    auto* card = new PnlCalendar("cx-1", 600, &m_s->window.root);
    card->show();
    // Switch while the account's answer is on its way: that answer is dropped.
    card->toggleAllAccounts();
    QVERIFY(card->allAccounts());
    QTRY_VERIFY(card->days().has_value());
    const qsizetype merged = card->days()->size();
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", kCalendarPath), 1);
    QCOMPARE(m_s->dev.server().release("GET", kCalendarPath), 1);
    QVERIFY(TestWait::noRequestOut());  // the account's answer has come
    QCOMPARE(card->days()->size(), merged);
    QCOMPARE(card->title(), QString::fromUtf8("PROFIT & LOSS \u00b7 ALL ACCOUNTS"));
    card->toggleAllAccounts();
    QVERIFY(!card->days().has_value());
    QTRY_VERIFY(card->days().has_value());
    QVERIFY(card->days()->size() <= merged);
    // A failing reload keeps what is shown.
    m_s->dev.server().scriptFault("GET", kCalendarPath, DevFault{.status = 500, .body = R"({"message":"down"})"});
    TestAwait::finish(card->_load());
    QVERIFY(card->days().has_value());
    QVERIFY(!card->error());
  }

  // The first read answers after the poll that followed it was drawn: its older days are dropped.
  void olderAnswerDropped() {
    m_s->dev.server().scriptFault("GET", kCalendarPath, DevFault{.status = 200, .body = R"({"data":{"days":[]}})", .gated = true});
    auto* card = new PnlCalendar("cx-1", 600, &m_s->window.root);
    card->show();
    QTRY_COMPARE(m_s->dev.sent(kCalendarPath), 1);
    TestAwait::finish(card->_load());  // what the 60-second timer does
    QVERIFY(card->days().has_value());
    const qsizetype fresh = card->days()->size();
    QVERIFY(fresh > 0);
    m_s->dev.server().releaseHeld();
    QVERIFY(TestWait::noRequestOut());  // the older answer has come
    QCOMPARE(card->days()->size(), fresh);
  }

  // The periodic reload redraws the card; an export under way still reports where it saved.
  void exportOutlivesAReload() {
    QTemporaryDir dir;
    ExportService::setTargetDirForTests(dir.path());
    auto* card = new PnlCalendar("cx-1", 600, &m_s->window.root);
    card->show();
    QTRY_VERIFY(card->days().has_value());
    QVERIFY(HistoryFixture::pressHeldExport(m_s->dev.server(), card->findChild<ExportButton*>("calendarExport")));
    TestAwait::finish(card->_load());  // what the 60-second timer does
    QCOMPARE(HistoryFixture::releaseExport(m_s->dev.server()), 1);
    QTRY_VERIFY_WITH_TIMEOUT(AppToast::currentText().startsWith("Saved to"), 3000);
    ExportService::setTargetDirForTests(QString());
  }

  // The minute's reload and the card's own accounts switch change what it shows, not the card:
  // the focused control is the same widget and keeps the focus.
  void reloadAndSwitchKeepTheFocus_data() {
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("switchAccounts");
    QTest::newRow("reload, the switch focused") << "calendarAccounts" << false;
    QTest::newRow("reload, the export focused") << "calendarExport" << false;
    QTest::newRow("accounts switched") << "calendarAccounts" << true;
  }
  void reloadAndSwitchKeepTheFocus() {
    QFETCH(QString, focused);
    QFETCH(bool, switchAccounts);
    auto* card = new PnlCalendar("cx-1", 600, &m_s->window.root);
    card->show();
    QTRY_VERIFY(card->days().has_value() && !card->days()->isEmpty());
    QPointer<QWidget> control = card->findChild<QWidget*>(focused);
    QVERIFY(control);
    QTRY_VERIFY(control->isVisible());
    control->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(control->hasFocus());
    QPointer<QWidget> map = card->findChild<QWidget*>("pnlHeatMap");
    if (switchAccounts) {
      QTest::keyClick(control, Qt::Key_Space);
      QVERIFY(card->allAccounts());
      QTRY_VERIFY(card->days().has_value());
    } else {
      // Other figures: one day only.
      const QString today = PnlCalendar::_key(PnlCalendar::_today());
      m_s->dev.server().scriptFault(
          "GET", kCalendarPath,
          DevFault{.status = 200, .body = QString(R"({"data":{"days":[{"date":"%1","pnl":12.5,"trades":2}]}})").arg(today).toUtf8()});
      TestAwait::finish(card->_load());  // what the 60-second timer does
      QCOMPARE(card->days()->size(), 1);
    }
    QVERIFY(control && map);
    QCOMPARE(QApplication::focusWidget(), control.data());
  }

  void firstFailureShowsTheError() {
    m_s->dev.server().scriptFault("GET", kCalendarPath, DevFault{.status = 500, .body = R"({"message":"Calendar offline"})"});
    auto* card = new PnlCalendar("cx-1", std::nullopt, &m_s->window.root);
    QTRY_VERIFY(card->error().has_value());
    QCOMPARE(*card->error(), QString("Calendar offline"));
  }

  void goalKeptOnlyAboveItsStart() {
    QVERIFY(TestAwait::finish(GoalPlannerService::save({9000, 9000})));
    auto* flat = new PnlCalendar("cx-1", 600, &m_s->window.root);
    TestAwait::finish(flat->_loadGoal());
    QVERIFY(!flat->goal());
    QVERIFY(TestAwait::finish(GoalPlannerService::save({10000, 7000})));
    auto* card = new PnlCalendar("cx-1", 600, &m_s->window.root);
    QTRY_VERIFY(card->goal().has_value());
  }

  // A day that cannot be read (no date that reads, not a record, a count of another kind) is left
  // out of the calendar and counted; the days beside it stay. The same for a trader's calendar.
  void aDayThatCannotBeReadIsLeftOut_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QJsonValue>("bad");
    const QJsonObject day{{"date", "2026-03-02"}, {"pnl", 4}, {"trades", 1}};
    const auto with = [&day](const char* key, const QJsonValue& v) {
      QJsonObject d = day;
      if (v.isUndefined())
        d.remove(QLatin1String(key));
      else
        d.insert(QLatin1String(key), v);
      return QJsonValue(d);
    };
    const QList<std::pair<const char*, QJsonValue>> bads{
        {"no date", with("date", QJsonValue::Undefined)},
        {"a null date", with("date", QJsonValue::Null)},
        {"a date that is no date", with("date", "yesterday")},
        {"a date as a number", with("date", 20260302)},
        {"a date as an object", with("date", QJsonObject{{"y", 2026}})},
        {"trades as text", with("trades", "1")},
        {"not a record", QJsonValue(7)}};
    for (const char* reader : {"calendar", "trader"})
      for (const auto& [name, bad] : bads) QTest::addRow("%s: %s", reader, name) << QString(reader) << bad;
  }
  void aDayThatCannotBeReadIsLeftOut() {
    QFETCH(QString, reader);
    QFETCH(QJsonValue, bad);
    const QJsonArray list{QJsonObject{{"date", "2026-03-01"}, {"pnl", 1}}, bad,
                          QJsonObject{{"date", "2026-03-03"}, {"pnl", 3}}};
    PnlDays days;
    try {
      days =
          reader == "calendar" ? PnlDays::fromJson(list) : TraderProfile::fromJson({{"pnl", 0}, {"daily", list}}).daily;
    } catch (const ReplyParseError&) {
      QFAIL("the answer was refused for one day");
    }
    QCOMPARE(days.size(), 2);
    QCOMPARE(days.leftOut, 1);
    QCOMPARE(days[0].date.date(), QDate(2026, 3, 1));
    QCOMPARE(days[1].pnl, 3.0);
    QCOMPARE(PnlCalendar::_leftOutNote(days.leftOut),
             QString("1 day could not be read and is not drawn in the calendar."));
  }

  // One day of the account's answer whose date is an object, as a proxy might change it: the
  // calendar draws the other days and says under them that it left one out.
  void oneBadDayKeepsTheOthersAndSaysSo() {
    ExchangeService service;
    const ReadPair<PnlDays> plain = TestAwait::finish(service.pnlCalendar("cx-1"));
    QVERIFY(plain.first && plain.first->size() >= 2);
    const QString bad = PnlCalendar::_key(plain.first->at(1).date.toUTC().date());
    m_s->dev.server().changeRow({kCalendarPath, "date", bad, "date", QJsonObject{{"day", bad}}});
    auto* card = new PnlCalendar("cx-1", 900, &m_s->window.root);
    card->show();
    QTRY_VERIFY(card->days().has_value());
    QVERIFY(!card->error());
    QCOMPARE(card->days()->size(), plain.first->size() - 1);
    QCOMPARE(card->days()->leftOut, 1);
    auto* line = card->findChild<TextLabel*>("calendarLeftOut");
    QVERIFY(line);
    QTRY_VERIFY(line->isVisible());
    QCOMPARE(line->text(), QString("1 day could not be read and is not drawn in the calendar."));
    // The other days are drawn, with their totals.
    QTRY_VERIFY(card->findChild<QWidget*>("pnlHeatMap")->isVisible());
    QStringList labels;
    for (TextLabel* l : card->findChildren<TextLabel*>("calendarStatLabel"))
      if (l->isVisible()) labels << l->text();
    // The net leaves that day out too, and says so.
    QVERIFY2(labels.contains(QString::fromUtf8("NET P&L \u00b7 PARTIAL")), qPrintable(labels.join('|')));
    const QString first = PnlCalendar::_key(plain.first->at(0).date.toUTC().date());
    // A read that gives every day again takes the line away.
    m_s->dev.server().scriptFault(
        "GET", kCalendarPath,
        DevFault{.status = 200,
                 .body = QString(R"({"data":{"days":[{"date":"%1","pnl":1,"trades":1}]}})").arg(first).toUtf8()});
    TestAwait::finish(card->_load());
    QTRY_VERIFY(!line->isVisible());
  }

  void readOnlyMode() {
    PnlCalendar card(QList<PnlDay>{calendarDay(2025, 3, 1, 5)}, 600);
    QVERIFY(!card.isInteractive());
    QVERIFY(card.days().has_value());
    QCOMPARE(card.findChild<QWidget*>("calendarAccounts"), nullptr);
    QCOMPARE(card.findChild<QWidget*>("calendarExport"), nullptr);
    QVERIFY(!PnlCalendar::_cellTooltip("2025-03-01", std::nullopt, std::nullopt, false).contains("Tap"));
  }
};

TAVLEN_TEST(TestPnlCalendar);
#include "test_pnl_calendar.moc"
