/*
 * Answers the assistant chat endpoint from a fixed table. The message is checked, normalized for
 * whitespace and compared case-insensitively with three sample questions. An exact match gets its
 * scripted answer; any other text gets a general reply about what the assistant covers.
 */
#include <QJsonObject>

#include "dev_server.h"
#include "routes.h"

namespace {

// Both fields point at static string literals, so the table needs no allocation.
struct CannedAnswer {
  const char* question;
  const char* answer;
};

// The three questions the panel offers as samples, answered as the real assistant would.
const CannedAnswer kCanned[] = {
    {"What is my USDT balance?",
     "Across your connected accounts you hold 1,250.40 USDT: 1,000.00 on your exchange account and "
     "250.40 in your on-chain wallet. Open Wallets for the figures per account."},
    {"How does Fast Toman Withdraw work?",
     "Fast Toman Withdraw sells the crypto you choose at the current rate and pays the Toman amount to "
     "your verified bank card, usually within minutes. Pick the asset and amount, check the rate and "
     "fee shown, then confirm. Larger amounts may take one banking cycle."},
    {"Explain today's market movement.",
     "Bitcoin is up about 2% over the last 24 hours on steady spot buying, and most large coins "
     "followed. Volumes are near their weekly average, so the move looks orderly rather than driven "
     "by liquidations. This is general information, not financial advice."},
};

// simplified() trims and collapses runs of whitespace, so "  what is my   USDT balance? " matches
// the first entry. Any extra or missing word falls through to the general reply.
QString answerFor(const QString& question) {
  const QString asked = question.simplified();
  for (const CannedAnswer& c : kCanned)
    if (asked.compare(QLatin1String(c.question), Qt::CaseInsensitive) == 0) return QString::fromUtf8(c.answer);
  return QStringLiteral(
      "I can help with Tavlen's features, your portfolio, markets and the integrations Tavlen supports. "
      "Try asking about a balance, a withdrawal method or today's market.");
}

}  // namespace

// Assistant (3012): one question, one answer. Refusals (503, a proxy's 502 HTML page) are scripted
// with faults, here and through "/api/dev/faults" for a running client.
void installAssistantRoutes(DevServer& server) {
  server.routeAuth("POST", "/api/3012/ai/chat", [](const DevRequest& req) {
    // A message that is missing, not text or only blanks gets 400 with AI_MESSAGE_REQUIRED.
    const QJsonValue message = req.jsonObject().value("message");
    if (!message.isString() || message.toString().trimmed().isEmpty())
      return DevResponse::error(400, "message is required", "AI_MESSAGE_REQUIRED");
    // The 4000 limit counts UTF-16 units of the untrimmed text, blanks included.
    if (message.toString().size() > 4000)
      return DevResponse::error(400, "message is too long", "AI_MESSAGE_TOO_LONG");
    return DevResponse::data(QJsonObject{{"answer", answerFor(message.toString())}});
  });
}
