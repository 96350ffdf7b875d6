#pragma once
#include "widgets/glyph_view.h"
#include <QColor>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/pressable.h"
#include "widgets/surface_card.h"

class QHBoxLayout;
class QVBoxLayout;
class TextLabel;
struct AppColors;

// The controls the wallet tab and its dialogs are built from.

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


// A tinted message box: an icon and a text in a rounded box of the colour's tint.
class NoticeBox : public QWidget {
  Q_OBJECT
 public:
  NoticeBox(char16_t icon, QColor color, double fillAlpha, double borderAlpha, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const;
  // The text colour: the box's own colour, or the theme's text at an alpha.
  void setTextAlpha(double alpha);
  void setTextPx(double px);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor m_color;
  double m_fillAlpha;
  double m_borderAlpha;
  TextLabel* m_label;
};

// A fixed-height gap between rows, to show or hide with the row it sets apart.
QWidget* vspace(int h, QWidget* parent);
// A dialog's error: the box and the gap above it show while there is one.
void showError(NoticeBox* box, QWidget* gap, const std::optional<QString>& error);

// Children side by side in their preferred widths, wrapping onto further lines; hidden ones are skipped.
class WrapRow : public QWidget {
  Q_OBJECT
 public:
  explicit WrapRow(int spacing, QWidget* parent = nullptr);
  void addItem(QWidget* w);
  void clearItems();
  // Places the children again, after one was shown or hidden or changed its size.
  void relayout();
  const QList<QWidget*>& items() const { return m_items; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  int place(int width, bool apply) const;
  int m_spacing;
  QList<QWidget*> m_items;
};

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

// A square of a colour's tint (a circle when radius < 0) holding a glyph, or a letter in bold, in
// that colour.
class TintBadge : public QWidget {
  Q_OBJECT
 public:
  TintBadge(int side, double radius, QColor color, double fillAlpha, char16_t icon, double px, QWidget* parent = nullptr);
  TintBadge(int side, double radius, QColor color, double fillAlpha, const QString& letter, double px,
            QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double m_radius;
  QColor m_color;
  double m_fillAlpha;
  std::optional<char16_t> m_icon;
  QString m_letter;
  double m_px;
};

// The scrolling body of a page: a column at most maxWidth wide, centred, with the page margin
// (16 while the window is narrow, else 24) at the top and sides and bottomMargin below. The page
// background shows through.
class CenteredScroll : public QScrollArea {
  Q_OBJECT
 public:
  CenteredScroll(int maxWidth, int bottomMargin, QWidget* parent = nullptr);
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
