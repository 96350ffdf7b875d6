#pragma once
#include <QImage>
#include <QString>
#include <QWidget>

#include "widgets/history/trade_recap.h"

// The shareable card of an account's results: fixed dark colours and white text in both themes,
// so the saved image looks the same whatever the theme. Always in US dollars.
class TraderCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 360;

  TraderCard(const TradeRecap& recap, const QString& label, QWidget* parent = nullptr);

  // The short dollar text of the card and the recap pages: $1.2K, $2.5M, $1.0B, -$950.00.
  static QString _money(double amount);
  // "+$…" for 0 and above; a negative amount carries its own "-".
  static QString signedMoney(double amount);
  // "0 wins", "1 win", "7 wins".
  static QString streakText(int streak);

  QString netText() const;
  QString winRateText() const;
  // The four rows: label and value.
  QList<QPair<QString, QString>> rows() const;

  // The card drawn off screen at one image pixel per logical pixel, whatever the screen's scale.
  QImage capture();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TradeRecap m_recap;
  QString m_label;
};
