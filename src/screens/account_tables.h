#pragma once
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "services/exchange_service.h"
#include "services/export_service.h"

// Search, sort and direction of one account table; kept by the overview across reloads.
struct AccountTableSort {
  QString query;
  QString key;
  bool ascending = false;
};

// What the account tables show, as plain functions of the records.
namespace AccountTables {
// The trimmed query is, ignoring case, a substring of one of the fields (an empty query keeps all).
bool matches(const QString& query, const QStringList& fields);
QList<ExchangeHolding> visibleHoldings(const QList<ExchangeHolding>& list, const AccountTableSort& s);
QList<TransferEntry> visibleTransfers(const QList<TransferEntry>& list, const AccountTableSort& s);
QList<ExchangeOrder> visibleOrders(const QList<ExchangeOrder>& list, const AccountTableSort& s);
// A header tap: the same key flips the direction; another key starts in its table's first direction.
AccountTableSort tapped(AccountTableSort s, const QString& key, bool firstAscending);

// Quantities: "0"; no decimals from 1000; 4 from 1; else 6.
QString fmtAmount(double v);
// "—" for a figure the answer did not give.
QString fmtAmount(const std::optional<double>& v);
QString fmtNum(const std::optional<double>& v);
// Prices: "—" for 0; grouped with 2 decimals from 1000; 2 from 1; else 6.
QString fmtNum(double v);
// A transfer's time, local, to the minute ("2026-03-01 14:05"); "—" without one.
QString transferTime(const std::optional<QDateTime>& time);
QColor transferStatusColor(const QString& status);
// Return on margin of one position row, in percent.
// Nothing when the position lacks a figure it needs.
std::optional<double> positionReturn(const ExchangePosition& p);
// The long share of the exposure, weighed by what could be weighed (0.5 when all weigh nothing;
// nothing when no position could be weighed), whether a position was left out of it for lack of a
// size or price, and the bar's two weights, each 1..1000.
struct Exposure {
  std::optional<double> longShare;
  bool partial = false;
};
Exposure exposure(const QList<ExchangePosition>& positions);
QPair<int, int> exposureWeights(double share);

// Exports: the columns and the rows of what the table shows.
QList<ExportColumn> holdingColumns();
QList<ExportColumn> transferColumns();
QList<ExportColumn> orderColumns();
QJsonObject holdingRow(const ExchangeHolding& h);
QJsonObject transferRow(const TransferEntry& t);
QJsonObject orderRow(const ExchangeOrder& o);
// The sheet name (label, else exchange name, and the suffix) and the file name of an export.
QString sheetName(const ExchangeConnection& c, const QString& suffix);
QString fileName(const ExchangeConnection& c, const QString& suffix);
}  // namespace AccountTables
