#pragma once
#include "widgets/common/glyph_view.h"
#include <QColor>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/pressable.h"
#include "widgets/kit/chip.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/tint_badge.h"

class FlowLayout;
class QHBoxLayout;
class QVBoxLayout;
class TextLabel;
class TextField;
class TintBox;
class Button;
class ElidedLabel;
struct AppColors;
struct NetworkInfo;

// The controls the wallet tab and the dialogs of every area are built from.

// The card of a wallet dialog: the surface fill, radius 16, a faint border and 24 pixels inside,
// at most maxWidth wide. Children go into layout().
class DialogCard : public SurfaceCard {
  Q_OBJECT
 public:
  DialogCard(int maxWidth, QWidget* parent = nullptr);
  QVBoxLayout* column() const { return m_column; }
  void setPadding(int px);
  QSize sizeHint() const override;

 private:
  int m_maxWidth;
  QVBoxLayout* m_column;
};


// A fixed-height gap between rows, to show or hide with the row it sets apart.
QWidget* vspace(int h, QWidget* parent);
// A dialog's error: the box and the gap above it show while there is one.
void showError(TintBox* box, QWidget* gap, const std::optional<QString>& error);

// Children side by side in their preferred widths, wrapping onto further lines; hidden ones are skipped.
class WrapRow : public QWidget {
  Q_OBJECT
 public:
  // `spacing` between items across; `runSpacing` between lines (the same as across when negative).
  explicit WrapRow(int spacing, QWidget* parent = nullptr, int runSpacing = -1);
  void addItem(QWidget* w);
  void clearItems();
  // Places the children again at once, after one was shown or hidden or changed its size (the
  // row also does it by itself when the events come round).
  void relayout();
  // Items of one line share its bottom edge rather than its top.
  void setAlignBottom(bool on);
  const QList<QWidget*>& items() const { return m_items; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  // sized: the row has just been given its size.
  void holdHeight(bool sized = false);
  FlowLayout* m_flow;
  QList<QWidget*> m_items;
};

// A wrapping row of network chips, one of them chosen. setNetworks builds the chips again only
// when the list of networks changed; a chip shows label(code), is named namePrefix + code and a
// click on it calls chosen with its network.
class NetworkChips : public WrapRow {
  Q_OBJECT
 public:
  NetworkChips(const QString& namePrefix, ChipStyle style, std::function<QString(const QString&)> label,
               std::function<void(const NetworkInfo&)> chosen, QWidget* parent = nullptr);
  void setNetworks(const QList<NetworkInfo>& networks, const QString& current);

 private:
  QString m_namePrefix;
  ChipStyle m_style;
  std::function<QString(const QString&)> m_label;
  std::function<void(const NetworkInfo&)> m_chosen;
};

// The body of a wallet page with nothing to list, added to the column col of body: the icon, the
// title and the hint (the spinner and the failure are LoadPane's).
void addPageEmpty(QVBoxLayout* col, QWidget* body, char16_t icon, const QString& title, const QString& hint,
                  const QString& titleName);

// An icon button: the glyph at px in a colour of the palette, 4 pixels of tap area around it
// (horizontal padding hpad), a soft highlight under the pointer, a tooltip naming the action.
class IconButton : public Pressable {
  Q_OBJECT
 public:
  using ColorFn = std::function<QColor(const AppColors&)>;
  IconButton(char16_t icon, double px, ColorFn color, const QString& tooltip, QWidget* parent = nullptr,
             int hpad = 4, int vpad = 4);
  // The text colour at an alpha.
  static ColorFn faint(double alpha);
  static ColorFn fixed(QColor c);
  // The glyph's colour in the theme of its place.
  QColor color() const { return m_color(AppColors::of(this)); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char16_t m_icon;
  double m_px;
  ColorFn m_color;
  int m_hpad, m_vpad;
};

// A rounded box with a fill of the palette and a faint border (text at 8 %), for children laid
// out inside it.
class FramedBox : public QWidget {
  Q_OBJECT
 public:
  FramedBox(double radius, IconButton::ColorFn fill, QWidget* parent = nullptr);
  // The page background, the fill most boxes use.
  static IconButton::ColorFn background();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double m_radius;
  IconButton::ColorFn m_fill;
};

// The scrolling body of a page: a column at most maxWidth wide, centred, with the page margin
// (16 while the window is narrow, else 24) at the top and sides and the room at the end of a page
// (FloatingRoom) below. The page background shows through.
class CenteredScroll : public QScrollArea {
  Q_OBJECT
 public:
  CenteredScroll(int maxWidth, QWidget* parent = nullptr);
  QWidget* content() const { return m_content; }
  QVBoxLayout* column() const { return m_column; }
  void setNarrow(bool narrow);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void applyMargins();
  int m_maxWidth;
  int m_bottom;
  bool m_narrow = false;
  QWidget* m_content;
  QVBoxLayout* m_column;
};

// A dialog's title row: the title filling the row and a close icon that closes it with no answer.
QHBoxLayout* dialogHeader(DialogCard* card, QWidget* title, const QString& closeName);

// The foot of a form dialog, added to its column: Cancel and the main action side by side at equal
// widths over the form's error line (the "down" colour, at most three lines), which comes below them
// so that a line brought by a press never moves the button pressed. Cancel dismisses
// the dialog answering false; the action runs `act`. Named prefix + "Error", prefix + "Cancel" and
// actionName.
struct FormFoot {
  ElidedLabel* error;
  Button* cancel;
  Button* action;
};
FormFoot addFormFoot(QVBoxLayout* column, QWidget* dialog, const QString& prefix, const QString& actionText,
                     const QString& actionName, std::function<void()> act);

// Enter in an edit of what exists (a form whose fields open on the values saved: a rename, the
// take-profit and stop-loss of a position): `save` runs only once a field's text differs from
// what it opened with, so a first Enter on the form as it opened sends nothing; an unchanged form
// is no write. Enter on it runs `unchanged` instead where given (the form's checks, which say what
// is missing and send nothing). The form's own button still saves when pressed. The texts the
// fields hold when this is called are what they opened with: call it once they are filled.
void saveOnEnterOnceChanged(const QList<TextField*>& fields, QObject* context, std::function<void()> save,
                            std::function<void()> unchanged = {});
