#pragma once
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/theme.h"

class QPainter;

// The signal views are painted from a layout made once per content and width: the texts already
// shaped (QStaticText), the boxes and icons placed. Colours are named by role and resolved at
// paint time, so a cached layout follows the theme. The feed's list delegate paints hundreds of
// cards through these layouts.

// A colour by role and alpha.
struct Ink {
  enum Role { Text, Up, Down, Accent, Surface, Background };
  Role role = Text;
  double alpha = 1;
  QColor resolve(const AppColors& c) const;
  bool operator==(const Ink&) const = default;
};

struct PaintedText {
  QString text;  // as drawn (elided where it did not fit)
  QStaticText shaped;
  QFont font;
  QRectF rect;  // where it sits; its height is the font's line height
  Ink ink;
};

struct PaintedBox {
  QRectF rect;
  double radius = 0;
  Ink fill;
  std::optional<Ink> border;  // 1 pixel inside the box
};

struct PaintedGlyph {
  QRectF rect;
  char16_t glyph = 0;
  double px = 14;
  Ink ink;
};

class PaintedLayout {
 public:
  QList<PaintedBox> boxes;
  QList<PaintedGlyph> glyphs;
  QList<PaintedText> texts;
  // Only the heights are wanted (a long list sizing its rows): texts are placed with their line
  // height but neither elided nor shaped, and widths read as 0. A paragraph still breaks its
  // lines, so the height is the one the full layout gets.
  bool measureOnly = false;

  // One line at its top-left, cut with an ellipsis beyond maxWidth (none below 0). Plain text.
  const PaintedText& text(const QString& s, const QFont& font, Ink ink, QPointF topLeft, double maxWidth = -1);
  // Wrapped to width, at most maxLines, the last cut with an ellipsis. Gives the height used.
  double paragraph(const QString& s, const QFont& font, Ink ink, QPointF topLeft, double width, int maxLines);
  void box(QRectF rect, double radius, Ink fill, std::optional<Ink> border = std::nullopt);
  void glyph(QRectF rect, char16_t g, double px, Ink ink);

  void paint(QPainter& p, const AppColors& c) const;
  // The first text drawn exactly so; nothing when none is.
  const PaintedText* find(const QString& s) const;

  static double width(const QString& s, const QFont& font);
  static double lineHeight(const QFont& font);
  // width, or 0 while measuring.
  double advance(const QString& s, const QFont& font) const { return measureOnly ? 0 : width(s, font); }
};

// Fonts of the signal views.
QFont signalFont(double px, int weight = QFont::Normal, double letterSpacing = 0);

// A signal view painted from a layout made for its width: its height follows its width, and a
// height query and the paint that follows it share one layout, kept until another width is asked
// for. Subclasses give the layout's height for a width.
class PaintedView : public QWidget {
 public:
  PaintedView(int hintWidth, QWidget* parent);

  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override { return {m_hintWidth, heightForWidth(m_hintWidth)}; }

 private:
  int m_hintWidth;
};

template <class Layout>
class LayoutPerWidth {
 public:
  template <class Make>
  const Layout& at(int width, Make&& make) const {
    if (width != m_width) {
      m_layout = make(width);
      m_width = width;
    }
    return m_layout;
  }
  // The content changed: the next request lays out anew.
  void clear() { m_width = -1; }

 private:
  mutable Layout m_layout;
  mutable int m_width = -1;
};
