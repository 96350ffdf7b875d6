/*
 * Draws five rating stars and, when given a rating action, turns clicks and keys into a rating
 * from 1 to 5. _stars maps the rating to a full, half or outline star for each place, with halves
 * only when there is no action, and paintEvent draws that list cell by cell. A cell is m_size
 * wide, padded by kStarPad on each side only when there is an action, so sizeHint, starCenter,
 * clicks and the key grid all use the same cell width. The key grid made in the constructor and
 * mouseReleaseEvent both call the action with the star's index plus one.
 */
#include "widgets/signals/strategy_stars.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/focus/reading_order.h"
#include "ui/grid_keys.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {
const QColor kStarGold(0xFFFFC94Du);
constexpr double kStarPad = 4;  // room around each tappable star
// The empty star's outline: the faintest text colour that still stands out at 3:1 on the cards.
constexpr double kOutlineAlphaDark = 0.36;
constexpr double kOutlineAlphaLight = 0.52;
}  // namespace

QColor StrategyStars::starColor(Star star, const AppColors& c) {
  if (star == Star::outline) return c.text(c.isDark ? kOutlineAlphaDark : kOutlineAlphaLight);
  return c.graphic(kStarGold);
}

StrategyStars::StrategyStars(std::optional<double> rating, double size, std::function<void(int)> onRate,
                             QWidget* parent)
    : QWidget(parent), m_rating(rating), m_size(size), m_onRate(std::move(onRate)) {
  setObjectName("strategyStars");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Without an action the stars only show: no hand cursor, no key grid, and m_keys stays null,
  // which paintEvent checks before drawing a ring.
  if (!m_onRate) return;
  setCursor(Qt::PointingHandCursor);
  // One key on them sends a rating: no dialog opens on them.
  FocusOrder::setActsAtOnce(this);
  m_keys = new GridKeys(this, {[] { return 1; }, [] { return 5; }, [](GridKeys::Cell c) { return c.row == 0 && c.col >= 0 && c.col < 5; },
                               [this](GridKeys::Cell c) {
                                 // This grid exists only with an action, so its cells always
                                 // include the padding: at size 20 a cell is 28 wide and star 2
                                 // spans x 56 to 84.
                                 const double cell = m_size + 2 * kStarPad;
                                 return QRectF(cell * c.col, 0, cell, cell).toAlignedRect();
                               },
                               [this](GridKeys::Cell c) {
                                 // Checked again at the key press, so a disabled widget sends no
                                 // rating from the keyboard either.
                                 if (isEnabled() && m_onRate) m_onRate(c.col + 1);
                               },
                               false,
                               // The keys start on the rating given, else on the first star.
                               [this] { return GridKeys::Cell{0, std::clamp(int(m_rating.value_or(1)) - 1, 0, 4)}; }});
}

QList<StrategyStars::Star> StrategyStars::_stars(std::optional<double> rating, bool interactive) {
  // A missing rating counts as 0, five outlines. Rating 3.5 for display gives full, full, full,
  // half, outline; with an action the same rating gives three full stars and two outlines, since
  // only whole stars can be picked.
  const double r = rating.value_or(0);
  QList<Star> out;
  for (int i = 0; i < 5; ++i) {
    if (r >= i + 1) out.append(Star::full);
    else if (!interactive && r > i) out.append(Star::half);
    else out.append(Star::outline);
  }
  return out;
}

QSize StrategyStars::sizeHint() const {
  const double cell = m_size + (m_onRate ? 2 * kStarPad : 0);
  return {int(std::ceil(cell * 5)), int(std::ceil(cell))};
}

QPoint StrategyStars::starCenter(int i) const {
  const double cell = m_size + (m_onRate ? 2 * kStarPad : 0);
  return QPoint(int(cell * i + cell / 2), int(cell / 2));
}

void StrategyStars::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors& c = AppColors::of(this);
  const double cell = m_size + (m_onRate ? 2 * kStarPad : 0);
  const QList<Star> all = stars();
  for (int i = 0; i < 5; ++i) {
    const QRectF r(cell * i, 0, cell, cell);
    switch (all[i]) {
      case Star::full: Icons::paint(p, r, MI::star, starColor(all[i], c), m_size); break;
      case Star::half: Icons::paint(p, r, MI::star_half, starColor(all[i], c), m_size); break;
      case Star::outline: Icons::paint(p, r, MI::star_border, starColor(all[i], c), m_size); break;
    }
  }
  if (m_keys) m_keys->paintRing(p, -1);
}

void StrategyStars::mouseReleaseEvent(QMouseEvent* e) {
  if (!m_onRate || !isEnabled()) return;
  const double cell = m_size + 2 * kStarPad;
  // At size 20 the cell is 28, so a release at x 60 gives i 2 and a rating of 3; the key ring
  // moves there first so the keys go on from the clicked star.
  const int i = int(e->position().x() / cell);
  if (i >= 0 && i < 5) {
    m_keys->setCurrent({0, i});
    m_onRate(i + 1);
  }
}
