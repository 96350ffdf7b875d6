#include "screens/dashboard_screen.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "services/api_call.h"
#include "services/auth_service.h"
#include "services/menu_bar_service.h"
#include "services/source_mode.h"
#include "services/trade_intent.h"
#include "ui/date_text.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/write_hold.h"
#include "ui/prefs.h"
#include "ui/server_text.h"
#include "ui/task_end.h"
#include "ui/theme.h"
#include "widgets/dashboard/dashboard_onchain.h"
#include "widgets/dashboard/dashboard_source_menu.h"
#include "widgets/dashboard/net_worth_strip.h"
#include "widgets/dashboard/networth_chart.h"
#include "widgets/dashboard/top_assets_card.h"
#include "widgets/dashboard/upgrade_banner.h"
#include "screens/home_shell.h"
#include "widgets/exchange/exchange_connect_dialog.h"
#include "screens/exchange_overview.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/history/goal_banner.h"
#include "widgets/kit/chip.h"
#include "widgets/common/page_header.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "widgets/common/load_views.h"
#include "widgets/common/dialog_controls.h"

namespace {
const QString kDashboardSourceKey = QStringLiteral("dashboard_source");
// The name the saved source was shown by, so that the pill can name it while the accounts are not
// read (yet, or because reading them failed). Kept beside the id it names.
const QString kDashboardSourceNameSuffix = QStringLiteral("_name");
const QString kOnchain = QStringLiteral("onchain");
constexpr int kDashboardMaxWidth = 1600;
// The band stands over the page only in a window this tall, and only while it takes at most a
// fifth of the height: a short window gives its height to the page.
constexpr int kPinnedBandMinHeight = 700;
constexpr int kPinnedBandShare = 5;
const QString kPaperItem = QStringLiteral("paper");

// The source was kept once under one key for every user of this computer. Whose it was cannot be
// told, so it is dropped rather than handed to whoever signs in next.
void dropSharedSource() {
  bool removed = false;
  for (const QString& key : {kDashboardSourceKey, kDashboardSourceKey + kDashboardSourceNameSuffix}) {
    if (!Prefs::contains(key)) continue;
    Prefs::remove(key);
    removed = true;
  }
  if (removed) Prefs::sync();
}

bool sameConnections(const QList<ExchangeConnection>& a, const QList<ExchangeConnection>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ExchangeConnection& x, const ExchangeConnection& y) { return x.id == y.id; });
}
}  // namespace

DashboardScreen::DashboardScreen(QWidget* parent) : Page(parent) {
  setObjectName("dashboardScreen");
  m_writes = new WriteFlow(this);
  // The sources read show the connections the exchange dialogs add and remove.
  m_writes->checksWhenRead(m_sources);
  WriteFlow::checksWhenRead<ExchangeConnectDialog>(m_sources);
  WriteFlow::checksWhenRead<ExchangeManageDialog>(m_sources);
  // The saved source is the signed-in user's: once the session ends (or is another user's), it is
  // forgotten, so that no later user's pill names this user's account.
  dropSharedSource();
  m_sourceUser = AuthService::currentAccountId();
  connect(&AuthService::sessionChanged(), &NotifierBase::changed, this, [this] {
    if (AuthService::currentAccountId() == m_sourceUser) return;
    forgetSavedSource(m_sourceUser);
    m_sourceUser = AuthService::currentAccountId();
  });
  start();
}

QString DashboardScreen::savedSourceKey(const QString& user) {
  return user.isEmpty() ? QString() : kDashboardSourceKey + QChar('_') + user;
}

void DashboardScreen::forgetSavedSource(const QString& user) {
  const QString key = savedSourceKey(user);
  if (key.isEmpty()) return;
  Prefs::remove(key);
  Prefs::remove(key + kDashboardSourceNameSuffix);
  Prefs::sync();
}

DashboardScreen::~DashboardScreen() = default;

bool DashboardScreen::openingPaper() const { return m_writes->inFlight(kPaperItem); }

ExchangeOverview* DashboardScreen::overview() const { return m_overview; }
DashboardOnchain* DashboardScreen::onchain() const { return m_onchain; }
QWidget* DashboardScreen::netWorthStrip() const { return m_strip; }

QScrollArea* DashboardScreen::body() const { return m_scroll; }
QWidget* DashboardScreen::netWorthChart() const { return m_chart; }
QWidget* DashboardScreen::sourceMenu() const { return m_menu; }
QWidget* DashboardScreen::sourcePill() const { return m_pill; }

void DashboardScreen::start() {
  _loadProfile();
  QPointer<DashboardScreen> self(this);
  [](QPointer<DashboardScreen> self) -> QCoro::Task<> {
    try {
      co_await self->_restoreSource();
      if (self) co_await self->_loadSources();
    } catch (...) {
    }
  }(self);
  _loadWalletBalances(false);
  TradeIntent::pending().listen(this, [this] { _onTradeIntent(); });
  _onTradeIntent();
}

// ---- state ----

QList<ExchangeConnection> DashboardScreen::_realConnections() const {
  QList<ExchangeConnection> out;
  for (const ExchangeConnection& c : connections())
    if (!c.isPaper()) out << c;
  return out;
}

std::optional<ExchangeConnection> DashboardScreen::_paperConnection() const {
  for (const ExchangeConnection& c : connections())
    if (c.exchange == QStringLiteral("paper")) return c;
  return std::nullopt;
}

std::optional<ExchangeConnection> DashboardScreen::_selectedConnection() const {
  for (const ExchangeConnection& c : connections())
    if (c.id == _source) return c;
  return std::nullopt;
}

bool DashboardScreen::_showNetWorth() const {
  const auto selected = _selectedConnection();
  return _tab == 0 && !(selected && selected->isPaper());
}

QList<DashboardTab> DashboardScreen::tabSpecsFor(const QString& source,
                                                 const std::optional<ExchangeConnection>& selected) {
  if (source == kOnchain) return {{QStringLiteral("Overview"), AccountSection::Overview}};
  const ExchangeCapabilities caps = selected ? selected->capabilities : ExchangeCapabilities{};
  QList<DashboardTab> tabs{{QStringLiteral("Overview"), AccountSection::Overview}};
  if (caps.transfers || caps.deposits || caps.withdrawals)
    tabs << DashboardTab{QStringLiteral("Transfers"), AccountSection::Transfers};
  else if (caps.internalTransfers)
    tabs << DashboardTab{QStringLiteral("Wallets"), AccountSection::Transfers};
  if (caps.spot || caps.futures) tabs << DashboardTab{QStringLiteral("Trade"), AccountSection::Trade};
  tabs << DashboardTab{QStringLiteral("Positions"), AccountSection::Positions};
  return tabs;
}

QList<DashboardTab> DashboardScreen::_tabSpecs() const { return tabSpecsFor(_source, _selectedConnection()); }

QStringList DashboardScreen::_tabs() const {
  QStringList out;
  for (const DashboardTab& t : _tabSpecs()) out << t.label;
  return out;
}

AccountSection DashboardScreen::_overviewTab() const {
  const QList<DashboardTab> specs = _tabSpecs();
  return specs[std::clamp(_tab, 0, int(specs.size()) - 1)].section;
}

QList<DashboardMenuItem> DashboardScreen::menuItems() const {
  QList<DashboardMenuItem> items;
  items << DashboardMenuItem{kOnchain, MI::account_balance_wallet, QStringLiteral("On-chain Wallets"), {}, false};
  const auto paper = _paperConnection();
  items << DashboardMenuItem{paper ? paper->id : QStringLiteral("paper"), MI::school, QStringLiteral("Paper Trading"),
                             QStringLiteral("Practice"), true};
  for (const ExchangeConnection& c : _realConnections())
    items << DashboardMenuItem{c.id, MI::swap_horiz, c.displayName(), isolatedRun(c.exchangeName), false};
  items << DashboardMenuItem{};  // divider
  items << DashboardMenuItem{QStringLiteral("connect"), MI::add, QStringLiteral("Connect exchange\u2026"), {}, false};
  if (!connections().isEmpty())
    items << DashboardMenuItem{QStringLiteral("manage"), MI::settings, QStringLiteral("Manage"), {}, false};
  return items;
}

QString DashboardScreen::pillLabel() const {
  if (_source == kOnchain) return QStringLiteral("On-chain Wallets");
  const auto c = _selectedConnection();
  if (c) return c->displayName();
  return m_sourceName.isEmpty() ? QStringLiteral("Exchange") : m_sourceName;
}

bool DashboardScreen::sourcesFailed() const {
  return _source != kOnchain && !_selectedConnection() && (m_sources.isFailed() || !connectionsWhole());
}

void DashboardScreen::rememberSourceName() {
  const auto c = _selectedConnection();
  const QString name = c ? c->displayName() : QString();
  if (!c && _source != kOnchain) return;  // not read: what is remembered stays
  m_sourceName = name;
  const QString key = savedSourceKey(m_sourceUser);
  if (!key.isEmpty()) Prefs::setString(key + kDashboardSourceNameSuffix, _source + QChar(0x1f) + name);
}

QString DashboardScreen::pillSecond() const {
  const auto c = _selectedConnection();
  if (!c) return {};
  return c->isPaper() ? QStringLiteral("Practice") : isolatedRun(c->exchangeName);
}

char16_t DashboardScreen::pillIcon() const {
  if (_source == kOnchain) return MI::account_balance_wallet;
  const auto c = _selectedConnection();
  return c && c->isPaper() ? MI::school : MI::swap_horiz;
}

QString DashboardScreen::greetingFor(QTime t, const std::optional<UserProfile>& profile) {
  QString g = t.hour() < 12   ? QStringLiteral("Good morning")
              : t.hour() < 18 ? QStringLiteral("Good afternoon")
                              : QStringLiteral("Good evening");
  if (profile) {
    const QString name = profile->fullName().isEmpty() ? profile->username : profile->fullName();
    if (!name.isEmpty()) g += QStringLiteral(", ") + isolatedRun(name);
  }
  return g;
}

QString DashboardScreen::fitGreeting(const QString& greeting, const QFontMetrics& metrics, int width) {
  const qsizetype comma = greeting.indexOf(QStringLiteral(", "));
  if (metrics.horizontalAdvance(greeting) <= width || comma < 0) return greeting;
  const QString name = greeting.mid(comma + 2);
  QStringList words = greeting.left(comma + 1).split(' ', Qt::SkipEmptyParts);
  while (!words.isEmpty()) {
    words.removeFirst();
    QString lead = words.join(' ');
    if (!lead.isEmpty()) lead[0] = lead[0].toUpper();
    const QString shorter = lead.isEmpty() ? name : lead + ' ' + name;
    if (metrics.horizontalAdvance(shorter) <= width) return shorter;
  }
  return name;  // too wide even alone: the title elides it
}

QString DashboardScreen::todayLabelFor(QDate d) {
  return QStringLiteral("%1, %2 %3").arg(DateText::shortWeekday(d.dayOfWeek())).arg(d.day()).arg(DateText::shortMonth(d.month()));
}

QPoint DashboardScreen::menuPosition(int windowWidth, const QRect& pill) {
  const int rightGap = windowWidth - pill.left() - pill.width();
  const int right = std::clamp(rightGap, 8, std::max(8, windowWidth - 248));
  return {windowWidth - right - kMenuWidth, pill.bottom() + 1 + 4};
}

int DashboardScreen::pillWidth(int windowWidth) {
  const double share = isNarrow(windowWidth) ? 0.42 : 0.55;
  return std::clamp(int(windowWidth * share), 150, 320);
}

// ---- loads ----

void DashboardScreen::refreshQuietly() {
  _loadProfile();
  // A read still out answers for this return: a new one would drop its answer, and a back end that
  // hangs would never be said to.
  if (!m_sources.isReading()) _loadSources();
  // Forced: a figure changed elsewhere (a send, a wallet added) within the shared cache's few
  // seconds must show now. The strip reads the same totals while this read is on its way.
  if (!m_wallets.isReading()) _loadWalletBalances(true);
}

QCoro::Task<> DashboardScreen::_loadProfile() {
  QPointer<DashboardScreen> self(this);
  try {
    UserService users;
    auto me = co_await users.fetchMe();
    if (!self) co_return;
    _profile = me;
    renderTopBar();
  } catch (...) {
  }
}

QCoro::Task<> DashboardScreen::_restoreSource() {
  // The preferences store answers at once; a screen gone meanwhile is left alone.
  // Without a user to keep it for, nothing is restored: the on-chain wallets show.
  QString saved;
  const QString key = savedSourceKey(m_sourceUser);
  bool ok = true;
  try {
    if (!key.isEmpty()) saved = Prefs::getString(key);
  } catch (...) {
    ok = false;
  }
  if (ok && !saved.isEmpty()) _source = saved;
  if (ok && !key.isEmpty()) {
    const QString named = Prefs::getString(key + kDashboardSourceNameSuffix);
    const qsizetype cut = named.indexOf(QChar(0x1f));
    if (cut >= 0 && named.left(cut) == _source) m_sourceName = named.mid(cut + 1);
  }
  _sourceRestored = true;
  build();
  if (ok) publishSourceMode();
  co_return;
}

bool DashboardScreen::connectionsWhole() const { return !m_sources.lastValue() || m_sources.lastValue()->whole(); }

const QList<ExchangeConnection>& DashboardScreen::connections() const {
  static const QList<ExchangeConnection> none;
  return m_sources.lastValue() ? *m_sources.lastValue() : none;
}

// Overlapping reads (a visit, the refresh button, a connect): only the latest one is applied.
QCoro::Task<> DashboardScreen::_loadSources() {
  QPointer<DashboardScreen> self(this);
  const int generation = m_sources.beginQuiet();
  showSourcesPane();
  std::optional<JsonRead::Rows<ExchangeConnection>> list;
  try {
    ExchangeService service;
    list = co_await service.list();
  } catch (...) {
  }
  if (!self || !m_sources.isCurrent(generation)) co_return;
  if (!list) {
    // The accounts known stay; a saved account that could not be looked up says so on its page.
    m_sources.fail(kSourcesFailed);
  } else {
    // The first list is the one the strip and the chart read for themselves when they started:
    // only a list that differs from one already known calls for a new sum.
    const bool changed = m_sources.hasValue() && !sameConnections(*list, connections());
    m_sources.succeed(*list);
    // An account not listed is gone only when the list is whole; else its page says it could not be read.
    if (_source != kOnchain && !_selectedConnection() && list->whole()) _source = kOnchain;
    if (_source != kOnchain) rememberSourceName();
    // The strip and the chart add up the accounts they read when they loaded: another list,
    // another sum.
    if (changed && m_strip) static_cast<NetWorthStrip*>(m_strip.data())->_load();
    if (changed && m_chart) {
      ExchangeService::invalidateNetworthHistory();
      static_cast<NetWorthChart*>(m_chart.data())->_load();
    }
  }
  build();
  showSourcesPane();
  // An open menu lists what was read now.
  if (_dropdownOpen && m_menu) m_menu->setRows(menuItems(), _source);
  publishSourceMode();
  _onTradeIntent();
}

namespace {
// One of the wallets' reads into its own state: a read that failed or threw keeps what it had,
// said to be from before where it shows.
template <class T>
void settleWalletRead(LoadState<T>& state, int number, const std::optional<std::optional<T>>& answer) {
  if (!state.isCurrent(number)) return;
  if (answer && *answer)
    state.succeed(**answer);
  else
    state.fail(ApiCall::kUnreachable);
}
}  // namespace

// Overlapping reads (a visit, the refresh button): only the latest one of each is applied.
QCoro::Task<> DashboardScreen::_loadWalletBalances(bool force) {
  QPointer<DashboardScreen> self(this);
  const auto start = [](auto& state) { return state.hasValue() ? state.beginQuiet() : state.begin(); };
  const int balancesRead = start(m_wallets.balances);
  const int listRead = start(m_wallets.wallets);
  const int summaryRead = start(m_wallets.summary);
  if (m_onchain && m_wallets.isLoading()) m_onchain->setState(m_wallets);
  WalletService balancesService, listService, summaryService;
  auto balancesTask = balancesService.allWalletBalances();
  auto listTask = listService.list();
  auto summaryTask = summaryService.summary(force);
  // All three run at once, and each ends alone: one that throws costs only its own card.
  const auto balances = co_await valueOrNothing(std::move(balancesTask));
  const auto wallets = co_await valueOrNothing(std::move(listTask));
  const auto summary = co_await valueOrNothing(std::move(summaryTask));
  if (!self) co_return;
  settleWalletRead(m_wallets.balances, balancesRead, balances);
  settleWalletRead(m_wallets.wallets, listRead, wallets);
  settleWalletRead(m_wallets.summary, summaryRead, summary);
  if (m_onchain) m_onchain->setState(m_wallets);
}

void DashboardScreen::showSourcesPane() {
  // The spinner while the accounts are read again, their failure once that read fails too.
  if (m_sourcesPane)
    m_sourcesPane->showPhase(false, !m_sources.isReading() && (m_sources.isFailed() || !connectionsWhole()),
                             kSourcesFailed);
  // Accounts the answer gave that could not be read: the others stay, and the line says how many.
  if (m_sourcesLeftOut.view)
    m_sourcesLeftOut.show(m_sources.lastValue() ? m_sources.lastValue()->leftOut : 0,
                          QStringLiteral("exchange account"), QStringLiteral("exchange accounts"));
}

void DashboardScreen::publishSourceMode() { SourceMode::set(_source != kOnchain); }

void DashboardScreen::_onTradeIntent() {
  // Nothing sets a pending intent yet; reading it is all there is to do.
  (void)TradeIntent::pending().value();
}

// ---- actions ----

void DashboardScreen::_setSource(const QString& value) {
  _source = value;
  _tab = 0;
  build();
  // Another source is another page: it opens at its top, not at the old page's offset.
  if (m_scroll) m_scroll->verticalScrollBar()->setValue(0);
  SourceMode::set(value != kOnchain);
  if (const QString key = savedSourceKey(m_sourceUser); !key.isEmpty()) Prefs::setString(key, value);
  rememberSourceName();
  [](QPointer<DashboardScreen>) -> QCoro::Task<> {
    try {
      co_await MenuBarService::instance().update();
    } catch (...) {
    }
  }(this);
}

bool DashboardScreen::bodyHoldsWrite() const {
  return holdsWrite(m_overview) || holdsWrite(m_onchain);
}

void DashboardScreen::_onSourceSelected(const QString& value) {
  const bool switches = value != QStringLiteral("connect") && value != QStringLiteral("manage");
  // Another source replaces the account shown, with whatever it is sending: the pick waits for the
  // user to see that write's outcome, as leaving a page does.
  if (switches && value != _source && bodyHoldsWrite()) {
    AppToast::error(kSourceWaits);
    return;
  }
  if (value == QStringLiteral("paper")) {
    _openPaper();
  } else if (value == QStringLiteral("connect")) {
    connectExchange();
  } else if (value == QStringLiteral("manage")) {
    manageExchanges();
  } else {
    _setSource(value);
  }
}

QCoro::Task<> DashboardScreen::_openPaper() {
  if (const auto paper = _paperConnection()) {
    _setSource(paper->id);
    co_return;
  }
  if (openingPaper()) co_return;
  co_await runOpenPaper();
}

QCoro::Task<> DashboardScreen::runOpenPaper() {
  QPointer<DashboardScreen> self(this);
  WriteFlow::Write<std::optional<QString>> w;
  w.item = kPaperItem;
  // The sources are read again while the dashboard is still held, so that the account opened is
  // in the menu (and chosen) when the outcome is told, and a second press finds it there.
  w.send = [self]() -> QCoro::Task<std::optional<QString>> {
    ExchangeService service;
    const std::optional<QString> error = co_await service.createPaper();
    if (!error && self) co_await self->_loadSources();
    co_return error;
  };
  // Listed, it was opened; not listed proves nothing, since it may be listed late.
  w.landed = [self]() -> QCoro::Task<std::optional<bool>> {
    if (!self) co_return std::nullopt;
    co_await self->_loadSources();
    if (!self || !self->_paperConnection()) co_return std::nullopt;
    co_return true;
  };
  const QString couldNot = QStringLiteral("Could not open the paper account.");
  w.texts = {
      .done = QStringLiteral("Paper account ready \u2014 $10,000 to practice with"),
      .refused = couldNot,
      .unknown = kPaperMayHaveOpened,
      .unreachable = couldNot,
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  WriteFlow::tell(ended->outcome, ended->text);
  if (!ended->done()) co_return;
  if (const auto paper = _paperConnection()) _setSource(paper->id);
}

QCoro::Task<> DashboardScreen::connectExchange() {
  QPointer<DashboardScreen> self(this);
  try {
    const std::optional<bool> done = co_await ExchangeConnectDialog::show(this);
    if (!self || done != true) co_return;
    // The connection just made becomes the source: the id that was not in the list before.
    // From a list with accounts left out, one read now may be an old one that was left out then.
    QSet<QString> before;
    for (const ExchangeConnection& c : connections()) before.insert(c.id);
    const bool beforeWhole = connectionsWhole();
    co_await _loadSources();
    if (!self || connections().isEmpty()) co_return;
    // None new (an answer was lost and the connection was not made): the source stays if it can.
    QString pick = connections().first().id;
    for (const ExchangeConnection& c : connections())
      if (c.id == _source) pick = c.id;
    for (const ExchangeConnection& c : connections())
      if (beforeWhole && !before.contains(c.id)) {
        pick = c.id;
        break;
      }
    _setSource(pick);
  } catch (...) {
  }
}

QCoro::Task<> DashboardScreen::manageExchanges() {
  QPointer<DashboardScreen> self(this);
  try {
    // Esc and the barrier answer nothing, yet a removal made before them happened all the same:
    // a removed connection must not stay selectable, so any removal reloads the list.
    auto* dialog =
        new ExchangeManageDialog(m_sources.lastValue() ? *m_sources.lastValue() : JsonRead::Rows<ExchangeConnection>());
    auto removed = std::make_shared<bool>(false);
    connect(dialog, &ExchangeManageDialog::removed, this, [removed] { *removed = true; });
    const std::optional<bool> done = co_await showAppDialog<bool>(this, dialog);
    if (!self || (done != true && !*removed)) co_return;
    co_await _loadSources();
  } catch (...) {
  }
}

void DashboardScreen::_openDropdown(bool fromKeyboard) {
  _dropdownOpen = true;
  m_pill->setOpen(true);
  m_menu->setRows(menuItems(), _source);
  placeMenu();
  m_menu->show();
  m_menu->raise();
  m_menu->play();
  // The arrows work in the open menu; opened from the keyboard, its current row shows at once.
  m_menu->takeKeyboard(fromKeyboard);
  // Accounts that could not be read are asked for again; the menu lists them when they come.
  if (!m_sources.isLoaded()) _loadSources();
}

void DashboardScreen::_closeDropdown() {
  _dropdownOpen = false;
  if (m_pill) m_pill->setOpen(false);
  if (!m_menu) return;
  // The keyboard goes back to the pill (with its focus look when the keyboard drove the menu),
  // not to whatever follows the hidden menu.
  if (m_menu->hasFocus() && m_pill) m_pill->setFocus(m_menu->keyboardMarked() ? Qt::TabFocusReason : Qt::OtherFocusReason);
  m_menu->hide();
}

void DashboardScreen::selectTab(int index) {
  const bool changed = index != _tab;
  _tab = index;
  renderTabs();
  renderNetWorth();
  renderBody();
  // A new tab opens at its top: kept, the old offset landed it half-way down a card.
  if (changed && m_scroll) m_scroll->verticalScrollBar()->setValue(0);
}

// ---- drawing ----

void DashboardScreen::build() {
  if (!_sourceRestored) return;
  if (!m_built) {
    m_built = true;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_currency = new DashboardCurrencyToggle(this);
    m_pill = new DashboardSourcePill(this);
    connect(m_pill, &QAbstractButton::clicked, this, [this] {
      if (_dropdownOpen)
        _closeDropdown();
      else
        _openDropdown(m_pill->clickedByKey());
    });
    PageHeader::Options options;
    options.showBack = false;
    options.actions = {m_currency, m_pill};
    m_header = new PageHeader(QString(), options, this);
    // The title's width is known once the header is laid out: the greeting is fitted then.
    if (auto* title = m_header->findChild<QWidget*>(QStringLiteral("pageHeaderTitle")))
      title->installEventFilter(this);
    column->addWidget(new FadeSlideIn(m_header, 0, 380, 14, this));
    m_tabRow = new ChipRow(8, this);
    m_tabRow->setObjectName("dashboardTabs");
    column->addWidget(new FadeSlideIn(m_tabRow, 60, 380, 14, this));
    // Under the tabs, over whichever source shows: the accounts the menu could not list.
    m_sourcesLeftOut = LoadViews::leftOutLine(this, QStringLiteral("dashboardSources"));
    m_sourcesLeftOut.view->layout()->setContentsMargins(28, 0, 24, 10);
    column->addWidget(m_sourcesLeftOut.view);
    m_stripBox = new QWidget(this);
    m_stripLayout = new QVBoxLayout(m_stripBox);
    m_stripLayout->setContentsMargins(24, 8, 24, 0);
    m_stripBox->installEventFilter(this);
    column->addWidget(m_stripBox);
    m_scroll = new CenteredScroll(kDashboardMaxWidth, this);
    m_scroll->setObjectName("dashboardBody");
    QVBoxLayout* body = m_scroll->column();
    body->setSpacing(0);
    // The goal banner comes first, then the upgrade invitation.
    body->addWidget(new GoalBanner(m_scroll->content()));
    body->addWidget(new UpgradeBanner(m_scroll->content()));
    m_chartBox = new QWidget(m_scroll->content());
    m_chartLayout = new QVBoxLayout(m_chartBox);
    m_chartLayout->setContentsMargins(0, 0, 0, 0);
    m_chartLayout->setSpacing(0);
    body->addWidget(m_chartBox);
    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    body->addLayout(m_contentLayout);
    body->addStretch(1);
    column->addWidget(m_scroll, 1);
    m_menu = new DashboardSourceMenu(this);
    m_menu->hide();
    m_menu->onPick = [this](const QString& value) {
      _closeDropdown();
      _onSourceSelected(value);
    };
    // Any press outside the menu closes it, on a control too (a tab chip, a button).
    m_menu->setAnchor(m_pill);
    m_menu->onOutsidePress = [this] { _closeDropdown(); };
    // Esc closes the menu wherever the focus is; a hidden menu's shortcut is inactive.
    new QShortcut(QKeySequence(Qt::Key_Escape), m_menu, [this] { _closeDropdown(); });
  }
  renderTopBar();
  renderTabs();
  renderNetWorth();
  renderBody();
}

void DashboardScreen::renderTopBar() {
  if (!m_header) return;
  const int w = window() ? window()->width() : width();
  const bool narrow = isNarrow(w);
  const QString today = todayLabelFor(QDate::currentDate());
  m_greeting = narrow ? today : greetingFor(QTime::currentTime(), _profile);
  fitTitle();
  m_header->setSubtitle(narrow ? QString() : today);
  m_pill->setFixedWidth(pillWidth(w));
  m_pill->setSource(pillIcon(), pillLabel(), pillSecond());
  m_scroll->setNarrow(narrow);
  placeBand();
  m_tabRow->setMargins(narrow ? QMargins(16, 0, 16, 10) : QMargins(24, 0, 24, 14));
}

void DashboardScreen::fitTitle() {
  auto* title = m_header ? m_header->findChild<QWidget*>(QStringLiteral("pageHeaderTitle")) : nullptr;
  if (!title) return;
  m_header->setTitle(title->width() > 0 ? fitGreeting(m_greeting, QFontMetrics(title->font()), title->width())
                                        : m_greeting);
}

void DashboardScreen::renderTabs() {
  if (!m_tabRow) return;
  const QStringList labels = _tabs();
  // The same tabs only move the selection: a chip is never deleted while its own click is being
  // delivered, and the one just taken keeps the keyboard focus.
  if (labels == m_tabLabels) {
    const QList<Chip*> chips = m_tabRow->chips();
    for (int i = 0; i < chips.size(); ++i) chips[i]->setSelected(i == _tab);
    return;
  }
  m_tabLabels = labels;
  QList<Chip*> chips;
  for (int i = 0; i < labels.size(); ++i) {
    auto* chip = new Chip(labels[i], Chip::range());
    chip->setSelected(i == _tab);
    connect(chip, &Chip::clicked, this, [this, i] { selectTab(i); });
    chips << chip;
  }
  m_tabRow->setChips(chips);
}

void DashboardScreen::renderNetWorth() {
  if (!m_stripBox) return;
  // Both are made anew each time they return, so they load again and start at their defaults.
  const bool show = _showNetWorth();
  if (show && !m_strip) {
    m_strip = new NetWorthStrip(m_stripBox);
    m_stripLayout->addWidget(new FadeSlideIn(m_strip, 90, 380, 14, m_stripBox));
    // Its height changes with its chips: whether it still fits over the page is asked again.
    m_strip->installEventFilter(this);
  }
  if (show && !m_chart) {
    m_chart = new NetWorthChart(m_chartBox);
    m_chartLayout->addWidget(new FadeSlideIn(m_chart, 0, 380, 14, m_chartBox));
    m_chartLayout->addSpacing(24);
  }
  if (!show) {
    for (QLayout* l : {static_cast<QLayout*>(m_stripLayout), static_cast<QLayout*>(m_chartLayout)})
      while (QLayoutItem* item = l->takeAt(0)) {
        delete item->widget();
        delete item;
      }
  }
  m_stripBox->setVisible(show);
  m_chartBox->setVisible(show);
  placeBand();
}

void DashboardScreen::placeBand() {
  if (!m_stripBox || !m_scroll) return;
  const int w = window() ? window()->width() : width();
  const int side = isNarrow(w) ? 16 : 24;
  // The band's height at the page's width, wherever it stands now, so that moving it cannot
  // change the answer.
  const int bandHeight = m_strip && m_strip->hasHeightForWidth() ? m_strip->heightForWidth(std::max(1, width() - 2 * side))
                         : m_strip                               ? m_strip->sizeHint().height()
                                                                 : 0;
  const bool pinned = height() >= kPinnedBandMinHeight && bandHeight * kPinnedBandShare <= height();
  if (pinned != m_bandPinned) {
    m_bandPinned = pinned;
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (pinned) {
      m_scroll->column()->removeWidget(m_stripBox);
      m_stripBox->setParent(this);
      // Under the tab bar, over the body.
      column->insertWidget(column->indexOf(m_scroll), m_stripBox);
    } else {
      column->removeWidget(m_stripBox);
      m_stripBox->setParent(m_scroll->content());
      // The body's first card, over the goal and the invitation.
      m_scroll->column()->insertWidget(0, m_stripBox);
    }
    m_stripBox->setVisible(_showNetWorth());
  }
  // In the body the page's own margins stand around it.
  m_stripLayout->setContentsMargins(pinned ? side : 0, pinned ? 8 : 0, pinned ? side : 0, pinned ? 0 : 12);
}

void DashboardScreen::renderBody() {
  if (!m_contentLayout) return;
  const auto selected = _selectedConnection();
  const QString key = _source == kOnchain ? kOnchain
                      : selected          ? _source
                      : sourcesFailed()   ? QStringLiteral("\x1fsourcesFailed")
                                          : QString();
  if (key != m_contentKey || (m_overview && m_overview->property("dashboardTabKey").toString() != _source)) {
    // A source changed by something else than a pick (the list read again, an account gone) waits
    // for the write of the one shown: deleted, its outcome would be told nowhere.
    if (bodyHoldsWrite()) {
      QWidget* shown = m_overview ? static_cast<QWidget*>(m_overview) : m_onchain;
      afterWrites(shown, m_bodyWait, [this] { renderBody(); });
      return;
    }
    m_contentKey = key;
    delete m_overview;
    delete m_onchain;
    delete m_sourcesPane;
    if (!selected && sourcesFailed()) {
      // The saved account cannot be shown until the accounts are read: the page says so, with Retry.
      // Retry reads from the event loop: an answer at hand (the shared cache) replaces this page,
      // which must not happen inside its own button's click.
      m_sourcesPane = new LoadPane(new QWidget, [this] { QTimer::singleShot(0, this, [this] { _loadSources(); }); },
                                   {QMargins(0, 48, 0, 48), MI::cloud_off, QStringLiteral("dashboardSources")},
                                   m_scroll->content());
      m_sourcesPane->setObjectName(QStringLiteral("dashboardSourcesPane"));
      m_contentLayout->addWidget(m_sourcesPane);
      showSourcesPane();
    } else if (key == kOnchain) {
      m_onchain = new DashboardOnchain(m_wallets,
                                       [this]() -> QCoro::Task<> { co_await _loadWalletBalances(true); },
                                       m_scroll->content());
      // "View all" of the top assets shows the shell's Markets tab.
      m_onchain->topAssets()->openInShell = [](QWidget* from) {
        HomeShell* shell = HomeShell::of(from);
        if (shell) shell->select(2);
        return shell != nullptr;
      };
      m_contentLayout->addWidget(m_onchain);
    } else if (selected) {
      // Every change of source makes a fresh overview.
      m_overview = new ExchangeOverview(*selected, _overviewTab(), m_scroll->content());
      m_overview->setProperty("dashboardTabKey", _source);
      // The back end no longer knows the account (removed elsewhere): the list is read afresh,
      // which falls back to another source, rather than an error about key permissions.
      // Queued: the reload may replace this very overview, whose load is still on the stack.
      m_overview->onGone = [this] {
        QTimer::singleShot(0, this, [this] {
          ExchangeService::invalidateList();
          _loadSources();
        });
      };
      m_contentLayout->addWidget(m_overview);
    }
  } else if (m_overview) {
    m_overview->setSection(_overviewTab());
  }
}

void DashboardScreen::placeMenu() {
  if (!m_pill || !window()) return;
  const QRect pillInWindow(m_pill->mapTo(window(), QPoint(0, 0)), m_pill->size());
  const QPoint inWindow = menuPosition(window()->width(), pillInWindow);
  const QPoint here = mapFrom(window(), inWindow);
  m_menu->move(here);
  // Below the pill down to the page's bottom edge; a longer list scrolls.
  m_menu->setMaxHeight(height() - here.y() - 8);
}

bool DashboardScreen::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Resize && watched->objectName() == QStringLiteral("pageHeaderTitle")) fitTitle();
  if (watched == m_strip && e->type() == QEvent::Resize) QTimer::singleShot(0, this, [this] { placeBand(); });
  // The wheel over the pinned band scrolls the page under it, as it does over the page.
  if (watched == m_stripBox && e->type() == QEvent::Wheel && m_bandPinned && m_scroll) {
    QCoreApplication::sendEvent(m_scroll->viewport(), e);
    return true;
  }
  return Page::eventFilter(watched, e);
}

void DashboardScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The top bar, and the band over the page (renderTopBar); the body's own parts follow their
  // width themselves, narrowing as well as widening.
  renderTopBar();
  if (_dropdownOpen) placeMenu();
}

void DashboardScreen::mousePressEvent(QMouseEvent* e) {
  // A tap that no control took closes the menu.
  if (_dropdownOpen) _closeDropdown();
  QWidget::mousePressEvent(e);
}
