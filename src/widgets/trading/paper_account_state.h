#pragma once
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "ui/load_state.h"

class QObject;
class WriteFlow;

// What the paper account's cards share: the connection, its client and the account's figures.
// Loads of the figures overlap (the first one and the one after a reset or a transfer); only the
// latest one's answer counts. A load that fails keeps the figures shown; with none shown yet it
// leaves the figures failed, which the cards draw as a failure, never as zeros.
class PaperAccountState {
 public:
  // failedText is what a failed read of the figures says, in the card's own words.
  explicit PaperAccountState(ExchangeConnection connection, QString failedText = kFiguresFailed)
      : m_connection(std::move(connection)), m_failedText(std::move(failedText)) {}

  // An amount of the paper account in dollars with two decimals, as both cards write it.
  // Dollars with cents, grouped as every other money figure beside them ("$9,994.06").
  static QString money(double usd);
  // The same for a figure the answer may lack: "—" when there is none.
  static QString money(std::optional<double> usd);
  static inline const QString kFiguresFailed = QStringLiteral("Could not load your paper wallets.");

  const QString& connectionId() const { return m_connection.id; }
  ExchangeService& service() { return m_service; }
  const LoadState<PaperStats>& figures() const { return m_stats; }
  // The figures last read, kept while a reload runs or after one failed.
  std::optional<PaperStats> stats() const {
    const PaperStats* s = m_stats.lastValue();
    return s ? std::optional<PaperStats>(*s) : std::nullopt;
  }
  bool isLoading() const { return m_stats.isLoading(); }

  // Loads the figures and calls render once this load is the latest to answer. owner holds this
  // object: nothing is touched after it is gone. A quiet load leaves the state as it is until the
  // answer comes.
  // Answers whether this load's figures were taken in.
  // afresh (Retry) renders once the read is out, so the spinner shows again at once.
  QCoro::Task<bool> load(QObject* owner, std::function<void()> render, bool quiet = false, bool afresh = false);

  // How a card's write of the account ended. Lost: it was sent and its answer lost, so the back
  // end may have carried it out and only the figures read again tell. Failed: it failed without
  // an answer and changed nothing.
  enum class WriteEnd { Done, Refused, Lost, Failed };
  // A card's part in a write: its write path (which holds it), its error (the card's own member),
  // how it draws them, and how it reads the figures again (answering whether they were read).
  // owner holds them: nothing is touched after it is gone.
  struct WriteCard {
    QObject* owner;
    WriteFlow* flow;
    std::optional<QString>* error;
    std::function<void()> render;
    std::function<QCoro::Task<bool>()> reload;
  };
  struct Settled {
    WriteEnd end;
    bool figuresRead;  // the figures were read again after it
  };
  // Sends a card's write (which answers the refusal text or nothing) on the card's write path and
  // shows how it ended. A refusal or a failure shows its text and frees the card at once. A lost
  // answer shows lostText and keeps the card held while the figures are read again (within the
  // path's limit), so the same write cannot be sent twice against figures from before it; success
  // reads them again too. landed runs with the end (Lost or Done) before that read on success.
  // Answers the end once the card is settled, or nothing when the card went meanwhile.
  static QCoro::Task<std::optional<Settled>> settle(WriteCard card,
                                                    std::function<QCoro::Task<std::optional<QString>>()> send,
                                                    QString lostText, std::function<void(WriteEnd)> landed);
 private:
  // A lost write's confirming step: says lostText and reads the figures again while the card is
  // held; it cannot tell whether the write landed. Its values are its own: it may outlive the card.
  static QCoro::Task<std::optional<bool>> readAgain(QPointer<QObject> self, WriteCard card, QString lostText,
                                                    std::shared_ptr<bool> figuresRead);

  ExchangeConnection m_connection;
  QString m_failedText;
  ExchangeService m_service;
  LoadState<PaperStats> m_stats;
};
