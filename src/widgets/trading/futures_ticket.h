#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "ui/load_state.h"
#include "widgets/common/closes_sent.h"

class TextField;
class TextLabel;
class ElidedLabel;
class Chip;
class Button;
class QVBoxLayout;
class FuturesMarginBar;
class WriteFlow;

// Opens and closes futures positions on the trade panel's market. The panel hands it the
// market, the book and the positions again whenever they change; its own entries (quantity,
// limit price, order type, leverage) stay. One open or close runs at a time; the closes run on the
// account's ClosesSent, shared with the host's other ways of closing a position.
class FuturesTicket : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLeverages[6] = {1, 2, 3, 5, 10, 20};
  // The toolkit's standard amber of the margin warnings (not the palette's amber).
  static QColor amber() { return QColor(0xFFFFC107u); }

  FuturesTicket(const ExchangeConnection& connection, std::function<void()> onChanged, QWidget* parent = nullptr);
  void setInputs(std::optional<Market> market, std::optional<OrderBook> book, QList<ExchangePosition> positions);
  // Closes sent from elsewhere on the same account count here too, and this ticket's count there.
  void shareCloses(ClosesSent* closes);
  // A close went out or ended elsewhere: the close buttons follow.
  void closesChanged() { rebuild(); }
  // Its opens, which the panel's orders read checks again.
  WriteFlow* opens() const { return m_opens; }

  // ---- derived values
  static double unitPrice(bool limit, const QString& limitText, const std::optional<OrderBook>& book,
                          const std::optional<Market>& market);
  double _unitPrice() const;
  double _notional() const;
  double _marginNeeded() const;
  bool _isPaper() const { return m_connection.isPaper(); }
  static double shortfall(bool paper, double freeMargin, double marginNeeded);
  double _shortfall() const;
  static std::optional<ExchangePosition> positionFor(const std::optional<Market>& market,
                                                     const QList<ExchangePosition>& positions, const QString& side);

  // ---- state
  int leverage() const { return m_leverage; }
  void setLeverage(int leverage);
  bool isLimit() const { return m_limit; }
  void setLimit(bool limit);
  // The open ("LONG", "SHORT", on any market) or close ("CLOSE") of this ticket that is out, if one is.
  std::optional<QString> busy() const;
  // What an open is held by: its side and its market, so a lost answer holds that market's side
  // only and an open elsewhere goes out as any first one.
  static QString openItem(bool isLong, const QString& symbol) {
    return (isLong ? QStringLiteral("LONG ") : QStringLiteral("SHORT ")) + symbol;
  }
  const std::optional<QString>& error() const { return m_error; }
  // What the row of a listed position says about its last close (refused, may have closed, still
  // open); none while no row says anything.
  std::optional<QString> closeNote() const;
  // The paper figures last read; none before one answered (or while none could be read).
  std::optional<PaperStats> paperStats() const {
    const PaperStats* s = m_figures.lastValue();
    return s ? std::optional<PaperStats>(*s) : std::nullopt;
  }
  // What the paper figures' read says when none could be read.
  static inline const QString kFiguresFailed = QStringLiteral("Could not read the balances.");
  // What a close whose answer was lost says: the position may be gone, and a second close would
  // act on what is left of it.
  static inline const QString kMayHaveClosed = ClosesSent::kMayHaveClosed;

  TextField* quantityField() const { return m_qty; }
  TextField* priceField() const { return m_price; }
  Button* directionButton(bool isLong) const { return isLong ? m_long : m_short; }
  QList<Button*> closeButtons() const { return m_closeButtons; }
  QString marginText() const;
  QString sizeText() const;
  QString marginNeededText() const;
  QString shortfallText() const;  // empty when none shows
  QStringList positionRowTexts() const;
  bool marginBarShown() const;

  // ---- actions (awaitable for tests)
  QCoro::Task<> _open(bool isLong);
  QCoro::Task<> _close(ExchangePosition position);
  // A second close of a position a read still lists after its close, once the user confirms it.
  QCoro::Task<> _closeAgain(ExchangePosition position);
  QCoro::Task<> _loadStats();

 private:
  void rebuild();
  void rebuildPositions();
  QCoro::Task<> startLoadStats();
  // After an accepted open or close: the paper figures, then the host's reload. The order
  // stands whatever the figures' reload does. Answers whether the ticket is still there.
  QCoro::Task<bool> afterAccepted();
  // The size held on a market and side, summed over its positions; nothing when the positions
  // cannot be read or one of them gave no size.
  static QCoro::Task<std::optional<double>> sizeHeld(QString connection, QString symbol, bool isLong);
  QString shownSymbol() const { return m_market ? m_market->symbol : QString(); }
  // The open of the market shown whose hold the line and Check again speak for: the side last
  // pressed, else the other side when only it is held.
  QString shownOpen() const;
  // The line of the market shown: an open held on it still says it may have gone through.
  std::optional<QString> heldLine() const { return m_opens->lineOnPress(shownOpen()); }
  // again: a second close the user confirmed while the first is held.
  QCoro::Task<> sendClose(ExchangePosition position, bool again);

  ExchangeConnection m_connection;
  std::function<void()> m_onChanged;
  std::optional<Market> m_market;
  std::optional<OrderBook> m_book;
  QList<ExchangePosition> m_positions;
  int m_leverage = 5;
  bool m_limit = false;
  WriteFlow* m_opens = nullptr;  // items: the side and the market (openItem)
  bool m_lastLong = true;        // the side of the last open pressed
  std::optional<QString> m_error;
  // The paper futures wallet. A failed read shows as such with Retry, never as an empty wallet or a
  // shortfall reckoned from nothing.
  LoadState<PaperStats> m_figures;
  bool m_refreshing = false;

  FuturesMarginBar* m_marginBar;
  Chip* m_market_;
  Chip* m_limitChip;
  QList<Chip*> m_leverageChips;
  QWidget* m_priceBlock;
  TextLabel* m_priceCaption;
  TextField* m_price;
  TextLabel* m_qtyCaption;
  TextField* m_qty;
  ElidedLabel* m_size;
  ElidedLabel* m_margin;
  bool m_marginShort = false;  // the margin figure as last drawn: in the shortfall's colour
  ElidedLabel* m_shortfallNote;
  ElidedLabel* m_errorLabel;
  class CheckAgainRow* m_checkAgain;
  Button* m_long;
  Button* m_short;
  QWidget* m_positionsCard;
  QVBoxLayout* m_positionsLayout;
  // One side's position: made when that side has one, then changed in place as its figures move
  // (so its Close button keeps the pointer and the focus), dropped when the position is gone.
  struct PositionRow {
    QWidget* card = nullptr;
    ElidedLabel* size = nullptr;
    ElidedLabel* leverage = nullptr;
    ElidedLabel* pnl = nullptr;
    ElidedLabel* entry = nullptr;
    ElidedLabel* mark = nullptr;
    QWidget* liqCell = nullptr;
    ElidedLabel* liq = nullptr;
    ElidedLabel* note = nullptr;  // the outcome of its last close, beside the control that closes it
    Button* check = nullptr;      // reads the positions again where the reads after its close failed
    Button* again = nullptr;      // asks for a second close where a read still lists it
    Button* close = nullptr;
    ExchangePosition position;
  };
  PositionRow makePositionRow(bool isLong);
  // A close's outcome at its position's row, or on the order card's line when no row lists it.
  void tellClose(const ExchangePosition& position, const QString& text);
  void fillPositionRow(PositionRow& row, const ExchangePosition& pos);
  QList<PositionRow> m_positionRows;  // long, then short; a side without a position has no card
  QList<Button*> m_closeButtons;
  QStringList m_positionTexts;
  // A close out, accepted or lost keeps its row's button off until a read of the positions tells.
  // Its own until a host shares the account's.
  QPointer<ClosesSent> m_closes;
};
