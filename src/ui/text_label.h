#pragma once
#include <QLabel>
#include <functional>

struct AppColors;

// A plain-text label whose colour comes from the palette of its place in the tree at paint time,
// so it follows theme changes without being rebuilt. Single-line labels elide at the right. A colour
// of meaning (up, down, amber, the accent) is drawn in its text shade (AppColors::ink), and the
// text colour at a faint alpha in its readable secondary shade (AppColors::readable).
class TextLabel : public QLabel {
  Q_OBJECT
 public:
  using ColorFn = std::function<QColor(const AppColors&)>;
  explicit TextLabel(const QString& text = {}, QWidget* parent = nullptr);
  // A label in the interface font at px and weight, in the text colour at alpha; wrap breaks a
  // long text into lines.
  static TextLabel* styled(const QString& text, double px, int weight, double alpha, QWidget* parent,
                           bool wrap = false);
  // The same for a text from a server (setServerText).
  static TextLabel* server(const QString& text, double px, int weight, double alpha, QWidget* parent,
                           bool wrap = false);
  // Text from a server, of any length and with any line breaks: it never makes its column wider.
  // On one line it elides, a line break reading as a space; wrapped, a line break starts a line
  // and a word too long for the column breaks at its edge.
  void setServerText(bool on);
  bool isServerText() const { return m_server; }
  // The text colour at an alpha (1 = full text colour).
  void setTextAlpha(double alpha);
  void setColorFn(ColorFn f);
  void setElide(bool on) { m_elide = on; update(); }
  // Draws the text from position `from` on as an isolated left-to-right run, so that it and the
  // text before it cannot reorder each other (an address after "To: "); -1 draws the text as it is.
  // The text itself, and so a copy of it, holds no direction marks.
  void setLeftToRightRun(int from) { m_ltrFrom = from; update(); }
  // Draws the text from position `from` on as an address or hash after a name ("From Main ·
  // 0x742d…"): held (no font alternate changes a character) and isolated left to right, while the
  // text before it stays shaped, so a Persian name joins. One-line labels; -1: none.
  void setHeldTail(int from);
  int heldTail() const { return m_heldFrom; }
  // The text as it is drawn (elided or not): the isolated run between its marks.
  QString paintedText(const QString& shown) const;
  QColor currentColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ColorFn m_color;
  bool m_elide = true;
  bool m_server = false;
  // The wrapped lines of server text at a width (contents, not margins). The last ones laid out
  // are kept: a layout asks the height at a width again and again, and each paint draws them.
  QStringList serverLines(int width) const;
  mutable QStringList m_lines;
  mutable QString m_linesText;
  mutable QFont m_linesFont;
  mutable int m_linesWidth = -1;
  int m_ltrFrom = -1;
  int m_heldFrom = -1;
};
