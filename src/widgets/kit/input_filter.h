#pragma once
#include <QString>
#include <QValidator>
#include <optional>

class QLineEdit;

// What a field accepts. A keystroke keeps the characters that are allowed and drops the rest. A
// paste into a number field is taken whole or not at all: blanks, one leading currency sign and
// thousands separators in the form "1,234,567.89" go, and what remains must be one number the
// field takes ("$1,234.56" gives 1234.56, " 123 456" gives 123456 in a code field); otherwise the
// field keeps its text and says "That paste is not a number." for a few seconds. A paste into any
// other field keeps what is allowed, as typing does; so does a paste into a code field, whose
// digits are a code rather than a number ("Your code: 482913" gives 482913).
struct InputFilter {
  enum class Kind { Any, Digits, Decimal, Chars, NoSpaces, Code, Visible };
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
  // The same with thousands separators ("70,000.5"), which the form reads and judges.
  static InputFilter groupedDecimal(int maxLength = 0) { return {Kind::Decimal, maxLength, QStringLiteral(",")}; }
  static InputFilter chars(const QString& allowed, int maxLength = 0) { return {Kind::Chars, maxLength, allowed}; }
  // Anything but white space (a code that is not only digits).
  static InputFilter noSpaces(int maxLength = 0) { return {Kind::NoSpaces, maxLength, {}}; }
  // A code of digits (one mailed to the user): typing and a paste keep the digits, the first
  // `length` of them, and drop everything else.
  static InputFilter code(int length) { return {Kind::Code, length, {}}; }
  // Every character that shows, blanks included, the first maxLength of them (a paste keeps its
  // first ones): a code the back end judges. Only invisible marks go, which would turn a code
  // around on screen without showing themselves.
  static InputFilter visible(int maxLength) { return {Kind::Visible, maxLength, {}}; }

  // The text with the dropped characters gone; pos (a cursor in text) moves with what it follows.
  QString apply(const QString& text, int* pos = nullptr) const;
  // Puts the filter on a line edit (replacing its validator and lifting its own length limit,
  // which would cut a paste before the filter saw it), and takes over its pastes.
  void install(QLineEdit* edit) const;

  // Whether the field holds a number (digits, a decimal with or without ",", or a set of digits
  // with "." or ",").
  bool isNumber() const;
  // A number field's reading of pasted text: the number it stands for, or nothing when it is not
  // one number this field takes. Other fields: the text as typing would leave it.
  std::optional<QString> readPaste(const QString& pasted) const;

  // Pastes text into edit at its cursor (over its selection) under the edit's filter, as Ctrl+V,
  // the context menu and a drop do.
  static void paste(QLineEdit* edit, const QString& text);
  static const QString kPasteRefused;  // "That paste is not a number."
};

class InputFilterValidator : public QValidator {
 public:
  InputFilterValidator(InputFilter filter, QObject* parent) : QValidator(parent), m_filter(std::move(filter)) {}
  State validate(QString& input, int& pos) const override;
  const InputFilter& filter() const { return m_filter; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  InputFilter m_filter;
};
