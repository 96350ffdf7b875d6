#pragma once
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "ui/shown_timer.h"
#include "services/wallet_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/dashboard/money_texts.h"

class QTimer;
class QVBoxLayout;
class TextLabel;

// The "DeFi Positions" card: the user's positions in DeFi protocols across all wallets, by
// protocol. It takes no room unless DeFi is enabled with at least one protocol, shows no error and
// reloads every 60 seconds.
class DefiCard : public QWidget, public QuietRefresh {
  Q_OBJECT
 public:
  using Loader = std::function<QCoro::Task<std::optional<DefiSummary>>()>;
  explicit DefiCard(QWidget* parent = nullptr, Loader loader = {});

  const LoadState<DefiSummary>& summary() const { return m_summary; }
  bool loading() const { return m_summary.isLoading(); }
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
  QString totalText() const;

  Loader m_loader;
  // Every read is quiet (the card shows no spinner and no error of its own); a failed read over
  // positions shown before is stale, and a line over them says so. The timer and a visit can
  // overlap: only the latest answer counts.
  LoadState<DefiSummary> m_summary;
  ShownTimer* m_timer;
  // Made once and kept across polls: a poll that fails again leaves the line (and a Retry that has
  // the keyboard) where it is, and one that answers hides it, which hands the keyboard on.
  TextLabel* m_subtitle;
  TextLabel* m_total;
  QWidget* m_staleLine;
  QWidget* m_partial;
  // The protocols' blocks, made again only when an answer brings other protocols than those drawn.
  QVBoxLayout* m_blocks;
  std::optional<QList<DefiProtocol>> m_drawn;
  MoneyTexts m_money;  // the total, each protocol's net and each position's value
};
