#pragma once
#include <QFontMetrics>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QTime>
#include "widgets/common/page.h"
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "screens/account_section.h"
#include "services/exchange_service.h"
#include "widgets/common/load_views.h"
#include "services/user_service.h"
#include "services/wallet_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "ui/style.h"
#include "widgets/dashboard/dashboard_onchain.h"
#include "widgets/dashboard/dashboard_source_menu.h"

class CenteredScroll;
class QScrollArea;
class ChipRow;
class DashboardOnchain;

class DashboardSourceMenu;
class DashboardSourcePill;
class DashboardCurrencyToggle;
class ExchangeOverview;
class LoadPane;
class PageHeader;
class QVBoxLayout;
class WriteFlow;

// One tab of the dashboard: its label and the overview section it shows.
struct DashboardTab {
  QString label;
  AccountSection section = AccountSection::Overview;
  bool operator==(const DashboardTab&) const = default;
};

// One entry of the source menu; an empty value is the divider.
using DashboardMenuItem = SourceMenuRow;

// The first tab of the home shell: the greeting, the display-currency switch, the source menu
// (on-chain wallets, the paper account, each exchange account) and, for the chosen source, the
// on-chain cards or the account's overview, with the combined net worth on top. The shell keeps
// it alive, so the chosen source and tab live for the whole signed-in stay; shown again, it reads
// the profile, the sources and the wallet figures again behind what it shows (each card it holds
// refreshes its own).
class DashboardScreen : public Page, public QuietRefresh {
  Q_OBJECT
 public:
  explicit DashboardScreen(QWidget* parent = nullptr);
  ~DashboardScreen() override;

  // What the dashboard holds.
  const QString& source() const { return _source; }
  int tab() const { return _tab; }
  bool sourceRestored() const { return _sourceRestored; }
  bool openingPaper() const;
  static inline const QString kPaperMayHaveOpened =
      QStringLiteral("The paper account may have been opened. Check the sources before opening it again.");
  // What a source pick says while the account shown is still sending a write: it stays, so that
  // write's outcome is told where it was started.
  static inline const QString kSourceWaits =
      QStringLiteral("This account is still sending a request. Choose another source once it is answered.");
  bool loadingWallets() const { return m_wallets.isLoading(); }
  const QList<ExchangeConnection>& connections() const;
  const AllWalletBalances* walletBalances() const { return m_wallets.balances.lastValue(); }
  const WalletSummary* summary() const { return m_wallets.summary.lastValue(); }
  const std::optional<UserProfile>& profile() const { return _profile; }
  bool dropdownOpen() const { return _dropdownOpen; }
  // What the page of a saved account says when the accounts could not be read.
  static inline const QString kSourcesFailed = QStringLiteral("Could not load your exchange accounts.");
  // The saved source is an account that could not be looked up: the last read of the accounts
  // failed, or left accounts out, without listing it.
  bool sourcesFailed() const;
  // The last list of accounts held every account the answer gave (or none was read yet).
  bool connectionsWhole() const;
  // Where the source chosen by a user is kept between stays (nothing for no user).
  static QString savedSourceKey(const QString& user);

  QList<ExchangeConnection> _realConnections() const;
  std::optional<ExchangeConnection> _paperConnection() const;
  std::optional<ExchangeConnection> _selectedConnection() const;
  bool _showNetWorth() const;
  QList<DashboardTab> _tabSpecs() const;
  QStringList _tabs() const;
  AccountSection _overviewTab() const;
  QList<DashboardMenuItem> menuItems() const;
  // The pill's label and second text as shown.
  QString pillLabel() const;
  QString pillSecond() const;
  char16_t pillIcon() const;

  // Parts of the page, for tests and the screenshots.
  QWidget* sourceMenu() const;
  QWidget* sourcePill() const;
  PageHeader* header() const { return m_header; }
  ExchangeOverview* overview() const;
  DashboardOnchain* onchain() const;
  QWidget* netWorthStrip() const;
  QWidget* netWorthChart() const;
  // The net-worth band stands over the page (false: it scrolls with the page).
  bool netWorthPinned() const { return m_bandPinned; }
  QScrollArea* body() const;

  // The rules, on their own.
  static QList<DashboardTab> tabSpecsFor(const QString& source, const std::optional<ExchangeConnection>& selected);
  static QString greetingFor(QTime localTime, const std::optional<UserProfile>& profile);
  static QString todayLabelFor(QDate date);
  // The greeting as it fits a width: whole if it fits; else its first words go one at a time
  // ("Afternoon, Dara", then "Dara"), so the name stays whole as long as it fits at all.
  static QString fitGreeting(const QString& greeting, const QFontMetrics& metrics, int width);
  // The menu's top-left in window coordinates, under the pill's right edge.
  static QPoint menuPosition(int windowWidth, const QRect& pillInWindow);
  static int pillWidth(int windowWidth);
  static bool isNarrow(int windowWidth) { return windowWidth < Style::kNarrowWidth; }
  static constexpr int kMenuWidth = 240;

  void _setSource(const QString& value);
  void _onSourceSelected(const QString& value);
  QCoro::Task<> _openPaper();
  QCoro::Task<> _loadSources();
  QCoro::Task<> _loadWalletBalances(bool force = false);
  // Opens the source menu; from the keyboard, its current row is marked at once.
  void _openDropdown(bool fromKeyboard = false);
  void _closeDropdown();
  void selectTab(int index);
  void refreshQuietly() override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void fitTitle();
  void start();
  QCoro::Task<> _loadProfile();
  QCoro::Task<> _restoreSource();
  QCoro::Task<> runOpenPaper();
  QCoro::Task<> connectExchange();
  QCoro::Task<> manageExchanges();
  void publishSourceMode();
  void forgetSavedSource(const QString& user);
  void showSourcesPane();
  // Keeps the name of the source chosen, once the accounts name it, for the pill of the next start.
  void rememberSourceName();
  void _onTradeIntent();
  void build();
  void renderTopBar();
  void renderTabs();
  void renderBody();
  // The account or wallets shown are sending a write.
  bool bodyHoldsWrite() const;
  void renderNetWorth();
  // The net-worth band pinned over the page while that leaves the page most of the height; in a
  // short window, or over a band grown tall, it scrolls with the page as its first card.
  void placeBand();
  void placeMenu();

  QString _source = QStringLiteral("onchain");
  int _tab = 0;
  // The exchange accounts, read quietly: a read that fails keeps the sources known.
  // A list with accounts left out cannot say the saved one is gone: it may be among them.
  LoadState<JsonRead::Rows<ExchangeConnection>> m_sources;
  std::optional<UserProfile> _profile;
  bool _sourceRestored = false;
  WriteFlow* m_writes = nullptr;
  // The on-chain wallets' three reads, each on its own. They load with a spinner only while no
  // balances are known.
  DashboardWalletReads m_wallets;
  bool _dropdownOpen = false;

  bool m_built = false;
  QString m_contentKey;  // the source the body's content was made for
  PageHeader* m_header = nullptr;
  QString m_greeting;  // the title before it is fitted to the header
  DashboardCurrencyToggle* m_currency = nullptr;
  DashboardSourcePill* m_pill = nullptr;
  ChipRow* m_tabRow = nullptr;
  LoadViews::LeftOutLine m_sourcesLeftOut;  // how many accounts the last list could not read
  QStringList m_tabLabels;  // the labels the tab chips were made for
  QWidget* m_stripBox = nullptr;
  QVBoxLayout* m_stripLayout = nullptr;
  QPointer<QWidget> m_strip;
  bool m_bandPinned = true;
  CenteredScroll* m_scroll = nullptr;
  QWidget* m_chartBox = nullptr;
  QVBoxLayout* m_chartLayout = nullptr;
  QPointer<QWidget> m_chart;
  QVBoxLayout* m_contentLayout = nullptr;
  QPointer<ExchangeOverview> m_overview;
  QPointer<DashboardOnchain> m_onchain;
  QPointer<LoadPane> m_sourcesPane;  // the saved account's page while the accounts cannot be read
  QString m_sourceName;  // the saved source's name as last shown
  QString m_sourceUser;  // the user whose saved source this is
  // Owns the wait of a body replaced once its write has ended.
  QObject* m_bodyWait = new QObject(this);
  DashboardSourceMenu* m_menu = nullptr;
};
