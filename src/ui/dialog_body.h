#pragma once
#include <QPointer>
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
  ~DialogBody() override;
  QWidget* content() const { return m_content; }
  // The bar the user sees (the area's own stays hidden and keeps the range and position).
  QScrollBar* shownBar() const { return m_bar; }
  // A line a press brought under the control pressed (a check's message, a refusal, "Check
  // again"): in a body too short for the whole card it is scrolled into view once laid out, by no
  // more than it must, until anything else scrolls the body. Nothing outside a body.
  static void reveal(QWidget* line);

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
  // Keeps the control that took the focus in view while the content is still being laid out (a
  // dialog focuses its first field before its rows have their heights), until anything else
  // scrolls the body (the wheel, the bar, the keys, a row brought into view).
  void keepFocusShown();
  void revealNow();
  QPointer<QWidget> m_reveal;
  QWidget* m_content;
  QScrollBar* m_bar;
  // Ended with the body: the content is taken apart after it, and its focus moves meanwhile.
  QMetaObject::Connection m_focusWatch;
  // Compared with the focus widget only, never followed: focus moves while widgets are being
  // destroyed, and a guarded pointer made to one of those would corrupt its bookkeeping.
  const QWidget* m_focused = nullptr;
  bool m_showingFocus = false;
};
