#pragma once
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include "widgets/common/keyed_rows.h"
#include "widgets/common/page.h"
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/signal_types.h"
#include "services/user_strategy.h"

class PageHeader;
class PullToRefresh;
class QHBoxLayout;
class QVBoxLayout;
class QScrollArea;
class QStackedLayout;

// The user's own strategies (at most 10): each with its delivery state, switched on or off and
// deleted at once (put back when the back end refuses), edited, backtested. A card stands for one
// strategy while it is listed and changes in place, so a change keeps the scroll, focus and hover.
class MyStrategiesScreen : public Page {
  Q_OBJECT
 public:
  static constexpr int kMaxStrategies = 10;

  explicit MyStrategiesScreen(QWidget* parent = nullptr);

  QCoro::Task<> _load();
  QCoro::Task<> _openBuilder(std::optional<UserStrategy> existing = std::nullopt);
  QCoro::Task<> _toggleEnabled(UserStrategy strategy);
  QCoro::Task<> _delete(UserStrategy strategy);
  QCoro::Task<> _clearBlocker(DeliveryBlocker blocker);
  QCoro::Task<> _setSubscription(std::function<SignalSubscription(const SignalSubscription&)> change);

  const std::optional<QList<UserStrategy>>& strategies() const { return m_strategies; }
  const std::optional<StrategyDeliveryReport>& report() const { return m_report; }
  bool isLoading() const { return m_loading; }
  const std::optional<QString>& errorText() const { return m_error; }
  // A switch's save for this strategy is out: another press on it sends nothing.
  bool isSwitching(const QString& id) const { return m_switching.contains(id); }

 Q_SIGNALS:
  // After a load's answers were applied.
  void loaded();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  class StrategyCard;
  void render();
  void renderList();
  void applyGutter();
  StrategyCard* _strategyCard(QWidget* parent);
  void fill(StrategyCard* card, const UserStrategy& s);
  void switchPressed(StrategyCard* card);
  void replaceById(const UserStrategy& s);

  std::optional<QList<UserStrategy>> m_strategies;
  std::optional<StrategyDeliveryReport> m_report;
  QList<StrategyOption> m_options;
  bool m_loading = true;
  std::optional<QString> m_error;

  PageHeader* m_header;
  QStackedLayout* m_stack;
  QWidget* m_spinnerPage;
  QWidget* m_errorPage;
  QScrollArea* m_scroll;
  PullToRefresh* m_pull;
  QWidget* m_listBody;
  QWidget* m_listColumn;
  QVBoxLayout* m_cardsLayout;
  QWidget* m_empty;
  KeyedRows<StrategyCard> m_cards;  // by strategy id
  QSet<QString> m_switching;                       // ids whose switch's save is out
};
