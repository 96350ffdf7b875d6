#pragma once
#include <QColor>
#include <QList>
#include <QPointF>
#include <optional>

#include <QCoro/QCoroTask>

#include "ui/load_state.h"
#include "ui/shown_timer.h"
#include "services/exchange_service.h"
#include "ui/pressable.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page.h"

class Chip;
class LoadPane;
class PageHeader;
class QScrollArea;
class QLayout;
class QResizeEvent;
class QTimer;

class QVBoxLayout;
class TextLabel;
class TraderAvatar;

// The growth line of a leaderboard row: the series scaled into its box on its own range, the
// largest value 2 pixels below the top, the smallest 2 above the bottom, a flat series at
// mid-height; stroked only.
class GrowthSparklinePainter {
 public:
  static QList<QPointF> points(const QList<double>& series, double width, double height);
  // Up when the last value is at least the first.
  static QColor colorFor(const QList<double>& series);
  static void paint(QPainter& p, const QRectF& box, const QList<double>& series, const QColor& color);
};

// One ranked trader: rank (a trophy in the medal colour for the first three), avatar, name with
// the day counts, the growth line, the result and a chevron. The whole row is the tap target.
class LeaderboardRow : public Pressable {
  Q_OBJECT
 public:
  explicit LeaderboardRow(const LeaderboardEntry& entry, QWidget* parent = nullptr);

  // A new ranking for this place: repaints, and swaps the avatar only when it changed.
  void setEntry(const LeaderboardEntry& entry);
  const LeaderboardEntry& entry() const { return m_entry; }
  bool isCompact() const;
  // The sparkline's box in the row, empty when the row draws none.
  QRectF sparklineRect() const;

  // The rank's medal colour for a rank of 3 or less: gold for 1, silver for 2, bronze for any other;
  // nothing above 3.
  static std::optional<QColor> medalColor(qint64 rank);
  // The shade the rank is written in: the medal itself, or a darker one on the light theme.
  static QColor medalInk(const AppColors& c, const QColor& medal);
  // "+$12.50" / "-$3.00": the sign always comes from pnl; "—" without one.
  static QString pnlText(const LeaderboardEntry& e);
  // "+4.20%" with the sign of pnl, not of the percentage (its own sign when pnl was not read).
  static QString percentText(const LeaderboardEntry& e);
  // Up or down by the P&L's sign; nothing for a row whose P&L could not be read.
  static std::optional<QColor> resultColor(const LeaderboardEntry& e);
  // "12W · 3L · 15 days"
  static QString daysText(const LeaderboardEntry& e);
  static QString rankText(qint64 rank) { return "#" + QString::number(rank); }

  QSize sizeHint() const override;
  // The trader under the focus left with a reload and this row took the focus in its place: the
  // next Enter or Space only lets the user see who is here now; the one after opens.
  void holdNextPress() { m_holdPress = true; }
  bool holdsPress() const { return m_holdPress; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void placeAvatar();
  int pad() const;

  LeaderboardEntry m_entry;
  bool m_holdPress = false;
  TraderAvatar* m_avatar = nullptr;
};

// The Leaderboard tab: traders ranked by profit and loss over 7, 30 or 90 days in the live or the
// paper league. The home shell keeps it alive, so its minute timer keeps the ranking fresh; a
// reload keeps the rows on screen, a switch of window or league starts over from the spinner.
class LeaderboardScreen : public Page, public QuietRefresh {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 900;
  static constexpr int kReloadMs = 60000;
  static constexpr int kEntranceStepMs = 45;
  static constexpr int kEntranceCap = 12;

  explicit LeaderboardScreen(QWidget* parent = nullptr);
  ~LeaderboardScreen() override;

  void _setWindow(int days);
  void _setLeague(bool paper);
  // Loads the current window and league (the timer, Retry, a switch, being shown again).
  void _load();
  // Coming back to the tab: the same load, which keeps the rows on screen until the answer.
  void refreshQuietly() override;

  // How long row i waits before it enters.
  static int entranceDelayMs(int index);

  // The ranking shown (kept through a reload), none before the first answer of this window and league.
  std::optional<QList<LeaderboardEntry>> entries() const;
  // The failure shown in place of a ranking, while none has been read.
  std::optional<QString> error() const;
  // A reload failed while a ranking was shown: the ranking stays, with one quiet line saying so.
  bool showsStale() const { return m_board.isStale(); }
  static inline const QString kStale = QStringLiteral("The ranking could not be refreshed. These figures are from before.");
  int days() const { return m_days; }
  bool paper() const { return m_paper; }
  ShownTimer* reloadTimer() const { return m_timer; }
  QList<LeaderboardRow*> rows() const { return m_rows; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QCoro::Task<> doLoad();
  // Whether the answer to load number `sent` for (days, paper) may still be shown.
  bool isCurrent(int days, bool paper, int sent) const;
  // Another window or league: nothing of the last one stays, and its answers on the way are dropped.
  void startOver();
  void render();
  void renderRows();
  void openProfile(const QString& username);

  // Only the latest read's answer is shown; a switch of window or league starts over.
  LoadState<JsonRead::Rows<LeaderboardEntry>> m_board;
  int m_days = 30;
  bool m_paper = false;
  bool m_replayEntrance = true;
  QWidget* m_staleLine;
  LoadViews::LeftOutLine m_leftOut;

  ShownTimer* m_timer;
  PageHeader* m_header;
  QList<Chip*> m_windowChips;
  QList<Chip*> m_leagueChips;
  QLayout* m_leagueRow;
  QLayout* m_bodyRow;
  LoadPane* m_pane;
  QWidget* m_emptyView;
  QWidget* m_listView;
  QVBoxLayout* m_list;
  QList<LeaderboardRow*> m_rows;
};
