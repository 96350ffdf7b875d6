/*
 * Builds the sign-in style forms. Free helpers append pieces to a caller's QVBoxLayout top to
 * bottom with fixed gaps, and return the buttons and fields the caller still has to wire. Those
 * pieces are a heading with a link, captioned fields, a primary button over an "or" line and a
 * Google button, a six-character code entry, and a centred scrolling form column. The widget
 * classes paint themselves from AppColors on every paint. AuthBanner and InlineError are hidden
 * while empty, and call DialogBody::reveal only when a message is new or arrives while they are
 * hidden.
 */
#include "widgets/common/auth_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include "ui/dialog_body.h"
#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_lines.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/surface_card.h"

namespace {
constexpr int kButtonSpinner = 22;
// Side of the check square; CheckRow's text starts 10 px (one line) or 12 px (wrapped) to its
// right.
constexpr int kCheckBox = 18;

// Shared by resizeEvent and paintEvent, so the spinner position and the text placement are
// measured from the same string.
const QString kWaiting = QStringLiteral("Waiting\u2026");

// Colour of a banner's border, fill, icon and text. Info, and any value outside the listed kinds,
// falls through to the accent.
QColor authBannerHue(AuthBanner::Kind kind) {
  switch (kind) {
    case AuthBanner::Kind::Notice: return AppColors::up();
    case AuthBanner::Kind::Error: return AppColors::down();
    case AuthBanner::Kind::Warning: return AppColors::amber();
    case AuthBanner::Kind::Info: break;
  }
  return AppColors::accent();
}
}  // namespace

// Adds the title, an 8 px gap, then the prompt with the link right after it (the trailing stretch
// keeps both left), then 28 px before the form. It returns the link unconnected.
Button* addFormHeading(QVBoxLayout* column, QWidget* form, const QString& title, const QString& prompt,
                       const QString& link) {
  auto* heading = TextLabel::styled(title, 30, QFont::Bold, 1, form);
  column->addWidget(heading);
  column->addSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  auto* text = TextLabel::styled(prompt, 14, QFont::Normal, 0.55, form);
  auto* button = makeLink(link, form, 14);
  row->addWidget(text);
  row->addWidget(button);
  row->addStretch(1);
  column->addLayout(row);
  column->addSpacing(28);
  return button;
}

// Puts the caption above the field with 8 px between. gapBelow of zero or less adds no space
// after.
void addLabelledField(QVBoxLayout* column, QWidget* form, const QString& label, TextField* field,
                      const QString& name, int gapBelow) {
  column->addWidget(fieldCaption(label, form, 1.2, 0.5));
  column->addSpacing(8);
  // The object name goes on the inner line edit, not on the TextField wrapper.
  field->edit()->setObjectName(name);
  column->addWidget(field);
  if (gapBelow > 0) column->addSpacing(gapBelow);
}

TextField* makeAuthField(char16_t icon, const QString& hint, QWidget* parent) {
  auto* field = new TextField(hint, TextFieldStyle::large(), parent);
  field->setLeadingIcon(icon);
  return field;
}

// Expanding fills the form's width, and eliding keeps a long label inside it. The trailing arrow
// appears only when arrow is set.
Button* makePrimaryButton(const QString& label, bool arrow, int height, QWidget* parent) {
  auto* button = new Button(label, Button::Variant::Filled, parent);
  button->setHeight(height);
  button->setRadius(AuthStyle::kButtonRadius);
  button->setTextPx(15);
  button->setPaddingX(16);
  button->setElide(true);
  button->setSpinner(kButtonSpinner, 2.5);
  if (arrow) {
    button->setTrailingIcon(MI::arrow_forward);
    button->setIconPx(18);
  }
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

Button* makeLink(const QString& text, QWidget* parent, double px, int weight) {
  auto* link = new Button(text, Button::Variant::Link, parent);
  link->setTextPx(px, weight);
  return link;
}

// Both buttons are named from prefix: "signIn" would give "signInButton" and "signInGoogle". Only
// the primary is connected here; the Google button comes back unwired.
FormActions addFormActions(QVBoxLayout* column, QWidget* form, const QString& label, const QString& prefix,
                           QObject* receiver, std::function<void()> primaryAction) {
  auto* primary = makePrimaryButton(label, true, AuthStyle::kButtonHeight, form);
  // receiver bounds the connection, so primaryAction stops firing once receiver is destroyed.
  primary->setObjectName(prefix + "Button");
  QObject::connect(primary, &QAbstractButton::clicked, receiver, std::move(primaryAction));
  column->addWidget(primary);
  column->addSpacing(24);
  column->addWidget(new OrSeparator(form));
  column->addSpacing(24);
  auto* google = new SocialButton(form);
  google->setObjectName(prefix + "Google");
  column->addWidget(google);
  return {primary, google};
}

CodeEntry addCodeEntry(QVBoxLayout* column, QWidget* form, bool digitsOnly, QObject* receiver,
                       std::function<void()> edited, std::function<void()> verify) {
  auto* code = new CodeField(digitsOnly, form);
  // verify is copied into this lambda before it is moved into the button's connection below, so
  // both callers hold their own copy.
  QObject::connect(code, &QLineEdit::textChanged, receiver, [code, edited, verify] {
    edited();
    // edited runs first on every change, then verify fires the moment the text reaches six
    // characters. A pasted code therefore verifies without a press, and a seventh character is
    // never reached because the field's filter stops at six.
    if (code->text().size() == 6) verify();
  });
  column->addWidget(code);
  column->addSpacing(14);
  // Smaller than the standard auth button: 46 px tall, radius 10, no arrow.
  auto* button = makePrimaryButton(QStringLiteral("Verify"), false, 46, form);
  button->setRadius(10);
  QObject::connect(button, &QAbstractButton::clicked, receiver, std::move(verify));
  column->addWidget(button);
  // Under the button: a code refused leaves Verify where it was pressed.
  auto* error = new InlineError(form);
  column->addWidget(error);
  return {code, error, button};
}

FormScroll addFormScroll(QVBoxLayout* page, int maxWidth, int above, int below) {
  auto* scroll = new QScrollArea;
  scroll->setFocusPolicy(Qt::ClickFocus);  // a Tab stop that shows nothing otherwise
  scroll->setFrameShape(QFrame::NoFrame);
  // A resizable widget follows the viewport's width, so the form can centre itself within it.
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(24, 32, 24, 32);
  auto* form = new QWidget(content);
  form->setMaximumWidth(maxWidth);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  // Against the two side stretches of 1, factor 1000 gives the form nearly all the width up to
  // maxWidth. Beyond that the side stretches take the rest and centre it.
  row->addWidget(form, 1000);
  row->addStretch(1);
  // above and below are stretch factors. With above 1 and below 2, the spare height splits 1:2 and
  // the form sits a third of the way down. With above 0, no top stretch is added and the form
  // starts at the top.
  if (above > 0) contentColumn->addStretch(above);
  contentColumn->addLayout(row);
  contentColumn->addStretch(below);
  scroll->setWidget(content);
  page->addWidget(scroll, 1);

  // No margins or spacing here: every gap in the form is added explicitly by the helpers above.
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return {form, column};
}

// ---- CodeField

CodeField::CodeField(bool digitsOnly, QWidget* parent) : QLineEdit(parent) {
  TextField::makeBare(this);
  QFont f = Fonts::mono(26);
  // Absolute spacing adds 8 px after every character, including the last; the margins and hint
  // below both allow for that.
  f.setLetterSpacing(QFont::AbsoluteSpacing, 8);
  setFont(f);
  setAlignment(Qt::AlignCenter);
  setPlaceholderText(QStringLiteral("000000"));
  // The spacing that follows the last character is balanced on the left, so digits sit centred.
  setTextMargins(16 + 8, 18, 16, 18);
  // Font height plus the 18 px top and bottom text margins.
  setMinimumHeight(QFontMetrics(f).height() + 36);
  setInputMethodHints(Qt::ImhDigitsOnly);
  // A mailed code is digits: a pasted "Your code: 482913" keeps its six. An authenticator code is
  // judged by the back end: the field keeps the first six characters the user sees, as typed.
  (digitsOnly ? InputFilter::code(6) : InputFilter::visible(6)).install(this);
}

void CodeField::paintEvent(QPaintEvent* e) {
  const AppColors c = AppColors::of(this);
  TextField::applyColors(this, c, 0.2);
  {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus();
    // The border is inset by half its width so the whole stroke stays inside the widget, for
    // example 0.75 px for the 1.5 px focus border.
    const double border = focused ? 1.5 : 1.0;
    // With m_fillBackground the box takes the background colour and a fainter border; otherwise it
    // takes the surface colour.
    p.setPen(QPen(focused ? AppColors::accent() : c.text(m_fillBackground ? 0.08 : 0.12), border));
    p.setBrush(m_fillBackground ? c.background() : c.surface());
    p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);
  }
  QLineEdit::paintEvent(e);
  // A centred line edit hides its hint while focused; this one keeps it until something is typed.
  if (text().isEmpty() && hasFocus()) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(c.text(0.2));
    // The letter spacing also follows the last character; half of it on each side keeps the
    // hint centred.
    p.drawText(rect().adjusted(int(font().letterSpacing()), 0, 0, 0), Qt::AlignCenter, placeholderText());
  }
}

// ---- AuthBanner

AuthBanner::AuthBanner(Kind kind, QWidget* parent, int gapBelow) : QWidget(parent), m_kind(kind), m_gap(gapBelow) {
  m_text = TextLabel::styled({}, 13, QFont::Normal, 1, this, true);
  const QColor hue = authBannerHue(kind);
  // Warning text takes the theme's ink of amber; the other kinds draw their text in the hue
  // itself.
  if (kind == Kind::Warning)
    m_text->setColorFn([hue](const AppColors& c) { return c.ink(hue); });
  else
    m_text->setColorFn([hue](const AppColors&) { return hue; });
  m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* row = new QHBoxLayout(this);
  // The left margin holds the 14 px padding, the 18 px icon and a 10 px gap. gapBelow is added to
  // the bottom margin, and paintEvent leaves that strip unpainted.
  row->setContentsMargins(14 + 18 + 10, 12, 14, 12 + gapBelow);
  row->addWidget(m_text, 1);
  // Hidden until setMessage receives non-empty text.
  hide();
}

void AuthBanner::setMessage(const QString& text) {
  // news is true only for non-empty text that differs from the shown text or arrives while hidden.
  // The same message set again while visible does not scroll to it again.
  const bool news = !text.isEmpty() && (isHidden() || m_text->text() != text);
  m_text->setText(text);
  setVisible(!text.isEmpty());
  // Under the button it answers, in a dialog too tall for the window it is scrolled to.
  if (news) DialogBody::reveal(this);
}

// Empty whenever the banner is hidden, even if older text is still on the label.
QString AuthBanner::message() const { return isVisibleTo(parentWidget()) ? m_text->text() : QString(); }

void AuthBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color = authBannerHue(m_kind);
  p.setPen(QPen(AppColors::withAlpha(color, 0.25), 1));
  p.setBrush(AppColors::withAlpha(color, 0.1));
  // The rounded box stops m_gap px above the bottom, leaving the gap below it transparent.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - m_gap), 10, 10);
  const char16_t glyph = m_kind == Kind::Notice    ? MI::check_circle_outline
                         : m_kind == Kind::Error   ? MI::error_outline
                         : m_kind == Kind::Warning ? MI::warning
                                                   : MI::info_outline;
  // Placed at 14,12 to match the layout's left padding and top margin.
  Icons::paint(p, QRectF(14, 12, 18, 18), glyph, color, 18);
}

// ---- SocialButton

SocialButton::SocialButton(QWidget* parent) : Pressable(parent) {
  setText(QStringLiteral("Google"));
  setFixedHeight(AuthStyle::kSocialHeight);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_spinner = new Spinner(this, 18, 2.0);
  m_spinner->hide();
}

// Stores the busy state, shows or hides the spinner, and sets an arrow cursor while busy, although
// presses still arrive.
void SocialButton::setBusy(bool busy) {
  m_busy = busy;
  m_spinner->setVisible(busy);
  setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // Re-places the spinner for the busy layout; resizeEvent does not read its argument.
  resizeEvent(nullptr);
  update();
}

// A busy button stays pressable: the screen turns a press while waiting into a cancel.
void SocialButton::mousePressEvent(QMouseEvent* e) { Pressable::mousePressEvent(e); }

void SocialButton::keyPressEvent(QKeyEvent* e) { Pressable::keyPressEvent(e); }

// Places the spinner where the centred spinner-gap-text block begins. For example, width 300,
// spinner 18 and text 62 give a total of 90, so the spinner sits at x 105 and paintEvent starts
// the text at 133.
void SocialButton::resizeEvent(QResizeEvent*) {
  const QFontMetrics fm(Fonts::ui(15, QFont::DemiBold));
  const int total = m_spinner->width() + 10 + fm.horizontalAdvance(kWaiting);
  m_spinner->move((width() - total) / 2, (height() - m_spinner->height()) / 2);
}

void SocialButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  SurfaceCard::paintCard(p, this, AuthStyle::kButtonRadius, 0.12);
  const AppColors c = AppColors::of(this);
  // No hover or press highlight is drawn while busy.
  if (!m_busy) paintHighlight(p, c, AuthStyle::kButtonRadius);
  const QFont font = Fonts::ui(15, QFont::DemiBold);
  const QFontMetrics fm(font);
  p.setFont(font);
  p.setPen(m_busy ? c.secondaryText(0.6) : c.text());
  if (m_busy) {
    const int total = m_spinner->width() + 10 + fm.horizontalAdvance(kWaiting);
    const int left = (width() - total) / 2 + m_spinner->width() + 10;
    p.drawText(QRect(left, 0, width() - left, height()), Qt::AlignVCenter | Qt::AlignLeft, kWaiting);
    return;
  }
  // The "G" glyph: a bold letter in a ring of the accent.
  constexpr int kGlyph = 22;
  // The 22 px ring, a 10 px gap and the label are centred together as one block.
  const int total = kGlyph + 10 + fm.horizontalAdvance(text());
  const int left = (width() - total) / 2;
  const QRectF glyph(left, (height() - kGlyph) / 2.0, kGlyph, kGlyph);
  // save and restore keep the ring's pen and brush and the glyph's font from reaching the label,
  // which goes back to the 15 px DemiBold set above.
  p.save();
  p.setPen(QPen(AppColors::accent(), 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(glyph.adjusted(1, 1, -1, -1));
  // The heaviest weight the program carries: Black would load a face of its own for one letter,
  // and only where the system happens to have one.
  p.setFont(Fonts::ui(13, QFont::ExtraBold));
  p.setPen(c.accentText());
  p.drawText(glyph, Qt::AlignCenter, QStringLiteral("G"));
  p.restore();
  p.setPen(c.text());
  p.drawText(QRect(left + kGlyph + 10, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- OrSeparator

OrSeparator::OrSeparator(QWidget* parent) : QWidget(parent) { setFixedHeight(20); }

void OrSeparator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const AppColors c = AppColors::of(this);
  const QString label = QStringLiteral("or continue with");
  const QFont font = Fonts::ui(12);
  const int textWidth = QFontMetrics(font).horizontalAdvance(label);
  const int mid = height() / 2;
  const int gap = 12;
  // Each side line runs from its edge to 12 px short of the centred label. It is clamped at zero
  // when the widget is narrower than the label plus gaps.
  const int lineWidth = std::max(0, (width() - textWidth) / 2 - gap);
  p.setPen(QPen(c.text(0.1), 1));
  p.drawLine(0, mid, lineWidth, mid);
  p.drawLine(width() - lineWidth, mid, width(), mid);
  p.setFont(font);
  p.setPen(c.secondaryText(0.4));
  p.drawText(rect(), Qt::AlignCenter, label);
}

// ---- CheckRow

CheckRow::CheckRow(const QString& text, QWidget* parent, Lines lines) : Pressable(parent), m_lines(lines) {
  setText(text);
  setCheckable(true);
  setFont(Fonts::ui(13));
  setFocusPolicy(Qt::StrongFocus);
  // A wrapped row gets its height from its width through heightForWidth; a single-line row keeps a
  // fixed height.
  if (lines == Lines::Wrap) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  } else {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
}

QSize CheckRow::sizeHint() const {
  // A wrapped row asks for a nominal 360 px width and the height that width needs.
  if (m_lines == Lines::Wrap) return {360, heightForWidth(360)};
  const QFontMetrics fm(font());
  // Width is box, 10 px gap, text and 4 px slack; height is the taller of box and line, plus 8.
  return {kCheckBox + 10 + fm.horizontalAdvance(text()) + 4, std::max(kCheckBox, fm.height()) + 8};
}

int CheckRow::heightForWidth(int w) const {
  // -1 tells the layout that a single-line row's height does not depend on its width.
  if (m_lines == Lines::One) return -1;
  return std::max(kCheckBox, wrappedTextRect(w).height()) + 8;
}

QRect CheckRow::wrappedTextRect(int width) const {
  const int left = kCheckBox + 12;
  // Text starts 12 px right of the box and is at least 40 px wide. The 10000 px height leaves only
  // the width to limit the wrapping.
  const QRect room(left, 4, std::max(40, width - left), 10000);
  return QFontMetrics(font()).boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                                          TextLines::figuresJoined(text()));
}

void CheckRow::paintBox(QPainter& p, const QRectF& box, bool checked, bool highlighted, const AppColors& c) {
  if (checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::accent());
    p.drawRoundedRect(box, 4, 4);
    Icons::paint(p, box, MI::check, Qt::white, 14);
  } else {
    p.setPen(QPen(highlighted ? AppColors::accent() : c.text(0.3), 1.5));
    p.setBrush(Qt::NoBrush);
    // The unchecked outline is inset by half its 1.5 px pen so it stays inside the box.
    p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
  }
}

void CheckRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  // A disabled row fades box and text together to half opacity.
  if (!isEnabled()) p.setOpacity(0.5);
  p.setFont(font());
  if (m_lines == Lines::Wrap) {
    // In wrapped mode the box sits at the top, beside the first line, rather than centred on the
    // whole row.
    paintBox(p, QRectF(1, 5, kCheckBox, kCheckBox), isChecked(), highlighted(), c);
    p.setPen(c.secondaryText(0.75));
    p.drawText(wrappedTextRect(width()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, TextLines::figuresJoined(text()));
    return;
  }
  const QRectF box(1, (height() - kCheckBox) / 2.0, kCheckBox, kCheckBox);
  paintBox(p, box, isChecked(), highlighted(), c);
  p.setPen(c.secondaryText(0.7));
  p.drawText(QRectF(box.right() + 10, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- InlineError

namespace {
constexpr int kErrorIcon = 16;
constexpr int kErrorGap = 6;
constexpr int kErrorAbove = 14;
QFont errorFont() { return Fonts::ui(13); }
}  // namespace

InlineError::InlineError(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  hide();
}

void InlineError::setMessage(const QString& text) {
  // Same rule as AuthBanner: only text that is new, or arrives while hidden, scrolls into view.
  const bool news = !text.isEmpty() && (isHidden() || text != m_text);
  m_text = text;
  // heightForWidth depends on the text, so the layout must ask again.
  updateGeometry();
  update();
  setVisible(!text.isEmpty());
  if (news) DialogBody::reveal(this);
}

QString InlineError::message() const { return isVisibleTo(parentWidget()) ? m_text : QString(); }

// The text's box for a width: as wide as the text needs, at most the width beside the icon.
QRect InlineError::textBox(int width) const {
  const QFontMetrics fm(errorFont());
  // Leaves room for the icon and gap, but never less than 40 px for the text.
  const int room = std::max(40, width - kErrorIcon - kErrorGap);
  return fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, TextLines::figuresJoined(m_text));
}

// 14 px above, then the taller of the icon and the wrapped text.
int InlineError::heightForWidth(int w) const { return kErrorAbove + std::max(kErrorIcon, textBox(w).height()); }

void InlineError::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect text = textBox(width());
  const int block = kErrorIcon + kErrorGap + text.width();
  // Icon and text are centred as one block. For example, width 300 and text 150 give a 172 px
  // block starting at x 64. It clamps at 0 when the block fills the width.
  const int left = std::max(0, (width() - block) / 2);
  // One pixel lower than the text's top at kErrorAbove.
  Icons::paint(p, QRectF(left, kErrorAbove + 1, kErrorIcon, kErrorIcon), MI::error_outline, AppColors::down(),
               kErrorIcon);
  p.setFont(errorFont());
  p.setPen(AppColors::of(this).downText());
  p.drawText(QRect(left + kErrorIcon + kErrorGap, kErrorAbove, text.width() + 1, text.height()),
             Qt::TextWordWrap | Qt::AlignLeft | TextLines::directionFlags(m_text), TextLines::figuresJoined(m_text));
}
