#pragma once
#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "services/backtest_report.h"
#include "ui/pressable.h"

class Anim;
class QPainter;
class SvgPicture;

// The backtest sheet's two charts: the equity curve, and the sample trades' charts to page through.

// The cumulative result in R, trade by trade: a curve over a zero line, the area between them
// tinted, with the top and bottom of the range written at the left.
class EquityPainter {
 public:
  using Points = std::shared_ptr<const QList<BacktestEquityPoint>>;
  // `ink` draws the zero line, `labelInk` the axis figures (a readable secondary text colour).
  EquityPainter(Points points, QColor line, QColor ink, QColor labelInk)
      : m_points(std::move(points)), m_line(line), m_ink(ink), m_labelInk(labelInk) {}

  // Where things go on a canvas; none when nothing is drawn.
  struct Geometry {
    double lo = 0;  // widened
    double hi = 0;
    double zeroY = 0;
    QList<QPointF> curve;
    QStringList labels;  // top, bottom
  };
  std::optional<Geometry> geometry(QSizeF size) const;
  void paint(QPainter& p, QSizeF size) const;

 private:
  Points m_points;
  QColor m_line;
  QColor m_ink;
  QColor m_labelInk;
};

// A round step button over the sample viewer. Only while it has an action does it take clicks,
// show its tooltip and turn the pointer into a hand; without one it is drawn faint.
class SampleArrow : public Pressable {
  Q_OBJECT
 public:
  SampleArrow(char16_t icon, QString tip, QWidget* parent = nullptr);
  void setAction(std::function<void()> action);
  bool isActive() const { return bool(m_action); }
  QString tip() const { return m_tip; }
  QSize sizeHint() const override { return {kSide, kSide}; }
  static constexpr int kSide = 34;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  char16_t m_icon;
  QString m_tip;
  std::function<void()> m_action;
};

// The sample trades, one chart per page across the card's width: the step buttons and a drag of the
// pointer move between pages. Each chart is the server's SVG, drawn as a static picture.
class SampleViewer : public QWidget {
  Q_OBJECT
 public:
  SampleViewer(const QList<BacktestSample>& samples, QWidget* parent = nullptr);
  ~SampleViewer() override;

  int count() const { return int(m_charts.size()); }
  // The page that most of the view shows.
  int page() const;
  double position() const;
  bool animating() const;
  void jumpToPage(int page);
  void animateToPage(int page, int ms);
  // How long a step to the next page takes.
  static constexpr int kStepMs = 220;
  // Runs when the page most of the view shows changes, by a step or by a drag.
  std::function<void(int)> onPageChanged;

  SampleArrow* previous() const { return m_prev; }
  SampleArrow* next() const { return m_next; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w * 520 / 900; }
  QSize sizeHint() const override { return {560, heightForWidth(560)}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void moved();
  QList<std::shared_ptr<SvgPicture>> m_charts;
  Anim* m_pos;
  int m_shown = 0;
  std::optional<double> m_pressX;
  double m_pressPos = 0;
  SampleArrow* m_prev;
  SampleArrow* m_next;
};
