#pragma once
#include "ui/async.h"
#include "ui/load_state.h"
#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/copy_trading_service.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page.h"

class LoadPane;
class PageHeader;
class PullToRefresh;
class QVBoxLayout;
class QScrollArea;
class QStackedLayout;
class TextLabel;
class WriteFlow;
struct AppColors;

// The leaders the user copies, each paused, resumed or stopped from its card, and the positions
// the back end mirrored onto the user's accounts. What it shows comes only from its loads: a list
// that could not be read shows its failure with Retry (never as empty), a reload updates the cards
// in place, and every action that may have changed something loads again.
class CopyTradingScreen : public Page {
  Q_OBJECT
 public:
  explicit CopyTradingScreen(QWidget* parent = nullptr);

  // Reads both lists at once; also the pull-to-refresh action.
  QCoro::Task<> _load();
  QCoro::Task<> _togglePause(CopySubscription subscription);
  QCoro::Task<> _stop(CopySubscription subscription);

  // The toast after a stop that left stillOpen copied positions open.
  static QString stopToast(int stillOpen);
  // A position's state as its row labels it: an unknown state reads "FAILED".
  static QString stateLabel(const QString& state);
  static QColor stateColor(const QString& state, const AppColors& c);

  static inline const QString kSubscriptionsFailed = QStringLiteral("Could not load the traders you copy.");
  static inline const QString kPositionsFailed = QStringLiteral("Could not load your copied positions.");
  // What an action whose answer never came says; the list is read again to show what happened.
  static inline const QString kMayHavePaused =
      QStringLiteral("Copying may have been paused. Check the list before trying again.");
  static inline const QString kMayHaveResumed =
      QStringLiteral("Copying may have been resumed. Check the list before trying again.");
  static inline const QString kMayHaveStopped =
      QStringLiteral("Copying may have been stopped. Check the list before trying again.");
  static inline const QString kStale = QStringLiteral("The lists could not be refreshed. These are from before.");

  // The lists shown (the last that loaded); nothing while none has.
  std::optional<JsonRead::Rows<CopySubscription>> subscriptions() const {
    return m_subscriptions.lastValue() ? std::optional(*m_subscriptions.lastValue()) : std::nullopt;
  }
  std::optional<JsonRead::Rows<CopiedPosition>> positions() const {
    return m_positions.lastValue() ? std::optional(*m_positions.lastValue()) : std::nullopt;
  }
  bool isLoading() const { return !m_applied; }
  // A list shown is from before a read of it that failed.
  bool showsStale() const;
  // The copies whose pause, resume or stop is out: their cards show a spinner, the others stay usable.
  QSet<QString> busyIds() const;
  bool isBusy(const QString& id) const;

 Q_SIGNALS:
  // After a load's answers were applied.
  void loaded();

 public:
  ~CopyTradingScreen() override;

 private:
  class SubscriptionCard;
  class PositionRow;

  void render();
  // Reads the lists again after a write on the copy id; its card stays busy until a load that
  // started after the write's answer has landed.
  QCoro::Task<> _reloadAfterWrite(QString id);
  // Ends once the next load is applied (or the screen goes).
  static QCoro::Task<> applied(Future<bool> next);
  // Whether the copy read back is in this state (active, paused; nothing: gone); nothing when the
  // copies cannot be read.
  static QCoro::Task<std::optional<bool>> _copyIs(QString id, std::optional<bool> active);
  void showBusy();
  void resizeEvent(QResizeEvent* e) override;
  TextLabel* _sectionLabel(const QString& text, QWidget* parent);
  SubscriptionCard* _subscriptionCard(QWidget* parent);
  PositionRow* _positionRow(QWidget* parent);

  CopyTradingService m_service;
  // A reload that fails keeps the lists shown; one that never loaded shows its failure with Retry.
  LoadState<JsonRead::Rows<CopySubscription>> m_subscriptions;
  LoadState<JsonRead::Rows<CopiedPosition>> m_positions;
  // The whole page's spinner stands until a load's answers are first applied; each pane shows its own after.
  bool m_applied = false;
  // The pause, resume or stop of each copy (its id) and the page they hold while they run.
  WriteFlow* m_writes;
  Completer<bool> m_nextShown;  // completed as a load is applied (false: the screen goes)

  PageHeader* m_header;
  QStackedLayout* m_stack;
  QWidget* m_spinnerPage;
  QScrollArea* m_scroll;
  PullToRefresh* m_pull;
  QWidget* m_listBody;
  QWidget* m_staleLine;
  LoadPane* m_subscriptionsPane;
  QWidget* m_noSubscriptions;
  LoadViews::LeftOutLine m_subscriptionsLeftOut;
  QVBoxLayout* m_cardsLayout;
  KeyedRows<SubscriptionCard> m_cards;  // by subscription id
  LoadPane* m_positionsPane;
  QWidget* m_noPositions;
  LoadViews::LeftOutLine m_positionsLeftOut;
  QVBoxLayout* m_rowsLayout;
  KeyedRows<PositionRow> m_rows;  // by position id
};
