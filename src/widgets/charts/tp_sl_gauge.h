#pragma once
#include <QString>
#include <QWidget>

// A target price's digits as the take-profit and stop-loss views write it: 2 decimals from 1000
// up, 4 from 1 up, 6 below; trailing zeros stay (12.5 gives "12.5000").
QString tpSlPriceDigits(double price);

// Where the live price of an open position stands between its stop-loss (left end), its entry
// (middle) and its take-profit (right end), with both targets above the bar and the distance to
// each below it. Holds no state beyond its inputs and handles no input; the host builds a new one
// when the position changes. A take-profit or stop-loss of 0 means "not set", as in the position
// records; the host only shows the gauge when both are set.
class TpSlGauge : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kBarArea = 46;
  static constexpr double kLabelBox = 72;
  static constexpr unsigned kMarkerRgb = 0xFF7C73FFu;

  TpSlGauge(double entry, double current, double tp, double sl, bool isLong, QWidget* parent = nullptr);

  // The live price as a fraction of the bar's width: each half has its own scale (entry to
  // take-profit on the profit side, entry to stop-loss on the loss side), clamped to 0..1.
  static double _frac(double entry, double current, double tp, double sl, bool isLong);
  // The distance from the live price to a target ("9.1%"); empty without a live price above 0.
  static QString _pct(double current, double target);
  // "$" and the price's digits ("$1.5000").
  static QString _price(double price);
  // The left edge of the live price label for a marker at x on a bar `width` wide: centred on the
  // marker but kept inside the bar.
  static double _labelLeft(double markerX, double width);
  // The marker's centre for a fraction on a gauge `width` wide. The bar runs between insets of
  // the reach of the dot's glow, so dot and glow are drawn whole at both ends rather than cut by
  // the edge.
  static constexpr double kDotRadius = 9;
  static constexpr double kGlowReach = kDotRadius + 1 + 8;
  static double _markerX(double fraction, double width);

  double fraction() const { return _frac(m_entry, m_current, m_tp, m_sl, m_long); }
  // The texts as drawn, for the host's tests: stop-loss and take-profit prices, live price,
  // and the two distance chips.
  QString slText() const { return _price(m_sl); }
  QString tpText() const { return _price(m_tp); }
  QString liveText() const { return _price(m_current); }
  QString slChipText() const { return _pct(m_current, m_sl) + " to SL"; }
  QString tpChipText() const { return _pct(m_current, m_tp) + " to TP"; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double m_entry, m_current, m_tp, m_sl;
  bool m_long;
};
