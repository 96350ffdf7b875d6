/*
 * Builds a single-line text field as a column: an optional caption, a painted box holding a bare
 * line edit and any suffix widgets in one row, then optional cut-note and error lines. The box
 * paints the fill, border, leading icon and prefix; applyMargins shifts the row past the icon and
 * prefix so typed text starts where they end, and each setter touching them calls it again.
 * Caption, error and cut note are made on first use. The edit's event filter repaints the box on
 * focus changes and measures each paste or drop against the room left, and a textChanged hook
 * hides the cut note once the text is under the limit.
 */
#include "widgets/kit/text_field.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/clipboard.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_area.h"
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include "ui/tool_tip.h"

namespace {
// Sizes in pixels: the caption-to-box gap, the space above the error and cut lines, the spacing
// between suffixes, the eye's side padding, and the icon sizes of the eye, paste and clear
// actions; the clear action is a square kFieldClearSide wide.
constexpr int kFieldCaptionGap = 8;
constexpr int kFieldErrorGap = 6;
constexpr int kFieldSuffixGap = 8;
constexpr int kFieldEyePad = 8;
constexpr double kFieldEyePx = 20;
constexpr double kFieldPastePx = 16;
constexpr double kFieldClearPx = 15;
constexpr int kFieldClearSide = 30;
}  // namespace

// Uses the 11-pixel demibold UI face; letterSpacing is in absolute pixels, and alpha fades the
// label's text.
TextLabel* fieldCaption(const QString& text, QWidget* parent, double letterSpacing, double alpha) {
  auto* label = new TextLabel(text, parent);
  QFont f = Fonts::ui(11, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  label->setFont(f);
  label->setTextAlpha(alpha);
  return label;
}

// The struct's defaults as they stand: 44 high, radius 10, 14-pixel text on the background.
TextFieldStyle TextFieldStyle::form() { return {}; }

TextFieldStyle TextFieldStyle::dialog() {
  TextFieldStyle s;
  s.height = 46;
  s.padX = 14;
  s.textPx = 13;
  s.borderAlpha = 0.08;
  s.strongFocus = false;
  s.focusAlpha = 0.6;
  s.hintAlpha = 0.25;
  // A negative inset puts the border half its width in from the edge, so the 1-pixel stroke lies
  // wholly inside the box.
  s.borderInset = -1;
  return s;
}

TextFieldStyle TextFieldStyle::large() {
  TextFieldStyle s;
  s.height = 52;
  s.radius = 12;
  s.padX = 16;
  s.textPx = 15;
  s.fill = Fill::Surface;
  s.iconPx = 20;
  s.iconGap = 12;
  s.iconAlpha = 0.4;
  s.iconFollowsFocus = true;
  s.borderInset = -1;
  return s;
}

TextFieldStyle TextFieldStyle::picker() {
  TextFieldStyle s;
  s.fill = Fill::Background;
  // With borderAlpha and focusAlpha at 0 the border is fully transparent, focused or not; a warned
  // field still shows its border.
  s.borderAlpha = 0;
  s.strongFocus = false;
  s.focusAlpha = 0;
  return s;
}

TextFieldStyle TextFieldStyle::compact() {
  TextFieldStyle s;
  s.height = 34;
  s.radius = 9;
  s.padX = 8;
  // A right pad of 0 or more overrides the field's own choice in applyMargins, even with an eye or
  // a suffix.
  s.padRight = 2;
  s.textPx = 13;
  s.fill = Fill::Tint;
  s.borderAlpha = 0.08;
  s.strongFocus = false;
  s.focusAlpha = 0.5;
  s.hintAlpha = 0.35;
  s.borderInset = 0.5;
  s.iconPx = 17;
  s.iconGap = 6;
  s.iconAlpha = 0.4;
  return s;
}

// The box: the frame, the leading icon and the prefix are painted; the edit and the suffixes are
// laid out inside it.
class TextField::Box : public QWidget {
 public:
  // The height is read from the style once here; setBoxHeight changes it later.
  Box(TextField* field) : QWidget(field), m_field(field) {
    setFixedHeight(field->m_style.height);
    setCursor(Qt::IBeamCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TextFieldStyle& s = m_field->m_style;
    const AppColors c = AppColors::of(this);
    QLineEdit* edit = m_field->m_edit;
    // The theme may have changed since the last paint; the edit's colours follow it here.
    TextField::applyColors(edit, c, s.hintAlpha);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = edit->hasFocus();
    const bool strong = focused && s.strongFocus;
    const double border = strong ? 1.5 : 1.0;
    QColor fill = s.fill == TextFieldStyle::Fill::Surface ? c.surface()
                  : s.fill == TextFieldStyle::Fill::Tint  ? c.text(s.tintAlpha)
                                                          : c.background();
    // A disabled field keeps its fill colour at 60% opacity.
    if (!isEnabled()) fill.setAlphaF(0.6);
    p.setBrush(fill);
    const QColor focusInk = s.focusColor.isValid() ? s.focusColor : AppColors::accent();
    // Border colour: warned wins over focused, focused over idle. With strongFocus the focused
    // border is the focus colour at full strength, else at focusAlpha.
    p.setPen(QPen(m_field->m_warned ? AppColors::withAlpha(AppColors::down(), 0.5)
                  : focused         ? AppColors::withAlpha(focusInk, s.strongFocus ? 1.0 : s.focusAlpha)
                                    : c.text(s.borderAlpha),
                  border));
    // Example: a strong focus gives a 1.5 border; a negative borderInset then insets 0.75, half
    // the stroke, so the line's outer edge meets the widget's edge.
    const double inset = s.borderInset < 0 ? border / 2 : s.borderInset;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), s.radius, s.radius);
    double left = s.padX;
    // The icon is vertically centred at padX and moves the prefix right by iconPx plus iconGap,
    // the same sum applyMargins adds for the edit.
    if (m_field->m_icon) {
      const QColor ink = focused && s.iconFollowsFocus ? AppColors::accent() : c.text(s.iconAlpha);
      Icons::paint(p, QRectF(left, (height() - s.iconPx) / 2.0, s.iconPx, s.iconPx), m_field->m_icon, ink, s.iconPx);
      left += s.iconPx + s.iconGap;
    }
    if (!m_field->m_prefix.isEmpty()) {
      // The prefix is drawn in the edit's font so its width matches the advance applyMargins
      // measured with that font.
      p.setFont(edit->font());
      p.setPen(c.secondaryText(0.6));
      p.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignVCenter | Qt::AlignLeft, m_field->m_prefix);
    }
  }

  // A press anywhere in the box, padding, icon or prefix included, hands the focus to the edit.
  void mousePressEvent(QMouseEvent*) override { m_field->m_edit->setFocus(Qt::MouseFocusReason); }

 private:
  TextField* m_field;
};

TextField::TextField(const QString& hint, TextFieldStyle style, QWidget* parent)
    : QWidget(parent), m_style(style) {
  // Widens freely but keeps a fixed height, which comes from the column's contents.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_box = new Box(this);
  m_edit = new QLineEdit(m_box);
  // The edit draws no frame or fill; the Box paints them behind it.
  makeBare(m_edit);
  applyFace();
  m_edit->setPlaceholderText(hint);
  // Lets eventFilter see the edit's focus, paste-key and drop events.
  m_edit->installEventFilter(this);
  m_row = new QHBoxLayout(m_box);
  m_row->setSpacing(kFieldSuffixGap);
  m_row->addWidget(m_edit, 1);
  column->addWidget(m_box);
  // Focusing or tabbing to the field lands in the edit.
  setFocusProxy(m_edit);
  applyMargins();
  // Room again under the limit: nothing that stands was cut.
  connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
    // size() counts UTF-16 units, as maxLength does; the note stays while the text fills the limit
    // exactly.
    if (m_cutNote && m_cutNote->isVisible() && text.size() < m_edit->maxLength()) {
      m_cutNote->hide();
      updateGeometry();
    }
  });
}

void TextField::noteCut(int incoming, int room) {
  // Only a limit of the field's own; a filter's length (a code, a figure) keeps what it takes.
  const int max = m_edit->maxLength();
  // QLineEdit's default maxLength is 32767, so a limit at or above it counts as none and shows no
  // note; nor does incoming text that fits the room.
  if (max >= 32767 || incoming <= room) return;
  // Made once, then reused; inserted right after the box, so it stands between the box and any
  // error line.
  if (!m_cutNote) {
    m_cutNote = TextLabel::styled({}, 12, QFont::Normal, 0.6, this);
    m_cutNote->setObjectName("textCutNote");
    m_cutNote->setWordWrap(true);
    m_cutNote->setContentsMargins(2, kFieldErrorGap, 2, 0);
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(m_box) + 1, m_cutNote);
  }
  // The text is set again on each cut, so a limit changed since the last one is named as it now
  // is.
  m_cutNote->setText(TextArea::cutNote(max));
  m_cutNote->show();
  updateGeometry();
}

// textEdited fires only on user edits, not on setText or clear(); cleared() covers the clear
// action, whose clear() does not emit textEdited. Both connections end when context is destroyed.
void TextField::onEditClears(QObject* context, std::function<void()> clear) {
  connect(m_edit, &QLineEdit::textEdited, context, [clear] { clear(); });
  connect(this, &TextField::cleared, context, [clear] { clear(); });
}

void TextField::makeBare(QLineEdit* edit) {
  edit->setFrame(false);
  edit->setAttribute(Qt::WA_MacShowFocusRect, false);
  // Replaces any style sheet the edit had; setObscured later appends to this one.
  edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
}

void TextField::applyColors(QLineEdit* edit, const AppColors& c, double hintAlpha) {
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Text, c.text());
  pal.setColor(QPalette::PlaceholderText, c.text(hintAlpha));
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Highlight, AppColors::withAlpha(AppColors::accent(), 0.35));
  pal.setColor(QPalette::HighlightedText, c.text());
  // Set only when something differs: the box calls this on every paint, and an unchanged palette
  // then causes no palette change on the edit.
  if (edit->palette() != pal) edit->setPalette(pal);
}

// Example: the form style with an 18-pixel icon gives a left margin of 12 + 18 + 8 = 38, plus the
// prefix's advance. The right margin is padRight when 0 or more, else 8 with an eye, 12 with a
// suffix, or padX.
void TextField::applyMargins() {
  int left = m_style.padX;
  if (m_icon) left += int(m_style.iconPx) + m_style.iconGap;
  if (!m_prefix.isEmpty()) left += QFontMetrics(m_edit->font()).horizontalAdvance(m_prefix);
  const int right = m_style.padRight >= 0 ? m_style.padRight : m_eye ? kFieldEyePad : (m_hasSuffix ? 12 : m_style.padX);
  m_row->setContentsMargins(left, 0, right, 0);
  // The box repaints because the icon or prefix it draws may have changed.
  m_box->update();
}

void TextField::setEnterMovesOn() {
  // A synthetic Tab sent straight to the edit goes through QWidget's key handling, which moves the
  // focus on as a real Tab does; other returnPressed listeners still run.
  connect(m_edit, &QLineEdit::returnPressed, this, [edit = m_edit] {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &tab);
  });
}

void TextField::focusSoon() {
  // With the edit as context, the pending call is dropped if the edit is destroyed before the loop
  // turns.
  QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->setFocus(Qt::OtherFocusReason); });
}

void TextField::setBoxHeight(int px) {
  // Stored in the style as well, so the style stays in line with the box.
  m_style.height = px;
  m_box->setFixedHeight(px);
  updateGeometry();
}

void TextField::setCaption(const QString& caption) {
  // Made on first call: the spacing and then the caption are both inserted at index 0, giving
  // caption, gap, box.
  if (!m_caption) {
    m_caption = fieldCaption({}, this);
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertSpacing(0, kFieldCaptionGap);
    column->insertWidget(0, m_caption);
  }
  m_caption->setText(caption);
}

void TextField::setError(const QString& error) {
  // Made on first call and appended at the column's end, below the box and any cut note.
  if (!m_error) {
    m_error = new TextLabel({}, this);
    m_error->setFont(Fonts::ui(12));
    m_error->setWordWrap(true);
    m_error->setColorFn([](const AppColors&) { return AppColors::down(); });
    m_error->setContentsMargins(2, kFieldErrorGap, 2, 0);
    layout()->addWidget(m_error);
  }
  m_error->setText(error);
  // An empty error hides the line, and error() then reports an empty string.
  m_error->setVisible(!error.isEmpty());
  updateGeometry();
}

QString TextField::error() const { return m_error && !m_error->isHidden() ? m_error->text() : QString(); }

void TextField::setWarned(bool on) {
  // Repaints only on a real change.
  if (on == m_warned) return;
  m_warned = on;
  m_box->update();
}

void TextField::setLeadingIcon(char16_t glyph) {
  m_icon = glyph;
  applyMargins();
}

void TextField::setPrefix(const QString& prefix) {
  m_prefix = prefix;
  applyMargins();
}

void TextField::setMonospace(bool on) {
  m_mono = on;
  // Face and margins both change, since the prefix's width is measured with the new font.
  applyFace();
  applyMargins();
}

void TextField::setFigures(bool on) {
  m_figures = on;
  // Asks input methods for a numeric keyboard while figures are on.
  m_edit->setInputMethodHints(on ? Qt::ImhFormattedNumbersOnly : Qt::ImhNone);
  applyFace();
  applyMargins();
}

void TextField::applyFace() {
  const double px = m_style.textPx;
  // Monospace wins over figures; figures use the UI face as held, every other field the plain UI
  // face, all at the style's size.
  m_edit->setFont(m_mono ? Fonts::mono(px) : m_figures ? Fonts::asHeld(Fonts::ui(px)) : Fonts::ui(px));
}

void TextField::setObscured(bool on) {
  m_edit->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
  // Turning it off only restores normal echo; an existing eye stays and keeps toggling. A second
  // call with on adds no second eye.
  if (!on || m_eye) return;
  // Each hidden character shows as "•" (U+2022), whatever the platform style would draw.
  m_edit->setStyleSheet(m_edit->styleSheet() + QStringLiteral(" QLineEdit { lineedit-password-character: 8226; }"));
  auto* eye = new Button(QStringLiteral("Show or hide the password"), Button::Variant::Icon, m_box);
  eye->setIcon(MI::visibility);
  eye->setIconPx(kFieldEyePx);
  eye->setPaddingX(kFieldEyePad);
  eye->setRadius(-1);
  eye->setColorFn([](const AppColors& c) { return c.text(0.45); });
  // A Tab stop after the field, as every control a click reaches; a click leaves the caret in the field.
  eye->setFocusPolicy(Qt::TabFocus);
  // Each click flips from the edit's current echo mode, so it follows a later setObscured as well.
  connect(eye, &QAbstractButton::clicked, this, [this, eye] {
    const bool hidden = m_edit->echoMode() == QLineEdit::Password;
    m_edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    // An open eye while hidden, a crossed-out eye while shown.
    eye->setIcon(hidden ? MI::visibility_off : MI::visibility);
  });
  m_eye = eye;
  // Tighter spacing for the whole row once the eye sits at its end.
  m_row->setSpacing(4);
  m_row->addWidget(eye);
  applyMargins();
}

void TextField::addSuffix(QWidget* w) {
  // Reparented into the box for the row layout; m_hasSuffix makes the default right margin 12.
  w->setParent(m_box);
  m_hasSuffix = true;
  m_row->addWidget(w, 0, Qt::AlignVCenter);
  applyMargins();
}

Button* TextField::addPasteAction() {
  auto* paste = new Button(QStringLiteral("Paste"), Button::Variant::Icon);
  paste->setIcon(MI::content_paste);
  paste->setIconPx(kFieldPastePx);
  paste->setRadius(6);
  paste->setColorFn([](const AppColors& c) { return c.text(0.4); });
  connect(paste, &QAbstractButton::clicked, this, [this] {
    // Trimmed clipboard text; an empty result leaves the field as it was.
    const QString text = Clipboard::text().trimmed();
    if (text.isEmpty()) return;
    // Everything is selected first, so the paste replaces the whole content instead of inserting
    // at the caret.
    m_edit->selectAll();
    InputFilter::paste(m_edit, text);
  });
  addSuffix(paste);
  return paste;
}

Button* TextField::addClearAction() {
  auto* clear = new Button(QStringLiteral("Clear"), Button::Variant::Icon);
  clear->setIcon(MI::close);
  clear->setIconPx(kFieldClearPx);
  // Example: (30 - 15) / 2 = 7 pixels each side centres the 15-pixel icon in the 30-pixel square.
  clear->setPaddingX(int(kFieldClearSide - kFieldClearPx) / 2);
  clear->setHeight(kFieldClearSide);
  clear->setFixedSize(kFieldClearSide, kFieldClearSide);
  clear->setRadius(-1);
  // Takes no focus, so a click leaves the caret in the edit.
  clear->setFocusPolicy(Qt::NoFocus);
  setPlainToolTip(clear, {});
  clear->setColorFn([](const AppColors& c) { return c.text(0.4); });
  // Shown only while the field holds text, from the start and on every change.
  clear->setVisible(!text().isEmpty());
  connect(m_edit, &QLineEdit::textChanged, clear, [clear](const QString& t) { clear->setVisible(!t.isEmpty()); });
  connect(clear, &QAbstractButton::clicked, this, [this] {
    // The edit is emptied first, so cleared() listeners already see the empty text.
    m_edit->clear();
    emit cleared();
  });
  // Zero spacing applies to the whole row, so the button sits right against the edit.
  m_row->setSpacing(0);
  addSuffix(clear);
  return clear;
}

void TextField::setInputFilter(const InputFilter& filter) {
  filter.install(m_edit);
  // Figures and codes are drawn as typed, whatever the site remembers to say.
  const bool figures = filter.isNumber() || filter.kind == InputFilter::Kind::Digits ||
                       filter.kind == InputFilter::Kind::Decimal || filter.kind == InputFilter::Kind::Code;
  // Only turns figures on: a filter of another kind leaves an earlier setFigures(true) in place.
  if (figures && !m_figures) {
    m_figures = true;
    applyFace();
    applyMargins();
  }
}

// A preferred width of 240; the height is whatever the column needs.
QSize TextField::sizeHint() const { return {240, QWidget::sizeHint().height()}; }

bool TextField::eventFilter(QObject* o, QEvent* e) {
  // The box draws the focus border, so it repaints whenever the edit gains or loses focus.
  if (o == m_edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) m_box->update();
  // A paste or a drop longer than the room left is cut by the edit's limit without a word: the
  // field says so under it.
  if (o == m_edit && !m_edit->isReadOnly()) {
    std::optional<QString> incoming;
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->matches(QKeySequence::Paste))
      incoming = QApplication::clipboard()->text();
    else if (e->type() == QEvent::Drop && static_cast<QDropEvent*>(e)->mimeData()->hasText())
      incoming = static_cast<QDropEvent*>(e)->mimeData()->text();
    if (incoming) {
      // A paste or drop replaces the selection, so room is the limit minus the text that stays.
      // Example: limit 100, 90 units with 10 selected gives room 20; a 25-unit paste shows the
      // note.
      const int room = m_edit->maxLength() - int(m_edit->text().size() - m_edit->selectedText().size());
      noteCut(int(incoming->size()), room);
    }
  }
  // The event is never consumed: the edit still takes the paste or drop, and its own limit cuts
  // it.
  return QWidget::eventFilter(o, e);
}
