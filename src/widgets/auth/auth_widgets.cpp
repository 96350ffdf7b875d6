/*
 * Draws the controls of the sign-in and sign-up forms and provides helpers that stack them into a
 * form's column with fixed gaps. Most controls paint themselves in paintEvent from AppColors read
 * at that moment, so a theme change shows on the next repaint. The text and code fields keep a
 * frameless, transparent QLineEdit for typing and draw the box, icon and focus ring themselves.
 * The banner and the inline error appear when given a non-empty message and hide on an empty one.
 * The primary and social buttons swap their label for a spinner while busy.
 */
#include "widgets/auth/auth_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>

#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/spinner.h"

namespace {
constexpr double kLeadingIcon = 20;
constexpr int kFieldPadding = 16;
constexpr int kAuthIconGap = 12;
constexpr int kEyeSize = 36;
constexpr int kButtonSpinner = 22;
constexpr int kCheckBox = 18;

// The social button's resizeEvent and paintEvent both measure this text, so the spinner and the
// text are placed from the same width.
const QString kWaiting = QStringLiteral("Waiting\u2026");

// The eye at the end of a password field.
class EyeButton : public Pressable {
 public:
  EyeButton(QLineEdit* edit, QWidget* parent) : Pressable(parent), m_edit(edit) {
    setFixedSize(kEyeSize, kEyeSize);
    // NoFocus keeps Tab moving between fields and stops a click on the eye from taking focus away
    // from the edit.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Show or hide the password"));
    connect(this, &QAbstractButton::clicked, this, [this] {
      // Each click flips between Password and Normal; update redraws the icon to match.
      m_edit->setEchoMode(m_edit->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
      update();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    paintHighlight(p, c);
    const bool hidden = m_edit->echoMode() == QLineEdit::Password;
    // Hidden text shows the open eye and shown text the crossed one.
    Icons::paint(p, rect(), hidden ? MI::visibility : MI::visibility_off, c.text(0.45), 20);
  }

 private:
  QLineEdit* m_edit;
};

void styleBareEdit(QLineEdit* edit) {
  edit->setFrame(false);
  edit->setAttribute(Qt::WA_MacShowFocusRect, false);
  // The edit draws neither a frame nor a background, so its owner's paintEvent draws the box
  // behind it.
  edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
}

// The hint colour follows the theme through the palette; the text colour too.
void applyEditColors(QLineEdit* edit, const AppColors& c, double hintAlpha) {
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Text, c.text());
  pal.setColor(QPalette::PlaceholderText, c.text(hintAlpha));
  pal.setColor(QPalette::Highlight, AppColors::withAlpha(AppColors::accent(), 0.35));
  pal.setColor(QPalette::HighlightedText, c.text());
  // Comparing first means a paint that changes nothing does not set the palette, which would queue
  // a palette change and another repaint.
  if (edit->palette() != pal) edit->setPalette(pal);
}
}  // namespace

TextLabel* makeFieldLabel(const QString& text, QWidget* parent) {
  auto* label = new TextLabel(text, parent);
  QFont f = Fonts::ui(11, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  label->setFont(f);
  label->setTextAlpha(0.5);
  return label;
}

// Returns the link so the screen can connect it. The row is the prompt then the link, held to the
// left by the trailing stretch, and 28 pixels separate it from the first field.
LinkButton* addFormHeading(QVBoxLayout* column, QWidget* form, const QString& title, const QString& prompt,
                           const QString& link) {
  auto* heading = new TextLabel(title, form);
  heading->setFont(Fonts::ui(30, QFont::Bold));
  column->addWidget(heading);
  column->addSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  auto* text = new TextLabel(prompt, form);
  text->setFont(Fonts::ui(14));
  text->setTextAlpha(0.55);
  auto* button = new LinkButton(link, form, 14);
  row->addWidget(text);
  row->addWidget(button);
  row->addStretch(1);
  column->addLayout(row);
  column->addSpacing(28);
  return button;
}

void addLabelledField(QVBoxLayout* column, QWidget* form, const QString& label, AuthTextField* field,
                      const QString& name, int gapBelow) {
  column->addWidget(makeFieldLabel(label, form));
  column->addSpacing(8);
  // The object name goes on the inner QLineEdit, not on the wrapper; a gapBelow of 0 or less adds
  // no spacing.
  field->edit()->setObjectName(name);
  column->addWidget(field);
  if (gapBelow > 0) column->addSpacing(gapBelow);
}

FormActions addFormActions(QVBoxLayout* column, QWidget* form, const QString& label) {
  // The primary button carries an arrow after its label, and the separator sits 24 pixels from
  // each button; both buttons are returned for the screen to connect.
  auto* primary = new PrimaryButton(label, true, AuthStyle::kButtonHeight, form);
  column->addWidget(primary);
  column->addSpacing(24);
  column->addWidget(new OrSeparator(form));
  column->addSpacing(24);
  auto* google = new SocialButton(form);
  column->addWidget(google);
  return {primary, google};
}

// ---- IconTile

IconTile::IconTile(char16_t icon, int size, double radius, double iconPx, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_radius(radius), m_iconPx(iconPx) {
  setFixedSize(size, size);
}

void IconTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The tile is the accent at 12% opacity, with the icon in the full accent.
  p.setBrush(AppColors::withAlpha(AppColors::accent(), 0.12));
  p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
  Icons::paint(p, rect(), m_icon, AppColors::accent(), m_iconPx);
}

// ---- AuthTextField

AuthTextField::AuthTextField(char16_t icon, const QString& hint, QWidget* parent) : QWidget(parent), m_icon(icon) {
  setFixedHeight(AuthStyle::kFieldHeight);
  setCursor(Qt::IBeamCursor);
  m_edit = new QLineEdit(this);
  styleBareEdit(m_edit);
  m_edit->setFont(Fonts::ui(15));
  m_edit->setPlaceholderText(hint);
  // The filter lets the wrapper repaint its border when the edit gains or loses focus; without it
  // the focus ring would lag behind.
  m_edit->installEventFilter(this);
  auto* row = new QHBoxLayout(this);
  // The left margin of 16 + 20 + 12 = 48 leaves room for the leading icon, painted at x 16 and 20
  // wide, plus a 12-pixel gap before the text.
  row->setContentsMargins(kFieldPadding + int(kLeadingIcon) + kAuthIconGap, 0, 8, 0);
  row->setSpacing(4);
  row->addWidget(m_edit, 1);
}

void AuthTextField::makePassword() {
  m_edit->setEchoMode(QLineEdit::Password);
  // Each hidden character shows as "•" (U+2022), whatever the platform style would draw.
  m_edit->setStyleSheet(m_edit->styleSheet() + QStringLiteral(" QLineEdit { lineedit-password-character: 8226; }"));
  // The eye is added only once, after the edit in the row; a second call only reapplies the echo
  // mode and appends the style sheet again.
  if (m_eye) return;
  m_eye = new EyeButton(m_edit, this);
  static_cast<QHBoxLayout*>(layout())->addWidget(m_eye);
}

bool AuthTextField::eventFilter(QObject* o, QEvent* e) {
  if (o == m_edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) update();
  // The event goes on to the edit; the filter only watches.
  return QWidget::eventFilter(o, e);
}

void AuthTextField::paintEvent(QPaintEvent*) {
  const AppColors c = AppColors::of(this);
  // The colours are reapplied on each paint so the text and hint follow the theme, with the hint
  // at 30% opacity.
  applyEditColors(m_edit, c, 0.3);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool focused = m_edit->hasFocus();
  const double border = focused ? 1.5 : 1.0;
  p.setPen(QPen(focused ? AppColors::accent() : c.text(0.1), border));
  p.setBrush(c.surface());
  // The box is inset by half the border so the stroke lies inside the widget: 0.75 with the 1.5
  // focused border, 0.5 otherwise.
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  p.drawRoundedRect(box, AuthStyle::kFieldRadius, AuthStyle::kFieldRadius);
  const QRectF icon(kFieldPadding, (height() - kLeadingIcon) / 2.0, kLeadingIcon, kLeadingIcon);
  // The icon turns to the accent together with the focus ring.
  Icons::paint(p, icon, m_icon, focused ? AppColors::accent() : c.text(0.4), kLeadingIcon);
}

// ---- CodeField

CodeField::CodeField(bool digitsOnly, QWidget* parent) : QLineEdit(parent) {
  styleBareEdit(this);
  QFont f = Fonts::mono(26);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 8);
  setFont(f);
  setAlignment(Qt::AlignCenter);
  // At most six characters. Only with digitsOnly does the validator also limit them to 0–9;
  // otherwise any six characters are accepted.
  setMaxLength(6);
  setPlaceholderText(QStringLiteral("000000"));
  // The spacing that follows the last character is balanced on the left, so digits sit centred.
  setTextMargins(16 + 8, 18, 16, 18);
  // The height is the font's line height plus the 18-pixel top and bottom text margins.
  setMinimumHeight(QFontMetrics(f).height() + 36);
  // The digits-only input hint is set even when there is no validator.
  setInputMethodHints(Qt::ImhDigitsOnly);
  if (digitsOnly) setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,6}"), this));
}

void CodeField::paintEvent(QPaintEvent* e) {
  const AppColors c = AppColors::of(this);
  applyEditColors(this, c, 0.2);
  {
    // The painter lives in its own block so it ends before QLineEdit::paintEvent opens one on the
    // same widget; the box therefore lies under the text.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus();
    const double border = focused ? 1.5 : 1.0;
    // With m_fillBackground the box uses the page background and a fainter border (8%), instead of
    // the surface colour and 12%.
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
  m_text = new TextLabel({}, this);
  m_text->setWordWrap(true);
  m_text->setFont(Fonts::ui(13));
  // Notice uses the up colour, Error the down colour and any other kind the accent; paintEvent
  // chooses the same way for the box and the icon.
  const QColor color = kind == Kind::Notice ? AppColors::up() : kind == Kind::Error ? AppColors::down() : AppColors::accent();
  m_text->setColorFn([color](const AppColors&) { return color; });
  m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* row = new QHBoxLayout(this);
  // The left margin of 14 + 18 + 10 = 42 clears the 18-pixel icon painted at x 14, plus a 10-pixel
  // gap. gapBelow is added to the bottom margin, so the space below the box belongs to the banner.
  row->setContentsMargins(14 + 18 + 10, 12, 14, 12 + gapBelow);
  row->addWidget(m_text, 1);
  // Starts hidden until setMessage is given text.
  hide();
}

void AuthBanner::setMessage(const QString& text) {
  m_text->setText(text);
  // An empty text hides the banner.
  setVisible(!text.isEmpty());
}

// isVisibleTo(parent) answers correctly before the window is shown, and a hidden banner reports no
// message even if old text remains in the label.
QString AuthBanner::message() const { return isVisibleTo(parentWidget()) ? m_text->text() : QString(); }

void AuthBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color = m_kind == Kind::Notice  ? AppColors::up()
                       : m_kind == Kind::Error ? AppColors::down()
                                               : AppColors::accent();
  p.setPen(QPen(AppColors::withAlpha(color, 0.25), 1));
  p.setBrush(AppColors::withAlpha(color, 0.1));
  // The painted box stops m_gap pixels above the bottom, leaving that gap empty.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - m_gap), 10, 10);
  const char16_t glyph = m_kind == Kind::Notice  ? MI::check_circle_outline
                         : m_kind == Kind::Error ? MI::error_outline
                                                 : MI::info_outline;
  Icons::paint(p, QRectF(14, 12, 18, 18), glyph, color, 18);
}

// ---- PrimaryButton

PrimaryButton::PrimaryButton(const QString& label, bool arrow, int height, QWidget* parent)
    : QAbstractButton(parent), m_arrow(arrow), m_font(Fonts::ui(15, QFont::DemiBold)) {
  setText(label);
  setFixedHeight(height);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The white spinner stays hidden until setBusy(true).
  m_spinner = new Spinner(this, kButtonSpinner, 2.5);
  m_spinner->setColor(Qt::white);
  m_spinner->hide();
}

void PrimaryButton::setBusy(bool busy) {
  m_busy = busy;
  m_spinner->setVisible(busy);
  // Being busy also disables the button, so it cannot be pressed again while waiting.
  setEnabled(!busy);
  update();
}

void PrimaryButton::resizeEvent(QResizeEvent*) {
  // Keeps the spinner centred at every size.
  m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void PrimaryButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QColor fill = AppColors::accent();
  // Disabled, the fill is 60% opaque; pressed, it is slightly darker; hovered or focused, slightly
  // lighter.
  if (!isEnabled()) fill.setAlphaF(0.6);
  else if (isDown()) fill = fill.darker(108);
  else if (underMouse() || hasFocus()) fill = fill.lighter(110);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
  // While busy only the fill is painted; the spinner child shows on top of it.
  if (m_busy) return;
  const QFontMetrics fm(m_font);
  constexpr int kArrow = 18;
  constexpr int kGap = 8;
  const int lead = m_arrow ? kArrow + kGap : 0;
  const int available = width() - 32 - lead;
  const QString label = fm.elidedText(text(), Qt::ElideRight, available);
  const int textWidth = fm.horizontalAdvance(label);
  // The label and the arrow are centred as one block. At width 400 with a 120-wide label and an
  // arrow of 18 + 8, left is (400 − 146) ÷ 2 = 127 and the arrow starts at 255. The label is
  // elided to leave 16 on each side plus the arrow.
  const int left = (width() - textWidth - lead) / 2;
  QColor ink = Qt::white;
  if (!isEnabled()) ink.setAlphaF(0.85);
  p.setFont(m_font);
  p.setPen(ink);
  p.drawText(QRect(left, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
  if (m_arrow)
    Icons::paint(p, QRectF(left + textWidth + kGap, (height() - kArrow) / 2.0, kArrow, kArrow), MI::arrow_forward,
                 ink, kArrow);
}

// ---- LinkButton

LinkButton::LinkButton(const QString& text, QWidget* parent, double px, int weight) : Pressable(parent) {
  setText(text);
  setFont(Fonts::ui(px, weight));
  // Tab focus only, so a click on the link leaves focus in the field being typed.
  setFocusPolicy(Qt::TabFocus);
  // The accent by default; m_color maps the current theme colours to the ink.
  m_color = [](const AppColors&) { return AppColors::accent(); };
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
  const QFontMetrics fm(font());
  const int icon = m_icon ? fm.height() + 4 : 0;
  // The width adds the icon (line height + 4) when there is one, plus 4 pixels of slack; the
  // height adds 6 to the line height.
  return {fm.horizontalAdvance(text()) + icon + 4, fm.height() + 6};
}

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  QColor ink = m_color(c);
  // Disabled, the ink keeps half its opacity.
  if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.5);
  const QFontMetrics fm(font());
  int x = 2;
  if (m_icon) {
    Icons::paint(p, QRectF(x, (height() - fm.height()) / 2.0, fm.height(), fm.height()), m_icon, ink, fm.height());
    x += fm.height() + 4;
  }
  QFont f = font();
  // Underlined only when enabled and either hovered or focused from the keyboard.
  f.setUnderline(isEnabled() && (underMouse() || keyboardFocused()));
  p.setFont(f);
  p.setPen(ink);
  p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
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

void SocialButton::setBusy(bool busy) {
  m_busy = busy;
  m_spinner->setVisible(busy);
  // While busy the cursor no longer suggests a plain click.
  setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // resizeEvent ignores its argument, so calling it with null repositions the spinner right away.
  resizeEvent(nullptr);
  update();
}

// A busy button stays pressable: the screen turns a press while waiting into a cancel.
void SocialButton::mousePressEvent(QMouseEvent* e) { Pressable::mousePressEvent(e); }

void SocialButton::keyPressEvent(QKeyEvent* e) { Pressable::keyPressEvent(e); }

void SocialButton::resizeEvent(QResizeEvent*) {
  const QFontMetrics fm(Fonts::ui(15, QFont::DemiBold));
  const int total = m_spinner->width() + 10 + fm.horizontalAdvance(kWaiting);
  // The spinner, a 10-pixel gap and the waiting text are centred as one block with the spinner at
  // its left; paintEvent places the text from the same sum.
  m_spinner->move((width() - total) / 2, (height() - m_spinner->height()) / 2);
}

void SocialButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  p.setPen(QPen(c.text(0.12), 1));
  p.setBrush(c.surface());
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AuthStyle::kButtonRadius, AuthStyle::kButtonRadius);
  // No hover highlight is drawn while busy.
  if (!m_busy) paintHighlight(p, c, AuthStyle::kButtonRadius);
  const QFont font = Fonts::ui(15, QFont::DemiBold);
  const QFontMetrics fm(font);
  p.setFont(font);
  p.setPen(c.text(m_busy ? 0.6 : 1.0));
  if (m_busy) {
    const int total = m_spinner->width() + 10 + fm.horizontalAdvance(kWaiting);
    const int left = (width() - total) / 2 + m_spinner->width() + 10;
    p.drawText(QRect(left, 0, width() - left, height()), Qt::AlignVCenter | Qt::AlignLeft, kWaiting);
    return;
  }
  // The "G" glyph: a bold letter in a ring of the accent.
  constexpr int kGlyph = 22;
  // When not busy, the 22-pixel glyph, a 10-pixel gap and the label are centred as one block.
  const int total = kGlyph + 10 + fm.horizontalAdvance(text());
  const int left = (width() - total) / 2;
  const QRectF glyph(left, (height() - kGlyph) / 2.0, kGlyph, kGlyph);
  p.save();
  p.setPen(QPen(AppColors::accent(), 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(glyph.adjusted(1, 1, -1, -1));
  p.setFont(Fonts::ui(13, QFont::Black));
  p.setPen(AppColors::accent());
  p.drawText(glyph, Qt::AlignCenter, QStringLiteral("G"));
  p.restore();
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
  const int lineWidth = std::max(0, (width() - textWidth) / 2 - gap);
  p.setPen(QPen(c.text(0.1), 1));
  p.drawLine(0, mid, lineWidth, mid);
  p.drawLine(width() - lineWidth, mid, width(), mid);
  p.setFont(font);
  p.setPen(c.text(0.4));
  p.drawText(rect(), Qt::AlignCenter, label);
}

// ---- CheckRow

CheckRow::CheckRow(const QString& text, QWidget* parent) : Pressable(parent) {
  setText(text);
  // Checkable, so each click toggles the box.
  setCheckable(true);
  setFont(Fonts::ui(13));
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize CheckRow::sizeHint() const {
  const QFontMetrics fm(font());
  // Width is the 18-pixel box, a 10-pixel gap, the text and 4 pixels of slack; height is the
  // larger of box and line height plus 8.
  return {kCheckBox + 10 + fm.horizontalAdvance(text()) + 4, std::max(kCheckBox, fm.height()) + 8};
}

void CheckRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const QRectF box(1, (height() - kCheckBox) / 2.0, kCheckBox, kCheckBox);
  // Checked draws a filled accent box with a white check. Unchecked draws an outline inset by 0.75
  // so the 1.5 stroke stays inside, in the accent while highlighted() is true.
  if (isChecked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::accent());
    p.drawRoundedRect(box, 4, 4);
    Icons::paint(p, box, MI::check, Qt::white, 14);
  } else {
    p.setPen(QPen(highlighted() ? AppColors::accent() : c.text(0.3), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
  }
  p.setFont(font());
  p.setPen(c.text(0.7));
  // The text starts 10 pixels after the box.
  p.drawText(QRectF(box.right() + 10, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- InlineError

namespace {
constexpr int kErrorIcon = 16;
constexpr int kErrorGap = 6;
constexpr int kErrorBelow = 14;
QFont errorFont() { return Fonts::ui(13); }
}  // namespace

InlineError::InlineError(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Hidden until it is given a message.
  hide();
}

void InlineError::setMessage(const QString& text) {
  m_text = text;
  // updateGeometry makes the layout ask heightForWidth again for the new text.
  updateGeometry();
  update();
  setVisible(!text.isEmpty());
}

QString InlineError::message() const { return isVisibleTo(parentWidget()) ? m_text : QString(); }

// The text's box for a width: as wide as the text needs, at most the width beside the icon.
QRect InlineError::textBox(int width) const {
  const QFontMetrics fm(errorFont());
  // The text gets the width beside the icon and gap, but never less than 40; the 10000-pixel
  // height lets wrapping use as many lines as it needs.
  const int room = std::max(40, width - kErrorIcon - kErrorGap);
  return fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, m_text);
}

int InlineError::heightForWidth(int w) const {
  // At least the icon's height, plus 14 pixels below.
  return std::max(kErrorIcon, textBox(w).height()) + kErrorBelow;
}

void InlineError::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect text = textBox(width());
  const int block = kErrorIcon + kErrorGap + text.width();
  // The icon, gap and text are centred as one block: width 400 with 200-wide text gives a block of
  // 222 and left 89. A block wider than the widget starts at 0.
  const int left = std::max(0, (width() - block) / 2);
  Icons::paint(p, QRectF(left, 1, kErrorIcon, kErrorIcon), MI::error_outline, AppColors::down(), kErrorIcon);
  p.setFont(errorFont());
  p.setPen(AppColors::down());
  p.drawText(QRect(left + kErrorIcon + kErrorGap, 0, text.width() + 1, text.height()), Qt::TextWordWrap | Qt::AlignLeft,
             m_text);
}
