// The allocation donut: its segments, angles, hit test, centre texts, and the hover that links the
// ring and the list without repainting more than it must.
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <numbers>

#include "services/currency.h"
#include "test_main.h"
#include "widgets/exchange/allocation_donut.h"

namespace {
constexpr double kDonutPi = std::numbers::pi;

// Each holding is named A plus its input index and carries only a USD value, so the expected
// labels below name input positions, not ranks.
QList<ExchangeHolding> donutHoldings(const QList<double>& values) {
  QList<ExchangeHolding> out;
  for (qsizetype i = 0; i < values.size(); ++i) {
    ExchangeHolding h;
    h.asset = QString("A%1").arg(i);
    h.valueUsd = values[i];
    out.append(h);
  }
  return out;
}

// A point of the ring's box at a distance from its centre and an angle clockwise from twelve.
QPointF donutPoint(double dist, double clockAngle) {
  // The box is 150 square with its centre at (75, 75), and y grows downwards, hence the minus. For
  // example, dist 60 at π/2 gives (135, 75), which is three o'clock.
  return {75 + dist * std::sin(clockAngle), 75 - dist * std::cos(clockAngle)};
}

// A pointer movement to a point of the ring's box.
void donutMoveTo(QWidget* w, QPointF inBox) {
  // The event is in widget coordinates, so the box's offset inside the widget is added to the
  // point.
  const QPointF at = inBox + AllocationDonut::boxOrigin();
  QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}
}  // namespace

class TestAllocationDonut : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Holdings worth zero or less are dropped and the rest are sorted largest first. The first five
  // keep their own segments and any beyond them are summed into Other, as in 3 + 2 + 1 = 6 below.
  void segments_data() {
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<double>>("segmentValues");
    QTest::newRow("nothing of value") << QList<double>{0, -5} << QStringList{} << QList<double>{};
    QTest::newRow("one") << QList<double>{0, 40} << QStringList{"A1"} << QList<double>{40};
    // Input 1, 3, 2 comes out as 3, 2, 1, so the labels read A1, A2, A0.
    QTest::newRow("largest first") << QList<double>{1, 3, 2} << QStringList{"A1", "A2", "A0"} << QList<double>{3, 2, 1};
    QTest::newRow("five stay five") << QList<double>{5, 4, 3, 2, 1} << QStringList{"A0", "A1", "A2", "A3", "A4"}
                                    << QList<double>{5, 4, 3, 2, 1};
    QTest::newRow("eight: five and Other with the smallest three")
        << QList<double>{80, 70, 60, 50, 40, 3, 2, 1} << QStringList{"A0", "A1", "A2", "A3", "A4", "Other"}
        << QList<double>{80, 70, 60, 50, 40, 6};
    // The zero is dropped before grouping, so Other holds only the 1 and the segments sum to 21.
    QTest::newRow("the rest without value makes no Other")
        << QList<double>{6, 5, 4, 3, 2, 1, 0} << QStringList{"A0", "A1", "A2", "A3", "A4", "Other"}
        << QList<double>{6, 5, 4, 3, 2, 1};
  }
  void segments() {
    QFETCH(QList<double>, values);
    QFETCH(QStringList, labels);
    QFETCH(QList<double>, segmentValues);
    const QList<DonutSegment> segs = AllocationDonut::_segmentsFrom(donutHoldings(values));
    QStringList gotLabels;
    QList<double> gotValues;
    for (const DonutSegment& s : segs) {
      gotLabels << s.label;
      gotValues << s.value;
    }
    QCOMPARE(gotLabels, labels);
    QCOMPARE(gotValues, segmentValues);
    // Other takes its fixed colour, and every other segment takes the palette colour of its own
    // position.
    for (qsizetype i = 0; i < segs.size(); ++i)
      QCOMPARE(segs[i].color, segs[i].label == "Other" ? QColor(AllocationDonut::kOtherRgb) : AllocationDonut::colorFor(int(i)));
  }

  // Index 8 wraps to the colour of index 0, and a holding's icon link is carried into its segment.
  void colours() {
    QCOMPARE(AllocationDonut::colorFor(0), QColor(0xFF6C63FFu));
    QCOMPARE(AllocationDonut::colorFor(4), QColor(0xFFFF5C5Cu));
    QCOMPARE(AllocationDonut::colorFor(8), QColor(0xFF6C63FFu));
    ExchangeHolding h;
    h.asset = "BTC";
    h.valueUsd = 1;
    h.iconUrl = "https://img.example/btc.png";
    QCOMPARE(AllocationDonut::_segmentsFrom({h}).first().iconUrl, h.iconUrl);
  }

  // Shares show one decimal. Any positive share under 0.1 shows as <0.1% rather than rounding to
  // zero, while zero itself stays 0.0%.
  void shares_data() {
    QTest::addColumn<double>("pct");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0.0%";
    QTest::newRow("a sliver") << 0.05 << "<0.1%";
    QTest::newRow("just 0.1") << 0.1 << "0.1%";
    QTest::newRow("one decimal") << 12.345 << "12.3%";
    QTest::newRow("all of it") << 100.0 << "100.0%";
  }
  void shares() {
    QFETCH(double, pct);
    QTEST(AllocationDonut::_fmtPct(pct), "text");
  }

  // A sweep is its value's share of a full turn, raised to at least 0.06 rad. Whatever the raising
  // adds is taken from the largest sweep.
  void angles_data() {
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<double>>("angles");
    QTest::newRow("one is a full turn") << QList<double>{7} << QList<double>{2 * kDonutPi};
    QTest::newRow("halves") << QList<double>{1, 1} << QList<double>{kDonutPi, kDonutPi};
    // 0.05 % of the total would be 0.00314 rad: it gets 0.06 and the largest gives up the excess.
    const double sliver = 0.0005 * 2 * kDonutPi;
    // Of the two equal largest, only the first gives up the excess; the second keeps its plain
    // share.
    QTest::newRow("a sliver takes the minimum")
        << QList<double>{0.9995 * 0.5, 0.9995 * 0.5, 0.0005}
        << QList<double>{0.9995 * kDonutPi - (0.06 - sliver), 0.9995 * kDonutPi, 0.06};
    // Each 0.001 of 1000.002 is far under the minimum, so both become 0.06 and the largest loses
    // 0.12.
    QTest::newRow("several slivers") << QList<double>{1000, 0.001, 0.001}
                                     << QList<double>{2 * kDonutPi - 0.12, 0.06, 0.06};
  }
  void angles() {
    QFETCH(QList<double>, values);
    QFETCH(QList<double>, angles);
    QList<DonutSegment> segs;
    double total = 0;
    for (double v : values) {
      // Only the label and value matter here; the total is summed alongside and passed in.
      segs.append({"x", v, Qt::red, {}});
      total += v;
    }
    const QList<double> got = AllocationDonut::_normalizedSweeps(segs, total);
    QCOMPARE(got.size(), angles.size());
    double sum = 0;
    for (qsizetype i = 0; i < got.size(); ++i) {
      QVERIFY2(std::abs(got[i] - angles[i]) < 1e-9, qPrintable(QString("angle %1: %2").arg(i).arg(got[i])));
      sum += got[i];
    }
    // Raising the slivers must never push the sum past a full turn.
    QVERIFY(sum <= 2 * kDonutPi + 1e-9);
  }

  // The band counts from 53 to 77 from the centre, with both edges included. Angles run clockwise
  // from twelve, and each segment starts where the one before it ends.
  void hitTest_data() {
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("segment");  // -1: nothing
    QTest::newRow("inside the hole") << donutPoint(50, 1) << -1;
    QTest::newRow("outside the ring") << donutPoint(80, 1) << -1;
    QTest::newRow("at 76, three o'clock") << donutPoint(76, kDonutPi / 2) << 0;
    QTest::newRow("inner edge counts") << donutPoint(53, kDonutPi / 2) << 0;
    QTest::newRow("outer edge counts") << donutPoint(77, kDonutPi / 2) << 0;
    // Exact coordinates put these points on a boundary with no sine or cosine rounding, and a
    // boundary belongs to the segment it starts.
    QTest::newRow("twelve o'clock starts the first") << QPointF(75, 75 - 60) << 0;
    QTest::newRow("six o'clock starts the second") << QPointF(75, 75 + 60) << 1;
    QTest::newRow("seven o'clock") << donutPoint(60, kDonutPi + 0.3) << 1;
    QTest::newRow("nine o'clock starts the third") << QPointF(75 - 60, 75) << 2;
    QTest::newRow("past the last range") << donutPoint(60, 2 * kDonutPi - 0.1) << -1;
  }
  void hitTest() {
    QFETCH(QPointF, point);
    QFETCH(int, segment);
    // Half, a quarter and a bit less than a quarter: the last 0.2 rad belongs to nothing.
    const QList<double> angles{kDonutPi, kDonutPi / 2, kDonutPi / 2 - 0.2};
    // When no slice is found the result is empty, which value_or reads as -1 to match the data.
    QCOMPARE(AllocationDonut::_sliceAt(point, angles).value_or(-1), segment);
  }

  // A copy of an equal painter asks for no repaint. A change in the hover, the progress, any
  // angle, any colour or the track does.
  void repaintTest() {
    DonutPainter a;
    a.angles = {1, 2};
    a.colors = {Qt::red, Qt::blue};
    a.track = Qt::gray;
    DonutPainter b = a;
    QVERIFY(!b.shouldRepaint(a));
    b.hovered = 1;
    QVERIFY(b.shouldRepaint(a));
    b = a;
    b.progress = 0.5;
    QVERIFY(b.shouldRepaint(a));
    b = a;
    b.angles[1] = 2.1;
    QVERIFY(b.shouldRepaint(a));
    b = a;
    b.colors[0] = Qt::green;
    QVERIFY(b.shouldRepaint(a));
    b = a;
    b.track = Qt::black;
    QVERIFY(b.shouldRepaint(a));
  }

  // The kept rings never outlive their inputs: a new colour, track or hover draws anew.
  void keptRingsFollowTheirInputs() {
    // Two red halves on a transparent track are painted over black, so any pixel off the band
    // stays black.
    DonutPainter d;
    d.angles = {kDonutPi, kDonutPi};
    d.colors = {QColor(Qt::red), QColor(Qt::red)};
    d.track = Qt::transparent;
    DonutPaintCache cache;
    auto paintAt = [&](const DonutPainter& painter) {
      QImage img(150, 150, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::black);
      QPainter p(&img);
      cache.paint(p, painter, QSizeF(150, 150));
      p.end();
      return img;
    };
    // The middle of the first segment's band (three o'clock), and inside a hovered arc's extra width.
    const QImage red = paintAt(d);
    // A point 64 from the centre lies in the band; one 51 from it lies in the hole.
    QVERIFY(red.pixelColor(75 + 64, 75).red() > 150 && red.pixelColor(75 + 64, 75).blue() < 60);
    QCOMPARE(red.pixelColor(75 + 51, 75), QColor(Qt::black));
    QCOMPARE(cache.keptFrames(), 1);
    d.colors = {QColor(Qt::blue), QColor(Qt::blue)};
    // The new colours draw blue instead of reusing the kept red frame.
    const QImage blue = paintAt(d);
    QVERIFY(blue.pixelColor(75 + 64, 75).blue() > 150 && blue.pixelColor(75 + 64, 75).red() < 60);
    d.hovered = 0;
    const QImage hovered = paintAt(d);
    QVERIFY(hovered.pixelColor(75 + 51, 75).blue() > 150);  // 27 wide: grows inwards
    QVERIFY(hovered.pixelColor(75 - 64, 75).blue() < 100);   // the other one fades
    // The glow spills into the hole beside the hovered arc only.
    QVERIFY(hovered.pixelColor(75 + 44, 75).blue() > 20);
    QVERIFY(hovered.pixelColor(75 - 44, 75).blue() < 10);
    // Three paints with different inputs leave two frames kept.
    QCOMPARE(cache.keptFrames(), 2);
    d.hovered.reset();
    // Clearing the hover gives back the unhovered blue frame, pixel for pixel.
    QCOMPARE(paintAt(d), blue);
    // While the entrance runs nothing is kept.
    d.progress = 0.5;
    paintAt(d);
    QCOMPARE(cache.keptFrames(), 0);
  }

  // The eight holdings total 306. The count is of segments, five plus Other, not of holdings.
  void centreTexts() {
    AllocationDonut d;
    d.setHoldings(donutHoldings({80, 70, 60, 50, 40, 3, 2, 1}));
    QCOMPARE(d.centerLines(), (QStringList{"TOTAL", Currency::format(306, true), "6 assets"}));
    d.setHovered(5);
    // Hovered index 5 is Other, so the centre shows its label in capitals, its value of 6 and its
    // share, 6 / 306, shown as 2.0%.
    QCOMPARE(d.centerLines(), (QStringList{"OTHER", Currency::format(6, true), AllocationDonut::_fmtPct(6.0 / 306 * 100)}));
    d.setHovered(std::nullopt);
    d.setHoldings(donutHoldings({12}));
    // A single asset takes the singular and a full turn.
    QCOMPARE(d.centerLines().last(), "1 asset");
    QCOMPARE(d.angles(), (QList<double>{2 * kDonutPi}));
  }

  // With nothing of value the donut collapses to no height, and one holding of value gives it back
  // at least the box.
  void nothingOfValueTakesNoSpace() {
    QWidget host;
    auto* d = new AllocationDonut(&host);
    d->setHoldings(donutHoldings({0, 0}));
    host.resize(500, 400);
    host.show();
    QCOMPARE(d->maximumHeight(), 0);
    QCOMPARE(d->sizeHint().height(), 0);
    d->setHoldings(donutHoldings({5}));
    QVERIFY(d->sizeHint().height() >= AllocationDonut::kBox);
  }

  // At 400 wide the ring sits left of the list, and at 300 wide it sits above it; the second check
  // waits for the layout to settle.
  void layoutFollowsTheWidth() {
    AllocationDonut d;
    d.setHoldings(donutHoldings({3, 2, 1}));
    d.resize(400, 300);
    d.show();
    QVERIFY(d.isWide());
    QVERIFY(d.ring()->geometry().right() < d.rows().first()->mapTo(&d, QPoint(0, 0)).x());
    d.resize(300, 500);
    QVERIFY(!d.isWide());
    QTRY_VERIFY(d.ring()->geometry().bottom() < d.rows().first()->mapTo(&d, QPoint(0, 0)).y());
  }

  void hoverLinksRingAndList() {
    AllocationDonut d;
    // The sweeps are π, π/2 and π/2: segment 0 runs from twelve to six, segment 1 to nine and
    // segment 2 back to twelve.
    d.setHoldings(donutHoldings({2, 1, 1}));  // halves and quarters
    d.resize(420, 300);
    d.show();
    QWidget* ring = d.ring();
    const int before = d.ringUpdates();
    donutMoveTo(ring, donutPoint(65, 0.5));
    QCOMPARE(d.hovered(), std::optional<int>(0));
    QCOMPARE(d.centerLines().first(), "A0");
    const int afterFirst = d.ringUpdates();
    QVERIFY(afterFirst > before);
    // Moving within the same segment, or within the hole once nothing is hovered, repaints nothing.
    donutMoveTo(ring, donutPoint(70, 1.5));
    QCOMPARE(d.ringUpdates(), afterFirst);
    // π + 0.2 is past six, so it falls in segment 1.
    donutMoveTo(ring, donutPoint(60, kDonutPi + 0.2));
    QCOMPARE(d.hovered(), std::optional<int>(1));
    // A distance of 20 lies in the hole.
    donutMoveTo(ring, donutPoint(20, 1));
    QCOMPARE(d.hovered(), std::nullopt);
    const int inHole = d.ringUpdates();
    donutMoveTo(ring, donutPoint(10, 2));
    QCOMPARE(d.ringUpdates(), inHole);
    // Leaving the box clears the hover.
    donutMoveTo(ring, donutPoint(60, 0.2));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(ring, &leave);
    QCOMPARE(d.hovered(), std::nullopt);
    // A list row: entering sets its segment, leaving clears it.
    QWidget* row = d.rows().at(2);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(row, &enter);
    QCOMPARE(d.hovered(), std::optional<int>(2));
    QCOMPARE(d.centerLines().last(), "25.0%");
    QCoreApplication::sendEvent(row, &leave);
    QCOMPARE(d.hovered(), std::nullopt);
  }

  // Index 2 no longer exists once only one segment is left, so the hover is cleared and the centre
  // shows the total again.
  void newHoldingsKeepAValidHover() {
    AllocationDonut d;
    d.setHoldings(donutHoldings({3, 2, 1}));
    d.setHovered(2);
    d.setHoldings(donutHoldings({3}));
    QCOMPARE(d.hovered(), std::nullopt);
    QCOMPARE(d.centerLines().first(), "TOTAL");
  }
};
TAVLEN_TEST(TestAllocationDonut);

#include "test_allocation_donut.moc"
