#pragma once
#include <QAbstractButton>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/backtest_report.h"
#include "services/user_strategy.h"
#include "ui/load_state.h"
#include "widgets/signals/backtest_charts.h"

class QVBoxLayout;
class Chip;
class TextLabel;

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
