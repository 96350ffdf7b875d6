#pragma once
#include <QScrollArea>

class QScrollBar;

// The body of every dialog and sheet: it gives its content the height the content asks for and
// scrolls when the window is shorter, so every field and button can be reached at the smallest
// window size. The card behind shows through; its size hint is the content's.
// The content is the card itself, so the scroll bar is laid over the card's right edge, inside its
// padding and clear of its rounded corners, rather than beside it: the content keeps its whole
// width whether it scrolls or not.
class DialogBody : public QScrollArea {
  Q_OBJECT
 public:
  // How far the bar stands in from the card's right edge, and from its top and bottom.
  static constexpr int kBarInset = 4;
  static constexpr int kBarEndInset = 18;

  explicit DialogBody(QWidget* content, QWidget* parent = nullptr);
  QWidget* content() const { return m_content; }
  // The bar the user sees (the area's own stays hidden and keeps the range and position).
  QScrollBar* shownBar() const { return m_bar; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int w) const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  int contentHeight(int width) const;
  void fit();
  void placeBar();
  QWidget* m_content;
  QScrollBar* m_bar;
};
