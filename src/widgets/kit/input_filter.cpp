/*
 * Filters line-edit text by kind. apply is the one character filter. The validator's validate runs
 * it on every edit, and readPaste and paste run it to judge number pastes. install attaches an
 * InputFilterValidator, which also watches the edit's events. In number fields, that watcher
 * routes Ctrl+V, the context menu's Paste, middle-click selection paste and drops through paste.
 * paste inserts a number only when it fits together with the surrounding text; otherwise it shows
 * the refusal tooltip.
 */
#include "widgets/kit/input_filter.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>

#include "services/number_text.h"
#include "ui/tool_tip.h"

const QString InputFilter::kPasteRefused = QStringLiteral("That paste is not a number.");

namespace {
// How long the refusal tooltip stays, in milliseconds.
constexpr int kPasteHintMs = 3000;

// True when the field allows a '.', which decides whether a pasted number may carry a decimal
// part.
bool takesPoint(const InputFilter& f) {
  return f.kind == InputFilter::Kind::Decimal || (f.kind == InputFilter::Kind::Chars && f.extraChars.contains(u'.'));
}

void showPasteRefused(QLineEdit* edit) {
  showPlainToolTip(edit->mapToGlobal(QPoint(0, edit->height())), InputFilter::kPasteRefused, edit, QRect(),
                   kPasteHintMs);
}
}  // namespace

// A dropped character before the cursor moves the cursor back one. For example, Digits on "1a2"
// with pos 3 gives "12" and pos 2.
QString InputFilter::apply(const QString& text, int* pos) const {
  // Any with no length limit keeps every character, so the text comes back unchanged.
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
      case Kind::Code:
        keep = ch >= u'0' && ch <= u'9';
        break;
      case Kind::Decimal:
        if (ch == u'.') {
          // Only the first point is kept, but every later one is still counted as seen, so it is
          // dropped.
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
      case Kind::Visible:
        keep = ch.category() != QChar::Other_Format && ch.category() != QChar::Other_Control;
        break;
    }
    // Once the length limit is reached, all further characters are dropped, so the first ones
    // stay.
    if (keep && maxLength > 0 && out.size() >= maxLength) keep = false;
    // Only kept digits are counted, and separators are not. For example, groupedDigits(3) on
    // "1,2345" gives "1,234".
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
  // 32767 is QLineEdit's own default limit; a smaller limit would cut a paste before validate
  // could see it.
  edit->setMaxLength(32767);
  // A validator that an earlier install put on the edit is deleted before the new one replaces it.
  if (const auto* old = dynamic_cast<const InputFilterValidator*>(edit->validator())) delete old;
  auto* validator = new InputFilterValidator(*this, edit);
  edit->setValidator(validator);
  edit->installEventFilter(validator);
}

bool InputFilter::isNumber() const {
  switch (kind) {
    // A digits field with extra characters, such as groupedDigits, does not count as a number
    // field, so it pastes as typing does.
    case Kind::Digits: return extraChars.isEmpty();
    case Kind::Decimal: return extraChars.isEmpty() || extraChars == QLatin1String(",");
    case Kind::Chars:
      // A character set counts as numeric only when it holds all ten digits and nothing but
      // digits, '.' and ','.
      for (char16_t d = u'0'; d <= u'9'; ++d)
        if (!extraChars.contains(QChar(d))) return false;
      for (const QChar c : extraChars)
        if (!c.isDigit() && c != u'.' && c != u',') return false;
      return true;
    case Kind::Any:
    case Kind::NoSpaces:
    case Kind::Code:
    case Kind::Visible:
      break;
  }
  return false;
}

std::optional<QString> InputFilter::readPaste(const QString& pasted) const {
  if (!isNumber()) return apply(pasted);
  QString t;
  for (const QChar c : pasted)
    if (!c.isSpace()) t.append(c);
  // Blanks are already gone, so this removes one currency sign at the start, such as the "$" in "$
  // 12".
  if (!t.isEmpty() && t.at(0).category() == QChar::Symbol_Currency) t.remove(0, 1);
  // Its thousands separators go; a "," that is none (a decimal comma) leaves the paste no number.
  const std::optional<QString> plain = NumberText::withoutThousands(t);
  if (!plain) return std::nullopt;
  t = *plain;
  static const QRegularExpression whole(QStringLiteral("\\A\\d+\\z"));
  // Both patterns are anchored. The decimal one takes "12", "12." and ".5", but not "." alone or a
  // second point.
  static const QRegularExpression decimal(QStringLiteral("\\A(\\d+\\.?\\d*|\\.\\d+)\\z"));
  if (!(takesPoint(*this) ? decimal : whole).match(t).hasMatch()) return std::nullopt;
  // Longer than the field takes: not cut short, refused.
  if (apply(t) != t) return std::nullopt;
  return t;
}

void InputFilter::paste(QLineEdit* edit, const QString& text) {
  const auto* validator = dynamic_cast<const InputFilterValidator*>(edit->validator());
  if (!validator || !validator->filter().isNumber()) {
    // A field that is not a number field inserts the paste as it is, and validate then drops what
    // is not allowed.
    edit->insert(text);
    return;
  }
  // An empty paste into a number field changes nothing and shows no tooltip.
  if (text.isEmpty()) return;
  const InputFilter& filter = validator->filter();
  if (const std::optional<QString> number = filter.readPaste(text)) {
    QString combined = edit->text();
    if (edit->hasSelectedText())
      combined.replace(edit->selectionStart(), edit->selectedText().size(), *number);
    else
      combined.insert(edit->cursorPosition(), *number);
    // The number must also fit with what stays around it (the length, a single point).
    if (filter.apply(combined) == combined && (!takesPoint(filter) || combined.count(u'.') <= 1)) {
      // insert goes through validate again, which leaves the already-checked number unchanged.
      edit->insert(*number);
      return;
    }
  }
  showPasteRefused(edit);
}

bool InputFilterValidator::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  // Only number fields take a paste whole; every other field pastes as Qt does, through validate.
  if (!edit || edit->isReadOnly() || !m_filter.isNumber()) return QValidator::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        InputFilter::paste(edit, QGuiApplication::clipboard()->text());
        // Consuming the key stops QLineEdit from running its own paste as well.
        return true;
      }
      break;
    case QEvent::ContextMenu: {
      // A field with a custom or disabled menu keeps it untouched.
      if (edit->contextMenuPolicy() != Qt::DefaultContextMenu) break;
      QMenu* menu = edit->createStandardContextMenu();
      // The menu's Paste (named by the line edit's own translation) is rewired to this paste.
      for (QAction* action : menu->actions()) {
        // startsWith is used because the action's text may carry a shortcut after the name.
        if (!action->text().startsWith(QLineEdit::tr("&Paste"))) continue;
        QObject::disconnect(action, nullptr, edit, nullptr);
        QObject::connect(action, &QAction::triggered, edit,
                         [edit] { InputFilter::paste(edit, QGuiApplication::clipboard()->text()); });
      }
      // The menu deletes itself once closed, since no one else holds it.
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      // Middle-click pastes the selection only where the platform has a selection clipboard.
      if (e->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection()) break;
      edit->deselect();
      // Like a plain middle-click paste, the text goes in where the pointer is, not at the old
      // cursor.
      edit->setCursorPosition(edit->cursorPositionAt(e->position().toPoint()));
      InputFilter::paste(edit, QGuiApplication::clipboard()->text(QClipboard::Selection));
      return true;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      // A move of the field's own text is not a paste.
      if (e->source() == edit || !e->mimeData()->hasText()) break;
      edit->deselect();
      edit->setCursorPosition(edit->cursorPositionAt(e->position().toPoint()));
      InputFilter::paste(edit, e->mimeData()->text());
      // The drop is accepted even when the paste is refused, so the dragged text is never inserted
      // unfiltered.
      e->acceptProposedAction();
      return true;
    }
    default:
      break;
  }
  return QValidator::eventFilter(watched, event);
}

QValidator::State InputFilterValidator::validate(QString& input, int& pos) const {
  input = m_filter.apply(input, &pos);
  // Input is never rejected, only filtered in place; the cursor moves with the text.
  return Acceptable;
}
