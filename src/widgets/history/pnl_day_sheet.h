#pragma once
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "services/journal_service.h"
#include "ui/load_state.h"
#include "widgets/common/surface_card.h"

class LoadPane;
class QScrollArea;
class QVBoxLayout;
class TextLabel;

// The positions closed on one calendar day of one connection, or of every connection together
// (no connection id); a tap on a journalable position opens its trade journal.
class PnlDaySheet : public SurfaceCard {
  Q_OBJECT
 public:
  PnlDaySheet(std::optional<QString> connectionId, QString day, QWidget* parent = nullptr);

  QCoro::Task<> _load();
  QCoro::Task<> _openJournal(PositionHistoryEntry entry);

  // "2025-03-05" → "March 5, 2025"; anything else unchanged.
  static QString _longDate(const QString& day);
  // "14:07 UTC" whatever the local zone; empty without a time.
  static QString _closeTime(const std::optional<QDateTime>& t);
  static QString _num(std::optional<double> figure);  // "—" for none
  // The header's subtitle and its fees-and-funding line (empty when there is none).
  static QString _subtitle(const std::optional<PnlDayDetail>& detail, bool allAccounts);
  static QString _feeLine(const PnlDayDetail& detail);
  // The journal connection of a position: its own, else the sheet's; empty when it has neither.
  QString journalConnectionOf(const PositionHistoryEntry& e) const;
  bool isJournalable(const PositionHistoryEntry& e) const;
  std::optional<JournalEntry> journalOf(const PositionHistoryEntry& e) const;

  // For tests.
  std::optional<PnlDayDetail> detail() const {
    return m_detail.lastValue() ? std::optional(*m_detail.lastValue()) : std::nullopt;
  }
  std::optional<QString> error() const {
    return m_detail.isFailed() ? std::optional(m_detail.error()) : std::nullopt;
  }
  QString subtitleText() const;
  QString tooltipOf(const PositionHistoryEntry& e) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // The header follows the answer; the positions are drawn once, when they arrive.
  void render();
  QWidget* _header();
  QWidget* _body(const PnlDayDetail& detail);
  QWidget* _tile(const PositionHistoryEntry& e);
  // Journals arrive (or one is saved) after the list is shown: each tile takes its note's tags
  // and hint where it stands, so the list keeps its scroll offset and the tile under the pointer.
  void syncJournals();
  void syncTile(QWidget* tile, const PositionHistoryEntry& e);
  void fitHeight();

  std::optional<QString> m_connectionId;
  QString m_day;
  // Each read (Retry) starts over from the spinner.
  LoadState<PnlDayDetail> m_detail;
  QHash<QString, JournalMap> m_journals;  // by connection id
  // Every journal save taken in, in order (connection, trade, entry; an empty entry clears): a
  // journal read that started before some is older than they are, and they go on top of it.
  struct JournalSave {
    QString connection;
    QString tradeId;
    JournalEntry entry;
  };
  QList<JournalSave> m_journalSaves;
  QVBoxLayout* m_column;
  QPointer<QWidget> m_headerWidget;
  LoadPane* m_pane;
  QWidget* m_content;  // what the answer shows: the day's positions, or that there were none
  QPointer<QWidget> m_bodyWidget;
  QList<QPointer<QWidget>> m_tiles;  // the body's tiles, in the order of the day's positions
};

// Opens the day's sheet; completes when it closes.
QCoro::Task<> showPnlDaySheet(QWidget* context, std::optional<QString> connectionId, QString day);
