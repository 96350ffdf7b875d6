#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include "widgets/common/page.h"
#include <optional>

#include <QCoro/QCoroTask>

#include "services/spread_service.h"
#include "ui/load_state.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/load_views.h"

struct AppColors;
class ChipRow;
class PullToRefresh;
class QScrollArea;
class QTimer;
class ShownTimer;
class ElidedLabel;
class LoadPane;
class QVBoxLayout;
class SpreadRow;

// The geometry of a row's fee bar: its length against the widest gap on the screen, and how
// much of its gap trading costs take, as the weights of the red and green parts.
struct FeeBarShape {
  double length = 0.02;  // fraction of the available width, 0.02 … 1
  double feeShare = 1;   // 0 … 1
  int redWeight = 1000;  // 1 … 1000
  int greenWeight = 1;   // 1 … 1000; the green part is drawn only when feeShare < 1

  static FeeBarShape of(double grossSpread, double netSpread, double widestGross);
};

// The toman premium as shown: the big figure, its caption and its colour.
struct PremiumFigures {
  bool flat = true;  // within half a hundredth of a percent of the world price
  bool above = false;
  QString figure;
  QString caption;

  QColor color(const AppColors& c) const;
  static PremiumFigures of(double premiumPercent);
};

// Where the same coin trades at different prices on different exchanges, and whether the gap
// survives trading costs; a second tab shows the toman premium. It loads when opened, then
// silently every 20 seconds and on each pull; an answer older than the last load asked is dropped.
// A read that fails shows the failure with Retry until something has been read, and keeps what
// was read before after that: never a summary of zeros or "no rate" for a read that failed.
// The page is built once: a refresh or a filter changes the figures and rows in place, so the
// focus, a press held on a chip and the scroll place stay.
class SpreadsScreen : public Page {
  Q_OBJECT
 public:
  enum class Filter { all, lasting, worthwhile };

  explicit SpreadsScreen(QWidget* parent = nullptr);

  static inline const QString kUnreachable = QStringLiteral("Could not reach the market data service.");

  // The first load runs: the spinner shows.
  bool isLoading() const { return m_spreads.isLoading() && !m_spreads.hasValue(); }
  const LoadState<JsonRead::Rows<MarketSpread>>& spreads() const { return m_spreads; }
  // The premium shown; nothing while there is none (not read yet, failed, or the service has no rate).
  std::optional<TomanPremium> premium() const {
    return m_premium.lastValue() ? *m_premium.lastValue() : std::nullopt;
  }
  int tab() const { return m_tab; }
  Filter filter() const { return m_filter; }
  void selectTab(int tab);
  void selectFilter(Filter filter);

  // The rows the filter lets through, in the reply's order.
  QList<MarketSpread> visibleSpreads() const;
  int countFor(Filter filter) const;
  // The largest grossSpread of the whole list, starting from 0.
  double widestGross() const;

  static QString filterLabel(Filter filter);
  // A venue slug as a name ("binance" → "Binance"); unknown slugs are shown as they are.
  static QString _venueName(const QString& slug);
  // A price without a currency sign: 2, 4 or 6 decimals by size, an exponent form below 0.0001.
  static QString _price(double usd);
  // A depth amount: "$2.5M", "$740k", "$950".
  static QString _money(double usd);
  // The net gap with its sign: "+0.18%", "-0.05%".
  static QString netPercent(double netSpread);

 Q_SIGNALS:
  // After each load has stored its answer.
  void loaded();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> _load(bool silent = false);
  void render();
  void renderSpreads(const JsonRead::Rows<MarketSpread>& all);
  void renderPremium(const std::optional<TomanPremium>& premium);
  QWidget* buildSpreadsTab();
  QWidget* buildPremiumTab();
  void applyWidthClass();

  LoadState<JsonRead::Rows<MarketSpread>> m_spreads;
  LoadState<std::optional<TomanPremium>> m_premium;
  Filter m_filter = Filter::all;
  int m_tab = 0;
  bool m_narrow = false;
  // Cards already shown once play no entrance again when the list is refreshed.
  int m_cardsShown = 0;

  ChipRow* m_tabs;
  QScrollArea* m_scroll;
  PullToRefresh* m_pull;
  ShownTimer* m_timer;
  QWidget* m_body;
  LoadPane* m_spreadsPane;
  LoadPane* m_premiumPane;
  // The spreads tab.
  QList<ElidedLabel*> m_summary;  // pairs, widest gap, survive fees
  ChipRow* m_filterChips;
  QWidget* m_noMatch;
  QWidget* m_allAgree;
  LoadViews::LeftOutLine m_leftOut;  // pairs the answer had but that could not be read
  QVBoxLayout* m_cardsLayout;
  KeyedRows<SpreadRow> m_cards;  // by coin and venues
  // The premium tab.
  QWidget* m_noRate;
  QWidget* m_premiumCard;
  QWidget* m_premiumWhy;
  ElidedLabel* m_premiumFigure;
  ElidedLabel* m_premiumCaption;
  ElidedLabel* m_premiumRate;
  ElidedLabel* m_premiumUsdt;
};
