#pragma once
#include <QDateTime>
#include <QList>
#include <QWidget>
#include <optional>

#include "widgets/signals/painted_layout.h"

// One trade idea on a line from the stop (left) to the final target (right), measured from the
// stop in the trade's direction so long and short read alike: the stretches, target and entry
// ticks, the live marker with the NOW line in R, and the stop, entry and target prices under it.
// Made once per content and width; the card and the axis widget paint it.
class TradeAxisLayout {
 public:
  static constexpr double kBandHeight = 14;
  static constexpr double kLabelRowHeight = 30;
  static constexpr double kEntryBox = 68;
  static constexpr int kStaleAfterMs = 90'000;

  TradeAxisLayout() = default;
  TradeAxisLayout(double entry, double stop, QList<double> targets, bool isLong, std::optional<double> livePrice,
                  std::optional<QDateTime> livePriceAt, double width,
                  QDateTime now = QDateTime::currentDateTime(), bool measureOnly = false);

  // Degenerate levels draw nothing and take no space.
  bool isEmpty() const { return !m_entryFraction; }
  double height() const;
  double width() const { return m_width; }

  double _risk() const;
  std::optional<double> _fraction(double price) const;
  std::optional<double> _unrealisedR() const;
  bool _stale() const;

  double entryFraction() const { return m_entryFraction.value_or(0); }
  QList<double> targetTickLefts() const { return m_tickLefts; }
  double entryTickLeft() const { return m_entryTick; }
  std::optional<double> markerLeft() const { return m_markerLeft; }  // its box is 10 wide
  double entryLabelLeft() const { return m_entryLabelLeft; }
  double bandTop() const { return m_bandTop; }
  const PaintedLayout& texts() const { return m_texts; }

  void paint(QPainter& p, const AppColors& c, QPointF origin) const;

 private:
  double m_entry = 0, m_stop = 0;
  QList<double> m_targets;
  bool m_long = true;
  std::optional<double> m_live;
  std::optional<QDateTime> m_liveAt;
  QDateTime m_now;
  double m_width = 0;
  std::optional<double> m_entryFraction;
  QList<double> m_tickLefts;
  double m_entryTick = 0;
  std::optional<double> m_markerLeft;
  double m_entryLabelLeft = 0;
  double m_bandTop = 0;
  PaintedLayout m_texts;
};

class TradeAxis : public PaintedView {
  Q_OBJECT
 public:
  TradeAxis(double entry, double stop, QList<double> targets, bool isLong, std::optional<double> livePrice,
            std::optional<QDateTime> livePriceAt, QWidget* parent = nullptr);

  int heightForWidth(int w) const override;
  const TradeAxisLayout& layoutFor(int w) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double m_entry, m_stop;
  QList<double> m_targets;
  bool m_long;
  std::optional<double> m_live;
  std::optional<QDateTime> m_liveAt;
  LayoutPerWidth<TradeAxisLayout> m_layouts;
};
