#pragma once
#include <QList>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "ui/shown_timer.h"
#include "services/market_service.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/surface_card.h"

class QTimer;

class QVBoxLayout;

// The "Top Assets" card: the first five assets by market-cap rank with their US-dollar prices and
// 24-hour changes, refreshed every 20 seconds, and "View all" to the Markets tab.
class TopAssetsCard : public SurfaceCard, public QuietRefresh {
  Q_OBJECT
 public:
  using Loader = std::function<QCoro::Task<std::optional<MarketPage>>()>;
  explicit TopAssetsCard(QWidget* parent = nullptr, Loader loader = {});

  const QList<MarketAsset>& assets() const { return m_assets; }
  bool loading() const { return m_loading; }
  bool failed() const { return m_failed; }
  ShownTimer* timer() const { return m_timer; }

  QCoro::Task<> _load();
  // Shown again: the same load, which keeps the list shown (also when it fails).
  void refreshQuietly() override;
  // "View all": the host's shell shows its Markets tab (answering true), else this page is
  // replaced by the Markets screen.
  void _openMarkets();
  std::function<bool(QWidget*)> openInShell;
  static QString _fmtPrice(double price);
  // The change text and whether it counts as a rise.
  static QPair<QString, bool> changeText(double change);

 private:
  void render();

  Loader m_loader;
  QList<MarketAsset> m_assets;
  bool m_loading = true;
  int m_generation = 0;  // the timer and a visit can overlap: only the latest answer counts
  bool m_failed = false;
  ShownTimer* m_timer;
  QVBoxLayout* m_body;
};
