#pragma once
#include <QString>
#include <QValidator>

class QLineEdit;

// What a field accepts, character by character. A keystroke or a paste keeps the characters
// that are allowed and drops the rest, so " 123 456" in a six-digit code field gives "123456" and
// "$1,234.56" in a price field gives "1234.56"; nothing is rejected whole.
struct InputFilter {
  enum class Kind { Any, Digits, Decimal, Chars, NoSpaces };
  Kind kind = Kind::Any;
  int maxLength = 0;     // 0: no limit; longer input keeps its first characters
  QString extraChars;    // Chars: the characters allowed; Digits/Decimal: those allowed besides digits
  int maxDigits = 0;     // 0: no limit; further digits are dropped, separators still count for nothing

  static InputFilter digits(int maxLength = 0) { return {Kind::Digits, maxLength, {}}; }
  // Whole numbers with their thousands separators ("1,500"): at most maxDigits digits, however
  // many commas sit between them.
  static InputFilter groupedDigits(int maxDigits) { return {Kind::Digits, 0, QStringLiteral(","), maxDigits}; }
  // Digits and one decimal point (the first one kept).
  static InputFilter decimal(int maxLength = 0) { return {Kind::Decimal, maxLength, {}}; }
  static InputFilter chars(const QString& allowed, int maxLength = 0) { return {Kind::Chars, maxLength, allowed}; }
  // Anything but white space (a code that is not only digits).
  static InputFilter noSpaces(int maxLength = 0) { return {Kind::NoSpaces, maxLength, {}}; }

  // The text with the dropped characters gone; pos (a cursor in text) moves with what it follows.
  QString apply(const QString& text, int* pos = nullptr) const;
  // Puts the filter on a line edit (replacing its validator and lifting its own length limit,
  // which would cut a paste before the filter saw it).
  void install(QLineEdit* edit) const;
};

class InputFilterValidator : public QValidator {
 public:
  InputFilterValidator(InputFilter filter, QObject* parent) : QValidator(parent), m_filter(std::move(filter)) {}
  State validate(QString& input, int& pos) const override;

 private:
  InputFilter m_filter;
};
