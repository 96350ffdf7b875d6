#pragma once
#include <QPointer>
#include <QTimer>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/messenger_service.h"
#include "ui/detach.h"
#include "ui/load_state.h"
#include "ui/shown_timer.h"
#include "widgets/common/account_dialog.h"
#include "widgets/common/write_flow.h"

class Button;
class QVBoxLayout;
class TextLabel;
class Pressable;

// How often both link dialogs read the status while a link is pending; for tests (0 puts back 3 s).
void setMessengerPollMsForTests(int ms);
int messengerPollMs();

// What both link dialogs share: the status read last, the pending link request, and the poll that
// reads the status while one is pending, until it is linked or the dialog closes. The first read
// or Retry drops a poll still out, a poll waits while a read is out, and a write's outcome drops
// every read asked before it, so an old "unlinked" never undoes a newer "linked".
template <class Service, class Status, class Request>
class MessengerLinkDialog : public AccountDialog {
 public:
  bool polling() const { return m_poll.isWanted(); }
  bool waiting() const { return m_pending.has_value(); }
  std::optional<QString> error() const { return m_error; }

  // Reads the status again, as on opening and on Retry.
  void _load() {
    const int n = m_status.begin();
    m_error.reset();
    render();
    detachTask(this, [n](MessengerLinkDialog* d) { return d->doLoad(n); });
  }
  // The two writes, one at a time on the dialog's write path: a link request (which clears the
  // last error) and the unlink. Their buttons show the flow.
  void _connect() {
    if (writing()) return;
    m_error.reset();
    render();
    detachTask(this, [](MessengerLinkDialog* d) { return d->doConnect(); });
  }
  void _unlink() {
    if (writing()) return;
    detachTask(this, [](MessengerLinkDialog* d) { return d->doUnlink(); });
  }

 protected:
  // statusFailed: what the dialog says when its status cannot be read.
  MessengerLinkDialog(int maxWidth, QString statusFailed, QWidget* parent)
      : AccountDialog(maxWidth, parent), m_statusFailed(std::move(statusFailed)) {
    // A read still out (the first, Retry, or a poll that hangs) answers first: a tick sends nothing
    // meanwhile, and a hung read ends at its time limit.
    m_poll.poll(m_status, [this] { detachTask(this, [](MessengerLinkDialog* d) { return d->doPoll(); }); });
    m_writes = new WriteFlow(this);
    m_writes->checksWhenRead(m_status);
    QObject::connect(m_writes, &WriteFlow::changed, this, [this] { render(); });
  }
  virtual void render() = 0;
  virtual QCoro::Task<> doConnect() = 0;
  virtual QCoro::Task<> doUnlink() = 0;
  bool writing() const { return m_writes->isBusy(); }
  bool connecting() const { return m_writes->inFlight(QStringLiteral("connect")); }
  bool unlinking() const { return m_writes->inFlight(QStringLiteral("unlink")); }

  // A link request on the write path. A lost answer leaves no link to open, and asking again only
  // makes a newer one: it says what a failure says.
  QCoro::Task<std::optional<Request>> requestLink(const QString& failed) {
    WriteFlow::Write<std::optional<Request>> w;
    w.item = QStringLiteral("connect");
    w.send = []() -> QCoro::Task<std::optional<Request>> { co_return co_await Service().generateLink(); };
    w.texts = {.refused = failed, .unknown = failed};
    w.tell = WriteFlow::Tell::Caller;
    const auto ended = co_await m_writes->run(std::move(w));
    const std::optional<Request>* answered = ended ? ended->accepted() : nullptr;
    if (!answered) co_return std::nullopt;
    co_return *answered;
  }
  // The unlink on the write path, settled after a lost answer by the status read again: unlinked
  // there is done, still linked is its refusal (`failed`). Nothing when nothing was sent or the
  // dialog went away.
  QCoro::Task<std::optional<WriteFlow::Ended<std::optional<QString>>>> unlinkWrite(const QString& mayHave,
                                                                                    const QString& failed) {
    WriteFlow::Write<std::optional<QString>> w;
    w.item = QStringLiteral("unlink");
    w.send = []() -> QCoro::Task<std::optional<QString>> { co_return co_await Service().unlink(); };
    w.landed = []() -> QCoro::Task<std::optional<bool>> {
      const std::optional<Status> status = co_await Service().status();
      if (!status) co_return std::nullopt;
      co_return !status->isLinked();
    };
    w.texts = {.refused = QStringLiteral("Connection error."), .unknown = mayHave, .notLanded = failed};
    w.tell = WriteFlow::Tell::Caller;
    co_return co_await m_writes->run(std::move(w));
  }

  void _startPolling() {
    m_poll.stop();
    m_poll.start(messengerPollMs());
  }
  // A write's outcome: newer than any read still on its way, which is dropped when it answers.
  void takeStatus(const Status& status) {
    if (m_status.succeedWrite(m_status.beginWrite(), status)) settle(status);
  }
  // The status shown: null until one has been read or written.
  const Status* shownStatus() const { return m_status.lastValue(); }

  Service m_service;
  // The status read last (or a write's outcome): loading while the first read or Retry runs.
  LoadState<Status> m_status;
  std::optional<Request> m_pending;
  // The dialog's line: why the status could not be read, or what a write said; a new read or link
  // request clears it.
  std::optional<QString> m_error;
  WriteFlow* m_writes = nullptr;
  ShownTimer m_poll{this, 0};

 private:
  // A status that is linked ends the wait.
  void settle(const Status& status) {
    if (!status.isLinked()) return;
    m_poll.stop();
    m_pending.reset();
  }

  QCoro::Task<> doLoad(int n) {
    QPointer self(this);
    const std::optional<Status> answer = co_await m_service.status();
    // A newer read, or a write's outcome, stands in this one's place.
    if (!self || !m_status.isCurrent(n)) co_return;
    if (answer) {
      m_status.succeed(*answer);
      settle(*answer);
    } else {
      // A status read before stays.
      m_status.fail(m_statusFailed);
      m_error = m_statusFailed;
    }
    render();
  }

  QCoro::Task<> doPoll() {
    QPointer self(this);
    const int n = m_status.beginQuiet();
    const std::optional<Status> answer = co_await m_service.status();
    if (!self || !m_status.isCurrent(n)) co_return;
    if (!answer) {
      m_status.endQuiet();  // a failed poll changes nothing
      co_return;
    }
    m_status.succeed(*answer);
    settle(*answer);
    render();
  }

  const QString m_statusFailed;
};

// Links the account's Telegram chat: a link request opens the bot through an https address, then
// the status is read every 3 s until it is linked or the dialog closes. Unlinking is immediate.
class TelegramDialog : public MessengerLinkDialog<TelegramService, TelegramLinkStatus, TelegramLinkRequest> {
  Q_OBJECT
 public:
  explicit TelegramDialog(QWidget* parent = nullptr);
  // An unlink whose answer never came and whose status could not be read again.
  static inline const QString kMayHaveUnlinked =
      QStringLiteral("Telegram may have been unlinked. Check the status before unlinking again.");

  enum class View { loading, failed, linked, notLinked };
  View view() const;

 private:
  QCoro::Task<> doConnect() override;
  QCoro::Task<> doUnlink() override;
  void render() override;

  QVBoxLayout* m_views;
  QWidget* m_loadingView;
  QWidget* m_failedView;
  TextLabel* m_failedText;
  QWidget* m_linkedView;
  TextLabel* m_connectedAs;
  Button* m_unlinkButton;
  QWidget* m_notLinkedView;
  QWidget* m_waitingBox;
  Button* m_connectButton;
};

// Links a WhatsApp number: a one-time code that the user sends as "/link CODE" from the phone,
// then the status is read every 3 s until it is linked or the dialog closes.
class WhatsAppDialog : public MessengerLinkDialog<WhatsAppService, WhatsAppLinkStatus, WhatsAppLinkRequest> {
  Q_OBJECT
 public:
  static inline const QColor kGreen = QColor(0xFF25D366u);
  explicit WhatsAppDialog(QWidget* parent = nullptr);
  static inline const QString kMayHaveUnlinked =
      QStringLiteral("WhatsApp may have been unlinked. Check the status before unlinking again.");
  static inline const QString kLinkFailed = QStringLiteral("Could not create a WhatsApp link code.");

  bool loading() const { return m_status.isLoading(); }
  bool busy() const { return writing(); }
  std::optional<WhatsAppLinkStatus> status() const;
  // "/link " and the pending code; empty without one.
  QString linkMessage() const;

 private:
  QCoro::Task<> doConnect() override;
  QCoro::Task<> doUnlink() override;
  void render() override;

  QWidget* m_spinner;
  QWidget* m_content;
  QWidget* m_connectedBox;
  TextLabel* m_connectedNumber;
  QWidget* m_invitation;
  TextLabel* m_intro;
  TextLabel* m_number;
  QWidget* m_codeView;
  Pressable* m_codeBox;
  TextLabel* m_codeText;
  TextLabel* m_instruction;
  TextLabel* m_errorLine;
  Button* m_unlinkButton;
  Button* m_createButton;
};

// Open the dialogs over context; each completes when its dialog closes.
QCoro::Task<> showTelegramDialog(QWidget* context);
QCoro::Task<> showWhatsAppDialog(QWidget* context);
