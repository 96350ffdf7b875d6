/*
 * Builds a new screen widget for a home tab index, owned by the given parent, clamping any index
 * outside 0 to 8.
 */
#include "screens/home_tabs.h"

#include <QLayout>

#include "screens/dashboard_screen.h"
#include "screens/hub_screen.h"
#include "screens/leaderboard_screen.h"
#include "screens/markets_screen.h"
#include "screens/news_screen.h"
#include "screens/notifications_screen.h"
#include "screens/settings_screen.h"
#include "screens/signals_screen.h"
#include "screens/wallets_screen.h"

QWidget* createHomeTab(int tab, QWidget* parent) {
  // Clamping means -3 builds the dashboard and 12 builds the news screen, the same as 8.
  tab = tab < 0 ? 0 : (tab > 8 ? 8 : tab);
  switch (tab) {
    case 0:
      return new DashboardScreen(parent);
    case 1:
      return new WalletsScreen(parent);
    case 2:
      return new MarketsScreen(parent);
    case 3:
      return new LeaderboardScreen(parent);
    case 4:
      return new SignalsScreen(parent);
    case 5:
      return new HubScreen(parent);
    case 6:
      return new NotificationsScreen(parent);
    case 7:
      return new SettingsScreen(parent);
    // After the clamp, only 8 reaches here.
    default:
      return new NewsScreen(parent);
  }
}
