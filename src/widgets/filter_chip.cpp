/*
 * FilterChip paints a rounded label whose fill, border, text colour and weight switch between a
 * normal and a selected look. ChipRow lays these chips in a horizontal strip inside a scroll area
 * with hidden scroll bars, so chips that overflow are reached by the wheel. The row's height
 * follows the strip: an event filter on the strip's layout requests makes the parent layout read
 * the row's size hint again.
 */
#include "widgets/filter_chip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

#include "ui/icons.h"

FilterChip::FilterChip(const QString& label, ChipStyle style, QWidget* parent)
    : Pressable(parent), m_label(label), m_style(std::move(style)) {
  // A fixed policy keeps each chip at its size hint, whatever room the row offers.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCheckable(false);
  setAccessibleName(label);
}

void FilterChip::setLabel(const QString& label) {
  if (label == m_label) return;
  m_label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

void FilterChip::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  updateGeometry();  // the selected weight can be wider
  update();
}

QFont FilterChip::labelFont() const {
  const ChipLook& look = m_selected ? m_style.selected : m_style.normal;
  return Fonts::ui(m_style.fontPx, look.weight);
}

QSize FilterChip::sizeHint() const {
  // Sized for the wider of the two weights, so selecting a chip never moves its neighbours.
  const QFontMetricsF a(Fonts::ui(m_style.fontPx, m_style.selected.weight));
  const QFontMetricsF b(Fonts::ui(m_style.fontPx, m_style.normal.weight));
  const double text = std::max(a.horizontalAdvance(m_label), b.horizontalAdvance(m_label));
  // Without a set height, the selected weight's line height plus padY on each side is used, e.g. a
  // 15.2 px line with padY 4 gives 16 + 8 = 24.
  const int h = m_style.height > 0 ? m_style.height : int(std::ceil(a.height())) + 2 * m_style.padY;
  return QSize(int(std::ceil(text)) + 2 * m_style.padX, h);
}

void FilterChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const ChipLook& look = m_selected ? m_style.selected : m_style.normal;
  // The half-pixel inset puts the 1 px border on pixel centres, so its outer edge is not clipped.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(look.border ? QPen(look.border(c), 1) : QPen(Qt::NoPen));
  p.setBrush(look.fill ? QBrush(look.fill(c)) : QBrush(Qt::NoBrush));
  p.drawRoundedRect(r, m_style.radius, m_style.radius);
  paintHighlight(p, c, m_style.radius);
  p.setFont(labelFont());
  p.setPen(look.text ? look.text(c) : c.text());
  p.drawText(rect(), Qt::AlignCenter, m_label);
}

ChipRow::ChipRow(int spacing, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  m_strip = new QWidget;
  m_layout = new QHBoxLayout(m_strip);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(spacing);
  m_layout->addStretch(1);
  setWidget(m_strip);
  // The row shows the page behind it (setWidget turns the fill on).
  m_strip->setAutoFillBackground(false);
  // The row's height follows its chips, which live inside the viewport.
  m_strip->installEventFilter(this);
}

bool ChipRow::eventFilter(QObject* o, QEvent* e) {
  // A layout request means the chips changed size; without this the row would keep its old height.
  if (o == m_strip && e->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::eventFilter(o, e);
}

void ChipRow::setChips(const QList<FilterChip*>& chips) {
  // The row owns its chips: the previous ones are deleted before the new list takes their place.
  qDeleteAll(m_chips);
  m_chips = chips;
  for (int i = 0; i < chips.size(); ++i) {
    // Inserting at i keeps every chip ahead of the constructor's trailing stretch, so chips pack
    // to the left.
    m_layout->insertWidget(i, chips[i]);
    chips[i]->show();
  }
  updateGeometry();
}

void ChipRow::setMargins(const QMargins& margins) {
  m_layout->setContentsMargins(margins);
  updateGeometry();
}

QSize ChipRow::sizeHint() const { return m_strip->sizeHint(); }

// A zero minimum width lets the row shrink below its chips; the rest is reached by scrolling.
QSize ChipRow::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void ChipRow::wheelEvent(QWheelEvent* e) {
  QScrollBar* bar = horizontalScrollBar();
  // With nothing to scroll, the ignored event goes on to the page behind.
  if (bar->maximum() <= 0) {
    e->ignore();
    return;
  }
  // The angle delta is in eighths of a degree, so one 120-unit wheel notch moves 30 px.
  const QPoint d = e->pixelDelta().isNull() ? e->angleDelta() / 4 : e->pixelDelta();
  // The larger axis wins, so an ordinary vertical wheel scrolls the row sideways.
  const int step = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
  bar->setValue(bar->value() - step);
  e->accept();
}
