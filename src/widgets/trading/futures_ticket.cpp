#include "widgets/trading/futures_ticket.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "services/api_call.h"
#include "services/number_text.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/server_text.h"
#include "ui/shown_again.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tool_tip.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/new_record_check.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "widgets/trading/trade_card.h"

namespace {
const QString kConnectionErrorText = QStringLiteral("Connection error.");

// A figure as typed, its thousands separators gone; nothing for a "," that separates none ("1,5").
std::optional<double> futuresParse(const QString& text) { return NumberText::readGrouped(text); }

// The ticket's own words about what was typed (quantity, then price).
const QStringList kFuturesInputErrors{QStringLiteral("Enter a quantity."), QStringLiteral("Enter a limit price.")};
}  // namespace

// The paper account's margin strip.
class FuturesMarginBar : public QWidget {
 public:
  FuturesMarginBar(std::function<void()> retry, QWidget* parent) : QWidget(parent) {
    setObjectName("futuresMarginBar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    row->addWidget(new GlyphView(MI::account_balance, 17, 0.6, this));
    row->addWidget(ElidedLabel::styled(
        "Margin", 13, QFont::DemiBold, [](const AppColors& c) { return c.text(); }, this));
    row->addStretch(1);
    m_text = ElidedLabel::styled(
        {}, 12.5, QFont::Medium, [this](const AppColors& c) { return m_empty ? FuturesTicket::amber() : c.text(0.75); },
        this);
    m_text->setObjectName("futuresMarginText");
    row->addWidget(m_text, 0);
    m_retry = Button::flat(MI::refresh, "Retry", [](const AppColors& c) { return c.accentText(); }, 12.5, this);
    m_retry->setObjectName("futuresMarginRetry");
    connect(m_retry, &QAbstractButton::clicked, this, std::move(retry));
    m_retry->hide();
    row->addWidget(m_retry, 0);
  }
  void showFigures(const LoadState<PaperStats>& figures) {
    const bool wasEmpty = m_empty;
    m_empty = false;
    // Set once per draw, never hidden and shown again: the ticket draws on every book tick and
    // keystroke, and a focused Retry hidden even for a moment would hand the keyboard on.
    m_retry->setVisible(figures.isFailed());
    figures.draw([this] { m_text->setText(QStringLiteral("Loading…")); },
                 [this](const QString& error) { m_text->setText(error); },
                 [this, &figures](const PaperStats& s) {
                   // A figure the answer lacked is a dash, never taken for an empty wallet.
                   const auto dollars = [](std::optional<double> v) {
                     return v ? "$" + NumberText::fixed(*v, 2) : NumberText::kNoFigure;
                   };
                   m_empty = s.futuresUsdt && s.futuresMargin && *s.futuresUsdt <= 0 && *s.futuresMargin <= 0;
                   m_text->setText((m_empty
                                        ? QStringLiteral("empty — fund it on Wallets")
                                        : dollars(s.futuresUsdt) + " free · " + dollars(s.futuresMargin) + " used") +
                                   (figures.isStale() ? QStringLiteral(" · from before") : QString()));
                 });
    // The border alone follows the figures; the text repaints itself when it changes.
    if (m_empty != wasEmpty) update();
  }
  QString text() const { return m_text->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    paintCard(p, rect(), 12, c.surface(), m_empty ? FuturesTicket::amber() : c.text(0.06));
  }

 private:
  ElidedLabel* m_text;
  Button* m_retry;
  bool m_empty = false;
};

FuturesTicket::FuturesTicket(const ExchangeConnection& connection, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), m_connection(connection), m_onChanged(std::move(onChanged)) {
  setObjectName("futuresTicket");
  m_opens = new WriteFlow(this);
  connect(m_opens, &WriteFlow::changed, this, &FuturesTicket::rebuild);
  // An open whose answer was lost, found since among the positions: its line goes, and the figures
  // and the host read again.
  connect(m_opens, &WriteFlow::resolved, this, [this](const QString& item, WriteFlow::Outcome outcome) {
    // The line is the market shown's: one told elsewhere leaves it (its figures still change).
    if (item == openItem(true, shownSymbol()) || item == openItem(false, shownSymbol())) m_error = heldLine();
    rebuild();
    if (outcome == WriteFlow::Outcome::Done)
      detachTask(this, [](FuturesTicket* t) -> QCoro::Task<> { co_await t->afterAccepted(); });
  });
  m_closes = new ClosesSent(this, connection.id);
  // Its closes stay held by ClosesSent, whose reads tell by the position.
  m_closes->flow()->setUnknownHeldByCaller();
  connect(m_closes, &ClosesSent::changed, this, &FuturesTicket::rebuild);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  m_marginBar = new FuturesMarginBar([this] { startLoadStats(); }, this);
  m_marginBar->setVisible(_isPaper());
  col->addWidget(m_marginBar);

  auto* card = new TradeCard(this);
  card->setObjectName("futuresOrderCard");
  auto* cc = new QVBoxLayout(card);
  cc->setContentsMargins(16, 14, 16, 16);
  cc->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->addWidget(ElidedLabel::styled(
                      "Open a position", 15, QFont::Bold, [](const AppColors& c) { return c.text(); }, card),
                  1);
  m_market_ = new Chip("Market", tradeChoiceStyle(30, 12.5, 12), card);
  m_market_->setObjectName("futuresTypeMarket");
  m_limitChip = new Chip("Limit", tradeChoiceStyle(30, 12.5, 12), card);
  m_limitChip->setObjectName("futuresTypeLimit");
  connect(m_market_, &QAbstractButton::clicked, this, [this] { setLimit(false); });
  connect(m_limitChip, &QAbstractButton::clicked, this, [this] { setLimit(true); });
  head->addWidget(m_market_);
  head->addWidget(m_limitChip);
  cc->addLayout(head);
  cc->addSpacing(4);
  cc->addWidget(fieldCaption("LEVERAGE", card));
  auto* levs = new QHBoxLayout;
  levs->setSpacing(6);
  for (int lev : kLeverages) {
    auto* chip = new Chip(QString::number(lev) + "×", tradeChoiceStyle(30, 12.5, 12), card);
    chip->setObjectName(QString("futuresLeverage%1").arg(lev));
    connect(chip, &QAbstractButton::clicked, this, [this, lev] { setLeverage(lev); });
    m_leverageChips.append(chip);
    levs->addWidget(chip);
  }
  levs->addStretch(1);
  cc->addLayout(levs);
  cc->addSpacing(4);

  m_priceBlock = new QWidget(card);
  auto* pb = new QVBoxLayout(m_priceBlock);
  pb->setContentsMargins(0, 0, 0, 4);
  pb->setSpacing(6);
  m_priceCaption = fieldCaption({}, m_priceBlock);
  pb->addWidget(m_priceCaption);
  m_price = new TextField("Price", TextFieldStyle::form(), m_priceBlock);
  m_price->setObjectName("futuresPrice");
  pb->addWidget(m_price);
  cc->addWidget(m_priceBlock);
  m_qtyCaption = fieldCaption({}, card);
  cc->addWidget(m_qtyCaption);
  m_qty = new TextField("Quantity", TextFieldStyle::form(), card);
  m_qty->setObjectName("futuresQuantity");
  cc->addWidget(m_qty);
  for (TextField* f : {m_price, m_qty}) {
    f->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    f->setInputFilter(InputFilter::groupedDecimal());
    connect(f->edit(), &QLineEdit::textChanged, this, [this] {
      if (!m_refreshing) rebuild();
    });
  }
  cc->addSpacing(6);
  auto summary = [card, cc](const QString& label, ElidedLabel*& value, ElidedLabel::ColorFn color) {
    auto* r = new QHBoxLayout;
    r->addWidget(ElidedLabel::styled(
        label, 12.5, QFont::Normal, [](const AppColors& c) { return c.text(0.55); }, card));
    r->addStretch(1);
    value = ElidedLabel::styled({}, 12.5, QFont::DemiBold, std::move(color), card);
    r->addWidget(value);
    cc->addLayout(r);
  };
  summary("Position size", m_size, [](const AppColors& c) { return c.text(); });
  m_size->setObjectName("futuresSize");
  summary("Margin required", m_margin, [this](const AppColors& c) { return _shortfall() > 0 ? amber() : c.text(); });
  m_margin->setObjectName("futuresMargin");
  m_shortfallNote = ElidedLabel::styled(
      {}, 12, QFont::Medium, [](const AppColors&) { return amber(); }, card);
  m_shortfallNote->setObjectName("futuresShortfall");
  m_shortfallNote->setMaxLines(3);
  cc->addWidget(m_shortfallNote);
  m_errorLabel = ElidedLabel::styled(
      {}, 12, QFont::Normal, [](const AppColors&) { return AppColors::down(); }, card);
  m_errorLabel->setObjectName("futuresError");
  m_errorLabel->setMaxLines(3);
  cc->addSpacing(4);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  m_long = Button::filled("LONG", AppColors::up(), 44, card);
  m_long->setObjectName("futuresLong");
  m_long->setRole(Button::Role::Sends);
  m_long->setIcon(MI::trending_up);
  m_short = Button::filled("SHORT", AppColors::down(), 44, card);
  m_short->setObjectName("futuresShort");
  m_short->setRole(Button::Role::Sends);
  m_short->setIcon(MI::trending_down);
  for (Button* b : {m_long, m_short}) {
    b->setSpinner(18, 2);
    b->setFocusPolicy(Qt::TabFocus);  // as the spot tickets' buttons: disabled while busy
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttons->addWidget(b, 1);
  }
  connect(m_long, &QAbstractButton::clicked, this, [this] { _open(true); });
  connect(m_short, &QAbstractButton::clicked, this, [this] { _open(false); });
  cc->addLayout(buttons);
  // What a press brought is said under the buttons, so however many lines it takes (a long refusal
  // from the exchange, the words of an order that may have gone through) LONG and SHORT stay where
  // they were pressed. Its first line is kept free while there is nothing to say, so a short one
  // moves nothing below either.
  QSizePolicy keepsItsLine = m_errorLabel->sizePolicy();
  keepsItsLine.setRetainSizeWhenHidden(true);
  m_errorLabel->setSizePolicy(keepsItsLine);
  m_errorLabel->hide();
  cc->addWidget(m_errorLabel);
  // Under the buttons too, so they stay where they were pressed when it shows.
  m_checkAgain = new CheckAgainRow(m_opens, {}, card);
  cc->addWidget(m_checkAgain);
  col->addWidget(card);

  m_positionsCard = new TradeCard(this);
  m_positionsCard->setObjectName("futuresPositions");
  m_positionsLayout = new QVBoxLayout(m_positionsCard);
  m_positionsLayout->setContentsMargins(16, 14, 16, 16);
  m_positionsLayout->setSpacing(10);
  col->addWidget(m_positionsCard);
  rebuild();
  // The panel makes the ticket hidden and shows it when Futures is chosen, maybe much later, and
  // again after the Trade section was away: the paper margin is read on every show.
  onEveryShow(this, [this] { startLoadStats(); });
}

QCoro::Task<> FuturesTicket::startLoadStats() {
  try {
    co_await _loadStats();
  } catch (...) {
  }
}

void FuturesTicket::setInputs(std::optional<Market> market, std::optional<OrderBook> book,
                              QList<ExchangePosition> positions) {
  const bool otherMarket = (market ? market->symbol : QString()) != shownSymbol();
  m_market = std::move(market);
  // What the last press brought belongs to the market left; an open held on this one still says
  // it may have gone through.
  if (otherMarket) m_error = heldLine();
  m_book = std::move(book);
  m_positions = std::move(positions);
  if (m_closes) m_closes->keepOnly(m_positions);
  rebuildPositions();
  rebuild();
}

void FuturesTicket::shareCloses(ClosesSent* closes) {
  if (m_closes) disconnect(m_closes, nullptr, this, nullptr);
  m_closes = closes;
  if (m_closes) connect(m_closes, &ClosesSent::changed, this, &FuturesTicket::rebuild);
  rebuild();
}

std::optional<QString> FuturesTicket::busy() const {
  for (const bool isLong : {true, false}) {
    const QString side = openItem(isLong, QString());
    for (const QString& item : m_opens->items())
      if (item.startsWith(side)) return side.trimmed();
  }
  if (m_closes)
    for (const PositionRow& row : m_positionRows)
      if (row.card && m_closes->flow()->inFlight(row.position.identity())) return QStringLiteral("CLOSE");
  return std::nullopt;
}

double FuturesTicket::unitPrice(bool limit, const QString& limitText, const std::optional<OrderBook>& book,
                                const std::optional<Market>& market) {
  if (limit) {
    if (const auto v = futuresParse(limitText)) return *v;
  }
  if (book) return book->buyPrice;
  if (market && market->price) return *market->price;
  return 0;
}

double FuturesTicket::_unitPrice() const { return unitPrice(m_limit, m_price->text(), m_book, m_market); }
double FuturesTicket::_notional() const { return futuresParse(m_qty->text()).value_or(0) * _unitPrice(); }
double FuturesTicket::_marginNeeded() const { return m_leverage < 1 ? _notional() : _notional() / m_leverage; }

double FuturesTicket::shortfall(bool paper, double freeMargin, double marginNeeded) {
  return paper && marginNeeded > 0 && freeMargin < marginNeeded ? marginNeeded - freeMargin : 0;
}

double FuturesTicket::_shortfall() const {
  // Free margin that could not be read is not taken for none: no warning is made up from it.
  const PaperStats* stats = m_figures.lastValue();
  return stats && stats->futuresUsdt ? shortfall(_isPaper(), *stats->futuresUsdt, _marginNeeded()) : 0;
}

std::optional<ExchangePosition> FuturesTicket::positionFor(const std::optional<Market>& market,
                                                           const QList<ExchangePosition>& positions,
                                                           const QString& side) {
  if (!market) return std::nullopt;
  for (const ExchangePosition& p : positions)
    if (p.symbol.toUpper() == market->symbol.toUpper() && p.side == side) return p;
  return std::nullopt;
}

void FuturesTicket::setLeverage(int leverage) {
  m_leverage = leverage;
  rebuild();
}

void FuturesTicket::setLimit(bool limit) {
  m_limit = limit;
  rebuild();
}

bool FuturesTicket::marginBarShown() const { return !m_marginBar->isHidden(); }
QString FuturesTicket::marginText() const { return m_marginBar->text(); }
QString FuturesTicket::sizeText() const { return m_size->text(); }
QString FuturesTicket::marginNeededText() const { return m_margin->text(); }
QString FuturesTicket::shortfallText() const { return m_shortfallNote->isHidden() ? QString() : m_shortfallNote->text(); }
QStringList FuturesTicket::positionRowTexts() const { return m_positionTexts; }

QString FuturesTicket::shownOpen() const {
  const QString pressed = openItem(m_lastLong, shownSymbol());
  const QString other = openItem(!m_lastLong, shownSymbol());
  return !m_opens->held(pressed) && m_opens->held(other) ? other : pressed;
}

std::optional<QString> FuturesTicket::closeNote() const {
  for (const PositionRow& row : m_positionRows)
    if (row.note && !row.note->isHidden() && !row.note->text().isEmpty()) return row.note->text();
  return std::nullopt;
}

void FuturesTicket::tellClose(const ExchangePosition& position, const QString& text) {
  for (const PositionRow& row : m_positionRows)
    if (row.card && row.position.identity() == position.identity() && m_closes) {
      m_closes->setNote(position, text);
      return;
    }
  m_error = text;
}

void FuturesTicket::rebuild() {
  m_refreshing = true;
  // The market's assets are the server's: each is its own run in the lines that carry it.
  const QString quote = isolatedRun(m_market ? m_market->quoteAsset : QStringLiteral("USDT"));
  const QString base = isolatedRun(m_market ? m_market->baseAsset : QString());
  if (_isPaper()) m_marginBar->showFigures(m_figures);
  m_market_->setSelected(!m_limit);
  m_limitChip->setSelected(m_limit);
  for (int i = 0; i < m_leverageChips.size(); ++i) m_leverageChips[i]->setSelected(kLeverages[i] == m_leverage);
  m_priceBlock->setVisible(m_limit);
  m_priceCaption->setText("PRICE (" + quote + ")");
  m_qtyCaption->setText("QUANTITY (" + base + ")");
  m_size->setText("≈ " + NumberText::fixed(_notional(), 2) + " " + quote);
  m_margin->setText(NumberText::fixed(_marginNeeded(), 2) + " " + quote);
  const double gap = _shortfall();
  m_shortfallNote->setVisible(gap > 0);
  m_shortfallNote->setText("Short by " + NumberText::fixed(gap, 2) + " " + quote +
                           " — move more margin across, lower the quantity, or raise the leverage.");
  m_errorLabel->setText(m_error.value_or(QString()));
  m_errorLabel->setVisible(m_error && !m_error->isEmpty());
  m_long->setLabel(("LONG " + base).trimmed());
  m_short->setLabel(("SHORT " + base).trimmed());
  const std::optional<QString> busy = this->busy();
  m_long->setBusy(m_opens->inFlight(openItem(true, shownSymbol())));
  m_short->setBusy(m_opens->inFlight(openItem(false, shownSymbol())));
  m_checkAgain->setItem(shownOpen());
  m_long->setEnabled(!busy);
  m_short->setEnabled(!busy);
  for (const PositionRow& row : m_positionRows) {
    if (!row.close) continue;
    const QStringList note = m_closes ? m_closes->lines(row.position)
                                      : (ClosesSent::sizeKnown(row.position) ? QStringList()
                                                                             : QStringList{ClosesSent::kSizeNotRead});
    row.note->setText(note.join(QLatin1Char('\n')));
    row.note->setVisible(!note.isEmpty());
    const bool unread = m_closes && m_closes->unread(row.position);
    row.check->setVisible(unread);
    row.check->setBusy(m_closes && m_closes->checking(row.position));
    row.again->setVisible(m_closes && m_closes->stillListed(row.position));
    row.again->setEnabled(!busy && m_closes && m_closes->mayCloseAgain(row.position));
    const bool sized = ClosesSent::sizeKnown(row.position);
    row.close->setBusy(m_closes && m_closes->flow()->inFlight(row.position.identity()));
    row.close->setEnabled(sized && !busy && m_closes && !m_closes->has(row.position));
    setPlainToolTip(row.close, sized ? QString() : ClosesSent::kSizeNotRead);
  }
  // The figure's colour follows the shortfall: repainted when that turns, its text by itself.
  if ((gap > 0) != m_marginShort) m_margin->update();
  m_marginShort = gap > 0;
  m_refreshing = false;
}

FuturesTicket::PositionRow FuturesTicket::makePositionRow(bool isLong) {
  PositionRow r;
  const QColor side = isLong ? AppColors::up() : AppColors::down();
  auto* row = new TradeCard(m_positionsCard, [side](const AppColors&) { return AppColors::withAlpha(side, 0.35); });
  r.card = row;
  row->setObjectName(isLong ? "futuresPositionLong" : "futuresPositionShort");
  auto* rc = new QVBoxLayout(row);
  rc->setContentsMargins(12, 10, 12, 12);
  rc->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(Chip::side(isLong, row));
  r.size = ElidedLabel::styled(QString(), 13.5, QFont::DemiBold, [](const AppColors& c) { return c.text(); }, row);
  top->addWidget(r.size);
  r.leverage =
      ElidedLabel::styled(QString(), 12, QFont::Medium, [](const AppColors& c) { return c.text(0.55); }, row);
  top->addWidget(r.leverage);
  top->addStretch(1);
  r.pnl = ElidedLabel::styled(QString(), 13.5, QFont::Bold, {}, row);
  top->addWidget(r.pnl);
  rc->addLayout(top);
  auto* stats = new QHBoxLayout;
  stats->setSpacing(18);
  auto stat = [row, stats](const QString& caption, ElidedLabel::ColorFn color, QWidget** cellOut) {
    auto* cell = new QWidget(row);
    auto* lay = new QVBoxLayout(cell);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(ElidedLabel::styled(caption, 10.5, QFont::Medium, [](const AppColors& c) { return c.text(0.45); },
                                       cell));
    auto* value = ElidedLabel::styled(QString(), 12.5, QFont::DemiBold, std::move(color), cell);
    lay->addWidget(value);
    stats->addWidget(cell);
    if (cellOut) *cellOut = cell;
    return value;
  };
  r.entry = stat("Entry", [](const AppColors& c) { return c.text(); }, nullptr);
  r.mark = stat("Mark", [](const AppColors& c) { return c.text(); }, nullptr);
  r.liq = stat("Liq.", [](const AppColors&) { return AppColors::down(); }, &r.liqCell);
  stats->addStretch(1);
  rc->addLayout(stats);
  r.close = new Button("Close position", Button::Variant::Outlined, row);
  r.close->setObjectName("futuresClosePosition");
  r.close->setRole(Button::Role::ClosesPosition);
  r.close->setHeight(36);
  r.close->setSpinner(16, 2);
  r.close->setFocusPolicy(Qt::TabFocus);
  // Closes the position as it stands when pressed, not as it stood when the row was made.
  connect(r.close, &QAbstractButton::clicked, this, [this, isLong] {
    const PositionRow& p = m_positionRows.at(isLong ? 0 : 1);
    if (p.card) _close(p.position);
  });
  rc->addWidget(r.close);
  // What its close left is said under the control that closes it, so the control stays where it
  // was pressed as the lines come and go.
  r.note = ElidedLabel::styled({}, 12, QFont::Normal, [](const AppColors&) { return AppColors::down(); }, row);
  r.note->setObjectName("futuresCloseNote");
  r.note->setMaxLines(4);
  r.note->hide();
  rc->addWidget(r.note);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(14);
  // The reads after its close failed: they are tried again here, and nothing else gives it back.
  r.check = Button::flat(MI::refresh, ClosesSent::kCheckAgain, [](const AppColors& c) { return c.accentText(); }, 12.5,
                         row);
  r.check->setObjectName("futuresCheckAgain");
  r.check->setSpinner(14, 2);
  r.check->hide();
  connect(r.check, &QAbstractButton::clicked, this, [this, isLong] {
    const PositionRow& p = m_positionRows.at(isLong ? 0 : 1);
    if (p.card && m_closes) m_closes->checkAgain(m_connection.id, p.position);
  });
  actions->addWidget(r.check);
  // Still listed after its close: a second close only when the user asks for it.
  r.again = Button::flat(std::nullopt, ClosesSent::kCloseAgain, [](const AppColors&) { return AppColors::down(); },
                         12.5, row);
  r.again->setObjectName("futuresCloseAgain");
  r.again->hide();
  connect(r.again, &QAbstractButton::clicked, this, [this, isLong] {
    const PositionRow& p = m_positionRows.at(isLong ? 0 : 1);
    if (p.card) _closeAgain(p.position);
  });
  actions->addWidget(r.again);
  actions->addStretch(1);
  rc->addLayout(actions);
  return r;
}

void FuturesTicket::fillPositionRow(PositionRow& row, const ExchangePosition& pos) {
  row.position = pos;
  const QString sizeSym = (pos.size ? NumberText::plain(*pos.size) : NumberText::kNoFigure) + " " + isolatedRun(pos.symbol);
  row.size->setText(sizeSym);
  const QString lev = pos.leverage > 0 ? NumberText::fixed(*pos.leverage, 0) + "×" : QString();
  row.leverage->setText(lev);
  row.leverage->setVisible(!lev.isEmpty());
  const std::optional<bool> gain = pos.unrealizedPnl ? std::optional<bool>(*pos.unrealizedPnl >= 0) : std::nullopt;
  const QString pnl = gain ? QString(*gain ? "+$" : "-$") + NumberText::fixed(std::abs(*pos.unrealizedPnl), 2)
                           : NumberText::kNoFigure;
  row.pnl->setText(pnl);
  row.pnl->setColor([gain](const AppColors& c) { return !gain ? c.text() : *gain ? AppColors::up() : AppColors::down(); });
  QStringList statTexts;
  auto stat = [&](ElidedLabel* label, const QString& caption, std::optional<double> v) {
    // A price the exchange did not give (no mark known yet) is a dash, not a price of 0.
    const QString text = v > 0 ? NumberText::fixed(*v, 4) : NumberText::kNoFigure;
    label->setText(text);
    statTexts << caption + " " + text;
  };
  stat(row.entry, "Entry", pos.entryPrice);
  stat(row.mark, "Mark", pos.markPrice);
  row.liqCell->setVisible(pos.liqPrice > 0);
  if (pos.liqPrice > 0) stat(row.liq, "Liq.", pos.liqPrice);
  m_positionTexts << (pos.side == "long" ? "LONG " : "SHORT ") + sizeSym + (lev.isEmpty() ? QString() : " " + lev) +
                         " " + pnl + " | " + statTexts.join(" | ");
}

void FuturesTicket::rebuildPositions() {
  if (m_positionsLayout->isEmpty())
    m_positionsLayout->addWidget(ElidedLabel::styled(
        "Your position", 15, QFont::Bold, [](const AppColors& c) { return c.text(); }, m_positionsCard));
  if (m_positionRows.isEmpty()) m_positionRows = {PositionRow{}, PositionRow{}};
  m_closeButtons.clear();
  m_positionTexts.clear();
  bool any = false;
  int at = 1;  // under the heading
  for (int i = 0; i < 2; ++i) {
    const bool isLong = i == 0;
    PositionRow& row = m_positionRows[i];
    const std::optional<ExchangePosition> pos =
        positionFor(m_market, m_positions, isLong ? QStringLiteral("long") : QStringLiteral("short"));
    if (!pos) {
      if (row.card) dropLater(m_positionsLayout, row.card);
      row = PositionRow{};
      continue;
    }
    if (!row.card) row = makePositionRow(isLong);
    fillPositionRow(row, *pos);
    placeAt(m_positionsLayout, row.card, at++);
    m_closeButtons.append(row.close);
    any = true;
  }
  m_positionsCard->setVisible(any);
}

QCoro::Task<> FuturesTicket::_loadStats() {
  if (!_isPaper()) co_return;
  QPointer<FuturesTicket> self(this);
  // Figures already shown stay while they are read again; the first read shows that it runs.
  const bool quiet = m_figures.hasValue();
  const int generation = quiet ? m_figures.beginQuiet() : m_figures.begin();
  if (!quiet) rebuild();
  std::optional<PaperStats> stats;
  try {
    stats = co_await ExchangeService().paperStats(m_connection.id);
  } catch (...) {
  }
  if (!self || !m_figures.isCurrent(generation)) co_return;
  // A refresh that failed ends its read too (a poll or the next order reads again) and keeps the
  // figures shown, said to be from before.
  if (stats)
    m_figures.succeed(*stats);
  else
    m_figures.fail(kFiguresFailed);
  rebuild();
}

QCoro::Task<std::optional<double>> FuturesTicket::sizeHeld(QString connection, QString symbol, bool isLong) {
  ReadPair<ExchangePositions> read;
  try {
    read = co_await ExchangeService().positions(connection);
  } catch (...) {
  }
  // With rows left out, a position of this market and side may be among them: no sum is told.
  if (!read.first || !read.first->positions.whole()) co_return std::nullopt;
  double sum = 0;
  for (const ExchangePosition& p : read.first->positions) {
    if (p.symbol.toUpper() != symbol.toUpper() || p.isLong() != isLong) continue;
    // A position on that side without its size: the sum cannot be told.
    if (!p.size) co_return std::nullopt;
    sum += *p.size;
  }
  co_return sum;
}

QCoro::Task<bool> FuturesTicket::afterAccepted() {
  QPointer<FuturesTicket> self(this);
  co_await _loadStats();
  if (!self) co_return false;
  if (m_onChanged) m_onChanged();
  co_return !self.isNull();
}

QCoro::Task<> FuturesTicket::_open(bool isLong) {
  if (busy()) co_return;
  auto fail = [this](const QString& text) {
    m_error = text;
    rebuild();
  };
  if (!m_market) co_return fail("Select a market.");
  // What goes out is the figure without its thousands separators; a "," that separates none is
  // refused, never sent as another figure.
  const std::optional<QString> plainQty = NumberText::withoutThousands(m_qty->text().trimmed());
  const std::optional<QString> plainPrice = NumberText::withoutThousands(m_price->text().trimmed());
  if (!plainQty || (m_limit && !plainPrice)) co_return fail(NumberText::kCommaNotThousands);
  const auto qty = futuresParse(m_qty->text());
  if (!qty || *qty <= 0) co_return fail(kFuturesInputErrors[0]);
  if (m_limit) {
    const auto price = futuresParse(m_price->text());
    if (!price || *price <= 0) co_return fail(kFuturesInputErrors[1]);
  }
  const QString symbol = m_market->symbol;
  const QString item = openItem(isLong, symbol);
  m_lastLong = isLong;
  // A held order keeps its words while the press asks whether to send it again.
  m_error = m_opens->lineOnPress(item);
  QPointer<FuturesTicket> self(this);
  const int leverage = m_leverage;
  const QString connection = m_connection.id;
  WriteFlow::Write<std::optional<QString>> w;
  w.item = item;
  // The size held on this market and side just before the send. An exchange may add the order to
  // a position it holds or list it apart, so only the sum tells whether it opened.
  const auto before = std::make_shared<std::optional<double>>();
  w.before = [connection, symbol, isLong, before]() -> QCoro::Task<> {
    const auto held =
        co_await withinTime(sizeHeld(connection, symbol, isLong), NewRecordCheck<ExchangePosition>::lookLimitMs());
    if (held) *before = *held;
  };
  w.send = [connection, quantity = *plainQty, isLong, symbol, leverage, price = m_limit ? plainPrice : std::nullopt] {
    return ExchangeService().placeFuturesOrder(connection, quantity, isLong ? "BUY" : "SELL", symbol, "OPEN",
                                               price ? "LIMIT" : "MARKET", price, leverage);
  };
  // Opened when the size held has grown by the quantity since. Not grown tells nothing: a limit
  // order may not have filled yet, or the exchange may still be placing it, so the hold stays until
  // it shows or the user sends it again.
  w.landed = [connection, symbol, isLong, before, quantity = *qty]() -> QCoro::Task<std::optional<bool>> {
    if (!*before) co_return std::nullopt;
    const std::optional<double> now = co_await sizeHeld(connection, symbol, isLong);
    if (!now) co_return std::nullopt;
    const double grown = *now - **before;
    if (grown > quantity || NumberText::sameFigure(grown, quantity)) co_return true;
    co_return std::nullopt;
  };
  w.texts = {
      .done = QString(isLong ? "Long " : "Short ") + isolatedRun(symbol) + " · " + QString::number(leverage) + "×",
      .refused = kConnectionErrorText,
      .unknown = kOrderOutcomeUnknown,
      .unreachable = kConnectionErrorText,
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_opens->run(std::move(w));
  if (!self || !ended) co_return;
  const bool sameMarket = m_market && m_market->symbol == symbol;
  if (ended->done()) {
    AppToast::success(ended->text);
    if (sameMarket) m_qty->clear();
  } else if (sameMarket) {
    m_error = ended->text;
  } else {
    // The user moved to another market meanwhile: the refusal names its own market rather than
    // sitting under the new one.
    AppToast::error(isolatedRun(symbol) + ": " + ended->text);
  }
  rebuild();
  // The order stands whatever the figures' reload does; it reports nothing of its own.
  if (ended->outcome != WriteFlow::Outcome::NotDone) co_await afterAccepted();
}

QCoro::Task<> FuturesTicket::_close(ExchangePosition position) { co_await sendClose(std::move(position), false); }

QCoro::Task<> FuturesTicket::_closeAgain(ExchangePosition position) {
  if (busy() || !m_closes || !m_closes->mayCloseAgain(position)) co_return;
  QPointer<FuturesTicket> self(this);
  const bool confirmed = co_await ClosesSent::confirmCloseAgain(this, position);
  if (!self || !confirmed) co_return;
  co_await sendClose(std::move(position), true);
}

QCoro::Task<> FuturesTicket::sendClose(ExchangePosition position, bool again) {
  if (busy() || !m_closes || !ClosesSent::sizeKnown(position)) co_return;
  if (again ? !m_closes->mayCloseAgain(position) : m_closes->has(position)) co_return;
  m_error.reset();
  m_closes->setNote(position, {});
  QPointer<FuturesTicket> self(this);
  QPointer<ClosesSent> closes(m_closes);
  const QString connection = m_connection.id;
  const auto ended = co_await closes->flow()->run(ClosesSent::closeWrite({connection, position}));
  if (!self || !closes || !ended) co_return;
  switch (ended->outcome) {
    case WriteFlow::Outcome::NotDone:
      // Refused: it may be closed again, or, for a second close, the first is still held. A read
      // after a lost answer that found part of it left: it is open, and may be closed again.
      if (ended->confirmed) closes->release(position);
      tellClose(position, ended->text);
      rebuild();
      co_return;
    case WriteFlow::Outcome::Unknown:
      // The read after the lost answer failed, ran out of time or still listed it as it was: it may
      // have closed, so it is held until a read that succeeds tells (ClosesSent).
      closes->hold(position, ClosesSent::Held::Lost);
      co_await ClosesSent::settle(closes, connection, position);
      if (!self) co_return;
      break;
    case WriteFlow::Outcome::Done:
      AppToast::success(ended->text);
      if (ended->confirmed) {
        // The read after the lost answer found it gone: its row, older than that read, offers no
        // close until the host's positions lose it.
        closes->hold(position, ClosesSent::Held::Gone);
      } else {
        // Accepted: held until a read started after the answer tells what it left (ClosesSent).
        closes->hold(position, ClosesSent::Held::Accepted);
        co_await ClosesSent::settle(closes, connection, position);
        if (!self) co_return;
      }
      break;
  }
  rebuild();
  co_await afterAccepted();
}
