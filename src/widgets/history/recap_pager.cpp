/*
 * Builds the recap pages from a TradeRecap and shows them in a pager that moves between pages by
 * dragging, touchpad, wheel or keys, with dots that mark the current page. The pager's position is
 * a fractional page index held in an animation; every input either sets it directly or animates it
 * to a whole page, and each change repaints and emits positionChanged. Painting draws only the
 * pages that overlap the view, each laid out centered from its emoji, value and caption. RecapDots
 * is separate and takes its current page and ink from whoever listens to the pager.
 */
#include "widgets/history/recap_pager.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "ui/anim.h"
#include "ui/icons.h"
#include "ui/pressable.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "widgets/history/trader_card.h"

namespace {
constexpr int kPagerSnapMs = 260;
constexpr int kDotsMs = 200;

}  // namespace

QList<RecapPage> RecapPage::build(const TradeRecap& r, const QString& label) {
  const QString dot = QString::fromUtf8(" \u00b7 ");
  // Trades that are neither wins nor losses do not count toward the rate.
  const int decided = r.wins + r.losses;
  // The rate needs at least one decided trade; 3 wins and 3 losses give 0.5 and count as good.
  const bool goodRate = decided > 0 && double(r.wins) / decided >= 0.5;
  const bool netUp = r.net >= 0;
  QString best = "best trade";
  // The symbol of the best trade is appended only when there is one.
  if (!r.bestSymbol.isEmpty()) best += dot + r.bestSymbol;
  // Nine pages in a fixed order; each gives its gradient's two colors, its emoji, its value and
  // its caption.
  return {
      {QColor(0xFF6C63FFu), QColor(0xFF9B5CFFu), QString::fromUtf8("\u2728"), "Tavlen\nWrapped", label},
      {QColor(0xFF00B4DBu), QColor(0xFF0083B0u), QString::fromUtf8("\U0001F4CA"), QString::number(r.trades),
       "trades closed"},
      {goodRate ? QColor(0xFF00E5A0u) : QColor(0xFFFF8A5Cu), goodRate ? QColor(0xFF00B37Eu) : QColor(0xFFFF5C5Cu),
       QString::fromUtf8("\U0001F3AF"), QString::number(r.winRatePercent(), 'f', 0) + "%",
       "win rate" + dot + QString::number(r.wins) + "W / " + QString::number(r.losses) + "L"},
      {QColor(0xFF11998Eu), QColor(0xFF38EF7Du), QString::fromUtf8("\U0001F3C6"), "+" + TraderCard::_money(r.bestTrade),
       best},
      {QColor(0xFFF7971Eu), QColor(0xFFFFD200u), QString::fromUtf8("\u2764\uFE0F"),
       r.mostTraded.isEmpty() ? QString::fromUtf8("\u2014") : r.mostTraded,
       "most traded" + dot + QString::number(r.mostTradedCount) + QString::fromUtf8("\u00d7")},
      {QColor(0xFF485563u), QColor(0xFF29323Cu), QString::fromUtf8("\U0001F4B8"), TraderCard::_money(r.volume),
       "total volume traded"},
      {netUp ? QColor(0xFF00E5A0u) : QColor(0xFFFF5C5Cu), netUp ? QColor(0xFF00B37Eu) : QColor(0xFFB33939u),
       netUp ? QString::fromUtf8("\U0001F911") : QString::fromUtf8("\U0001F605"), TraderCard::signedMoney(r.net),
       "net realized P&L"},
      {QColor(0xFFEB3349u), QColor(0xFFF45C43u), QString::fromUtf8("\U0001F525"), QString::number(r.bestStreak),
       "longest win streak"},
      {QColor(0xFF6C63FFu), QColor(0xFF3A1C71u), QString::fromUtf8("\U0001F3C5"), QString::number(r.unlockedCount()),
       "achievements unlocked" + dot + "swipe to share your year"},
  };
}

QColor RecapPage::middle() const {
  // Each channel is averaged, so the ink is chosen against the gradient's middle.
  return QColor::fromRgbF((from.redF() + to.redF()) / 2, (from.greenF() + to.greenF()) / 2,
                          (from.blueF() + to.blueF()) / 2);
}

QColor RecapPage::ink() const { return AppColors::onFill(middle()); }

QColor RecapPage::captionInk() const {
  const QColor i = ink();
  // White eases to 0.9 beside the value; the dark ink has no contrast to spare.
  return i == QColor(Qt::white) ? AppColors::withAlpha(i, 0.9) : i;
}

// ---- pager

RecapPager::RecapPager(QList<RecapPage> pages, QWidget* parent)
    : QWidget(parent), m_pages(std::move(pages)), m_pos(new Anim(this)), m_wheelSettle(new QTimer(this)) {
  setObjectName("recapPager");
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::OpenHandCursor);
  // Every frame of the animation repaints and reports the fractional position.
  m_pos->onTick = [this] {
    update();
    Q_EMIT positionChanged(m_pos->value());
  };
  // A touchpad sends a stream of small steps; once it stops, the page settles.
  m_wheelSettle->setSingleShot(true);
  // Each touchpad step restarts this timer, so the snap comes 140 ms after the last step.
  m_wheelSettle->setInterval(140);
  connect(m_wheelSettle, &QTimer::timeout, this, [this] { snap(); });
}

double RecapPager::position() const { return m_pos->value(); }

// The nearest page: position 2.4 is page 2 and 2.6 is page 3.
int RecapPager::currentPage() const { return int(std::lround(position())); }

void RecapPager::setPosition(double pos) {
  // Clamped to the first and last page; with no pages the range is just 0.
  pos = std::clamp(pos, 0.0, double(std::max(0, count() - 1)));
  m_pos->stop();
  m_pos->setValue(pos);
  update();
  Q_EMIT positionChanged(pos);
}

void RecapPager::goTo(int page) {
  page = std::clamp(page, 0, std::max(0, count() - 1));
  m_target = page;
  m_pos->start(position(), page, kPagerSnapMs);
  // With animations off, the repaint and the signal are made here directly.
  if (!Anim::enabled()) {
    update();
    Q_EMIT positionChanged(position());
  }
}

void RecapPager::snap() { goTo(currentPage()); }

// While a turn is running, further turns count from its target, so two quick Right presses from
// page 2 reach page 4.
int RecapPager::turnBase() const { return m_pos->running() ? m_target : currentPage(); }

void RecapPager::mousePressEvent(QMouseEvent* e) {
  // Other buttons go to the base class and start no drag.
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  setFocus(Qt::MouseFocusReason);
  m_dragging = true;
  m_dragStartX = e->position().x();
  m_dragStartPos = position();
  // A running turn stops where it is, so the drag continues from what is on screen.
  m_pos->stop();
  setCursor(Qt::ClosedHandCursor);
}

void RecapPager::mouseMoveEvent(QMouseEvent* e) {
  if (!m_dragging || width() <= 0) return;
  // Dragging left by half the width moves the position forward by 0.5; dragging right moves it
  // back.
  setPosition(m_dragStartPos - (e->position().x() - m_dragStartX) / width());
}

void RecapPager::mouseReleaseEvent(QMouseEvent* e) {
  if (!m_dragging) return QWidget::mouseReleaseEvent(e);
  m_dragging = false;
  setCursor(Qt::OpenHandCursor);
  const double moved = position() - m_dragStartPos;
  // A deliberate flick of a fifth of a page turns it; otherwise the nearest page.
  if (std::abs(moved) >= 0.2 && std::abs(moved) < 0.5)
    goTo(int(std::lround(m_dragStartPos)) + (moved > 0 ? 1 : -1));
  else
    snap();
}

void RecapPager::wheelEvent(QWheelEvent* e) {
  const QPoint pixels = e->pixelDelta();
  const QPoint angle = e->angleDelta();
  // Only a horizontal pixel delta is followed; a vertical touchpad scroll goes through the notch
  // path below.
  if (!pixels.isNull() && pixels.x() != 0 && width() > 0) {
    // Touchpad: the pages follow the fingers, then settle.
    setPosition(position() - double(pixels.x()) / width());
    m_wheelSettle->start();
  } else {
    // A wheel notch (horizontal, or vertical for a plain mouse) turns one page.
    const int delta = angle.x() != 0 ? angle.x() : angle.y();
    // 120 units is one notch, so two half-notch steps make one turn.
    m_wheelNotches += delta / 120.0;
    if (std::abs(m_wheelNotches) >= 1) {
      // A positive delta, a wheel turned up or left, goes back one page.
      const int step = m_wheelNotches > 0 ? -1 : 1;
      // The remainder is dropped after each turn.
      m_wheelNotches = 0;
      goTo(turnBase() + step);
    }
  }
  e->accept();
}

void RecapPager::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Right) goTo(turnBase() + 1);
  else if (e->key() == Qt::Key_Left) goTo(turnBase() - 1);
  else return QWidget::keyPressEvent(e);
}

void RecapPager::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  // Black shows through only where no page covers the view.
  p.fillRect(rect(), Qt::black);
  const double pos = position();
  for (int i = 0; i < count(); ++i) {
    const double x = (i - pos) * width();
    // Only pages that overlap the view are drawn: at position 1.3, page 1 starts at -0.3 of the
    // width and page 2 at 0.7, while page 0 is skipped.
    if (x <= -width() || x >= width()) continue;
    paintPage(p, m_pages[i], QRectF(x, 0, width(), height()));
  }
  // The Left and Right keys turn it: where they go is ringed as every Tab stop is.
  if (m_ringed && hasFocus()) Pressable::paintFocusRing(p, AppColors::of(this), QRectF(rect()), 12);
}

void RecapPager::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // The ring is kept for keyboard focus; a click gives focus without a ring.
  m_ringed = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  update();
}

void RecapPager::focusOutEvent(QFocusEvent* e) {
  m_ringed = false;
  QWidget::focusOutEvent(e);
  update();
}

void RecapPager::paintPage(QPainter& p, const RecapPage& page, const QRectF& box) const {
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, page.from);
  fill.setColorAt(1, page.to);
  p.fillRect(box, fill);
  // Narrow or short boxes take smaller fonts.
  const bool small = box.width() < 600 || box.height() < 560;
  const QFont emojiFont = Fonts::ui(small ? 52 : 68);
  const QFont valueFont = Fonts::ui(small ? 52 : 76, QFont::ExtraBold);
  QFont captionFont = Fonts::ui(small ? 14 : 16, QFont::DemiBold);
  captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
  const QFontMetricsF em(emojiFont), vm(valueFont), cm(captionFont);
  const QRectF inner = box.adjusted(24, 0, -24, 0);
  const QStringList valueLines = page.value.split('\n');
  // The caption is measured wrapped in upper case, as it is drawn below.
  const QRectF captionBox = cm.boundingRect(inner, Qt::AlignHCenter | Qt::TextWordWrap, page.caption.toUpper());
  // The block's height is the emoji, a 16-pixel gap, one line per value line, an 18-pixel gap and
  // the caption, and it is centered vertically from that.
  const double total = em.height() + 16 + vm.height() * valueLines.size() + 18 + captionBox.height();
  double y = box.center().y() - total / 2;
  const QColor ink = page.ink();
  p.setPen(ink);
  p.setFont(emojiFont);
  p.drawText(QRectF(inner.left(), y, inner.width(), em.height()), Qt::AlignCenter, page.emoji);
  y += em.height() + 16;
  p.setFont(valueFont);
  for (const QString& line : valueLines) {
    p.drawText(QRectF(inner.left(), y, inner.width(), vm.height()), Qt::AlignCenter,
               TextLines::elided(line, vm, inner.width()));
    y += vm.height();
  }
  y += 18;
  p.setPen(page.captionInk());
  p.setFont(captionFont);
  p.drawText(QRectF(inner.left(), y, inner.width(), captionBox.height()), Qt::AlignHCenter | Qt::TextWordWrap,
             page.caption.toUpper());
}

// ---- dots

RecapDots::RecapDots(int count, QWidget* parent) : QWidget(parent), m_count(count), m_change(new Anim(this, 1.0)) {
  setObjectName("recapDots");
  // The dots take no clicks; they pass through to whatever lies below.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_change->onTick = [this] { update(); };
}

void RecapDots::setCurrent(int index) {
  // Setting the same page again does not restart the change.
  if (index == m_current) return;
  m_previous = m_current;
  m_current = index;
  // The animation runs from 0 to 1: the new dot widens as the previous one narrows.
  m_change->start(0, 1, kDotsMs);
  update();
}

void RecapDots::setInk(QColor ink) {
  m_ink = ink;
  update();
}

// Every dot at 6 pixels, 12 more for the one wide dot, and 6-pixel gaps: nine dots give 54 + 12 +
// 48 = 114.
QSize RecapDots::sizeHint() const { return {m_count * 6 + 12 + (m_count - 1) * 6, 10}; }

void RecapDots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double t = m_change->value();
  double total = 0;
  QList<double> widths;
  for (int i = 0; i < m_count; ++i) {
    // The current dot grows with t and the previous one shrinks with 1 - t, so the total width
    // stays the same during the change.
    const double grow = i == m_current ? t : (i == m_previous ? 1 - t : 0);
    widths << 6 + 12 * grow;
    total += widths.last();
  }
  total += (m_count - 1) * 6;
  double x = (width() - total) / 2;
  const double y = (height() - 6) / 2.0;
  for (int i = 0; i < m_count; ++i) {
    const double grow = (widths[i] - 6) / 12;
    // Opacity follows width: 0.4 for a plain dot up to 0.95 for the full current one.
    p.setBrush(AppColors::withAlpha(m_ink, 0.4 + 0.55 * grow));
    p.drawRoundedRect(QRectF(x, y, widths[i], 6), 3, 3);
    x += widths[i] + 6;
  }
}
