#pragma once
#include <QWidget>
#include <functional>

#include "widgets/common/elided_label.h"
#include "widgets/kit/chip.h"

class QHBoxLayout;
class QPainter;

// What the trade panel's sections share: the card they sit on, their texts and their chips.

// An order whose answer was lost may stand on the exchange; placing it again blindly could double it.
inline const QString kOrderOutcomeUnknown =
    QStringLiteral("The order may have gone through. Check open orders and history before placing it again.");

// A card on the surface colour with a faint border (or the border the function gives).
class TradeCard : public QWidget {
 public:
  using BorderFn = std::function<QColor(const AppColors&)>;
  explicit TradeCard(QWidget* parent = nullptr, BorderFn border = {}, double radius = 14);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  BorderFn m_border;
  double m_radius;
};

// The faded notice of an empty section ("No open orders").
ElidedLabel* tradeNotice(const QString& text, const QString& objectName, QWidget* parent);
// A section's header row: the bold title, then a faded note (a count, a symbol); the caller
// adds what stands at the right.
QHBoxLayout* tradeCardHeader(const QString& title, ElidedLabel** note, const QString& noteName, QWidget* parent);
// A small text on the tint of its colour (a side badge, a status chip).
void paintTradeBadge(QPainter& p, const AppColors& c, const QRectF& box, const QString& text, QColor color, const QFont& font,
                     double radius);
// A choice chip drawn in the accent colour when chosen (order type, leverage, scope).
ChipStyle tradeChoiceStyle(int height, double fontPx, int padX, bool filledWhenIdle = true);
