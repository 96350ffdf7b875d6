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
class WriteFlow;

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
  bool isSwitching(const QString& id) const;

  // What a switch, a delete and a fix of the delivery preferences whose answers never came say,
  // when the read after them cannot tell.
  static inline const QString kMayHaveSwitched =
      QStringLiteral("The strategy may have been switched. Check it before switching it again.");
  static inline const QString kMayHaveDeleted =
      QStringLiteral("The strategy may have been deleted. Check the list before deleting it again.");
  static inline const QString kMayHaveUpdatedDelivery =
      QStringLiteral("Signal delivery may have been updated. Check the notice before trying again.");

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
  // A notice's action pressed on the card of this strategy.
  void fixPressed(const QString& id, DeliveryBlocker blocker);
  static bool fixesPreferences(DeliveryBlocker blocker);
  void renderFixing();
  void replaceById(const UserStrategy& s);
  // Whether the strategy read back is written as written (nothing: gone); nothing when the list
  // cannot be read.
  static QCoro::Task<std::optional<bool>> _listedAs(QString id, std::optional<UserStrategy> written);

  LoadState<QList<UserStrategy>> m_strategies;
  QPointer<class StrategyBuilderScreen> m_builder;  // the builder open over the list, if any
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
  // Switches and deletes (by strategy id) and the fix of the delivery preferences (kPreferences).
  WriteFlow* m_writes = nullptr;
  static inline const QString kPreferences = QStringLiteral("preferences");
  // The strategy whose notice started the fix of the preferences that runs: its action spins
  // until the notices have been read again.
  std::optional<QString> m_fixing;
};
