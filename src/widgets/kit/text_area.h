#pragma once
#include <QWidget>

class QPlainTextEdit;

// A text box of several lines: the editor inside a rounded box drawn like a text field's (the
// page background, a faint border, the accent while focused). It is a fixed number of lines
// high; longer text scrolls inside it. Tab moves the focus on instead of typing a tab.
class TextArea : public QWidget {
  Q_OBJECT
 public:
  TextArea(const QString& hint, int lines, double textPx = 14, QWidget* parent = nullptr);

  QPlainTextEdit* edit() const { return m_edit; }
  QString text() const;
  void setText(const QString& text);
  // The box's look on any widget that holds a frameless editor: the editor's colours from the
  // theme, the rounded box with the focus border.
  static void paintBox(QWidget* box, QPlainTextEdit* edit);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QPlainTextEdit* m_edit;
};
