#pragma once
#include <QPointer>
#include <QColor>
#include <QFont>
#include <functional>
#include <optional>

#include "ui/pressable.h"

class Spinner;
struct AppColors;

// The one button of the program. Its variant sets the look; the metrics below let a screen match
// its own sizes without a class of its own.
//  - Filled: a coloured box (the accent, or the colour function) with white text, or near-black
//    text on a fill too bright for white (up, down, amber).
//  - Tonal: the colour's tint with text in the colour (its text shade, AppColors::ink).
//  - Outlined: a faint border, text in the colour function (the text at 0.85 by default).
//  - Text: a text in one colour with a soft highlight under hover, press or keyboard focus.
//  - Link: a text in the accent, underlined under hover or keyboard focus; no box.
//  - Icon: a glyph only, with the soft highlight; its text becomes the tooltip.
// Danger takes the "down" colour instead of the accent; compact lowers and narrows it. Its role says
// what a press does where that matters: a button that sends, deletes, unlinks, closes a position or
// is a danger acts at once, so no dialog opens on it, whatever its colour. While busy
// a spinner takes the place of the content (beside an optional busy label), the button is
// disabled and clicks and keys do nothing. The busy look is only a look: it holds no dialog or page
// (a write holds its host through WriteFlow or a WritingScope; a read holds nothing).
class Button : public Pressable {
  Q_OBJECT
 public:
  enum class Variant { Filled, Tonal, Outlined, Text, Link, Icon };
  // What a press does. Every role but Plain acts at once, with no question after it.
  enum class Role { Plain, Sends, Danger, Deletes, Unlinks, ClosesPosition };
  using ColorFn = std::function<QColor(const AppColors&)>;

  explicit Button(const QString& text, Variant variant = Variant::Filled, QWidget* parent = nullptr);
  // A dialog's action: the filled main action or an outlined one beside it, 13.5-pixel text.
  static Button* dialogAction(const QString& text, bool primary, QWidget* parent = nullptr);
  // A filled action of a given height in a colour (the accent, the "down" colour to delete); what
  // it does is its role, set apart (setRole), never read from the colour.
  static Button* filled(const QString& text, QColor fill, int height, QWidget* parent = nullptr);
  // A text action in one colour with an optional icon ("Retry", "Cancel"); the font sets its size.
  static Button* flat(std::optional<char16_t> icon, const QString& text, ColorFn color, double fontPx = 14,
                      QWidget* parent = nullptr);

  Variant variant() const { return m_variant; }
  void setVariant(Variant v);
  QString label() const { return text(); }
  void setLabel(const QString& text);

  // The fill (Filled, Tonal) or the ink (Outlined, Text, Link, Icon).
  void setColorFn(ColorFn f);
  void setColor(QColor c);
  // The ink of a Filled button; by default white, or near-black where white would not read.
  void setTextColor(QColor c);
  // The colour the label is drawn in now.
  QColor currentInk() const;
  // The danger look (the "down" colour); on, it also gives a Plain button the Danger role.
  void setDanger(bool on);
  bool isDanger() const { return m_danger; }
  void setRole(Role role);
  Role role() const { return m_role; }
  void setCompact(bool on);

  void setIcon(std::optional<char16_t> glyph);
  // A glyph after the text (the arrow of a "continue" button).
  void setTrailingIcon(std::optional<char16_t> glyph);
  void setIconPx(double px);
  void setIconGap(int px);
  void setTextPx(double px, int weight = QFont::DemiBold);
  // The label in the monospace face, drawn as held (a secret or a code on a copy chip).
  void setMonospace(bool on);
  // The font the label is drawn in.
  QFont labelFont() const;
  void setHeight(int px);
  void setRadius(double r);
  void setPaddingX(int px);
  // A label that says something while the button is off (a state such as "Current plan", not an
  // action held back): disabled, it still reads at 4.5:1 on the button instead of fading.
  void setReadableWhenDisabled(bool on);
  // Elide the text when the button is narrower than its content.
  void setElide(bool on) { m_elide = on; update(); }

  void setBusy(bool busy);
  bool isBusy() const { return m_busy; }
  // A text beside the spinner while busy ("Syncing…"); without one the spinner stands alone.
  void setBusyLabel(const QString& label);
  QString busyLabel() const { return m_busyLabel; }
  void setSpinner(int diameter, double stroke = 2.0);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QColor tone(const AppColors& c) const;
  QColor ink(const AppColors& c) const;
  double iconPx() const;
  int height_() const;
  void placeSpinner();
  void paintBox(QPainter& p, const AppColors& c) const;

  Variant m_variant;
  ColorFn m_color;
  std::optional<QColor> m_textColor;
  bool m_danger = false;
  Role m_role = Role::Plain;
  bool m_compact = false;
  std::optional<char16_t> m_icon;
  std::optional<char16_t> m_trailing;
  std::optional<double> m_iconPx;
  int m_iconGap = 8;
  double m_textPx = 14;
  int m_weight = QFont::DemiBold;
  bool m_monospace = false;
  int m_height = 40;
  double m_radius = 10;
  int m_padX = 18;
  bool m_elide = false;
  bool m_busy = false;
  bool m_readableWhenDisabled = false;
  QString m_busyLabel;
  int m_spinnerSize = 18;
  double m_spinnerStroke = 2.0;
  Spinner* m_spinner = nullptr;
};
