#pragma once
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <optional>

#include "services/exchange_service.h"

class QBoxLayout;
class QPainter;
class QVBoxLayout;
class Anim;
class DonutRing;
class DonutAssetRow;

// One slice of the allocation: a holding, or "Other" for everything past the five largest.
struct DonutSegment {
  QString label;
  double value = 0;  // US dollars
  QColor color;
  QString iconUrl;  // empty for "Other"
  bool operator==(const DonutSegment&) const = default;
};

// What the ring is drawn from. A change of any of these repaints the ring; nothing else does, so
// moving the pointer within one segment costs nothing.
struct DonutPainter {
  static constexpr double kStroke = 22;
  static constexpr double kHoverStroke = 27;
  static constexpr double kGap = 0.05;  // radians between neighbours
  static constexpr double kGlowSigma = 10;
  static constexpr double kRoom = 20;  // around the box, where the glow fades out

  QList<double> angles;  // radians, one per segment, clockwise from twelve o'clock
  QList<QColor> colors;
  double progress = 1;  // the entrance, 0..1
  std::optional<int> hovered;
  QColor track;

  bool shouldRepaint(const DonutPainter& old) const;
};

// Paints a DonutPainter, keeping what a hover would otherwise make again: the blurred glow of each
// segment once it has been hovered and, once the entrance has ended, the finished ring for each
// hovered index (gradients and glow included), so a hover draws one image. Everything is made anew
// when the angles, colours, entrance, track, size or pixel ratio change.
class DonutPaintCache {
 public:
  void paint(QPainter& p, const DonutPainter& d, QSizeF size);
  // Makes the finished ring for d's hovered index ahead of time when it is missing; false when there
  // was nothing to make (all kept already, or the entrance still runs).
  bool prepare(const DonutPainter& d, QSizeF size, double dpr);
  // How many finished rings are kept (tests).
  int keptFrames() const { return int(m_frames.size()); }

 private:
  void refresh(const DonutPainter& d, QSizeF size, double dpr);
  void draw(QPainter& p, const DonutPainter& d, QSizeF size, double dpr);
  const QPixmap& frame(const DonutPainter& d, QSizeF size, double dpr);
  const QImage& glow(const DonutPainter& d, int index, QSizeF size, double dpr);

  QList<double> m_angles;
  QList<QColor> m_colors;
  double m_progress = -1;
  QColor m_track;
  QSizeF m_size;
  double m_dpr = 0;
  QList<std::optional<QImage>> m_glows;
  QHash<int, QPixmap> m_frames;  // by hovered index, -1 for none
};

// How an exchange account's value is spread: a ring of at most six segments (the five most
// valuable holdings and "Other") with the total or the hovered segment in its middle, and a list of
// the same segments. Pointing at a segment of the ring or at a row highlights it in both. Without
// any holding of value it shows nothing and takes no space.
class AllocationDonut : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBox = 150;
  static constexpr double kHoleRadius = 53;
  static constexpr double kOuterRadius = 77;
  static constexpr double kMinAngle = 0.06;
  static constexpr int kWideFrom = 330;
  static constexpr int kEntranceMs = 700;
  static constexpr unsigned kOtherRgb = 0xFF8B95A5u;

  explicit AllocationDonut(QWidget* parent = nullptr);
  ~AllocationDonut() override;

  void setHoldings(QList<ExchangeHolding> holdings);

  // The five largest holdings of value, then "Other" with the sum of the rest when above 0.
  static QList<DonutSegment> _segmentsFrom(const QList<ExchangeHolding>& holdings);
  // A share as text: "<0.1%" for a sliver, else one decimal ("12.5%", "0.0%").
  static QString _fmtPct(double pct);
  // Each segment's angle, at least kMinAngle; any excess over a full turn comes off the largest.
  static QList<double> _normalizedSweeps(const QList<DonutSegment>& segments, double total);
  // The segment under a point of the ring's box: on the band 53 to 77 pixels from the centre,
  // clockwise from twelve o'clock, a segment's start included and its end not.
  static std::optional<int> _sliceAt(QPointF point, const QList<double>& angles);
  static QColor colorFor(int index);

  const QList<DonutSegment>& segments() const { return m_segments; }
  double total() const { return m_total; }
  const QList<double>& angles() const { return m_angles; }
  std::optional<int> hovered() const { return m_hovered; }
  void setHovered(std::optional<int> index);
  // The three lines in the middle of the ring, as shown now.
  QStringList centerLines() const;
  bool isWide() const;
  QWidget* ring() const;
  // Where the ring's 150-pixel box starts inside ring() (the glow has room around it).
  static QPointF boxOrigin() { return {DonutPainter::kRoom, DonutPainter::kRoom}; }
  // How many times the ring was asked to repaint (tests and the benchmark).
  int ringUpdates() const;
  // The list's rows, one per segment in order.
  QList<QWidget*> rows() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  friend class DonutRing;
  void rebuild();
  void pushPainter();
  void applyLayout();
  void startEntrance();

  QList<DonutSegment> m_segments;
  double m_total = 0;
  QList<double> m_angles;
  std::optional<int> m_hovered;
  QWidget* m_content = nullptr;
  QBoxLayout* m_box = nullptr;
  DonutRing* m_ring = nullptr;
  QWidget* m_list = nullptr;
  QVBoxLayout* m_listLayout = nullptr;
  QList<DonutAssetRow*> m_rows;
  Anim* m_entrance = nullptr;
  bool m_entered = false;
};
