/*
 * Tests the chart drawing helpers in two groups. The first covers the base-picture cache,
 * crosshair geometry, drawing a crosshair with no lines, and pointer tracking by the hover area.
 * The second covers the portfolio line painter's value range, time labels, smoothing,
 * nearest-point lookup, layout, curve path, time texts and hover drawing. Series are built with
 * hourly timestamps by points(), and countColor() checks what a paint put on an image by counting
 * pixels of one colour.
 */
#include <QImage>
#include <QPainter>
#include <QTest>

#include "widgets/charts/chart_hover.h"
#include "widgets/charts/wallet_chart.h"
#include "test_main.h"

namespace {

// Point i is stamped i hours after a fixed start, so {100, 140} gives points at 09:05 and 10:05 on
// the same day.
QList<WalletChartPoint> points(const QList<double>& values) {
  QList<WalletChartPoint> out;
  const QDateTime start(QDate(2024, 3, 7), QTime(9, 5));
  for (qsizetype i = 0; i < values.size(); ++i) out.append({start.addSecs(i * 3600), values[i]});
  return out;
}

// Counts the pixels of one colour in an image, to tell what a paint drew.
int countColor(const QImage& img, QRgb rgb) {
  int n = 0;
  // Only the low 24 bits are compared, so alpha is ignored: an opaque pixel matches a colour
  // written with any alpha byte.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
  return n;
}

}  // namespace

// The crosshair's geometry and the pointer tracking around a chart.
class TestChartHover : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Both value charts draw their base picture through the cache: a pointer move draws the hover
  // alone; a new key (series, size, theme, currency) or a cleared one lays out and draws the base again.
  void baseDrawnAgainOnlyForANewKey() {
    // Counting gives the cache the three calls it makes on a painter: layout, paintBase and
    // paintHover. Its methods are const, so each call counts through a pointer into the test's own
    // ints.
    struct Counting {
      struct Geometry {
        int id;
      };
      int* layouts;
      int* bases;
      int* hovers;
      // The geometry id is the running layout count, so geometry->id shows which layout is held;
      // after "series b" it is 2.
      Geometry layout(const QSizeF&) const { return {++*layouts}; }
      void paintBase(QPainter&, const QSizeF&, const Geometry&) const { ++*bases; }
      void paintHover(QPainter&, const QSizeF&, const Geometry&) const { ++*hovers; }
    };
    int layouts = 0, bases = 0, hovers = 0;
    const Counting painter{&layouts, &bases, &hovers};
    // The caller keeps the geometry and passes it in; the cache fills it when it lays out.
    std::optional<Counting::Geometry> geometry;
    ChartBaseCache cache;
    QImage canvas(200, 100, QImage::Format_ARGB32);
    QPainter p(&canvas);
    const QSizeF size(200, 100);
    cache.paint(p, size, 1.0, "series a", painter, geometry);
    cache.paint(p, size, 1.0, "series a", painter, geometry);
    cache.paint(p, size, 1.0, "series a", painter, geometry);
    // Three paints under one key give one layout and one base, but the hover is drawn every time:
    // 1, 1 and 3.
    QCOMPARE(bases, 1);
    QCOMPARE(layouts, 1);
    QCOMPARE(hovers, 3);
    cache.paint(p, size, 1.0, "series b", painter, geometry);
    QCOMPARE(bases, 2);
    QCOMPARE(geometry->id, 2);
    cache.clear();
    cache.paint(p, size, 1.0, "series b", painter, geometry);
    QCOMPARE(bases, 3);
    // A painter of another kind starts without a layout of its own: it lays out before drawing.
    std::optional<Counting::Geometry> other;
    // The key is unchanged, but the empty optional forces a layout and a base again. Hovers reach
    // 6: three for "series a", then "series b", after the clear, and here.
    cache.paint(p, size, 1.0, "series b", painter, other);
    QCOMPARE(bases, 4);
    QVERIFY(other.has_value());
    QCOMPARE(hovers, 6);
  }

  void dashes_data() {
    QTest::addColumn<double>("plotBottom");
    QTest::addColumn<QList<QLineF>>("dashes");
    // Dashes run down x = 5 from y 8, each 4 long with a gap of 3 (8–12, 15–19, 22–26). The last
    // is cut at plotBottom: 29–30 at 30, 8–9 at 9, and none when the bottom is 8.
    QTest::newRow("bottom 30") << 30.0
                               << QList<QLineF>{QLineF(5, 8, 5, 12), QLineF(5, 15, 5, 19), QLineF(5, 22, 5, 26),
                                                QLineF(5, 29, 5, 30)};
    QTest::newRow("bottom 8 draws none") << 8.0 << QList<QLineF>{};
    QTest::newRow("bottom 9") << 9.0 << QList<QLineF>{QLineF(5, 8, 5, 9)};
  }
  void dashes() {
    QFETCH(double, plotBottom);
    QFETCH(QList<QLineF>, dashes);
    QCOMPARE(crosshairLayout({QSizeF(10, 10)}, 500, plotBottom, 0, 5).dashes, dashes);
  }

  void boxPlacement_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("canvasWidth");
    QTest::addColumn<double>("left");
    // Two lines of 60 and 80 wide: the box is 94 wide.
    QTest::newRow("room on the right") << 100.0 << 400.0 << 112.0;
    QTest::newRow("flips near the right edge") << 350.0 << 400.0 << 350.0 - 12 - 94;
    QTest::newRow("near the left edge stays right") << 2.0 << 400.0 << 14.0;
    QTest::newRow("flip clamped to zero") << 60.0 << 150.0 << 0.0;
    QTest::newRow("wider than the canvas") << 10.0 << 50.0 << 0.0;
  }
  void boxPlacement() {
    QFETCH(double, x);
    QFETCH(double, canvasWidth);
    QFETCH(double, left);
    const CrosshairLayout l = crosshairLayout({QSizeF(60, 13), QSizeF(80, 15)}, canvasWidth, 100, 50, x);
    // Width 94 is the widest line, 80, plus 7 on each side. Height is 13 + 15 plus 7 top, 7 bottom
    // and 2 between lines.
    QCOMPARE(l.box.width(), 94.0);
    QCOMPARE(l.box.height(), 13.0 + 15.0 + 16.0);
    QCOMPARE(l.box.top(), 12.0);
    QCOMPARE(l.box.left(), left);
    // The first line starts 7 inside the box, at 12 + 7 = 19. The second starts 13 (the first
    // line's height) plus 2 lower.
    QCOMPARE(l.lineOrigins.value(0), QPointF(left + 7, 19));
    QCOMPARE(l.lineOrigins.value(1), QPointF(left + 7, 19 + 13 + 2));
  }

  void emptyLinesDrawNothing() {
    QImage img(200, 100, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    // With an empty list of lines nothing is drawn: all 200 × 100 pixels stay black.
    paintCrosshair(Qt::white, p, Qt::red, {}, QSizeF(200, 100), Qt::blue, 80, 40, 100);
    p.end();
    QCOMPARE(countColor(img, 0xFF000000), 200 * 100);
  }

  void pointerTracking() {
    int paints = 0;
    ChartHoverArea area([&](QPainter&, const QSizeF&, std::optional<double>) { ++paints; });
    area.resize(300, 200);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // No hover position until the pointer moves over the area.
    QVERIFY(!area.hoverX());

    QTest::mouseMove(&area, QPoint(40, 50));
    QTRY_COMPARE(area.hoverX(), std::optional<double>(40));
    // The count is taken here so the next step can show that a move changing only y records no
    // change.
    const int changes = area.changeCount();
    // A purely vertical move changes nothing.
    QTest::mouseMove(&area, QPoint(40, 120));
    QCOMPARE(area.changeCount(), changes);
    // A press shows the crosshair at the press, a release clears it.
    QTest::mousePress(&area, Qt::LeftButton, {}, QPoint(90, 30));
    QCOMPARE(area.hoverX(), std::optional<double>(90));
    QTest::mouseRelease(&area, Qt::LeftButton, {}, QPoint(90, 30));
    QCOMPARE(area.hoverX(), std::nullopt);
    QTest::mouseMove(&area, QPoint(150, 30));
    QCOMPARE(area.hoverX(), std::optional<double>(150));
    // Leaving clears it.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&area, &leave);
    QCOMPARE(area.hoverX(), std::nullopt);
    // A new paint function keeps the position held.
    area._set(77);
    area.setPaint([&](QPainter&, const QSizeF&, std::optional<double> x) { paints += x == 77.0 ? 100 : 1; });
    const int before = paints;
    area.repaint();
    QCOMPARE(paints, before + 100);
  }
};

// The portfolio line painter's arithmetic.
class TestPortfolioLinePainter : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void valueRange_data() {
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    // The rows fit hi = 1.12 × the largest value when that is positive, else 1: 250 × 1.12 = 280
    // and 100 × 1.12 = 112. lo is 0 unless a value is negative, and then it is the smallest value.
    QTest::newRow("headroom") << QList<double>{100, 250, 200} << 0.0 << 280.0;
    QTest::newRow("all zero") << QList<double>{0, 0, 0} << 0.0 << 1.0;
    QTest::newRow("negative low") << QList<double>{-50, 100} << -50.0 << 112.0;
    QTest::newRow("all negative") << QList<double>{-5, -2} << -5.0 << 1.0;
  }
  void valueRange() {
    QFETCH(QList<double>, values);
    QFETCH(double, lo);
    QFETCH(double, hi);
    const auto range = PortfolioLinePainter::valueRange(values);
    QCOMPARE(range.first, lo);
    QCOMPARE(range.second, hi);
  }

  void labelCount_data() {
    QTest::addColumn<double>("plotWidth");
    QTest::addColumn<double>("labelWidth");
    QTest::addColumn<int>("count");
    // 48 is the 30-wide label plus spacing. 100 / 48 gives 2 and 150 / 48 gives 3; the count never
    // drops below 2 and is capped at 5.
    QTest::newRow("100 over 48") << 100.0 << 30.0 << 2;
    QTest::newRow("narrow still two") << 20.0 << 30.0 << 2;
    QTest::newRow("wide at most five") << 5000.0 << 30.0 << 5;
    QTest::newRow("three") << 150.0 << 30.0 << 3;
  }
  void labelCount() {
    QFETCH(double, plotWidth);
    QFETCH(double, labelWidth);
    QFETCH(int, count);
    QCOMPARE(PortfolioLinePainter::timeLabelCount(plotWidth, labelWidth), count);
  }

  void labelIndices() {
    QList<int> picked;
    // The picks spread evenly from first to last: j × 9 / 3 gives 0, 3, 6, 9 for 4 labels over 10
    // points.
    for (int j = 0; j < 4; ++j) picked.append(PortfolioLinePainter::timeLabelIndex(j, 4, 10));
    QCOMPARE(picked, (QList<int>{0, 3, 6, 9}));
    // Halves round away from zero: 5 points over 3 labels give 0, 2, 4; 4 over 3 give 0, 2, 3.
    QCOMPARE(PortfolioLinePainter::timeLabelIndex(1, 3, 4), 2);
  }

  void smoothing_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("window");
    // The rows fit round(length / 14): 20/14 ≈ 1.43 gives 1, meaning no smoothing; 21/14 = 1.5
    // gives 2; 35/14 = 2.5 gives 3; 2000/14 ≈ 142.9 gives 143.
    QTest::newRow("20 values: none") << 20 << 1;
    QTest::newRow("21 values: 2") << 21 << 2;
    QTest::newRow("34 values: 2") << 34 << 2;
    QTest::newRow("35 values: 3") << 35 << 3;
    QTest::newRow("2000 values") << 2000 << 143;
  }
  void smoothing() {
    QFETCH(int, length);
    QFETCH(int, window);
    QCOMPARE(PortfolioLinePainter::smoothingWindow(length), window);
  }

  void smoothedMeans() {
    const QList<double> in{0, 3, 6, 0, 9};
    // Window 2 at index 3 gives (6 + 0 + 9) / 3 = 5. Window 4 at index 1 is clipped to four
    // values, (0 + 3 + 6 + 0) / 4 = 2.25, and at index 2 it is (0 + 3 + 6 + 0 + 9) / 5 = 3.6.
    QCOMPARE(PortfolioLinePainter::_smoothed(in, 1), in);
    QCOMPARE(PortfolioLinePainter::_smoothed({1, 5}, 4), (QList<double>{1, 5}));
    // Window 2: half 1, three-value means; the ends keep their own values.
    QCOMPARE(PortfolioLinePainter::_smoothed(in, 2), (QList<double>{0, 3, 3, 5, 9}));
    // Window 4: half 2, five-value means clipped at the ends.
    QCOMPARE(PortfolioLinePainter::_smoothed(in, 4), (QList<double>{0, 2.25, 3.6, 4.5, 9}));
  }

  void nearestPoint_data() {
    QTest::addColumn<double>("hoverX");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("expected");  // -1: none
    // Plot from 50, 100 wide, 5 points 25 apart.
    QTest::newRow("on a point") << 100.0 << 0 << 2;
    QTest::newRow("midway takes the earlier") << 62.5 << 0 << 0;
    QTest::newRow("8 left of the plot") << 42.0 << 0 << 0;
    QTest::newRow("9 left of the plot") << 41.0 << 0 << -1;
    QTest::newRow("right of the plot") << 400.0 << 0 << 4;
    // With a leading zero the 4 points sit one slot in.
    QTest::newRow("shifted first point") << 50.0 << 1 << 0;
    QTest::newRow("shifted on a point") << 125.0 << 1 << 2;
  }
  void nearestPoint() {
    QFETCH(double, hoverX);
    QFETCH(int, shift);
    QFETCH(int, expected);
    const auto k = PortfolioLinePainter::nearestPoint(hoverX, 50, 100, shift, 5 - shift, 5);
    QCOMPARE(k.value_or(-1), expected);
  }

  void layoutOfTheAllRange() {
    // An "all" series not starting at zero gets a leading zero: 3 values become 4 curve points,
    // and the first lies on the bottom line. The bottom is the height less 26 (194), and the
    // plot's left edge is 10 + label width + 4.
    const PortfolioLinePainter all(Qt::white, std::nullopt, points({500, 600, 700}), Qt::black, "all");
    const auto g = all.layout(QSizeF(400, 220));
    QCOMPARE(g.shift, 1);
    QCOMPARE(g.series.first(), 0.0);
    QCOMPARE(g.curve.size(), 4);
    QCOMPARE(g.curve.first().y(), g.bottom);
    QCOMPARE(g.bottom, 220.0 - 26);
    QCOMPARE(g.left, 10 + g.labelWidth + 4);
    const PortfolioLinePainter zeroStart(Qt::white, std::nullopt, points({0, 600}), Qt::black, "all");
    // A series that already starts at 0 gets no extra point.
    QCOMPARE(zeroStart.layout(QSizeF(400, 220)).shift, 0);
    const PortfolioLinePainter flat(Qt::white, std::nullopt, points({0, 0, 0}), Qt::black, "1w");
    const auto f = flat.layout(QSizeF(400, 220));
    // All-zero values take the range's fallback hi of 1, which puts every curve point on the
    // bottom line.
    QCOMPARE(f.hi, 1.0);
    for (const QPointF& p : f.curve) QCOMPARE(p.y(), f.bottom);
    // Too small for a plot: nothing is drawable.
    QVERIFY(!flat.layout(QSizeF(400, 30)).drawable);
  }

  void curvePathSegments() {
    // Two points give a move and one line, 2 elements; cubic segments start at three points.
    QCOMPARE(PortfolioLinePainter::curvePath({QPointF(0, 0), QPointF(10, 10)}).elementCount(), 2);
    // Three points: a move and two cubic segments of three elements each.
    QCOMPARE(PortfolioLinePainter::curvePath({QPointF(0, 0), QPointF(10, 10), QPointF(20, 0)}).elementCount(), 7);
  }

  void timeTexts() {
    // The "24h" range labels times with the clock time and "1w" with month and day; the hover
    // stamp always shows both.
    const PortfolioLinePainter day(Qt::white, std::nullopt, {}, Qt::black, "24h");
    const PortfolioLinePainter week(Qt::white, std::nullopt, {}, Qt::black, "1w");
    const QDateTime t(QDate(2024, 3, 7), QTime(9, 5));
    QCOMPARE(day._fmtTime(t), QString("09:05"));
    QCOMPARE(week._fmtTime(t), QString("Mar 7"));
    QCOMPARE(PortfolioLinePainter::_fmtStamp(t), QString("Mar 7, 09:05"));
  }

  void hoverDrawsTheCrosshairOverTheBase() {
    // A colour nothing else in the chart is drawn in (the axis labels are grey).
    const QColor kTooltipBox(0xFF334488u);
    const QList<WalletChartPoint> series = points({100, 140, 120, 180, 160});
    QImage plain(400, 220, QImage::Format_ARGB32);
    QImage hovered(400, 220, QImage::Format_ARGB32);
    plain.fill(Qt::black);
    hovered.fill(Qt::black);
    {
      QPainter p(&plain);
      // The second argument is the hover x; nullopt draws the base alone, and 200.0 adds the
      // crosshair with its tooltip box in kTooltipBox.
      PortfolioLinePainter(Qt::white, std::nullopt, series, kTooltipBox, "1w").paint(p, QSizeF(400, 220));
    }
    {
      QPainter p(&hovered);
      PortfolioLinePainter(Qt::white, 200.0, series, kTooltipBox, "1w").paint(p, QSizeF(400, 220));
    }
    QVERIFY(plain != hovered);
    QVERIFY(countColor(hovered, kTooltipBox.rgb()) > 100);  // the tooltip box
    QCOMPARE(countColor(plain, kTooltipBox.rgb()), 0);
  }
};

TAVLEN_TEST(TestChartHover);
TAVLEN_TEST(TestPortfolioLinePainter);
#include "test_wallet_chart.moc"
