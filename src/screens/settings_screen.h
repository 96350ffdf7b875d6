#pragma once
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/user_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page.h"

class Button;
class Chip;
class LoadMoreRow;
class LoadPane;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class Spinner;
class Switch;
class TextLabel;
class SettingsRow;

// The Settings tab: "General" (the account and application settings in sections, each row
// switching something in place or opening a screen or dialog) and "Login activity" (the sign-in
// history, 20 at a time). Built once by the home shell and kept while other tabs show, so what it
// reads on creation is read once per signed-in shell.
class SettingsScreen : public Page, public QuietRefresh {
  Q_OBJECT
 public:
  explicit SettingsScreen(QWidget* parent = nullptr);

  int selectedTab() const { return m_tab; }
  void selectTab(int index);
  // Coming back to the tab: the two-factor and launch-at-login states read again, the rows keeping
  // what they show (no "Checking…") until the answers come; a failed read keeps them.
  void refreshQuietly() override;

  // "1 sign-in recorded", "57 sign-ins recorded".
  static QString recordedText(int total);
  // A sign-in's time: "—" without one; the year only when it is not currentYear.
  static QString logTimeText(const std::optional<QDateTime>& at, int currentYear);
  static inline const QString kTwoFactorUnread = QStringLiteral("Could not read your two-factor status.");
  const LoadState<bool>& twoFactor() const { return m_twoFactor; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QWidget* buildGeneral();
  QWidget* buildActivity();
  Switch* answerSwitch(SettingsRow* row, const QString& name, std::function<bool()> shown, Spinner** spinner,
                       std::function<QCoro::Task<>(SettingsScreen*, bool)> act);
  QWidget* section(const QString& label, const QList<SettingsRow*>& rows, QWidget* parent);
  void pushPage(QWidget* page);
  void renderGeneral();
  void applyGutter();

  QCoro::Task<> _readBiometricAvailable();
  QCoro::Task<> _loadTwoFactorStatus(bool quiet = false);
  QCoro::Task<> _loadAutoLaunch();
  QCoro::Task<> _toggleAutoLaunch(bool on);
  QCoro::Task<> _toggleBiometric(bool on);
  QCoro::Task<> _twoFactorSwitch(bool on);
  QCoro::Task<> _changePassword();

  // Login activity.
  // Afresh (the spinner), or quietly over the entries shown.
  QCoro::Task<> _loadLogs(bool quiet = false);
  QCoro::Task<> _loadMoreLogs();
  void renderActivity();

  int m_tab = 0;
  bool m_biometricAvailable = false;
  bool m_biometricEnabled = false;
  bool m_biometricBusy = false;
  // The two-factor status: a read that failed offers no switch, only Retry. A newer read (a switch,
  // a visit) makes an older answer stale.
  LoadState<bool> m_twoFactor;
  // Since when the latest status read has been out; invalid while none is.
  QElapsedTimer m_twoFactorAsked;
  bool m_twoFactorEnabled = false;  // what the switch shows: the status read, off while unknown
  // Launch on login as read, or as a change's answer; the row shows once it has been read. A
  // change outdates every read asked before it ended, so none puts the old state back.
  LoadState<bool> m_launch;
  bool launchOn() const { return m_launch.lastValue() && *m_launch.lastValue(); }

  // The entries shown with the paging of the last page read; further pages are added to it.
  LoadState<LoginLogPage> m_logs;
  bool m_logsAsked = false;  // the tab has been selected once

  Chip* m_generalPill;
  Chip* m_activityPill;
  QWidget* m_tabBar;
  QStackedWidget* m_stack;
  QList<QWidget*> m_bodies;  // the parts whose side margins follow the window

  SettingsRow* m_launchRow;
  Switch* m_launchSwitch;
  SettingsRow* m_biometricRow;
  Switch* m_biometricSwitch;
  Spinner* m_biometricSpinner;
  SettingsRow* m_twoFactorRow;
  Switch* m_twoFactorSwitch;
  Spinner* m_twoFactorSpinner;
  Button* m_twoFactorRetry;

  LoadPane* m_activityPane;
  QWidget* m_activityStale;
  TextLabel* m_activityStaleText;
  LoadViews::LeftOutLine m_activityLeftOut;  // the sign-ins the answers sent that could not be read
  QWidget* m_activityEmpty;
  QWidget* m_activityHeader;
  QWidget* m_activityList;
  KeyedRows<QWidget> m_logCards;
  TextLabel* m_recorded;
  QVBoxLayout* m_cards;
  LoadMoreRow* m_loadMore;
};
