#pragma once
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/market_service.h"
#include "widgets/common/surface_card.h"

class Button;
class ElidedLabel;
class TextField;
class WriteFlow;

// The small dialog a market row's bell opens: an alert on that coin, prefilled 5 % above its
// price. Gives the confirmation text, or nothing when it was cancelled or dismissed.
class QuickAlertDialog : public SurfaceCard {
  Q_OBJECT
 public:
  QuickAlertDialog(MarketService service, QString symbol, std::optional<double> price, QWidget* parent = nullptr);

  // A coin without a price opens with "Now —" and an empty target.
  static QCoro::Task<std::optional<QString>> show(QWidget* context, MarketService service, QString symbol,
                                                  std::optional<double> price);
  // The prefilled target: 5 % above the price, with 0 decimals from 1000, 2 from 1, else 6.
  static QString defaultTarget(double price);
  // The sentence the dialog closes with once the alert is set.
  static QString confirmation(const QString& symbol, bool above, double target);

  QString errorText() const;
  bool isBusy() const;

 private:
  void _save();
  QCoro::Task<> doSave(double target);
  void render();

  MarketService m_service;
  QString m_symbol;
  std::optional<double> m_price;
  WriteFlow* m_writes = nullptr;
  // The alert the last press wrote (its item and target), and what a check of it found.
  QString m_pressed;
  double m_pressedTarget = 0;
  std::shared_ptr<std::optional<PriceAlert>> m_found = std::make_shared<std::optional<PriceAlert>>();
  class CheckAgainRow* m_checkAgain;
  QString m_error;
  TextField* m_field;
  ElidedLabel* m_errorLabel;
  Button* m_cancel;
  Button* m_save;
};
