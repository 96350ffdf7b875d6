#include "widgets/dashboard/dashboard_onchain.h"
#include "services/number_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "services/currency.h"
#include "ui/server_text.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/dashboard/allocation_chart.h"
#include "widgets/dashboard/assets_table.h"
#include "widgets/dashboard/defi_card.h"
#include "widgets/dashboard/top_assets_card.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/load_views.h"
#include "widgets/dashboard/price_alerts_card.h"
#include "widgets/common/refresh_button.h"
#include "widgets/common/stat_card.h"
#include "widgets/common/surface_card.h"
#include "widgets/charts/wallet_chart.h"
#include "ui/tool_tip.h"
#include "ui/focus/after_swap.h"

namespace {
constexpr int kOnchainGap = 16;
constexpr int kOnchainChartGap = 20;
const QString kWalletsUnavailable = QStringLiteral("Wallets unavailable");

}  // namespace

// One wallet of the balances card, kept by its name and network: a new read redraws it where it
// stands. Its amounts follow the display currency.
class WalletBalancesGroup : public QWidget {
 public:
  explicit WalletBalancesGroup(QWidget* parent) : QWidget(parent) {
    setObjectName("walletBalancesGroup");
    auto* group = new QVBoxLayout(this);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new GlyphView(MI::account_balance_wallet, 16, [](const AppColors& c) { return c.text(0.5); }, this));
    m_name = ElidedLabel::styled({}, 13, QFont::DemiBold, {}, this);
    head->addWidget(m_name, 1);
    m_total = TextLabel::styled({}, 13, QFont::Bold, 1, this);
    head->addWidget(m_total);
    group->addLayout(head);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    group->addLayout(m_rows);
    m_leftOut = LoadViews::leftOutLine(this, "walletBalancesGroup");
    m_leftOut.view->setContentsMargins(20, 0, 0, 0);
    group->addWidget(m_leftOut.view);
  }

  void set(const WalletBalances& wallet) {
    m_name->setText(wallet.displayName() + QStringLiteral(" \u00b7 ") + isolatedRun(wallet.network));
    m_money.clear();
    m_money.add(m_total, [v = wallet.totalUsd] { return Currency::format(v); });
    // The few balances of one wallet are drawn afresh; the group and the card around it stay.
    clearLayout(m_rows);
    for (const AssetBalance& b : wallet.balances) {
      // A token held at 0 is no holding; one whose amount the answer lacks still shows, with a dash.
      if (!b.isNative && b.amount && !(*b.amount > 0)) continue;
      auto* row = new QHBoxLayout;
      row->setContentsMargins(24, 0, 0, 0);
      row->setSpacing(6);
      row->addWidget(TextLabel::styled(b.amount ? DashboardOnchain::_fmtBalance(*b.amount) : NumberText::kNoFigure, 13,
                                       QFont::Normal, 1, this));
      auto* symbol = TextLabel::server(isolatedRun(b.symbol), 13, QFont::DemiBold, 1, this);
      if (b.isNative)
        symbol->setTextAlpha(0.5);
      else
        symbol->setColorFn([](const AppColors&) { return AppColors::up(); });
      row->addWidget(symbol);
      row->addStretch(1);
      row->addWidget(m_money.add(TextLabel::styled({}, 13, QFont::Normal, 0.7, this), [v = b.valueUsd] {
        return v > 0 ? Currency::format(*v) : NumberText::kNoFigure;
      }));
      m_rows->addLayout(row);
    }
    // Balances of this wallet the answer sent that could not be read: the others stay, and the line
    // says how many.
    m_leftOut.show(wallet.balances.leftOut, QStringLiteral("balance"), QStringLiteral("balances"));
  }
  MoneyTexts& money() { return m_money; }

 private:
  ElidedLabel* m_name;
  TextLabel* m_total;
  QVBoxLayout* m_rows;
  LoadViews::LeftOutLine m_leftOut;
  MoneyTexts m_money;  // the wallet's total and each balance's value
};

DashboardOnchain::DashboardOnchain(const DashboardWalletReads& state, Refresh refresh, QWidget* parent)
    : QWidget(parent), m_state(state), m_refresh(std::move(refresh)) {
  setObjectName("dashboardOnchain");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_statsBox = new QWidget(this);
  m_statsGrid = new QGridLayout(m_statsBox);
  m_statsGrid->setContentsMargins(0, 0, 0, 0);
  m_statsGrid->setHorizontalSpacing(kOnchainGap);
  m_statsGrid->setVerticalSpacing(kOnchainGap);
  column->addWidget(new FadeSlideIn(m_statsBox, 100, 380, 14, this));
  // The summary's own failure, under the three figures it fills: the total and the balances card
  // are the balances' read and say their own.
  m_summaryLine = LoadViews::staleLine(this, "walletSummary", [this] {
    if (m_refresh) detachTask(this, [](DashboardOnchain* self) { return self->m_refresh(); });
  });
  column->addSpacing(8);
  column->addWidget(m_summaryLine.view);
  column->addSpacing(16);

  auto* rest = new QWidget(this);
  auto* restColumn = new QVBoxLayout(rest);
  restColumn->setContentsMargins(0, 0, 0, 0);
  restColumn->setSpacing(0);

  // Wallet balances: a title with its refresh, then one group per wallet.
  auto* card = new SurfaceCard(rest, 14);
  card->setObjectName("walletBalancesCard");
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(20, 20, 20, 20);
  cardColumn->setSpacing(12);
  auto* head = new QHBoxLayout;
  head->addWidget(TextLabel::styled(QStringLiteral("Wallet Balances"), 16, QFont::Bold, 1, card), 1);
  auto* refreshButton = new RefreshButton(
      [this]() -> QCoro::Task<> {
        if (m_refresh) co_await m_refresh();
      },
      18, card);
  setPlainToolTip(refreshButton, QStringLiteral("Refresh"));
  head->addWidget(refreshButton);
  cardColumn->addLayout(head);
  auto* groups = new QWidget(card);
  m_balancesBody = new QVBoxLayout(groups);
  m_balancesBody->setContentsMargins(0, 0, 0, 0);
  m_balancesBody->setSpacing(14);
  // The card stays when the wallets cannot be read, so that the failed source can be asked again
  // from where it is missing.
  const auto retry = [this] {
    if (m_refresh) detachTask(this, [](DashboardOnchain* self) { return self->m_refresh(); });
  };
  const LoadViews::StaleLine stale = LoadViews::staleLine(card, "walletBalances", retry);
  stale.text->setText(kBalancesStale);
  m_balancesStale = stale.view;
  cardColumn->addWidget(m_balancesStale);
  m_balancesPane = new LoadPane(groups, retry, {.margins = {0, 8, 0, 8}, .prefix = "walletBalances", .spinnerDiameter = 20, .spinnerStroke = 2.5, .staleLine = false}, card);
  cardColumn->addWidget(m_balancesPane);
  m_walletsLeftOut = LoadViews::leftOutLine(card, "walletBalancesWallets");
  cardColumn->addWidget(m_walletsLeftOut.view);
  m_balancesCard = card;
  restColumn->addWidget(card);
  restColumn->addSpacing(24);
  restColumn->addWidget(new DefiCard(rest));

  // The charts: WalletChart, AllocationChart, TopAssetsCard, PriceAlertsCard, AssetsTable, in
  // the order of the single column; two columns put the first and last on the left.
  m_walletChart =
      new WalletChart(m_state.wallets.lastValue() ? *m_state.wallets.lastValue() : JsonRead::Rows<Wallet>(), rest);
  m_topAssets = new TopAssetsCard(rest);
  m_chartItems = {m_walletChart, new AllocationChart(rest), m_topAssets, new PriceAlertsCard(rest), new AssetsTable(rest)};
  m_chartsBox = new QWidget(rest);
  m_chartsRow = new QBoxLayout(QBoxLayout::LeftToRight, m_chartsBox);
  m_chartsRow->setContentsMargins(0, 0, 0, 0);
  m_chartsRow->setSpacing(kOnchainChartGap);
  m_left = new QVBoxLayout;
  m_left->setSpacing(kOnchainChartGap);
  m_right = new QVBoxLayout;
  m_right->setSpacing(kOnchainChartGap);
  m_chartsRow->addLayout(m_left, 3);
  m_chartsRow->addLayout(m_right, 2);
  restColumn->addWidget(m_chartsBox);
  column->addWidget(new FadeSlideIn(rest, 170, 380, 14, this));

  renderStats();
  renderBalances();
  layoutCharts();
  // A change of currency rewrites the amounts; the wallet groups stay as they are.
  Currency::notifier().listen(this, [this] {
    renderStats();
    for (WalletBalancesGroup* group : m_balanceGroups.rows()) group->money().refresh();
  });
}

void DashboardOnchain::setState(const DashboardWalletReads& state) {
  m_state = state;
  m_walletChart->setWallets(m_state.wallets.lastValue() ? *m_state.wallets.lastValue() : JsonRead::Rows<Wallet>());
  renderStats();
  renderBalances();
}

int DashboardOnchain::statColumns(int width) { return width >= 1050 ? 4 : (width >= 520 ? 2 : 1); }

QString DashboardOnchain::_usdShort(double usd) { return Currency::format(usd, true); }

QString DashboardOnchain::_fmtBalance(double amount) {
  if (amount == 0) return QStringLiteral("0");
  return NumberText::fixedTrimmed(amount, amount >= 1 || std::isnan(amount) ? 4 : 6);
}

QList<QStringList> DashboardOnchain::statTexts(const std::optional<WalletSummary>& summary) {
  if (!summary)
    return {{QStringLiteral("\u2014"), QStringLiteral("Last 24 hours")},
            {QStringLiteral("\u2014"), QStringLiteral("Across your wallets")},
            {QStringLiteral("\u2014"), QStringLiteral("Stable value held")}};
  const WalletSummary& s = *summary;
  const QString dash = NumberText::kNoFigure;
  const QString pnl = s.change24hUsd ? QString(*s.isUp() ? "+" : "-") + _usdShort(std::fabs(*s.change24hUsd)) : dash;
  const QString pnlSub = s.change24hPercent ? QString(*s.change24hPercent >= 0 ? "+" : "") +
                                                  QString::number(*s.change24hPercent, 'f', 2) +
                                                  QStringLiteral("% from yesterday")
                                            : QStringLiteral("Last 24 hours");
  const QString held = QString::number(s.assetCount);
  const QString heldSub = QStringLiteral("Across %1 %2 \u00b7 %3 %4")
                              .arg(s.walletCount)
                              .arg(s.walletCount == 1 ? "wallet" : "wallets")
                              .arg(s.networkCount)
                              .arg(s.networkCount == 1 ? "network" : "networks");
  return {{pnl, pnlSub},
          {held, heldSub},
          {s.stableUsd ? _usdShort(*s.stableUsd) : dash,
           s.stablePercent ? QString::number(*s.stablePercent, 'f', 1) + QStringLiteral("% of portfolio")
                           : QStringLiteral("Stable value held")}};
}

void DashboardOnchain::renderStats() {
  const bool shell = m_state.isLoading();
  if (m_stats.isEmpty()) {
    // The balance card's loading form: its label and a small spinner.
    auto* box = new SurfaceCard(m_statsBox, 14);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(10);
    auto* label = TextLabel::styled(QStringLiteral("TOTAL BALANCE"), 11, QFont::DemiBold, 0.5, box);
    col->addWidget(label);
    col->addWidget(new Spinner(box, 18, 2.5), 0, Qt::AlignLeft);
    col->addStretch(1);
    m_balanceShell = box;
    StatCard::Fields balance;
    balance.label = QStringLiteral("TOTAL BALANCE");
    m_stats << new StatCard(balance, m_statsBox);
    for (const char* label : {"24H P&L", "ASSETS HELD", "STABLECOINS"}) {
      StatCard::Fields f;
      f.label = QString::fromUtf8(label);
      m_stats << new StatCard(f, m_statsBox);
    }
  }
  StatCard::Fields balance;
  balance.label = QStringLiteral("TOTAL BALANCE");
  balance.showEye = true;
  if (walletsUnavailable()) {
    // A failed read is not a zero balance: no figure, and the reason in its place.
    balance.value = QStringLiteral("\u2014");
    balance.subtitle = kWalletsUnavailable;
    balance.subtitleColor = AppColors::down();
  } else {
    const double total = balances() ? balances()->totalUsd : 0;
    balance.value = Currency::format(total);
    balance.subtitle = QStringLiteral("Across all wallets");
    balance.numericValue = total;
    balance.format = [](double v) { return Currency::format(v); };
  }
  m_stats[0]->setFields(balance);

  const QList<QStringList> texts = statTexts(summary() ? std::optional<WalletSummary>(*summary()) : std::nullopt);
  const std::optional<bool> up = summary() ? summary()->isUp() : std::nullopt;
  const LoadState<WalletSummary>& read = m_state.summary;
  m_summaryLine.text->setText(read.isStale() ? kSummaryStale : kSummaryFailed);
  showLine(m_summaryLine.view, read.isFailed());
  const std::optional<QColor> pnlColor = up ? std::optional<QColor>(*up ? AppColors::up() : AppColors::down()) : std::nullopt;
  for (int i = 0; i < 3; ++i) {
    StatCard::Fields f = m_stats[i + 1]->fields();
    f.value = texts[i][0];
    f.subtitle = texts[i][1];
    f.valueColor = i == 0 ? pnlColor : std::nullopt;
    f.subtitleColor = i == 0 ? pnlColor : std::nullopt;
    f.rising = i == 0 ? up : std::nullopt;
    m_stats[i + 1]->setFields(f);
  }
  const bool shellShown = m_balanceShell->isVisibleTo(m_statsBox);
  if (shell != shellShown || m_columns == 0) {
    m_balanceShell->setVisible(shell);
    m_stats[0]->setVisible(!shell);
    m_columns = 0;  // the grid holds the other form of the balance card
    layoutStats();
  }
}

void DashboardOnchain::layoutStats() {
  const int columns = statColumns(width() > 0 ? width() : 1050);
  if (columns == m_columns) return;
  m_columns = columns;
  while (m_statsGrid->count()) delete m_statsGrid->takeAt(0);
  qDeleteAll(m_statFillers);
  m_statFillers.clear();
  QList<QWidget*> cards;
  const bool shell = m_balanceShell->isVisibleTo(m_statsBox);
  cards << (shell ? m_balanceShell : static_cast<QWidget*>(m_stats[0])) << m_stats[1] << m_stats[2] << m_stats[3];
  for (int i = 0; i < cards.size(); ++i) m_statsGrid->addWidget(cards[i], i / columns, i % columns);
  // A short last row keeps equal widths with empty slots.
  for (int i = cards.size(); i % columns != 0; ++i) {
    auto* filler = new QWidget(m_statsBox);
    m_statFillers << filler;
    m_statsGrid->addWidget(filler, i / columns, i % columns);
  }
  for (int c = 0; c < 4; ++c) m_statsGrid->setColumnStretch(c, c < columns ? 1 : 0);
}

// A line goes once its read answers. Its Retry, when it holds the keyboard, first hands it to the
// wallet balances card (its refresh, beside both lines): hidden with the focus, the line would pass
// the keyboard to whatever follows in the page, a chart a screen further down, and the page would
// scroll there.
void DashboardOnchain::showLine(QWidget* line, bool shown) {
  if (!shown && !line->isHidden() && FocusHandOn::holds(line, line)) FocusHandOn::to(m_balancesCard, this);
  line->setVisible(shown);
}

void DashboardOnchain::renderBalances() {
  // No wallets, as the answer says: wallets it sent unread keep the card, with the line.
  const bool hidden =
      !m_state.isLoading() && balances() && balances()->wallets.isEmpty() && balances()->wallets.whole();
  m_balancesCard->setVisible(!hidden);
  // The card is about the balances, one of the three reads: the list or the summary failing leaves
  // it as it is.
  m_balancesPane->showPhase(balances() != nullptr, walletsUnavailable(), kWalletsUnavailable);
  showLine(m_balancesStale, m_state.balances.isStale());
  const QList<WalletBalances> wallets =
      balances() ? QList<WalletBalances>(balances()->wallets) : QList<WalletBalances>();
  // Wallets the answer sent that could not be read: the others stay, and the line says how many.
  m_walletsLeftOut.show(balances() ? balances()->wallets.leftOut : 0, QStringLiteral("wallet"),
                        QStringLiteral("wallets"));
  m_balanceGroups.sync(wallets, m_balancesBody, 0,
                       [](const WalletBalances& w) { return w.label + QChar(0x1f) + w.network; },
                       [this] { return new WalletBalancesGroup(m_balancesPane->content()); });
}

qsizetype DashboardOnchain::balanceMoneyLabels() const {
  qsizetype n = 0;
  for (WalletBalancesGroup* group : m_balanceGroups.rows()) n += group->money().size();
  return n;
}

void DashboardOnchain::layoutCharts() {
  const bool two = chartsInTwoColumns(width() > 0 ? width() : 1050);
  if (m_chartsLaid && two == m_twoColumns) return;
  m_chartsLaid = true;
  m_twoColumns = two;
  for (QWidget* w : m_chartItems) {
    m_left->removeWidget(w);
    m_right->removeWidget(w);
  }
  while (m_left->count()) delete m_left->takeAt(0);
  while (m_right->count()) delete m_right->takeAt(0);
  // m_chartItems: value chart, then the right column's cards, then the holdings table when built.
  if (two) {
    m_left->addWidget(m_chartItems.first());
    for (int i = 1; i < m_chartItems.size(); ++i) {
      QWidget* w = m_chartItems[i];
      if (w->objectName() == "assetsTable")
        m_left->addWidget(w);
      else
        m_right->addWidget(w);
    }
    m_left->addStretch(1);
    m_right->addStretch(1);
    m_chartsRow->setStretch(0, 3);
    m_chartsRow->setStretch(1, 2);
  } else {
    for (QWidget* w : m_chartItems) m_left->addWidget(w);
    m_chartsRow->setStretch(0, 1);
    m_chartsRow->setStretch(1, 0);
  }
  m_chartsRow->setSpacing(two ? kOnchainChartGap : 0);
}

void DashboardOnchain::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutStats();
  layoutCharts();
}
