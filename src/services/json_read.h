#pragma once
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLocale>
#include <QString>
#include <cmath>
#include <concepts>
#include <optional>

#include "services/http.h"
#include "ui/server_text.h"

// A reply that breaks its reading rules (a count sent as text, a list that is not a list, …). It
// ends the whole call and reaches the calling screen like a failed connection.
struct ReplyParseError : NetworkFailure {
  explicit ReplyParseError(QString what = QStringLiteral("a member of the wrong kind")) : NetworkFailure(std::move(what)) {}
};

// Reading replies. Every figure a user sees (an amount, price, value, size, P&L, percentage) is read
// with the figure readers below: in a row of a list (maybeFigure, maybeFigureOrText) absent, null or
// a value of another kind is no figure, drawn "—", and the other rows stay; only the figure a single
// record exists to carry (figure, requiredNum) fails its reply. Never a 0 the answer did not give.
// Lenient text readers never fail: a missing text is "". Strict readers answer nothing for a value
// of the wrong kind, so a reader can reject the whole reply.
namespace JsonRead {
// A number, else 0. Only for a value whose absence the back end means as 0 (a take-profit of 0 is
// none set); each call says why. A figure a user sees takes maybeFigure.
[[nodiscard]] inline double zeroUnlessNumber(const QJsonValue& v) { return v.isDouble() ? v.toDouble() : 0.0; }
// A number, a number written as text, or nothing.
[[nodiscard]] inline std::optional<double> optNum(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok) return d;
  }
  return std::nullopt;
}
// A number, else a number written as text, else 0.
[[nodiscard]] inline double numOrText(const QJsonValue& v) { return optNum(v).value_or(0.0); }
// A number of a reply as a whole number, cut toward zero; nothing when it does not fit an int (or is
// not finite), since converting such a double to int is undefined and gives any figure at all.
[[nodiscard]] inline std::optional<int> wholeNumber(double d) {
  const double t = std::trunc(d);
  if (!(std::fabs(t) < 2147483648.0)) return std::nullopt;
  return int(t);
}
// A JSON number as a whole number; the fallback for any other kind, or one out of range.
[[nodiscard]] inline int integer(const QJsonValue& v, int fallback = 0) {
  return v.isDouble() ? wholeNumber(v.toDouble()).value_or(fallback) : fallback;
}
[[nodiscard]] inline QString str(const QJsonValue& v) { return v.isString() ? v.toString() : QString(); }
[[nodiscard]] inline std::optional<QString> optStr(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  return std::nullopt;
}
// Any value's text form: a text as it is, a whole number without fraction or exponent ("5"),
// other numbers in their shortest form, flags as "true"/"false", lists and objects as compact
// JSON; missing or null gives the fallback.
[[nodiscard]] inline QString text(const QJsonValue& v, const QString& fallback = {}) {
  switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
      const double d = v.toDouble();
      if (std::trunc(d) == d && std::fabs(d) < 9.007199254740992e15) return QString::number(qint64(d));
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return fallback;
  }
}
// Text a screen shows (a name, a title, a note, a message): read as str, text or strictStr are, with
// the bidi controls no shown text may keep removed (withoutBidiControls). Ids, addresses and values
// sent back to the server are read with the plain readers, exactly as the server holds them.
[[nodiscard]] inline QString shown(const QJsonValue& v) { return withoutBidiControls(str(v)); }
[[nodiscard]] inline QString shownText(const QJsonValue& v, const QString& fallback = {}) {
  return withoutBidiControls(text(v, fallback));
}
[[nodiscard]] inline bool flag(const QJsonValue& v, bool fallback = false) { return v.isBool() ? v.toBool() : fallback; }
// An ISO 8601 date and time as local time; nothing when it is not text or does not parse.
[[nodiscard]] inline std::optional<QDateTime> localDateTime(const QJsonValue& v) {
  if (!v.isString()) return std::nullopt;
  const QDateTime d = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
  if (!d.isValid()) return std::nullopt;
  return d.toLocalTime();
}
[[nodiscard]] inline QJsonObject obj(const QJsonValue& v) { return v.isObject() ? v.toObject() : QJsonObject(); }
[[nodiscard]] inline QJsonArray arr(const QJsonValue& v) { return v.isArray() ? v.toArray() : QJsonArray(); }
[[nodiscard]] inline bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }
// The first key's value, or the second's when the first is absent or null: a record's id comes as
// "id" or as "_id", depending on the store behind the reply.
[[nodiscard]] inline QJsonValue either(const QJsonObject& o, const QString& first, const QString& second) {
  const QJsonValue v = o.value(first);
  return absent(v) ? o.value(second) : v;
}
// A date and time from the text form of an ISO 8601 value; nothing when missing or unreadable.
[[nodiscard]] inline std::optional<QDateTime> parseIsoTime(const QString& s);
[[nodiscard]] inline std::optional<QDateTime> isoTime(const QJsonValue& v) { return parseIsoTime(text(v)); }

// ---- Strict readers: a value of the wrong kind throws ReplyParseError and fails the reply.
// Absent and null give the default everywhere.

[[noreturn]] inline void wrongKind(const char* what) { throw ReplyParseError(QString::fromLatin1(what)); }

// A number as a double.
[[nodiscard]] inline double strictNum(const QJsonValue& v, double fallback = 0) {
  if (absent(v)) return fallback;
  if (!v.isDouble()) wrongKind("a number of the wrong kind");
  return v.toDouble();
}
// A number truncated toward zero.
[[nodiscard]] inline qint64 strictInt(const QJsonValue& v, qint64 fallback = 0) {
  if (absent(v)) return fallback;
  if (!v.isDouble()) wrongKind("a whole number of the wrong kind");
  const double t = std::trunc(v.toDouble());
  if (!(std::fabs(t) < 9.2e18)) wrongKind("a whole number out of range");
  return qint64(t);
}
[[nodiscard]] inline QString strictStr(const QJsonValue& v, const QString& fallback = {}) {
  if (absent(v)) return fallback;
  if (!v.isString()) wrongKind("a text of the wrong kind");
  return v.toString();
}
[[nodiscard]] inline std::optional<QString> strictOptStr(const QJsonValue& v) {
  if (absent(v)) return std::nullopt;
  return strictStr(v);
}
// Shown text, strictly (see shown).
[[nodiscard]] inline QString strictShown(const QJsonValue& v, const QString& fallback = {}) {
  return withoutBidiControls(strictStr(v, fallback));
}
[[nodiscard]] inline std::optional<QString> strictOptShown(const QJsonValue& v) {
  if (absent(v)) return std::nullopt;
  return strictShown(v);
}
[[nodiscard]] inline bool strictBool(const QJsonValue& v, bool fallback = false) {
  if (absent(v)) return fallback;
  if (!v.isBool()) wrongKind("a flag of the wrong kind");
  return v.toBool();
}
// True only for the JSON true; anything else is false and never fails.
[[nodiscard]] inline bool trueOnly(const QJsonValue& v) { return v.isBool() && v.toBool(); }

// An ISO 8601 date or date and time; with a zone an instant, without one local time.
[[nodiscard]] inline std::optional<QDateTime> parseIsoTime(const QString& s) {
  if (s.isEmpty()) return std::nullopt;
  const QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (t.isValid()) return t;
  const QDateTime plain = QDateTime::fromString(s, Qt::ISODate);
  if (plain.isValid()) return plain;
  // A date alone is the start of that day, local.
  const QDate day = QDate::fromString(s, Qt::ISODate);
  if (day.isValid()) return QDateTime(day, QTime(0, 0));
  return std::nullopt;
}
// A time from a strict text: nothing when absent or unreadable, a failure for another kind.
[[nodiscard]] inline std::optional<QDateTime> strictTime(const QJsonValue& v) {
  if (absent(v)) return std::nullopt;
  return parseIsoTime(strictStr(v));
}

// The rows of a list that could be read, and how many could not: an element that is not an object,
// one whose record reader found a member of the wrong kind, or one without what identifies it. Such
// a row is left out and counted, and the others stay; a view says how many it could not show, and a
// check that looks for a record's absence cannot tell from such a list (the record may be among
// those left out). A list built from records at hand (no answer read) is whole.
template <class T>
struct Rows : QList<T> {
  using QList<T>::QList;
  Rows() = default;
  Rows(QList<T> rows, int leftOut = 0) : QList<T>(std::move(rows)), leftOut(leftOut) {}
  int leftOut = 0;
  // Every row the answer sent is here.
  [[nodiscard]] bool whole() const { return leftOut == 0; }
};

// A record that has what identifies it (an id, a symbol) says whether a row holds it; a row without
// it is left out of its list and counted, since no view, hold or check could tell it from another.
template <class T>
concept Identified = requires(const T& t) {
  { t.identified() } -> std::convertible_to<bool>;
};

// One element of a list of records: the record, or nothing when it is not an object, its reader
// finds a member of the wrong kind, or it lacks what identifies it.
template <class T, class Read>
[[nodiscard]] std::optional<T> rowOf(const QJsonValue& item, Read read) {
  if (!item.isObject()) return std::nullopt;
  try {
    T row = read(item.toObject());
    if constexpr (Identified<T>)
      if (!row.identified()) return std::nullopt;
    return row;
  } catch (const ReplyParseError&) {
    return std::nullopt;
  }
}

// A list of records, each element an object read by T::fromJson. Absent or null give an empty
// list; another kind fails the reply. An element that cannot be read is left out and counted.
template <class T>
[[nodiscard]] Rows<T> strictList(const QJsonValue& v) {
  Rows<T> out;
  if (absent(v)) return out;
  if (!v.isArray()) wrongKind("a list of the wrong kind");
  const QJsonArray items = v.toArray();
  out.reserve(items.size());
  for (const QJsonValue& item : items) {
    if (std::optional<T> row = rowOf<T>(item, [](const QJsonObject& o) { return T::fromJson(o); }))
      out.append(std::move(*row));
    else
      ++out.leftOut;
  }
  return out;
}
// A list of records that must be there: absent, null or another kind fails the reply; an element
// that cannot be read is left out and counted, as in strictList.
template <class T>
[[nodiscard]] Rows<T> requiredList(const QJsonValue& v) {
  if (!v.isArray()) wrongKind("a list that is missing or of the wrong kind");
  return strictList<T>(v);
}
// A list of records, skipping elements that are not objects. A value that is not a list gives an
// empty list; with listOrAbsent only absent or null do, and any other kind fails the reply.
template <class T>
[[nodiscard]] QList<T> filteredList(const QJsonValue& v, bool listOrAbsent = false) {
  QList<T> out;
  if (!v.isArray()) {
    if (listOrAbsent && !absent(v)) wrongKind("a list of the wrong kind");
    return out;
  }
  for (const QJsonValue& item : v.toArray())
    if (item.isObject()) out.append(T::fromJson(item.toObject()));
  return out;
}
// A value read only for its kind: the reader fails the reply when the kind is wrong, and what it
// answers is dropped on purpose (never kept or shown).
template <class T>
void kindOnly(const T&) {}
}  // namespace JsonRead

// ---- Strict readers that answer nothing for absent or null, and fail the reply on another kind.
namespace JsonRead {
[[nodiscard]] inline std::optional<double> strictOptNum(const QJsonValue& v) {
  if (absent(v)) return std::nullopt;
  if (!v.isDouble()) wrongKind("a number of the wrong kind");
  return v.toDouble();
}
// The figure a record exists to carry (a total, a balance, a day's result, a point's value): absent,
// null or another kind fails the reply, since read as 0 it would show a figure the answer never
// gave. `figure` takes a number written as text as well, where the record reads its numbers
// leniently; a text that is no number, or a value that is not finite, fails too. `requiredNum`
// takes a JSON number only. Neither reads a row of a list: one row's figure would fail every row.
[[nodiscard]] inline double figure(const QJsonValue& v) {
  const std::optional<double> d = optNum(v);
  if (!d || !std::isfinite(*d)) wrongKind("a figure that is missing or of the wrong kind");
  return *d;
}
[[nodiscard]] inline double requiredNum(const QJsonValue& v) {
  if (!v.isDouble() || !std::isfinite(v.toDouble())) wrongKind("a figure that is missing or of the wrong kind");
  return v.toDouble();
}
// A figure a record may lack: absent, null, a value of another kind (a text, a flag, an object, a
// list) or one that is not finite is no figure. The view draws "—" in its cell, sorts the row last
// and a total that needed it says it is partial; the row and the reply stay, so one bad figure
// costs its cell and nothing wider. Only a JSON number is the figure.
[[nodiscard]] inline std::optional<double> maybeFigure(const QJsonValue& v) {
  if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
  return v.toDouble();
}
// The same for records whose numbers may come written as text ("8090.3"): such a text is the figure;
// a text that is no number is no figure, as any other kind is.
[[nodiscard]] inline std::optional<double> maybeFigureOrText(const QJsonValue& v) {
  const std::optional<double> d = optNum(v);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}
// A figure whose absence the back end means as 0 (no take-profit set, no debt, no limit left to
// check): absent or null is 0 and a JSON number is itself; a value of another kind fails the reply,
// since a 0 there would say "none" of something the answer did give. The OrText form also takes a
// number written as text.
[[nodiscard]] inline double zeroWhenAbsent(const QJsonValue& v) { return absent(v) ? 0.0 : requiredNum(v); }
[[nodiscard]] inline double zeroWhenAbsentOrText(const QJsonValue& v) { return absent(v) ? 0.0 : figure(v); }
// A count a record shows beside others (an idea's votes): absent or null is 0, a number is cut
// toward zero, and a value of another kind (or one beyond int) is no count, drawn "—", the record
// staying.
[[nodiscard]] inline std::optional<int> maybeCount(const QJsonValue& v) {
  if (absent(v)) return 0;
  if (!v.isDouble()) return std::nullopt;
  return wholeNumber(v.toDouble());
}
// A number cut toward zero; one beyond the range of int is unreadable too.
[[nodiscard]] inline std::optional<int> strictOptInt(const QJsonValue& v) {
  const auto d = strictOptNum(v);
  if (!d) return std::nullopt;
  const std::optional<int> whole = wholeNumber(*d);
  if (!whole) wrongKind("a whole number out of range");
  return *whole;
}
[[nodiscard]] inline QJsonArray strictArr(const QJsonValue& v) {
  if (absent(v)) return {};
  if (!v.isArray()) wrongKind("a list of the wrong kind");
  return v.toArray();
}
[[nodiscard]] inline std::optional<QJsonObject> strictObj(const QJsonValue& v) {
  if (absent(v)) return std::nullopt;
  if (!v.isObject()) wrongKind("an object of the wrong kind");
  return v.toObject();
}
// Of a list, only the elements that are objects, each through read, in order.
template <class Read>
[[nodiscard]] auto objectsOnly(const QJsonArray& list, Read read) -> QList<decltype(read(QJsonObject()))> {
  QList<decltype(read(QJsonObject()))> out;
  for (const QJsonValue& v : list)
    if (v.isObject()) out.append(read(v.toObject()));
  return out;
}
}  // namespace JsonRead
