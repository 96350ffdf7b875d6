/*
 * Paints four statistic tiles (market cap with its 24-hour change, volume, BTC dominance and coins
 * tracked) straight onto the widget, without child widgets. They sit four to a line from 560
 * pixels wide, otherwise two by two. The height follows from the width through `heightForWidth`.
 * Figures are formatted again on each paint, so a currency change only needs a repaint.
 */
#include "widgets/markets/market_stats_row.h"

#include <QPainter>

#include "ui/text_lines.h"
#include "ui/theme.h"
#include "services/currency.h"
#include "ui/icons.h"
#include "widgets/markets/market_format.h"

namespace {
constexpr int kGap = 10;
constexpr int kTileHeight = 74;
// Widths of 560 and above give one line of four tiles; narrower widths give two lines of two.
constexpr int kWideFrom = 560;
constexpr double kStatsTileRadius = 12;
constexpr int kStatsPad = 14;
}  // namespace

MarketStatsRow::MarketStatsRow(GlobalMarketStats stats, QWidget* parent) : QWidget(parent), m_stats(stats) {
  setObjectName("marketStatsRow");
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  // A repaint is enough, because the formatting happens inside `paintEvent`.
  Currency::notifier().listen(this, [this] { update(); });
}

void MarketStatsRow::setStats(GlobalMarketStats stats) {
  m_stats = stats;
  update();
}

int MarketStatsRow::tilesPerLine(int width) { return width >= kWideFrom ? 4 : 2; }

QStringList MarketStatsRow::labels() { return {"Market cap", "24h volume", "BTC dominance", "Coins tracked"}; }

QString MarketStatsRow::groupDigits(qint64 n) { return Currency::group(QString::number(n)); }

QStringList MarketStatsRow::values() const {
  return {fmtCompact(m_stats.marketCap) + " " + fmtSignedPct(m_stats.marketCapChange24h), fmtCompact(m_stats.volume24h),
          m_stats.btcDominance ? QString::number(*m_stats.btcDominance, 'f', 1) + "%" : QStringLiteral("\u2014"),
          groupDigits(m_stats.activeCoins)};
}

// Two per line gives 2 lines: 2 × 74 + 10 = 158. Four per line gives 74.
int MarketStatsRow::heightForWidth(int width) const {
  const int lines = 4 / tilesPerLine(width);
  return lines * kTileHeight + (lines - 1) * kGap;
}

// At the 800-pixel hint the tiles fit one line, so the hint height is 74.
QSize MarketStatsRow::sizeHint() const { return QSize(800, heightForWidth(800)); }

void MarketStatsRow::resizeEvent(QResizeEvent*) {
  // When a new width crosses the threshold, the layout is asked again for the height that width
  // needs.
  if (height() != heightForWidth(width())) updateGeometry();
}

void MarketStatsRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AppColors c = AppColors::of(this);
  const int perLine = tilesPerLine();
  // For a width of 500, two per line gives tiles of (500 − 10) / 2 = 245 pixels.
  const double tileWidth = (width() - kGap * (perLine - 1)) / double(perLine);
  const QStringList names = labels();
  const QString capValue = fmtCompact(m_stats.marketCap);
  const QString capChange = fmtSignedPct(m_stats.marketCapChange24h);
  // The first tile shows the cap alone, because its change is drawn after it in its own colour and
  // font. The dominance and coin count come from `values()`.
  const QStringList shown = {capValue, fmtCompact(m_stats.volume24h), values()[2], values()[3]};
  const QFont labelFont = Fonts::ui(11.5);
  const QFont valueFont = Fonts::ui(19, QFont::Bold);
  const QFont changeFont = Fonts::ui(12, QFont::DemiBold);

  for (int i = 0; i < 4; ++i) {
    // Tile 2 with two per line falls in column 0, row 1, so it starts at y = 74 + 10 = 84.
    const QRectF tile((i % perLine) * (tileWidth + kGap), (i / perLine) * (kTileHeight + kGap), tileWidth, kTileHeight);
    p.setPen(QPen(c.text(0.06), 1));
    p.setBrush(c.surface());
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), kStatsTileRadius, kStatsTileRadius);
    const QRectF inner = tile.adjusted(kStatsPad, 12, -kStatsPad, -12);
    p.setFont(labelFont);
    p.setPen(c.secondaryText(0.5));
    const QFontMetricsF lm(labelFont), vm(valueFont);
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(names[i], lm, inner.width()));
    // The value line sits at the bottom of the padded area, and the label at its top.
    const QRectF valueLine(inner.left(), inner.bottom() - vm.height(), inner.width(), vm.height());
    p.setFont(valueFont);
    p.setPen(c.text());
    QString value = TextLines::elided(shown[i], vm, inner.width());
    p.drawText(valueLine, Qt::AlignLeft | Qt::AlignVCenter, value);
    if (i == 0) {
      // The change starts 8 pixels after the value as actually drawn, ellipsis included.
      const double used = vm.horizontalAdvance(value) + 8;
      const QFontMetricsF cm(changeFont);
      const double room = inner.width() - used;
      // When the value takes all the room, the change is left out.
      if (room > 0) {
        p.setFont(changeFont);
        // A missing change is faint; otherwise zero or more takes the up colour and a fall takes
        // the down colour.
        p.setPen(!m_stats.marketCapChange24h ? c.secondaryText(0.45) : *m_stats.marketCapChange24h >= 0 ? c.upText() : c.downText());
        p.drawText(QRectF(valueLine.left() + used, valueLine.top(), room, valueLine.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, TextLines::elided(capChange, cm, room));
      }
    }
  }
}
