#pragma once
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "widgets/common/surface_card.h"

class QWidget;
class TextField;
class Chip;
class ElidedLabel;
class QVBoxLayout;

// What the risk calculator works out from its six fields and the side.
struct RiskFigures {
  double stopDistance = 0;
  double stopPercent = 0;
  double riskAmount = 0;
  double units = 0;
  double notional = 0;
  std::optional<double> margin;        // with a leverage above 0
  std::optional<double> rewardToRisk;  // with a target above 0 and a stop distance above 0
  std::optional<double> profit;        // with a target above 0
  bool stopWarning = false;
  bool targetWarning = false;
  bool ready = false;
  bool marginWarning = false;

  static RiskFigures compute(double account, double riskPct, double entry, double stop, double target,
                             double leverage, bool isLong);
};

// Sizes a trade from the amount the user is willing to lose. It sends nothing and keeps nothing.
class RiskCalculatorDialog : public SurfaceCard {
  Q_OBJECT
 public:
  RiskCalculatorDialog(std::optional<double> accountSize, std::optional<double> entryPrice, QString quoteAsset,
                       QWidget* parent = nullptr);

  // "0" for 0; 2 decimals from 1000, 3 from 1, else 6 without trailing zeros.
  static QString _fmtUnits(double units);
  // 2 decimals, the whole part grouped in threes with ",".
  static QString money(double amount);
  // The largest number a field takes; one beyond it is named in the results, never sized as 0.
  static constexpr double kMaxNumber = 1e12;
  static inline const QString kTooLarge = QStringLiteral("A number is too large to size a trade: enter at most 1,000,000,000,000.");
  static inline const QString kNotANumber =
      QStringLiteral("A marked field is not a number: enter digits with one point (1234.5).");
  // A field's number: trimmed, its thousands separators dropped; 0 when it is empty, no number,
  // beyond kMaxNumber, or has a "," that separates no thousands (which the results name instead).
  static double _num(const QString& text);

  TextField* field(const QString& name) const;  // account, risk, entry, stop, target, leverage
  void setLong(bool isLong);
  bool isLong() const { return m_isLong; }
  RiskFigures figures() const;
  // The results panel's lines as shown ("label\tvalue" for rows), top to bottom.
  QStringList resultLines() const;
  QString stopHint() const;

 private:
  void recompute();
  QString m_quote;
  bool m_isLong = true;
  TextField* m_account;
  TextField* m_risk;
  TextField* m_entry;
  TextField* m_stop;
  TextField* m_target;
  TextField* m_leverage;
  Chip* m_longButton;
  Chip* m_shortButton;
  ElidedLabel* m_stopHint;
  QWidget* m_results;
  QVBoxLayout* m_resultsLayout;
  QStringList m_lines;
};

QCoro::Task<> showRiskCalculator(QWidget* context, std::optional<double> accountSize, std::optional<double> entryPrice,
                                 QString quoteAsset);
