#pragma once
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/support_service.h"
#include "ui/load_state.h"
#include "widgets/common/account_dialog.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page.h"

class Button;
class Chip;
class LoadPane;
class PageHeader;
class QScrollArea;
class TextArea;
class TextField;
class QVBoxLayout;
class TextLabel;
class TicketCard;
class WriteFlow;

// The new-ticket form: subject, one of five categories and the message, both texts trimmed and
// required. Closes with true once a ticket was created, with nothing otherwise. Enter does not
// submit. A creation whose answer was lost or cannot be read is settled by the list read again: a
// new ticket with the texts sent closes the form as created; else it says it may have been opened.
class NewTicketDialog : public AccountDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 440;
  static inline const QString kMayHaveOpened =
      QStringLiteral("The ticket may have been opened. Check your tickets before sending it again.");

  // onLost runs when a creation's answer was lost, so that the list is read again.
  explicit NewTicketDialog(std::function<void()> onLost, QWidget* parent = nullptr);

  // The category keys, in the order shown.
  static const QStringList& categories();

  TextField* subjectField() const { return m_subject; }
  TextArea* messageField() const { return m_message; }
  Chip* categoryChip(const QString& key) const;
  QString category() const { return m_category; }
  bool submitting() const;
  std::optional<QString> error() const { return m_error; }

  void _submit();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QCoro::Task<> doSubmit(QString subject, QString message, QString category, QString item);
  // What a ticket's hold is kept under: what was written, as a check compares it.
  static QString ticketItem(const QString& subject, const QString& message, const QString& category);
  void render();
  // The ticket exists: say so and close with true.
  void created();
  // Whether tickets hold the one sent with this subject and message (after a lost answer).
  static bool holds(const QList<Ticket>& tickets, const QString& subject, const QString& message);

  std::function<void()> m_onLost;
  TextField* m_subject;
  TextArea* m_message;
  QList<Chip*> m_chips;
  TextLabel* m_errorLine;
  class CheckAgainRow* m_checkAgain;
  Button* m_submit;
  QString m_category = QStringLiteral("general");
  WriteFlow* m_writes = nullptr;
  // The ticket the form speaks of: the one last pressed (or, on opening, the one its fields hold).
  QString m_item;
  std::optional<QString> m_error;
};

// The signed-in user's support tickets, with "New ticket". A ticket opens its conversation; the
// list is read again on the way back and after a ticket was created, quietly: the cards stay and
// change in place, and a read that fails leaves them under a line that says so.
class SupportScreen : public Page {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 800;

  explicit SupportScreen(QWidget* parent = nullptr);

  // The tickets shown: the last list read, also while a quiet read runs or after it failed.
  const QList<Ticket>& tickets() const;
  bool loading() const { return m_tickets.isLoading(); }
  // The last read's failure, also when it left the tickets from before on screen.
  std::optional<QString> error() const;
  const LoadState<JsonRead::Rows<Ticket>>& state() const { return m_tickets; }
  Button* newButton() const { return m_newButton; }

  // Reads the list afresh: the spinner, then the list or the failure with Retry.
  void _load();
  // Reads it again with the list kept on screen (a first read still running is left to answer).
  void reload();
  void _openTicket(const Ticket& ticket);
  void _newTicket();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QCoro::Task<> doLoad(bool quiet);
  QCoro::Task<> doOpen(QString id);
  QCoro::Task<> doNewTicket();
  void render();
  TicketCard* ticketCard(QWidget* parent);

  SupportService m_service;
  LoadState<JsonRead::Rows<Ticket>> m_tickets;
  PageHeader* m_header;
  Button* m_newButton;
  QScrollArea* m_scroll;
  LoadPane* m_pane;
  QWidget* m_column;
  QVBoxLayout* m_list;
  LoadViews::LeftOutLine m_leftOut;
  QWidget* m_staleLine;
  TextLabel* m_staleText;
  QWidget* m_empty;
  KeyedRows<TicketCard> m_cards;  // by ticket id
};
