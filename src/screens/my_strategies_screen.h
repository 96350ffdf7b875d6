#pragma once
#include <QList>
#include "widgets/page.h"
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/signal_types.h"
#include "services/user_strategy.h"

class PageHeader;
class PullToRefresh;
class QScrollArea;
class QStackedLayout;

// The user's own strategies (at most 10): each with its delivery state, switched on or off and
// deleted at once (put back when the back end refuses), edited, backtested.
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

 Q_SIGNALS:
  // After a load's answers were applied.
  void loaded();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void render();
  QWidget* _strategyCard(const UserStrategy& s, QWidget* parent);
  void replaceById(const UserStrategy& s);

  std::optional<QList<UserStrategy>> m_strategies;
  std::optional<StrategyDeliveryReport> m_report;
  QList<StrategyOption> m_options;
  bool m_loading = true;
  std::optional<QString> m_error;
  bool m_narrow = false;

  PageHeader* m_header;
  QStackedLayout* m_stack;
  QWidget* m_spinnerPage;
  QWidget* m_errorPage;
  QScrollArea* m_scroll;
  PullToRefresh* m_pull;
};
