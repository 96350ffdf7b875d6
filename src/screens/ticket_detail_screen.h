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
#include "widgets/page.h"

class Button;
class Chip;
class ElidedLabel;
class PageHeaderAction;
class QHBoxLayout;
class QListView;
class QStackedWidget;
class TextArea;
class TextLabel;
class TicketMessageDelegate;
class TicketThreadModel;

// One support ticket as a conversation: the thread, a reply bar, the live indicator, the line that
// says support is typing, and the close action. While shown it keeps the ticket's chat
// connection: replies go over it while it is connected and by request otherwise, and the support
// team's messages, status changes and typing arrive over it without a reload.
class TicketDetailScreen : public Page {
  Q_OBJECT
 public:
  static constexpr int kTypingLineMs = 3000;
  static inline const QString kReplyMayHaveGone =
      QStringLiteral("Your reply may have been sent. Check the conversation before sending it again.");

  explicit TicketDetailScreen(QString id, QWidget* parent = nullptr);
  ~TicketDetailScreen() override;

  // The clock the typing throttle reads, and how long the typing line stays; both for tests
  // (an empty function and 0 put them back).
  static void setClockForTests(std::function<QDateTime()> now);
  static void setTypingLineMsForTests(int ms);

  const QString& ticketId() const { return m_id; }
  const std::optional<Ticket>& ticket() const { return m_ticket; }
  bool loading() const { return m_loading; }
  bool sending() const { return m_sending; }
  std::optional<QString> error() const { return m_error; }
  bool supportTyping() const { return m_supportTyping; }
  int typingRemainingMs() const { return m_typingTimer.isActive() ? m_typingTimer.remainingTime() : -1; }
  TicketChatConnection* chat() const { return m_chat.get(); }
  TextArea* replyField() const { return m_reply; }
  QListView* thread() const { return m_list; }
  TicketThreadModel* threadModel() const { return m_model; }

  void _load();
  void _send();
  void _close();
  void _onTyping();
  void _onChatEvent(const ChatEvent& event);

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QCoro::Task<> doLoad(int generation);
  QCoro::Task<> doSend(QString text);
  QCoro::Task<> doClose();
  void setTicket(const Ticket& ticket);
  void setTyping(bool on);
  void clearReply();
  void _scrollToBottom();
  void render();
  QWidget* buildTopBar();
  QWidget* buildReplyBar();

  QString m_id;
  SupportService m_service;
  std::optional<Ticket> m_ticket;
  bool m_loading = true;
  bool m_sending = false;
  bool m_closing = false;  // one close at a time
  std::optional<QString> m_error;
  std::unique_ptr<TicketChatConnection> m_chat;
  bool m_supportTyping = false;
  QTimer m_typingTimer;
  QDateTime m_lastTypingSent = QDateTime::fromMSecsSinceEpoch(0);  // the first keystroke signals at once
  // A reply whose answer was lost: kept in the field until a reload shows it in the thread.
  std::optional<QString> m_lostReply;
  int m_generation = 0;

  ElidedLabel* m_title;
  QWidget* m_subRow;
  QHBoxLayout* m_subLay;
  Chip* m_pill = nullptr;
  TextLabel* m_shortId;
  QWidget* m_liveDot;
  TextLabel* m_liveText;
  PageHeaderAction* m_closeAction;
  QStackedWidget* m_stack;
  QWidget* m_spinnerView;
  QWidget* m_errorView;
  TextLabel* m_errorText;
  QListView* m_list;
  TicketThreadModel* m_model;
  TicketMessageDelegate* m_delegate;
  QWidget* m_typingLine;
  QWidget* m_replyBar;
  TextArea* m_reply;
  Button* m_sendButton;
  QWidget* m_closedBand;
};
