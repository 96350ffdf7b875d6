#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "services/export_service.h"
#include "services/goal_planner_service.h"
#include "ui/load_state.h"
#include "widgets/common/surface_card.h"

class CalendarAccountsSwitch;
class ExportButton;
class LoadPane;
class GridKeys;
class PnlHeatMap;
class QBoxLayout;
class QHBoxLayout;
class TextLabel;
class QTimer;
class ShownTimer;
class QVBoxLayout;

// Realized profit and loss per day as a heat map (a column per week, a row per weekday) with
// month labels, a legend, totals and, with a goal, this month's pace. Account mode loads an
// account's days (or every account's, merged), reloads them every minute, exports them and opens
// a day's sheet on a tap; read-only mode shows the days it is given and nothing else.
class PnlCalendar : public SurfaceCard {
  Q_OBJECT
 public:
  // Account mode.
  PnlCalendar(const QString& connectionId, std::optional<double> width, QWidget* parent = nullptr);
  // Read-only mode.
  PnlCalendar(PnlDays days, std::optional<double> width, QWidget* parent = nullptr);
  ~PnlCalendar() override;

  // The host's width for the card (its outer width), or nothing to take what the layout offers.
  void setWidth(std::optional<double> width);
  // The host shows another account: its days load afresh; the accounts switch and goal stay.
  void setConnectionId(const QString& connectionId);
  // Read-only mode: other days to show.
  void setDays(PnlDays days);
  // Read-only mode: the days are those of the last `days` days, and the grid spans no more weeks
  // than hold them (it still shows fewer where fewer fit).
  void setWindowDays(int days);

  QCoro::Task<> _load();
  QCoro::Task<> _loadGoal();
  void toggleAllAccounts();
  QCoro::Task<ExportResult> _export();
  void openDay(const QString& key);

  // ---- the arithmetic of the grid, the totals and the texts
  struct StatItem {
    QString label;
    QString value;
    bool up = true;
    QString tooltip;
  };
  static int _weeks(double gridWidth);
  static QString _key(const QDate& d);
  static QString _short(const QDate& d);
  // Today: the local calendar date, held as midnight UTC like the day keys.
  static QDate _today();
  static QDate _firstMonday(const QDate& today, int weeks);
  // The number of week columns that hold the last `days` days up to today.
  static int _weeksSpanning(const QDate& today, int days);
  // The label of week column i (empty when the month did not change).
  static QString _monthLabel(const QDate& firstMonday, int i);
  static QString _monthTooltip(const QDate& monday, const QList<PnlDay>& days);
  static QString _weekdayTooltip(int row, const QList<PnlDay>& days);
  static double _maxAbs(const QList<PnlDay>& days);
  // The square's fill alpha and colour role: 0 no day (ink 5 %), 1 even (ink 10 %), 2 up, 3 down.
  static QPair<int, double> _fill(const std::optional<PnlDay>& day, double maxAbs);
  static QString _cellTooltip(const QString& key, const std::optional<PnlDay>& day,
                              const std::optional<GoalProgress>& pace, bool interactive);
  // leftOut: days of the answer that could not be read, which the net leaves out as well.
  static QList<StatItem> _stats(const QList<PnlDay>& days, const std::optional<GoalProgress>& pace, int leftOut = 0);
  static StatItem _paceItem(const GoalProgress& pace);
  static std::optional<GoalProgress> _progress(const std::optional<InvestmentGoal>& goal,
                                               const std::optional<QList<PnlDay>>& days);
  // The line under the grid for the days the answer gave that could not be read; empty for none.
  static QString _leftOutNote(int days);
  // Tests: the local clock (nothing: the system's).
  static void setClockForTests(std::function<QDateTime()> clock);

  // For tests.
  std::optional<PnlDays> days() const { return m_days.lastValue() ? std::optional(*m_days.lastValue()) : std::nullopt; }
  std::optional<QString> error() const {
    return m_days.isFailed() && !m_days.hasValue() ? std::optional(m_days.error()) : std::nullopt;
  }
  bool allAccounts() const { return m_allAccounts; }
  std::optional<InvestmentGoal> goal() const { return m_goal; }
  bool isInteractive() const { return !m_connectionId.isEmpty(); }
  int shownWeeks() const;
  bool totalsBeside() const { return m_beside; }
  QString title() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void start();
  void render();
  // The totals beside the grid or under it, made anew for the days shown.
  void renderStats(const QList<StatItem>& items);
  double innerWidth() const;

  QString m_connectionId;
  bool m_readOnly = false;
  std::optional<int> m_windowDays;
  std::optional<double> m_width;
  // The days read; a poll that fails keeps them (and says nothing), one with none read yet shows
  // the failure with Retry.
  LoadState<PnlDays> m_days;
  std::optional<InvestmentGoal> m_goal;
  bool m_allAccounts = false;
  ShownTimer* m_timer = nullptr;
  QVBoxLayout* m_column;
  // Made once: a reload, a new account or the accounts switch changes what they show, so the
  // focus on the switch or the export stays.
  TextLabel* m_title = nullptr;
  CalendarAccountsSwitch* m_switch = nullptr;
  ExportButton* m_export = nullptr;
  QWidget* m_legend = nullptr;
  QHBoxLayout* m_head = nullptr;
  QHBoxLayout* m_legendRow = nullptr;  // the legend's own line when narrow
  LoadPane* m_pane = nullptr;
  QBoxLayout* m_grid = nullptr;  // the map, and the totals beside it or under it
  PnlHeatMap* m_map = nullptr;
  QWidget* m_stats = nullptr;
  TextLabel* m_leftOut = nullptr;
  bool m_beside = false;
  int m_renderedWeeks = -1;
  bool m_renderedBeside = false;
  std::optional<bool> m_headWide;
};

// The painted grid: one widget for every square, with its own hit-testing for tooltips and taps.
class PnlHeatMap : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kSquare = 11;
  static constexpr double kStep = 13.5;
  static constexpr double kLabelWidth = 24;
  static constexpr double kHeaderHeight = 16;

  PnlHeatMap(QList<PnlDay> days, int weeks, std::optional<GoalProgress> pace, bool interactive,
             QWidget* parent = nullptr);
  // Other days, another number of weeks or another pace, drawn in place.
  void set(QList<PnlDay> days, int weeks, std::optional<GoalProgress> pace);
  QSize sizeHint() const override;
  // Paints the whole map into p (the benchmark paints it without a window).
  void paintMap(QPainter& p, const struct AppColors& c) const;
  // What lies under a point: a square's date, or nothing.
  std::optional<QDate> dateAt(const QPointF& pos) const;
  QString tooltipAt(const QPointF& pos) const;
  // Interactive, the map is one Tab stop: the arrows move between the days (Left and Right by a
  // week), the day with the ring shows its tooltip, Enter and Space open it.
  GridKeys* keys() const { return m_keys; }

 Q_SIGNALS:
  void dayTapped(const QString& key);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QRectF squareOf(int week, int weekday) const;
  GridKeys* m_keys = nullptr;
  QHash<QString, PnlDay> m_byKey;
  QList<PnlDay> m_days;
  int m_weeks;
  std::optional<GoalProgress> m_pace;
  bool m_interactive;
  QDate m_today;
  QDate m_first;
  double m_maxAbs;
};
