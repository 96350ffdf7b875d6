#pragma once
#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/backtest_report.h"
#include "services/user_strategy.h"
#include "widgets/surface_card.h"

class QPainter;
class QStackedLayout;
class QVBoxLayout;

// The cumulative result in R, trade by trade: a curve over a zero line, the area between them
// tinted, with the top and bottom of the range written at the left.
class EquityPainter {
 public:
  using Points = std::shared_ptr<const QList<BacktestEquityPoint>>;
  EquityPainter(Points points, QColor line, QColor ink) : m_points(std::move(points)), m_line(line), m_ink(ink) {}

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
  // Another list object, or the same list in another line colour.
  bool shouldRepaint(const EquityPainter& old) const;

 private:
  Points m_points;
  QColor m_line;
  QColor m_ink;
};

// Replays one user strategy over 7, 30 or 90 days and shows what it would have done.
class BacktestSheet : public SurfaceCard {
  Q_OBJECT
 public:
  static inline const QList<int> kWindows{7, 30, 90};

  explicit BacktestSheet(UserStrategy strategy, QWidget* parent = nullptr);
  static QCoro::Task<> show(QWidget* context, UserStrategy strategy);

  QCoro::Task<> _run();
  void _pick(int days);

  int days() const { return m_days; }
  bool isRunning() const { return m_running; }
  const std::optional<BacktestReport>& report() const { return m_report; }
  const std::optional<QString>& errorText() const { return m_error; }
  int sampleIndex() const { return m_sample; }
  void showSample(int index);

 Q_SIGNALS:
  void runFinished();

 private:
  void render();
  QWidget* reportView();

  UserStrategy m_strategy;
  int m_days = 30;
  std::optional<BacktestReport> m_report;
  EquityPainter::Points m_points;
  bool m_running = true;
  std::optional<QString> m_error;
  int m_sample = 0;
  QVBoxLayout* m_chips;
  QVBoxLayout* m_body;
};
