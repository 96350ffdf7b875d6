#pragma once
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "services/export_service.h"
#include "services/journal_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/history/trade_stats.h"
#include "widgets/common/surface_card.h"

class QVBoxLayout;
class QHBoxLayout;
class TextLabel;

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
// Money is in the display currency and follows its changes. Its parts are made once and take new
// figures in place, so the overview's refresh every 30 s (while positions are open) moves no row
// and no focus; kept by the overview, it reads the history again when its section comes back.
class TradingStatsCard : public SurfaceCard, public QuietRefresh {
  Q_OBJECT
 public:
  TradingStatsCard(const QString& connectionId, QList<ExchangePosition> positions, double freeMargin, double usedMargin,
                   QWidget* parent = nullptr);
  ~TradingStatsCard() override;
  void setAccount(QList<ExchangePosition> positions, double freeMargin, double usedMargin);
  // Another account: loads again over what is shown; an answer for the previous one is dropped.
  void setConnectionId(const QString& connectionId);
  // The history read again behind the figures shown; a failure keeps them.
  void refreshQuietly() override;

  // The first load is still running.
  bool isLoading() const { return !m_data.hasValue() && !m_data.isFailed(); }
  std::optional<QString> error() const {
    return m_data.isFailed() ? std::optional<QString>(m_data.error()) : std::nullopt;
  }
  const QList<PositionHistoryEntry>& closed() const;
  const JournalMap& journal() const;
  QString connectionId() const { return m_connectionId; }
  // The tiles' widget and how many columns they flow into now (none before the figures show).
  QWidget* tileGrid() const;
  int tileColumns() const;

  // The pieces, for the card and its tests.
  static QList<StatTile> _tiles(const TradeStats& s);
  // 4 from 560 px, 3 from 360 px, else 2.
  static int _columnsFor(int width);
  // The six most frequent tags of the journaled closed positions.
  static QList<TagStat> _byTag(const QList<PositionHistoryEntry>& closed, const JournalMap& journal);
  struct Exposure {
    double longUsd = 0;
    double shortUsd = 0;
    bool longPartial = false;  // a position of that side came without its size or mark
    bool shortPartial = false;
  };
  static Exposure _exposure(const QList<ExchangePosition>& positions);
  // Under a total of fees or funding: that it is partial and how many positions it leaves out.
  static QString _partialNote(int unread);
  // A side's total, with " (partial)" when a position of it could not be counted.
  static QString _exposureText(double usd, bool partial);
  // The margin bar's colour: down above 0.8, else the accent.
  static QColor _marginColor(double usage);
  // "0 trades", "1 trade", "2 trades".
  static QString _tradesText(int count);
  // The export rows of the closed positions, in their order.
  static QList<ExportColumn> _exportColumns();
  static QList<QJsonObject> _exportRows(const QList<PositionHistoryEntry>& closed);
  QCoro::Task<ExportResult> _export();

 private:
  struct History {
    QList<PositionHistoryEntry> closed;
    int leftOut = 0;  // positions the history could not read
    JournalMap journal;
  };
  struct Parts;
  void _load();
  QCoro::Task<> doLoad();
  void render();
  void renderHeaderActions();
  void renderStats(const History& history);
  void renderAccount();
  void buildStats();
  void buildAccount();
  bool hasAccountSection() const;
  void open(const QString& route, const QString& label);

  QString m_connectionId;
  QList<ExchangePosition> m_positions;
  double m_free = 0;
  double m_used = 0;
  LoadState<History> m_data;
  bool m_actionsShown = false;

  QHBoxLayout* m_actions;
  QVBoxLayout* m_column;
  std::unique_ptr<Parts> m_parts;
};
