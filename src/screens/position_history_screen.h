#pragma once
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include "widgets/common/keyed_rows.h"
#include "widgets/common/page.h"
#include <optional>

#include "ui/load_state.h"
#include "widgets/common/load_views.h"

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "services/export_service.h"
#include "services/journal_service.h"

class CenteredScroll;
class DropDown;
class ExportButton;
class LoadPane;
class RefreshButton;
class PageHeader;
class QVBoxLayout;
class TextField;
class TextLabel;

// Every position, open and closed, the back end recorded for one exchange connection, with the
// trade journal beside it: search, four sort orders, one symbol chart open at a time, export.
class PositionHistoryScreen : public Page {
  Q_OBJECT
 public:
  explicit PositionHistoryScreen(const ExchangeConnection& connection, QWidget* parent = nullptr);

  struct SortKey {
    QString key;
    QString label;
  };
  static const QList<SortKey>& sortKeys();

  // Reloads positions and journal together.
  QCoro::Task<> _load();
  void setSearchText(const QString& text);
  void setSortKey(const QString& key);
  void _toggleChart(const PositionHistoryEntry& e);
  QCoro::Task<> _openJournal(PositionHistoryEntry e);
  QCoro::Task<ExportResult> _export();

  // What is shown.
  QList<PositionHistoryEntry> _visible() const;
  static QList<PositionHistoryEntry> _visible(const QList<PositionHistoryEntry>& positions, const QString& search,
                                              const QString& sort);
  // The positions' places in the list, searched and sorted as shown.
  static QList<int> _visibleOrder(const QList<PositionHistoryEntry>& positions, const QString& search,
                                  const QString& sort);
  static qint64 _openTs(const PositionHistoryEntry& e);
  static QString _keyOf(const PositionHistoryEntry& e);
  // One row key per position, in the list's order: `_keyOf`, made distinct where two positions
  // would share it (a back end that sends no id, or the same id twice).
  static QStringList _rowKeys(const QList<PositionHistoryEntry>& positions);
  static QString _fmtNum(std::optional<double> figure);  // "—" for none
  static QString _fmtDate(const std::optional<QDateTime>& t);
  static QString _duration(const std::optional<QDateTime>& opened, const std::optional<QDateTime>& closed);
  static QList<QJsonObject> _exportRows(const QList<PositionHistoryEntry>& rows);
  static QString _sheetName(const ExchangeConnection& connection);
  static QString _subtitle(const ExchangeConnection& connection);
  static QString _countLine(qsizetype n);

  // For tests. The positions shown: null until a read has answered; a refresh that failed keeps
  // them, and error() says why.
  const JsonRead::Rows<PositionHistoryEntry>* positions() const { return m_positions.lastValue(); }
  const JournalMap& journal() const { return m_journal; }
  std::optional<QString> error() const;
  std::optional<QString> openChart() const { return m_openChart; }
  const QStringList& rowKeys() const { return m_keys; }
  QString sortKey() const { return m_sort; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  // Shows the read's state; the page is built once and every answer changes it in place.
  void render();
  void renderList();
  void renderHeader();
  QWidget* _buildBody();
  DropDown* _sortMenu();
  QWidget* _positionTile(const PositionHistoryEntry& e, const QString& key);
  // Lays the tile's texts out for e; the tile itself stays (its focus, its place in the list).
  void fillTile(QWidget* tile, const PositionHistoryEntry& e);
  void toggleChartOf(const QString& key);
  // One position's row: its tile and, while open, its chart. Kept by the position's key across
  // loads, searches, sorts, chart toggles and journal saves.
  class Row;
  QString journalLook(const PositionHistoryEntry& e) const;
  void syncRow(Row& row, const QString& key, const PositionHistoryEntry& e);
  QWidget* _journalButton(const PositionHistoryEntry& e, QWidget* parent);
  bool compact() const;

  ExchangeConnection m_connection;
  LoadState<JsonRead::Rows<PositionHistoryEntry>> m_positions;
  LoadViews::LeftOutLine m_leftOut;  // the positions the history read could not read
  QStringList m_keys;  // the row key of each of m_positions
  JournalMap m_journal;
  std::optional<QString> m_openChart;
  QString m_search;
  QString m_sort = "recent";
  bool m_compact = false;
  // Every journal save taken in, in order (an empty entry clears): a journal read that started
  // before some is older than they are, and they go on top of what it read.
  QList<QPair<QString, JournalEntry>> m_journalSaves;

  PageHeader* m_header;
  ExportButton* m_export = nullptr;
  RefreshButton* m_refresh = nullptr;
  CenteredScroll* m_scroll;
  LoadPane* m_pane;
  QWidget* m_stale;
  TextLabel* m_staleText;
  QWidget* m_empty;
  QWidget* m_listHead;  // the count, the sort and the search
  QWidget* m_list;
  TextLabel* m_count;
  QWidget* m_noMatch;
  DropDown* m_sortMenu;
  KeyedRows<Row> m_rows;  // by row key
  TextField* m_searchField;
};
