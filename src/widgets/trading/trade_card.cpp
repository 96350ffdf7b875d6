/*
 * Holds the drawing and building pieces that the trade panel's sections share: a card widget that
 * paints a rounded surface with a border, builders for an empty section's notice and for a header
 * row, a badge painter, and the chip style for choices. Colours are passed as functions of
 * AppColors rather than fixed values, so each piece takes its colours from the theme of the widget
 * it works on. The card keeps only its border function and radius; the free functions keep no
 * state.
 */
#include "widgets/trading/trade_card.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/theme.h"

TradeCard::TradeCard(QWidget* parent, BorderFn border, double radius)
    : QWidget(parent), m_border(std::move(border)), m_radius(radius) {}

void TradeCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  // With no border function the border is the text colour at 6% opacity, so it follows the theme
  // like the fill does.
  paintCard(p, rect(), m_radius, c.surface(), m_border ? m_border(c) : c.text(0.06));
}

ElidedLabel* tradeNotice(const QString& text, const QString& objectName, QWidget* parent) {
  auto* l = ElidedLabel::styled(
      text, 13, QFont::Normal, [](const AppColors& c) { return c.text(0.45); }, parent);
  l->setObjectName(objectName);
  return l;
}

// note is an out-parameter: the caller keeps the faded label to set its text later (it starts
// empty). It is added before the stretch, so whatever the caller appends to the row lands at the
// right edge.
QHBoxLayout* tradeCardHeader(const QString& title, ElidedLabel** note, const QString& noteName, QWidget* parent) {
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(ElidedLabel::styled(
      title, 15, QFont::Bold, [](const AppColors& c) { return c.text(); }, parent));
  *note = ElidedLabel::styled(
      {}, 12.5, QFont::Normal, [](const AppColors& c) { return c.text(0.5); }, parent);
  (*note)->setObjectName(noteName);
  head->addWidget(*note);
  head->addStretch(1);
  return head;
}

void paintTradeBadge(QPainter& p, const AppColors& c, const QRectF& box, const QString& text, QColor color, const QFont& font,
                     double radius) {
  p.setPen(Qt::NoPen);
  // The fill is the badge colour at 14% opacity; the text over it uses c.ink(color) rather than
  // the raw colour.
  p.setBrush(AppColors::withAlpha(color, 0.14));
  p.drawRoundedRect(box, radius, radius);
  p.setFont(font);
  p.setPen(c.ink(color));
  p.drawText(box, Qt::AlignCenter, text);
}

ChipStyle tradeChoiceStyle(int height, double fontPx, int padX, bool filledWhenIdle) {
  ChipStyle s;
  s.radius = 8;
  s.fontPx = fontPx;
  s.height = height;
  s.padX = padX;
  s.selected.text = [](const AppColors&) { return AppColors::accent(); };
  s.selected.fill = [](const AppColors&) { return AppColors::withAlpha(AppColors::accent(), 0.14); };
  s.selected.border = [](const AppColors&) { return AppColors::accent(); };
  s.selected.weight = 700;
  s.normal.text = [](const AppColors& c) { return c.text(0.6); };
  // Idle chips get the background fill only when filledWhenIdle; unfilled ones get a slightly
  // stronger border (10% text instead of 8%) so their outline still shows.
  if (filledWhenIdle) s.normal.fill = [](const AppColors& c) { return c.background(); };
  const double border = filledWhenIdle ? 0.08 : 0.1;
  s.normal.border = [border](const AppColors& c) { return c.text(border); };
  return s;
}
