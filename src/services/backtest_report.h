#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "services/signal_types.h"

// The result of a backtest of one user strategy over a window of past days; every figure in R.
// Readers throw ReplyParseError on a strictly typed member of another kind.

struct BacktestSummary {
  int total = 0;
  int resolved = 0;
  int unresolved = 0;
  int wins = 0;
  int losses = 0;
  int expired = 0;
  std::optional<double> hitRate;  // a fraction from 0 to 1
  std::optional<double> expectancy;
  double totalR = 0;
  std::optional<double> profitFactor;
  double maxDrawdownR = 0;  // positive
  std::optional<double> avgBarsHeld;
  std::optional<double> medianRiskPct;
  std::optional<double> avgRiskPct;
  bool reliable = false;

  static BacktestSummary fromJson(const QJsonObject& json);
};

// The candidates the back end discarded, by reason.
struct BacktestRejections {
  int stopTooTight = 0;
  int stopTooWide = 0;
  int stopOnWrongSide = 0;
  int invalidPrice = 0;

  static BacktestRejections fromJson(const QJsonObject& json);
};

struct BacktestSymbol {
  QString symbol;
  int trades = 0;
  int wins = 0;
  int losses = 0;
  double totalR = 0;

  static BacktestSymbol fromJson(const QJsonObject& json);
};

struct BacktestTrade {
  QString symbol;
  QDateTime barTime;  // local time
  double riskPct = 0;
  SignalStatus status = SignalStatus::open;
  QDateTime exitAt;  // not valid without an exit (a trade still open)
  int barsHeld = 0;
  double realisedR = 0;

  static BacktestTrade fromJson(const QJsonObject& json);
};

// The running sum of R after a trade; the curve is drawn by order alone.
struct BacktestEquityPoint {
  double cumulativeR = 0;

  static BacktestEquityPoint fromJson(const QJsonObject& json);
};

struct BacktestSample {
  BacktestTrade trade;
  QString svg;  // the server's drawing of the trade, kept as it came

  static BacktestSample fromJson(const QJsonObject& json);
};

struct BacktestReport {
  QDateTime from;
  QDateTime to;
  int symbolsTested = 0;
  int warmupBars = 0;
  BacktestSummary summary;
  QList<BacktestSymbol> bySymbol;
  QList<BacktestEquityPoint> equity;
  QList<BacktestTrade> trades;
  QList<BacktestSample> samples;
  BacktestRejections rejected;
  QString note;

  static BacktestReport fromJson(const QJsonObject& json);
};

// An object as it is; anything else (absent, null, a list, a number) an empty object. Never fails.
QJsonObject _asMap(const QJsonValue& v);
