/*
 * Plain functions behind the account tables. Each visible* function keeps the records whose fields
 * contain the trimmed query, then sorts a copy by the sort key; a key it does not know falls back
 * to that table's default column. tapped turns a header tap into the next sort state, the
 * formatters print optional figures, exposure and positionReturn derive figures from positions,
 * and each export row is keyed by its table's column keys.
 */
#include "screens/account_tables.h"

#include <QDateTime>
#include <algorithm>

#include "services/currency.h"
#include "ui/theme.h"

namespace AccountTables {

bool matches(const QString& query, const QStringList& fields) {
  const QString q = query.trimmed();
  if (q.isEmpty()) return true;
  for (const QString& f : fields)
    if (f.contains(q, Qt::CaseInsensitive)) return true;
  return false;
}

namespace {
// Sorts ascending by the compared value, then reverses for a descending table.
template <class T, class Less>
QList<T> tablesSorted(QList<T> list, bool ascending, Less less) {
  // Stable sorting keeps equal records in their incoming order; the reverse that follows puts
  // those ties in reverse input order in a descending table.
  std::stable_sort(list.begin(), list.end(), less);
  if (!ascending) std::reverse(list.begin(), list.end());
  return list;
}
// A missing time counts as 0 ms, so undated transfers sort as the oldest: first ascending, last
// descending.
qint64 tablesMillis(const std::optional<QDateTime>& t) { return t ? t->toMSecsSinceEpoch() : 0; }
}  // namespace

QList<ExchangeHolding> visibleHoldings(const QList<ExchangeHolding>& list, const AccountTableSort& s) {
  QList<ExchangeHolding> kept;
  for (const ExchangeHolding& h : list)
    if (matches(s.query, {h.asset})) kept << h;
  const QString& k = s.key;
  return tablesSorted(kept, s.ascending, [&k](const ExchangeHolding& a, const ExchangeHolding& b) {
    if (k == "asset") return a.asset.compare(b.asset, Qt::CaseInsensitive) < 0;
    if (k == "available") return a.free < b.free;
    if (k == "orders") return a.locked < b.locked;
    if (k == "price") return a.priceUsd < b.priceUsd;
    // Any other key, including an empty one, sorts by value.
    return a.valueUsd < b.valueUsd;
  });
}

QList<TransferEntry> visibleTransfers(const QList<TransferEntry>& list, const AccountTableSort& s) {
  QList<TransferEntry> kept;
  for (const TransferEntry& t : list)
    if (matches(s.query, {t.asset, t.network, t.type, t.status})) kept << t;
  const QString& k = s.key;
  return tablesSorted(kept, s.ascending, [&k](const TransferEntry& a, const TransferEntry& b) {
    if (k == "asset") return a.asset.compare(b.asset, Qt::CaseInsensitive) < 0;
    if (k == "network") return a.network.compare(b.network, Qt::CaseInsensitive) < 0;
    if (k == "amount") return a.amount < b.amount;
    if (k == "status") return a.status.compare(b.status, Qt::CaseInsensitive) < 0;
    // Any other key, "time" or empty included, sorts by time.
    return tablesMillis(a.time) < tablesMillis(b.time);
  });
}

QList<ExchangeOrder> visibleOrders(const QList<ExchangeOrder>& list, const AccountTableSort& s) {
  QList<ExchangeOrder> kept;
  for (const ExchangeOrder& o : list)
    if (matches(s.query, {o.symbol, o.side, o.type, o.status})) kept << o;
  const QString& k = s.key;
  return tablesSorted(kept, s.ascending, [&k](const ExchangeOrder& a, const ExchangeOrder& b) {
    if (k == "type") return a.type.compare(b.type, Qt::CaseInsensitive) < 0;
    if (k == "price") return a.price < b.price;
    if (k == "amount") return a.qty < b.qty;
    if (k == "status") return a.status.compare(b.status, Qt::CaseInsensitive) < 0;
    // Any other key, including an empty one or "side", sorts by pair.
    return a.symbol.compare(b.symbol, Qt::CaseInsensitive) < 0;
  });
}

// Example: from {key "price", ascending false}, tapping "price" gives ascending true; tapping
// "amount" with firstAscending true gives {"amount", true}. The query is carried over unchanged.
AccountTableSort tapped(AccountTableSort s, const QString& key, bool firstAscending) {
  if (s.key == key) {
    s.ascending = !s.ascending;
  } else {
    s.key = key;
    s.ascending = firstAscending;
  }
  return s;
}

QString fmtAmount(double v) {
  if (v == 0) return QStringLiteral("0");
  const double a = std::abs(v);
  // Example: -2.5 has magnitude 2.5, so 4 decimals give "-2.5000"; 0.00012 gives "0.000120".
  return QString::number(v, 'f', a >= 1000 ? 0 : (a >= 1 ? 4 : 6));
}

QString fmtAmount(const std::optional<double>& v) { return v ? fmtAmount(*v) : NumberText::kNoFigure; }
QString fmtNum(const std::optional<double>& v) { return v ? fmtNum(*v) : NumberText::kNoFigure; }

QString fmtNum(double v) {
  // Zero prints as a dash here, not "0" as in fmtAmount. The tests below use the signed value, so
  // a negative price takes 6 decimals and no grouping.
  if (v == 0) return QString::fromUtf8("\u2014");
  if (v >= 1000) return Currency::group(QString::number(v, 'f', 2));
  return QString::number(v, 'f', v >= 1 ? 2 : 6);
}

QString transferTime(const std::optional<QDateTime>& time) {
  if (!time) return QString::fromUtf8("\u2014");
  // The stored instant is turned to the machine's zone before formatting.
  return time->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QColor transferStatusColor(const QString& status) {
  // Compared lowercase, so "FAILED" and "Failed" match; any other status, such as "pending", takes
  // the accent colour.
  const QString s = status.toLower();
  if (s == "confirmed" || s == "done" || s == "success") return AppColors::up();
  if (s == "canceled" || s == "cancelled" || s == "failed" || s == "rejected") return AppColors::down();
  return AppColors::accent();
}

std::optional<double> positionReturn(const ExchangePosition& p) {
  // Missing size, entry price or unrealized PnL gives no figure at all.
  if (!p.size || !p.entryPrice || !p.unrealizedPnl) return std::nullopt;
  const double notional = *p.size * *p.entryPrice;
  // A zero, negative or NaN notional gives 0 rather than a division; the negated comparison also
  // catches NaN.
  if (!(notional > 0)) return 0;
  // A missing or non-positive leverage counts as 1. Example: size 2, entry 100, PnL 10, leverage 5
  // gives 10 / 200 * 100 * 5 = 25.
  return *p.unrealizedPnl / notional * 100 * (p.leverage > 0 ? *p.leverage : 1);
}

Exposure exposure(const QList<ExchangePosition>& positions) {
  Exposure e;
  double longs = 0, shorts = 0;
  int weighed = 0;
  for (const ExchangePosition& p : positions) {
    // A missing or non-positive mark price falls back to the entry price, which may itself be
    // missing.
    const std::optional<double> price = p.markPrice > 0 ? p.markPrice : p.entryPrice;
    // A position without the figures to weigh it adds nothing to either side, and the bar says so.
    if (!p.size || !price) {
      e.partial = true;
      continue;
    }
    ++weighed;
    (p.isLong() ? longs : shorts) += *p.size * *price;
  }
  const double sum = longs + shorts;
  // Example: longs 300 and shorts 100 give 0.75; weighed positions that sum to 0 give 0.5; with
  // none weighed, longShare stays empty.
  if (weighed > 0) e.longShare = sum > 0 ? longs / sum : 0.5;
  return e;
}

QPair<int, int> exposureWeights(double share) {
  // Each side is scaled to thousandths, rounded, then clamped so neither segment vanishes.
  // Examples: 0.75 gives {750, 250}; 0 gives {1, 1000}; 0.9996 gives {1000, 1}, because the short
  // side rounds to 0 and is lifted to 1.
  const int l = std::clamp(int(std::lround(share * 1000)), 1, 1000);
  const int s = std::clamp(int(std::lround((1 - share) * 1000)), 1, 1000);
  return {l, s};
}

// The first string of each column is the key that holdingRow writes the cell under.
QList<ExportColumn> holdingColumns() {
  return {{"asset", "Asset", "text"},          {"free", "Available", "number"},
          {"locked", "In orders", "number"},   {"total", "Total", "number"},
          {"priceUsd", "Price (USD)", "currency"}, {"valueUsd", "Value (USD)", "currency"}};
}

QList<ExportColumn> transferColumns() {
  return {{"time", "Time", "date"},         {"type", "Type", "text"},       {"asset", "Asset", "text"},
          {"amount", "Amount", "number"},   {"network", "Network", "text"}, {"address", "Address", "text"},
          {"txHash", "Tx Hash", "text"},    {"status", "Status", "text"}};
}

QList<ExportColumn> orderColumns() {
  return {{"symbol", "Pair", "text"},   {"side", "Side", "text"},     {"type", "Type", "text"},
          {"price", "Price", "number"}, {"qty", "Amount", "number"},  {"status", "Status", "text"},
          {"orderId", "Order ID", "text"}};
}

QJsonObject holdingRow(const ExchangeHolding& h) {
  return {{"asset", h.asset},
          {"free", figureCell(h.free)},
          {"locked", figureCell(h.locked)},
          {"total", figureCell(h.total)},
          {"priceUsd", figureCell(h.priceUsd)},
          {"valueUsd", figureCell(h.valueUsd)}};
}

QJsonObject transferRow(const TransferEntry& t) {
  // The time as it was read, not turned to local time.
  return {{"time", t.time ? t.time->toString(Qt::ISODateWithMs) : QString()},
          {"type", t.type.toUpper()},
          {"asset", t.asset},
          {"amount", figureCell(t.amount)},
          {"network", t.network},
          {"address", t.address},
          {"txHash", t.txHash},
          {"status", t.status}};
}

QJsonObject orderRow(const ExchangeOrder& o) {
  // Side and type are upper-cased for the sheet, while status stays as read.
  return {{"symbol", o.symbol},       {"side", o.side.toUpper()}, {"type", o.type.toUpper()},
          {"price", figureCell(o.price)}, {"qty", figureCell(o.qty)}, {"status", o.status},
          {"orderId", o.orderId}};
}

QString sheetName(const ExchangeConnection& c, const QString& suffix) {
  // Example: an empty label falls back to the exchange name, and label "Main" with suffix "
  // Orders" gives "Main Orders".
  return (c.label.isEmpty() ? c.exchangeName : c.label) + suffix;
}

// Built from the exchange id, not the label, so two accounts on one exchange get the same file
// name for a suffix.
QString fileName(const ExchangeConnection& c, const QString& suffix) { return "tavlen-" + c.exchange + suffix; }

}  // namespace AccountTables
