/*
 * Draws a card of daily realized P&L as a heat map of weeks by weekdays, with totals and an
 * optional goal pace beside or below it. PnlCalendar either loads its days itself, for one account
 * or all merged, reloading on a timer and when the account or scope changes, or shows days handed
 * to it read-only. Each load or change ends in render(), which picks the week count and layout
 * from the inner width, passes the days and pace to PnlHeatMap, and rebuilds the stats. Static
 * underscore helpers hold the date arithmetic and texts the card and map share. PnlHeatMap maps
 * points and keyboard cells to dates, paints the squares and emits dayTapped, which opens a day
 * sheet.
 */
#include "widgets/history/pnl_calendar.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

#include "services/currency.h"
#include "widgets/history/goal_progress_card.h"
#include "services/number_text.h"
#include "ui/card_paint.h"
#include "ui/shown_timer.h"
#include "ui/date_text.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/grid_keys.h"
#include "ui/theme.h"
#include "widgets/history/history_format.h"
#include "widgets/history/history_widgets.h"
#include "widgets/history/pnl_day_sheet.h"
#include "widgets/common/table_controls.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/load_views.h"
#include "ui/layouts.h"
#include "ui/tool_tip.h"

namespace {

// Reload interval, in milliseconds, for the timer that keeps a live calendar's days fresh.
constexpr int kCalendarReloadMs = 60000;
// Width of the stats column used when the map and stats sit side by side; shownWeeks subtracts it
// before fitting weeks.
constexpr double kCalendarSideColumn = 230;

// A process-wide clock override; while it is empty, _today reads the real local time.
std::function<QDateTime()>& calendarClock() {
  static std::function<QDateTime()> clock;
  return clock;
}

// A day's date is its timestamp converted to UTC, and that date is what every key, tooltip and sum
// uses.
QDate calendarDateOf(const PnlDay& d) { return d.date.toUTC().date(); }

// Money figures group their thousands, as every other money figure does.
QString calendarWhole(double v) { return Currency::group(NumberText::fixed(v, 0)); }
// calendarWhole rounds to dollars, calendarCents keeps two decimals; neither adds a sign or a
// dollar sign.
QString calendarCents(double v) { return Currency::group(NumberText::fixed(v, 2)); }

// The legend's squares: loss strong, loss soft, even, profit soft, profit strong.
class CalendarLegend : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override {
    const QFontMetrics fm(Fonts::ui(11));
    // The width matches what paintEvent draws: five squares stepped 11.5 px end 57.5 px after
    // "Loss ", and " Profit" starts 1.5 px earlier, at 56 = 5 × 10 + 6; the 2 px spare keeps the
    // text from being clipped.
    return {fm.horizontalAdvance("Loss ") + 5 * 10 + 6 + fm.horizontalAdvance(" Profit") + 2, 16};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    p.setFont(Fonts::ui(11));
    const QFontMetrics fm(p.font());
    p.setPen(c.secondaryText(0.5));
    double x = 0;
    p.drawText(QRectF(x, 0, 60, height()), Qt::AlignVCenter | Qt::AlignLeft, "Loss ");
    x += fm.horizontalAdvance("Loss ");
    // The five fills run loss strong, loss soft, neutral, profit soft, profit strong, left to
    // right.
    const QColor fills[] = {AppColors::withAlpha(AppColors::down(), 0.85), AppColors::withAlpha(AppColors::down(), 0.45),
                            c.text(0.08), AppColors::withAlpha(AppColors::up(), 0.45),
                            AppColors::withAlpha(AppColors::up(), 0.85)};
    p.setPen(Qt::NoPen);
    for (const QColor& f : fills) {
      p.setBrush(f);
      p.drawRoundedRect(QRectF(x, (height() - 10) / 2.0, 10, 10), 3, 3);
      x += 11.5;
    }
    p.setPen(c.secondaryText(0.5));
    p.drawText(QRectF(x - 1.5, 0, 60, height()), Qt::AlignVCenter | Qt::AlignLeft, " Profit");
  }
};

// The accounts switch: a wallet icon, outlined for one account, filled while merged.
QWidget* calendarStat(const PnlCalendar::StatItem& item, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName("calendarStat");
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  auto* label = HistoryWidgets::text(item.label, 10, QFont::Bold, 0.45, w);
  label->setObjectName("calendarStatLabel");
  col->addWidget(label);
  auto* value = HistoryWidgets::text(item.value, 15, QFont::Bold, 1, w);
  value->setObjectName("calendarStatValue");
  const QColor color = item.up ? AppColors::up() : AppColors::down();
  value->setColorFn([color](const AppColors&) { return color; });
  col->addWidget(value);
  if (!item.tooltip.isEmpty()) setPlainToolTip(w, item.tooltip);
  return w;
}

}  // namespace

// The switch between this account and every account merged.
class CalendarAccountsSwitch : public Pressable {
 public:
  explicit CalendarAccountsSwitch(QWidget* parent) : Pressable(parent) {
    setObjectName("calendarAccounts");
    setFixedSize(26, 22);
    // Called once here so the tooltip is set even before the first toggle.
    setMerged(false);
  }
  // The tooltip always describes the current scope and what a tap switches to.
  void setMerged(bool merged) {
    m_merged = merged;
    setPlainToolTip(this, merged ? QString::fromUtf8("Showing every account merged \u2014 tap for this one alone")
                                 : QString::fromUtf8("Showing this account \u2014 tap to merge every account"));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    SmoothPainter p(this);
    const AppColors c = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(m_merged ? QPen(AppColors::accent(), 1) : QPen(c.text(0.45), 1));
    p.setBrush(m_merged ? AppColors::accent() : Qt::transparent);
    p.drawRoundedRect(box, 6, 6);
    // The icon is white on the filled accent while merged and faint on the outline otherwise.
    Icons::paint(p, box, MI::account_balance_wallet, m_merged ? Qt::white : c.text(0.45), 15);
    paintHighlight(p, c, 6);
  }

 private:
  bool m_merged = false;
};

// ---- arithmetic and texts

void PnlCalendar::setClockForTests(std::function<QDateTime()> clock) { calendarClock() = std::move(clock); }

// Columns step 13.5 px after 24 px of labels, clamped to 4–26 weeks: 200 px gives floor(176 /
// 13.5) = 13 weeks; 400 px gives 27, clamped to 26.
int PnlCalendar::_weeks(double gridWidth) { return std::clamp(int(std::floor((gridWidth - 24) / 13.5)), 4, 26); }

// Zero-padded year-month-day, so keys sort as dates and match between the map, tooltips, the
// export and the day sheet.
QString PnlCalendar::_key(const QDate& d) {
  return QString::number(d.year()).rightJustified(4, '0') + "-" + QString::number(d.month()).rightJustified(2, '0') +
         "-" + QString::number(d.day()).rightJustified(2, '0');
}

QString PnlCalendar::_short(const QDate& d) {
  return QString::number(d.day()) + " " + DateText::shortMonth(d.month());
}

QDate PnlCalendar::_today() {
  // The back end keys days by the local date (the request carries the offset), so today is the
  // local calendar date too, not the UTC one.
  return (calendarClock() ? calendarClock()() : QDateTime::currentDateTime()).date();
}

// Steps back to the Monday of today's week, then a further weeks − 1 weeks, so today's week is the
// last column; with 4 weeks it starts three Mondays before this one.
QDate PnlCalendar::_firstMonday(const QDate& today, int weeks) {
  const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
  return monday.addDays(-qint64(weeks - 1) * 7);
}

// Counts the Monday-started weeks the last days days touch, today included. With today a Wednesday
// and days 10, the first day is the Monday nine days back, 7 days before this Monday, so 2 weeks.
// Zero or fewer days count as one day.
int PnlCalendar::_weeksSpanning(const QDate& today, int days) {
  const QDate first = today.addDays(-qint64(std::max(1, days) - 1));
  const QDate firstMonday = first.addDays(-(first.dayOfWeek() - 1));
  const QDate thisMonday = today.addDays(-(today.dayOfWeek() - 1));
  return int(firstMonday.daysTo(thisMonday) / 7) + 1;
}

QString PnlCalendar::_monthLabel(const QDate& firstMonday, int i) {
  const QDate monday = firstMonday.addDays(qint64(i) * 7);
  // A label is shown only on the first column and where a column's Monday falls in a new month;
  // the other columns return empty.
  if (i > 0 && firstMonday.addDays(qint64(i - 1) * 7).month() == monday.month()) return {};
  return DateText::shortMonth(monday.month());
}

namespace {
// What a sum leaves out: the days of it that came without their P&L, said on a line of its own.
QString leftOutLine(int days) {
  // The text starts with a newline so it can be appended to a sum; zero days gives nothing.
  if (days == 0) return {};
  return "\n" + QString::number(days) + (days == 1 ? " day" : " days") + " without a P&L figure left out";
}
}  // namespace

QString PnlCalendar::_monthTooltip(const QDate& monday, const QList<PnlDay>& days) {
  double net = 0;
  int unknown = 0;
  for (const PnlDay& d : days) {
    const QDate k = calendarDateOf(d);
    // The sum covers every given day in the Monday's month and year, not only the columns on
    // screen.
    if (k.year() != monday.year() || k.month() != monday.month()) continue;
    if (d.pnl)
      net += *d.pnl;
    else
      ++unknown;
  }
  return DateText::shortMonth(monday.month()) + " " + QString::number(monday.year()) +
         QString::fromUtf8(" \u00b7 ") + HistoryFormat::signedUsd(net) + leftOutLine(unknown);
}

QString PnlCalendar::_weekdayTooltip(int row, const QList<PnlDay>& days) {
  double sum = 0;
  int unknown = 0;
  for (const PnlDay& d : days) {
    // Rows are weekdays from 0 for Monday, matching dayOfWeek 1–7.
    if (calendarDateOf(d).dayOfWeek() != row + 1) continue;
    if (d.pnl)
      sum += *d.pnl;
    else
      ++unknown;
  }
  return DateText::longWeekday(row + 1) + QString::fromUtf8(" \u00b7 ") + HistoryFormat::signedUsd(sum) +
         " over this window" + leftOutLine(unknown);
}

double PnlCalendar::_maxAbs(const QList<PnlDay>& days) {
  double m = 0;
  // Days without a figure count as 0, so they never raise the scale; with no figures at all it
  // stays 0.
  for (const PnlDay& d : days) m = std::max(m, std::fabs(d.pnl.value_or(0)));
  return m;
}

QPair<int, double> PnlCalendar::_fill(const std::optional<PnlDay>& day, double maxAbs) {
  // Returns a colour role and an alpha: 0 for no trading day, 1 for an unknown or even day or an
  // all-zero scale, 2 for profit, 3 for loss. Strength grows with size: 50 against a scale of 200
  // gives 0.25 + 0.7 × 0.25 = 0.425.
  if (!day) return {0, 0.05};
  if (!day->pnl || *day->pnl == 0 || maxAbs == 0) return {1, 0.10};
  return {*day->pnl > 0 ? 2 : 3, 0.25 + 0.7 * std::clamp(std::fabs(*day->pnl) / maxAbs, 0.0, 1.0)};
}

QString PnlCalendar::_cellTooltip(const QString& key, const std::optional<PnlDay>& day,
                                  const std::optional<GoalProgress>& pace, bool interactive) {
  QString t = key;
  if (!day) {
    t += "\nNo trades";
  } else {
    // Profits get a "+", losses keep the minus from the cents text, and a day the answer gave
    // without a figure says so.
    t += "\n" + (day->pnl ? QString(*day->pnl >= 0 ? "+" : "") + "$" + calendarCents(*day->pnl)
                          : QStringLiteral("P&L not given"));
    t += "\n" + QString::number(day->trades) + (day->trades == 1 ? " trade" : " trades") + " closed";
    // The target comparison appears only for a positive daily target and a day with a figure;
    // reaching the target exactly counts as beating it.
    if (pace && pace->dailyTarget() > 0) {
      const QString target = calendarWhole(pace->dailyTarget());
      if (day->pnl) t += *day->pnl >= pace->dailyTarget() ? "\nBeat the $" + target + " daily target"
                                           : "\nUnder the $" + target + " daily target";
    }
  }
  // The tap hint is added only where tapping opens the day.
  if (interactive) t += "\nTap for details";
  return t;
}

PnlCalendar::StatItem PnlCalendar::_paceItem(const GoalProgress& pace) {
  StatItem item;
  item.label = pace.isMet() ? "GOAL MET" : pace.onPace() ? "ON PACE" : "BEHIND PACE";
  // A pace that could not count every day says so, as the net beside it does.
  if (pace.daysWithoutFigure > 0) item.label += QString::fromUtf8(" \u00b7 PARTIAL");
  // A met goal shows made against needed; otherwise the dollars per remaining day.
  item.value = pace.isMet() ? "$" + calendarWhole(pace.realized) + " of $" + calendarWhole(pace.requiredForMonth())
                            : "$" + calendarWhole(pace.perDayToFinish()) + "/day left";
  item.up = pace.isMet() || pace.onPace();
  item.tooltip = "Goal this month: $" + calendarWhole(pace.requiredForMonth()) + " of realized P&L, about $" +
                 calendarWhole(pace.dailyTarget()) + " a day.\nMade so far: $" + calendarCents(pace.realized) +
                 QString::fromUtf8(" \u2014 ") + (pace.onPace() ? "ahead of" : "behind") + " pace by $" +
                 calendarCents(std::fabs(pace.realized - pace.dailyTarget() * pace.day)) +
                 ".\nCounts closed trades only, not deposits or open positions.";
  if (pace.daysWithoutFigure > 0) item.tooltip += "\n" + GoalProgressCard::unreadDaysNote(pace.daysWithoutFigure);
  return item;
}

QList<PnlCalendar::StatItem> PnlCalendar::_stats(const QList<PnlDay>& days, const std::optional<GoalProgress>& pace,
                                                 int leftOut) {
  int profitDays = 0, lossDays = 0, unknown = 0;
  double profits = 0, losses = 0;
  const PnlDay* best = nullptr;
  const PnlDay* worst = nullptr;
  for (const PnlDay& d : days) {
    // A day without its figure counts on neither side; the net says it leaves it out.
    if (!d.pnl) {
      ++unknown;
      continue;
    }
    if (*d.pnl > 0) {
      ++profitDays;
      profits += *d.pnl;
    } else if (*d.pnl < 0) {
      ++lossDays;
      losses += *d.pnl;
    }
    // Zero days take part in best and worst, but BEST and WORST are added only when there is a
    // profit or a loss day, so the shown one is always positive or negative. The pointers point
    // into days, which outlives this call.
    if (!best || d.pnl > best->pnl) best = &d;
    if (!worst || d.pnl < worst->pnl) worst = &d;
  }
  auto daysWord = [](int n) { return QString::number(n) + (n == 1 ? " DAY" : " DAYS"); };
  const double net = profits + losses;
  // Both notes start with a newline; mid(1) drops the first one, so one unknown day and no
  // left-out days gives just "1 day without a P&L figure left out", and neither gives an empty
  // string and the plain "NET P&L" label.
  const QString partial = (leftOutLine(unknown) + (leftOut > 0 ? "\n" + _leftOutNote(leftOut) : QString())).mid(1);
  QList<StatItem> items{
      {partial.isEmpty() ? QStringLiteral("NET P&L") : QString::fromUtf8("NET P&L \u00b7 PARTIAL"),
       HistoryFormat::signedUsd(net), net >= 0, partial},
      {QString::fromUtf8("PROFIT \u00b7 ") + daysWord(profitDays), "+$" + calendarCents(profits), true, {}},
      {QString::fromUtf8("LOSS \u00b7 ") + daysWord(lossDays), "-$" + calendarCents(std::fabs(losses)), false, {}}};
  if (profitDays > 0)
    items.append({QString::fromUtf8("BEST \u00b7 ") + _short(calendarDateOf(*best)),
                  "+$" + calendarCents(*best->pnl), true, {}});
  if (lossDays > 0)
    items.append({QString::fromUtf8("WORST \u00b7 ") + _short(calendarDateOf(*worst)),
                  "-$" + calendarCents(std::fabs(*worst->pnl)), false, {}});
  if (pace) items.append(_paceItem(*pace));
  return items;
}

QString PnlCalendar::_leftOutNote(int days) {
  if (days <= 0) return {};
  return days == 1 ? QStringLiteral("1 day could not be read and is not drawn in the calendar.")
                   : QString::number(days) + " days could not be read and are not drawn in the calendar.";
}

std::optional<GoalProgress> PnlCalendar::_progress(const std::optional<InvestmentGoal>& goal,
                                                   const std::optional<QList<PnlDay>>& days) {
  // No goal or no days gives no pace; a month needing nothing (or NaN) gives none either, as the
  // negated comparison rejects both.
  if (!goal || !days) return std::nullopt;
  QList<GoalDayPnl> pairs;
  for (const PnlDay& d : *days) pairs.append({d.date, d.pnl});
  const GoalProgress p = GoalProgress::from(*goal, pairs);
  if (!(p.requiredForMonth() > 0)) return std::nullopt;
  return p;
}

// ---- the card

PnlCalendar::PnlCalendar(const QString& connectionId, std::optional<double> width, QWidget* parent)
    : SurfaceCard(parent, 14), m_connectionId(connectionId), m_width(width) {
  // start builds the widgets before the timer and the loads, which render into them.
  start();
  m_timer = new ShownTimer(this, kCalendarReloadMs);
  // The timer's callback starts a fresh load each time it fires; loads for days and goal then run
  // side by side.
  m_timer->poll(m_days, [this] { detachTask(this, [](PnlCalendar* c) { return c->_load(); }); });
  m_timer->start();
  detachTask(this, [](PnlCalendar* c) { return c->_load(); });
  detachTask(this, [](PnlCalendar* c) { return c->_loadGoal(); });
}

PnlCalendar::PnlCalendar(PnlDays days, std::optional<double> width, QWidget* parent)
    : SurfaceCard(parent, 14), m_readOnly(true), m_width(width) {
  // The days are stored before start so its first render already draws them; a read-only card has
  // no timer and never loads.
  m_days.succeed(std::move(days));
  start();
}

PnlCalendar::~PnlCalendar() = default;

void PnlCalendar::start() {
  setObjectName("pnlCalendar");
  setBorderAlpha(0.06);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(16, 16, 16, 16);
  m_column->setSpacing(12);

  // Header: the title with its controls, and the legend, at the two ends; two lines when narrow.
  m_head = new QHBoxLayout;
  m_head->setSpacing(8);
  m_title = HistoryWidgets::text(title(), 12, QFont::Bold, 0.6, this);
  m_title->setObjectName("calendarTitle");
  m_head->addWidget(m_title);
  // The accounts switch and export button exist only on an interactive card; render and the rest
  // check them for null.
  if (isInteractive()) {
    m_switch = new CalendarAccountsSwitch(this);
    connect(m_switch, &QAbstractButton::clicked, this, [this] { toggleAllAccounts(); });
    m_head->addWidget(m_switch);
    m_export = new ExportButton([this]() { return _export(); }, 15, this);
    m_export->setObjectName("calendarExport");
    m_head->addWidget(m_export);
  }
  m_head->addStretch(1);
  m_legend = new CalendarLegend(this);
  m_column->addLayout(m_head);
  m_legendRow = new QHBoxLayout;
  m_legendRow->setContentsMargins(0, 0, 0, 0);
  m_column->addLayout(m_legendRow);

  auto* body = new QWidget(this);
  m_grid = new QBoxLayout(QBoxLayout::TopToBottom, body);
  m_grid->setContentsMargins(0, 0, 0, 0);
  m_grid->setSpacing(12);
  m_map = new PnlHeatMap({}, 4, std::nullopt, isInteractive(), body);
  connect(m_map, &PnlHeatMap::dayTapped, this, [this](const QString& key) { openDay(key); });
  m_grid->addWidget(m_map, 0, Qt::AlignTop | Qt::AlignLeft);
  LoadPane::Look look;
  look.margins = {0, 8, 0, 8};
  look.prefix = "calendar";
  look.spinnerDiameter = 20;
  look.spinnerStroke = 2.0;
  // The pane's retry starts a new load; the pane is given m_days in render to show loading, error
  // or content.
  m_pane = new LoadPane(body, [this] { detachTask(this, [](PnlCalendar* c) { return c->_load(); }); }, look, this);
  m_column->addWidget(m_pane);
  m_leftOut = HistoryWidgets::text({}, 11.5, QFont::Normal, 0.45, this);
  m_leftOut->setObjectName("calendarLeftOut");
  m_leftOut->setWordWrap(true);
  m_leftOut->hide();
  m_column->addWidget(m_leftOut);
  m_column->addStretch(1);  // a host that makes the card taller keeps its content at the top
  // A fixed width makes innerWidth use the given value rather than the current one.
  if (m_width) setFixedWidth(int(*m_width));
  render();
}

void PnlCalendar::setWidth(std::optional<double> width) {
  m_width = width;
  // Clearing the width undoes the fixed width by resetting both limits, so the host layout sizes
  // the card again.
  if (width) setFixedWidth(int(*width));
  else {
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
  }
  render();
}

void PnlCalendar::setConnectionId(const QString& connectionId) {
  // A read-only card ignores account changes, and setting the same account again does nothing.
  if (m_readOnly || connectionId == m_connectionId) return;
  m_connectionId = connectionId;
  m_days.forget();  // an answer for the previous account is not this one's
  render();
  detachTask(this, [](PnlCalendar* c) { return c->_load(); });
}

void PnlCalendar::setDays(PnlDays days) {
  // Only a read-only card accepts days from outside; a live one keeps its own loads.
  if (!m_readOnly) return;
  m_days.succeed(std::move(days));
  render();
}

void PnlCalendar::setWindowDays(int days) {
  // The window limits how many weeks are shown; setting the same value skips the render.
  if (!m_readOnly || m_windowDays == days) return;
  m_windowDays = days;
  render();
}

QString PnlCalendar::title() const {
  return m_allAccounts ? QString::fromUtf8("PROFIT & LOSS \u00b7 ALL ACCOUNTS") : QStringLiteral("PROFIT & LOSS CALENDAR");
}

QCoro::Task<> PnlCalendar::_load() {
  if (m_readOnly) co_return;
  // Only the latest read's answer is drawn: not one asked for another account or scope, nor one a
  // Retry overtook.
  const int asked = m_days.beginQuiet();
  QPointer<PnlCalendar> self(this);
  try {
    ExchangeService service;
    ReadPair<PnlDays> answer;
    if (m_allAccounts) {
      answer = co_await service.pnlCalendarAll();
    } else {
      // The account id is copied before the await, so the request keeps the account asked at this
      // moment.
      const QString id = m_connectionId;
      answer = co_await service.pnlCalendar(id);
    }
    if (!self || !m_days.isCurrent(asked)) co_return;
    // A read that failed over the days shown keeps them, said to be from before.
    if (answer.first)
      m_days.succeed(*answer.first);
    else
      m_days.fail(answer.second.value_or(QString()));
  } catch (...) {
    // An exception is handled like a failed read, with the same staleness check before it touches
    // the card.
    if (!self || !m_days.isCurrent(asked)) co_return;
    m_days.fail(QStringLiteral("Could not load PnL history."));
  }
  render();
}

QCoro::Task<> PnlCalendar::_loadGoal() {
  if (m_readOnly) co_return;
  QPointer<PnlCalendar> self(this);
  const std::optional<InvestmentGoal> goal = co_await GoalPlannerService::load();
  // A goal is kept only when it aims above its starting balance; otherwise the previous goal, or
  // none, stays.
  if (!self || !goal || !(goal->goalUsd > goal->startingBalanceUsd)) co_return;
  m_goal = goal;
  render();
}

void PnlCalendar::toggleAllAccounts() {
  m_allAccounts = !m_allAccounts;
  // The old scope's answer is dropped before the reload so it is not drawn under the new title.
  m_days.forget();
  render();
  detachTask(this, [](PnlCalendar* c) { return c->_load(); });
}

QCoro::Task<ExportResult> PnlCalendar::_export() {
  QList<QJsonObject> rows;
  // With no days loaded yet the export has no rows; each row holds the day's key, the P&L cell and
  // the trade count.
  for (const PnlDay& d : days().value_or(PnlDays()))
    rows.append(QJsonObject{{"date", _key(calendarDateOf(d))}, {"pnl", figureCell(d.pnl)}, {"trades", double(d.trades)}});
  const QList<ExportColumn> columns{
      {"date", "Day", "date"}, {"pnl", "Net PnL (USD)", "currency"}, {"trades", "Trades closed", "number"}};
  ExportService service;
  co_return co_await service.exportXlsx(columns, rows, "PnL Calendar",
                                        m_allAccounts ? "tavlen-pnl-calendar-all" : "tavlen-pnl-calendar");
}

void PnlCalendar::openDay(const QString& key) {
  if (!isInteractive()) return;
  // A merged view opens the sheet for every account by passing no connection.
  const std::optional<QString> connection = m_allAccounts ? std::nullopt : std::optional<QString>(m_connectionId);
  detachTask(this, [connection, key](PnlCalendar* c) { return showPnlDaySheet(c, connection, key); });
}

double PnlCalendar::innerWidth() const {
  // 32 is the card's 16 px margins on both sides.
  if (m_width) return *m_width - 32;
  return std::max(0, width() - 32);
}

int PnlCalendar::shownWeeks() const {
  const double inner = innerWidth();
  // From 500 px inner width the stats sit beside the map, so their 230 px column and 16 px spacing
  // come off first: 600 px leaves 354 px, which fits 24 weeks. A window set from outside can only
  // reduce the count.
  const int fit = _weeks(inner >= 500 ? inner - kCalendarSideColumn - 16 : inner);
  return m_windowDays ? std::min(fit, _weeksSpanning(_today(), *m_windowDays)) : fit;
}

void PnlCalendar::resizeEvent(QResizeEvent* e) {
  SurfaceCard::resizeEvent(e);
  // A fixed-width card's shape never changes with resizing, so nothing needs redoing.
  if (m_width) return;
  // Only a change of the grid's shape needs new children; a repaint covers everything else.
  if (shownWeeks() != m_renderedWeeks || (innerWidth() >= 500) != m_renderedBeside) render();
}

void PnlCalendar::render() {
  const double inner = innerWidth();
  m_title->setText(title());
  if (m_switch) m_switch->setMerged(m_allAccounts);
  // The last stored days are drawn even after a failed reload; before the first answer there are
  // none and the map and stats keep what they had.
  const PnlDays* days = m_days.lastValue();
  if (m_export) m_export->setVisible(days && !days->isEmpty());
  const bool headWide = inner >= 460;
  // At 460 px and above the legend joins the title row; below it moves to its own row. It is
  // removed from both first because it sits in only one at a time.
  if (m_headWide != headWide) {
    m_headWide = headWide;
    m_head->removeWidget(m_legend);
    m_legendRow->removeWidget(m_legend);
    if (headWide) m_head->addWidget(m_legend);
    else m_legendRow->addWidget(m_legend, 0, Qt::AlignLeft);
  }

  m_beside = inner >= 500;
  // The week count and side-by-side choice are recorded so resizeEvent can tell when the shape
  // changes.
  m_renderedWeeks = shownWeeks();
  if (days) {
    const std::optional<GoalProgress> pace = _progress(m_goal, *days);
    m_map->set(*days, m_renderedWeeks, pace);
    renderStats(_stats(*days, pace, days->leftOut));
  }
  const QString leftOut = days ? _leftOutNote(days->leftOut) : QString();
  m_leftOut->setText(leftOut);
  m_leftOut->setVisible(!leftOut.isEmpty());
  m_renderedBeside = m_beside;
  m_pane->show(m_days);
}

void PnlCalendar::renderStats(const QList<StatItem>& items) {
  m_grid->setDirection(m_beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  m_grid->setSpacing(m_beside ? 16 : 12);
  m_grid->setAlignment(m_map, m_beside ? Qt::AlignTop | Qt::AlignLeft : Qt::AlignLeft);
  // The previous stats widget is handed to dropLater rather than deleted on the spot.
  if (m_stats) dropLater(m_grid, m_stats);
  QWidget* parent = m_grid->parentWidget();
  if (m_beside) {
    auto* side = new QWidget(parent);
    side->setFixedWidth(int(kCalendarSideColumn));
    auto* grid = new QGridLayout(side);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Two stats per row: item i goes to row i / 2, column i % 2, so five items fill rows 0, 0, 1,
    // 1, 2.
    for (int i = 0; i < items.size(); ++i) grid->addWidget(calendarStat(items[i], side), i / 2, i % 2);
    m_stats = side;
    // Beside the stats the map takes the spare width; stacked, it keeps its own size.
    m_grid->setStretchFactor(m_map, 1);
    m_grid->addWidget(side, 0, Qt::AlignTop);
  } else {
    // Narrow cards wrap the stats in a row below the map, moving to a new line as needed.
    auto* wrap = new WrapRow(24, parent, 12);
    wrap->setObjectName("pnlCalendarTotals");
    for (const StatItem& item : items) wrap->addItem(calendarStat(item, wrap));
    m_stats = wrap;
    m_grid->setStretchFactor(m_map, 0);
    m_grid->addWidget(wrap);
  }
  m_stats->show();
}

// ---- the heat map

PnlHeatMap::PnlHeatMap(QList<PnlDay> days, int weeks, std::optional<GoalProgress> pace, bool interactive,
                       QWidget* parent)
    : QWidget(parent), m_interactive(interactive) {
  setObjectName("pnlHeatMap");
  setMouseTracking(true);
  if (m_interactive) {
    // A cell's row is the weekday and its column the week, so the date is m_first plus 7 days per
    // column plus the row.
    const auto dayOf = [this](GridKeys::Cell c) { return m_first.addDays(qint64(7) * c.col + c.row); };
    m_keys = new GridKeys(
        this, {[] { return 7; }, [this] { return m_weeks; },
               [this, dayOf](GridKeys::Cell c) {
                 // Only cells inside the grid and not after today can take the focus.
                 return c.row >= 0 && c.row < 7 && c.col >= 0 && c.col < m_weeks && dayOf(c) <= m_today;
               },
               [this](GridKeys::Cell c) { return squareOf(c.col, c.row).adjusted(-2, -2, 2, 2).toAlignedRect(); },
               [this, dayOf](GridKeys::Cell c) { Q_EMIT dayTapped(PnlCalendar::_key(dayOf(c))); }, false,
               [this] {
                 // The starting cell is today: 24 days after the first Monday gives row 3, a
                 // Thursday, in column 3.
                 const qint64 days = m_first.daysTo(m_today);
                 return GridKeys::Cell{int(days % 7), int(days / 7)};
               }});
    // A day reached by the keys tells what its tooltip would, as the pointer would show it.
    connect(m_keys, &GridKeys::currentChanged, this, [this] {
      // Keyboard moves show the same tooltip as hovering, placed under the ring's bottom-left
      // corner; an empty ring or text shows nothing.
      const QRect ring = m_keys->ringRect();
      if (ring.isEmpty()) return;
      const QString tip = tooltipAt(QRectF(ring).center());
      if (!tip.isEmpty()) showPlainToolTip(mapToGlobal(ring.bottomLeft()), tip, this);
    });
  }
  set(std::move(days), weeks, std::move(pace));
}

QRectF PnlHeatMap::squareOf(int week, int weekday) const {
  return QRectF(kLabelWidth + week * kStep, kHeaderHeight + weekday * kStep, kSquare, kSquare);
}

void PnlHeatMap::set(QList<PnlDay> days, int weeks, std::optional<GoalProgress> pace) {
  m_days = std::move(days);
  m_weeks = weeks;
  m_pace = std::move(pace);
  m_byKey.clear();
  // Days are indexed by key for lookups per square; two days on the same date leave the later one
  // in the index.
  for (const PnlDay& d : m_days) m_byKey.insert(PnlCalendar::_key(calendarDateOf(d)), d);
  // Today and the first Monday are recomputed on each set, so the map moves to a new day only when
  // set is called again.
  m_today = PnlCalendar::_today();
  m_first = PnlCalendar::_firstMonday(m_today, m_weeks);
  m_maxAbs = PnlCalendar::_maxAbs(m_days);
  // The map sizes itself exactly to its week count, so the host layout cannot stretch it.
  setFixedSize(sizeHint());
  if (m_keys) m_keys->revalidate();
  update();
}

QSize PnlHeatMap::sizeHint() const {
  // Label column plus one step per week across, header plus seven steps down, each rounded up to
  // whole pixels.
  return {int(std::ceil(kLabelWidth + m_weeks * kStep)), int(std::ceil(kHeaderHeight + 7 * kStep))};
}

std::optional<QDate> PnlHeatMap::dateAt(const QPointF& pos) const {
  const double x = pos.x() - kLabelWidth;
  const double y = pos.y() - kHeaderHeight;
  // Points left of or above the grid are rejected before the division, which would otherwise
  // truncate small negative offsets to cell 0.
  if (x < 0 || y < 0) return std::nullopt;
  const int i = int(x / kStep);
  const int j = int(y / kStep);
  if (i >= m_weeks || j >= 7) return std::nullopt;
  // A point past the square within its step lies in the gap between squares and matches no day.
  if (x - i * kStep > kSquare || y - j * kStep > kSquare) return std::nullopt;  // the gap
  const QDate d = m_first.addDays(qint64(7) * i + j);
  if (d > m_today) return std::nullopt;  // future squares hold their place only
  return d;
}

QString PnlHeatMap::tooltipAt(const QPointF& pos) const {
  if (const auto d = dateAt(pos)) {
    const QString key = PnlCalendar::_key(*d);
    // A date without an entry is passed as no day, which the tooltip reads as no trades.
    const std::optional<PnlDay> day = m_byKey.contains(key) ? std::optional<PnlDay>(m_byKey.value(key)) : std::nullopt;
    return PnlCalendar::_cellTooltip(key, day, m_pace, m_interactive);
  }
  // Over the weekday labels, the row picks the weekday whose sum is shown.
  if (pos.x() < kLabelWidth && pos.y() >= kHeaderHeight) {
    const int row = int((pos.y() - kHeaderHeight) / kStep);
    // Every row has its weekday's sum, the unlabelled ones too.
    if (row < 7) return PnlCalendar::_weekdayTooltip(row, m_days);
  }
  if (pos.y() < kHeaderHeight && pos.x() >= kLabelWidth) {
    // A month label may run past its own slot: find the label that covers the point.
    const QFontMetrics fm(Fonts::ui(10));
    for (int i = 0; i < m_weeks; ++i) {
      const QString label = PnlCalendar::_monthLabel(m_first, i);
      if (label.isEmpty()) continue;
      const double x0 = kLabelWidth + i * kStep;
      // Each label's span runs from its column's left edge to its text width, so a point over the
      // overhang still finds it.
      if (pos.x() >= x0 && pos.x() <= x0 + fm.horizontalAdvance(label))
        return PnlCalendar::_monthTooltip(m_first.addDays(qint64(i) * 7), m_days);
    }
  }
  return {};
}

void PnlHeatMap::paintMap(QPainter& p, const AppColors& c) const {
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(Fonts::ui(10));
  p.setPen(c.secondaryText(0.45));
  // Only rows 0, 2, 4 and 6 are labelled, leaving room between labels.
  for (int j = 0; j < 7; j += 2)
    p.drawText(QRectF(0, kHeaderHeight + j * kStep - 1, kLabelWidth, kStep), Qt::AlignVCenter | Qt::AlignLeft,
               DateText::shortWeekday(j + 1));
  for (int i = 0; i < m_weeks; ++i) {
    const QString label = PnlCalendar::_monthLabel(m_first, i);
    if (!label.isEmpty())
      p.drawText(QRectF(kLabelWidth + i * kStep, 0, 40, kHeaderHeight), Qt::AlignVCenter | Qt::AlignLeft, label);
  }
  const QString todayKey = PnlCalendar::_key(m_today);
  for (int i = 0; i < m_weeks; ++i)
    for (int j = 0; j < 7; ++j) {
      const QDate d = m_first.addDays(qint64(7) * i + j);
      // Future squares in this week are skipped and stay blank.
      if (d > m_today) continue;
      const QString key = PnlCalendar::_key(d);
      const auto it = m_byKey.constFind(key);
      const std::optional<PnlDay> day = it == m_byKey.constEnd() ? std::nullopt : std::optional<PnlDay>(*it);
      const auto [role, alpha] = PnlCalendar::_fill(day, m_maxAbs);
      // Roles 0 and 1 both use the text colour, differing only in alpha.
      const QColor fill = role == 2 ? AppColors::withAlpha(AppColors::up(), alpha)
                          : role == 3 ? AppColors::withAlpha(AppColors::down(), alpha)
                                      : c.text(alpha);
      const QRectF sq(kLabelWidth + i * kStep, kHeaderHeight + j * kStep, kSquare, kSquare);
      p.setBrush(fill);
      if (key == todayKey) p.setPen(QPen(AppColors::accent(), 1));
      else p.setPen(Qt::NoPen);
      // Today's square gets a 1 px accent outline, inset by half a pixel so the stroke stays
      // inside the square.
      p.drawRoundedRect(key == todayKey ? sq.adjusted(0.5, 0.5, -0.5, -0.5) : sq, 3, 3);
    }
}

void PnlHeatMap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintMap(p, AppColors::of(this));
  if (m_keys) m_keys->paintRing(p, 5);
}

bool PnlHeatMap::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const QString tip = tooltipAt(help->pos());
    // The event is always consumed; with no text any shown tooltip is hidden.
    if (tip.isEmpty()) QToolTip::hideText();
    else showPlainToolTip(help->globalPos(), tip, this);
    return true;
  }
  return QWidget::event(e);
}

void PnlHeatMap::mouseMoveEvent(QMouseEvent* e) {
  // The pointing cursor shows only over a tappable, non-future square of an interactive map.
  setCursor(m_interactive && dateAt(e->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QWidget::mouseMoveEvent(e);
}

void PnlHeatMap::mouseReleaseEvent(QMouseEvent* e) {
  if (m_interactive && e->button() == Qt::LeftButton)
    if (const auto d = dateAt(e->position())) {
      const qint64 days = m_first.daysTo(*d);
      // A click moves the keyboard focus to the clicked day before emitting, so keys continue from
      // there; m_keys exists whenever the map is interactive.
      m_keys->setCurrent({int(days % 7), int(days / 7)});
      Q_EMIT dayTapped(PnlCalendar::_key(*d));
    }
  QWidget::mouseReleaseEvent(e);
}
