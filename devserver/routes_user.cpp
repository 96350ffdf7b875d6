#include "dev_server.h"
#include "routes.h"

// Account service (3001): the signed-in user.
void installUserRoutes(DevServer& server) {
  server.routeAuth("GET", "/api/3001/user/me", [&server](const DevRequest& req) {
    const DevUser* user = server.state().user(req.userId);
    if (!user) return DevResponse::error(404, "User not found");
    return DevResponse::data(user->profileJson());
  });
}
