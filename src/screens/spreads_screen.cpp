/*
 * The exchange spreads screen has two tabs: gaps in price for one coin between two venues, and the
 * toman premium. The constructor builds both tabs once, puts each inside a LoadPane, and starts a
 * ShownTimer that reloads silently every 20 seconds. _load reads the spreads and the premium side
 * by side into m_spreads and m_premium, and render fills both tabs from whatever those last held.
 * Only the selected tab's pane is visible. The spreads tab keeps one SpreadRow per gap, keyed by
 * symbol and both venues, and a row builds its card again only when its figures change.
 */
#include "screens/spreads_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "services/number_text.h"
#include "ui/server_text.h"
#include "ui/shown_timer.h"
#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "widgets/common/color_dot.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/kit/chip.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/page_column.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page_header.h"
#include "widgets/common/pull_to_refresh.h"
#include "ui/tool_tip.h"

namespace {

// Period of the silent poll: 20 seconds.
constexpr int kSpreadsRefreshMs = 20000;
// The column is never wider than this; the stretches on both sides centre it in wider windows.
constexpr int kSpreadsMaxWidth = 780;
constexpr int kTopMargin = 8;
constexpr int kCardGap = 8;
// Length and travel of the FadeSlideIn that a new row's first card plays.
constexpr int kEntranceMs = 380;
constexpr double kEntranceDistance = 14;
// The track and the filled bar share this height and corner radius.
constexpr int kBarHeight = 9;
constexpr double kBarRadius = 5;

const QString kCaveat = QStringLiteral(
    "These are last traded prices, not order books — a gap is a reason to look, not a fill you can take. "
    "Moving coins between exchanges takes minutes, by which time it has usually closed, so acting on one "
    "means already holding balances on both venues. A wide gap most often means a suspended withdrawal or a "
    "book too thin to trade.");
const QString kPremiumWhy = QStringLiteral(
    "Wallex quotes USDT in toman. Comparing that against what USDT is worth everywhere else gives the "
    "premium on the rial — how much extra a dollar costs here.");
const QString kPremiumKind = QStringLiteral(
    "This is a different kind of number from the exchange table. Those gaps are basis points and close within "
    "minutes; this one is structural, moves in whole percent, and no amount of trading on this app will close "
    "it. It is worth watching for what it says about the currency, not as a trade.");

using ColorFn = std::function<QColor(const AppColors&)>;

// Returns a colour function, not a colour, so each paint reads the current theme.
ColorFn textAt(double alpha) {
  return [alpha](const AppColors& c) { return c.text(alpha); };
}

// A rounded card with a fill and a one-pixel border, both read from the theme at paint time.
class Panel : public QWidget {
 public:
  Panel(ColorFn fill, ColorFn border, double radius, QWidget* parent = nullptr)
      : QWidget(parent), m_fill(std::move(fill)), m_border(std::move(border)), m_radius(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    p.setPen(QPen(m_border(c), 1));
    p.setBrush(m_fill(c));
    // Inset by half a pixel so the one-pixel pen falls wholly inside the widget instead of being
    // cut at its edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
  }

 private:
  ColorFn m_fill;
  ColorFn m_border;
  double m_radius;
};

// The track and the red-and-green bar of one row.
class FeeBar : public QWidget {
 public:
  FeeBar(FeeBarShape shape, QWidget* parent) : QWidget(parent), m_shape(shape) {
    setObjectName("feeBar");
    setFixedHeight(kBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  const FeeBarShape& shape() const { return m_shape; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    const QRectF track = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(c.text(0.06));
    p.drawRoundedRect(track, kBarRadius, kBarRadius);

    // Bar width is track width times length, and FeeBarShape::of keeps length between 0.02 and 1.
    // The smallest gap still shows a sliver, and the widest fills the track.
    const QRectF bar(0, 0, track.width() * m_shape.length, track.height());
    QPainterPath clip;
    clip.addRoundedRect(bar, kBarRadius, kBarRadius);
    // Clipping to the rounded bar rounds the outer ends of both fills while the red-to-green join
    // stays square.
    p.setClipPath(clip);
    // Green is drawn only while fees take less than the whole gap. A feeShare of 1 paints the
    // whole bar red.
    const bool green = m_shape.feeShare < 1;
    const double total = m_shape.redWeight + (green ? m_shape.greenWeight : 0);
    // Example: feeShare 0.25 gives weights 250 and 750, so red takes a quarter of the bar. Each
    // weight is at least 1, so total is never zero.
    const double redWidth = bar.width() * m_shape.redWeight / total;
    p.fillRect(QRectF(0, 0, redWidth, bar.height()), AppColors::withAlpha(AppColors::down(), 0.55));
    if (green) p.fillRect(QRectF(redWidth, 0, bar.width() - redWidth, bar.height()), AppColors::up());
  }

 private:
  FeeBarShape m_shape;
};

// Wrapped text with a line height (a paragraph).
ElidedLabel* paragraph(const QString& s, double px, double alpha, double lineHeight, QWidget* parent) {
  // Up to 1000 lines, so a long paragraph wraps instead of being cut short.
  auto* l = ElidedLabel::styled(s, px, QFont::Normal, textAt(alpha), parent);
  l->setMaxLines(1000);
  l->setLineHeight(lineHeight);
  return l;
}

// Selected filter chips are tinted with the accent; unselected ones sit on the surface colour with
// faint text.
ChipStyle filterChipStyle() {
  ChipStyle s;
  s.radius = 9;
  s.fontPx = 12;
  s.height = 32;
  s.selected = {[](const AppColors& c) { return c.text(); },
                [](const AppColors&) { return AppColors::withAlpha(AppColors::accent(), 0.15); },
                [](const AppColors&) { return AppColors::withAlpha(AppColors::accent(), 0.5); }, QFont::DemiBold};
  s.normal = {textAt(0.55), [](const AppColors& c) { return c.surface(); }, textAt(0.07), QFont::Normal};
  return s;
}

// The selected tab is white text on the accent. Unselected tabs set only their text colour and
// leave the other colour functions empty.
ChipStyle tabChipStyle() {
  ChipStyle s;
  s.radius = 8;
  s.fontPx = 13;
  s.padX = 14;
  s.padY = 8;
  s.selected = {[](const AppColors&) { return QColor(Qt::white); },
                [](const AppColors&) { return AppColors::accent(); }, {}, QFont::DemiBold};
  s.normal = {textAt(0.5), {}, {}, QFont::Normal};
  return s;
}

// A figure over its label, one column of the summary or the premium card.
QWidget* figure(const QString& value, double px, ColorFn color, const QString& caption, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(3);
  auto* v = ElidedLabel::styled(value, px, QFont::Bold, std::move(color), box);
  v->setObjectName("figure");
  auto* l = ElidedLabel::styled(caption, 10, QFont::Normal, textAt(0.45), box);
  l->setObjectName("figureLabel");
  lay->addWidget(v);
  lay->addWidget(l);
  return box;
}

QWidget* message(char16_t icon, const QString& s, QWidget* parent) {
  EmptyMessage::Look look;
  look.iconPx = 38;
  look.iconAlpha = 0.2;
  look.textPx = 13;
  look.textAlpha = 0.5;
  auto* m = new EmptyMessage(icon, {}, s, look, parent);
  m->setObjectName("spreadsMessage");
  return m;
}

// A gap that survives fees gets a green-tinted border and a green net figure; any other gap is
// drawn in neutral tones.
QWidget* spreadCard(const MarketSpread& s, double widest, QWidget* parent) {
  const bool survives = s.survivesFees();
  auto* card = new Panel([](const AppColors& c) { return c.surface(); },
                         survives ? ColorFn([](const AppColors&) { return AppColors::withAlpha(AppColors::up(), 0.25); })
                                  : textAt(0.06),
                         12, parent);
  card->setObjectName("spreadCard");
  card->setAccessibleName(isolatedRun(s.symbol));
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(14, 12, 14, 12);
  lay->setSpacing(10);

  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  auto* symbol = ElidedLabel::styled(isolatedRun(s.symbol), 14, QFont::Bold, textAt(1), card);
  symbol->setObjectName("spreadSymbol");
  symbol->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  head->addWidget(symbol);
  if (s.persistent) {
    auto* clock = new GlyphView(MI::schedule, 11, 0.35, card);
    clock->setObjectName("persistentMark");
    clock->setAttribute(Qt::WA_TransparentForMouseEvents, false);  // it carries a tooltip
    setPlainToolTip(clock, "Held across several checks");
    head->addWidget(clock);
  }
  head->addStretch(1);
  auto* net =
      ElidedLabel::styled(SpreadsScreen::netPercent(s.netSpread), 15, QFont::Bold,
                          survives ? ColorFn([](const AppColors&) { return AppColors::up(); }) : textAt(0.45), card);
  net->setObjectName("spreadNet");
  net->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  head->addWidget(net);
  lay->addLayout(head);

  // With right set, the stretch comes first, so dot, name and price line up at the card's right
  // edge. On the left, the price is indented 12 px (6 px dot plus 6 px spacing) to sit under the
  // name.
  auto venue = [card](const QString& verb, const QString& slug, double price, QColor dot, bool right) {
    auto* box = new QWidget(card);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* name = ElidedLabel::styled(verb + SpreadsScreen::_venueName(slug), 11, QFont::DemiBold, textAt(0.75), box);
    name->setObjectName(right ? "sellVenue" : "buyVenue");
    name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (right) line->addStretch(1);
    line->addWidget(new ColorDot(dot, 6, box), 0, Qt::AlignVCenter);
    line->addWidget(name);
    if (!right) line->addStretch(1);
    rows->addLayout(line);
    auto* priceLine = new QHBoxLayout;
    priceLine->setContentsMargins(right ? 0 : 12, 0, 0, 0);
    auto* p = ElidedLabel::styled(SpreadsScreen::_price(price), 11, QFont::Normal, textAt(0.5), box);
    p->setObjectName(right ? "sellPrice" : "buyPrice");
    p->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (right) priceLine->addStretch(1);
    priceLine->addWidget(p);
    if (!right) priceLine->addStretch(1);
    rows->addLayout(priceLine);
    return box;
  };
  auto* venues = new QHBoxLayout;
  venues->setSpacing(8);
  venues->addWidget(venue("buy ", s.buyVenue, s.buyPrice, AppColors::accent(), false), 1);
  venues->addWidget(new GlyphView(MI::arrow_forward, 13, 0.3, card), 0, Qt::AlignVCenter);
  venues->addWidget(venue("sell ", s.sellVenue, s.sellPrice, AppColors::up(), true), 1);
  lay->addLayout(venues);

  // Shaped against the widest gross gap in the whole list, so bar lengths compare across cards and
  // filters.
  lay->addWidget(new FeeBar(FeeBarShape::of(s.grossSpread, s.netSpread, widest), card));

  // Example: gross 0.0123 and net 0.0050 read "1.23% gap · 0.73% fees". A missing thinnest volume
  // shows NumberText::kNoFigure.
  const double gap = s.grossSpread * 100;
  const double fees = gap - s.netSpread * 100;
  auto* detail = ElidedLabel::styled(QString::number(gap, 'f', 2) + "% gap · " + QString::number(fees, 'f', 2) +
                                         "% fees · " + (s.thinnestVolume ? SpreadsScreen::_money(*s.thinnestVolume) : NumberText::kNoFigure) + " thinnest book",
                                     10, QFont::Normal, textAt(0.4), card);
  detail->setObjectName("spreadDetail");
  lay->addWidget(detail);
  return card;
}

}  // namespace

// One row of the list: the card of one gap between two venues. The row stays while the gap is
// listed; its card is drawn again only when the figures changed.
class SpreadRow : public QWidget {
 public:
  // entrance decides whether this row's first card fades and slides in.
  SpreadRow(bool entrance, QWidget* parent) : QWidget(parent), m_entrance(entrance) {
    m_lay = new QVBoxLayout(this);
    m_lay->setContentsMargins(0, 0, 0, 0);
  }
  void set(const MarketSpread& s, double widest) {
    // Nothing is rebuilt when the figures and the widest gap are unchanged. A new widest gap
    // elsewhere changes every bar's length, so it rebuilds every row.
    if (m_card && same(s, m_shown) && widest == m_widest) return;
    m_shown = s;
    m_widest = widest;
    // The card shown before is dropped before its replacement is added, so the row holds one card
    // at a time.
    if (m_card) dropLater(m_lay, m_card);
    QWidget* card = spreadCard(s, widest, this);
    // Only the first card of a new row enters; a refresh of its figures does not play it again.
    m_card = std::exchange(m_entrance, false) ? new FadeSlideIn(card, 0, kEntranceMs, kEntranceDistance, this) : card;
    m_lay->addWidget(m_card);
  }

 private:
  // Compares every field exactly, doubles included, so any change in price redraws the card.
  static bool same(const MarketSpread& a, const MarketSpread& b) {
    return a.symbol == b.symbol && a.buyVenue == b.buyVenue && a.buyPrice == b.buyPrice && a.sellVenue == b.sellVenue &&
           a.sellPrice == b.sellPrice && a.grossSpread == b.grossSpread && a.netSpread == b.netSpread &&
           a.persistent == b.persistent && a.thinnestVolume == b.thinnestVolume;
  }
  QVBoxLayout* m_lay;
  bool m_entrance;
  QWidget* m_card = nullptr;
  MarketSpread m_shown;
  double m_widest = 0;
};

// ---- figures

FeeBarShape FeeBarShape::of(double gross, double net, double widest) {
  FeeBarShape s;
  // Example: gross 0.004 against widest 0.02 gives 0.2. A widest of 0 or less divides by 1
  // instead.
  s.length = std::clamp(gross / (widest > 0 ? widest : 1.0), 0.02, 1.0);
  // Example: gross 0.01 and net 0.004 give 0.6. A negative net pushes the share past 1, which is
  // clamped to 1. A gross of 0 or less counts as all fees.
  s.feeShare = gross <= 0 ? 1.0 : std::clamp((gross - net) / gross, 0.0, 1.0);
  // Weights are per mille, rounded and kept at 1 or more, so neither side's weight is ever zero.
  s.redWeight = std::clamp(int(std::round(s.feeShare * 1000)), 1, 1000);
  s.greenWeight = std::clamp(int(std::round((1 - s.feeShare) * 1000)), 1, 1000);
  return s;
}

// A dollar dearer than the world price reads in the down colour, a cheaper one in the up colour,
// and a flat one neutral.
QColor PremiumFigures::color(const AppColors& c) const {
  if (flat) return c.text(0.55);
  return above ? AppColors::down() : AppColors::up();
}

PremiumFigures PremiumFigures::of(double p) {
  PremiumFigures f;
  // Flat below half a hundredth of a percent either way.
  f.flat = std::fabs(p) < 0.005;
  f.above = p > 0;
  // A plus sign is added only for positive values, and negatives bring their own minus: 12.3456
  // gives "+12.35%" and -3.1 gives "-3.10%".
  f.figure = (p > 0 ? "+" : "") + QString::number(p, 'f', 2) + "%";
  f.caption = f.flat ? "in line with the world price"
                     : (p > 0 ? "more than the world price" : "less than the world price");
  return f;
}

// Filter::all falls out of the switch to "All".
QString SpreadsScreen::filterLabel(Filter filter) {
  switch (filter) {
    case Filter::lasting: return "Lasting";
    case Filter::worthwhile: return "Survives fees";
    case Filter::all: break;
  }
  return "All";
}

// The listed slugs get their display names, and any other slug is shown through isolatedRun.
QString SpreadsScreen::_venueName(const QString& slug) {
  if (slug == "binance") return "Binance";
  if (slug == "okx") return "OKX";
  if (slug == "kucoin") return "KuCoin";
  if (slug == "gate") return "Gate";
  if (slug == "mexc") return "MEXC";
  return isolatedRun(slug);
}

// Precision grows as the price shrinks: 64250.5 gives "64250.50", 1.5 gives "1.5000", 0.0123 gives
// "0.012300". Anything below 0.0001, zero and negatives included, takes the exponent form.
QString SpreadsScreen::_price(double v) {
  if (v >= 1000) return QString::number(v, 'f', 2);
  if (v >= 1) return QString::number(v, 'f', 4);
  if (v >= 0.0001) return QString::number(v, 'f', 6);
  // The exponent without padding or a leading zero: 1.23e-5, 0.00e+0.
  QString s = QString::number(v, 'e', 2);
  // Static, so it is compiled once. It keeps the sign and removes leading zeros from the exponent.
  static const QRegularExpression exponent("e([+-])0*(\\d)");
  s.replace(exponent, "e\\1\\2");
  return s;
}

// Example: 2,500,000 gives "$2.5M", 12,345 gives "$12k", and 950 gives "$950".
QString SpreadsScreen::_money(double v) {
  if (v >= 1e9) return "$" + QString::number(v / 1e9, 'f', 1) + "B";
  if (v >= 1e6) return "$" + QString::number(v / 1e6, 'f', 1) + "M";
  if (v >= 1000) return "$" + QString::number(v / 1000, 'f', 0) + "k";
  return "$" + QString::number(v, 'f', 0);
}

// Example: 0.0042 gives "+0.42%". Zero also gets a plus sign.
QString SpreadsScreen::netPercent(double netSpread) {
  const double pct = netSpread * 100;
  return (pct >= 0 ? "+" : "") + QString::number(pct, 'f', 2) + "%";
}

// ---- the screen

SpreadsScreen::SpreadsScreen(QWidget* parent) : Page(parent) {
  setObjectName("spreadsScreen");
  PageHeader::Options header;
  header.subtitle = "The same coin, priced differently, after costs";
  QVBoxLayout* lay = columnUnder(new PageHeader("Exchange spreads", header, this));

  // Two tab chips: index 0 is the spreads tab, index 1 the premium tab. Each click passes its
  // index to selectTab.
  m_tabs = new ChipRow(6, this);
  m_tabs->setObjectName("spreadsTabs");
  QList<Chip*> tabs;
  for (int i = 0; i < 2; ++i) {
    auto* chip = new Chip(i == 0 ? "Spreads" : "Toman premium", tabChipStyle());
    chip->setObjectName("tabChip");
    connect(chip, &QAbstractButton::clicked, this, [this, i] { selectTab(i); });
    tabs.append(chip);
  }
  m_tabs->setChips(tabs);
  lay->addWidget(m_tabs);
  lay->addSpacing(8);

  // The body's horizontal layout puts the width-capped column between two stretches.
  m_scroll = PageColumn::scrollArea();
  m_scroll->setObjectName("spreadsContent");
  m_body = new QWidget;
  m_body->setObjectName("spreadsBody");
  auto* outer = new QHBoxLayout(m_body);
  auto* column = new QWidget(m_body);
  column->setMaximumWidth(kSpreadsMaxWidth);
  outer->addStretch(0);
  outer->addWidget(column, 1);
  outer->addStretch(0);
  auto* panes = new QVBoxLayout(column);
  panes->setContentsMargins(0, 0, 0, 0);
  LoadPane::Look look;
  look.margins = {0, 40, 0, 0};
  look.prefix = "spreads";
  look.spinnerDiameter = 22;
  look.spinnerStroke = 2.5;
  look.icon = MI::compare_arrows;
  // Both panes share one look except for the icon. Their Retry runs a non-silent load, which shows
  // the loading state at once.
  m_spreadsPane = new LoadPane(buildSpreadsTab(), [this] { _load(false); }, look, column);
  m_spreadsPane->setObjectName("spreadsPane");
  look.icon = MI::currency_exchange;
  m_premiumPane = new LoadPane(buildPremiumTab(), [this] { _load(false); }, look, column);
  m_premiumPane->setObjectName("premiumPane");
  panes->addWidget(m_spreadsPane);
  panes->addWidget(m_premiumPane);
  panes->addStretch(1);
  PageColumn::replace(m_scroll, m_body);
  // A pull waits for a silent load, so the content stays in place while it runs.
  m_pull = new PullToRefresh(m_scroll, [this]() -> QCoro::Task<> { return _load(true); }, this);
  lay->addWidget(m_pull, 1);

  // Polls m_spreads with silent loads every kSpreadsRefreshMs.
  m_timer = new ShownTimer(this, kSpreadsRefreshMs);
  m_timer->poll(m_spreads, [this] { _load(true); });
  m_timer->start();

  // Margins and fonts are set before the first render. The panes show their state before the first
  // load begins.
  applyWidthClass();
  render();
  _load(false);
}

void SpreadsScreen::selectTab(int tab) {
  // Out-of-range indexes are clamped to the two tabs. Choosing the current tab returns early, so
  // the entrance does not replay.
  tab = std::clamp(tab, 0, 1);
  if (tab == m_tab) return;
  m_tab = tab;
  // The spreads tab's cards play their entrance again.
  m_cardsShown = 0;
  // Clearing the rows means every card of the next render comes from a new row, and with
  // m_cardsShown at 0 each one enters.
  m_cards.clear(m_cardsLayout);
  render();
}

void SpreadsScreen::selectFilter(Filter filter) {
  if (filter == m_filter) return;
  m_filter = filter;
  render();
}

// Empty until a list has loaded. Otherwise the rows the current filter keeps, in the order they
// were read.
QList<MarketSpread> SpreadsScreen::visibleSpreads() const {
  QList<MarketSpread> out;
  if (!m_spreads.lastValue()) return out;
  for (const MarketSpread& s : *m_spreads.lastValue()) {
    if (m_filter == Filter::lasting && !s.persistent) continue;
    if (m_filter == Filter::worthwhile && !s.survivesFees()) continue;
    out.append(s);
  }
  return out;
}

// Counts the whole list whatever the selected filter: every row for all, persistent rows for
// lasting, rows that survive fees for worthwhile.
int SpreadsScreen::countFor(Filter filter) const {
  const QList<MarketSpread>* all = m_spreads.lastValue();
  if (!all) return 0;
  return int(std::count_if(all->begin(), all->end(), [filter](const MarketSpread& s) {
    return filter == Filter::all || (filter == Filter::lasting ? s.persistent : s.survivesFees());
  }));
}

// 0 when nothing has loaded; FeeBarShape::of treats that as 1.
double SpreadsScreen::widestGross() const {
  double widest = 0;
  if (const QList<MarketSpread>* all = m_spreads.lastValue())
    for (const MarketSpread& s : *all) widest = std::max(widest, s.grossSpread);
  return widest;
}

QCoro::Task<> SpreadsScreen::_load(bool silent) {
  QPointer<SpreadsScreen> self(this);
  // Both halves share one number: the two always come from the same load.
  const int generation = m_spreads.begin();
  // The premium's own generation is not kept: the spreads' generation decides for both halves.
  m_premium.begin();
  if (!silent) render();
  // The client lives in this frame: the load may outlast the screen.
  SpreadService service;
  std::optional<JsonRead::Rows<MarketSpread>> spreads;
  std::optional<std::optional<TomanPremium>> premium;
  try {
    // Both requests are under way before either is awaited.
    auto rows = service.spreads();
    auto toman = service.tomanPremium();
    spreads = co_await rows;
    premium = co_await toman;
  } catch (...) {
    spreads.reset();
    premium.reset();
  }
  // A destroyed screen, or a load outdated by a newer one, drops the answers without touching
  // state.
  if (!self || !m_spreads.isCurrent(generation)) co_return;
  // A failed read keeps the rows read before, and fails only a list that never loaded. The premium
  // is a rate of the moment: one that cannot be read is cleared, so the tab says it failed (with
  // Retry) rather than go on showing the last rate as if it were live.
  if (spreads)
    m_spreads.succeed(std::move(*spreads));
  else
    m_spreads.fail(kUnreachable);
  // The outer optional says whether the read answered, and the inner one whether a rate exists; an
  // empty inner one shows the "No rate yet" message.
  if (premium) {
    m_premium.succeed(std::move(*premium));
  } else {
    m_premium.failForgetting(kUnreachable);
  }
  // Tests and listeners hear loaded only after the answers have been rendered.
  render();
  Q_EMIT loaded();
}

// Both tabs are filled from the last values even while one is hidden, so switching tabs needs no
// read.
void SpreadsScreen::render() {
  const QList<Chip*> tabs = m_tabs->chips();
  for (int i = 0; i < tabs.size(); ++i) tabs[i]->setSelected(i == m_tab);
  if (const JsonRead::Rows<MarketSpread>* all = m_spreads.lastValue()) renderSpreads(*all);
  if (const std::optional<TomanPremium>* premium = m_premium.lastValue()) renderPremium(*premium);
  m_spreadsPane->show(m_spreads);
  m_premiumPane->show(m_premium);
  m_spreadsPane->setVisible(m_tab == 0);
  m_premiumPane->setVisible(m_tab == 1);
}

// The body's bottom margin is kept as it is; only the gutters and top margin follow the width
// class. Summary figures are 17 or 20 px, and the premium figure 34 or 42 px.
void SpreadsScreen::applyWidthClass() {
  const int g = PageHeader::gutter(this);
  m_tabs->setMargins(QMargins(g, 0, g, 0));
  m_body->layout()->setContentsMargins(g, kTopMargin, g, m_body->layout()->contentsMargins().bottom());
  const bool small = PageHeader::narrowWindow(this);
  for (ElidedLabel* figure : std::as_const(m_summary)) figure->setFont(Fonts::ui(small ? 17 : 20, QFont::Bold));
  m_premiumFigure->setFont(Fonts::ui(small ? 34 : 42, QFont::Bold));
}

QWidget* SpreadsScreen::buildSpreadsTab() {
  auto* column = new QWidget;
  auto* lay = new QVBoxLayout(column);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);

  // The summary always counts the whole list, whatever the filter.
  auto* summary = new Panel([](const AppColors& c) { return c.surface(); }, textAt(0.06), 12, column);
  summary->setObjectName("spreadsSummary");
  auto* cols = new QHBoxLayout(summary);
  cols->setContentsMargins(14, 14, 14, 14);
  cols->setSpacing(12);
  // Fixed order: renderSpreads writes index 0 as the count, 1 as the widest gap, 2 as the
  // survivors.
  for (const char* caption : {"pairs disagree", "widest gap", "survive fees"}) {
    QWidget* box = figure({}, 20, textAt(1), caption, summary);
    m_summary << box->findChild<ElidedLabel*>("figure");
    cols->addWidget(box, 1);
  }
  lay->addWidget(summary);
  lay->addSpacing(12);

  m_filterChips = new ChipRow(8, column);
  m_filterChips->setObjectName("filterChips");
  m_filterChips->setFixedHeight(32);
  QList<Chip*> filterChips;
  for (Filter f : {Filter::all, Filter::lasting, Filter::worthwhile}) {
    auto* chip = new Chip(filterLabel(f), filterChipStyle());
    chip->setObjectName("filterChip");
    connect(chip, &QAbstractButton::clicked, this, [this, f] { selectFilter(f); });
    filterChips.append(chip);
  }
  m_filterChips->setChips(filterChips);
  lay->addWidget(m_filterChips);
  lay->addSpacing(12);
  m_leftOut = LoadViews::leftOutLine(column, "spreads");
  lay->addWidget(m_leftOut.view);

  // Both messages start hidden; renderSpreads decides which one, if either, shows.
  auto messageBox = [&](const QString& why) {
    auto* box = new QWidget(column);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 28, 0, 28);
    l->addWidget(message(MI::compare_arrows, why, box));
    box->hide();
    lay->addWidget(box);
    return box;
  };
  m_noMatch = messageBox("Nothing matches this filter right now.");
  m_allAgree = messageBox("Every liquid venue agrees. That is the normal state.");

  // The layout in which m_cards keeps one SpreadRow per visible gap.
  m_cardsLayout = new QVBoxLayout;
  m_cardsLayout->setContentsMargins(0, 0, 0, 0);
  m_cardsLayout->setSpacing(kCardGap);
  lay->addLayout(m_cardsLayout);
  lay->addSpacing(kCardGap + 8);
  auto* caveat = paragraph(kCaveat, 10, 0.32, 1.5, column);
  caveat->setObjectName("spreadsCaveat");
  lay->addWidget(caveat);
  lay->addStretch(1);
  return column;
}

void SpreadsScreen::renderSpreads(const JsonRead::Rows<MarketSpread>& all) {
  const int survive = countFor(Filter::worthwhile);
  m_summary[0]->setText(QString::number(all.size()));
  m_summary[1]->setText(QString::number(widestGross() * 100, 'f', 2) + "%");
  m_summary[2]->setText(QString::number(survive));
  // The survivors figure turns green only when at least one gap survives fees.
  m_summary[2]->setColor(survive > 0 ? ColorFn([](const AppColors&) { return AppColors::up(); }) : textAt(0.4));
  const QList<Chip*> chips = m_filterChips->chips();
  // Same order as the chips built in buildSpreadsTab, so chip i pairs with filters[i].
  const Filter filters[] = {Filter::all, Filter::lasting, Filter::worthwhile};
  for (int i = 0; i < chips.size(); ++i) {
    chips[i]->setLabel(filterLabel(filters[i]) + " · " + QString::number(countFor(filters[i])));
    chips[i]->setSelected(filters[i] == m_filter);
  }

  m_leftOut.show(all.leftOut, "pair", "pairs");
  const QList<MarketSpread> visible = visibleSpreads();
  // Shown only when the list holds gaps but the filter hides all of them.
  m_noMatch->setVisible(visible.isEmpty() && !all.isEmpty());
  // Never "every venue agrees" over pairs that could not be read.
  m_allAgree->setVisible(visible.isEmpty() && all.isEmpty() && all.whole());
  const double widest = widestGross();
  // A new row plays its entrance when its position, counting rows already held plus rows made
  // earlier in this sync, is at or past m_cardsShown. After a tab switch that is 0, so every row
  // enters.
  int made = 0;
  m_cards.syncWith(
      visible, m_cardsLayout, 0,
      [](const MarketSpread& s) { return s.symbol + QChar(0x1f) + s.buyVenue + QChar(0x1f) + s.sellVenue; },
      [this, &made] { return new SpreadRow(m_cards.rows().size() + made++ >= m_cardsShown, m_cardsLayout->parentWidget()); },
      [widest](SpreadRow* row, const MarketSpread& s) { row->set(s, widest); });
  // Never shrinks here, so a filter that hides rows and then shows them again does not replay
  // entrances for positions already reached.
  m_cardsShown = std::max(m_cardsShown, int(visible.size()));
}

QWidget* SpreadsScreen::buildPremiumTab() {
  auto* column = new QWidget;
  auto* lay = new QVBoxLayout(column);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  m_noRate = new QWidget(column);
  auto* noRate = new QVBoxLayout(m_noRate);
  noRate->setContentsMargins(0, 40, 0, 0);
  noRate->addWidget(message(MI::currency_exchange, "No rate yet. Wallex has not been read since the service started.", m_noRate));
  lay->addWidget(m_noRate);

  auto* card = new Panel([](const AppColors& c) { return c.surface(); }, textAt(0.06), 14, column);
  card->setObjectName("premiumCard");
  m_premiumCard = card;
  auto* inner = new QVBoxLayout(card);
  inner->setContentsMargins(18, 18, 18, 18);
  inner->setSpacing(0);
  inner->addWidget(ElidedLabel::styled("What a dollar costs on Wallex", 12, QFont::Normal, textAt(0.55), card));
  inner->addSpacing(6);
  m_premiumFigure = ElidedLabel::styled({}, 42, QFont::Bold, textAt(0.55), card);
  m_premiumFigure->setObjectName("premiumFigure");
  inner->addWidget(m_premiumFigure);
  inner->addSpacing(2);
  m_premiumCaption = ElidedLabel::styled({}, 12, QFont::Normal, textAt(0.45), card);
  m_premiumCaption->setObjectName("premiumCaption");
  inner->addWidget(m_premiumCaption);
  inner->addSpacing(14);
  auto* divider = new Panel(textAt(0.06), textAt(0.06), 0, card);
  divider->setFixedHeight(1);
  inner->addWidget(divider);
  inner->addSpacing(14);
  auto* cols = new QHBoxLayout;
  cols->setSpacing(12);
  QWidget* rate = figure({}, 15, textAt(1), "toman per dollar, Wallex", card);
  QWidget* usdt = figure({}, 15, textAt(1), "USDT worldwide", card);
  // The value labels are found by their "figure" name.
  m_premiumRate = rate->findChild<ElidedLabel*>("figure");
  m_premiumUsdt = usdt->findChild<ElidedLabel*>("figure");
  cols->addWidget(rate, 1);
  cols->addWidget(usdt, 1);
  inner->addLayout(cols);
  lay->addWidget(card);
  lay->addSpacing(12);

  auto* why = new Panel([](const AppColors& c) { return AppColors::withAlpha(c.surface(), 0.5); }, textAt(0.05), 12, column);
  why->setObjectName("premiumExplanation");
  m_premiumWhy = why;
  auto* words = new QVBoxLayout(why);
  words->setContentsMargins(16, 14, 16, 14);
  words->setSpacing(10);
  words->addWidget(paragraph(kPremiumWhy, 11, 0.45, 1.6, why));
  words->addWidget(paragraph(kPremiumKind, 11, 0.45, 1.6, why));
  lay->addWidget(why);
  lay->addStretch(1);
  return column;
}

// With no rate, only the message shows; the card and its explanation stay hidden.
void SpreadsScreen::renderPremium(const std::optional<TomanPremium>& premium) {
  m_noRate->setVisible(!premium);
  m_premiumCard->setVisible(premium.has_value());
  m_premiumWhy->setVisible(premium.has_value());
  if (!premium) return;
  const PremiumFigures figures = PremiumFigures::of(premium->premiumPercent);
  m_premiumFigure->setText(figures.figure);
  m_premiumFigure->setColor([figures](const AppColors& c) { return figures.color(c); });
  m_premiumCaption->setText(figures.caption);
  // The toman rate is shown in whole numbers and the world USDT price to four decimals, or
  // NumberText::kNoFigure when absent.
  m_premiumRate->setText(QString::number(premium->wallexTmnPerUsd, 'f', 0));
  m_premiumUsdt->setText(premium->globalUsdtPrice ? "$" + QString::number(*premium->globalUsdtPrice, 'f', 4)
                                                 : NumberText::kNoFigure);
}

void SpreadsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const bool small = PageHeader::narrowWindow(this);
  // Margins and fonts are applied again only when the width class actually changes.
  if (small == m_narrow) return;
  m_narrow = small;
  // Margins and figure sizes follow the window's width class.
  applyWidthClass();
}
