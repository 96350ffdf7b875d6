#pragma once
#include <QWidget>

#include "widgets/trading/trade_card.h"
#include <optional>

class TradePanel;
class TextField;
class ElidedLabel;
class TextLabel;
class Slider;
class QLineEdit;
class Chip;
class Button;
class SpotTicketWarning;

// What one spot ticket derives from the panel's state at every change.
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
// with its 25/50/75/100 % presets, the total, the place button. Its fields are the panel's
// price and amount of that side; placing goes through the panel, which allows one order at a
// time across both tickets.
class SpotTicket : public TradeCard {
  Q_OBJECT
 public:
  SpotTicket(TradePanel* panel, bool isBuy, QWidget* parent = nullptr);
  bool isBuy() const { return m_isBuy; }
  QLineEdit* priceEdit() const;
  QLineEdit* amountEdit() const;
  void refresh();

  static SpotTicketFigures figures(const TradePanel& panel, bool isBuy);
  // The limit price's distance from the mid: nothing below 2 %, else the warning text.
  static std::optional<QString> priceWarning(double price, double mid, const QString& quote);
  // The mid the warning measures from: the book's two prices, else the side's reference.
  static double warningMid(const TradePanel& panel, double reference);
  // The amount a preset (25, 50, 75 or 100 %) writes into the amount field. 100 % rounds toward
  // zero at the market's amount decimals, so it never asks for more than the balance.
  static QString presetAmount(const TradePanel& panel, bool isBuy, int percent);
  // The amount text a slider value (in the slider's unit) writes.
  static QString sliderAmount(const TradePanel& panel, bool isBuy, double value);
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

 private:
  void applyPreset(int percent);
  void sliderMoved(int v);

  TradePanel* m_panel;
  bool m_isBuy;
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
  ElidedLabel* m_error;
  class CheckAgainRow* m_checkAgain;
  Button* m_place;
};
