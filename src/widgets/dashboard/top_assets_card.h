#pragma once
#include <QList>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "ui/shown_timer.h"
#include "services/market_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/load_views.h"
#include "widgets/common/surface_card.h"

class QTimer;

class QVBoxLayout;
class TopAssetRow;

// The "Top Assets" card: the first five assets by market-cap rank with their US-dollar prices and
// 24-hour changes, refreshed every 20 seconds, and "View all" to the Markets tab.
class TopAssetsCard : public SurfaceCard, public QuietRefresh {
  Q_OBJECT
 public:
  using Loader = std::function<QCoro::Task<std::optional<MarketPage>>()>;
  explicit TopAssetsCard(QWidget* parent = nullptr, Loader loader = {});

  // The assets shown: the last list read, kept through a refresh and one that failed.
  QList<MarketAsset> assets() const { return m_assets.lastValue() ? *m_assets.lastValue() : QList<MarketAsset>(); }
  bool loading() const { return m_assets.isLoading(); }
  // Nothing could be read: the failure with Retry shows in place of the rows.
  bool failed() const { return m_assets.isFailed() && !m_assets.hasValue(); }
  // A refresh failed over rows read before: they stay, under the line that says so.
  bool stale() const { return m_assets.isStale(); }
  LoadPane* pane() const { return m_pane; }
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
  // Without a change: "—", drawn as a fall.
  static QPair<QString, bool> changeText(std::optional<double> change);

 private:
  void render();

  Loader m_loader;
  // Only the latest answer counts (a Retry overtakes a read out); the timer and a visit wait for it.
  LoadState<QList<MarketAsset>> m_assets;
  ShownTimer* m_timer;
  LoadPane* m_pane;
  LoadViews::StaleLine m_stale;
  QVBoxLayout* m_body;
  KeyedRows<TopAssetRow> m_rows;
};
