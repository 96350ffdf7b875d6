#pragma once
#include <QStringList>
#include <QWidget>

#include "services/market_service.h"

// Four tiles with the whole market's capitalisation, 24-hour volume, Bitcoin dominance and the
// number of coins tracked: four to a line from 560 pixels of width, else two. Amounts follow the
// display currency.
class MarketStatsRow : public QWidget {
  Q_OBJECT
 public:
  explicit MarketStatsRow(GlobalMarketStats stats, QWidget* parent = nullptr);

  void setStats(GlobalMarketStats stats);
  const GlobalMarketStats& stats() const { return m_stats; }

  int tilesPerLine() const { return tilesPerLine(width()); }
  static int tilesPerLine(int width);
  // The tiles' values as shown (the capitalisation with its change after a space).
  QStringList values() const;
  static QStringList labels();
  // Decimal digits with "," between groups of three (12345 → "12,345").
  static QString groupDigits(qint64 n);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  GlobalMarketStats m_stats;
};
