#pragma once
#include <QWidget>
#include <optional>

#include "services/signal_types.h"
#include "widgets/signals/painted_layout.h"

// "Signal record": hit rate, net result in R and signals open now, the outcome bar with its legend
// and a footnote; laid out narrow below 460 pixels of its own width.
class SignalScoreboardCard : public PaintedView {
  Q_OBJECT
 public:
  static constexpr int kNarrowBelow = 460;

  // One headline figure.
  struct Cell {
    QString value;
    QString label;
    QString sub;
    Ink ink;
    bool operator==(const Cell&) const = default;
  };
  struct Block {
    QRectF rect;
    Ink ink;
  };
  // The card laid out for a width.
  struct Layout {
    PaintedLayout texts;
    QList<QRectF> cellRects;  // hit rate, net result, open now
    QRectF barRect;
    QList<Block> bar;  // empty: the faint track
    double height = 0;
    bool narrow = false;
  };

  explicit SignalScoreboardCard(StrategyStatsPage page, QWidget* parent = nullptr);
  // New figures for the card in place (a reload of the feed).
  void setPage(StrategyStatsPage page);

  static QString _duration(double minutes);
  static QList<Cell> _headline(const StrategyStatsPage& page);
  static std::optional<QString> _footnote(const SignalOverall& overall);
  static Layout _card(const StrategyStatsPage& page, double width);

  int heightForWidth(int w) const override;
  const Layout& layoutFor(int w) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  StrategyStatsPage m_page;
  LayoutPerWidth<Layout> m_layouts;
};

// "Strategy performance": each built-in strategy's win rate and total R, best total first.
class StrategyStatsCard : public PaintedView {
  Q_OBJECT
 public:
  static inline const QString kUnreliableTip = QStringLiteral("Too few resolved signals to read into yet");

  struct Layout {
    PaintedLayout texts;
    QList<QRectF> helpRects;  // one per strategy that is not reliable
    QStringList order;        // strategy names as drawn
    double height = 0;
  };

  explicit StrategyStatsCard(StrategyStatsPage page, QWidget* parent = nullptr);
  void setPage(StrategyStatsPage page);

  static Layout _layout(const StrategyStatsPage& page, double width);

  int heightForWidth(int w) const override;
  const Layout& layoutFor(int w) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  StrategyStatsPage m_page;
  LayoutPerWidth<Layout> m_layouts;
};
