/*
 * Builds the backtest report sheet for one strategy: a header, a row of window chips, and a body
 * that render() rebuilds from scratch out of the current run state. _run asks SignalService for a
 * backtest over the chosen window, drops answers that are stale or arrive after the sheet is gone,
 * stores the success or failure in m_run and the equity in m_points, then renders again. _body
 * chooses between loading, failure, no report, an empty result and the full set of cards, each
 * built fresh by its own helper. The sample card alone updates in place: viewer page changes feed
 * m_sample, and renderSampleState rewrites its labels and the step buttons' actions.
 */
#include "widgets/signals/backtest_sheet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/svg_picture.h"
#include "services/api_call.h"
#include "services/number_text.h"
#include "services/signal_service.h"
#include "ui/server_text.h"
#include "ui/anim.h"
#include "ui/card_paint.h"
#include "ui/date_text.h"
#include "ui/dialog_body.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "ui/tool_tip.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/signals/signal_controls.h"
#include "widgets/common/surface_card.h"

namespace {
constexpr int kEquityHeight = 150;
constexpr int kSheetWidth = 620;
constexpr double kPanelRadius = 20;
// Top margin of the sheet so its content starts below the overlay's drag handle.
constexpr int kHandleRoom = 18;  // the overlay's drag handle sits over the top of the panel
// Rows shown in the trades card; the rest are summed up in one "+ n more" line.
constexpr int kMaxTradeRows = 30;

using ColorFn = TextLabel::ColorFn;

// Up above 0, down below 0, else the text colour at `flat`.
ColorFn btSignColor(double v, double flat) {
  // The colour is picked when the label paints, so it follows theme changes; only the sign of v
  // matters.
  return [v, flat](const AppColors& c) { return v > 0 ? AppColors::up() : v < 0 ? AppColors::down() : c.text(flat); };
}
ColorFn btFixed(QColor hue) {
  return [hue](const AppColors&) { return hue; };
}

// The panel every card sits on: the card frame, or a hue's tint with a border of the same hue.
class BtPanel : public QWidget {
 public:
  BtPanel(QWidget* parent, std::optional<QColor> hue = std::nullopt, double fill = 0, double border = 0)
      : QWidget(parent), m_hue(hue), m_fill(fill), m_border(border) {
    setProperty("tinted", hue.has_value());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_hue) {
      // Without a hue the panel is the ordinary surface card at radius 14.
      SurfaceCard::paintCard(p, this, 14);
      return;
    }
    // The hue is drawn at two alphas: m_fill for the tint, m_border for the outline.
    paintCard(p, QRectF(rect()), 14, AppColors::withAlpha(*m_hue, m_fill), AppColors::withAlpha(*m_hue, m_border));
  }

 private:
  std::optional<QColor> m_hue;
  double m_fill;
  double m_border;
};

QVBoxLayout* btPanelLayout(QWidget* panel, int spacing = 8) {
  auto* lay = new QVBoxLayout(panel);
  lay->setContentsMargins(16, 14, 16, 14);
  lay->setSpacing(spacing);
  return lay;
}

TextLabel* btCaption(const QString& s, QWidget* parent) {
  return TextLabel::styled(s, 11.5, QFont::Normal, 0.5, parent, true);
}

// A card of the report: the sheets' card with an optional caption under its title.
SignalControls::SheetCard btCard(const QString& name, const QString& title, const QString& caption = {}) {
  SignalControls::SheetCard c = SignalControls::makeSheetCard(title, name);
  // Adds the caption only when one is given, directly under the title in the card's column.
  if (!caption.isEmpty()) c.column->addWidget(btCaption(caption, c.card));
  return c;
}

using SignalControls::addSheetRow;

// A headline figure: a small secondary label over a large bold value that shrinks to fit.
class BtTile : public QWidget {
 public:
  BtTile(const QString& label, const QString& value, ColorFn color, QWidget* parent)
      : QWidget(parent), m_label(label), m_value(value), m_color(std::move(color)) {
    setObjectName("tile");
    setAccessibleName(label + ": " + value);
    setMinimumHeight(66);
    // Ignored width lets the grid give every tile the same column width whatever its value text;
    // resizeEvent then shrinks the value's font to fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {120, 66}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    SurfaceCard::paintCard(p, this, 12);
    const AppColors c = AppColors::of(this);
    const QRectF inner = QRectF(rect()).adjusted(12, 10, -12, -10);
    p.setFont(Fonts::ui(11));
    p.setPen(c.secondaryText(0.55));
    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop,
               TextLines::elided(m_label, QFontMetricsF(p.font()), inner.width()));
    p.setFont(m_valueFont);
    // Without a colour function the value uses the plain text colour.
    p.setPen(m_color ? c.ink(m_color(c)) : c.text());
    p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, m_value);
  }

  // The value's size is fitted to the width once per resize, not on every paint.
  void resizeEvent(QResizeEvent*) override {
    const double room = width() - 24;
    double px = 20;
    QFont f = Fonts::ui(px, QFont::Bold);
    while (px > 9 && QFontMetricsF(f).horizontalAdvance(m_value) > room) f = Fonts::ui(px -= 1, QFont::Bold);
    m_valueFont = f;
  }

 private:
  QString m_label;
  QString m_value;
  ColorFn m_color;
  QFont m_valueFont = Fonts::ui(20, QFont::Bold);
};

// The outcomes as one thin rounded bar, each segment as wide as its weight's share.
class BtOutcomeBar : public QWidget {
 public:
  struct Segment {
    double weight;
    ColorFn color;
  };
  BtOutcomeBar(QList<Segment> segments, QWidget* parent) : QWidget(parent), m_segments(std::move(segments)) {
    setObjectName("outcomeBar");
    setFixedHeight(8);
  }
  int count() const { return int(m_segments.size()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    // A track rounded by half its height makes a pill, and clipping to it rounds the ends of the
    // first and last segments.
    track.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setClipPath(track);
    double sum = 0;
    for (const Segment& s : m_segments) sum += s.weight;
    // With no positive weight only the clip is set and nothing is filled; _outcomeBreakdown adds a
    // placeholder segment so this case does not arise there.
    if (sum <= 0) return;
    const AppColors c = AppColors::of(this);
    double x = 0;
    for (const Segment& s : m_segments) {
      // Widths are shares of the sum: 3 wins and 1 loss fill 75% and 25% of the bar.
      const double w = width() * s.weight / sum;
      p.fillRect(QRectF(x, 0, w, height()), s.color(c));
      x += w;
    }
  }

 private:
  QList<Segment> m_segments;
};

// The equity card's drawing surface; its ink is the theme's text colour at the time it paints.
class BtEquityView : public QWidget {
 public:
  BtEquityView(EquityPainter::Points points, QColor line, QWidget* parent)
      : QWidget(parent), m_points(std::move(points)), m_line(line) {
    setObjectName("equityCurve");
    setFixedHeight(kEquityHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    // A painter is made on each paint so its colours come from the theme in force at that moment.
    EquityPainter(m_points, c.graphic(m_line), c.text(), c.secondaryText(0.30)).paint(p, size());
  }

 private:
  EquityPainter::Points m_points;
  QColor m_line;
};

// A result in R at the right of a list row, coloured by its sign (the text colour at `flat` for 0).
TextLabel* btResult(double r, double flat, QWidget* parent) {
  auto* label = TextLabel::styled(BacktestSheet::_fmtR(r), 13, QFont::Bold, 1.0, parent);
  label->setColorFn(btSignColor(r, flat));
  // A minimum width keeps the results of all rows in one right-aligned column.
  label->setMinimumWidth(64);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

int btRejections(const BacktestRejections& r) {
  // The four refusal reasons summed; zero means no proposal was refused.
  return r.stopTooTight + r.stopTooWide + r.stopOnWrongSide + r.invalidPrice;
}

// A fixed "yyyy-MM-dd HH:mm" shape, so the date is always the first ten characters and the time
// starts at position 11, which _tradeWindow relies on.
QString btUtcStamp(const QDateTime& t) { return t.toUTC().toString("yyyy-MM-dd HH:mm"); }
}  // namespace

// ---- the sheet

BacktestSheet::BacktestSheet(UserStrategy strategy, QWidget* parent)
    : QWidget(parent), m_strategy(std::move(strategy)) {
  setObjectName("backtestSheet");
  setMinimumWidth(kSheetWidth);
  auto* outer = new QVBoxLayout(this);
  // Only the top margin is set, for the handle; the list itself carries the side margins.
  outer->setContentsMargins(0, kHandleRoom, 0, 0);
  outer->setSpacing(0);
  auto* list = new QWidget;
  auto* lay = new QVBoxLayout(list);
  lay->setContentsMargins(20, 4, 20, 24);
  lay->setSpacing(14);
  lay->addWidget(_header());
  auto* picker = new QHBoxLayout;
  picker->setSpacing(8);
  ChipStyle chip = Chip::range();
  chip.height = 32;
  chip.padX = 14;
  chip.fontPx = 12.5;
  chip.radius = 8;
  chip.normal = {[](const AppColors& c) { return c.text(0.6); }, [](const AppColors& c) { return c.surface(); },
                 [](const AppColors& c) { return c.text(0.08); }, QFont::Medium};
  // Each chip's object name "window<d>" is what render() matches against m_days to mark the chosen
  // one.
  for (int d : kWindows) {
    // A tap starts a run that replaces the report shown: it acts at once.
    auto* c = new Chip(QString::number(d) + "d", chip, Chip::Kind::Runs, list);
    c->setObjectName(QString("window%1").arg(d));
    connect(c, &QAbstractButton::clicked, this, [this, d] { _pick(d); });
    picker->addWidget(c);
    m_chips.append(c);
  }
  picker->addStretch(1);
  lay->addLayout(picker);
  m_body = new QVBoxLayout;
  m_body->setSpacing(14);
  lay->addLayout(m_body);
  lay->addStretch(1);
  // One scrolling list under the handle, so the panel's rounded top stays put while it scrolls.
  outer->addWidget(new DialogBody(list, this), 1);
  // Builds the body once before the request goes out; _run then starts the run and renders the
  // loading view.
  render();
  _run();
}

QSize BacktestSheet::sizeHint() const { return {kSheetWidth, 480}; }

void BacktestSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(rect());
  const double k = kPanelRadius;
  QPainterPath panel;
  // Only the top corners are rounded; the sides run one pixel past the bottom so the panel meets
  // the edge of the screen without a seam.
  panel.moveTo(r.left(), r.bottom() + 1);
  panel.lineTo(r.left(), r.top() + k);
  panel.quadTo(r.left(), r.top(), r.left() + k, r.top());
  panel.lineTo(r.right() + 1 - k, r.top());
  panel.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + k);
  panel.lineTo(r.right() + 1, r.bottom() + 1);
  panel.closeSubpath();
  p.fillPath(panel, AppColors::of(this).background());
}

QWidget* BacktestSheet::_header() {
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  // Any side other than "long" gets the short chip.
  Chip* side = Chip::side(m_strategy.side == "long", w);
  side->setObjectName("backtestSide");
  row->addWidget(side, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(TextLabel::styled("Backtest", 17, QFont::Bold, 1.0, w));
  auto* sub = ElidedLabel::styled(
      isolatedRun(m_strategy.name) + "  ·  " + isolatedRun(m_strategy.timeframe), 12, QFont::Normal,
      [](const AppColors& c) { return c.text(0.55); }, w);
  sub->setObjectName("backtestStrategy");
  titles->addWidget(sub);
  row->addLayout(titles, 1);
  // Closing goes through the overlay, which removes the sheet.
  QAbstractButton* close = SignalControls::makeCloseIcon(w, "backtestClose", [this] { dismissOverlay(this); });
  row->addWidget(close, 0, Qt::AlignTop);
  return w;
}

void BacktestSheet::_pick(int days) {
  // Picking the current window does nothing, and no other window can be picked while a run is
  // loading.
  if (days == m_days || m_run.isLoading()) return;
  m_days = days;
  render();
  _run();
}

QCoro::Task<> BacktestSheet::_run() {
  QPointer<BacktestSheet> self(this);
  // Each run gets an id; an answer whose id is no longer current is thrown away.
  const int run = m_run.beginAfresh();
  render();
  SignalService service;
  SignalService::Result<BacktestReport> answer;
  try {
    answer = co_await service.backtest(m_strategy.id, m_days);
  } catch (...) {
    // A thrown request is treated like any unreachable call and ends as a failed run with
    // ApiCall::kUnreachable.
    answer = {std::nullopt, ApiCall::kUnreachable};
  }
  // The sheet may have closed, or a newer run may have started, while the request was out.
  if (!self || !m_run.isCurrent(run)) co_return;
  if (answer.second)
    m_run.fail(*answer.second);
  else
    m_run.succeed(answer.first);
  // The equity points are copied once into a shared list that every equity view of this report
  // holds; with no report the views get none.
  m_points = report() ? std::make_shared<const QList<BacktestEquityPoint>>(report()->equity) : nullptr;
  // Reset before render so the new samples card opens on "1 of n".
  m_sample = 0;
  render();
  // The viewer of this report starts on its first page; nothing animates there.
  if (m_viewer) m_viewer->jumpToPage(0);
  Q_EMIT runFinished();
}

void BacktestSheet::_stepSample(int step) {
  if (!m_viewer) return;
  // Steps from the page last reported by the viewer; animateToPage keeps the target within the
  // pages.
  m_viewer->animateToPage(m_sample + step, SampleViewer::kStepMs);
}

// Two decimals and a plus only for positive values: 1.5 gives "+1.50R", while 0 has no plus sign.
QString BacktestSheet::_fmtR(double value) { return (value > 0 ? "+" : "") + NumberText::fixed(value, 2) + "R"; }

QString BacktestSheet::_fmtDate(const QDateTime& time) { return DateText::monthDay(time.date()); }

QString BacktestSheet::_tradeWindow(const BacktestTrade& trade) {
  const QString a = btUtcStamp(trade.barTime);
  // An exit time that is not valid means the trade had not closed.
  if (!trade.exitAt.isValid()) return a + " UTC → still open";
  QString b = btUtcStamp(trade.exitAt);
  // Same date on both ends: the exit keeps only its HH:mm, so the window reads as the full entry
  // stamp followed by the exit time.
  if (a.left(10) == b.left(10)) b = b.mid(11);
  return a + " → " + b + " UTC";
}

void BacktestSheet::render() {
  // Selects the chip whose name matches the current window; every other chip is deselected.
  for (Chip* c : m_chips) c->setSelected(c->objectName() == QString("window%1").arg(m_days));
  clearLayout(m_body);
  // The viewer belonged to a card that clearLayout has just removed; _samplesCard sets it again
  // when the new body has samples.
  m_viewer = nullptr;
  _body(m_body);
}

void BacktestSheet::_body(QVBoxLayout* into) {
  // Order of precedence: loading, then failure, then no report, then a run with no trades, then
  // the full report.
  if (m_run.isLoading()) {
    auto* w = new QWidget;
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 40, 0, 40);
    lay->setSpacing(14);
    auto* spinner = new Spinner(w, 26, 3);
    lay->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* t = TextLabel::styled(QString("Replaying %1 days, bar by bar…").arg(m_days), 13, QFont::Normal, 0.6, w);
    t->setObjectName("backtestRunning");
    t->setAlignment(Qt::AlignCenter);
    lay->addWidget(t);
    into->addWidget(w);
    return;
  }
  if (m_run.isFailed()) {
    into->addWidget(_message(MI::wifi_off, m_run.error(), true));
    return;
  }
  if (!report()) {
    into->addWidget(_message(MI::help_outline, "No result."));
    return;
  }
  const BacktestSummary& s = report()->summary;
  if (s.total == 0) {
    _emptyResult(into);
    return;
  }
  // Warns first, above the headline, when the summary says the sample is too small to trust.
  if (!s.reliable) into->addWidget(_reliabilityWarning(s));
  into->addWidget(_headline(s));
  // The cost card needs the median stop distance, which a summary may lack.
  if (s.medianRiskPct) into->addWidget(_costReality(s));
  // Two points are the least the equity painter will draw.
  if (report()->equity.size() >= 2) into->addWidget(_equityCard());
  if (!report()->samples.isEmpty()) into->addWidget(_samplesCard());
  into->addWidget(_outcomeBreakdown(s));
  if (!report()->bySymbol.isEmpty()) into->addWidget(_bySymbolCard());
  if (btRejections(report()->rejected) > 0) into->addWidget(_rejectionsCard());
  if (!report()->trades.isEmpty()) into->addWidget(_tradesCard());
  into->addWidget(_coverage());
  // The note comes last and only when the report carries one.
  if (QWidget* note = _note()) into->addWidget(note);
}

void BacktestSheet::_emptyResult(QVBoxLayout* into) {
  const int r = btRejections(report()->rejected);
  // No refusals means the conditions never held together; otherwise the rule fired but every trade
  // was refused, and the refusals card shows why.
  if (r == 0) {
    into->addWidget(_message(MI::search_off, QString("Never fired in %1 days.\nEvery condition has to hold on the same "
                                                     "bar, so each one you add makes the rule rarer.")
                                                 .arg(m_days)));
  } else {
    into->addWidget(_message(MI::block, QString("Fired %1 times, but every proposal was refused on risk.\nThe "
                                                "conditions work — the stop distance does not.")
                                            .arg(r)));
    into->addWidget(_rejectionsCard());
  }
  into->addWidget(_coverage());
  if (QWidget* note = _note()) into->addWidget(note);
}

QWidget* BacktestSheet::_message(char16_t icon, const QString& message, bool retry) {
  auto* w = new QWidget;
  w->setObjectName("backtestMessage");
  auto* lay = new QVBoxLayout(w);
  lay->setContentsMargins(8, 36, 8, 24);
  lay->setSpacing(12);
  EmptyMessage::Look look;
  look.iconPx = 46;
  look.iconAlpha = 0.22;
  look.textPx = 13;
  look.textAlpha = 0.6;
  lay->addWidget(new EmptyMessage(icon, QString(), message, look, w));
  if (retry) {
    Button* again = Button::flat(
        MI::refresh, "Retry", [](const AppColors&) { return AppColors::accent(); }, 14, w);
    again->setObjectName("backtestRetry");
    connect(again, &QAbstractButton::clicked, this, [this] {
      // Retry is ignored while a run is already loading.
      if (!m_run.isLoading()) _run();
    });
    lay->addWidget(again, 0, Qt::AlignHCenter);
  }
  return w;
}

QWidget* BacktestSheet::_reliabilityWarning(const BacktestSummary& s) {
  auto* w = new BtPanel(nullptr, AppColors::amber(), 0.11, 0.30);
  w->setObjectName("reliabilityWarning");
  auto* lay = new QHBoxLayout(w);
  lay->setContentsMargins(14, 12, 14, 12);
  lay->setSpacing(10);
  lay->addWidget(new GlyphView(MI::warning_amber, 18, btFixed(AppColors::amber()), w), 0, Qt::AlignTop);
  // Only wins and losses count as decided; expiries are left out.
  const int decided = s.wins + s.losses;
  const QString message =
      decided > 0
          ? QString(
                "Too few trades to trust. %1 decided — at that size a couple of trades move the hit rate "
                "by ten points.")
                .arg(decided)
          : QString("Nothing decided yet. No trade reached a target or a stop, so there is no hit rate to read.");
  auto* t = TextLabel::styled(message, 12.5, QFont::Medium, 1.0, w, true);
  t->setObjectName("reliabilityText");
  t->setColorFn(btFixed(AppColors::amber()));
  lay->addWidget(t, 1);
  return w;
}

QWidget* BacktestSheet::_headline(const BacktestSummary& s) {
  auto* w = new QWidget;
  w->setObjectName("backtestHeadline");
  auto* grid = new QGridLayout(w);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(10);
  const auto orDash = [](const std::optional<double>& v, const std::function<QString(double)>& f) {
    return v ? f(*v) : QString("—");
  };
  const ColorFn drawdown =
      s.maxDrawdownR > 0 ? btFixed(AppColors::down()) : ColorFn([](const AppColors& c) { return c.text(); });
  const QList<BtTile*> tiles{
      new BtTile("Total", _fmtR(s.totalR), btSignColor(s.totalR, 1.0), w),
      new BtTile("Hit rate", orDash(s.hitRate, [](double v) { return NumberText::fixed(v * 100, 1) + "%"; }), nullptr,
                 w),
      new BtTile("Trades", QString::number(s.resolved), nullptr, w),
      new BtTile("Expectancy", orDash(s.expectancy, &BacktestSheet::_fmtR), nullptr, w),
      new BtTile("Max drawdown", "-" + NumberText::fixed(s.maxDrawdownR, 2) + "R", drawdown, w),
      new BtTile("Profit factor", orDash(s.profitFactor, [](double v) { return NumberText::fixed(v, 2); }), nullptr,
                 w)};
  // Six tiles fill two rows of three: row i / 3, column i % 3.
  for (int i = 0; i < tiles.size(); ++i) grid->addWidget(tiles[i], i / 3, i % 3);
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  return w;
}

QWidget* BacktestSheet::_costReality(const BacktestSummary& s) {
  // Turns the stop distance from a fraction into a percentage: 0.011 becomes 1.1.
  const double m = *s.medianRiskPct * 100;
  // One R is the stop distance, so costs in R are the round-trip percentage divided by it: a 0.22%
  // round trip against a 1.1% stop costs 0.2R.
  const std::optional<double> cost = m > 0 ? std::optional(kRoundTripPct / m) : std::nullopt;
  // No edge without both an expectancy and a cost, which also rules out a zero stop distance.
  const std::optional<double> edge = s.expectancy && cost ? std::optional(*s.expectancy - *cost) : std::nullopt;
  // Only an edge strictly above zero counts as clearing costs; otherwise the card turns amber.
  const bool clears = edge && *edge > 0;
  auto* card = clears ? new BtPanel(nullptr) : new BtPanel(nullptr, AppColors::amber(), 0.09, 0.28);
  card->setObjectName("costCard");
  QVBoxLayout* lay = btPanelLayout(card);
  auto* head = new QHBoxLayout;
  head->addWidget(TextLabel::styled("How big is one R?", 15, QFont::Bold, 1.0, card), 1);
  auto* big = TextLabel::styled(NumberText::fixed(m, 2) + "%", 20, QFont::Bold, 1.0, card);
  big->setObjectName("costOneR");
  head->addWidget(big);
  lay->addLayout(head);
  addSheetRow(lay, "Median stop distance", NumberText::fixed(m, 2) + "%");
  if (s.avgRiskPct) addSheetRow(lay, "Average stop distance", NumberText::fixed(*s.avgRiskPct * 100, 2) + "%");
  if (cost)
    addSheetRow(lay, "Spread + fees at that size", "-" + NumberText::fixed(*cost, 2) + "R", btFixed(AppColors::amber()));
  if (s.expectancy) addSheetRow(lay, "Edge before costs", _fmtR(*s.expectancy));
  if (edge)
    addSheetRow(lay, "Edge after costs", _fmtR(*edge), btFixed(clears ? AppColors::up() : AppColors::amber()));
  const QString closing =
      !edge ? QString("Nothing has resolved yet, so there is no edge to weigh against costs.")
      : clears
          ? QString(
                "The edge clears modelled costs. Those are the paper engine's figures (0.22% round trip), not "
                "your exchange's — check yours before trusting the margin.")
          : QString(
                "Costs are larger than the edge. Widening the ATR stop makes one R bigger, which shrinks this as a "
                "fraction of it — expect the hit rate to fall as the stop widens. Modelled at 0.22% round trip; "
                "your exchange may differ.");
  auto* t = btCaption(closing, card);
  t->setObjectName("costClosing");
  lay->addSpacing(2);
  lay->addWidget(t);
  return card;
}

QWidget* BacktestSheet::_equityCard() {
  const auto [card, lay] = btCard("equityCard", "Equity curve", "Cumulative R, one point per closed trade");
  // The line colour comes from the sign of the last cumulative result.
  const bool up = report()->equity.last().cumulativeR >= 0;
  lay->addWidget(new BtEquityView(m_points, up ? AppColors::up() : AppColors::down(), card));
  return card;
}

QWidget* BacktestSheet::_samplesCard() {
  const auto [card, lay] =
      btCard("samplesCard", "Sample trades",
             "A representative spread, not the best ones — outcomes appear roughly as often as they really did.");
  auto* viewer = new SampleViewer(report()->samples, card);
  // The viewer's page becomes the current sample, and the labels and arrows follow it.
  viewer->onPageChanged = [this](int page) {
    m_sample = page;
    renderSampleState();
  };
  m_viewer = viewer;
  lay->addWidget(viewer);
  // The sample line: where it stands, what happened, and when in UTC.
  auto* first = new QHBoxLayout;
  first->setSpacing(10);
  m_samplePosition = TextLabel::styled(QString(), 11, QFont::Medium, 0.45, card);
  m_samplePosition->setObjectName("samplePosition");
  first->addWidget(m_samplePosition);
  m_sampleLine = TextLabel::server(QString(), 12.5, QFont::Medium, 0.8, card);
  m_sampleLine->setObjectName("sampleLine");
  m_sampleLine->setMinimumWidth(0);
  // Ignored width keeps a long sample line from widening the card; it takes only the room the row
  // leaves.
  m_sampleLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  first->addWidget(m_sampleLine, 1);
  m_sampleResult = TextLabel::styled(QString(), 13.5, QFont::Bold, 1.0, card);
  m_sampleResult->setObjectName("sampleResult");
  first->addWidget(m_sampleResult);
  lay->addLayout(first);
  m_sampleWindow = TextLabel::styled(QString(), 11, QFont::Normal, 0.45, card);
  m_sampleWindow->setObjectName("sampleWindow");
  // Figures of one width, so the line keeps its shape from one sample to the next.
  m_sampleWindow->setFont(Fonts::mono(11));
  m_sampleWindow->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lay->addWidget(m_sampleWindow);
  // Fills the labels and arrows at once for the current sample, which is 0 right after a run.
  renderSampleState();
  return card;
}

// The sample card's parts that follow the current sample; the viewer itself stays as it is.
void BacktestSheet::renderSampleState() {
  if (!m_viewer || !report() || report()->samples.isEmpty()) return;
  const int n = int(report()->samples.size());
  // Keeps the index within the samples even if m_sample has fallen outside them.
  const int i = std::clamp(m_sample, 0, n - 1);
  const BacktestTrade& t = report()->samples[i].trade;
  m_samplePosition->setText(QString("%1 of %2").arg(i + 1).arg(n));
  m_sampleLine->setText(isolatedRun(t.symbol) + "  ·  " + SignalStatusX::label(t.status) + "  ·  " + QString::number(t.barsHeld) +
                        " bars  ·  stop " + NumberText::fixed(t.riskPct * 100, 2) + "%");
  m_sampleResult->setText(_fmtR(t.realisedR));
  m_sampleResult->setColorFn(btSignColor(t.realisedR, 0.45));
  m_sampleWindow->setText(_tradeWindow(t));
  // A direction gets an action only when there is a sample that way, so the arrow at either end is
  // disabled and faint.
  m_viewer->previous()->setAction(m_sample >= 1 ? std::function<void()>([this] { _stepSample(-1); }) : nullptr);
  m_viewer->next()->setAction(m_sample < n - 1 ? std::function<void()>([this] { _stepSample(1); }) : nullptr);
}

QWidget* BacktestSheet::_outcomeBreakdown(const BacktestSummary& s) {
  const auto [card, lay] = btCard("outcomesCard", "Outcomes");
  QList<BtOutcomeBar::Segment> segments;
  // Only outcomes that happened get a segment, so the bar has no zero-width slivers.
  if (s.wins > 0) segments.append({double(s.wins), btFixed(AppColors::up())});
  if (s.losses > 0) segments.append({double(s.losses), btFixed(AppColors::down())});
  if (s.expired > 0) segments.append({double(s.expired), [](const AppColors& c) { return c.text(0.22); }});
  // An empty bar still shows its track.
  if (s.resolved == 0) segments.append({1.0, [](const AppColors& c) { return c.text(0.10); }});
  lay->addWidget(new BtOutcomeBar(segments, card));
  lay->addSpacing(2);
  addSheetRow(lay, "Target hit", QString::number(s.wins), btFixed(AppColors::up()));
  addSheetRow(lay, "Stopped out", QString::number(s.losses), btFixed(AppColors::down()));
  addSheetRow(lay, "Expired", QString::number(s.expired));
  // The running-at-the-edge row appears only when there is at least one such trade.
  if (s.unresolved >= 1) addSheetRow(lay, "Still running at the window edge", QString::number(s.unresolved));
  if (s.avgBarsHeld) addSheetRow(lay, "Average hold", NumberText::fixed(*s.avgBarsHeld, 1) + " bars");
  lay->addSpacing(2);
  lay->addWidget(
      btCaption("Expiries are counted apart from wins and losses: they resolved nothing, so folding them into "
                "either column would flatter or punish the strategy for trades that never decided. Trades "
                "still running when the window ended are left unscored.",
                card));
  return card;
}

QWidget* BacktestSheet::_bySymbolCard() {
  const auto [card, lay] =
      btCard("bySymbolCard", "By symbol",
             "Biggest contribution first — worth checking whether one coin produced the whole result");
  for (const BacktestSymbol& s : report()->bySymbol) {
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    auto* symbol = ElidedLabel::styled(isolatedRun(s.symbol), 13, QFont::DemiBold, nullptr, card);
    line->addWidget(symbol, 1);
    line->addWidget(TextLabel::styled(QString("%1 trades  ·  %2W %3L").arg(s.trades).arg(s.wins).arg(s.losses), 12,
                                      QFont::Normal, 0.55, card));
    line->addWidget(btResult(s.totalR, 0.5, card));
    lay->addLayout(line);
  }
  return card;
}

QWidget* BacktestSheet::_rejectionsCard() {
  const auto [card, lay] = btCard("refusedCard", "Refused proposals",
                                  "The strategy fired, but the trade was not worth taking at the stop it implied. "
                                  "Adjusting the ATR stop multiple is what moves these.");
  const BacktestRejections& r = report()->rejected;
  const QList<QPair<QString, int>> rows{{"Stop too tight (inside the spread)", r.stopTooTight},
                                        {"Stop too wide for an intraday trade", r.stopTooWide},
                                        {"Stop on the wrong side of entry", r.stopOnWrongSide},
                                        {"Unusable price", r.invalidPrice}};
  // Only reasons with at least one refusal get a row.
  for (const auto& [label, count] : rows)
    if (count > 0) addSheetRow(lay, label, QString::number(count));
  return card;
}

QWidget* BacktestSheet::_tradesCard() {
  const auto [card, lay] = btCard("tradesCard", "Trades", "Newest first");
  const QList<BacktestTrade>& trades = report()->trades;
  // Rows are shown in the report's order, at most kMaxTradeRows of them.
  for (int i = 0; i < std::min<int>(kMaxTradeRows, int(trades.size())); ++i) {
    const BacktestTrade& t = trades[i];
    auto* w = new QWidget(card);
    w->setObjectName("tradeRow");
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    line->addWidget(ElidedLabel::styled(isolatedRun(t.symbol), 13, QFont::DemiBold, nullptr, w), 1);
    auto* when = new QVBoxLayout;
    when->setSpacing(1);
    when->addWidget(TextLabel::styled(SignalStatusX::label(t.status), 12, QFont::Medium, 0.8, w));
    when->addWidget(TextLabel::styled(_fmtDate(t.barTime), 11, QFont::Normal, 0.45, w));
    // One column for every row, wide enough for "Stopped out".
    auto* whenBox = new QWidget(w);
    whenBox->setLayout(when);
    when->setContentsMargins(0, 0, 0, 0);
    // A fixed width lines the status and date column up across rows.
    whenBox->setFixedWidth(92);
    line->addWidget(whenBox);
    auto* bars = TextLabel::styled(QString::number(t.barsHeld) + " bars", 12, QFont::Normal, 0.55, w);
    bars->setMinimumWidth(58);
    bars->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(bars);
    line->addWidget(btResult(t.realisedR, 0.45, w));
    lay->addWidget(w);
  }
  // The remainder is counted, not listed: 45 trades show 30 rows and "+ 15 more".
  if (trades.size() > kMaxTradeRows) {
    auto* more =
        TextLabel::styled(QString("+ %1 more").arg(trades.size() - kMaxTradeRows), 12, QFont::Medium, 0.5, card);
    more->setObjectName("tradesMore");
    lay->addWidget(more);
  }
  return card;
}

QWidget* BacktestSheet::_coverage() {
  auto* w = new QWidget;
  auto* line = new QHBoxLayout(w);
  line->setContentsMargins(4, 0, 4, 0);
  line->setSpacing(6);
  line->addWidget(new GlyphView(MI::dataset, 14, 0.4, w));
  // Shows how many symbols were tested, the report's date span and the warm-up bar count.
  auto* t = TextLabel::styled(QString("%1 symbols  ·  %2 → %3  ·  %4 bars warmup")
                                  .arg(report()->symbolsTested)
                                  .arg(_fmtDate(report()->from), _fmtDate(report()->to))
                                  .arg(report()->warmupBars),
                              11.5, QFont::Normal, 0.5, w, true);
  t->setObjectName("backtestCoverage");
  line->addWidget(t, 1);
  return w;
}

QWidget* BacktestSheet::_note() {
  // Returns null for an empty note, and callers add nothing then.
  if (report()->note.isEmpty()) return nullptr;
  auto* w = new BtPanel(nullptr);
  w->setObjectName("backtestNote");
  auto* line = new QHBoxLayout(w);
  line->setContentsMargins(14, 12, 14, 12);
  line->setSpacing(10);
  line->addWidget(new GlyphView(MI::info_outline, 16, 0.5, w), 0, Qt::AlignTop);
  auto* t = TextLabel::server(isolatedRun(report()->note), 11.5, QFont::Normal, 0.55, w, true);
  t->setObjectName("backtestNoteText");
  line->addWidget(t, 1);
  return w;
}

QCoro::Task<> BacktestSheet::show(QWidget* context, UserStrategy strategy) {
  OverlayOptions o;
  o.barrierAlpha = 0.54;
  o.sheetHeight = 0.85;
  // Opens the sheet on a dimmed barrier at 54% alpha, taking 85% of the height, and completes when
  // showAppSheet's task does.
  co_await showAppSheet<bool>(context, new BacktestSheet(std::move(strategy)), o);
}
