#pragma once
#include <QList>
#include <QWidget>

#include "widgets/history/trade_recap.h"

// The achievements as a grid of tiles: as many columns as fit tiles at most 240 px wide with
// 12 px between them, each tile 1.35 times as wide as it is tall.
class AchievementGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxTile = 240;
  static constexpr int kGap = 12;
  static constexpr double kRatio = 1.35;

  explicit AchievementGrid(QList<Achievement> achievements, QWidget* parent = nullptr);
  static int columnsFor(int width);
  int columns() const { return columnsFor(width()); }
  QList<QWidget*> tiles() const { return m_tiles; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QList<QWidget*> m_tiles;
};
