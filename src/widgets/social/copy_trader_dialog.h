#pragma once
#include "ui/load_state.h"
#include "widgets/common/load_views.h"
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/copy_trading_service.h"
#include "widgets/common/account_dialog.h"

struct InputFilter;
class Button;
class CheckRow;
class QVBoxLayout;
class TextField;
class TextLabel;
class WriteFlow;

// Starts copying one leader with real money: which of the user's eligible connections places the
// mirrored trades, the most to use on one trade in USD, and the user's consent. Closes with true
// once copying has started, false on its own Cancel or Close, nothing when dismissed.
class CopyTraderDialog : public AccountDialog {
  Q_OBJECT
 public:
  explicit CopyTraderDialog(QString username, QWidget* parent = nullptr);

  // What a start whose answer never came says: copying with real money may have begun.
  static const QString kMayHaveStarted;
  static const QString kChooseAccount;
  static const QString kEnterMaximum;

  // What the amount field takes: digits and one decimal point, a paste whole or not at all.
  static InputFilter amountFilter();
  // The amount as typed: trimmed and read as a decimal the field could hold; anything else is 0.
  static double _amount(const QString& text);
  // What stops a start, or nothing: first the choice of account, then the amount.
  static std::optional<QString> _check(const std::optional<QString>& selectedId, const QString& amountText);

  const QString& username() const { return m_username; }
  static inline const QString kConnectionsFailed = QStringLiteral("Could not load your exchange accounts.");

  bool isLoading() const { return m_connections.isLoading(); }
  // The accounts could not be read: the failure shows with Retry, not the "no account" notice.
  bool loadFailed() const { return !m_connections.hasValue() && m_connections.isFailed(); }
  bool isBusy() const;
  // After a start whose answer was lost: whether the copies read again hold one that was not among
  // before, of this leader on this connection with this amount; nothing when that cannot be told.
  static QCoro::Task<std::optional<bool>> _started(QString leader, QString connectionId, double maxPerTradeUsd,
                                                   std::optional<QSet<QString>> before);
  bool consent() const { return m_consent; }
  // Loaded whole, and no connection may place the trades.
  bool noAccount() const {
    return m_connections.value() && m_connections.value()->isEmpty() && m_connections.value()->whole();
  }
  const std::optional<QString>& selectedId() const { return m_selectedId; }
  const std::optional<QString>& error() const { return m_error; }

  void _select(const QString& id);
  void _setConsent(bool on);
  // One attempt at a time: ignored while one runs or before the connections are in.
  QCoro::Task<> _start();

 private:
  class ConnectionTile;

  QCoro::Task<> _load();
  void buildTiles();
  void render();

  QString m_username;
  CopyTradingService m_service;
  LoadState<JsonRead::Rows<CopyConnection>> m_connections;
  std::optional<QString> m_selectedId;
  WriteFlow* m_writes = nullptr;
  bool m_consent = false;
  // The form's line: what stops a start, or how one ended.
  std::optional<QString> m_error;
  // The subscriptions before this dialog started anything, to tell whether a start whose answer
  // was lost went through.
  std::optional<QSet<QString>> m_before;

  LoadPane* m_pane;
  QWidget* m_notice;
  QWidget* m_form;
  QVBoxLayout* m_tiles;
  LoadViews::LeftOutLine m_leftOut;  // accounts the list could not read
  QList<ConnectionTile*> m_tileList;
  TextField* m_amount;
  CheckRow* m_consentRow;
  TextLabel* m_errorLabel;
  Button* m_cancel;
  Button* m_startButton;
};

// Shows the dialog over context's window; true only when copying started. Esc and the barrier do
// nothing while a start runs.
QCoro::Task<bool> showCopyTraderDialog(QWidget* context, QString username);
