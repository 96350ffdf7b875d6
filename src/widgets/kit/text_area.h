#pragma once
#include <QWidget>
#include <functional>

class QPlainTextEdit;

// A text box of several lines: it grows with its text from minLines to maxLines, then scrolls.
// The text is plain; with submitOnEnter, Enter emits submitted() and Shift+Enter starts a new line.
class TextArea : public QWidget {
  Q_OBJECT
 public:
  TextArea(const QString& hint, int minLines, int maxLines, QWidget* parent = nullptr);

  QPlainTextEdit* edit() const { return m_edit; }
  QString text() const;
  void setText(const QString& text);
  void clear();
  void setSubmitOnEnter(bool on) { m_submitOnEnter = on; }
  // Typing and pasting stop at this many UTF-16 units (what a back end counts), never halfway
  // through a character; setText is the page's own and is not cut.
  void setMaxLength(int maxLength);
  // The same for any plain text editor; while `paused` answers true, changes are not cut.
  static void capLength(QPlainTextEdit* edit, int maxLength, std::function<bool()> paused = {});
  // The text's pixel size (14 unless set); the box fits its lines again.
  void setTextPx(double px);
  // The lines the box shows now, between minLines and maxLines.
  int shownLines() const { return m_shown; }
  // The box's look on any widget that holds a frameless editor: the editor's colours from the
  // theme, the rounded box with the focus border.
  static void paintBox(QWidget* box, QPlainTextEdit* edit, qreal radius = 10);

 Q_SIGNALS:
  void textChanged();
  void submitted();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void fitHeight();

  QPlainTextEdit* m_edit;
  int m_minLines;
  int m_maxLines;
  int m_shown = 0;
  bool m_submitOnEnter = false;
  bool m_settingText = false;
};
