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

constexpr int kSpreadsRefreshMs = 20000;
constexpr int kSpreadsMaxWidth = 780;
constexpr int kTopMargin = 8;
constexpr int kCardGap = 8;
constexpr int kEntranceMs = 380;
constexpr double kEntranceDistance = 14;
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

    const QRectF bar(0, 0, track.width() * m_shape.length, track.height());
    QPainterPath clip;
    clip.addRoundedRect(bar, kBarRadius, kBarRadius);
    p.setClipPath(clip);
    const bool green = m_shape.feeShare < 1;
    const double total = m_shape.redWeight + (green ? m_shape.greenWeight : 0);
    const double redWidth = bar.width() * m_shape.redWeight / total;
    p.fillRect(QRectF(0, 0, redWidth, bar.height()), AppColors::withAlpha(AppColors::down(), 0.55));
    if (green) p.fillRect(QRectF(redWidth, 0, bar.width() - redWidth, bar.height()), AppColors::up());
  }

 private:
  FeeBarShape m_shape;
};

// Wrapped text with a line height (a paragraph).
ElidedLabel* paragraph(const QString& s, double px, double alpha, double lineHeight, QWidget* parent) {
  auto* l = ElidedLabel::styled(s, px, QFont::Normal, textAt(alpha), parent);
  l->setMaxLines(1000);
  l->setLineHeight(lineHeight);
  return l;
}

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

QWidget* spreadCard(const MarketSpread& s, double widest, QWidget* parent) {
  const bool survives = s.survivesFees();
  auto* card = new Panel([](const AppColors& c) { return c.surface(); },
                         survives ? ColorFn([](const AppColors&) { return AppColors::withAlpha(AppColors::up(), 0.25); })
                                  : textAt(0.06),
                         12, parent);
  card->setObjectName("spreadCard");
  card->setAccessibleName(serverText(s.symbol));
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(14, 12, 14, 12);
  lay->setSpacing(10);

  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  auto* symbol = ElidedLabel::styled(serverText(s.symbol), 14, QFont::Bold, textAt(1), card);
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

  lay->addWidget(new FeeBar(FeeBarShape::of(s.grossSpread, s.netSpread, widest), card));

  const double gap = s.grossSpread * 100;
  const double fees = gap - s.netSpread * 100;
  auto* detail = ElidedLabel::styled(QString::number(gap, 'f', 2) + "% gap · " + QString::number(fees, 'f', 2) +
                                         "% fees · " + SpreadsScreen::_money(s.thinnestVolume) + " thinnest book",
                                     10, QFont::Normal, textAt(0.4), card);
  detail->setObjectName("spreadDetail");
  lay->addWidget(detail);
  return card;
}

}  // namespace

// ---- figures

FeeBarShape FeeBarShape::of(double gross, double net, double widest) {
  FeeBarShape s;
  s.length = std::clamp(gross / (widest > 0 ? widest : 1.0), 0.02, 1.0);
  s.feeShare = gross <= 0 ? 1.0 : std::clamp((gross - net) / gross, 0.0, 1.0);
  s.redWeight = std::clamp(int(std::round(s.feeShare * 1000)), 1, 1000);
  s.greenWeight = std::clamp(int(std::round((1 - s.feeShare) * 1000)), 1, 1000);
  return s;
}

QColor PremiumFigures::color(const AppColors& c) const {
  if (flat) return c.text(0.55);
  return above ? AppColors::down() : AppColors::up();
}

PremiumFigures PremiumFigures::of(double p) {
  PremiumFigures f;
  f.flat = std::fabs(p) < 0.005;
  f.above = p > 0;
  f.figure = (p > 0 ? "+" : "") + QString::number(p, 'f', 2) + "%";
  f.caption = f.flat ? "in line with the world price"
                     : (p > 0 ? "more than the world price" : "less than the world price");
  return f;
}

QString SpreadsScreen::filterLabel(Filter filter) {
  switch (filter) {
    case Filter::lasting: return "Lasting";
    case Filter::worthwhile: return "Survives fees";
    case Filter::all: break;
  }
  return "All";
}

QString SpreadsScreen::_venueName(const QString& slug) {
  if (slug == "binance") return "Binance";
  if (slug == "okx") return "OKX";
  if (slug == "kucoin") return "KuCoin";
  if (slug == "gate") return "Gate";
  if (slug == "mexc") return "MEXC";
  return serverText(slug);
}

QString SpreadsScreen::_price(double v) {
  if (v >= 1000) return QString::number(v, 'f', 2);
  if (v >= 1) return QString::number(v, 'f', 4);
  if (v >= 0.0001) return QString::number(v, 'f', 6);
  // The exponent without padding or a leading zero: 1.23e-5, 0.00e+0.
  QString s = QString::number(v, 'e', 2);
  static const QRegularExpression exponent("e([+-])0*(\\d)");
  s.replace(exponent, "e\\1\\2");
  return s;
}

QString SpreadsScreen::_money(double v) {
  if (v >= 1e9) return "$" + QString::number(v / 1e9, 'f', 1) + "B";
  if (v >= 1e6) return "$" + QString::number(v / 1e6, 'f', 1) + "M";
  if (v >= 1000) return "$" + QString::number(v / 1000, 'f', 0) + "k";
  return "$" + QString::number(v, 'f', 0);
}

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

  m_scroll = PageColumn::scrollArea();
  m_scroll->setObjectName("spreadsContent");
  m_pull = new PullToRefresh(m_scroll, [this]() -> QCoro::Task<> { return _load(true); }, this);
  lay->addWidget(m_pull, 1);

  m_timer = new ShownTimer(this, kSpreadsRefreshMs);
  // Not over a load still out: a stalled read would be replaced before its time limit, and its
  // failure never shown.
  connect(m_timer, &ShownTimer::timeout, this, [this] {
    if (!m_spreads.isLoading()) _load(true);
  });
  m_timer->start();

  render();
  _load(false);
}

void SpreadsScreen::selectTab(int tab) {
  tab = std::clamp(tab, 0, 1);
  if (tab == m_tab) return;
  m_tab = tab;
  // The other tab's content is built afresh and plays its entrance again.
  m_cardsShown = 0;
  m_premiumShown = false;
  render();
}

void SpreadsScreen::selectFilter(Filter filter) {
  if (filter == m_filter) return;
  m_filter = filter;
  render();
}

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

int SpreadsScreen::countFor(Filter filter) const {
  const QList<MarketSpread>* all = m_spreads.lastValue();
  if (!all) return 0;
  return int(std::count_if(all->begin(), all->end(), [filter](const MarketSpread& s) {
    return filter == Filter::all || (filter == Filter::lasting ? s.persistent : s.survivesFees());
  }));
}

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
  m_premium.begin();
  if (!silent) render();
  // The client lives in this frame: the load may outlast the screen.
  SpreadService service;
  std::optional<QList<MarketSpread>> spreads;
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
  if (!self || !m_spreads.isCurrent(generation)) co_return;
  // A failed read keeps what was read before (the rows, the premium) and fails only what never loaded.
  if (spreads)
    m_spreads.succeed(std::move(*spreads));
  else
    m_spreads.fail(kUnreachable);
  if (premium)
    m_premium.succeed(std::move(*premium));
  else
    m_premium.fail(kUnreachable);
  if (!this->premium()) m_premiumShown = false;
  render();
  Q_EMIT loaded();
}

void SpreadsScreen::render() {
  const QList<Chip*> tabs = m_tabs->chips();
  for (int i = 0; i < tabs.size(); ++i) tabs[i]->setSelected(i == m_tab);
  const int g = PageHeader::gutter(this);
  m_tabs->setMargins(QMargins(g, 0, g, 0));

  auto* body = new QWidget;
  body->setObjectName("spreadsBody");
  auto* outer = new QHBoxLayout(body);
  outer->setContentsMargins(g, kTopMargin, g, 0);
  auto column = [&] {
    auto* column = new QWidget(body);
    column->setMaximumWidth(kSpreadsMaxWidth);
    outer->addStretch(0);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    return column;
  };
  auto spinner = [&] {
    outer->setContentsMargins(g, 0, g, 0);
    auto* spinner = new Spinner(body, 22, 2.5);
    spinner->setObjectName("spreadsSpinner");
    outer->addWidget(spinner, 0, Qt::AlignCenter);
  };
  if (m_tab == 0)
    m_spreads.draw(spinner, [&](const QString& error) { buildFailure(column(), MI::compare_arrows, error); },
                   [&](const QList<MarketSpread>& all) { buildSpreadsTab(column(), all); });
  else
    m_premium.draw(spinner, [&](const QString& error) { buildFailure(column(), MI::currency_exchange, error); },
                   [&](const std::optional<TomanPremium>& premium) { buildPremiumTab(column(), premium); });

  PageColumn::replace(m_scroll, body);
}

QWidget* SpreadsScreen::buildFailure(QWidget* column, char16_t icon, const QString& error) {
  auto* lay = new QVBoxLayout(column);
  lay->setContentsMargins(0, 0, 0, 0);
  const LoadViews::Failure failure = LoadViews::failure(column, icon, {0, 40, 0, 0}, "spreads", [this] { _load(false); });
  failure.text->setText(error);
  lay->addWidget(failure.view);
  return column;
}

QWidget* SpreadsScreen::buildSpreadsTab(QWidget* column, const QList<MarketSpread>& all) {
  auto* lay = new QVBoxLayout(column);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  const bool small = PageHeader::narrowWindow(this);

  // The summary always counts the whole list, whatever the filter.
  auto* summary = new Panel([](const AppColors& c) { return c.surface(); }, textAt(0.06), 12, column);
  summary->setObjectName("spreadsSummary");
  auto* cols = new QHBoxLayout(summary);
  cols->setContentsMargins(14, 14, 14, 14);
  cols->setSpacing(12);
  const int survive = countFor(Filter::worthwhile);
  const double figurePx = small ? 17 : 20;
  cols->addWidget(figure(QString::number(all.size()), figurePx, textAt(1), "pairs disagree", summary), 1);
  cols->addWidget(figure(QString::number(widestGross() * 100, 'f', 2) + "%", figurePx, textAt(1), "widest gap", summary), 1);
  cols->addWidget(figure(QString::number(survive), figurePx,
                         survive > 0 ? ColorFn([](const AppColors&) { return AppColors::up(); }) : textAt(0.4),
                         "survive fees", summary),
                  1);
  lay->addWidget(summary);
  lay->addSpacing(12);

  auto* chips = new ChipRow(8, column);
  chips->setObjectName("filterChips");
  chips->setFixedHeight(32);
  QList<Chip*> filterChips;
  for (Filter f : {Filter::all, Filter::lasting, Filter::worthwhile}) {
    auto* chip = new Chip(filterLabel(f) + " · " + QString::number(countFor(f)), filterChipStyle());
    chip->setObjectName("filterChip");
    chip->setSelected(f == m_filter);
    connect(chip, &QAbstractButton::clicked, this, [this, f] { selectFilter(f); });
    filterChips.append(chip);
  }
  chips->setChips(filterChips);
  lay->addWidget(chips);
  lay->addSpacing(12);

  const QList<MarketSpread> visible = visibleSpreads();
  if (visible.isEmpty()) {
    const QString why = !all.isEmpty() ? "Nothing matches this filter right now."
                                       : "Every liquid venue agrees. That is the normal state.";
    lay->addSpacing(28);
    lay->addWidget(message(MI::compare_arrows, why, column));
    lay->addSpacing(28);
  } else {
    const double widest = widestGross();
    for (int i = 0; i < visible.size(); ++i) {
      QWidget* card = spreadCard(visible[i], widest, column);
      lay->addWidget(i < m_cardsShown ? card : new FadeSlideIn(card, 0, kEntranceMs, kEntranceDistance, column));
      lay->addSpacing(kCardGap);
    }
    m_cardsShown = std::max(m_cardsShown, int(visible.size()));
  }
  lay->addSpacing(8);
  auto* caveat = paragraph(kCaveat, 10, 0.32, 1.5, column);
  caveat->setObjectName("spreadsCaveat");
  lay->addWidget(caveat);
  lay->addStretch(1);
  return column;
}

QWidget* SpreadsScreen::buildPremiumTab(QWidget* column, const std::optional<TomanPremium>& premium) {
  auto* lay = new QVBoxLayout(column);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  if (!premium) {
    lay->addSpacing(40);
    lay->addWidget(message(MI::currency_exchange, "No rate yet. Wallex has not been read since the service started.", column));
    lay->addStretch(1);
    return column;
  }

  const PremiumFigures figures = PremiumFigures::of(premium->premiumPercent);
  auto* card = new Panel([](const AppColors& c) { return c.surface(); }, textAt(0.06), 14, column);
  card->setObjectName("premiumCard");
  auto* inner = new QVBoxLayout(card);
  inner->setContentsMargins(18, 18, 18, 18);
  inner->setSpacing(0);
  inner->addWidget(ElidedLabel::styled("What a dollar costs on Wallex", 12, QFont::Normal, textAt(0.55), card));
  inner->addSpacing(6);
  auto* big = ElidedLabel::styled(
      figures.figure, PageHeader::narrowWindow(this) ? 34 : 42, QFont::Bold,
      [figures](const AppColors& c) { return figures.color(c); }, card);
  big->setObjectName("premiumFigure");
  inner->addWidget(big);
  inner->addSpacing(2);
  auto* caption = ElidedLabel::styled(figures.caption, 12, QFont::Normal, textAt(0.45), card);
  caption->setObjectName("premiumCaption");
  inner->addWidget(caption);
  inner->addSpacing(14);
  auto* divider = new Panel(textAt(0.06), textAt(0.06), 0, card);
  divider->setFixedHeight(1);
  inner->addWidget(divider);
  inner->addSpacing(14);
  auto* cols = new QHBoxLayout;
  cols->setSpacing(12);
  cols->addWidget(figure(QString::number(premium->wallexTmnPerUsd, 'f', 0), 15, textAt(1), "toman per dollar, Wallex", card), 1);
  cols->addWidget(figure("$" + QString::number(premium->globalUsdtPrice, 'f', 4), 15, textAt(1), "USDT worldwide", card), 1);
  inner->addLayout(cols);
  lay->addWidget(m_premiumShown ? static_cast<QWidget*>(card)
                                : new FadeSlideIn(card, 0, kEntranceMs, kEntranceDistance, column));
  m_premiumShown = true;
  lay->addSpacing(12);

  auto* why = new Panel([](const AppColors& c) { return AppColors::withAlpha(c.surface(), 0.5); }, textAt(0.05), 12, column);
  why->setObjectName("premiumExplanation");
  auto* words = new QVBoxLayout(why);
  words->setContentsMargins(16, 14, 16, 14);
  words->setSpacing(10);
  words->addWidget(paragraph(kPremiumWhy, 11, 0.45, 1.6, why));
  words->addWidget(paragraph(kPremiumKind, 11, 0.45, 1.6, why));
  lay->addWidget(why);
  lay->addStretch(1);
  return column;
}

void SpreadsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const bool small = PageHeader::narrowWindow(this);
  if (small == m_narrow) return;
  m_narrow = small;
  // Margins and figure sizes follow the window's width class.
  render();
}
