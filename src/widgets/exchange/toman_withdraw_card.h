#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "ui/shown_timer.h"
#include "services/exchange_service.h"
#include "services/number_text.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/surface_card.h"

class Button;
class QTimer;

class QVBoxLayout;
class Spinner;
class TextField;
class TextLabel;
class WrapRow;
class FundingSelectField;
class LoadPane;
class GlyphView;
class TomanNotice;

// Sends toman from the exchange account to one of the user's verified bank accounts, and holds
// the fast withdrawal, in which the back end sells USDT for toman and sends it to the same
// account while the card follows the operation (a status poll 3 s after each answer, at most 60
// a run) and offers a recovery. Each withdrawal runs one attempt at a time, from the press
// through the confirmation to the answer; a sent withdrawal never shows as a failure.
// Kept by the overview while other sections show, it reads the balance and the accounts again when
// shown again (a withdrawal made elsewhere would leave a MAX that the exchange refuses).
class TomanWithdrawCard : public SurfaceCard, public QuietRefresh {
  Q_OBJECT
 public:
  static constexpr int kPollMs = 3000;
  static constexpr int kMaxPolls = 60;
  static constexpr int kQuoteDebounceMs = 350;

  TomanWithdrawCard(const QString& connectionId, QList<ExchangeHolding> holdings, std::function<void()> onChanged,
                    QWidget* parent = nullptr);
  ~TomanWithdrawCard() override;

  void setHoldings(QList<ExchangeHolding> holdings);
  // The accounts and the balance read again behind the form: no spinner, and a failure keeps what
  // is shown.
  void refreshQuietly() override;

  // ---- figures
  // A toman amount: rounded half away from zero, grouped in threes ("1,234,568", "-2,500").
  static QString _money(double x);
  // A USDT amount: six decimals, trailing zeros and point removed ("12.5", "3").
  static QString _usdtMoney(double x);
  // Rounded toward zero at `decimals`, so that a MAX never asks for more than is there.
  static double _floorTo(double x, int decimals);
  double _available() const;
  double _maxWithdrawable() const { return _available() > 0 ? _available() : 0; }
  // The typed amounts: 0 for none, one too large, or one whose "," separates no thousands.
  double _amount() const;
  double _fastUsdtAmount() const;
  // A typed amount read by the one rule for its thousands separators.
  static NumberText::Typed typedFigure(const QString& text);
  double _usdtAvailable() const;
  // (buy − sell) ÷ buy × 100 of the quote; 0 without one or for a one-price quote.
  double _impact() const;
  bool _impactHigh() const { return _impact() > 1; }
  bool _fastSlippageWarning() const;
  QString _bankPrefKey() const { return "fast_withdraw_bank_" + m_connectionId; }
  QString _amountPrefKey() const { return "fast_withdraw_usdt_" + m_connectionId; }

  // ---- actions
  QCoro::Task<> _loadAccounts();
  QCoro::Task<> _confirmAndSubmit();
  QCoro::Task<> _openAccountPicker();
  void selectAccount(const BankAccount& account);
  void _scheduleFastQuote();
  QCoro::Task<> _confirmFastWithdraw();
  void _startFastStatusPolling(const QString& operationId);
  QCoro::Task<> _recoverFastWithdraw();
  QCoro::Task<> _loadFastHistory();
  void _loadFastPreferences();
  void _saveFastPreferences();

  // ---- state, for the overview and tests
  // The accounts shown: none while a load that is not quiet runs or when it failed.
  const QList<BankAccount>* accounts() const;
  const std::optional<BankAccount>& selected() const { return m_selected; }
  bool isLoadingAccounts() const { return m_accounts.isLoading(); }
  // The failure shown in place of the form.
  std::optional<QString> loadError() const;
  // The line over accounts kept from before a read that failed: the back end's reason, then what
  // that means for the form.
  static QString staleText(const QString& reason);
  const std::optional<QString>& error() const { return m_error; }
  bool errorIsWarning() const { return m_errorWarning; }
  const std::optional<QString>& fastError() const { return m_fastError; }
  bool fastErrorIsWarning() const { return m_fastErrorWarning; }
  bool isSubmitting() const;
  bool isFastSubmitting() const;
  // From a change of the amount until the quote for it is read (or could not be).
  bool isQuoteLoading() const;
  bool isRecovering() const;
  std::optional<OrderBook> fastQuote() const { return quote() ? std::optional<OrderBook>(*quote()) : std::nullopt; }
  const std::optional<FastTomanWithdrawStatus>& fastStatus() const { return m_fastStatus; }
  std::optional<JsonRead::Rows<FastTomanWithdrawHistoryEntry>> fastHistory() const;
  int pollCount() const { return m_pollCount; }
  bool isPolling() const;
  ShownTimer* statusTimer() const { return m_statusTimer; }
  QTimer* quoteDebounce() const { return m_quoteDebounce; }
  TextField* amountField() const { return m_amountField; }
  TextField* usdtField() const { return m_usdtField; }

 private:
  void render();
  void renderFast();
  void buildForm(QVBoxLayout* col);
  void buildFast(QVBoxLayout* col);
  QCoro::Task<> runFastQuote();
  QCoro::Task<> doLoadAccounts(bool quiet);
  QCoro::Task<> pollOnce(quint64 run, QString operationId);
  void _restoreSavedBank();
  void setFastError(std::optional<QString> text, bool warning = false);
  void afterFastSent();
  // After a withdrawal that may have moved money: the host and the balances read again.
  void afterWithdrawal();
  // A withdrawal (item) on the write path, told the card's way: sent gets the receipt of one the
  // exchange accepted (nothing when its answer could not be read or the read again found it: it went
  // out all the same), say shows the card's line (text, whether it is a warning that stays). The
  // balances are read again unless nothing happened; false then.
  template <class T>
  QCoro::Task<bool> withdraw(QString item, std::function<QCoro::Task<ReadPair<T>>()> send, QString refused,
                             std::function<void(const QString&, bool)> say, std::function<void(const T*)> sent);

  QString m_connectionId;
  QList<ExchangeHolding> m_holdings;
  std::function<void()> m_onChanged;

  // The bank accounts and the Toman balance; a load that is not quiet starts over with the spinner,
  // and loads overlap (a plain and a fast withdrawal may end close together): the latest counts.
  LoadState<TomanWithdrawInfo> m_accounts;
  std::optional<BankAccount> m_selected;
  double m_tomanBalance = 0;
  // The plain and the fast withdrawal and the recovery, each one at a time; they may overlap.
  class WriteFlow* m_writes = nullptr;
  // A confirmation is open (plain, fast): a second press asks nothing more.
  bool m_confirmingPlain = false;
  bool m_confirmingFast = false;
  // The line that says the accounts and balance shown are from before a quiet read that failed.
  QWidget* m_staleLine;
  class TextLabel* m_staleText;
  std::optional<QString> m_error;
  bool m_errorWarning = false;
  std::optional<QString> m_fastError;
  bool m_fastErrorWarning = false;
  // The fast withdrawal's quote: only the latest read may draw, as the amount has changed since.
  LoadState<OrderBook> m_quote;
  const OrderBook* quote() const { return m_quote.lastValue(); }
  std::optional<FastTomanWithdrawStatus> m_fastStatus;
  // Loads overlap (after a start and after the end of its run); only the latest one counts. A
  // failed one hides the list.
  LoadState<JsonRead::Rows<FastTomanWithdrawHistoryEntry>> m_fastHistory;
  // The status poll's run: a run ended or replaced stops its later turns (not an answer order).
  quint64 m_pollRun = 0;
  int m_pollCount = 0;
  // The operation whose status could not be read: Retry follows it again.
  QString m_resumeOperation;
  QString m_pollOperation;

  QTimer* m_quoteDebounce;
  ShownTimer* m_statusTimer;

  // widgets
  LoadPane* m_pane;  // the form or the no-account notice, or the spinner, or the failure
  TomanNotice* m_notice;
  QWidget* m_form;
  FundingSelectField* m_accountField;
  Button* m_max;
  TextField* m_amountField;
  WrapRow* m_chips;
  TextLabel* m_errorLabel;
  Button* m_submit;
  // fast section
  Button* m_fastMax;
  TextField* m_usdtField;
  QWidget* m_quoteLoadingRow;
  QWidget* m_quoteLines;
  TextLabel* m_estimate;
  TextLabel* m_rate;
  TextLabel* m_quoteWarning;
  QWidget* m_statusPanel;
  QWidget* m_fastErrorRow;
  TextLabel* m_fastErrorLabel;
  Button* m_retry;
  Button* m_fastSubmit;
  QWidget* m_historyPanel;
  QVBoxLayout* m_statusLayout;
  GlyphView* m_statusIcon;
  TextLabel* m_statusText;
  Spinner* m_statusSpinner;
  TextLabel* m_statusError;
  Button* m_recover;
  QVBoxLayout* m_historyLayout;
};
