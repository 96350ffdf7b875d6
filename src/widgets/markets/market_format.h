#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;
class QPainter;
class QFontMetricsF;

// The text forms of market data. Amounts are US dollars and come out in the display currency
// once its rate has arrived (see Currency).

// A price: 2 decimals from 1 up (grouped from 1,000), 4 from 0.01, 6 below ("$0.001230").
QString fmtPrice(double usd);
// A figure the server may not have yet: "—" for none.
QString fmtPrice(std::optional<double> usd);
// A market cap or volume: T, B, M, K steps, a whole number below 1,000 ("$1.23T", "$999").
QString fmtCompact(double usd);
QString fmtCompact(std::optional<double> usd);
// A percentage with its sign: "+0.00%", "-3.46%".
QString fmtSignedPct(double pct);
QString fmtSignedPct(std::optional<double> pct);

// A figure for a cell `width` wide, never split inside its number: whole on one line when it fits,
// else broken at the last space, before its unit ("9,000,000,000" over "TMN"), each line cut with
// an ellipsis when still too wide; a figure without a space is cut on one line.
QString fitFigure(const QString& text, const QFontMetricsF& fm, double width);

// Holds content that depends on the display currency and builds it again whenever the currency
// or its rates change. The content is made by `build`, which should read its figures from state
// kept elsewhere (the owning card), since the old content is destroyed on each change.
class CurrencyBuilder : public QWidget {
  Q_OBJECT
 public:
  using Build = std::function<QWidget*()>;
  explicit CurrencyBuilder(Build build, QWidget* parent = nullptr);

  QWidget* content() const { return m_content; }

 private:
  void rebuild();

  Build m_build;
  QVBoxLayout* m_layout;
  QWidget* m_content = nullptr;
};

// A percentage change: a drop-up arrow and the unsigned figure in the up colour for a change of
// zero or more, a drop-down arrow in the down colour otherwise; without a figure a faint "—" and no
// arrow. Drawn at the end (right) of its space, the figure cut with an ellipsis when there is too
// little room.
class ChangeText : public QWidget {
  Q_OBJECT
 public:
  ChangeText(std::optional<double> change, double fontSize, QWidget* parent = nullptr);

  std::optional<double> change() const { return m_change; }
  void setChange(std::optional<double> change);
  // The figure as shown, before any ellipsis ("3.46%").
  QString text() const;
  bool isUp() const;

  // The same drawing for item delegates and painted rows.
  static void paint(QPainter& p, const QRectF& rect, std::optional<double> change, double fontSize);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<double> m_change;
  double m_fontSize;
};
