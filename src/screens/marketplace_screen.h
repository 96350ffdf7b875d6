#pragma once
#include <QList>
#include "widgets/common/page.h"
#include <optional>

#include <QCoro/QCoroTask>

#include "services/signal_types.h"
#include "ui/answer_order.h"

class PageHeader;
class PullToRefresh;
class QScrollArea;

// Reliable records first, then the best expectancy (none counts as -999). A stable sort, so ties
// keep the server's order.
QList<MarketplaceStrategy> rankStrategies(const QList<MarketplaceStrategy>& list);

// The built-in strategies with their record, ranked; each opens its detail sheet.
class MarketplaceScreen : public Page {
  Q_OBJECT
 public:
  explicit MarketplaceScreen(QWidget* parent = nullptr);

  QCoro::Task<> _load();
  QCoro::Task<> _open(MarketplaceStrategy strategy);
  const std::optional<QList<MarketplaceStrategy>>& strategies() const { return m_strategies; }
  bool isLoading() const { return m_loading; }
  int loads() const { return m_loads; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void render();
  QWidget* _card(const MarketplaceStrategy& s, QWidget* parent);
  QWidget* _record(const MarketplaceStrategy& s, QWidget* parent);
  QWidget* _message(char16_t icon, const QString& title, const QString& text, QWidget* parent);

  std::optional<QList<MarketplaceStrategy>> m_strategies;
  bool m_loading = true;
  int m_loads = 0;
  AnswerOrder m_answers;
  PageHeader* m_header;
  QScrollArea* m_scroll;
  PullToRefresh* m_pull;
};
