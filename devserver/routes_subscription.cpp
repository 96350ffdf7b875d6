/*
 * Serves the subscription service from a fixed plan table and the shared DevState. Each user's
 * subscription is kept in state.planSubscriptions and each invoice in state.invoices. The free
 * checkout resets the caller's record. The crypto checkout creates a numbered invoice with a
 * derived deposit address and marks the subscription pending, unless a paid plan is already
 * active. Reading an invoice is what moves it along: advance() walks it to partial and then to
 * paid (activating the plan) or to expired. A loopback-only dev route sets whether invoices
 * created afterwards get a payment link that disagrees with them.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <cmath>

#include "dev_server.h"
#include "routes.h"

namespace {

// One plan as the plans route lists it; a monthlyUsd of zero marks the plan that /checkout accepts
// without payment, and anything above zero must go through a crypto invoice.
struct DevPlan {
  const char* id;
  const char* name;
  const char* tagline;
  double monthlyUsd;
  QStringList features;
  bool highlighted;
};

// Built once on first call as a function-local static, so the pointers planById hands out stay
// valid for the life of the program.
const QList<DevPlan>& plans() {
  static const QList<DevPlan> list = {
      {"free", "Free", "Track your portfolio and learn the ropes", 0,
       {"Portfolio dashboard", "Market data & news", "Paper trading", "Community signals"}, false},
      {"pro", "Pro", "For active traders who want an edge", 9.99,
       {"Everything in Free", "Position alerts", "Auto break-even", "TP/SL editing", "Priority support"}, true},
      {"elite", "Elite", "Automation and analytics for serious desks", 24.99,
       {"Everything in Pro", "Strategy backtests without limits", "Copy-trading analytics", "Dedicated manager"},
       false},
  };
  return list;
}

// Linear search on the exact id; an unknown or empty id gives nullptr, which every caller turns
// into "Unknown plan" or, in subscriptionJson, the Free fallback.
const DevPlan* planById(const QString& id) {
  for (const DevPlan& p : plans())
    if (id == QLatin1String(p.id)) return &p;
  return nullptr;
}

// Used only to set expiresAt at creation: 30 * 60 = 1800 seconds after the checkout.
constexpr int kInvoiceMinutes = 30;
// A running client shows its waiting state first, then a part received, then the payment.
constexpr int kPartialRead = 3;
// Read counts are per invoice (invoice.reads), so reads 1 and 2 change nothing, reads 3 and 4
// report a part and read 5 completes the payment.
constexpr int kPaidRead = 5;
// Share of the token amount reported on a partial read, e.g. 9.99 * 0.4 = 3.996, rounded to cents
// in advance() as 4.00.
constexpr double kPartialShare = 0.4;

// Converts to UTC before formatting, so the text carries UTC time whatever zone the value held.
QString utcText(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// An unknown planId still renders, as "Free" with price 0; a yearly price is ten monthly ones,
// e.g. Pro 9.99 gives 99.9.
QJsonObject subscriptionJson(const DevPlanSubscription& s) {
  const DevPlan* plan = planById(s.planId);
  return QJsonObject{{"planId", s.planId},
                     {"planName", plan ? plan->name : "Free"},
                     {"status", s.status},
                     {"interval", s.interval},
                     {"priceUsd", plan ? (s.interval == "year" ? plan->monthlyUsd * 10 : plan->monthlyUsd) : 0},
                     {"currentPeriodEnd", s.currentPeriodEnd.isValid() ? QJsonValue(utcText(s.currentPeriodEnd)) : QJsonValue()},
                     {"paymentRef", s.paymentRef.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s.paymentRef)}};
}

// Token and network are fixed text; status and receivedToken come from whatever advance() last
// left on the invoice.
QJsonObject invoiceJson(const DevInvoice& i) {
  return QJsonObject{{"invoiceId", i.id},
                     {"planId", i.planId},
                     {"interval", i.interval},
                     {"amountUsd", i.amountUsd},
                     {"amountToken", i.amountToken},
                     {"tokenSymbol", "USDT"},
                     {"network", "TRON"},
                     {"address", i.address},
                     {"status", i.status},
                     {"receivedToken", i.receivedToken},
                     {"expiresAt", utcText(i.expiresAt)},
                     {"paymentUri", i.paymentUri}};
}

// A single-use deposit address in the TRON form: "T" and 33 base58 characters.
QString tronAddress(int n) {
  // The array's size counts the closing NUL, hence the "- 1" below, which leaves 58 symbols.
  static const char alphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  QString out = "T";
  // Seeding with n + 1 keeps n = 0 from giving a zero seed, which the shifts and multiplies would
  // keep at zero. The same n gives the same address, so the invoice counter alone picks it.
  quint64 x = 0x9E3779B97F4A7C15ull * quint64(n + 1);
  for (int i = 0; i < 33; ++i) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    // Each round mixes x again and uses its upper bits, reduced modulo 58, as the next character.
    out += QChar(alphabet[(x >> 33) % (sizeof alphabet - 1)]);
  }
  return out;
}

// Fixed two decimals for the payment link, e.g. 99.9 gives "99.90".
QString amountText(double v) { return QString::number(v, 'f', 2); }

// The body names a plan and an interval, both text.
std::optional<DevResponse> badCheckout(const QJsonObject& body) {
  // Both fields are checked before answering, so a body wrong in both ways gets both problems in
  // one VALIDATION_FAILED response; std::nullopt means the body is fine.
  const QJsonValue plan = body.value("planId");
  const QJsonValue interval = body.value("interval");
  QStringList problems;
  if (!plan.isString() || plan.toString().isEmpty()) problems.append("planId must be a non-empty string");
  // A missing or non-string interval reads as empty text here and fails this check too.
  if (interval.toString() != "month" && interval.toString() != "year")
    problems.append("interval must be one of the following values: month, year");
  if (problems.isEmpty()) return std::nullopt;
  return DevResponse::invalid(problems, "VALIDATION_FAILED");
}

// operator[] creates the user's record if it is missing. The period runs from now, not from any
// earlier end, and paymentRef links back to the paying invoice.
void activate(DevState& state, const DevInvoice& invoice) {
  DevPlanSubscription& s = state.planSubscriptions[invoice.userId];
  s.planId = invoice.planId;
  s.status = "active";
  s.interval = invoice.interval;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  s.currentPeriodEnd = invoice.interval == "year" ? now.addYears(1) : now.addMonths(1);
  s.paymentRef = invoice.id;
}

// A status read moves the invoice along: scripted reads first, else a part arrives on the third
// read and the rest on the fifth. A completed payment activates the plan; an expired invoice
// leaves a plan that was waiting for it on Free again.
void advance(DevState& state, DevInvoice& invoice) {
  // Only an awaiting invoice moves; paid, settled and expired are final, and further reads only
  // return them.
  if (invoice.status != "awaiting") return;
  ++invoice.reads;
  QString next;
  // The script is shared by every invoice in the state: each read consumes one entry, and an entry
  // matching none of the cases below leaves the invoice as it is.
  if (!state.invoiceScript.isEmpty())
    next = state.invoiceScript.takeFirst();
  else if (invoice.reads >= kPaidRead)
    next = "paid";
  else if (invoice.reads >= kPartialRead)
    next = "partial";
  if (next == "partial") {
    // A partial read keeps the status "awaiting", so the next read advances again; the received
    // part is the same rounded share each time.
    invoice.receivedToken = std::round(invoice.amountToken * kPartialShare * 100) / 100;
  } else if (next == "paid" || next == "settled") {
    invoice.status = next;
    invoice.receivedToken = invoice.amountToken;
    activate(state, invoice);
  } else if (next == "expired") {
    invoice.status = next;
    DevPlanSubscription& s = state.planSubscriptions[invoice.userId];
    // Only a pending subscription for this same plan is reset; an active plan, or one pending for
    // another plan, is left alone.
    if (s.status == "pending" && s.planId == invoice.planId) s = DevPlanSubscription{};
  }
}

}  // namespace

// Subscription service (3009): the plans, the user's plan, crypto invoices for paid plans.
void installSubscriptionRoutes(DevServer& server) {
  // Dev only: {"mismatch": true} makes new invoices carry a payment link that differs from them.
  server.route("POST", "/api/dev/subscription/payment-uri", [&server](const DevRequest& req) {
    // Refuses any caller that did not reach the server over loopback.
    if (!req.fromLoopback) return DevResponse::error(403, "accepted from this machine only");
    // toBool() of a missing key is false, so posting {} turns the mismatch off.
    server.state().mismatchedPaymentUri = req.jsonObject().value("mismatch").toBool();
    return DevResponse::data(QJsonObject{{"mismatch", server.state().mismatchedPaymentUri}});
  });

  // Readable without signing in.
  server.route("GET", "/api/3009/subscription/plans", [](const DevRequest&) {
    // Public listing in table order; monthlyUsd is reported as stored, not converted.
    QJsonArray list;
    for (const DevPlan& p : plans())
      list.append(QJsonObject{{"id", p.id},
                              {"name", p.name},
                              {"tagline", p.tagline},
                              {"monthlyUsd", p.monthlyUsd},
                              {"features", QJsonArray::fromStringList(p.features)},
                              {"highlighted", p.highlighted}});
    return DevResponse::data(QJsonObject{{"plans", list}});
  });

  server.routeAuth("GET", "/api/3009/subscription/me", [&server](const DevRequest& req) {
    // value() gives a default record for a user who has none without inserting one.
    return DevResponse::data(subscriptionJson(server.state().planSubscriptions.value(req.userId)));
  });

  // The free plan; paid plans go through a crypto invoice.
  server.routeAuth("POST", "/api/3009/subscription/checkout", [&server](const DevRequest& req) {
    const QJsonObject body = req.jsonObject();
    // Body validation comes before the plan lookup, so a malformed body never yields
    // SUB_UNKNOWN_PLAN.
    if (auto bad = badCheckout(body)) return *bad;
    const DevPlan* plan = planById(body.value("planId").toString());
    if (!plan) return DevResponse::error(400, "Unknown plan", "SUB_UNKNOWN_PLAN");
    // Paid plans are refused here; they go through /crypto/checkout.
    if (plan->monthlyUsd > 0)
      return DevResponse::error(400, "Card payments are not available; pay for this plan with crypto.",
                                "SUB_PAYMENT_NOT_CONFIGURED");
    DevPlanSubscription& s = server.state().planSubscriptions[req.userId];
    // Switching to the free plan discards whatever was there, a running paid plan included, and
    // keeps only the requested interval.
    s = DevPlanSubscription{};
    s.interval = body.value("interval").toString();
    return DevResponse::json(
        201, QJsonObject{{"data", QJsonObject{{"subscription", subscriptionJson(s)},
                                              {"checkout", QJsonObject{{"amountUsd", 0}, {"pending", false}}}}}});
  });

  server.routeAuth("POST", "/api/3009/subscription/crypto/checkout", [&server](const DevRequest& req) {
    const QJsonObject body = req.jsonObject();
    if (auto bad = badCheckout(body)) return *bad;
    const DevPlan* plan = planById(body.value("planId").toString());
    if (!plan) return DevResponse::error(400, "Unknown plan", "SUB_UNKNOWN_PLAN");
    if (plan->monthlyUsd <= 0)
      return DevResponse::error(400, "The free plan needs no payment.", "SUB_FREE_PLAN_NO_PAYMENT");
    DevState& state = server.state();
    DevInvoice invoice;
    // The counter is raised before formatting, so the first invoice is "inv-0001"; the width is a
    // minimum of 4 digits and longer numbers are not cut.
    invoice.id = QStringLiteral("inv-%1").arg(++state.invoiceCount, 4, 10, QChar('0'));
    invoice.userId = req.userId;
    invoice.planId = plan->id;
    invoice.interval = body.value("interval").toString();
    // A year costs ten months, e.g. Elite 24.99 * 10 = 249.9.
    invoice.amountUsd = invoice.interval == "year" ? plan->monthlyUsd * 10 : plan->monthlyUsd;
    invoice.amountToken = invoice.amountUsd;  // USDT stands at one dollar
    invoice.address = tronAddress(state.invoiceCount);
    // The mismatched link uses another counter-derived address (count + 500) and ten times the
    // amount, so both parts differ from the invoice it comes with.
    invoice.paymentUri = state.mismatchedPaymentUri
                             ? "tron:" + tronAddress(state.invoiceCount + 500) + "?token=USDT&amount=" +
                                   amountText(invoice.amountToken * 10)
                             : "tron:" + invoice.address + "?token=USDT&amount=" + amountText(invoice.amountToken);
    invoice.expiresAt = QDateTime::currentDateTimeUtc().addSecs(kInvoiceMinutes * 60);
    state.invoices.insert(invoice.id, invoice);
    DevPlanSubscription& s = state.planSubscriptions[req.userId];
    // A paid plan already running stays until its next payment lands.
    if (!(s.status == "active" && s.planId != "free")) {
      s = DevPlanSubscription{};
      s.planId = plan->id;
      s.status = "pending";
      s.interval = invoice.interval;
    }
    return DevResponse::json(201, QJsonObject{{"data", invoiceJson(invoice)}});
  });

  server.routeAuth("GET", "/api/3009/subscription/crypto/invoice/:id", [&server](const DevRequest& req) {
    DevState& state = server.state();
    // Another user's invoice answers 404 exactly as a missing one does.
    auto it = state.invoices.find(req.params.value("id"));
    if (it == state.invoices.end() || it->userId != req.userId)
      return DevResponse::error(404, "Invoice not found", "SUB_UNKNOWN_INVOICE");
    // The read itself advances the invoice, so the response already shows the new state.
    advance(state, *it);
    return DevResponse::data(invoiceJson(*it));
  });

  server.routeAuth("POST", "/api/3009/subscription/cancel", [&server](const DevRequest& req) {
    DevPlanSubscription& s = server.state().planSubscriptions[req.userId];
    // operator[] inserts a record for a user with none, and that record is then reset as a
    // cancelled one.
    if (s.planId == "free") return DevResponse::error(400, "There is no subscription to cancel.", "SUB_NO_SUBSCRIPTION");
    s = DevPlanSubscription{};
    return DevResponse::data(subscriptionJson(s));
  });
}
