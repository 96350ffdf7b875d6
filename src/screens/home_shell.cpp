#include "screens/home_shell.h"

namespace {
const char* const kTabNames[] = {"Dashboard", "Wallets", "Markets", "Leaderboard", "Signals",
                                 "Hub", "Notifications", "Settings", "News"};
}

HomeShell::HomeShell(int tab, QWidget* parent)
    : PlaceholderScreen(QString("Home · %1").arg(kTabNames[qBound(0, tab, 8)]),
                        "The home shell with its nine tabs arrives with the shell build.", parent),
      m_tab(tab) {}
