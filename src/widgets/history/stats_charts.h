#pragma once
#include <QColor>
#include <QList>
#include <QWidget>
#include <array>

class QPainter;

// The cumulative net curve: a line over the zero line with a gradient under it.
struct EquityCurvePainter {
  QList<double> points;
  bool positive = true;
  QColor zeroLineColor;

  void paint(QPainter& p, QSizeF size) const;
  // Another list object (not merely equal values) or another direction.
  bool shouldRepaint(const EquityCurvePainter& old) const;
};

// A widget that paints an EquityCurvePainter, repainting only when the painter says so.
class EquityCurveView : public QWidget {
  Q_OBJECT
 public:
  explicit EquityCurveView(QWidget* parent = nullptr);
  void setPainter(EquityCurvePainter painter);
  const EquityCurvePainter& painter() const { return m_painter; }
  int repaints() const { return m_repaints; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  EquityCurvePainter m_painter;
  int m_repaints = 0;
};

// The thin bar of wins against losses (a plain faint bar when neither).
class WinLossBar : public QWidget {
  Q_OBJECT
 public:
  WinLossBar(int wins, int losses, QWidget* parent = nullptr);
  void set(int wins, int losses);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int m_wins;
  int m_losses;
};

// A horizontal bar filled to a fraction on a faint track.
class FillBar : public QWidget {
  Q_OBJECT
 public:
  FillBar(double fraction, QColor color, int height, QWidget* parent = nullptr);
  void set(double fraction, QColor color);
  double fraction() const { return m_fraction; }
  QColor color() const { return m_color; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double m_fraction;
  QColor m_color;
};

// Seven half-bars around a middle line, Monday first: up above for a positive sum, down below
// for a negative one, scaled to the largest absolute sum.
class WeekdayChart : public QWidget {
  Q_OBJECT
 public:
  explicit WeekdayChart(std::array<double, 7> sums, QWidget* parent = nullptr);
  void setSums(std::array<double, 7> sums);
  // The filled share of a bar's half, 0 to 1.
  static double share(double sum, double scale);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::array<double, 7> m_sums;
};
