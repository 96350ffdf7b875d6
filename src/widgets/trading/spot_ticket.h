#pragma once
#include <QString>
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "widgets/trading/trade_card.h"

class WriteFlow;
class TextField;
class ElidedLabel;
class TextLabel;
class Slider;
class QLineEdit;
class Chip;
class Button;
class SpotTicketWarning;

// What the panel hands a spot ticket at every change: the market chosen, its book as last read, the
// order type and the free balance the ticket spends.
struct SpotTicketInputs {
  std::optional<Market> market;
  std::optional<OrderBook> book;
  bool limit = true;
  // The quote (buy) or base (sell) asset's free balance: 0 when the balances list none of it,
  // nothing when they could not be read or its row came without a free amount.
  std::optional<double> free;
  // The price was taken from the book while the book had stopped updating.
  bool priceFromOldBook = false;
};

// What one spot ticket derives from its inputs and its fields at every change.
struct SpotTicketFigures {
  double reference = 0;  // the side's book price, 0 without a book
  double price = 0;      // Limit: the field's number, else the reference; Market: the reference
  double free = 0;       // quote (buy) or base (sell) free balance; 0 when not read (nothing to move)
  bool freeRead = true;  // false: the balance came without a free amount the ticket could read
  double amount = 0;     // the amount field's number, else 0
  double spend = 0;      // amount × price (buy) or amount (sell)
  double sliderMax = 1;  // free, or 1 when nothing is free
  double position = 0;   // spend clamped to 0..sliderMax
  double percent = 0;    // position ÷ free × 100, 0..100; 0 when nothing is free
};

// The buy or the sell ticket of the trade panel: price (Limit only), amount, the balance slider
// with its 25/50/75/100 % presets, the total, the place button, and the order it places. The
// panel hands it the market, the book and the free balance; the order goes through the panel's
// writes, shared by both tickets, so one order runs at a time across them, and a lost answer holds
// it there (Check again, or a second send only after the user confirms it). The panel hears of an
// order that was placed or may have been, and reads its lists again.
class SpotTicket : public TradeCard {
  Q_OBJECT
 public:
  SpotTicket(QString connectionId, WriteFlow* writes, bool isBuy, QWidget* parent = nullptr);
  bool isBuy() const { return m_isBuy; }
  QLineEdit* priceEdit() const;
  QLineEdit* amountEdit() const;
  // What the panel's state gives the ticket; it redraws.
  void setInputs(SpotTicketInputs inputs);
  void refresh();
  // Another market was chosen: its price (when listed) in the price field, no amount, and no line
  // but the words of an order of this side held on it (with Check again beside them).
  void marketChosen(const Market& market);
  // A price taken from the book, in the price field.
  void takePrice(double price);

  // The side ("BUY", "SELL") of the spot order that is out on either ticket, on any market, if one is.
  std::optional<QString> placing() const;
  // What the last press brought (a refusal, an order that may have gone through), if anything.
  const std::optional<QString>& error() const { return m_error; }
  // Places the order the fields describe; one at a time across both tickets.
  void _place();
  QCoro::Task<> place();

  SpotTicketFigures figures() const;
  // The limit price's distance from the mid: nothing below 2 %, else the warning text.
  static std::optional<QString> priceWarning(double price, double mid, const QString& quote);
  // The mid the warning measures from: the book's two prices, else the side's reference.
  double warningMid(double reference) const;
  // The amount a preset (25, 50, 75 or 100 %) writes into the amount field. 100 % rounds toward
  // zero at the market's amount decimals, so it never asks for more than the balance.
  QString presetAmount(int percent) const;
  // The amount text a slider value (in the slider's unit) writes.
  QString sliderAmount(double value) const;
  // Whether the chip of `chip` percent is highlighted at this percentage (halves away from 0).
  static bool presetHighlighted(double percent, int chip);

  Chip* presetChip(int index) const { return m_presets[index]; }
  Slider* slider() const { return m_slider; }
  Button* placeButton() const { return m_place; }
  QString warningText() const;
  // "Prices may be out of date." while the price came from a book that had stopped updating.
  QString staleText() const;
  QString totalText() const;
  QString receiveText() const;
  QString availText() const;
  QString errorText() const;

 Q_SIGNALS:
  // An order was placed, or may have been (its answer was lost, or a check found it): the lists
  // that would show it, and the balances, are read again.
  void orderSent();

 private:
  void applyPreset(int percent);
  void sliderMoved(int v);
  // A check told what became of this side's order held by a lost answer (landed: it stands), on
  // the market shown or on another.
  void orderResolved(bool shown, bool landed);
  // What an order is held by: its side and its market, so a lost answer holds that market's side
  // only and an order on another market goes out as any first one.
  static QString orderItem(bool isBuy, const QString& symbol) {
    return (isBuy ? QStringLiteral("BUY ") : QStringLiteral("SELL ")) + symbol;
  }
  QString orderItem() const { return orderItem(m_isBuy, m_inputs.market ? m_inputs.market->symbol : QString()); }
  int amountDecimals() const { return m_inputs.market ? m_inputs.market->amountPrecision : 6; }
  QString quoteAsset() const { return m_inputs.market ? m_inputs.market->quoteAsset : QStringLiteral("USDT"); }
  QString baseAsset() const { return m_inputs.market ? m_inputs.market->baseAsset : QString(); }

  QString m_connection;
  WriteFlow* m_writes;
  bool m_isBuy;
  SpotTicketInputs m_inputs;
  std::optional<QString> m_error;
  bool m_refreshing = false;
  ElidedLabel* m_avail;
  QWidget* m_priceBlock;
  TextLabel* m_priceCaption;
  TextField* m_price;
  SpotTicketWarning* m_warning;
  SpotTicketWarning* m_stale;
  TextLabel* m_amountCaption;
  TextField* m_amount;
  Slider* m_slider;
  Chip* m_presets[4];
  ElidedLabel* m_total;
  ElidedLabel* m_receive;
  ElidedLabel* m_errorLine;
  class CheckAgainRow* m_checkAgain;
  Button* m_place;
};
