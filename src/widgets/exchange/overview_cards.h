#pragma once
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "services/exchange_service.h"
#include "widgets/common/confirm_dialog.h"
#include "widgets/common/closes_sent.h"
#include "widgets/common/dialog_controls.h"

class AnimatedCount;
class PnlPositionRow;
template <class Row>
class KeyedRows;
class Chip;
class QGridLayout;
class QVBoxLayout;
class Spinner;
class StatCard;
class TextLabel;

// The figures and texts of the overview's summary and unrealized P&L cards.
namespace OverviewFigures {
// size × entry ÷ leverage, or size × entry without a leverage above 0.
double positionMargin(const ExchangePosition& p);
double accountMargin(const QList<ExchangePosition>& positions);
// total ÷ account margin × 100; 0 without margin. Nothing when a position came without its size or
// entry: the total counts its profit, the margin could not count its share.
std::optional<double> returnOnMargin(double totalPnl, const QList<ExchangePosition>& positions);
// The mark price, or one worked back from the entry and the profit when the exchange sent none.
double effectiveMark(const ExchangePosition& p);
// A position price, always in US dollars: "—" up to 0; 2 decimals from 1000, 4 from 1, else 6.
QString fmtPrice(double usd);
// Currency::format in the display currency.
QString fmtUsd(double usd);
// "+" or "-" and the money of the absolute amount; -0 reads "+".
QString signedMoney(double usd);
// The return line under the total: "+1.23% on margin", "-4.00% on margin".
QString returnText(double pct);
// 4 summary columns from 900 px, 2 from 520, else 1.
int summaryColumns(int width);
// The distance of a target from the mark in percent, none without a mark above 0.
std::optional<double> targetDistance(double target, double markPrice);
// The symbol without "USDT" (BTCUSDT reads BTC).
QString shortSymbol(const QString& symbol);
// What tells one position from another across reloads: its id, else its symbol and side.
QString positionKey(const ExchangePosition& p);
// The side that closes a position: SELL for a long (or "buy") position, BUY otherwise.
inline QString closeSide(const ExchangePosition& p) { return ClosesSent::closeSide(p); }
QString confirmCloseText(int count);
// The toast after Close all: its text and whether it reports a failure.
// `unknown` closes sent whose answer was lost are neither closed nor failed: they may have closed.
// `unread` positions the answer had but that could not be read: not seen, so not closed.
QPair<QString, bool> closeAllOutcome(int total, int failures, int unknown = 0, int unsized = 0, int unread = 0);
// What Close all says of the positions it left out because their size could not be read.
QString unsizedLeftOpen(int count);
// What Close all says of the positions it could not see: rows of the answer that could not be read.
QString unreadLeftOpen(int count);
}  // namespace OverviewFigures

// The row of statistic cards at the top of every section. The cards stay and take new figures,
// so money that changes counts to its new value.
class OverviewSummary : public QWidget {
  Q_OBJECT
 public:
  explicit OverviewSummary(QWidget* parent = nullptr);
  // The account's figures; one that could not be read is none, and its card shows a dash.
  struct Figures {
    std::optional<double> totalValue;
    std::optional<double> unrealizedPnl;
    std::optional<int> positions;
    std::optional<int> orders;
    QString exchangeName;
  };
  void setFigures(const Figures& figures);
  void setAvailableWidth(int width);

  // Shown cards, in order (for tests).
  QList<StatCard*> shownCards() const;
  int columns() const { return m_columns; }
  int slotsPerRow() const;

 private:
  void arrange();

  StatCard* m_total;
  StatCard* m_pnl;
  StatCard* m_positions;
  StatCard* m_orders;
  bool m_showPnl = true;
  int m_columns = 4;
  QGridLayout* m_grid;
};

// The card of open positions on the overview section: the total with its return on margin, Close
// all, and a row per position with its targets. The card holds no account state: the overview
// hands it the positions and is told of taps.
class UnrealizedPnlCard : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> closeAll;
    std::function<void(const ExchangePosition&)> editTargets;
    // A second close of a position a read still lists after its close, asked for at its row.
    std::function<void(const ExchangePosition&)> closeAgain = {};
  };
  UnrealizedPnlCard(Actions actions, QWidget* parent = nullptr);
  ~UnrealizedPnlCard() override;
  // totalPnl: nothing when the answer gave no total.
  void setPositions(std::optional<double> totalPnl, const QList<ExchangePosition>& positions);
  void setClosingAll(bool closing);
  // Off while every position shown has a close out already.
  void setCanCloseAll(bool can);
  // The account's closes: what each row says about its position's last close, and, where the
  // reads after it failed, Check again, which reads the positions through them. Close again is off
  // while Close all runs (setClosingAll first).
  void setCloses(ClosesSent* closes, const QString& connectionId);

  Chip* closeAllChip() const { return m_closeAll; }
  QString returnLine() const;
  // One row per position, kept across reloads while the position stays open.
  QList<QWidget*> rows() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Actions m_actions;
  AnimatedCount* m_total;
  TextLabel* m_return;
  Chip* m_closeAll;
  Spinner* m_closeSpinner;
  Chip* m_openCount;
  QVBoxLayout* m_rowsColumn;
  std::unique_ptr<KeyedRows<PnlPositionRow>> m_rows;
  bool m_closing = false;
};

// "Close all positions?": answers true for Close all, false for Cancel.
class CloseAllDialog : public ConfirmDialog {
  Q_OBJECT
 public:
  explicit CloseAllDialog(int count, QWidget* parent = nullptr);
};
