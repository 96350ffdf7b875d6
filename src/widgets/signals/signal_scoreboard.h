#pragma once
#include <QWidget>
#include <optional>

#include "services/signal_types.h"
#include "widgets/signals/painted_layout.h"

// One headline figure of the signal record.
struct ScoreboardCell {
  QString value;
  QString label;
  QString sub;
  Ink ink;
  bool operator==(const ScoreboardCell&) const = default;
};
// A stretch of the outcome bar.
struct ScoreboardBlock {
  QRectF rect;
  Ink ink;
};
// The signal record laid out for a width.
struct SignalScoreboardLayout {
  PaintedLayout texts;
  QList<QRectF> cellRects;  // hit rate, net result, open now
  QRectF barRect;
  QList<ScoreboardBlock> bar;  // empty: the faint track
  double height = 0;
  bool narrow = false;
};
// The strategy table laid out for a width.
struct StrategyStatsLayout {
  PaintedLayout texts;
  QList<QRectF> helpRects;  // one per strategy that is not reliable
  QStringList order;        // strategy names as drawn
  double height = 0;
};

// A card drawn from one statistics page: laid out once per width, and again only when the feed
// reloads the page.
template <class Layout>
class StatsPageCard : public PaintedView {
 public:
  using LayOut = Layout (*)(const StrategyStatsPage& page, double width);

  // New figures for the card in place (a reload of the feed).
  void setPage(StrategyStatsPage page) {
    m_page = std::move(page);
    m_layouts.clear();
    updateGeometry();
    update();
  }
  const Layout& layoutFor(int w) const {
    return m_layouts.at(w, [this](int width) { return m_layOut(m_page, width); });
  }
  int heightForWidth(int w) const override { return int(layoutFor(w).height); }

 protected:
  static constexpr int kHintWidth = 560;
  StatsPageCard(LayOut layOut, StrategyStatsPage page, QWidget* parent)
      : PaintedView(kHintWidth, parent), m_layOut(layOut), m_page(std::move(page)) {}

 private:
  LayOut m_layOut;
  StrategyStatsPage m_page;
  LayoutPerWidth<Layout> m_layouts;
};

// "Signal record": hit rate, net result in R and signals open now, the outcome bar with its legend
// and a footnote; laid out narrow below 460 pixels of its own width.
class SignalScoreboardCard : public StatsPageCard<SignalScoreboardLayout> {
  Q_OBJECT
 public:
  static constexpr int kNarrowBelow = 460;
  using Cell = ScoreboardCell;
  using Block = ScoreboardBlock;
  using Layout = SignalScoreboardLayout;

  explicit SignalScoreboardCard(StrategyStatsPage page, QWidget* parent = nullptr);

  static QString _duration(double minutes);
  static QList<Cell> _headline(const StrategyStatsPage& page);
  static std::optional<QString> _footnote(const SignalOverall& overall);
  static Layout _card(const StrategyStatsPage& page, double width);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// "Strategy performance": each built-in strategy's win rate and total R, best total first.
class StrategyStatsCard : public StatsPageCard<StrategyStatsLayout> {
  Q_OBJECT
 public:
  static inline const QString kUnreliableTip = QStringLiteral("Too few resolved signals to read into yet");
  using Layout = StrategyStatsLayout;

  explicit StrategyStatsCard(StrategyStatsPage page, QWidget* parent = nullptr);

  static Layout _layout(const StrategyStatsPage& page, double width);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;
};
