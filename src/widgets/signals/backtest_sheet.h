#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/backtest_report.h"
#include "services/user_strategy.h"
#include "ui/load_state.h"
#include "ui/pressable.h"

class Anim;
class QPainter;
class SvgPicture;
class QVBoxLayout;
class Chip;
class TextLabel;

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

// Replays one user strategy over 7, 30 or 90 days and explains the report, card by card.
class BacktestSheet : public QWidget {
  Q_OBJECT
 public:
  static inline const QList<int> kWindows{7, 30, 90};
  // The paper engine's round trip (spread and fees), in percent of the price.
  static constexpr double kRoundTripPct = 0.22;

  explicit BacktestSheet(UserStrategy strategy, QWidget* parent = nullptr);
  static QCoro::Task<> show(QWidget* context, UserStrategy strategy);

  QCoro::Task<> _run();
  void _pick(int days);
  void _stepSample(int step);

  // "+1.25R", "-0.80R", "0.00R": a plus only above 0.
  static QString _fmtR(double value);
  // "Mar 5", in the time's own zone.
  static QString _fmtDate(const QDateTime& time);
  // "2024-03-05 14:30 → 16:45 UTC", both dates when the trade crosses a UTC midnight.
  static QString _tradeWindow(const BacktestTrade& trade);

  int days() const { return m_days; }
  bool isRunning() const { return m_run.isLoading(); }
  const std::optional<BacktestReport>& report() const {
    static const std::optional<BacktestReport> none;
    return m_run.value() ? *m_run.value() : none;
  }
  std::optional<QString> errorText() const { return m_run.isFailed() ? std::optional(m_run.error()) : std::nullopt; }
  int sampleIndex() const { return m_sample; }
  // The viewer of the report shown, none without samples.
  SampleViewer* sampleViewer() const { return m_viewer; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return false; }

 Q_SIGNALS:
  void runFinished();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void render();
  void renderSampleState();
  QWidget* _header();
  void _body(QVBoxLayout* into);
  void _emptyResult(QVBoxLayout* into);
  QWidget* _message(char16_t icon, const QString& text, bool retry = false);
  QWidget* _reliabilityWarning(const BacktestSummary& s);
  QWidget* _headline(const BacktestSummary& s);
  QWidget* _costReality(const BacktestSummary& s);
  QWidget* _equityCard();
  QWidget* _samplesCard();
  QWidget* _outcomeBreakdown(const BacktestSummary& s);
  QWidget* _bySymbolCard();
  QWidget* _rejectionsCard();
  QWidget* _tradesCard();
  QWidget* _coverage();
  QWidget* _note();

  UserStrategy m_strategy;
  int m_days = 30;
  // The run shown: replaying (each run starts over), failed with the back end's words, or its
  // report (none when the back end had no result).
  LoadState<std::optional<BacktestReport>> m_run;
  EquityPainter::Points m_points;
  int m_sample = 0;
  QList<Chip*> m_chips;
  QVBoxLayout* m_body;
  QPointer<SampleViewer> m_viewer;
  QPointer<TextLabel> m_samplePosition;
  QPointer<TextLabel> m_sampleLine;
  QPointer<TextLabel> m_sampleResult;
  QPointer<TextLabel> m_sampleWindow;
};
