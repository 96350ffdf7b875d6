#include "widgets/kit/input_filter.h"

#include <QLineEdit>

QString InputFilter::apply(const QString& text, int* pos) const {
  if (kind == Kind::Any && maxLength <= 0) return text;
  QString out;
  out.reserve(text.size());
  bool seenPoint = false;
  int digitCount = 0;
  int cursor = pos ? *pos : 0;
  for (int i = 0; i < text.size(); ++i) {
    const QChar ch = text.at(i);
    bool keep = false;
    switch (kind) {
      case Kind::Any:
        keep = true;
        break;
      case Kind::Digits:
        keep = (ch >= u'0' && ch <= u'9') || extraChars.contains(ch);
        break;
      case Kind::Decimal:
        if (ch == u'.') {
          keep = !seenPoint;
          seenPoint = true;
        } else {
          keep = (ch >= u'0' && ch <= u'9') || extraChars.contains(ch);
        }
        break;
      case Kind::Chars:
        keep = extraChars.contains(ch);
        break;
      case Kind::NoSpaces:
        keep = !ch.isSpace();
        break;
    }
    if (keep && maxLength > 0 && out.size() >= maxLength) keep = false;
    if (keep && maxDigits > 0 && ch.isDigit() && digitCount++ >= maxDigits) keep = false;
    if (keep)
      out.append(ch);
    else if (pos && i < *pos)
      --cursor;
  }
  if (pos) *pos = std::clamp(cursor, 0, int(out.size()));
  return out;
}

void InputFilter::install(QLineEdit* edit) const {
  edit->setMaxLength(32767);
  edit->setValidator(new InputFilterValidator(*this, edit));
}

QValidator::State InputFilterValidator::validate(QString& input, int& pos) const {
  input = m_filter.apply(input, &pos);
  return Acceptable;
}
