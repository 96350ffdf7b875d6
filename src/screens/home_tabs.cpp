#include "screens/home_tabs.h"

#include <QLayout>

#include "screens/dashboard_screen.h"
#include "screens/markets_screen.h"
#include "screens/news_screen.h"
#include "screens/placeholder_screen.h"
#include "screens/signals_screen.h"
#include "screens/wallets_screen.h"
#include "ui/navigator.h"
#include "widgets/kit/button.h"

namespace {
const char* const kTabNames[] = {"Dashboard", "Wallets", "Markets", "Leaderboard", "Signals",
                                 "Hub", "Notifications", "Settings", "News"};
}

QWidget* createHomeTab(int tab, QWidget* parent) {
  tab = tab < 0 ? 0 : (tab > 8 ? 8 : tab);
  switch (tab) {
    // Each built tab adds its case here.
    case 0:
      return new DashboardScreen(parent);
    case 1:
      return new WalletsScreen(parent);
    case 2:
      return new MarketsScreen(parent);
    case 4:
      return new SignalsScreen(parent);
    case 7: {
      // Until the Settings tab is built, its stand-in keeps the goal planner reachable.
      auto* settings = new PlaceholderScreen(kTabNames[7], "This tab arrives with its own build.", parent);
      auto* planner = Button::dialogAction("Goal planner", true, settings);
      planner->setObjectName("settingsGoalPlanner");
      QObject::connect(planner, &QAbstractButton::clicked, settings, [settings] {
        if (Navigator* nav = Navigator::of(settings)) nav->pushNamed("/goal-planner");
      });
      settings->layout()->addWidget(planner);
      settings->layout()->setAlignment(planner, Qt::AlignHCenter);
      return settings;
    }
    case 8:
      return new NewsScreen(parent);
    default:
      break;
  }
  return new PlaceholderScreen(kTabNames[tab],
                               "This tab arrives with its own build.", parent);
}
