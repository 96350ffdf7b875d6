#pragma once
#include <QList>
#include <QPair>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/load_views.h"
#include "widgets/trading/paper_account_state.h"

#include <QWidget>

class Button;
class ElidedLabel;
class GlyphView;
class QBoxLayout;
class QVBoxLayout;
class TextField;
class TextLabel;
class WrapRow;
class WriteFlow;

// The paper account's two wallets (spot, and futures with its posted margin), how the USDT is
// split between them, and a form that moves USDT from one to the other. After a transfer it
// reloads its own figures and then calls onChanged.
// Kept by the overview while other sections show, it reads its figures again quietly when shown
// again: a trade or a reset there moves the wallets.
class PaperWalletsCard : public QWidget, public QuietRefresh {
  Q_OBJECT
 public:
  PaperWalletsCard(const ExchangeConnection& connection, std::function<void()> onChanged, QWidget* parent = nullptr);
  PaperWalletsCard(const ExchangeConnection& connection, QList<ExchangeHolding> holdings,
                   std::function<void()> onChanged, QWidget* parent = nullptr);
  // The host's fresh holdings after one of its reloads; the card keeps its own state.
  void setHoldings(QList<ExchangeHolding> holdings);
  void refreshQuietly() override;
  static inline const QString kStale =
      QStringLiteral("The wallet balances could not be refreshed. These are from before.");

  // The holdings other than USDT (in any letter case) with a total above 0, by value, highest first.
  static QList<ExchangeHolding> otherSpotAssets(const QList<ExchangeHolding>& holdings);
  // "+2 more" for seven other assets; empty for five or fewer.
  static QString moreText(int otherCount);
  // A holding's amount: 4 decimals from 1, else 6.
  // The total of money rows as shown: each part rounded to the cent, then added.
  static double shownSum(const QList<double>& amounts);
  // A wallet's total; " (partial)" after it when a figure it needed came without a value.
  static QString partialTotal(double shown, bool partial);
  static QString assetAmount(double total);
  // What MAX writes: the free amount cut (not rounded) to cents, so it never exceeds what is free.
  static QString maxAmountText(double free);
  // The transfer's check of the typed text against the source wallet's free amount (nothing: the
  // answer gave none the card could read): the error text, or nothing when the amount can be sent.
  // Without a free amount read nothing is sent: any check against a guess could pass an amount the
  // wallet does not hold.
  static std::optional<QString> transferError(const QString& text, std::optional<double> free);
  // The amount typed, its thousands separators gone ("1,500.5"); 0 for no number, nothing for a ","
  // that separates no thousands ("1,5"), which read without it would be another amount.
  static std::optional<double> transferAmount(const QString& text);
  static inline const QString kFreeNotRead =
      QStringLiteral("The free amount in that wallet could not be read. Reload the balances and try again.");
  // The split's shares of the total as whole percentages, each rounded on its own.
  static QPair<int, int> splitShares(double spot, double futures);
  // The bar's segment weights (1..1000); a segment that is not drawn has none.
  struct SplitWeights {
    std::optional<int> spot;
    std::optional<int> futures;
  };
  static SplitWeights splitWeights(double spot, double futures);

  bool isLoading() const { return m_paper.isLoading(); }
  bool isBusy() const;
  bool toFutures() const { return m_toFutures; }
  std::optional<QString> error() const { return m_error; }
  // The source wallet's free amount; nothing before the figures loaded or when they lacked it.
  std::optional<double> sourceFree() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void build();
  void render();
  void relayout();
  void _load();
  // Answers whether the figures were read; afresh (Retry) shows the spinner at once.
  QCoro::Task<bool> doLoad(bool quiet = false, bool afresh = false);
  void _transfer();
  QCoro::Task<> doTransfer(double amount, bool toFutures);
  void _flip();
  void _max();
  void setError(std::optional<QString> error);
  // An edit, a swap or MAX clears a check's message, not the warning of an unknown outcome.
  void clearCheck();
  QWidget* _walletShell(char16_t icon, const QString& title, TextLabel** total, QVBoxLayout** rows,
                        const QString& name);
  // One line of a wallet: a label and its figure, or a hint under them.
  struct WalletLine {
    QString key;
    QString label;  // the hint's text for a hint
    QString value;
    bool strong = false;
    bool hint = false;
  };
  class WalletLineView;
  // The wallet's lines changed in place: a reload with the same figures moves and repaints nothing.
  void showLines(KeyedRows<WalletLineView>& rows, QVBoxLayout* layout, QWidget* shell, const QList<WalletLine>& lines);

  QList<ExchangeHolding> m_holdings;
  std::function<void()> m_onChanged;
  PaperAccountState m_paper;
  WriteFlow* m_writes = nullptr;
  bool m_toFutures = true;
  std::optional<QString> m_error;
  // A transfer may have gone through: its warning stays until the balances are read again.
  bool m_outcomeUnknown = false;

  LoadPane* m_pane;  // the wallets and the transfer, or the spinner, or the failure with Retry
  QWidget* m_stale;  // over balances a refresh could not read again, with Retry
  QWidget* m_body;
  QBoxLayout* m_walletsRow;
  QWidget* m_spot;
  QWidget* m_futures;
  TextLabel* m_spotTotal;
  TextLabel* m_futuresTotal;
  QVBoxLayout* m_spotRows;
  QVBoxLayout* m_futuresRows;
  KeyedRows<WalletLineView> m_spotLines;
  KeyedRows<WalletLineView> m_futuresLines;
  std::optional<bool> m_maxLive;  // MAX drawn live (something to move) or faded
  QString m_formShape;             // what the form held when it was last laid out
  QWidget* m_transferPanel;
  QBoxLayout* m_transferRow;
  QWidget* m_formColumn;
  WrapRow* m_form;
  Button* m_direction;
  TextField* m_amount;
  Button* m_maxButton;
  Button* m_move;
  TextLabel* m_avail;
  QWidget* m_errorRow;
  TextLabel* m_errorLabel;
  QWidget* m_split;
  TextLabel* m_splitEmpty;
  WrapRow* m_legend;
  TextLabel* m_spotLegend;
  TextLabel* m_futuresLegend;
  class SplitBar;
  SplitBar* m_bar;
};
