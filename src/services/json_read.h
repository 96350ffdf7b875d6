#pragma once
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cmath>
#include <QJsonValue>
#include <QJsonDocument>
#include <QLocale>
#include <QString>
#include <cmath>
#include <optional>

// Reading replies. Lenient readers never fail: a number of the wrong kind is 0, a missing text
// is "". Strict readers answer nothing for a value of the wrong kind, so a reader can reject
// the whole reply.
namespace JsonRead {
// A number, else 0.
inline double num(const QJsonValue& v) { return v.isDouble() ? v.toDouble() : 0.0; }
// A number, else a number written as text, else 0.
inline double numOrText(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0.0;
  }
  return 0.0;
}
// A number, a number written as text, or nothing.
inline std::optional<double> optNum(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok) return d;
  }
  return std::nullopt;
}
inline int integer(const QJsonValue& v, int fallback = 0) { return v.isDouble() ? int(v.toDouble()) : fallback; }
inline QString str(const QJsonValue& v) { return v.isString() ? v.toString() : QString(); }
inline std::optional<QString> optStr(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  return std::nullopt;
}
// Any value's text form: a text as it is, a whole number without fraction or exponent ("5"),
// other numbers in their shortest form, flags as "true"/"false", lists and objects as compact
// JSON; missing or null gives the fallback.
inline QString text(const QJsonValue& v, const QString& fallback = {}) {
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
inline bool flag(const QJsonValue& v, bool fallback = false) { return v.isBool() ? v.toBool() : fallback; }
// An ISO 8601 date and time as local time; nothing when it is not text or does not parse.
inline std::optional<QDateTime> localDateTime(const QJsonValue& v) {
  if (!v.isString()) return std::nullopt;
  const QDateTime d = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
  if (!d.isValid()) return std::nullopt;
  return d.toLocalTime();
}
inline QJsonObject obj(const QJsonValue& v) { return v.isObject() ? v.toObject() : QJsonObject(); }
inline QJsonArray arr(const QJsonValue& v) { return v.isArray() ? v.toArray() : QJsonArray(); }
inline bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }
}  // namespace JsonRead
