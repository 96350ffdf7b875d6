#pragma once
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "services/export_service.h"
#include "services/journal_service.h"
#include "widgets/history/trade_stats.h"
#include "widgets/surface_card.h"

class QVBoxLayout;
class QHBoxLayout;

// One metric tile of the statistics card.
struct StatTile {
  QString label;
  QString value;
  std::optional<QColor> color;  // none: the theme's text colour
  QString note;                 // empty: no note line
};

// One journal tag's result over the closed positions carrying it.
struct TagStat {
  QString tag;
  int count = 0;
  int wins = 0;
  double pnl = 0;  // net
};

// The "Trading Stats" card of one exchange account: its closed positions summarised (win rate,
// net, curve, fourteen tiles, sides, weekdays, journal tags, pairs) with the account's margin and
// exposure, and the ways to the achievements, the recap pages, the trader card and the export.
// Money is in the display currency and follows its changes.
class TradingStatsCard : public SurfaceCard {
  Q_OBJECT
 public:
  TradingStatsCard(const QString& connectionId, QList<ExchangePosition> positions, double freeMargin, double usedMargin,
                   QWidget* parent = nullptr);
  void setAccount(QList<ExchangePosition> positions, double freeMargin, double usedMargin);
  // Another account: loads again over what is shown; an answer for the previous one is dropped.
  void setConnectionId(const QString& connectionId);

  bool isLoading() const { return m_loading; }
  std::optional<QString> error() const { return m_error; }
  const QList<PositionHistoryEntry>& closed() const { return m_closed; }
  const JournalMap& journal() const { return m_journal; }
  QString connectionId() const { return m_connectionId; }
  // The tiles' widget and how many columns they flow into now (none before the figures show).
  QWidget* tileGrid() const { return m_tileGrid; }
  int tileColumns() const { return m_tileColumns ? m_tileColumns() : 0; }

  // The pieces, for the card and its tests.
  static QList<StatTile> _tiles(const TradeStats& s);
  // 4 from 560 px, 3 from 360 px, else 2.
  static int _columnsFor(int width);
  // The six most frequent tags of the journaled closed positions.
  static QList<TagStat> _byTag(const QList<PositionHistoryEntry>& closed, const JournalMap& journal);
  struct Exposure {
    double longUsd = 0;
    double shortUsd = 0;
  };
  static Exposure _exposure(const QList<ExchangePosition>& positions);
  // The margin bar's colour: down above 0.8, else the accent.
  static QColor _marginColor(double usage);
  // "0 trades", "1 trade", "2 trades".
  static QString _tradesText(int count);
  // The export rows of the closed positions, in their order.
  static QList<ExportColumn> _exportColumns();
  static QList<QJsonObject> _exportRows(const QList<PositionHistoryEntry>& closed);
  QCoro::Task<ExportResult> _export();

 private:
  void _load();
  QCoro::Task<> doLoad();
  void render();
  void renderHeaderActions();
  QWidget* _body();
  QWidget* _accountSection();
  bool hasAccountSection() const;
  void open(const QString& route, const QString& label);

  QString m_connectionId;
  QList<ExchangePosition> m_positions;
  double m_free = 0;
  double m_used = 0;
  bool m_loading = true;
  std::optional<QString> m_error;
  QList<PositionHistoryEntry> m_closed;
  JournalMap m_journal;
  quint64 m_generation = 0;
  bool m_actionsShown = false;

  QHBoxLayout* m_actions;
  QVBoxLayout* m_column;
  QWidget* m_body = nullptr;
  QWidget* m_tileGrid = nullptr;
  std::function<int()> m_tileColumns;
};
