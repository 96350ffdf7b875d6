#pragma once
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "ui/shown_timer.h"
#include "services/wallet_service.h"
#include "ui/quiet_refresh.h"
#include "widgets/dashboard/money_texts.h"

class QTimer;

class QVBoxLayout;

// The "DeFi Positions" card: the user's positions in DeFi protocols across all wallets, by
// protocol. It takes no room unless DeFi is enabled with at least one protocol, shows no error and
// reloads every 60 seconds.
class DefiCard : public QWidget, public QuietRefresh {
  Q_OBJECT
 public:
  using Loader = std::function<QCoro::Task<std::optional<DefiSummary>>()>;
  explicit DefiCard(QWidget* parent = nullptr, Loader loader = {});

  const std::optional<DefiSummary>& summary() const { return m_summary; }
  bool loading() const { return m_loading; }
  bool isShown() const;
  ShownTimer* timer() const { return m_timer; }
  // How many labels follow the display currency without a rebuild.
  qsizetype moneyLabels() const { return m_money.size(); }

  QCoro::Task<> _load();
  // Shown again: the same load, which keeps the positions shown (also when it fails).
  void refreshQuietly() override;
  static QString _subtitle(const DefiSummary& summary);
  static QString _chainLabel(const QString& chain);
  // A position's amount: "0", else 4 decimals from 1 and 6 below, trailing zeros and point dropped.
  static QString quantityText(double quantity);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void render();
  QWidget* _protocol(const DefiProtocol& protocol);

  Loader m_loader;
  std::optional<DefiSummary> m_summary;
  bool m_loading = true;
  // The positions shown are from before a read that failed: a line over them says so.
  bool m_stale = false;
  int m_generation = 0;  // the timer and a visit can overlap: only the latest answer counts
  ShownTimer* m_timer;
  QVBoxLayout* m_column;
  MoneyTexts m_money;  // the total, each protocol's net and each position's value
};
