// The painted signal views: the card's texts and figures, the trade axis geometry, the scoreboard
// and the strategy card; and pictures of each in both themes for a person to look at.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "fixture.h"
#include "services/signal_types.h"
#include "test_main.h"
#include "ui/theme.h"
#include "widgets/signals/signal_card.h"
#include "widgets/signals/signal_scoreboard.h"
#include "widgets/signals/trade_axis.h"

namespace {

// A fixed local clock passed to every layout as "now", so expiry, age and staleness texts come out
// the same on every run.
const QDateTime kViewNow = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::LocalTime);

// The base signal for these tests. Entry 100 and stop 90 make 1R worth 10 price units, so a live
// price of 95 reads as -0.50R. Expiry is 90 minutes after kViewNow, so an open card shows "in 1h".
TradeSignal viewSignal(SignalStatus status = SignalStatus::open) {
  TradeSignal s;
  s.id = "s1";
  s.symbol = "BTC";
  s.timeframe = "1h";
  s.strategy = "trend_pullback";
  s.entry = 100;
  s.stopLoss = 90;
  s.takeProfits = {110, 130};
  s.riskReward = 2.26;
  s.riskPct = 0.0125;
  s.suggestedLeverage = 5;
  s.confidence = 0.7;
  s.reason = "Price came back to the level it broke and held it on rising volume.";
  s.status = status;
  s.expiresAt = kViewNow.addSecs(90 * 60);
  return s;
}

QString inkName(const Ink& i) {
  static const char* roles[] = {"text", "up", "down", "accent", "surface", "background"};
  return QString("%1@%2").arg(roles[i.role]).arg(i.alpha);
}

// The ink of the text drawn exactly so, or "absent".
QString inkOf(const PaintedLayout& l, const QString& text) {
  // Matches the text exactly as drawn. A text that differs only in sign or rounding reports
  // "absent".
  const PaintedText* t = l.find(text);
  return t ? inkName(t->ink) : QStringLiteral("absent");
}

// mkpath succeeds when the folder already exists, so each picture can call this again without
// clearing earlier shots.
QString shotDir() {
  const QString dir = QDir::temp().filePath("tavlen-signal-shots");
  QDir().mkpath(dir);
  return dir;
}

}  // namespace

// Most tests build layout objects directly and compare the texts they would paint with their inks.
// Only cardTap, cardsTakeANewPageAtTheSameWidth and pictures build widgets.
class TestSignalViews : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row checks one formatter. "kind" picks the function, "value" is its input and "text" is
  // the exact expected output.
  void texts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Row names join kind and value, so each name must stay unique within the table.
    auto row = [](const char* kind, double v, const char* text) {
      QTest::newRow(qPrintable(QString("%1 %2").arg(kind).arg(v))) << QString(kind) << v << QString(text);
    };
    // Price precision depends on size: two decimals from 1000 up, four from 1 to just under 1000,
    // and six below 1.
    row("price", 1000, "1000.00");
    row("price", 1500.5, "1500.50");
    row("price", 999.5, "999.5000");
    row("price", 1, "1.0000");
    row("price", 1.5, "1.5000");
    row("price", 0.99, "0.990000");
    row("price", 0.00042, "0.000420");
    // Zero and negative prices are not formatted as numbers; they show a dash.
    row("price", 0, "—");
    row("price", -3, "—");
    row("pct", 0.0125, "1.25%");
    row("pct", 0.001, "0.10%");
    // R values always carry a sign, even at zero, and round to two decimals: 2.345 becomes +2.35R.
    row("r", 0, "+0.00R");
    row("r", -1, "-1.00R");
    row("r", 2.345, "+2.35R");
    // Time left is given in seconds. Anything under 60 reads "under a minute", and hours are
    // truncated, not rounded: 2h59m shows "2h".
    row("remaining", 30, "under a minute");
    row("remaining", 60, "1m");
    row("remaining", 90 * 60, "1h");
    row("remaining", 2 * 3600 + 59 * 60, "2h");
    // The dot count is confidence times five, rounded and held between 0 and 5. For example, 0.5
    // gives 2.5, which rounds to 3; 0.09 gives 0.45, which rounds to 0; and 1.2 gives 6, which is
    // held to 5.
    row("dots", 0.5, "3");
    row("dots", 0.7, "4");
    row("dots", 0.09, "0");
    row("dots", 0.1, "1");
    row("dots", 1.2, "5");
    row("dots", -0.3, "0");
    // Durations are in minutes. Under 60 they round to whole minutes (59.6 shows "60m"). Up to
    // 2880, which is 48 hours, they show hours to one decimal (2879 shows "48.0h"). From 2880 on
    // they show days.
    row("duration", 0.5, "under a minute");
    row("duration", 45, "45m");
    row("duration", 59.6, "60m");
    row("duration", 90, "1.5h");
    row("duration", 2879, "48.0h");
    row("duration", 2880, "2.0d");
    row("duration", 210, "3.5h");
  }
  void texts() {
    QFETCH(QString, kind);
    QFETCH(double, value);
    QString out;
    if (kind == "price") out = SignalCardPrice::format(value);
    if (kind == "pct") out = SignalCard::_pct(value);
    if (kind == "r") out = SignalCard::_r(value);
    if (kind == "remaining") out = SignalCard::_remaining(qint64(value));
    if (kind == "dots") out = QString::number(SignalCard::_dots(value));
    if (kind == "duration") out = SignalScoreboardCard::_duration(value);
    QTEST(out, "text");
    // A missing percentage or R shows a dash. This runs once per row, although it does not depend
    // on the row.
    QCOMPARE(SignalCard::_pct(std::nullopt), "—");
    QCOMPARE(SignalCard::_r(std::nullopt), "—");
  }

  // What the card shows of a signal, by case.
  void cardFigures_data() {
    QTest::addColumn<QString>("which");
    // Each item is checked on its own, so a row lists only the texts that matter for its case.
    // "absent" asserts that a text is not drawn at all.
    QTest::addColumn<QStringList>("shown");  // "text=ink" or "text=absent"
    // With live price 95, "30.00%" matches the move from entry 100 to the last target 130. The
    // 2.26 risk-reward shows as "2.3R" to one decimal.
    QTest::newRow("open") << "open"
                          << QStringList{"LONG=up@1", "Open=accent@1", "2.3R=text@0.75", "RISK=text@0.3", "1.25%=down@1",
                                         "30.00%=up@1", "up to 5x=text@0.8", "in 1h=text@0.8", "trend_pullback=text@0.6"};
    // A realisedR on a signal that is still open does not switch the card to its result section.
    QTest::newRow("open with realisedR keeps open figures") << "openWithR" << QStringList{"RISK=text@0.3", "RESULT=absent"};
    QTest::newRow("settled without R keeps open figures") << "expiredNoR"
                                                          << QStringList{"RISK=text@0.3", "Expired=text@0.45"};
    // A settled signal with a realisedR shows RESULT with its best and worst excursions. Singular
    // and plural forms of "bar" are both checked ("1 bar" here, "0 bars" below). A settled card
    // draws no NOW label.
    QTest::newRow("stopped out") << "stopped"
                                 << QStringList{"RESULT=text@0.3", "-1.00R=down@1", "+0.40R=up@0.8", "-1.20R=down@0.8",
                                                "1 bar=text@0.8", "Stopped out=down@1", "NOW=absent"};
    // A zero result is drawn in neutral text, not in the up colour.
    QTest::newRow("target hit, even result") << "evenHit"
                                             << QStringList{"+0.00R=text@0.45", "—=text@0.8", "0 bars=text@0.8",
                                                            "Target hit=up@1"};
    // A zero riskReward hides the R figure. A zero leverage shows a dash. An expiry already past
    // reads "closing".
    QTest::newRow("no leverage, no rr, past expiry") << "bare"
                                                     << QStringList{"—=text@0.8", "closing=text@0.8", "2.3R=absent",
                                                                    "SHORT=down@1"};
    QTest::newRow("expiring in 30 s") << "soon" << QStringList{"in under a minute=text@0.8"};
    QTest::newRow("review without context") << "noContext"
                                            << QStringList{"AI · no context to judge by=text@0.35", "Looks fine=absent"};
    QTest::newRow("review agrees") << "agrees"
                                   << QStringList{"AI · context supports this=up@1", "Looks fine=text@0.45"};
    QTest::newRow("review disagrees") << "disagrees" << QStringList{"AI · context argues against this=down@1"};
    QTest::newRow("review neutral") << "neutral" << QStringList{"AI · context is neutral=text@0.4"};
    QTest::newRow("user strategy label") << "user" << QStringList{"My strategy=text@0.6"};
  }
  void cardFigures() {
    QFETCH(QString, which);
    TradeSignal s = viewSignal();
    // Builds a review with the given stance and news flag, keeping the same comment text in every
    // case.
    auto review = [&](const char* stance, bool news) {
      s.review = SignalReview{stance, "Looks fine", news, false};
    };
    if (which == "openWithR") s.realisedR = 1.5;
    if (which == "expiredNoR") s.status = SignalStatus::expired;
    if (which == "stopped") {
      s.status = SignalStatus::stopHit;
      s.realisedR = -1;
      s.maxFavourableR = 0.4;
      s.maxAdverseR = -1.2;
      s.barsHeld = 1;
    }
    if (which == "evenHit") {
      s.status = SignalStatus::targetHit;
      s.realisedR = 0;
      s.barsHeld = 0;
    }
    if (which == "bare") {
      s.side = "short";
      s.suggestedLeverage = 0;
      s.riskReward = 0;
      s.expiresAt = kViewNow.addSecs(-60);
    }
    if (which == "soon") s.expiresAt = kViewNow.addSecs(30);
    if (which == "noContext") review("agree", false);
    if (which == "agrees") review("agree", true);
    if (which == "disagrees") review("disagree", true);
    if (which == "neutral") review("neutral", true);
    if (which == "user") s.strategy = "user:42";
    // The live price 95 is stamped at kViewNow, so the axis treats it as fresh.
    const SignalCardLayout card(s, 95.0, kViewNow, 640, kViewNow);
    QFETCH(QStringList, shown);
    for (const QString& item : shown) {
      // Splits at the last '=', so the expected ink goes after it and the text before it may hold
      // anything else.
      const QString text = item.section('=', 0, -2);
      QCOMPARE(text + "=" + inkOf(card.texts(), text), item);
    }
  }

  // A long list sizes its rows by measuring the cards; the height must be the one drawn, or rows
  // overlap or leave gaps.
  void measuredHeightIsTheDrawnOne_data() {
    // Every case is crossed with every width, giving 7 × 4 rows. Row names must stay unique.
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("width");
    for (int width : {300, 420, 640, 900})
      for (const char* which : {"open", "live", "settled", "long reason", "no reason", "reviewed", "flat axis"})
        QTest::newRow(qPrintable(QString("%1 at %2").arg(which).arg(width))) << QString(which) << width;
  }
  void measuredHeightIsTheDrawnOne() {
    QFETCH(QString, which);
    QFETCH(int, width);
    TradeSignal s = viewSignal(which == "settled" ? SignalStatus::targetHit : SignalStatus::open);
    if (which == "settled") s.realisedR = 2;
    if (which == "long reason") s.reason = QString("Held the level on rising volume while funding stayed calm. ").repeated(6);
    if (which == "no reason") s.reason.clear();
    if (which == "reviewed")
      s.review = SignalReview{"agree", QString("News and sentiment both lean the same way. ").repeated(4), true, true};
    // A stop equal to entry gives the degenerate axis that axisDegenerate shows is empty. The card
    // height must still match.
    if (which == "flat axis") s.stopLoss = s.entry;
    const std::optional<double> live = which == "live" ? std::optional<double>(104) : std::nullopt;
    const SignalCardLayout drawn(s, live, kViewNow, width, kViewNow);
    // The trailing true builds the measuring variant. Its height must equal the drawn one for
    // every case.
    const SignalCardLayout measured(s, live, kViewNow, width, kViewNow, true);
    QVERIFY(drawn.height() > 0);
    QCOMPARE(measured.height(), drawn.height());
  }

  void cardFrameAndDots() {
    // No live price and no price time. Confidence 0.7 still fills 4 of the dots.
    const SignalCardLayout open(viewSignal(), std::nullopt, std::nullopt, 420, kViewNow);
    QCOMPARE(open.filledDots(), 4);
    // The first box is the card frame. Its border ink tells open signals from settled ones.
    QCOMPARE(inkName(*open.texts().boxes.first().border), "up@0.28");
    const SignalCardLayout settled(viewSignal(SignalStatus::expired), 95.0, kViewNow, 420, kViewNow);
    QCOMPARE(inkName(*settled.texts().boxes.first().border), "text@0.06");
    // A settled card is given live price 95, and the axis still places no marker for it.
    QVERIFY(!settled.axis().markerLeft());  // a settled signal gets no live price
    QVERIFY(!settled.axis().texts().find("NOW"));
  }

  void axisFractions_data() {
    QTest::addColumn<bool>("isLong");
    QTest::addColumn<double>("stop");
    QTest::addColumn<QList<double>>("targets");
    QTest::addColumn<double>("live");
    QTest::addColumn<double>("entryFraction");
    QTest::addColumn<QString>("r");
    QTest::addColumn<double>("marker");  // left edge of the marker on a 400-pixel axis
    QTest::addColumn<QString>("caption");
    // Long case: the axis runs from stop 90 to the last target 130, a span of 40, so entry 100
    // sits at (100 − 90) / 40 = 0.25. Live 95 sits at 0.125, which is 50 pixels on 400, and the
    // expected left edge 45 is 5 less. The R is (95 − 100) / 10 = −0.50.
    QTest::newRow("long") << true << 90.0 << QList<double>{110, 130} << 95.0 << 0.25 << "-0.50R=down@1" << 45.0
                          << "TARGET 2";
    // Short case: the axis runs from stop 110 down to target 80. Entry 100 sits at 10 / 30 of the
    // way, and live 90 at 20 / 30, less 5. The R is (100 − 90) / 10 = +1.00.
    QTest::newRow("short") << false << 110.0 << QList<double>{80} << 90.0 << 1.0 / 3 << "+1.00R=up@1"
                           << 400 * (20.0 / 30) - 5 << "TARGET";
    // Live 200 gives +10.00R, while the marker stops at 390, the 400-pixel axis less the same 10
    // pixels.
    QTest::newRow("beyond the target, R not clamped") << true << 90.0 << QList<double>{130} << 200.0 << 0.25
                                                      << "+10.00R=up@1" << 390.0 << "TARGET";
    // Below the stop, the marker stops at 0 while R keeps growing in size: (50 − 100) / 10 =
    // −5.00.
    QTest::newRow("beyond the stop") << true << 90.0 << QList<double>{130} << 50.0 << 0.25 << "-5.00R=down@1" << 0.0
                                     << "TARGET";
  }
  void axisFractions() {
    QFETCH(bool, isLong);
    QFETCH(double, stop);
    QFETCH(QList<double>, targets);
    QFETCH(double, live);
    // The price time equals now here, so none of these rows is stale. That is why NOW is checked
    // in a single fixed ink below.
    const TradeAxisLayout axis(100, stop, targets, isLong, live, kViewNow, 400, kViewNow);
    QVERIFY(!axis.isEmpty());
    QFETCH(double, entryFraction);
    QVERIFY(qFuzzyCompare(axis.entryFraction(), entryFraction));
    QFETCH(QString, r);
    // The R text holds no '=', so the first section is the whole figure.
    QCOMPARE(r.section('=', 0, 0) + "=" + inkOf(axis.texts(), r.section('=', 0, 0)), r);
    QFETCH(double, marker);
    // Checked within a tolerance, because the short row's expected value involves 20.0 / 30.
    QVERIFY2(std::fabs(*axis.markerLeft() - marker) < 1e-6, qPrintable(QString::number(*axis.markerLeft())));
    QFETCH(QString, caption);
    // The caption is "TARGET 2" when there are two targets and plain "TARGET" when there is one.
    QVERIFY(axis.texts().find(caption));
    QVERIFY(axis.texts().find("STOP") && axis.texts().find("ENTRY"));
    QCOMPARE(inkOf(axis.texts(), "NOW"), "text@0.3");
  }

  void axisTicks() {
    const TradeAxisLayout axis(100, 90, {110, 80, 130}, true, std::nullopt, std::nullopt, 400, kViewNow);
    // With the span 90 to 130, target 110 sits at 200 and is drawn at 199.5. Target 80 is clamped
    // to 0. Target 130 ends at 399.
    QCOMPARE(axis.targetTickLefts(), (QList<double>{199.5, 0, 399}));  // a target behind the stop sits at the left end
    // Entry 100 sits at 100 on the axis and is drawn at 99.5, the same half-pixel offset as the
    // target ticks.
    QCOMPARE(axis.entryTickLeft(), 99.5);
    QVERIFY(!axis.markerLeft());
    QCOMPARE(axis.bandTop(), 0.0);  // no live price: no NOW line, the band on top
    // The expected height is written as a sum of three parts.
    QCOMPARE(axis.height(), 14.0 + 7 + 30);
  }

  void axisStaleness_data() {
    // The row name stays the same, but a negative age means no price time is passed.
    QTest::addColumn<int>("ageSeconds");  // -1: a price without a time
    QTest::addColumn<bool>("stale");
    QTest::newRow("90 s fresh") << 90 << false;
    QTest::newRow("91 s stale") << 91 << true;
    QTest::newRow("no price time") << -1 << true;
  }
  void axisStaleness() {
    QFETCH(int, ageSeconds);
    QFETCH(bool, stale);
    // The price time is set ageSeconds before kViewNow. The boundary sits between 90 and 91
    // seconds.
    const auto at = ageSeconds < 0 ? std::nullopt : std::optional(kViewNow.addSecs(-ageSeconds));
    const TradeAxisLayout axis(100, 90, {130}, true, 95.0, at, 400, kViewNow);
    QCOMPARE(axis._stale(), stale);
    QCOMPARE(bool(axis.texts().find("delayed")), stale);
    // A stale price fades its R figure to half alpha, and a "delayed" text appears.
    QCOMPARE(inkOf(axis.texts(), "-0.50R"), stale ? "down@0.5" : "down@1");
    // With no live price there is nothing to be stale, even though there is no price time either.
    QVERIFY(!TradeAxisLayout(100, 90, {130}, true, std::nullopt, std::nullopt, 400, kViewNow)._stale());
  }

  // A figure faded to say it is from before still reads on its card, in both themes, gaining or losing.
  void fadedFigureStillReads_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("live");
    QTest::addColumn<QString>("figure");
    for (bool dark : {true, false}) {
      QTest::addRow("%s, losing", dark ? "dark" : "light") << dark << 95.0 << "-0.50R";
      QTest::addRow("%s, gaining", dark ? "dark" : "light") << dark << 105.0 << "+0.50R";
    }
  }
  // Paints the axis onto the surface colour of each theme. At least one pixel inside the faded
  // figure's box must reach a contrast of 4.5 against the surface.
  void fadedFigureStillReads() {
    QFETCH(bool, dark);
    QFETCH(double, live);
    QFETCH(QString, figure);
    const AppColors c{dark};
    // A live price with no price time counts as stale, so the figure is drawn faded.
    const TradeAxisLayout axis(100, 90, {130}, true, live, std::nullopt, 400, kViewNow);
    QVERIFY(axis._stale());
    const PaintedText* text = axis.texts().find(figure);
    QVERIFY(text);
    // The image height rounds the fractional layout height up, so the bottom row is not cut off.
    QImage shot(400, int(std::ceil(axis.height())), QImage::Format_ARGB32);
    shot.fill(c.surface());
    {
      QPainter p(&shot);
      axis.texts().paint(p, c);
    }
    // A contrast ratio cannot be below 1, so this is the floor for the search.
    double best = 1;
    // The text rectangle is clipped to the image, so pixelColor is never asked for a point outside
    // it.
    const QRect box = text->rect.toAlignedRect().intersected(shot.rect());
    for (int x = box.left(); x <= box.right(); ++x)
      for (int y = box.top(); y <= box.bottom(); ++y)
        best = std::max(best, AppColors::contrast(shot.pixelColor(x, y), c.surface()));
    QVERIFY2(best >= 4.5, qPrintable(QString::number(best, 'f', 2)));
  }

  // A zero risk, no targets, or a target at the stop all give an empty axis, and an empty axis has
  // zero height.
  void axisDegenerate() {
    QVERIFY(TradeAxisLayout(100, 100, {130}, true, 95.0, kViewNow, 400, kViewNow).isEmpty());
    QVERIFY(TradeAxisLayout(100, 90, {}, true, 95.0, kViewNow, 400, kViewNow).isEmpty());
    QVERIFY(TradeAxisLayout(100, 90, {90}, true, 95.0, kViewNow, 400, kViewNow).isEmpty());
    QCOMPARE(TradeAxisLayout(100, 100, {130}, true, 95.0, kViewNow, 400, kViewNow).height(), 0.0);
  }

  void axisEntryLabel_data() {
    QTest::addColumn<double>("entry");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("left");
    // The expected lefts fit a label 68 pixels wide, centred on the entry. In the middle at 400,
    // 200 − 34 gives 166. Near either end the label is held between 46 and 274.
    QTest::newRow("near the stop at 400") << 90.5 << 400.0 << 46.0;
    QTest::newRow("near the target at 400") << 129.5 << 400.0 << 274.0;
    QTest::newRow("middle at 400") << 110.0 << 400.0 << 166.0;
    QTest::newRow("172 still the rule") << 90.5 << 172.0 << 46.0;
    // At width 120 the bounds become 0 and 120 − 68 = 52. The centred case is 60 − 34 = 26.
    QTest::newRow("narrow, centred") << 110.0 << 120.0 << 26.0;
    QTest::newRow("narrow, near the stop") << 90.5 << 120.0 << 0.0;
    QTest::newRow("narrow, near the target") << 129.5 << 120.0 << 52.0;
    // When the axis is narrower than the label, the label starts at 0.
    QTest::newRow("narrower than the box") << 110.0 << 40.0 << 0.0;
  }
  void axisEntryLabel() {
    QFETCH(double, entry);
    QFETCH(double, width);
    const TradeAxisLayout axis(entry, 90, {130}, true, std::nullopt, std::nullopt, width, kViewNow);
    // Rounding to thousandths absorbs floating-point error before the exact QTEST comparison.
    QTEST(std::round(axis.entryLabelLeft() * 1000) / 1000, "left");
  }

  void scoreboard_data() {
    QTest::addColumn<QList<int>>("counts");  // target hits, stops, expired, open, total, paper
    QTest::addColumn<QList<double>>("netRs");
    QTest::addColumn<QVariant>("age");
    QTest::addColumn<QVariant>("hold");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("footnote");
    QTest::addColumn<int>("blocks");
    // Hit rate counts only decided signals: 30 / (30 + 10) = 75%, leaving out expired ones. Net R
    // sums the strategies, 5 − 1.5 = +3.5R. A hold of 210 minutes shows "3.5h".
    QTest::newRow("decided") << QList<int>{30, 10, 5, 3, 48, 12} << QList<double>{5, -1.5} << QVariant(42.0)
                             << QVariant(210.0)
                             << QStringList{"75%|hit rate|of 40 decided|text@1", "+3.5R|net result|across all strategies|up@1",
                                            "3|open now|avg age 42m|accent@1"}
                             << "12 of 48 opened a paper position · target and stop resolved in 3.5h on average." << 3;
    // With nothing resolved, a negative net R is drawn faded, not in the down colour. A total of
    // zero gives no footnote and no bar blocks.
    QTest::newRow("nothing decided") << QList<int>{0, 0, 0, 0, 0, 0} << QList<double>{-2} << QVariant() << QVariant()
                                     << QStringList{"—|hit rate|nothing resolved yet|text@1",
                                                    "-2.0R|net result|across all strategies|text@0.35",
                                                    "0|open now|none running|text@0.35"}
                                     << "" << 0;
    // −0.04 rounds to "-0.0R" yet keeps the down colour. The sign and ink follow the unrounded
    // value.
    QTest::newRow("zero and minus zero") << QList<int>{1, 1, 0, 1, 2, 0} << QList<double>{-0.04} << QVariant()
                                         << QVariant()
                                         << QStringList{"50%|hit rate|of 2 decided|text@1",
                                                        "-0.0R|net result|across all strategies|down@1",
                                                        "1|open now|none running|accent@1"}
                                         << "0 of 2 opened a paper position." << 2;
    // An empty strategy list sums to exactly zero, which shows as "+0.0R" in the up colour. A
    // 0.5-minute hold reads "under a minute".
    QTest::newRow("exact zero") << QList<int>{0, 2, 1, 0, 3, 0} << QList<double>{} << QVariant() << QVariant(0.5)
                                << QStringList{"0%|hit rate|of 2 decided|text@1", "+0.0R|net result|across all strategies|up@1",
                                               "0|open now|none running|text@0.35"}
                                << "0 of 3 opened a paper position · target and stop resolved in under a minute on average."
                                << 2;
  }
  void scoreboard() {
    QFETCH(QList<int>, counts);
    QFETCH(QList<double>, netRs);
    QFETCH(QVariant, age);
    QFETCH(QVariant, hold);
    StrategyStatsPage page;
    SignalOverall o;
    o.targetHit = counts[0];
    o.stopHit = counts[1];
    o.expired = counts[2];
    o.open = counts[3];
    o.totalSignals = counts[4];
    o.paperOpened = counts[5];
    if (age.isValid()) o.avgOpenAgeMinutes = age.toDouble();
    if (hold.isValid()) o.avgHoldMinutes = hold.toDouble();
    page.overall = o;
    // Each strategy's fourth field carries its net R. The other fields are the same in every row.
    for (double r : netRs) page.strategies.append(StrategyStats{"s", 1, 1, r, true});
    QStringList cells;
    // Each headline cell is flattened to value|label|sub|ink, so one string compare checks all
    // four parts.
    for (const auto& c : SignalScoreboardCard::_headline(page)) cells << QStringList{c.value, c.label, c.sub, inkName(c.ink)}.join('|');
    QTEST(cells, "cells");
    // A missing footnote is compared as the empty string.
    QTEST(SignalScoreboardCard::_footnote(o).value_or(""), "footnote");
    const auto layout = SignalScoreboardCard::_card(page, 560);
    // The bar has one block for each non-zero outcome count: all three in "decided", and only stop
    // and expired in the last row.
    QTEST(int(layout.bar.size()), "blocks");
    if (counts[0] == 30) {
      // Block widths follow the counts: 30 / 5 = 6 and 10 / 5 = 2.
      QCOMPARE(layout.bar[0].rect.width() / layout.bar[2].rect.width(), 6.0);
      QCOMPARE(layout.bar[1].rect.width() / layout.bar[2].rect.width(), 2.0);
      QCOMPARE(layout.texts.find("30")->ink, (Ink{Ink::Text, 1}));
      QVERIFY(layout.texts.find("target hit") && layout.texts.find("stop hit") && layout.texts.find("expired"));
      QVERIFY(layout.texts.find("48 raised"));
    }
    // An empty page lays out to zero height.
    QCOMPARE(SignalScoreboardCard::_card(StrategyStatsPage(), 560).height, 0.0);
  }

  void scoreboardWidths() {
    StrategyStatsPage page;
    page.overall = SignalOverall{40, 3, 30, 10, 5, 12, 42.0, 210.0};
    SignalScoreboardCard card(page);
    // 460 is the narrowest wide layout, with the third cell on the first row.
    const auto& wide = card.layoutFor(460);
    QVERIFY(!wide.narrow);
    QCOMPARE(wide.cellRects[2].top(), wide.cellRects[0].top());
    // One pixel narrower switches to the narrow layout: the first two cells share a row and the
    // third drops below them, so the card grows taller.
    const auto narrow = SignalScoreboardCard::_card(page, 459);
    QVERIFY(narrow.narrow);
    QVERIFY(narrow.cellRects[2].top() > narrow.cellRects[0].bottom());
    QCOMPARE(narrow.cellRects[1].top(), narrow.cellRects[0].top());
    QVERIFY(narrow.height > wide.height);
  }

  void strategyCard() {
    StrategyStatsPage page;
    page.strategies = {{"a", 3, 1, 1.5, true}, {"b", 0, 0, 0, false}, {"c", 1, 3, -2.25, true}, {"d", 8, 2, 9.0, true}};
    page.note = "Results are in R.";
    const auto l = StrategyStatsCard::_layout(page, 560);
    // Strategies are listed by net R from highest to lowest: 9.0, 1.5, 0, −2.25.
    QCOMPARE(l.order, (QStringList{"d", "a", "b", "c"}));
    // Only "b" has its last field false, and exactly one help rectangle is laid out.
    QCOMPARE(l.helpRects.size(), 1);
    // The 75% comes from 3 of 4 decided for "a". The dash belongs to "b", which has none decided.
    QCOMPARE(inkOf(l.texts, "75% of 4"), "text@0.55");
    QCOMPARE(inkOf(l.texts, "—"), "text@0.55");
    QCOMPARE(inkOf(l.texts, "+0.0R"), "text@0.35");
    // −2.25 is drawn as "-2.3R", rounded away from zero.
    QCOMPARE(inkOf(l.texts, "-2.3R"), "down@1");
    QCOMPARE(inkOf(l.texts, "+9.0R"), "up@1");
    QVERIFY(l.texts.find("Results are in R."));
    QCOMPARE(StrategyStatsCard::kUnreliableTip, "Too few resolved signals to read into yet");
  }

  // A reload of the feed hands both cards a new page: at a width laid out before, they draw the
  // new figures, not the ones kept for that width.
  void cardsTakeANewPageAtTheSameWidth() {
    // The same initialiser order is used in all three brace lists. The test only changes the total
    // and the strategy list.
    StrategyStatsPage before;
    before.overall = SignalOverall{12, 3, 2, 1, 0, 4};
    before.strategies = {{"a", 3, 1, 1.5, true}};
    StrategyStatsPage after = before;
    after.overall->totalSignals = 30;
    after.strategies = {{"a", 3, 1, 1.5, true}, {"b", 8, 2, 9.0, true}};
    after.note = "Results are in R.";

    SignalScoreboardCard board(before);
    // The first call lays out width 560. setPage must replace that layout, or the old count would
    // still be drawn.
    QVERIFY(board.layoutFor(560).texts.find("12 raised"));
    board.setPage(after);
    QVERIFY(board.layoutFor(560).texts.find("30 raised"));

    StrategyStatsCard stats(before);
    // The height is read before the page changes. The new page adds a strategy and a note, so the
    // height must grow.
    const int statsHeight = stats.heightForWidth(560);
    stats.setPage(after);
    QCOMPARE(stats.layoutFor(560).order, (QStringList{"b", "a"}));
    QVERIFY(stats.heightForWidth(560) > statsHeight);
  }

  void cardTap() {
    int taps = 0;
    SignalCard card(viewSignal(), [&] { ++taps; });
    card.resize(420, card.heightForWidth(420));
    // The point lies inside a 420-wide card, so one click must run the tap callback exactly once.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(200, 40));
    QCOMPARE(taps, 1);
  }

  // Pictures of every card kind, the scoreboard wide and narrow and the strategy card, in both themes.
  void pictures() {
    for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
      QWidget panel;
      // The theme override is set on each top-level widget, and the background colour comes from
      // that theme.
      AppColors::setOverride(&panel, mode);
      panel.setAutoFillBackground(true);
      QPalette pal = panel.palette();
      pal.setColor(QPalette::Window, AppColors::of(&panel).background());
      panel.setPalette(pal);
      auto* lay = new QVBoxLayout(&panel);
      lay->setContentsMargins(16, 16, 16, 16);
      lay->setSpacing(12);
      // Pictures use the real clock, so expiry and age texts differ between runs, unlike the tests
      // above.
      const QDateTime now = QDateTime::currentDateTime();
      TradeSignal fresh = viewSignal();
      fresh.expiresAt = now.addSecs(5 * 3600);
      fresh.review = SignalReview{"agree", "News flow and funding both lean the same way as the setup.", true, true};
      lay->addWidget(new SignalCard(fresh, {}, 104.2, now));
      TradeSignal stale = viewSignal();
      stale.side = "short";
      stale.symbol = "ETH";
      stale.entry = 3200;
      stale.stopLoss = 3260;
      stale.takeProfits = {3110, 3020};
      stale.expiresAt = now.addSecs(40 * 60);
      // The price time is two minutes old, past the 90-second limit, so this card shows the
      // delayed state.
      lay->addWidget(new SignalCard(stale, {}, 3226.0, now.addSecs(-120)));
      TradeSignal hit = viewSignal(SignalStatus::targetHit);
      hit.realisedR = 2.5;
      hit.maxFavourableR = 3.1;
      hit.maxAdverseR = -0.4;
      hit.barsHeld = 14;
      hit.review = SignalReview{"disagree", "Sentiment had turned against longs.", false, true};
      lay->addWidget(new SignalCard(hit, {}));
      TradeSignal stopped = viewSignal(SignalStatus::stopHit);
      stopped.realisedR = -1;
      stopped.maxFavourableR = 0.3;
      stopped.maxAdverseR = -1;
      stopped.barsHeld = 1;
      stopped.review = SignalReview{"neutral", "", false, false};
      lay->addWidget(new SignalCard(stopped, {}));
      TradeSignal expired = viewSignal(SignalStatus::expired);
      expired.symbol = "DOGE";
      expired.entry = 0.1234;
      expired.stopLoss = 0.1200;
      expired.takeProfits = {0.13};
      expired.strategy = "user:7";
      lay->addWidget(new SignalCard(expired, {}));
      // The panel is sized from its own heightForWidth so that every card is shown in full.
      panel.resize(452, panel.heightForWidth(452));
      panel.show();
      QVERIFY(QTest::qWaitForWindowExposed(&panel));
      const QString tag = mode == ThemeMode::Dark ? "dark" : "light";
      // One picture per theme is written into shotDir and named by theme.
      QVERIFY(saveShot(&panel, shotDir() + "/cards-" + tag + ".png"));

      StrategyStatsPage page;
      page.overall = SignalOverall{48, 3, 30, 10, 5, 12, 42.0, 210.0};
      page.strategies = {{"trend_pullback", 14, 6, 21.5, true}, {"range_reversal", 5, 8, -3.5, true},
                         {"momentum_burst", 2, 1, 1.5, false}, {"fresh_idea", 0, 0, 0, false}};
      page.note = "Results are in R, the risk each signal took.";
      // 620 and 380 fall on either side of the 460 switch, so both scoreboard layouts are
      // captured. The extra 32 covers the 16-pixel margins.
      for (int w : {620, 380}) {
        QWidget board;
        AppColors::setOverride(&board, mode);
        board.setAutoFillBackground(true);
        board.setPalette(pal);
        auto* bl = new QVBoxLayout(&board);
        bl->setContentsMargins(16, 16, 16, 16);
        bl->addWidget(new SignalScoreboardCard(page));
        bl->addWidget(new StrategyStatsCard(page));
        board.resize(w + 32, board.heightForWidth(w + 32));
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QVERIFY(saveShot(&board, shotDir() + QString("/scoreboard-%1-%2.png").arg(w).arg(tag)));
      }
    }
  }
};

// Registers the class with the shared test entry point.
TAVLEN_TEST(TestSignalViews);
#include "test_signal_views.moc"
