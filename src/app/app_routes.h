#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "ui/navigator.h"

class QWidget;

namespace AppRoutes {
// The nine home tabs, in tab order (indices 0 to 8).
const QStringList& names();
// The tab of a route name: the part before "?" without one trailing "/" must be a tab name.
std::optional<int> tabFor(const std::optional<QString>& name);
QString _normalise(const QString& name);
}  // namespace AppRoutes

// The named-route generator: the page for a name, or null for a name outside the table.
QWidget* routeFor(const RouteSettings& settings);

// The first screen: asks whether a session exists and replaces itself by "/dashboard" or "/login".
QWidget* createSplashRouter();
// Guards a screen: a spinner while the session is checked, the screen when signed in, else the
// sign-in screen in its place. The guarded screen is built only once a session is known.
QWidget* createAuthGate(std::function<QWidget*()> guarded);
