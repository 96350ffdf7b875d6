// The take-profit and stop-loss gauge: where the marker sits, where its label goes, and its texts.
#include <QImage>
#include <QTest>

#include "test_main.h"
#include "ui/theme.h"
#include "widgets/charts/tp_sl_gauge.h"

class TestTpSlGauge : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void fraction_data() {
    QTest::addColumn<bool>("isLong");
    QTest::addColumn<double>("entry");
    QTest::addColumn<double>("tp");
    QTest::addColumn<double>("sl");
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("fraction");
    QTest::newRow("at the entry") << true << 100.0 << 120.0 << 90.0 << 100.0 << 0.5;
    QTest::newRow("long halfway to tp") << true << 100.0 << 120.0 << 90.0 << 110.0 << 0.75;
    QTest::newRow("long halfway to sl") << true << 100.0 << 120.0 << 90.0 << 95.0 << 0.25;
    QTest::newRow("long past tp stops at the right") << true << 100.0 << 120.0 << 90.0 << 130.0 << 1.0;
    QTest::newRow("long past sl stops at the left") << true << 100.0 << 120.0 << 90.0 << 80.0 << 0.0;
    QTest::newRow("short halfway to tp") << false << 100.0 << 80.0 << 110.0 << 90.0 << 0.75;
    QTest::newRow("short halfway to sl") << false << 100.0 << 80.0 << 110.0 << 105.0 << 0.25;
    QTest::newRow("tp on the wrong side: profit stays in the middle") << true << 100.0 << 95.0 << 90.0 << 110.0 << 0.5;
    QTest::newRow("tp on the wrong side: loss keeps its scale") << true << 100.0 << 95.0 << 90.0 << 95.0 << 0.25;
    QTest::newRow("sl on the wrong side: loss stays in the middle") << true << 100.0 << 120.0 << 105.0 << 95.0 << 0.5;
    QTest::newRow("no live price, long") << true << 100.0 << 120.0 << 90.0 << 0.0 << 0.0;
  }
  void fraction() {
    QFETCH(bool, isLong);
    QFETCH(double, entry);
    QFETCH(double, tp);
    QFETCH(double, sl);
    QFETCH(double, current);
    QFETCH(double, fraction);
    QCOMPARE(TpSlGauge::_frac(entry, current, tp, sl, isLong), fraction);
    QCOMPARE(TpSlGauge(entry, current, tp, sl, isLong).fraction(), fraction);
  }

  void labelClamp_data() {
    QTest::addColumn<double>("markerX");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("left");
    QTest::newRow("centred on the marker") << 150.0 << 300.0 << 114.0;
    QTest::newRow("marker at 0 starts at the left edge") << 0.0 << 300.0 << 0.0;
    QTest::newRow("marker at W ends at the right edge") << 300.0 << 300.0 << 228.0;
    QTest::newRow("near the right") << 280.0 << 300.0 << 228.0;
    QTest::newRow("narrower than the box") << 30.0 << 60.0 << 0.0;
  }
  void labelClamp() {
    QFETCH(double, markerX);
    QFETCH(double, width);
    QTEST(TpSlGauge::_labelLeft(markerX, width), "left");
  }

  void texts_data() {
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("text");
    QTest::newRow("1000") << 1000.0 << "$1000.00";
    QTest::newRow("1.5") << 1.5 << "$1.5000";
    QTest::newRow("0.25") << 0.25 << "$0.250000";
    QTest::newRow("no grouping") << 64000.0 << "$64000.00";
  }
  void texts() {
    QFETCH(double, price);
    QTEST(TpSlGauge::_price(price), "text");
  }

  void distances() {
    TpSlGauge g(100, 110, 120, 90, true);
    QCOMPARE(g.slChipText(), "18.2% to SL");
    QCOMPARE(g.tpChipText(), "9.1% to TP");
    QCOMPARE(g.liveText(), "$110.0000");
    QCOMPARE(g.slText(), "$90.0000");
    QCOMPARE(g.tpText(), "$120.0000");
    // Without a live price the chips keep only their words.
    TpSlGauge none(100, 0, 120, 90, true);
    QCOMPARE(none.slChipText(), " to SL");
    QCOMPARE(none.tpChipText(), " to TP");
    QCOMPARE(TpSlGauge::_pct(-1, 10), QString());
  }

  // The marker is drawn where the fraction says, in its fixed colour in both themes.
  void markerDrawnAtItsFraction() {
    for (bool dark : {true, false}) {
      ThemeController::setDark(dark);
      TpSlGauge g(100, 110, 120, 90, true);
      g.resize(400, g.sizeHint().height());
      QImage img(g.size(), QImage::Format_ARGB32);
      img.fill(Qt::transparent);
      g.render(&img);
      // The marker line's column at 0.75 of the bar, above the dot.
      const int x = int(TpSlGauge::_markerX(0.75, 400));
      const QColor at = img.pixelColor(x, 32 + 6 + 1);
      QCOMPARE(at.rgb() & 0xFFFFFF, TpSlGauge::kMarkerRgb & 0xFFFFFF);
      const QColor away = img.pixelColor(int(0.3 * 400), 32 + 6 + 1);
      QVERIFY((away.rgba() & 0xFFFFFF) != (TpSlGauge::kMarkerRgb & 0xFFFFFF));
    }
    ThemeController::setDark(true);
  }

  // At either end the marker dot and its glow are drawn whole, their far side inside the gauge.
  void markerDotWholeAtBothEnds_data() {
    QTest::addColumn<double>("current");
    QTest::addColumn<int>("side");  // -1: the dot's left edge, +1: its right edge
    QTest::newRow("past the stop-loss") << 80.0 << -1;
    QTest::newRow("past the take-profit") << 130.0 << 1;
  }
  void markerDotWholeAtBothEnds() {
    QFETCH(double, current);
    QFETCH(int, side);
    TpSlGauge g(100, current, 120, 90, true);
    g.resize(300, g.sizeHint().height());
    const double x = TpSlGauge::_markerX(g.fraction(), g.width());
    QVERIFY(x - TpSlGauge::kGlowReach >= 0);
    QVERIFY(x + TpSlGauge::kGlowReach <= g.width());
    QImage img(g.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    g.render(&img);
    // The dot's centre sits 13 px into the bar area; 4 px out from it, on the edge's side, is
    // still the filled dot.
    const int y = int(32 + 6 + 13);
    const QColor dot = img.pixelColor(int(x + side * 4), y);
    QCOMPARE(dot.rgb() & 0xFFFFFF, TpSlGauge::kMarkerRgb & 0xFFFFFF);
    // The glow's outer part, on the edge's side, is painted too (the track lies elsewhere).
    const QColor glow = img.pixelColor(int(x + side * (TpSlGauge::kGlowReach - 3)), y - 6);
    QVERIFY2(glow.alpha() > 0, "the glow is cut at the edge");
    // The bar's end lines up with the dot at rest there.
    QCOMPARE(TpSlGauge::_markerX(side < 0 ? 0 : 1, 300), side < 0 ? 18.0 : 282.0);
  }
};
TAVLEN_TEST(TestTpSlGauge);

#include "test_tp_sl_gauge.moc"
