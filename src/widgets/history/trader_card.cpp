/*
 * Paints a fixed-size summary card from a TradeRecap and a label, all drawn by hand in paintEvent
 * rather than with child widgets. The static formatters and the text getters build every string
 * that the painter draws, so the same texts are available without painting. paintEvent lays the
 * card out from top to bottom by moving one y offset past each band: brand row, heading, net,
 * three columns, divider and four rows. The footer is pinned to the bottom edge instead. capture
 * renders the widget into a transparent image, so the rounded corners stay clear when the card is
 * saved.
 */
#include "widgets/history/trader_card.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "material_icons.h"
#include "ui/icons.h"
#include "ui/text_lines.h"
#include "ui/theme.h"

namespace {
// Inner margin on all four sides; with kWidth at 360, the content is 304 px wide.
constexpr int kCardPad = 28;
// The height is fixed, so every band has to fit above the footer; nothing scrolls or wraps.
constexpr int kCardHeight = 440;


// Wraps the UI font. spacing is absolute letter spacing in pixels and is applied only when it is
// above 0.
QFont cardFont(double px, int weight, double spacing = 0) {
  QFont f = Fonts::ui(px, weight);
  if (spacing > 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}
}  // namespace

TraderCard::TraderCard(const TradeRecap& recap, const QString& label, QWidget* parent)
    : QWidget(parent), m_recap(recap), m_label(label) {
  setObjectName("traderCard");
  // The fixed size means capture always yields an image of kWidth by 440.
  setFixedSize(kWidth, kCardHeight);
  // The translucent background leaves the area outside the rounded rect unpainted, so the corners
  // stay transparent.
  setAttribute(Qt::WA_TranslucentBackground);
}

// Formats the absolute value and puts the sign before the dollar sign. For example, -950 gives
// "-$950.00", 1234 gives "$1.2K" and 2.5e6 gives "$2.5M". Below 1000 it shows two decimals;
// otherwise it shows one decimal with a suffix.
QString TraderCard::_money(double amount) {
  const double a = std::abs(amount);
  QString text;
  if (a >= 1e9) text = QString::number(a / 1e9, 'f', 1) + "B";
  else if (a >= 1e6) text = QString::number(a / 1e6, 'f', 1) + "M";
  else if (a >= 1e3) text = QString::number(a / 1e3, 'f', 1) + "K";
  else text = QString::number(a, 'f', 2);
  return (amount < 0 ? "-$" : "$") + text;
}

// 0 counts as positive and gives "+$0.00"; a negative amount gets no plus and keeps the minus from
// _money.
QString TraderCard::signedMoney(double amount) { return (amount >= 0 ? "+" : "") + _money(amount); }

QString TraderCard::streakText(int streak) { return QString::number(streak) + (streak == 1 ? " win" : " wins"); }

QString TraderCard::netText() const { return signedMoney(m_recap.net); }

// Rounded to a whole percent, so 2 wins out of 3 give "67%".
QString TraderCard::winRateText() const { return QString::number(m_recap.winRatePercent(), 'f', 0) + "%"; }

QList<QPair<QString, QString>> TraderCard::rows() const {
  const QString dot = QString::fromUtf8(" \u00b7 ");
  // bestTrade stays 0 when no trade won, giving "+$0.00" with no symbol, since bestSymbol is then
  // empty.
  QString best = "+" + _money(m_recap.bestTrade);
  if (!m_recap.bestSymbol.isEmpty()) best += dot + m_recap.bestSymbol;
  // mostTraded is empty only when there was no closed position; otherwise a symbol traded 12 times
  // shows the symbol, a dot and "12×".
  const QString most = m_recap.mostTraded.isEmpty()
                           ? QString::fromUtf8("\u2014")
                           : m_recap.mostTraded + dot + QString::number(m_recap.mostTradedCount) +
                                 QString::fromUtf8("\u00d7");
  return {{QString::fromUtf8("\U0001F3C6 Best trade"), best},
          {QString::fromUtf8("\u2764\uFE0F Most traded"), most},
          {QString::fromUtf8("\U0001F525 Best streak"), streakText(m_recap.bestStreak)},
          {QString::fromUtf8("\U0001F4B8 Volume"), _money(m_recap.volume)}};
}

// A premultiplied ARGB image filled with transparency keeps the rounded corners clear. The device
// pixel ratio of 1 makes the image size equal the widget's logical size.
QImage TraderCard::capture() {
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1.0);
  image.fill(Qt::transparent);
  // Only DrawChildren is passed, without DrawWindowBackground, so nothing is painted behind the
  // card's own rounded rect.
  render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

void TraderCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  // The card is shared as an image and is dark whatever the theme: its texts take the dark roles.
  const AppColors card{true};
  // Inset by half a pixel so the 1 px border lands on whole pixels instead of straddling two.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient ground(box.topLeft(), box.bottomRight());
  ground.setColorAt(0, QColor(0xFF1A1730u));
  ground.setColorAt(1, QColor(0xFF0E0C1Au));
  p.setBrush(ground);
  p.setPen(QPen(AppColors::withAlpha(Qt::white, 0.08), 1));
  p.drawRoundedRect(box, 24, 24);

  // y is the only layout state: each band draws at y, then adds its own height and the gap below
  // it.
  const double left = kCardPad;
  const double right = width() - kCardPad;
  const double w = right - left;
  double y = kCardPad;

  // Brand row.
  const QRectF logo(left, y, 34, 34);
  QLinearGradient logoFill(logo.topLeft(), logo.topRight());
  logoFill.setColorAt(0, QColor(0xFF6C63FFu));
  logoFill.setColorAt(1, QColor(0xFF9B5CFFu));
  p.setPen(Qt::NoPen);
  p.setBrush(logoFill);
  p.drawRoundedRect(logo, 9, 9);
  Icons::paint(p, logo, MI::show_chart, Qt::white, 20);
  p.setPen(card.text());
  p.setFont(cardFont(15, QFont::Black, 3));
  p.drawText(QRectF(logo.right() + 10, y, 140, 34), Qt::AlignLeft | Qt::AlignVCenter, "TAVLEN");
  p.setPen(card.secondaryText(0.5));
  const QFont labelFont = cardFont(11.5, QFont::Normal);
  p.setFont(labelFont);
  // The label shares the row with the brand, starting 190 px in. It is right-aligned and elided to
  // the remaining 114 px (304 − 190).
  p.drawText(QRectF(left + 190, y, w - 190, 34), Qt::AlignRight | Qt::AlignVCenter,
             TextLines::elided(m_label, QFontMetricsF(labelFont), w - 190));
  // Moves past the 34 px logo and a 26 px gap.
  y += 34 + 26;

  p.setPen(card.secondaryText(0.5));
  p.setFont(cardFont(11, QFont::Bold, 1.6));
  p.drawText(QRectF(left, y, w, 16), Qt::AlignLeft | Qt::AlignVCenter, "NET REALIZED P&L");
  y += 16 + 6;

  // The net, painted with its gradient.
  const QFont netFont = cardFont(42, QFont::Black);
  const QFontMetricsF nm(netFont);
  QPainterPath netPath;
  // The net is drawn as a path so that its gradient spans exactly the text's bounding box. y plus
  // the ascent sets the baseline, so the tops of the glyphs sit near y.
  netPath.addText(left, y + nm.ascent(), netFont, netText());
  const QRectF netBox = netPath.boundingRect();
  QLinearGradient netFill(netBox.topLeft(), netBox.topRight());
  // 0 counts as positive, matching the plus sign that netText gives it.
  const bool positive = m_recap.net >= 0;
  netFill.setColorAt(0, positive ? QColor(0xFF11998Eu) : QColor(0xFFEB3349u));
  netFill.setColorAt(1, positive ? QColor(0xFF38EF7Du) : QColor(0xFFF45C43u));
  p.fillPath(netPath, netFill);
  // Advances by the font's full height rather than the path's box, so the band below does not move
  // with the digits drawn.
  y += nm.height() + 18;

  // Three equal columns.
  const QList<QPair<QString, QString>> columns{
      {winRateText(), "WIN RATE"},
      {QString::number(m_recap.trades), "TRADES"},
      {QString::number(m_recap.wins) + " / " + QString::number(m_recap.losses), "W / L"}};
  // Each column takes a third of the content width, about 101 px; the value sits above its caption
  // within a 48 px band.
  const double colW = w / 3;
  for (int i = 0; i < 3; ++i) {
    const QRectF col(left + i * colW, y, colW, 48);
    p.setPen(card.text());
    p.setFont(cardFont(22, QFont::Black));
    p.drawText(QRectF(col.left(), col.top(), col.width(), 30), Qt::AlignLeft | Qt::AlignVCenter, columns[i].first);
    p.setPen(card.secondaryText(0.5));
    p.setFont(cardFont(9.5, QFont::Bold, 1.2));
    p.drawText(QRectF(col.left(), col.top() + 32, col.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
               columns[i].second);
  }
  y += 48 + 20;

  // A 1 px divider at low white alpha; y then moves past it and a 14 px gap.
  p.fillRect(QRectF(left, y, w, 1), AppColors::withAlpha(Qt::white, 0.08));
  y += 1 + 14;

  const QFont rowLabel = cardFont(13.5, QFont::Normal);
  const QFont rowValue = cardFont(13.5, QFont::Bold);
  for (const auto& [label, value] : rows()) {
    p.setPen(card.secondaryText(0.75));
    p.setFont(rowLabel);
    p.drawText(QRectF(left, y, w * 0.5, 30), Qt::AlignLeft | Qt::AlignVCenter, label);
    p.setPen(card.text());
    p.setFont(rowValue);
    // The value is right-aligned and elided to 60% of the width (about 182 px), so a long symbol
    // is shortened rather than spilling over the label.
    p.drawText(QRectF(left + w * 0.4, y, w * 0.6, 30), Qt::AlignRight | Qt::AlignVCenter,
               TextLines::elided(value, QFontMetricsF(rowValue), w * 0.6));
    y += 30;
  }

  p.setPen(card.secondaryText(0.4));
  p.setFont(cardFont(11, QFont::Normal));
  // Placed from the bottom edge rather than from y, so the footer stays put however much space the
  // bands above took.
  p.drawText(QRectF(left, height() - kCardPad - 16, w, 16), Qt::AlignCenter, "Track & trade smarter with Tavlen");
}
