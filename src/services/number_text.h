#pragma once
#include <QString>
#include <optional>

// Numbers as the system writes them in texts and queries.
namespace NumberText {
// What a view draws for a figure the answer did not give.
inline const QString kNoFigure = QStringLiteral("\u2014");

// The shortest text that reads back the same value, with ".0" on whole values ("10.0"), written
// out in full from 1e-6 up to below 1e21 ("0.00001", "100000000000000000000.0") and with an
// exponent outside that range ("1e-7", "1.5e-7", "1e+21").
QString plain(double value);
// A fixed number of decimals; exact ties round away from zero (2.5 gives "3", 0.125 gives "0.13").
QString fixed(double value, int decimals);
// The same, then no trailing zeros and no bare point: 12.5 at six decimals gives "12.5", 25 gives
// "25", 0.1234567 gives "0.123457".
QString fixedTrimmed(double value, int decimals);
// A decimal text without the zeros that end its fraction, nor a point left bare ("1.500" gives
// "1.5", "10.0" gives "10"); a text without a point stays as it is ("100").
QString withoutTrailingZeros(QString text);
// The same for a figure an answer may lack: kNoFigure when there is none.
inline QString fixed(std::optional<double> value, int decimals) { return value ? fixed(*value, decimals) : kNoFigure; }
// A whole count an answer may lack (a vote count): its digits, or kNoFigure.
inline QString count(std::optional<qint64> value) { return value ? QString::number(*value) : kNoFigure; }

// A price or balance with its decimals chosen by its size: "0" for exactly 0, else 2 decimals from
// a magnitude of 1 and 4 below it ("61234.57", "0.1235"); no grouping. A value that rounds to
// zero digits has no sign ("0.0000", never "-0.0000").
QString fixedByMagnitude(double value);
// fixedTrimmed, where a value that rounds to nothing reads "0", never "-0" (an amount a field takes).
QString fixedTrimmedUnsignedZero(double value, int decimals);
// Thousands, millions or billions as "K", "M" or "B" by magnitude, then 2 decimals ("1.50K"); the
// suffix is chosen before rounding, so 999.999 gives "1000.00".
QString withScaleSuffix(double value);
// A field's text as a plain decimal: blanks around it dropped, digits and at most one point ("5.",
// ".5"); nothing for "", ".", "1.2.3", a sign, a comma or an exponent.
std::optional<double> readPlainDecimal(const QString& text);
// Whether two figures are one, but for what writing them as decimal text and reading them back
// rounds: what a write sent against what a list reads back.
bool sameFigure(double a, double b);

// A typed number without its thousands separators: a "," counts as one only in a whole part grouped
// by threes, whose first group is one to three digits without a leading 0 ("70,000" gives "70000",
// "1,234.5" gives "1234.5"). A "," anywhere else ("0,55", "1,5", "1.234,5", "0,550", "1234,567") is
// a decimal comma or a slip, which read without it would be another figure (55, 15, 1.2345, 550,
// 1234567): nothing, so the field refuses the text instead. A text without a "," comes back as it is.
std::optional<QString> withoutThousands(const QString& text);
// A typed figure read with its thousands separators (withoutThousands): a finite number, or nothing
// for a "," that separates none or a text that is no number.
std::optional<double> readGrouped(const QString& text);
// What a field says under a number whose "," is not a thousands separator.
inline const QString kCommaNotThousands =
    QStringLiteral("A comma only separates thousands (70,000). Use a point for decimals (0.55).");

// A number the user typed into an amount or price field: its value, or why the field cannot take
// it. Blanks around it go, and with `grouped` its thousands separators (","). A number beyond
// `max`, or too long for any figure, is too large: refused with the field's own words, never cut
// to what fits. With `grouped`, a "," that is no thousands separator gives no value and says so.
struct Typed {
  std::optional<double> value;  // a number the field holds (0 and negatives included)
  bool tooLarge = false;
  bool commaNotThousands = false;
};
Typed readTyped(const QString& text, double max, bool grouped = true);
}  // namespace NumberText
