// A ticket's thread of 2,000 messages: laid out once, then one message appended at a time, the
// list laid out again, scrolled to its end and its viewport repainted (the figure to keep under
// 8 ms), then the whole thread at a new width. Prints one line per figure.
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScrollBar>
#include <algorithm>

#include "bench_support.h"
#include "ui/card_list.h"
#include "widgets/support/ticket_thread.h"

namespace {
constexpr int kThread = 2000;
constexpr int kAppends = 40;

// Messages of many lengths and words, as a real thread has, so no width finds every row at the
// same break.
TicketMessage threadSample(int i) {
  static const QStringList kWords = QString(
      "the key is refused with invalid signature even though allow-list holds our address and clock in sync "
      "withdrawal pending since Monday network fee was charged twice please check order 5521 filled at "
      "64,210.50 but the position shows half its size stop-loss moved without my action; is this expected? "
      "thanks for the quick reply, it works now. / screenshot attached (see below) verification code never arrives")
      .split(u' ');
  QRandomGenerator g(quint32(i) * 2654435761u);
  TicketMessage m;
  m.sender = i % 3 ? "user" : "support";
  m.authorName = "Mina";
  const int words = i % 4 ? 6 + int(g.bounded(60)) : 1 + int(g.bounded(4));
  QStringList body{QString("Attempt %1:").arg(i)};
  for (int w = 0; w < words; ++w) body << kWords[g.bounded(int(kWords.size()))];
  m.body = body.join(u' ');
  if (i % 9 == 0) m.body += "\n" + kWords.mid(int(g.bounded(20)), 12).join(u' ');
  m.createdAt = QDateTime::currentDateTime().addSecs(-qint64(kThread - i) * 60);
  return m;
}
}  // namespace

int main(int argc, char** argv) {
  benchPlatform();
  QApplication app(argc, argv);
  benchStart();

  QList<TicketMessage> messages;
  for (int i = 0; i < kThread; ++i) messages.append(threadSample(i));

  // The thread's list as the ticket page sets it up: it keeps the reader's place through a resize.
  const auto setUp = [](CardList& view, TicketThreadModel& model) {
    view.setEndKept(true);
    auto* delegate = new TicketMessageDelegate(&view);
    delegate->setWindowWidth(1100);
    view.setModel(&model);
    view.setItemDelegate(delegate);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setResizeMode(QListView::Adjust);
    view.setUniformItemSizes(false);
    view.resize(1100, 800);
    view.show();
    return delegate;
  };
  {
    // The program is warm by the time a thread shows: fonts loaded, a window painted once.
    TicketThreadModel warmModel;
    CardList warm;
    setUp(warm, warmModel);
    warmModel.setMessages(messages.mid(0, 8));
    warm.doItemsLayout();
    QApplication::processEvents();
  }

  TicketThreadModel model;
  CardList view;
  TicketMessageDelegate* delegate = setUp(view, model);

  QElapsedTimer laid;
  laid.start();
  model.setMessages(messages);
  view.doItemsLayout();
  view.scrollToBottom();
  QApplication::processEvents();
  benchPrint("thread of 2000 laid out", laid.nsecsElapsed() / 1e6);

  QPixmap target(view.viewport()->size());
  // The thread as it stands is on screen before anything is appended.
  view.viewport()->render(&target);
  QList<double> times;
  for (int i = 0; i < kAppends; ++i) {
    QElapsedTimer t;
    t.start();
    model.append(threadSample(kThread + i));
    view.doItemsLayout();
    view.scrollToBottom();
    view.viewport()->render(&target);
    times.append(t.nsecsElapsed() / 1e6);
  }
  std::sort(times.begin(), times.end());
  benchPrint("thread of 2000, one message appended and repainted, median", times[kAppends / 2]);
  benchPrint("thread of 2000, one message appended and repainted, worst", times.last());

  // A window drag: the thread at a new width, its rows sized again and the end in view repainted.
  QElapsedTimer resized;
  resized.start();
  delegate->setWindowWidth(820);
  view.resize(820, 800);
  view.doItemsLayout();
  QApplication::processEvents();
  benchPrint("thread of 2000 resized", resized.nsecsElapsed() / 1e6);
  // The list kept its end through the resize on its own, as the page has it.
  const bool atEnd = view.verticalScrollBar()->value() == view.verticalScrollBar()->maximum();
  return model.rowCount() == kThread + kAppends && atEnd ? 0 : 1;
}
