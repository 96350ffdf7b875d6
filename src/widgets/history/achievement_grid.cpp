/*
 * Lays achievements out as a grid of painted tiles whose column count and height follow the width.
 * The grid positions tiles itself in resizeEvent rather than through a layout, and reports
 * heightForWidth so a host layout can size it. Each tile paints its card, emoji, lock or verified
 * badge, the title, and up to two lines of description with progress.
 */
#include "widgets/history/achievement_grid.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "material_icons.h"
#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "ui/tool_tip.h"

namespace {

// One achievement, painted: the emoji and the badge at the top, the title and the description
// (with the progress of a locked counted one) at the bottom.
class AchievementTile : public QWidget {
 public:
  AchievementTile(Achievement a, QWidget* parent) : QWidget(parent), m_a(std::move(a)) {
    setObjectName("achievementTile");
    setAccessibleName(m_a.title);
    setPlainToolTip(this, m_a.description);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    const QRectF box = QRectF(rect());
    // An unlocked tile gets a half-alpha accent border; a locked one gets a faint text-coloured
    // one.
    paintCard(p, box, 14, c.surface(), m_a.unlocked ? AppColors::withAlpha(AppColors::accent(), 0.5) : c.text(0.06));

    const QRectF inner = QRectF(rect()).adjusted(14, 12, -14, -12);
    // Only the emoji is dimmed for a locked tile; the opacity goes back to 1 before the badge is
    // drawn.
    p.setOpacity(m_a.unlocked ? 1.0 : 0.35);
    p.setFont(Fonts::ui(28));
    p.setPen(c.text());
    p.drawText(QRectF(inner.left(), inner.top(), inner.width() - 24, 40), Qt::AlignLeft | Qt::AlignVCenter,
               m_a.emoji);
    p.setOpacity(1);
    Icons::paint(p, QRectF(inner.right() - 20, inner.top() + 2, 20, 20),
                 m_a.unlocked ? MI::verified : MI::lock, m_a.unlocked ? AppColors::accent() : c.text(0.3), 18);

    QString detail = m_a.description;
    // A locked, counted achievement appends its progress after a middle dot, so it shares the
    // two-line limit with the description.
    if (m_a.progress) detail += QString::fromUtf8("  \u00b7  ") + *m_a.progress;
    const QFont small = Fonts::ui(11.5);
    const QFontMetricsF sm(small);
    // At most two lines of the description, the last one elided.
    QStringList lines;
    {
      // The text is laid out in its joined form so the line break falls where the layout allows,
      // and the joiners are removed again from each piece that is drawn.
      const QString joined = TextLines::figuresJoined(detail);
      QTextLayout layout(joined, small);
      layout.beginLayout();
      QTextLine first = layout.createLine();
      if (first.isValid()) {
        first.setLineWidth(inner.width());
        lines << TextLines::withoutJoiners(joined.mid(first.textStart(), first.textLength()));
        QTextLine second = layout.createLine();
        if (second.isValid())
          lines << TextLines::withoutJoiners(TextLines::elided(joined.mid(second.textStart()), sm, inner.width()));
      }
      layout.endLayout();
    }
    // Lines are stacked up from the bottom: with two lines the first starts two line heights above
    // the inner bottom, and the title sits just above it with a 2 px gap.
    double y = inner.bottom() - lines.size() * sm.height();
    const QFont bold = Fonts::ui(13.5, QFont::Bold);
    const QFontMetricsF bm(bold);
    p.setFont(bold);
    p.setPen(m_a.unlocked ? c.text() : c.secondaryText(0.6));
    p.drawText(QRectF(inner.left(), y - bm.height() - 2, inner.width(), bm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(m_a.title, bm, inner.width()));
    p.setFont(small);
    p.setPen(c.secondaryText(0.5));
    for (const QString& line : lines) {
      p.drawText(QRectF(inner.left(), y, inner.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 line.trimmed());
      y += sm.height();
    }
  }

 private:
  Achievement m_a;
};

}  // namespace

AchievementGrid::AchievementGrid(QList<Achievement> achievements, QWidget* parent) : QWidget(parent) {
  setObjectName("achievementGrid");
  // Tiles are children of the grid and are positioned by resizeEvent, not by a layout.
  for (Achievement& a : achievements) m_tiles.append(new AchievementTile(std::move(a), this));
}

int AchievementGrid::columnsFor(int width) {
  // Rounding the count up keeps each tile at most kMaxTile wide. At 492 px, (492 + 12) / 252 = 2
  // gives two 240 px tiles; at 493 px it gives 3 columns of about 156 px. It is at least one
  // column, even at zero width.
  return std::max(1, int(std::ceil(double(width + kGap) / (kMaxTile + kGap))));
}

int AchievementGrid::heightForWidth(int width) const {
  const int cols = columnsFor(width);
  // Tile width is what is left after the gaps, shared evenly: 3 columns in 500 px give (500 − 24)
  // / 3 ≈ 158.7 px.
  const double tileW = double(width - kGap * (cols - 1)) / cols;
  // Rows are rounded up, so 7 tiles in 3 columns need 3 rows; no tiles give 0 rows and a height of
  // 0.
  const int rows = int((m_tiles.size() + cols - 1) / cols);
  const int tileH = int(std::lround(tileW / kRatio));
  return rows * tileH + std::max(0, rows - 1) * kGap;
}

// The preferred width is exactly three full-size tiles with their two gaps, 744 px.
QSize AchievementGrid::sizeHint() const { return {3 * kMaxTile + 2 * kGap, heightForWidth(3 * kMaxTile + 2 * kGap)}; }

void AchievementGrid::resizeEvent(QResizeEvent*) {
  const int cols = columns();
  const double tileW = double(width() - kGap * (cols - 1)) / cols;
  const int tileH = int(std::lround(tileW / kRatio));
  for (qsizetype i = 0; i < m_tiles.size(); ++i) {
    const int row = int(i / cols);
    const int col = int(i % cols);
    // Both edges are rounded from the exact position rather than adding a rounded width, so the
    // gaps stay even and the error does not build up along a row.
    const int x = int(std::lround(col * (tileW + kGap)));
    const int right = int(std::lround(col * (tileW + kGap) + tileW));
    m_tiles[i]->setGeometry(x, row * (tileH + kGap), right - x, tileH);
  }
}
