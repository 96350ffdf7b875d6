#pragma once
#include <QScrollArea>

// The body of every dialog and sheet: it gives its content the height the content asks for and
// scrolls when the window is shorter, so every field and button can be reached at the smallest
// window size. The card behind shows through; its size hint is the content's.
class DialogBody : public QScrollArea {
  Q_OBJECT
 public:
  explicit DialogBody(QWidget* content, QWidget* parent = nullptr);
  QWidget* content() const { return m_content; }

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
  QWidget* m_content;
};
