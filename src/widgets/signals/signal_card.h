#pragma once
#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

#include "services/signal_types.h"
#include "widgets/signals/painted_layout.h"
#include "widgets/signals/trade_axis.h"

// The price text of signal views: 2 decimals from 1000 up, 4 from 1, else 6; "—" for 0 or less.
// No grouping, no currency: signal prices are plain numbers and never converted.
class SignalCardPrice {
 public:
  SignalCardPrice() = delete;
  static QString format(double price);
  // The same for a price the answer may lack: "—" when there is none.
  static QString format(std::optional<double> price) { return format(price.value_or(0)); }
};

// The card of one signal, laid out once per content and width: frame, header, strategy row with
// the confidence dots, the open or outcome figures, the trade axis, the reason and the AI note.
class SignalCardLayout {
 public:
  static constexpr double kPadding = 16;
  static constexpr double kRadius = 14;

  SignalCardLayout() = default;
  // measureOnly: only the height is wanted (see PaintedLayout::measureOnly); it is the height the
  // full layout gets.
  SignalCardLayout(const TradeSignal& signal, std::optional<double> livePrice, std::optional<QDateTime> livePriceAt,
                   double width, QDateTime now = QDateTime::currentDateTime(), bool measureOnly = false);

  double height() const { return m_height; }
  int filledDots() const { return m_filledDots; }
  bool showsOutcome() const { return m_outcome; }
  const PaintedLayout& texts() const { return m_layout; }
  const TradeAxisLayout& axis() const { return m_axis; }
  QPointF axisOrigin() const { return m_axisOrigin; }

  void paint(QPainter& p, const AppColors& c, QPointF origin) const;

 private:
  PaintedLayout m_layout;
  TradeAxisLayout m_axis;
  QPointF m_axisOrigin;
  QList<QPair<QRectF, Ink>> m_dots;
  double m_height = 0;
  int m_filledDots = 0;
  bool m_outcome = false;
};

class SignalCard : public PaintedView {
  Q_OBJECT
 public:
  SignalCard(TradeSignal signal, std::function<void()> onTap, std::optional<double> livePrice = std::nullopt,
             std::optional<QDateTime> livePriceAt = std::nullopt, QWidget* parent = nullptr);

  const TradeSignal& signal() const { return m_signal; }
  int heightForWidth(int w) const override;
  const SignalCardLayout& layoutFor(int w) const;

  // "—" for none, else the fraction in percent with two decimals: 0.0125 gives "1.25%".
  static QString _pct(std::optional<double> fraction);
  // "—" for none, else "+" from 0 up, two decimals and "R": 0 gives "+0.00R", -1 gives "-1.00R".
  static QString _r(std::optional<double> r);
  // Whole hours ("2h"), else whole minutes ("5m"), else "under a minute".
  static QString _remaining(qint64 secondsLeft);
  // Filled confidence dots of five: clamped to 0..1, times 5, halves rounded up.
  static int _dots(double confidence);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TradeSignal m_signal;
  std::function<void()> m_onTap;
  std::optional<double> m_live;
  std::optional<QDateTime> m_liveAt;
  LayoutPerWidth<SignalCardLayout> m_layouts;
};
