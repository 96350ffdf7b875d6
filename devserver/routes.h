#pragma once
#include <QDateTime>
#include <QStringList>

class DevServer;

// Each endpoint group lives in routes_<area>.cpp; installAllRoutes puts them all on a server.
void installAllRoutes(DevServer& server);

// The time text every route sends: UTC with milliseconds.
inline QString isoUtc(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

void installDevRoutes(DevServer& server);
void installUserRoutes(DevServer& server);
void installAuthRoutes(DevServer& server);
void installAssetRoutes(DevServer& server);
void installFileRoutes(DevServer& server);
void installWalletRoutes(DevServer& server);
void installSignalRoutes(DevServer& server);
void installNotificationRoutes(DevServer& server);
void installNewsRoutes(DevServer& server);
void installSpreadRoutes(DevServer& server);
void installExchangeRoutes(DevServer& server);
void installSupportRoutes(DevServer& server);
void installMessengerRoutes(DevServer& server);
void installAssistantRoutes(DevServer& server);
void installHubRoutes(DevServer& server);
void installCopyTradingRoutes(DevServer& server);
void installSubscriptionRoutes(DevServer& server);

// The support chat of a server with the support routes: closes every open chat socket, as a
// network that drops them would.
void dropSupportChat(DevServer& server);
// Sends one text frame, as it is, to every open chat socket.
void sendToSupportChat(DevServer& server, const QString& text);
// "connect" for each accepted chat socket, then the event name of each frame it received, in order.
QStringList supportChatLog(DevServer& server);
// How many chat sockets are open now.
int supportChatPeers(DevServer& server);
