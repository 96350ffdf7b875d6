#pragma once
#include "ui/load_state.h"
#include <QColor>
#include <QHash>
#include <QList>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/copy_trading_service.h"
#include "widgets/page.h"

class PageHeader;
class PullToRefresh;
class QScrollArea;
class QStackedLayout;
class TextLabel;
struct AppColors;

// The leaders the user copies, each paused, resumed or stopped from its card, and the positions
// the back end mirrored onto the user's accounts. What it shows comes only from its loads: a
// failed load shows as an empty list, and every successful action loads again.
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

  // The lists shown (the last that loaded); nothing while none has.
  std::optional<QList<CopySubscription>> subscriptions() const {
    return m_subscriptions.lastValue() ? std::optional(*m_subscriptions.lastValue()) : std::nullopt;
  }
  std::optional<QList<CopiedPosition>> positions() const {
    return m_positions.lastValue() ? std::optional(*m_positions.lastValue()) : std::nullopt;
  }
  bool isLoading() const { return m_loading; }
  const std::optional<QString>& busyId() const { return m_busyId; }

 Q_SIGNALS:
  // After a load's answers were applied.
  void loaded();

 private:
  class SubscriptionCard;

  void render();
  void setBusyId(std::optional<QString> id);
  TextLabel* _sectionLabel(const QString& text, QWidget* parent);
  QWidget* _subscriptionCard(const CopySubscription& s, QWidget* parent);
  QWidget* _positionRow(const CopiedPosition& p, QWidget* parent);

  CopyTradingService m_service;
  // A reload that fails keeps the lists shown; one that never loaded shows its failure with Retry.
  LoadState<QList<CopySubscription>> m_subscriptions;
  LoadState<QList<CopiedPosition>> m_positions;
  bool m_loading = true;
  std::optional<QString> m_busyId;
  // Loads can overlap (a pull while an action's reload runs): only the latest one's answers apply.
  int m_generation = 0;

  PageHeader* m_header;
  QStackedLayout* m_stack;
  QWidget* m_spinnerPage;
  QScrollArea* m_scroll;
  PullToRefresh* m_pull;
  QList<SubscriptionCard*> m_cards;
};
