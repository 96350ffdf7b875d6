/*
 * Builds the request headers of a chosen header form from AuthService's current valid token,
 * refreshing it first when it is about to run out, and gives nothing for a form that needs a token
 * when none can be had. The call without arguments uses the JsonThenBearer form.
 */
#include "services/auth_headers.h"

#include "services/auth_service.h"

QCoro::Task<std::optional<Headers>> authHeaders() { co_return co_await authHeaders(HeaderForm::JsonThenBearer); }

QCoro::Task<std::optional<Headers>> authHeaders(HeaderForm form) {
  // Only the optional form may go without a token, so only it must not end the session when a
  // refresh is refused.
  const QString token = co_await AuthService::getValidToken(form != HeaderForm::Optional);
  const QByteArray json = "application/json";
  // This is built even from an empty token, but each case uses it only once a token is known to be
  // present.
  const QByteArray bearer = "Bearer " + token.toUtf8();
  switch (form) {
    case HeaderForm::Optional:
      if (token.isEmpty()) co_return Headers{{"Content-Type", json}};
      co_return Headers{{"Content-Type", json}, {"Authorization", bearer}};
    case HeaderForm::JsonThenBearer:
      if (token.isEmpty()) co_return std::nullopt;
      co_return Headers{{"Content-Type", json}, {"Authorization", bearer}};
    case HeaderForm::BearerThenJson:
      if (token.isEmpty()) co_return std::nullopt;
      co_return Headers{{"Authorization", bearer}, {"Content-Type", json}};
    case HeaderForm::BearerOnly:
      if (token.isEmpty()) co_return std::nullopt;
      co_return Headers{{"Authorization", bearer}};
  }
  // Reached only for a form value outside the four named members.
  co_return std::nullopt;
}
