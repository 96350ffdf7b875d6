#pragma once
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/kit/input_filter.h"

class QHBoxLayout;
class Button;
class QAbstractButton;
class TextLabel;
struct AppColors;

// A small letter-spaced uppercase caption over a field ("NETWORK", "ADDRESS").
TextLabel* fieldCaption(const QString& text, QWidget* parent = nullptr, double letterSpacing = 0.9, double alpha = 0.45);

// How a text field's box is drawn. The presets are the sizes the screens use.
struct TextFieldStyle {
  enum class Fill { Background, Surface, Tint };  // Tint: the text colour at tintAlpha
  int height = 44;
  double radius = 10;
  int padX = 12;
  double textPx = 14;
  Fill fill = Fill::Background;
  double tintAlpha = 0.04;
  int padRight = -1;  // the space right of the edit and its suffixes; < 0: chosen by the field
  double borderAlpha = 0.1;
  // The focused border: the accent at full strength 1.5 wide, or at focusAlpha 1 wide.
  bool strongFocus = true;
  double focusAlpha = 1.0;
  // The focused border's colour; invalid: the accent.
  QColor focusColor;
  double hintAlpha = 0.3;
  double borderInset = 0.75;  // < 0: half the border's width
  double iconPx = 18;
  int iconGap = 8;
  double iconAlpha = 0.45;
  bool iconFollowsFocus = false;  // the leading icon turns to the accent while focused

  // A form field on a card (alerts, the Markets search).
  static TextFieldStyle form();
  // A field of a wallet dialog: 46 high, 13-pixel text, a fainter border.
  static TextFieldStyle dialog();
  // The large field of the sign-in screens: 52 high on the surface, a 20-pixel icon.
  static TextFieldStyle large();
  // The small search box above a table: 34 high on a faint tint, a 17-pixel icon.
  static TextFieldStyle compact();
  // The search box at the top of a picker dialog: on the page background, with no border and no
  // focus ring.
  static TextFieldStyle picker();
};

// The one text field: an optional caption above, the box (a leading icon or a prefix text, the
// line edit, suffix actions such as show/hide, paste or MAX), and an error line below. Input goes
// through an InputFilter, so a number field takes a paste whole or not at all.
class TextField : public QWidget {
  Q_OBJECT
 public:
  explicit TextField(const QString& hint = {}, TextFieldStyle style = TextFieldStyle::form(), QWidget* parent = nullptr);

  QLineEdit* edit() const { return m_edit; }
  QString text() const { return m_edit->text(); }
  void setText(const QString& t) { m_edit->setText(t); }
  void clear() { m_edit->clear(); }
  void setHint(const QString& hint) { m_edit->setPlaceholderText(hint); }
  // The height of the box (the caption and the error line come on top of it).
  void setBoxHeight(int px);
  // Takes the focus once the event loop turns: a dialog that has just been shown gets it after
  // the overlay has settled its own.
  void focusSoon();
  // Enter in the field moves the focus on to the next control, as Tab does (a form's first line
  // whose own Enter has nothing to send).
  void setEnterMovesOn();

  // A small uppercase caption over the box.
  void setCaption(const QString& caption);
  // A line in the "down" colour under the box; empty hides it. Like every form's message it stays
  // while the user types, until the form checks again; a form whose edits take it away says so
  // with onEditClears.
  void setError(const QString& error);
  // For a form whose message goes as soon as the user edits a field: `clear` runs on each edit the
  // user makes (typing, a paste, the clear action), never on a change made by the program. Only a
  // form that clears on edit calls it; the others keep their message until their next check.
  void onEditClears(QObject* context, std::function<void()> clear);
  QString error() const;
  // A border in the "down" colour at half strength, focused or not (a value on the wrong side).
  void setWarned(bool on);
  bool isWarned() const { return m_warned; }
  void setLeadingIcon(char16_t glyph);
  // Text drawn before the input ("$ ").
  void setPrefix(const QString& prefix);
  QString prefix() const { return m_prefix; }
  // An address, key or code field: the monospace face, drawn as held.
  void setMonospace(bool on);
  // A field where figures are typed (an amount, a price): a keyboard for numbers, and the figures
  // drawn as typed ("1920x1080" keeps its "x"). A number filter (setInputFilter) makes a field one.
  // Every other field draws its text shaped, so a name or a note in Persian joins.
  void setFigures(bool on);
  bool isHeld() const { return m_mono || m_figures; }
  // Hidden text with an eye at the end that shows and hides it.
  void setObscured(bool on);
  bool isObscured() const { return m_edit->echoMode() == QLineEdit::Password; }
  QAbstractButton* eye() const { return m_eye; }
  // An element at the right end of the box (a paste or MAX action, a unit).
  void addSuffix(QWidget* w);
  // A "paste" action that fills the field from the clipboard (through the input filter).
  Button* addPasteAction();
  // A close icon shown while the field holds text; it empties the field and emits cleared().
  Button* addClearAction();
  void setInputFilter(const InputFilter& filter);

  QSize sizeHint() const override;

  // A line edit with no frame or fill of its own, for a box that paints them.
  static void makeBare(QLineEdit* edit);
  // The edit's text, hint (at hintAlpha) and selection colours from the theme.
  static void applyColors(QLineEdit* edit, const AppColors& c, double hintAlpha);

 Q_SIGNALS:
  void cleared();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  class Box;
  void applyMargins();
  TextFieldStyle m_style;
  Box* m_box;
  QLineEdit* m_edit;
  QHBoxLayout* m_row;
  TextLabel* m_caption = nullptr;
  TextLabel* m_error = nullptr;
  // Under the box while the edit's limit has cut what was pasted or dropped into it.
  TextLabel* m_cutNote = nullptr;
  void noteCut(int incoming, int room);
  QAbstractButton* m_eye = nullptr;
  QString m_prefix;
  char16_t m_icon = 0;
  bool m_hasSuffix = false;
  bool m_warned = false;
  bool m_mono = false;
  bool m_figures = false;
  void applyFace();
};
