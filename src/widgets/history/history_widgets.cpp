/*
 * Builds the small pieces the trade-review views share: styled texts, a retry action, tag chips,
 * side badges, a position title row, a result colour, a sheet handle, and a pressable card tile.
 * Each helper creates widgets under the given parent or returns a layout the caller adds and owns.
 */
#include "widgets/history/history_widgets.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <algorithm>

#include "services/exchange_service.h"
#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/server_text.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"

namespace HistoryWidgets {

TextLabel* text(const QString& text, double px, int weight, double alpha, QWidget* parent) {
  return TextLabel::styled(text, px, weight, alpha, parent);
}

Button* retry(const char* name, std::function<void()> action, QWidget* parent) {
  auto* b = Button::flat(MI::refresh, "Retry", [](const AppColors&) { return AppColors::accent(); }, 14, parent);
  b->setObjectName(name);
  // The action is connected with the parent as context, so it stops firing once the parent is
  // destroyed.
  QObject::connect(b, &QAbstractButton::clicked, parent, std::move(action));
  return b;
}

QHBoxLayout* tagChips(const QStringList& tags, const char* name, QWidget* parent) {
  ChipStyle s = ChipStyle::oneLook(
      {ChipLook::fixed(AppColors::accentLight()), ChipLook::tint(AppColors::accent(), 0.15), {}, QFont::DemiBold});
  s.radius = 6;
  s.fontPx = 10.5;
  s.padX = 7;
  s.padY = 3;
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  // mid(0, 4) keeps at most the first four tags; fewer, or none, are taken as they are.
  for (const QString& t : tags.mid(0, 4)) {
    auto* chip = new Chip(isolatedRun(t), s, parent);
    chip->setObjectName(name);
    // Tag texts are wrapped with isolatedRun and marked as server text, and the chips are set
    // non-interactive, so they are display only.
    chip->setServerText(true);
    chip->setInteractive(false);
    row->addWidget(chip);
  }
  row->addStretch(1);
  return row;
}

Chip* sideBadge(bool isLong, const char* name, QWidget* parent) {
  auto* badge = Chip::status(isLong ? "LONG" : "SHORT", isLong ? AppColors::up() : AppColors::down(), parent);
  badge->setObjectName(name);
  // The badge is at least 56 px wide, so LONG and SHORT badges in a list take the same width while
  // a wider one may still grow.
  badge->setFixedWidth(std::max(badge->sizeHint().width(), 56));
  return badge;
}

QHBoxLayout* positionTitle(const PositionHistoryEntry& e, double px, const char* symbolName, QWidget* parent) {
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(6);
  // The symbol is wrapped with isolatedRun before it is shown as server text.
  auto* symbol = TextLabel::server(isolatedRun(e.symbol), px, QFont::Bold, 1, parent);
  symbol->setObjectName(symbolName);
  titleRow->addWidget(symbol);
  // The leverage is shown only when positive, as a whole number followed by "x".
  if (e.leverage > 0) titleRow->addWidget(text(QString::number(*e.leverage, 'f', 0) + "x", 11, QFont::DemiBold, 0.5, parent));
  return titleRow;
}

QColor resultColor(std::optional<double> net, const AppColors& c) {
  // A missing result takes a half-alpha text colour; zero counts as up.
  if (!net) return c.text(0.5);
  return *net >= 0 ? AppColors::up() : AppColors::down();
}

void paintSheetHandle(QPainter& p, const QWidget* sheet) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(AppColors::of(sheet).text(0.2));
  // A 40 × 4 px pill, centred horizontally, 8 px from the sheet's top.
  p.drawRoundedRect(QRectF(sheet->width() / 2.0 - 20, 8, 40, 4), 2, 2);
}

Tile::Tile(ColorFn fill, ColorFn border, QWidget* parent)
    : Pressable(parent), m_fill(std::move(fill)), m_border(std::move(border)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Tile::setBorder(ColorFn border) {
  m_border = std::move(border);
  update();
}

// A tile sizes to its layout's hints; without a layout it returns an invalid size.
QSize Tile::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }
QSize Tile::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

void Tile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  paintCard(p, rect(), 12, m_fill(c), m_border(c));
  // The press highlight is painted only while the tile is enabled.
  if (isEnabled()) paintHighlight(p, c, 12);
}

}  // namespace HistoryWidgets
