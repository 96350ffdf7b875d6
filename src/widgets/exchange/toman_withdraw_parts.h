#pragma once
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include "services/api_call.h"
#include "services/exchange_service.h"
#include "services/json_read.h"
#include "ui/server_text.h"

// What the toman withdrawal card's plain and fast withdrawals share: its texts and how a
// withdrawal request ended.
namespace TomanWithdrawParts {

inline const QString kTomanSymbol = QStringLiteral("USDTTMN");
inline const QString kTomanStillProcessing = QStringLiteral("Still processing. Check your withdrawal history.");
// "شبا" between isolates, so that the right-to-left word keeps its place in the English sentence.
inline const QString kTomanNoAccount = QString::fromUtf8(
    "No verified bank account is registered on your exchange profile. Add and verify a \u2068شبا\u2069 in Wallex "
    "first \u2014 for safety it cannot be added from here.");

// How a withdrawal request ended. A request that left but got no answer, or whose accepted reply
// could not be read, may have moved money and is never shown as a refusal.
enum class TomanOutcome { accepted, unreadable, unknown, refused, failed };

template <class T>
QCoro::Task<QPair<TomanOutcome, ReadPair<T>>> tomanSend(QCoro::Task<ReadPair<T>> request) {
  ReadPair<T> answer;
  try {
    answer = co_await std::move(request);
  } catch (const ApiCall::AnswerLost&) {
    co_return {TomanOutcome::unknown, answer};
  } catch (const ReplyParseError&) {
    // Only an accepted reply is read, so the withdrawal went out.
    co_return {TomanOutcome::unreadable, answer};
  } catch (...) {
    co_return {TomanOutcome::failed, answer};
  }
  if (!answer.first) co_return {TomanOutcome::refused, answer};
  co_return {answer.first->receiptUnread ? TomanOutcome::unreadable : TomanOutcome::accepted, answer};
}

inline bool tomanMayHaveSent(TomanOutcome o) {
  return o == TomanOutcome::accepted || o == TomanOutcome::unreadable || o == TomanOutcome::unknown;
}

inline QString tomanStatusText(const QString& status) { return serverText(QString(status).replace('_', ' ')); }

}  // namespace TomanWithdrawParts
