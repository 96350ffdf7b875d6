#pragma once
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

// A plain text editor whose limit (TextArea::capLength) also stops a paste or a drop before it
// reaches the document: a long text past the limit is never laid out, only to be cut again, which
// froze the window for seconds with a text of 100,000 characters.
class CappedTextEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  using QPlainTextEdit::QPlainTextEdit;
  // Whether the limit cut the end of what came in last (a paste, a drop, typing past it); it stays
  // so until the text is short of the limit again.
  bool wasCut() const { return m_cut; }
  int maxLength() const { return m_max; }

 Q_SIGNALS:
  void cutChanged(bool cut);

 protected:
  void insertFromMimeData(const QMimeData* source) override;

 private:
  friend class TextArea;
  int m_max = -1;
  int m_count = 0;  // TextArea::Count
  bool m_cut = false;
  void setCut(bool cut);
};

// A text box of several lines: it grows with its text from minLines to maxLines, then scrolls.
// The text is plain; with submitOnEnter, Enter emits submitted() and Shift+Enter starts a new line.
class TextArea : public QWidget {
  Q_OBJECT
 public:
  TextArea(const QString& hint, int minLines, int maxLines, QWidget* parent = nullptr);

  CappedTextEdit* edit() const { return m_edit; }
  QString text() const;
  void setText(const QString& text);
  void clear();
  void setSubmitOnEnter(bool on) { m_submitOnEnter = on; }
  // How a limit counts: UTF-16 units (what a back end counts) or the characters a reader sees.
  enum class Count { Units, Characters };
  static int length(const QString& text, Count count);
  // The text's start of at most max, never halfway through a character.
  static QString cut(const QString& text, int max, Count count);
  // Typing, pasting, a drop and text set on the editor stop at this many units, never halfway
  // through a character: what goes is the end of what was just added. setText is the page's own
  // and is not cut (an existing text longer than the limit may be shortened, not lengthened).
  void setMaxLength(int maxLength);
  // The same for any plain text editor; while `paused` answers true, changes are not cut.
  static void capLength(CappedTextEdit* edit, int maxLength, std::function<bool()> paused = {},
                        Count count = Count::Units);
  // What a field says under it when its limit cut what came in: "Only the first 5,000 characters
  // were kept".
  static QString cutNote(int maxLength);
  // A line that says so under an editor capped by capLength, shown while the cut stands: for a
  // page that places its own editor (a TextArea has its own).
  static QWidget* cutNoteFor(CappedTextEdit* edit, QWidget* parent);
  // The lines the editor's text takes at its width, wrapped lines included (an empty block is one).
  // A block the last change left without a layout (a paste into an empty editor) is laid out
  // first, so a box fitted on textChanged counts what it will show.
  static int wrappedLines(QPlainTextEdit* edit);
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

  CappedTextEdit* m_edit;
  class TextLabel* m_note;  // under the box while a cut stands
  int m_minLines;
  int m_maxLines;
  int m_shown = 0;
  bool m_submitOnEnter = false;
  bool m_settingText = false;
};
