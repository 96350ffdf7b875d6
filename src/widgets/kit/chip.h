#pragma once
#include <QList>
#include <QScrollArea>
#include <functional>
#include <optional>

#include "ui/pressable.h"
#include "ui/theme.h"

class QHBoxLayout;

// How a chip looks in one of its two states. An empty colour function draws nothing.
struct ChipLook {
  using ColorFn = std::function<QColor(const AppColors&)>;
  ColorFn text;
  ColorFn fill;
  ColorFn border;
  int weight = 500;
  ColorFn icon;  // empty: the style's iconColor

  // The colours a look is usually made of: one colour in both themes, a colour at an alpha (a
  // tint), the theme's text colour at an alpha.
  static ColorFn fixed(QColor color);
  static ColorFn tint(QColor color, double alpha);
  static ColorFn textAt(double alpha);
};

struct ChipStyle {
  double radius = 8;     // < 0: half the height (a pill)
  double fontPx = 12;
  int height = 0;        // 0: the text's height and the vertical padding
  int padX = 12;
  int padY = 7;
  double iconPx = 13;
  int iconGap = 6;
  std::function<QColor(const AppColors&)> iconColor;  // empty: the text colour
  bool highlight = true;  // the soft fill under hover, press or keyboard focus (interactive chips)
  bool wholePixelText = false;  // size by whole-pixel text metrics (the small chips), else fractional
  ChipLook selected;
  ChipLook normal;

  // A chip that only shows something: the same look in both states, no hover fill, whole-pixel
  // text metrics.
  static ChipStyle oneLook(ChipLook look);
};

// The one chip. Its variants are styles:
//  - filter and choice chips are interactive: tapping emits clicked() and the owner decides which
//    one is selected (`Chip::choice()` is the boxed choice of a picker, `Chip::toggle()` one of a
//    segmented row, `Chip::range()` the accent-filled choice of a range row; a filter row passes
//    its own style). A disabled chip shows at 40 %; a chip narrower than its text elides it;
//  - fact, status (a side, a state) and change chips only show something and take no input.
class Chip : public Pressable {
  Q_OBJECT
 public:
  // What a tap does: picks a value that something else sends later (a dialog may open on it), or
  // runs something at once (starts a run, sends a vote), which no dialog opens on.
  enum class Kind { Picks, Runs };

  Chip(const QString& label, ChipStyle style, QWidget* parent = nullptr);
  Chip(const QString& label, ChipStyle style, Kind kind, QWidget* parent = nullptr);

  // A faint box with an icon and a record's text ("Network TRC-20"), cut to its column.
  static Chip* fact(char16_t icon, const QString& text, QWidget* parent = nullptr);
  // A small text on the tint of a colour: a pill with a border, or a box (a long/short side).
  static Chip* status(const QString& text, QColor color, QWidget* parent = nullptr);
  // The same pill in colours of its own (a text ink that follows the theme).
  static Chip* status(const QString& text, ChipLook look, QWidget* parent = nullptr);
  static Chip* side(bool isLong, QWidget* parent = nullptr);
  // An arrow and an amount in the "up" or "down" colour on its tint; set() changes both.
  static Chip* change(QWidget* parent = nullptr);
  // The boxed choice of a picker (an asset), the accent tint when selected.
  static ChipStyle choice();
  // The choice of a compact range row: the accent fill and white text when selected.
  static ChipStyle range();
  // One choice of a segmented row (a mode, a network): a fixed height, the accent tint when
  // selected, the page background otherwise.
  static ChipStyle toggle(int height = 38, double radius = 10, double fontPx = 13);

  Kind kind() const { return m_kind; }
  QString label() const { return m_label; }
  void setLabel(const QString& label);
  bool isSelected() const { return m_selected; }
  void setSelected(bool selected);
  void setIcon(std::optional<char16_t> glyph);
  // Only shows something: no pointer, no focus, no clicks.
  void setInteractive(bool on);
  // The label is a server's text, of any length: the chip asks for no more than a column gives and
  // may be narrower than its text, which it then cuts with an ellipsis.
  void setServerText(bool on);
  bool isServerText() const { return m_server; }
  // For a change chip: the text and the direction.
  void setChange(const QString& text, bool up);
  bool isUp() const { return m_up; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QFont labelFont() const;

  QString m_label;
  ChipStyle m_style;
  bool m_selected = false;
  bool m_up = true;
  std::optional<char16_t> m_icon;
  bool m_server = false;
  Kind m_kind = Kind::Picks;
};

// A row of chips that scrolls sideways when it is wider than its place; the wheel scrolls it too.
class ChipRow : public QScrollArea {
  Q_OBJECT
 public:
  explicit ChipRow(int spacing = 8, QWidget* parent = nullptr);

  // Replaces the chips; the row takes ownership.
  void setChips(const QList<Chip*>& chips);
  QList<Chip*> chips() const { return m_chips; }
  // Space around the chips, inside the row (the sides scroll with the chips).
  void setMargins(const QMargins& margins);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void wheelEvent(QWheelEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* m_strip;
  QHBoxLayout* m_layout;
  QList<Chip*> m_chips;
};
