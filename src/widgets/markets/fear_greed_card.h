#pragma once
#include <QColor>
#include <QDateTime>
#include <optional>

#include "services/market_service.h"
#include "widgets/common/surface_card.h"

class QBoxLayout;
class QPainter;
class QWidget;

// The half-circle gauge of the index: a track over the top, the value's arc from the left end
// and a white marker at the arc's end.
struct GaugePainter {
  int value = 0;
  QColor color;
  QColor trackColor;

  void paint(QPainter& p, const QSizeF& size) const;
  // Where the marker sits for a box of this size.
  QPointF markerCentre(const QSizeF& size) const;
};

// The fear-and-greed index: the gauge with the value and its band's word, the changes against
// yesterday, last week and last month, and the daily history as a line.
class FearGreedCard : public SurfaceCard {
  Q_OBJECT
 public:
  explicit FearGreedCard(FearGreedIndex index, QWidget* parent = nullptr);

  void setIndex(FearGreedIndex index);
  const FearGreedIndex& index() const { return m_index; }

  // The colour of the band a value falls in.
  static QColor bandColor(int value);
  // "today", "yesterday" or "N days ago" (whole days, truncated); empty without a time.
  static QString ageText(const std::optional<QDateTime>& updatedAt, const QDateTime& now);
  // The caption under the history line.
  static QString historyCaption(int points);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void render();

  FearGreedIndex m_index;
  QWidget* m_body = nullptr;
  QBoxLayout* m_bodyLayout = nullptr;
};
