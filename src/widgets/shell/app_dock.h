#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/notification_service.h"
#include "services/user_service.h"

class BackdropBlur;
class DockButton;
class ProfileAvatar;
class QHBoxLayout;
class SessionRing;
class ShownTimer;

// The floating bar of the home shell: one button per tab (Wallets only while the dashboard shows
// on-chain wallets, Leaderboard only while it shows an exchange account), the notification bell
// with its unread badge, and the user's avatar inside the session ring, which opens the profile.
// The pill shows the tab below it blurred (BackdropBlur, renewed whenever what lies under it
// repaints) under its translucent fill. Its shadow is drawn by a companion widget beneath it that
// lets the pointer through.
class AppDock : public QWidget {
  Q_OBJECT
 public:
  AppDock(int currentTab, std::function<void(int)> select, QWidget* parent = nullptr);
  ~AppDock() override;

  void setCurrentTab(int tab);
  int currentTab() const { return m_tab; }
  // The tabs of the buttons shown, left to right.
  QList<int> shownTabs() const;
  // The tab whose shown button is marked; none while the tab shown has no button in the bar.
  std::optional<int> markedTab() const;
  // The bell's badge: empty for 0 or less (no badge), the count up to 99, "99+" from 100; "?" when
  // the last read of the count failed, whatever was read before.
  static QString badgeText(int count, NotificationService::CountRead read = NotificationService::CountRead::read);
  const std::optional<UserProfile>& profile() const { return m_profile; }
  ProfileAvatar* avatar() const { return m_avatar; }
  SessionRing* ring() const { return m_ring; }

  // Shrinks the bar (never grows it) so it fits a width; 1 is its natural size.
  void fitWidth(int available);
  double scale() const { return m_scale; }
  QSize naturalSize() const;

  // A widget for `parent` (an ancestor) that paints the bar's shadow beneath it and follows it.
  // The caller stacks it under the bar; it lets the pointer through.
  QWidget* createShadow(QWidget* parent);
  // What the pill blurs under its fill.
  const BackdropBlur& backdrop() const { return *m_backdrop; }

  QCoro::Task<> _loadProfile();
  QCoro::Task<> _openProfile();

  // While the unread count could not be read, the bell reads it again each period it is shown (and
  // once on coming back after a period ended), so its "?" gives way to the figure once the back end
  // answers. A count that was read is not polled.
  static constexpr int kCountRetryMs = 30'000;
  ShownTimer* countTimer() const { return m_countTimer; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void applySource();
  void applyScale();
  void buildProfile();
  QCoro::Task<> readCount();

  int m_tab;
  std::function<void(int)> m_select;
  std::optional<UserProfile> m_profile;
  double m_scale = 1.0;
  QHBoxLayout* m_row;
  QList<DockButton*> m_buttons;
  QList<QWidget*> m_dividers;
  QWidget* m_profileButton;
  ProfileAvatar* m_avatar;
  SessionRing* m_ring;
  bool m_opening = false;
  std::unique_ptr<BackdropBlur> m_backdrop;
  ShownTimer* m_countTimer = nullptr;
  bool m_countOut = false;  // the dock's read of the count has not answered yet
};
