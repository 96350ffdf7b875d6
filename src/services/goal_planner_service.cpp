#include "services/goal_planner_service.h"

#include <QDate>
#include <QUrl>
#include <cmath>

#include "services/api_call.h"
#include "services/api_config.h"
#include "services/http.h"
#include "services/json_read.h"

namespace {

std::function<QDateTime()>& goalClock() {
  static std::function<QDateTime()> clock;
  return clock;
}

QUrl goalUrl() { return QUrl(GoalPlannerService::_baseUrl() + "/user/me/goal"); }

// The payload is "data", or the whole reply when "data" is missing. {"data": null} is a reply
// without a goal: read as one, it would pass for a goal of $0 from $0.
std::optional<InvestmentGoal> goalFromReply(const HttpResponse& reply) {
  const QJsonValue body = reply.json();
  if (!body.isObject()) return std::nullopt;
  const QJsonObject o = body.toObject();
  QJsonValue payload = body;
  if (o.contains("data")) {
    if (o.value("data").isNull()) return std::nullopt;
    payload = o.value("data");
  }
  if (!payload.isObject()) return std::nullopt;
  return InvestmentGoal::fromJson(payload.toObject());
}

}  // namespace

double InvestmentGoal::_nthRoot(double x, double n) { return x <= 0 ? 0 : std::pow(x, 1.0 / n); }

double InvestmentGoal::multiple() const {
  if (startingBalanceUsd <= 0 || goalUsd <= 0) return 0;
  return goalUsd / startingBalanceUsd;
}

double InvestmentGoal::dailyGrowthRate() const { return multiple() > 0 ? _nthRoot(multiple(), 30) : 0; }
double InvestmentGoal::weeklyGrowthRate() const { return multiple() > 0 ? _nthRoot(multiple(), 4.33) : 0; }

InvestmentGoal InvestmentGoal::fromJson(const QJsonObject& json) {
  // Absent is 0 here, the planner's own "none": a goal of 0 is no goal (never kept or shown), and a
  // starting balance of 0 is the plan's start before a balance is given.
  return {JsonRead::strictNum(json.value("goalUsd")), JsonRead::strictNum(json.value("startingBalanceUsd"))};
}

QByteArray InvestmentGoal::toJson() const {
  return "{\"goalUsd\":" + Http::jsonNumber(goalUsd) + ",\"startingBalanceUsd\":" + Http::jsonNumber(startingBalanceUsd) +
         "}";
}

double GoalProgress::perDayToFinish() const {
  if (!(goal.gapUsd() > 0)) return 0;
  const double rest = goal.gapUsd() - realized;
  if (rest <= 0 || daysLeft() <= 0) return 0;
  return rest / daysLeft();
}

void GoalProgress::setClockForTests(std::function<QDateTime()> clock) { goalClock() = std::move(clock); }

QDateTime GoalProgress::_now() { return goalClock() ? goalClock()() : QDateTime::currentDateTime(); }

GoalProgress GoalProgress::from(const InvestmentGoal& goal, const QList<GoalDayPnl>& days) {
  return from(goal, days, _now());
}

GoalProgress GoalProgress::from(const InvestmentGoal& goal, const QList<GoalDayPnl>& days, const QDateTime& localNow) {
  const QDate today = localNow.date();
  GoalProgress p;
  p.goal = goal;
  for (const GoalDayPnl& d : days) {
    // A day key is midnight UTC of its own date: its fields are read as they stand.
    const QDate key = d.first.toUTC().date();
    if (key.year() != today.year() || key.month() != today.month()) continue;
    // A day without its result adds nothing, never a 0 the answer did not give; the pace says how
    // many such days there are.
    if (d.second)
      p.realized += *d.second;
    else
      ++p.daysWithoutFigure;
  }
  p.day = today.day();
  p.daysInMonth = today.daysInMonth();
  return p;
}

QString GoalMoney::compact(double amount) {
  if (amount == 0) amount = 0;  // no "$-0" for a negative zero
  if (amount >= 1000) {
    const double q = amount / 1000;
    // Written from the double itself: a cast to a 64-bit integer garbles amounts beyond its range.
    if (q == std::trunc(q)) return "$" + QString::number(q, 'f', 0) + "K";
    return "$" + QString::number(q, 'f', 1) + "K";
  }
  if (amount == std::trunc(amount)) return "$" + QString::number(amount, 'f', 0);
  return "$" + QString::number(amount, 'f', 2);
}

QString GoalPlannerService::_baseUrl() { return ApiConfig::serviceBase(3001); }

namespace {

// The goal's request: its method, headers and body, with the 12-second limit every goal call has.
ApiRequest goalRequest(QByteArray method, HeaderForm headers, std::optional<QByteArray> body = std::nullopt) {
  ApiRequest request = ApiRequest::send(std::move(method), goalUrl(), std::move(body));
  request.headers = headers;
  request.timeoutMs = GoalPlannerService::kTimeoutMs;
  return request;
}

}  // namespace

QCoro::Task<QPair<std::optional<std::optional<InvestmentGoal>>, std::optional<QString>>> GoalPlannerService::read() {
  using Answer = QPair<std::optional<std::optional<InvestmentGoal>>, std::optional<QString>>;
  try {
    const std::optional<HttpResponse> reply = co_await ApiCall::send(goalRequest("GET", HeaderForm::BearerOnly));
    if (!reply) co_return Answer{std::nullopt, ApiCall::kSessionExpired};
    if (reply->status != 200) co_return Answer{std::nullopt, ApiCall::errorText(*reply, kReadFailed)};
    // Only {"data": null} says there is no goal; a reply that can't be read as one says nothing.
    const QJsonValue body = reply->json();
    if (body.isObject() && body.toObject().contains("data") && body.toObject().value("data").isNull())
      co_return Answer{std::optional<InvestmentGoal>{}, std::nullopt};
    const std::optional<InvestmentGoal> goal = goalFromReply(*reply);
    if (!goal) co_return Answer{std::nullopt, kReadFailed};
    co_return Answer{goal, std::nullopt};
  } catch (...) {
    co_return Answer{std::nullopt, kReadFailed};
  }
}

QCoro::Task<std::optional<InvestmentGoal>> GoalPlannerService::load() {
  const auto answer = co_await read();
  co_return answer.first.value_or(std::nullopt);
}

QCoro::Task<std::optional<InvestmentGoal>> GoalPlannerService::save(InvestmentGoal goal) {
  try {
    const std::optional<HttpResponse> reply =
        co_await ApiCall::send(goalRequest("POST", HeaderForm::JsonThenBearer, goal.toJson()));
    if (!reply || (reply->status != 200 && reply->status != 201)) co_return std::nullopt;
    // Accepted, so the goal was stored: an answer that cannot be read is settled by reading the
    // goal again, never told as a failure that invites a second save.
    if (const std::optional<InvestmentGoal> stored = goalFromReply(*reply)) co_return stored;
    throw ApiCall::AnswerLost();
  } catch (const ApiCall::AnswerLost&) {
    throw;  // the goal may be saved: the screen reads it again
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<bool> GoalPlannerService::clear() {
  try {
    const std::optional<HttpResponse> reply = co_await ApiCall::send(goalRequest("DELETE", HeaderForm::BearerOnly));
    co_return reply && (reply->status == 200 || reply->status == 204);
  } catch (const ApiCall::AnswerLost&) {
    throw;
  } catch (...) {
    co_return false;
  }
}
