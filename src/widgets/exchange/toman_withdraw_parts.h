#pragma once
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <QPointer>
#include <functional>

#include "services/api_call.h"
#include "services/exchange_service.h"
#include "services/json_read.h"
#include "ui/server_text.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "widgets/exchange/funding_selectors.h"
#include "widgets/exchange/toman_withdraw_card.h"

// What the toman withdrawal card's plain and fast withdrawals share: its texts and how a
// withdrawal request ended.
namespace TomanWithdrawParts {

inline const QString kTomanSymbol = QStringLiteral("USDTTMN");
inline const QString kTomanStillProcessing = QStringLiteral("Still processing. Check your withdrawal history.");
// "شبا" between isolates, so that the right-to-left word keeps its place in the English sentence.
inline const QString kTomanNoAccount = QString::fromUtf8(
    "No verified bank account is registered on your exchange profile. Add and verify a \u2068شبا\u2069 in Wallex "
    "first \u2014 for safety it cannot be added from here.");

// The card's writes, one of each at a time: the plain and the fast withdrawal and the recovery.
inline const QString kPlain = QStringLiteral("plain");
inline const QString kFast = QStringLiteral("fast");
inline const QString kRecover = QStringLiteral("recover");

// A withdrawal request whose accepted reply cannot be read ends as a receipt that says so: only
// an accepted reply is read, so the withdrawal went out and is never taken for a lost answer to
// check or for a refusal.
template <class T>
QCoro::Task<ReadPair<T>> tomanSend(QCoro::Task<ReadPair<T>> request) {
  try {
    co_return co_await std::move(request);
  } catch (const ReplyParseError&) {
  }
  T unread;
  unread.receiptUnread = true;
  co_return ReadPair<T>{unread, std::nullopt};
}

}  // namespace TomanWithdrawParts

template <class T>
QCoro::Task<bool> TomanWithdrawCard::withdraw(QString item, std::function<QCoro::Task<ReadPair<T>>()> send,
                                              QString refused, std::function<void(const QString&, bool)> say,
                                              std::function<void(const T*)> sent) {
  QPointer<TomanWithdrawCard> self(this);
  WriteFlow::Write<ReadPair<T>> w;
  w.item = item;
  w.send = [send] { return TomanWithdrawParts::tomanSend(send()); };
  w.texts = fundingWriteTexts({}, refused);
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return false;
  switch (ended->outcome) {
    case WriteFlow::Outcome::Done: {
      const ReadPair<T>* answer = ended->accepted();
      const T* receipt = answer && answer->first && !answer->first->receiptUnread ? &*answer->first : nullptr;
      sent(receipt);
      if (!receipt) say(kFundingSentUnreadable, true);
      break;
    }
    case WriteFlow::Outcome::Unknown:
      say(ended->text, true);
      break;
    case WriteFlow::Outcome::NotDone:
      say(ended->text, false);
      if (ended->answer) AppToast::error(ended->text);
      co_return false;
  }
  co_return true;
}

namespace TomanWithdrawParts {

inline QString tomanStatusText(const QString& status) { return isolatedRun(QString(status).replace('_', ' ')); }

}  // namespace TomanWithdrawParts
