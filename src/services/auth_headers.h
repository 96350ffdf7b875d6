#pragma once
#include <optional>

#include <QCoro/QCoroTask>

#include "services/http.h"

// The header forms the clients use. Each asks AuthService::getValidToken; without a token
// the forms that need one give nothing and the client sends no request.
enum class HeaderForm {
  JsonThenBearer,    // "Content-Type", then "Authorization" (the shared `_authHeaders`)
  BearerThenJson,    // "Authorization", then "Content-Type" (market, journal)
  Optional,          // "Content-Type" always, "Authorization" when signed in (idea board; never ends the session)
  BearerOnly,        // "Authorization" alone (requests without a body; WhatsApp link)
};

// `_authHeaders`: "Content-Type": "application/json" then "Authorization": "Bearer <token>".
QCoro::Task<std::optional<Headers>> authHeaders();
QCoro::Task<std::optional<Headers>> authHeaders(HeaderForm form);
