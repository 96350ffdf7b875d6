#pragma once
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include "ui/load_state.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/page.h"
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/signal_types.h"
#include "services/user_strategy.h"

class LoadPane;
class PageHeader;
class PullToRefresh;
class QHBoxLayout;
class QVBoxLayout;
class QScrollArea;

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

  // The strategies last read, kept through a reload; null until a read has answered.
  const QList<UserStrategy>* strategies() const { return m_strategies.lastValue(); }
  const std::optional<StrategyDeliveryReport>& report() const { return m_report; }
  bool isLoading() const { return m_strategies.isLoading(); }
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

  LoadState<QList<UserStrategy>> m_strategies;
  std::optional<StrategyDeliveryReport> m_report;
  QList<StrategyOption> m_options;

  PageHeader* m_header;
  LoadPane* m_pane;
  QScrollArea* m_scroll;
  PullToRefresh* m_pull;
  QWidget* m_listBody;
  QWidget* m_listColumn;
  QVBoxLayout* m_cardsLayout;
  QWidget* m_empty;
  KeyedRows<StrategyCard> m_cards;  // by strategy id
  QSet<QString> m_switching;                       // ids whose switch's save is out
};
