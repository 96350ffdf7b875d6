/*
 * Puts every endpoint group on one server by calling each area's installer in turn, starting with
 * the dev routes. main calls installAllRoutes before it applies the command-line options.
 */
#include "routes.h"

void installAllRoutes(DevServer& server) {
  installDevRoutes(server);
  installUserRoutes(server);
  installAuthRoutes(server);
  installAssetRoutes(server);
  installFileRoutes(server);
  installWalletRoutes(server);
  installSignalRoutes(server);
  installNotificationRoutes(server);
  installSupportRoutes(server);
  installMessengerRoutes(server);
  installSubscriptionRoutes(server);
  installNewsRoutes(server);
  installSpreadRoutes(server);
  installExchangeRoutes(server);
  installAssistantRoutes(server);
  installHubRoutes(server);
  installCopyTradingRoutes(server);
}
