#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/backtest_report.h"
#include "services/signal_types.h"
#include "services/user_strategy.h"

struct HttpResponse;

// The filters and order of one feed request.
struct SignalQuery {
  std::optional<SignalStatus> status;
  int page = 1;
  int limit = 20;
  QString symbol;
  QString strategy;
  QString side;
  QString timeframe;
  std::optional<double> minConfidence;
  std::optional<bool> stacked;
  SignalSort sortBy = SignalSort::newest;
  bool descending = true;
};

// The client of the signals service ("/api/3011"). It keeps no state; every screen builds its
// own. Results are values: a pair holds exactly one of value and error text, an error text alone
// is none on success, and a read answers none on any failure. The one exception is a write whose
// answer was lost (ApiCall::AnswerLost), since it may have been carried out and the screen then
// reads again. Without a session nothing is sent.
// What a strategy pick lists: the built-in names and the user's own strategies. A part is empty
// when its request failed; options() works from what came.
struct StrategyChoices {
  std::optional<QStringList> names;
  std::optional<QList<UserStrategy>> mine;
  QList<StrategyOption> options() const {
    return strategyOptionsFor(names.value_or(QStringList{}), mine.value_or(QList<UserStrategy>{}));
  }
};

class SignalService {
 public:
  template <class T>
  using Result = QPair<std::optional<T>, std::optional<QString>>;

  static QString _baseUrl();

  QCoro::Task<Result<SignalPage>> list(SignalQuery query = {});
  QCoro::Task<std::optional<SignalSubscription>> subscription();
  QCoro::Task<std::optional<QString>> saveSubscription(SignalSubscription subscription);
  // The built-in strategy names.
  QCoro::Task<std::optional<QStringList>> strategies();
  QCoro::Task<std::optional<StrategyStatsPage>> stats();
  QCoro::Task<std::optional<QList<MarketplaceStrategy>>> marketplace();
  QCoro::Task<std::optional<MarketplaceStrategyDetail>> marketplaceDetail(QString name);
  QCoro::Task<std::optional<QString>> rateStrategy(QString name, int stars);
  // Whether the user receives a marketplace strategy's signals; none on success, else the text to show.
  QCoro::Task<std::optional<QString>> setStrategySubscribed(QString name, bool subscribed);
  QCoro::Task<std::optional<QList<UserStrategy>>> myStrategies();
  // strategies() and myStrategies(), both under way before either is awaited.
  QCoro::Task<StrategyChoices> strategyChoices();
  QCoro::Task<Result<UserStrategy>> createStrategy(UserStrategy strategy);
  QCoro::Task<Result<UserStrategy>> updateStrategy(QString id, UserStrategy strategy);
  QCoro::Task<bool> deleteStrategy(QString id);
  QCoro::Task<std::optional<StrategyDeliveryReport>> deliveryReport();
  // Has its own time limit (a long run stores nothing, so it may take minutes); running out of it
  // answers kBacktestTimedOut.
  QCoro::Task<Result<BacktestReport>> backtest(QString id, int days);
  static constexpr int kBacktestTimeLimitMs = 5 * 60 * 1000;
  static inline const QString kBacktestTimedOut =
      QStringLiteral("The backtest took too long and was stopped. Try a shorter period.");
  static int backtestTimeLimitMs();
  // Tests: a shorter limit; 0 puts it back.
  static void setBacktestTimeLimitForTests(int ms);
  // The size of a trade on a signal for a balance and a risk in percent.
  QCoro::Task<Result<SignalSizing>> sizing(QString signalId, double balance, double riskPercent,
                                           std::optional<int> leverage = std::nullopt);
  // The paper position opened from a signal; nothing when there is none and on any failure.
  QCoro::Task<std::optional<SignalPositionLink>> myPosition(QString signalId);

  // The reply's "data" member when present and not null, else the whole body. Throws
  // ReplyParseError when the body is not JSON.
  static QJsonValue _data(const HttpResponse& reply);
};
