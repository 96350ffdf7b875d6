#pragma once
#include <QString>

// Where the back end lives. The base is "https://" + the API host + "/api"; each client's base
// adds "/" and its service number. TAVLEN_API_BASE (or --api-base) replaces the whole base.
class ApiConfig {
 public:
  static QString apiBase();
  // Accepts https, or plain http only for a loopback host: tokens never travel in the clear.
  // Answers false (and keeps the current base) for anything else.
  static bool setApiBase(const QString& base);
  static bool isAcceptableBase(const QString& base);
  // The base of one service: apiBase() + "/" + number (3001 … 3013).
  static QString serviceBase(int service);
  // The websocket base: the first "http" of the API base turned into "ws", then "/3008".
  static QString wsBase();
};
