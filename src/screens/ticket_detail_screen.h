#pragma once
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/support_service.h"
#include "services/ticket_chat_connection.h"
#include "ui/load_state.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page.h"

class Button;
class Chip;
class ElidedLabel;
class PageHeaderAction;
class QHBoxLayout;
class LoadPane;
class QListView;
class TextArea;
class TextLabel;
class TicketMessageDelegate;
class WriteFlow;
class TicketThreadModel;

// One support ticket as a conversation: the thread, a reply bar, the live indicator, the line that
// says support is typing, and the close action. While shown it keeps the ticket's chat
// connection: replies go over it while it is connected and by request otherwise, and the support
// team's messages, status changes and typing arrive over it without a reload. A reply handed to
// the socket is pending until its echo arrives; if the socket drops first or the echo is late,
// the text goes back into the field with a notice, and leaves it again once the thread shows it.
// After a reconnect the thread is read again quietly, so what came while it was down shows.
class TicketDetailScreen : public Page {
  Q_OBJECT
 public:
  static constexpr int kTypingLineMs = 3000;
  // How long a reply handed to the socket waits for its echo before it goes back to the field.
  static constexpr int kEchoWaitMs = 5000;
  static inline const QString kReplyMayHaveGone =
      QStringLiteral("Your reply may have been sent. Check the conversation before sending it again.");

  static inline const QString kMayHaveClosed = QStringLiteral("The ticket may have been closed.");

  static inline const QString kReplyTooLong =
      QStringLiteral("Your reply is too long: a reply holds at most 5000 characters.");

  explicit TicketDetailScreen(QString id, QWidget* parent = nullptr);
  ~TicketDetailScreen() override;

  // The clock the typing throttle reads, and how long the typing line stays; both for tests
  // (an empty function and 0 put them back).
  static void setClockForTests(std::function<QDateTime()> now);
  static void setTypingLineMsForTests(int ms);
  static void setEchoWaitMsForTests(int ms);

  const QString& ticketId() const { return m_id; }
  // Null until the ticket has loaded.
  const Ticket* ticket() const { return m_ticket.lastValue(); }
  bool loading() const { return m_ticket.isLoading(); }
  bool sending() const;
  bool closing() const;
  std::optional<QString> error() const {
    return m_ticket.isFailed() ? std::optional<QString>(m_ticket.error()) : std::nullopt;
  }
  bool supportTyping() const { return m_supportTyping; }
  int typingRemainingMs() const { return m_typingTimer.isActive() ? m_typingTimer.remainingTime() : -1; }
  TicketChatConnection* chat() const { return m_chat.get(); }
  TextArea* replyField() const { return m_reply; }
  QListView* thread() const { return m_list; }
  TicketThreadModel* threadModel() const { return m_model; }
  // Replies handed to the socket whose echo has not come yet.
  int pendingReplies() const { return int(m_pending.size()); }

  void _load();
  void _send();
  void _close();
  void _onTyping();
  void _onChatEvent(const ChatEvent& event);

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // A reply sent, and how often the user's own messages held its text when it went: it is in the
  // thread once they hold it more often. The thread's messages are matched against its comparable
  // form (UserText::comparable): the reader cleans what the user typed. Counted from a thread with
  // messages left out, the count may be short (one of them may hold the text), so a later thread
  // that holds it more often does not prove the reply arrived.
  struct OutReply {
    QString text;
    QString match;
    int seenBefore = 0;
    bool countedWhole = true;
  };

  QCoro::Task<> doLoad(int generation, bool quiet);
  void _loadQuietly();
  QCoro::Task<> doSend(QString text);
  QCoro::Task<> doClose();
  // Whether the ticket read again is closed (the ticket goes to read); nothing when it cannot be read.
  static QCoro::Task<std::optional<bool>> _closedNow(QString ticketId, std::shared_ptr<std::optional<Ticket>> read);
  void setTicket(const Ticket& ticket);
  // What a write answered: newer than any read sent before it, which is dropped.
  void setWritten(const Ticket& ticket);
  void setTyping(bool on);
  void clearReply();
  void setReplyQuietly(const QString& text);
  OutReply outReply(const QString& text) const;
  bool inThread(const OutReply& r) const;
  static bool holds(const Ticket& ticket, const OutReply& r);
  // Whether the thread read again holds the reply (the thread goes to read); nothing when it
  // cannot be read or cannot tell (a message left out of either thread may be the reply, or an
  // older one of the same text).
  static QCoro::Task<std::optional<bool>> _replyArrived(QString ticketId, OutReply out,
                                                        std::shared_ptr<std::optional<Ticket>> read);
  void returnPending();
  void settleReplies();
  void _scrollToBottom();
  void render();
  QWidget* buildTopBar();
  QWidget* buildReplyBar();

  QString m_id;
  SupportService m_service;
  LoadState<Ticket> m_ticket;
  WriteFlow* m_writes = nullptr;  // a reply sent by request, and the close
  std::unique_ptr<TicketChatConnection> m_chat;
  bool m_supportTyping = false;
  bool m_replyFocused = false;  // the reply field took the focus once, when it first showed
  QTimer m_typingTimer;
  QDateTime m_lastTypingSent = QDateTime::fromMSecsSinceEpoch(0);  // the first keystroke signals at once
  QList<OutReply> m_pending;  // handed to the socket, waiting for the echo
  QTimer m_echoTimer;
  // Replies that may have been lost: the field holds them (as m_returned, at its start) until the
  // thread shows them.
  QList<OutReply> m_lost;
  QString m_returned;

  ElidedLabel* m_title;
  QWidget* m_subRow;
  QHBoxLayout* m_subLay;
  Chip* m_pill = nullptr;
  TextLabel* m_shortId;
  QWidget* m_liveDot;
  TextLabel* m_liveText;
  PageHeaderAction* m_closeAction;
  LoadPane* m_pane;
  LoadViews::LeftOutLine m_leftOut;  // the messages the thread shown could not read
  QListView* m_list;
  TicketThreadModel* m_model;
  TicketMessageDelegate* m_delegate;
  QWidget* m_typingLine;
  QWidget* m_replyBar;
  TextArea* m_reply;
  Button* m_sendButton;
  QWidget* m_closedBand;
};
