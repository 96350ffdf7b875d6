#pragma once
#include <QWidget>
#include <functional>

#include "ui/theme.h"

// Plain text in a fixed number of lines, the last one cut with an ellipsis. The colour is read
// from the theme at paint time, so a theme change needs nothing but a repaint; a colour of meaning
// is drawn in its text shade (AppColors::ink), a faint text colour in its readable shade
// (AppColors::readable). Never rich text.
class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  using ColorFn = std::function<QColor(const AppColors&)>;

  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
  // A label in the interface font at px and weight, in the colour `color` gives (none: the text
  // colour).
  static ElidedLabel* styled(const QString& text, double px, int weight, ColorFn color, QWidget* parent);

  QString text() const { return m_text; }
  void setText(const QString& text);
  void setColor(ColorFn color);
  int maxLines() const { return m_maxLines; }
  void setMaxLines(int lines);
  // Line height as a multiple of the font size (0: the font's own line spacing).
  void setLineHeight(double factor);
  // A figure that changes every few seconds: one line as wide as its text with every digit the
  // font's widest, so a new value of the same shape moves nothing beside it.
  void setSteadyDigits(bool steady);

  // The text from `from` on is an address or hash after words ("Withdrawal sent · 0x9f3b…"): drawn
  // as held, the words before it shaped. -1: none.
  void setHeldTail(int from);
  int heldTail() const { return m_heldFrom; }

  // The lines as drawn at a width (the last one already cut).
  QStringList linesFor(int width) const;
  QStringList visibleLines() const { return linesFor(width()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return m_maxLines > 1; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* e) override;

 private:
  QString m_text;
  ColorFn m_color;
  // The distance between baselines, and where the first baseline sits.
  double lineStep() const;
  double firstBaseline() const;

  int m_maxLines = 1;
  double m_lineHeight = 0;
  bool m_steadyDigits = false;
  int m_heldFrom = -1;
};
