#pragma once
#include <QAbstractListModel>
#include <QStringList>
#include <QStyledItemDelegate>

#include "services/support_service.h"
#include "ui/text_measure.h"

// The messages of a ticket's thread, oldest first. A live message is appended as one new row, and
// so are the new messages of a copy from the server that begins with the thread shown; only a
// thread that differs from the one shown resets the model.
class TicketThreadModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const QList<TicketMessage>& messages() const { return m_messages; }
  const TicketMessage* at(int row) const;
  void setMessages(const QList<TicketMessage>& messages);
  void append(const TicketMessage& message);

  // A message's body broken into lines for a text width, and the widest of them; kept until the
  // width changes, so scrolling and appending never lay out the rest of the thread again.
  struct Laid {
    int width = -1;
    QStringList lines;
    int widest = 0;
    int countWidth = -1;  // the width lineCount measured for, and what it found
    int count = 0;
    QList<MeasuredParagraph> paragraphs;  // measured once, counted at every width
    bool measured = false;
    bool lazy = false;     // came with a whole thread: measured when in view, or in the background
    int givenWidth = -1;  // the width the list last sized the row for, and the lines it gave
    int given = 0;
  };
  const Laid& laid(int row, int width) const;
  // How many lines laid() gives at a width, measured without laying the body out: the rows'
  // heights need it for the whole thread, and only the rows in view are laid out. Kept per width.
  int lineCount(int row, int width) const;
  // The lines a row is sized with: the exact count where it is known or cheap (a message that
  // came alone, or one whose words were measured at another width), else an estimate
  // (`estimate` set), measured exactly later by measureExactly. Once given at a width, the same
  // until `settle`: a row measured meanwhile takes its new height only in the layout that keeps
  // the reader's place.
  int heightLines(int row, int width, bool settle, bool* estimate) const;
  bool estimated(int row, int width) const;
  // Measures a row exactly; true when the lines it was last sized with at this width differ.
  bool measureExactly(int row, int width) const;
  // The lines the row was last sized with at this width, or -1.
  int givenLines(int row, int width) const;

 private:
  int count(int row, int width, bool cheapOnly) const;
  QList<TicketMessage> m_messages;
  mutable QList<Laid> m_laid;
};

// Draws one message: the author line ("You", or the support icon with name + " · Support"), the
// bubble (the user's on the right in the accent colour, support's on the left on the surface),
// at most 72 % of the window's width, and the time below it, in a column at most 760 wide.
// A long thread opens with only the rows in view measured; the rest follow from the event loop.
class TicketMessageDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kColumnMax = 760;
  static constexpr double kBubbleShare = 0.72;
  explicit TicketMessageDelegate(QObject* parent = nullptr);

  // The window's width, of which a bubble takes at most 72 %.
  void setWindowWidth(int px) { m_windowWidth = px; }
  // The widest text a bubble holds in a row of this width.
  int textWidth(int rowWidth) const;

  static QString authorLine(const TicketMessage& m);
  // "Mar 5, 09:07"; empty without a time.
  static QString timeText(const std::optional<QDateTime>& t);

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // A row's height for a body of this many lines.
  int rowHeight(int lines) const;
  const LazyRowSizer& sizer() const { return *m_sizer; }

 private:
  int lineHeight() const;
  int m_windowWidth = 1000;
  mutable int m_lineHeight = 0;
  mutable int m_textWidth = -1;  // the text width the list last laid its rows out at
  LazyRowSizer* m_sizer;
};
