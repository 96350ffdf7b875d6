/*
 * Turns doubles into display text and reads typed or grouped numbers back. plain spells out the
 * shortest digits that read back as the same double, in decimal form from 1e-6 up to 1e21 and in
 * exponent form outside; the fixed helpers round to a set count of places and then tidy the text.
 * The readers accept only the shapes their checks allow and give nothing rather than a partial
 * value.
 */
#include "services/number_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace NumberText {

QString plain(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

  // The shortest round-trip digits and their decimal exponent, from the scientific form "d.ddde±x".
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double; the
  // sign is added back afterwards.
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  const std::string sci(buf, res.ptr);
  const auto e = sci.find('e');
  std::string digits = sci.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int exponent = std::stoi(sci.substr(e + 1));
  const std::string sign = value < 0 ? "-" : "";

  const double magnitude = std::fabs(value);
  if (magnitude >= 1e-6 && magnitude < 1e21) {
    std::string out;
    // Example: 1234.5 is "1.2345e+03", digits 12345, exponent 3, pointAt 4, so "1234.5"; 0.00012
    // has pointAt -3, giving "0.00012"; 100 has pointAt 3 and one digit, giving "100.0".
    const int pointAt = exponent + 1;  // digits before the decimal point
    if (pointAt <= 0) {
      out = "0." + std::string(-pointAt, '0') + digits;
    } else if (pointAt >= int(digits.size())) {
      out = digits + std::string(pointAt - digits.size(), '0') + ".0";
    } else {
      out = digits.substr(0, pointAt) + "." + digits.substr(pointAt);
    }
    return QString::fromStdString(sign + out);
  }
  // Outside the range the exponent form keeps a signed exponent without padding: 1e21 gives
  // "1e+21", and 2.5e-7 gives "2.5e-7".
  std::string mantissa = digits.substr(0, 1);
  if (digits.size() > 1) mantissa += "." + digits.substr(1);
  return QString::fromStdString(sign + mantissa + "e" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent)));
}

QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

QString fixedTrimmed(double value, int decimals) { return withoutTrailingZeros(fixed(value, decimals)); }

QString withoutTrailingZeros(QString text) {
  if (!text.contains(u'.')) return text;
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text;
}

QString fixedByMagnitude(double value) {
  if (value == 0) return QStringLiteral("0");
  // Values of 1 and more get two places, smaller ones four: 0.123456 gives "0.1235".
  QString t = fixed(value, std::abs(value) >= 1 ? 2 : 4);
  // A tiny negative rounds to zero digits: its sign would say a loss that no figure shows.
  if (t == QLatin1String("-0.0000")) t.remove(0, 1);
  return t;
}

QString fixedTrimmedUnsignedZero(double value, int decimals) {
  QString t = fixedTrimmed(value, decimals);
  if (t == QLatin1String("-0")) t = QStringLiteral("0");
  return t;
}

QString withScaleSuffix(double value) {
  const double a = std::abs(value);
  if (a >= 1e9) return fixed(value / 1e9, 2) + u'B';
  if (a >= 1e6) return fixed(value / 1e6, 2) + u'M';
  if (a >= 1e3) return fixed(value / 1e3, 2) + u'K';
  return fixed(value, 2);
}

// The tolerance is relative to the larger magnitude but never below 1e-9 absolute, so figures near
// zero still compare equal.
bool sameFigure(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)}); }

std::optional<double> readPlainDecimal(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  for (QChar ch : t)
    if (!ch.isDigit() && ch != u'.') return std::nullopt;
  if (t.count(u'.') > 1 || t == QLatin1String(".")) return std::nullopt;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace NumberText

std::optional<QString> NumberText::withoutThousands(const QString& text) {
  if (!text.contains(u',')) return text;
  // The first group holds one to three digits and starts with no 0: "0,550" and "1234,567" are
  // decimal commas (0.55, 1234.567), never 550 and 1234567.
  static const QRegularExpression grouped(QStringLiteral("\\A\\s*-?[1-9]\\d{0,2}(,\\d{3})+(\\.\\d*)?\\s*\\z"));
  if (!grouped.match(text).hasMatch()) return std::nullopt;
  // Example: "1,234.5" gives "1234.5", while "12,34" fails the pattern and gives nothing.
  return QString(text).remove(u',');
}

std::optional<double> NumberText::readGrouped(const QString& text) {
  const std::optional<QString> plain = withoutThousands(text.trimmed());
  if (!plain) return std::nullopt;
  bool ok = false;
  const double v = plain->toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

NumberText::Typed NumberText::readTyped(const QString& text, double max, bool grouped) {
  QString t = text.trimmed();
  if (grouped) {
    const std::optional<QString> plain = withoutThousands(t);
    // A comma that does not group digits in threes is reported apart from text that is not a
    // number at all.
    if (!plain) return {std::nullopt, false, true};
    t = *plain;
  }
  static const QRegularExpression number(QStringLiteral("\\A-?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\z"));
  // Only an optional minus, digits with at most one point, and an optional exponent pass; a plus
  // sign or inner spaces give the empty result.
  if (!number.match(t).hasMatch()) return {};
  bool ok = false;
  const double v = t.toDouble(&ok);
  // Digits past what a double holds read as infinity (or fail): that is a number too large, not
  // one that is missing.
  if (!ok || !std::isfinite(v) || std::fabs(v) > max) return {std::nullopt, true};
  return {v, false};
}
