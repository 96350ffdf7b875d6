/*
 * Builds the settings page as two tabs held in a `QStackedWidget`: "General", with rows that open
 * other pages and dialogs plus three switches, and "Login activity", a paged list of past
 * sign-ins. Each switch shows state that comes from a read or write run as a detached task:
 * auto-launch through `m_launch`, Touch ID through `m_biometricEnabled` and `m_biometricBusy`, and
 * two-factor through `m_twoFactor`. `m_twoFactor`, `m_launch` and `m_logs` hand out a number when
 * a read starts, and an answer is taken only while its number is still current, so a slower, older
 * read never overwrites a newer one. Every task checks a `QPointer` to the screen after each
 * await, and `renderGeneral` and `renderActivity` redraw the widgets from that state after each
 * change.
 */
#include "screens/settings_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "screens/copy_trading_screen.h"
#include "screens/following_dialog.h"
#include "screens/goal_planner_screen.h"
#include "screens/notification_settings_screen.h"
#include "screens/support_screen.h"
#include "screens/subscription_screen.h"
#include "screens/trade_settings_screen.h"
#include "services/api_call.h"
#include "services/auth_service.h"
#include "services/auto_launch_service.h"
#include "services/biometric_lock.h"
#include "services/paging.h"
#include "ui/date_text.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"
#include "ui/spinner.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "ui/tool_tip.h"
#include "ui/theme.h"
#include "widgets/common/account_dialog.h"
#include "widgets/account/change_password_dialog.h"
#include "widgets/account/confirm_password_dialog.h"
#include "widgets/account/sessions_dialog.h"
#include "widgets/account/settings_row.h"
#include "widgets/account/two_factor_dialogs.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/load_views.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/switch.h"
#include "widgets/common/page_column.h"
#include "widgets/common/page_header.h"
#include "widgets/common/refresh_button.h"
#include "widgets/support/messenger_dialogs.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/theme_toggle.h"
#include "widgets/common/toast.h"
#include "ui/server_text.h"

namespace {
constexpr int kSettingsMaxWidth = 700;

// The style of the two tab pills: 34 px high, with a faint fill and text at 70% strength while not
// selected.
ChipStyle settingsPillStyle() {
  ChipStyle s = Chip::range();
  s.radius = -1;
  s.height = 34;
  s.padX = 16;
  s.fontPx = 13;
  s.normal.fill = [](const AppColors& c) { return c.text(0.06); };
  s.normal.text = [](const AppColors& c) { return c.text(0.7); };
  return s;
}

// A column at most kSettingsMaxWidth wide, centred; its side margins follow the window.
QWidget* settingsColumn(QWidget* content, int top, int bottom, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* lay = new QHBoxLayout(holder);
  // The 24 px side margins are only where the gutter starts; `applyGutter` later rewrites them to
  // 16 or 24, which is why every holder is collected in `m_bodies`.
  lay->setContentsMargins(24, top, 24, bottom);
  lay->addStretch(1);
  content->setParent(holder);
  content->setMaximumWidth(kSettingsMaxWidth);
  // The stretch factors are 1 : 100 : 1, so the content takes nearly all the width until it
  // reaches its cap. For example, a 1000 px window leaves 952 px inside the margins; the content
  // stops at 700, and the other 252 px go to the two stretches, 126 each, which centres it.
  lay->addWidget(content, 100);
  lay->addStretch(1);
  return holder;
}

}  // namespace

SettingsScreen::SettingsScreen(QWidget* parent) : Page(parent) {
  setObjectName("settingsScreen");
  // The switch shows the stored choice from the start, not "off" until it is changed here.
  m_biometricEnabled = BiometricLock::enabled();
  PageHeader::Options options;
  options.subtitle = "Make Tavlen yours";
  options.showBack = false;
  auto* header = new PageHeader("Settings", options, this);
  header->setObjectName("settingsHeader");
  QVBoxLayout* column = columnUnder(header);

  auto* pills = new QWidget(this);
  auto* pillRow = new QHBoxLayout(pills);
  pillRow->setContentsMargins(0, 0, 0, 0);
  pillRow->setSpacing(8);
  m_generalPill = new Chip("General", settingsPillStyle(), pills);
  m_generalPill->setObjectName("settingsTabGeneral");
  m_activityPill = new Chip("Login activity", settingsPillStyle(), pills);
  m_activityPill->setObjectName("settingsTabActivity");
  pillRow->addWidget(m_generalPill);
  pillRow->addWidget(m_activityPill);
  pillRow->addStretch(1);
  connect(m_generalPill, &QAbstractButton::clicked, this, [this] { selectTab(0); });
  connect(m_activityPill, &QAbstractButton::clicked, this, [this] { selectTab(1); });
  // The tab bar is also in `m_bodies`, so its margins follow the same gutter as the tab bodies.
  m_tabBar = settingsColumn(pills, 4, 8, this);
  m_bodies.append(m_tabBar);
  column->addWidget(m_tabBar);

  m_stack = new QStackedWidget(this);
  // The order of these calls sets the stack indices: General is 0 and Login activity is 1,
  // matching `selectTab`.
  m_stack->addWidget(buildGeneral());
  m_stack->addWidget(buildActivity());
  column->addWidget(m_stack, 1);

  // General starts selected, so the login history is not read until the user first opens its tab.
  m_generalPill->setSelected(true);
  applyGutter();
  // Both tabs are drawn before any read answers, so two-factor starts at "Checking…", the launch
  // row starts hidden, and the activity pane starts in its state for no answer yet.
  renderGeneral();
  renderActivity();

  // The three reads run side by side.
  detachTask(this, [](SettingsScreen* s) { return s->_readBiometricAvailable(); });
  detachTask(this, [](SettingsScreen* s) { return s->_loadTwoFactorStatus(); });
  detachTask(this, [](SettingsScreen* s) { return s->_loadAutoLaunch(); });
}

QWidget* SettingsScreen::buildGeneral() {
  QScrollArea* scroll = PageColumn::scrollArea(this);
  scroll->setObjectName("settingsGeneral");
  auto* content = new QWidget;
  auto* lay = new QVBoxLayout(content);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(20);

  auto* theme = new SettingsRow(MI::palette, "Theme", "Switch between dark and light mode", content);
  theme->setObjectName("settingsTheme");
  auto* toggle = new ThemeToggle(theme);
  toggle->setObjectName("settingsThemeToggle");
  theme->setTrailing(toggle);
  lay->addWidget(section("APPEARANCE", {theme}, content));

  auto* plan = SettingsRow::link(MI::workspace_premium, "Subscription", "View plans and upgrade",
                                 [this] { pushPage(new SubscriptionScreen); }, content);
  plan->setObjectName("settingsSubscription");
  lay->addWidget(section("PLAN", {plan}, content));

  auto* notifications = SettingsRow::link(MI::notifications_none, "Notifications", "Position, close & P&L alerts",
                                          [this] { pushPage(new NotificationSettingsScreen); }, content);
  notifications->setObjectName("settingsNotifications");
  auto* trade = SettingsRow::link(MI::tune, "Trade settings", "Automation like auto break-even",
                                  [this] { pushPage(new TradeSettingsScreen); }, content);
  trade->setObjectName("settingsTradeSettings");
  // `renderGeneral` keeps this row hidden until the auto-launch read has answered once.
  m_launchRow = new SettingsRow(MI::rocket_launch, "Launch on login", {}, content);
  m_launchRow->setObjectName("settingsLaunch");
  // Passing `nullptr` for the spinner gives auto-launch no busy indicator; only the Touch ID and
  // two-factor switches get one.
  m_launchSwitch = answerSwitch(m_launchRow, "settingsLaunch", [this] { return launchOn(); }, nullptr,
                                [](SettingsScreen* s, bool on) { return s->_toggleAutoLaunch(on); });
  auto* planner = SettingsRow::link(MI::flag, "Goal planner", "Build your daily, weekly & monthly plan",
                                    [this] { pushPage(new GoalPlannerScreen); }, content);
  planner->setObjectName("settingsGoalPlanner");
  auto* copy = SettingsRow::link(MI::people_outline, "Copy trading", "Traders you copy and the trades mirrored for you",
                                 [this] { pushPage(new CopyTradingScreen); }, content);
  copy->setObjectName("settingsCopyTrading");
  lay->addWidget(section("PREFERENCES", {notifications, trade, m_launchRow, planner, copy}, content));

  auto* password = SettingsRow::link(MI::lock_outline, "Change password", "Update your account password",
                                     [this] { detachTask(this, [](SettingsScreen* s) { return s->_changePassword(); }); },
                                     content);
  password->setObjectName("settingsChangePassword");
  m_biometricRow = new SettingsRow(MI::fingerprint, "Touch ID unlock", "Available on macOS only", content);
  m_biometricRow->setObjectName("settingsBiometric");
  m_biometricSwitch = answerSwitch(m_biometricRow, "settingsBiometric", [this] { return m_biometricEnabled; }, &m_biometricSpinner,
                                   [](SettingsScreen* s, bool on) { return s->_toggleBiometric(on); });
  m_twoFactorRow = new SettingsRow(MI::shield, "Two-factor authentication", {}, content);
  m_twoFactorRow->setObjectName("settingsTwoFactor");
  m_twoFactorSwitch = answerSwitch(m_twoFactorRow, "settingsTwoFactor", [this] { return m_twoFactorEnabled; }, &m_twoFactorSpinner,
                                   [](SettingsScreen* s, bool on) { return s->_twoFactorSwitch(on); });
  // The Retry button is placed in the same trailing widget as the two-factor switch, and
  // `renderGeneral` shows it only when the status could not be read.
  m_twoFactorRetry =
      Button::flat(MI::refresh, "Retry", [](const AppColors& c) { return c.accentText(); }, 14, m_twoFactorRow);
  m_twoFactorRetry->setObjectName("settingsTwoFactorRetry");
  m_twoFactorSwitch->parentWidget()->layout()->addWidget(m_twoFactorRetry);
  connect(m_twoFactorRetry, &QAbstractButton::clicked, this,
          [this] { detachTask(this, [](SettingsScreen* s) { return s->_loadTwoFactorStatus(); }); });
  auto* sessions = SettingsRow::link(MI::devices, "Active sessions", "Manage devices signed into your account",
                                     [this] { detachTask(this, [](SettingsScreen* s) { return showSessionsDialog(s); }); },
                                     content);
  sessions->setObjectName("settingsSessions");
  lay->addWidget(section("SECURITY", {password, m_biometricRow, m_twoFactorRow, sessions}, content));

  auto* following = SettingsRow::link(MI::people, "Following", "Traders whose portfolio and ideas you follow",
                                      [this] { detachTask(this, [](SettingsScreen* s) { return showFollowingDialog(s); }); },
                                      content);
  following->setObjectName("settingsFollowing");
  lay->addWidget(section("HUB", {following}, content));

  auto* telegram = SettingsRow::link(MI::send, "Telegram", "Get price alerts and quick commands via the bot",
                                     [this] { detachTask(this, [](SettingsScreen* s) { return showTelegramDialog(s); }); },
                                     content);
  telegram->setObjectName("settingsTelegram");
  auto* whatsapp = SettingsRow::link(MI::chat, "WhatsApp", "Connect WhatsApp alerts and Tavlen bot commands",
                                     [this] { detachTask(this, [](SettingsScreen* s) { return showWhatsAppDialog(s); }); },
                                     content);
  whatsapp->setObjectName("settingsWhatsApp");
  lay->addWidget(section("SOCIAL", {telegram, whatsapp}, content));

  auto* support = SettingsRow::link(MI::support_agent, "Contact support", "Open and track support tickets",
                                    [this] { pushPage(new SupportScreen); }, content);
  support->setObjectName("settingsSupport");
  lay->addWidget(section("HELP", {support}, content));

  auto* version = new SettingsRow(MI::info_outline, "Version", "Tavlen 1.0.0", content);
  version->setObjectName("settingsVersion");
  lay->addWidget(section("ABOUT", {version}, content));

  QWidget* body = settingsColumn(content, 8, 0, scroll);
  m_bodies.append(body);
  scroll->setWidget(body);
  return scroll;
}

// Builds a row's trailing part: a switch and, when `spinner` is given, a spinner whose pointer is
// written through `spinner` for `renderGeneral` to show and hide.
Switch* SettingsScreen::answerSwitch(SettingsRow* row, const QString& name, std::function<bool()> shown, Spinner** spinner,
                                     std::function<QCoro::Task<>(SettingsScreen*, bool)> act) {
  auto* trail = new QWidget(row);
  auto* lay = new QHBoxLayout(trail);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* sw = new Switch(trail);
  sw->setObjectName(name + "Switch");
  lay->addWidget(sw);
  if (spinner) {
    *spinner = new Spinner(trail, 20, 2.5);
    (*spinner)->setObjectName(name + "Spinner");
    lay->addWidget(*spinner);
  }
  row->setTrailing(trail);
  // The switch shows the answer, not the wish: a tap puts it back and asks for the new value.
  connect(sw, &QAbstractButton::clicked, this, [this, sw, shown = std::move(shown), act = std::move(act)] {
    // For example, with the switch showing off, a tap makes `isChecked` true, and that becomes
    // `wanted`. The switch is then set back to `shown()`, false, until `act` changes the state and
    // a render draws the answer.
    const bool wanted = sw->isChecked();
    sw->setChecked(shown());
    // `wanted` and `act` are captured by value, so the task does not depend on this lambda after
    // it returns.
    detachTask(this, [wanted, act](SettingsScreen* s) { return act(s, wanted); });
  });
  return sw;
}

QWidget* SettingsScreen::section(const QString& label, const QList<SettingsRow*>& rows, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(8);
  auto* caption = TextLabel::styled(label, 11, QFont::DemiBold, 0.5, box);
  caption->setContentsMargins(4, 0, 0, 0);
  lay->addWidget(caption);
  auto* card = new SurfaceCard(box, 14);
  auto* cardLay = new QVBoxLayout(card);
  // Inset so a row's hover fill keeps clear of the card's rounded corners.
  cardLay->setContentsMargins(4, 4, 4, 4);
  cardLay->setSpacing(0);
  for (SettingsRow* row : rows) {
    // The rows were created under the content widget; here they are moved into the card so they
    // are laid out inside it.
    row->setParent(card);
    cardLay->addWidget(row);
  }
  lay->addWidget(card);
  return box;
}

// With no navigator the page is deleted, since nothing else would take it.
void SettingsScreen::pushPage(QWidget* page) {
  if (Navigator* nav = Navigator::of(this)) {
    nav->push(page);
  } else {
    delete page;
  }
}


void SettingsScreen::selectTab(int index) {
  // Any index other than 1 falls back to General.
  m_tab = index == 1 ? 1 : 0;
  m_generalPill->setSelected(m_tab == 0);
  m_activityPill->setSelected(m_tab == 1);
  m_stack->setCurrentIndex(m_tab);
  // `m_logsAsked` is set as soon as `_loadLogs` starts, so opening the tab again does not start a
  // second first load.
  if (m_tab == 1 && !m_logsAsked)
    detachTask(this, [](SettingsScreen* s) { return s->_loadLogs(); });
}

void SettingsScreen::renderGeneral() {
  m_launchRow->setVisible(m_launch.hasValue());
  m_launchRow->setSubtitle(launchOn() ? "Opens Tavlen when you sign in" : "Open manually after login");
  m_launchSwitch->setChecked(launchOn());

  m_biometricSwitch->setChecked(m_biometricEnabled);
  m_biometricSwitch->setEnabled(m_biometricAvailable);
  m_biometricSwitch->setVisible(!m_biometricBusy);
  m_biometricSpinner->setVisible(m_biometricBusy);

  // `view` starts at `Checking` and is set by whichever callback `m_twoFactor.draw` runs.
  enum class TwoFactorView { Checking, Unread, Known } view = TwoFactorView::Checking;
  m_twoFactor.draw([&] { view = TwoFactorView::Checking; }, [&](const QString&) { view = TwoFactorView::Unread; },
                   [&](bool) { view = TwoFactorView::Known; });
  // With no value held, as while checking or after a failure, the switch shows off.
  m_twoFactorEnabled = m_twoFactor.lastValue() && *m_twoFactor.lastValue();
  m_twoFactorRow->setSubtitle(view == TwoFactorView::Checking ? QStringLiteral("Checking…")
                              : view == TwoFactorView::Unread ? m_twoFactor.error()
                              : m_twoFactorEnabled            ? QStringLiteral("Protecting your account")
                                                              : QStringLiteral("Add an extra layer of security"));
  m_twoFactorSwitch->setChecked(m_twoFactorEnabled);
  // Of the switch, the spinner and Retry, each of the three views shows exactly one.
  m_twoFactorSwitch->setVisible(view == TwoFactorView::Known);
  m_twoFactorSpinner->setVisible(view == TwoFactorView::Checking);
  m_twoFactorRetry->setVisible(view == TwoFactorView::Unread);
}

void SettingsScreen::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  applyGutter();
}

void SettingsScreen::applyGutter() {
  // The gutter is 16 px below `Style::kNarrowWidth` and 24 px otherwise, on both sides of every
  // body.
  const int g = width() < Style::kNarrowWidth ? 16 : 24;
  for (QWidget* w : m_bodies) {
    QMargins m = w->layout()->contentsMargins();
    // Only the left margin is compared, because this function always sets left and right together;
    // a body that already has the gutter is left alone, with no relayout.
    if (m.left() == g) continue;
    m.setLeft(g);
    m.setRight(g);
    w->layout()->setContentsMargins(m);
  }
}

QCoro::Task<> SettingsScreen::_readBiometricAvailable() {
  QPointer self(this);
  // Whatever the availability read answers decides whether the Touch ID switch can be used at all.
  const bool available = co_await BiometricLock::isAvailable();
  if (!self) co_return;
  m_biometricAvailable = available;
  renderGeneral();
}

void SettingsScreen::refreshQuietly() {
  // A read already checking (the first, or one after the switch) answers for this visit too,
  // unless it has been out longer than its limit: then it is given up and the status read afresh.
  // A status never read is read in full again (with "Checking…"); a known one quietly.
  const bool checking =
      m_twoFactorAsked.isValid() && m_twoFactorAsked.elapsed() <= AuthService::twoFactorStatusLimitMs();
  if (!checking)
    detachTask(this, [](SettingsScreen* s) { return s->_loadTwoFactorStatus(s->m_twoFactor.hasValue()); });
  detachTask(this, [](SettingsScreen* s) { return s->_loadAutoLaunch(); });
}

QCoro::Task<> SettingsScreen::_loadTwoFactorStatus(bool quiet) {
  QPointer self(this);
  // A full read forgets what was known: after the setup or disable dialog the status may differ.
  if (!quiet) m_twoFactor.forget();
  // A number is taken even for a full read; `forget` has already cleared the value, so the render
  // below shows "Checking…".
  const int generation = m_twoFactor.beginQuiet();
  m_twoFactorAsked.start();
  if (!quiet) renderGeneral();
  std::optional<bool> enabled;
  // An exception leaves `enabled` empty and is handled the same way as no answer.
  try {
    enabled = co_await AuthService::twoFactorStatus();
  } catch (...) {
  }
  // An outdated read returns without touching `m_twoFactorAsked`, so the newer read's timer keeps
  // running.
  if (!self || !m_twoFactor.isCurrent(generation)) co_return;
  m_twoFactorAsked.invalidate();
  // A failure is recorded only when no status is held, which after a full read is always the case,
  // because `forget` cleared it.
  if (enabled)
    m_twoFactor.succeed(*enabled);
  else if (!m_twoFactor.hasValue())
    m_twoFactor.fail(kTwoFactorUnread);
  // A quiet read that failed keeps the status shown.
  renderGeneral();
}

// The auto-launch read has no error path: whatever `enabled()` returns is taken as the state.
QCoro::Task<> SettingsScreen::_loadAutoLaunch() {
  QPointer self(this);
  const int number = m_launch.beginQuiet();
  const bool on = co_await AutoLaunchService::enabled();
  if (!self || !m_launch.isCurrent(number)) co_return;
  m_launch.succeed(on);
  renderGeneral();
}

QCoro::Task<> SettingsScreen::_toggleAutoLaunch(bool on) {
  QPointer self(this);
  // A read that started before the change ended must not put the old state back.
  m_launch.outdate();
  const bool answer = co_await AutoLaunchService::setEnabled(on);
  if (!self) co_return;
  // Outdating again drops any read that began while the change was out, since it may have read the
  // state before the change.
  m_launch.outdate();
  // The answer is stored only if a value was already held, so a row still hidden for lack of a
  // first read stays hidden.
  if (m_launch.hasValue()) m_launch.succeed(answer);
  renderGeneral();
  if (answer != on) SnackBarHost::showInRoot("Could not update auto-launch setting.");
}

QCoro::Task<> SettingsScreen::_toggleBiometric(bool on) {
  // A second tap while a change is out is ignored; the switch has already been put back by
  // `answerSwitch`.
  if (m_biometricBusy) co_return;
  QPointer self(this);
  // Only turning Touch ID on asks for the password first; turning it off does not, and a dismissed
  // dialog ends with no change.
  if (on) {
    const std::optional<bool> confirmed = co_await showAppDialog<bool>(this, new ConfirmPasswordDialog);
    if (!self || confirmed != true) co_return;
  }
  m_biometricBusy = true;
  renderGeneral();
  bool answer = m_biometricEnabled;
  try {
    answer = co_await BiometricLock::setEnabled(on);
  } catch (...) {
    // On an exception the stored setting is read back, so the switch shows what is actually set.
    answer = BiometricLock::enabled();
  }
  if (!self) co_return;
  m_biometricEnabled = answer;
  m_biometricBusy = false;
  renderGeneral();
  // Any answer different from the wish is reported with this one message.
  if (answer != on) SnackBarHost::showInRoot("Touch ID check was cancelled.");
}

QCoro::Task<> SettingsScreen::_twoFactorSwitch(bool on) {
  QPointer self(this);
  // After the setup dialog closes, the status is read in full, whatever the dialog's result,
  // because only the server's status tells whether setup finished.
  if (on) {
    co_await showTwoFactorSetupDialog(this);
    if (!self) co_return;
    co_await _loadTwoFactorStatus();
    co_return;
  }
  const DisableOutcome outcome = co_await showDisableTwoFactorDialog(this);
  if (!self) co_return;
  // The toast appears only for a confirmed disable; every other outcome except `NotDisabled` also
  // reloads the status.
  if (outcome == DisableOutcome::Disabled) AppToast::success("2FA has been disabled");
  // A request whose answer was lost may have gone through: the status says which.
  if (outcome != DisableOutcome::NotDisabled) co_await _loadTwoFactorStatus();
}

QCoro::Task<> SettingsScreen::_changePassword() {
  QPointer self(this);
  const std::optional<bool> changed = co_await showAppDialog<bool>(this, new ChangePasswordDialog);
  if (!self) co_return;
  // A dismissed dialog (no value) or `false` shows nothing.
  if (changed == true) SnackBarHost::showInRoot("Password changed successfully");
}

// ---- Login activity

QString SettingsScreen::recordedText(int total) {
  // For example, 1 gives "1 sign-in recorded" and 0 gives "0 sign-ins recorded".
  return QString::number(total) + " sign-in" + (total == 1 ? "" : "s") + " recorded";
}

QString SettingsScreen::logTimeText(const std::optional<QDateTime>& at, int currentYear) {
  // A missing or invalid time shows a dash rather than a date.
  if (!at || !at->isValid()) return QStringLiteral("—");
  return DateText::monthDayTime(*at, currentYear);
}

namespace {
// One sign-in: a mark, the address and client, the outcome and the time.
QWidget* loginLogCard(const LoginLog& log, QWidget* parent) {
  auto* card = new SurfaceCard(parent, 12);
  card->setObjectName("loginLogCard");
  auto* lay = new QHBoxLayout(card);
  lay->setContentsMargins(14, 12, 14, 12);
  lay->setSpacing(12);
  const bool ok = log.success;
  // Success is drawn in the up colour and failure in the down colour, used for both the mark and
  // the status pill.
  auto tone = [ok](const AppColors& c) { return c.ink(ok ? AppColors::up() : AppColors::down()); };
  lay->addWidget(new GlyphView(ok ? MI::check_circle : MI::cancel, 22, tone, card), 0, Qt::AlignVCenter);

  auto* middle = new QVBoxLayout;
  middle->setSpacing(3);
  // An empty address shows "Unknown IP"; the client line below is added only when a user agent was
  // sent.
  auto* ip = new ElidedLabel(log.ipAddress.isEmpty() ? QStringLiteral("Unknown IP") : isolatedRun(log.ipAddress), card);
  ip->setObjectName("loginLogIp");
  ip->setFont(Fonts::mono(13, QFont::Medium));
  middle->addWidget(ip);
  if (!log.userAgent.isEmpty()) {
    auto* agent = ElidedLabel::styled(isolatedRun(log.userAgent), 11.5, QFont::Normal,
                                      [](const AppColors& c) { return c.text(0.55); }, card);
    agent->setObjectName("loginLogAgent");
    middle->addWidget(agent);
  }
  lay->addLayout(middle, 1);

  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  auto* pill = statusPill(ok ? "Success" : "Failed", ok ? AppColors::up() : AppColors::down(), card);
  pill->setObjectName("loginLogStatus");
  right->addWidget(pill, 0, Qt::AlignRight);
  auto* time = TextLabel::styled(SettingsScreen::logTimeText(log.loginAt, QDate::currentDate().year()), 11.5,
                                 QFont::Normal, 0.55, card);
  time->setObjectName("loginLogTime");
  time->setAlignment(Qt::AlignRight);
  right->addWidget(time, 0, Qt::AlignRight);
  lay->addLayout(right);
  return card;
}

// What tells one sign-in from another: the entries carry no id, and an entry never changes.
QString loginLogKey(const LoginLog& log) {
  // The fields are joined with the 0x1f control character so that neighbouring values cannot run
  // together into the same key. Two entries with the same time, outcome, address and client still
  // get the same key.
  return (log.loginAt ? log.loginAt->toString(Qt::ISODateWithMs) : QString()) + QChar(0x1f) +
         QString::number(log.success) + QChar(0x1f) + log.ipAddress + QChar(0x1f) + log.userAgent;
}
}  // namespace

QWidget* SettingsScreen::buildActivity() {
  QScrollArea* scroll = PageColumn::scrollArea(this);
  scroll->setObjectName("settingsActivity");
  auto* content = new QWidget;
  auto* contentLay = new QVBoxLayout(content);
  contentLay->setContentsMargins(0, 0, 0, 0);
  m_activityList = new QWidget(content);
  auto* listLay = new QVBoxLayout(m_activityList);
  listLay->setContentsMargins(0, 0, 0, 0);
  listLay->setSpacing(10);
  // Retry on the stale line reloads quietly, keeping the entries that are shown.
  const LoadViews::StaleLine stale = LoadViews::staleLine(m_activityList, "loginLog", [this] {
    detachTask(this, [](SettingsScreen* s) { return s->_loadLogs(true); });
  });
  m_activityStale = stale.view;
  m_activityStaleText = stale.text;
  listLay->addWidget(m_activityStale);
  m_activityEmpty = new EmptyMessage(MI::history, {}, "No login activity yet", {.topInset = 38}, m_activityList);
  m_activityEmpty->setObjectName("loginLogEmpty");
  m_activityEmpty->hide();
  listLay->addWidget(m_activityEmpty);
  m_activityHeader = new QWidget(m_activityList);
  auto* headerRow = new QHBoxLayout(m_activityHeader);
  headerRow->setContentsMargins(0, 0, 0, 0);
  m_recorded = TextLabel::styled({}, 13, QFont::DemiBold, 0.7, m_activityHeader);
  m_recorded->setObjectName("loginLogRecorded");
  headerRow->addWidget(m_recorded, 1);
  // A refresh keeps the cards shown, and the reader's place and focus in them.
  auto* refresh = new RefreshButton([this]() -> QCoro::Task<> { co_await _loadLogs(true); }, 18, m_activityHeader);
  refresh->setObjectName("loginLogRefresh");
  setPlainToolTip(refresh, "Refresh");
  headerRow->addWidget(refresh);
  listLay->addWidget(m_activityHeader);
  m_activityLeftOut = LoadViews::leftOutLine(m_activityList, "loginLog");
  listLay->addWidget(m_activityLeftOut.view);
  m_cards = new QVBoxLayout;
  m_cards->setSpacing(8);
  listLay->addLayout(m_cards);
  m_loadMore = new LoadMoreRow(
      "loginLog", [this] { detachTask(this, [](SettingsScreen* s) { return s->_loadMoreLogs(); }); }, m_activityList);
  listLay->addWidget(m_loadMore);
  listLay->addStretch(1);
  // The pane's own retry runs a full load, with the spinner, for the case where no entries are
  // shown.
  m_activityPane = new LoadPane(m_activityList, [this] {
    detachTask(this, [](SettingsScreen* s) { return s->_loadLogs(); });
  }, {.margins = {0, 48, 0, 48}, .icon = MI::cloud_off, .prefix = "loginLog", .staleLine = false}, content);
  contentLay->addWidget(m_activityPane);

  QWidget* body = settingsColumn(content, 8, 0, scroll);
  m_bodies.append(body);
  scroll->setWidget(body);
  return scroll;
}

void SettingsScreen::renderActivity() {
  if (const LoginLogPage* shown = m_logs.lastValue()) {
    // Cards are matched to entries by `loginLogKey`; the update callback does nothing because an
    // entry never changes, so an existing card is kept as it is.
    m_logCards.syncWith(
        shown->data, m_cards, 0, loginLogKey, [this](const LoginLog& log) { return loginLogCard(log, m_activityList); },
        [](QWidget*, const LoginLog&) {});
    // The empty message shows only when the list is empty and `whole()` holds; if entries were
    // left out, the header stays and the left-out line says how many.
    const bool none = shown->data.isEmpty() && shown->data.whole();
    m_activityEmpty->setVisible(none);
    m_activityHeader->setVisible(!none);
    // Sign-ins the answers sent that could not be read: the others stay, and the line says how many.
    m_activityLeftOut.show(shown->data.leftOut, QStringLiteral("sign-in"), QStringLiteral("sign-ins"));
    m_recorded->setText(recordedText(shown->total));
    // "Load more" is offered while there are entries and pages remain. For example, page 2 of 5
    // shows it, and page 5 of 5 hides it.
    m_loadMore->showState(!shown->data.isEmpty() && shown->page < shown->pages, m_logs);
  } else {
    // With no answer yet there is nothing to count or extend.
    m_activityLeftOut.show(0);
    m_loadMore->showState(false, false, std::nullopt);
  }
  // A refresh that failed keeps the entries under the line that says so.
  LoadViews::showStale(m_activityStale, m_activityStaleText, m_logs);
  m_activityPane->show(m_logs);
}

QCoro::Task<> SettingsScreen::_loadLogs(bool quiet) {
  QPointer self(this);
  m_logsAsked = true;
  // Quiet only over entries shown: otherwise the spinner, then the entries or the failure.
  quiet = quiet && m_logs.hasValue();
  if (!quiet) m_logs.forget();
  const int generation = quiet ? m_logs.beginQuiet() : m_logs.begin();
  // A further page asked for until now answers to the list being replaced.
  m_logs.forgetMore();
  renderActivity();
  std::optional<LoginLogPage> page;
  std::optional<QString> error;
  try {
    page = co_await UserService().fetchLoginLogs(1);
    // A null page without an exception gives the history message, while an exception gives the
    // unreachable text.
    if (!page) error = QStringLiteral("Could not load your login history.");
  } catch (...) {
    error = ApiCall::kUnreachable;
  }
  // An outdated or orphaned read leaves the current state alone.
  if (!self || !m_logs.isCurrent(generation)) co_return;
  if (page) m_logs.succeed(*page);
  else m_logs.fail(*error);
  renderActivity();
}

QCoro::Task<> SettingsScreen::_loadMoreLogs() {
  const LoginLogPage* shown = m_logs.lastValue();
  // Nothing happens while a further page is already being read, before any list is shown, or on
  // the last page.
  if (m_logs.isReadingMore() || !shown || shown->page >= shown->pages) co_return;
  QPointer self(this);
  const int number = m_logs.beginMore();
  // The next page number comes from the list shown now; for example, a list that has reached page
  // 2 fetches page 3.
  const int next = shown->page + 1;
  renderActivity();
  std::optional<LoginLogPage> page;
  bool unreachable = false;
  try {
    page = co_await UserService().fetchLoginLogs(next);
  } catch (...) {
    unreachable = true;
  }
  if (!self) co_return;
  // A reload that started meanwhile owns the list now.
  if (LoginLogPage* list = m_logs.lastValue(); list && m_logs.isMoreCurrent(number)) {
    if (page) {
      // `appendNextPage` adds the fetched page to the list that is shown, and `moreLoaded` then
      // ends the further read.
      appendNextPage(*list, *page);
      m_logs.moreLoaded();
    } else {
      // The entries shown stay; the line says the next ones could not be read, with Retry.
      m_logs.moreFailed(unreachable ? ApiCall::kUnreachable : QStringLiteral("Could not load more of your login history."));
    }
  }
  renderActivity();
}
