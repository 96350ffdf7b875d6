#include "widgets/trading/spot_ticket.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "services/number_text.h"
#include "services/api_call.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/new_record_check.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/slider.h"
#include "widgets/kit/text_field.h"
#include "widgets/trading/trade_card.h"
#include "ui/server_text.h"

namespace {
constexpr int kSpotPresets[4] = {25, 50, 75, 100};
constexpr int kSpotSliderSteps = 1000;
constexpr double kSpotWarnPercent = 2.0;
const QString kSpotConnectionError = QStringLiteral("Connection error.");
// The ticket's own words about what was typed (amount, then price).
const QStringList kTicketInputErrors{QStringLiteral("Enter an amount."), QStringLiteral("Enter a price.")};

QColor spotSideColor(bool isBuy) { return isBuy ? AppColors::up() : AppColors::down(); }

ChipStyle spotPresetStyle(bool isBuy) {
  ChipStyle s;
  s.radius = 8;
  s.fontPx = 11.5;
  s.height = 28;
  s.padX = 4;
  const QColor side = spotSideColor(isBuy);
  s.selected.text = [side](const AppColors&) { return side; };
  s.selected.fill = [side](const AppColors&) { return AppColors::withAlpha(side, 0.14); };
  s.selected.border = [side](const AppColors&) { return AppColors::withAlpha(side, 0.4); };
  s.selected.weight = 600;
  s.normal.text = [](const AppColors& c) { return c.text(0.55); };
  s.normal.fill = [](const AppColors& c) { return c.background(); };
  s.normal.border = [](const AppColors& c) { return c.text(0.08); };
  return s;
}

}  // namespace

// The amber box under a limit price far from the market.
class SpotTicketWarning : public QWidget {
 public:
  SpotTicketWarning(const QString& name, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    row->addWidget(new GlyphView(MI::warning_amber, 16, [](const AppColors&) { return AppColors::amber(); }, this), 0,
                   Qt::AlignTop);
    // On a light card the amber itself is too faint to read as text: a darker shade of it.
    m_text = ElidedLabel::styled(
        {}, 12, QFont::Medium, [](const AppColors& c) { return c.isDark ? AppColors::amber() : AppColors::amber().darker(170); },
        this);
    m_text->setObjectName(name);
    m_text->setMaxLines(3);
    row->addWidget(m_text, 1);
  }
  void setText(const QString& t) { m_text->setText(t); }
  QString text() const { return m_text->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCard(p, rect(), 8, AppColors::withAlpha(AppColors::amber(), 0.1), AppColors::withAlpha(AppColors::amber(), 0.5));
  }

 private:
  ElidedLabel* m_text;
};

SpotTicket::SpotTicket(QString connectionId, WriteFlow* writes, bool isBuy, QWidget* parent)
    : TradeCard(parent, [isBuy](const AppColors&) { return AppColors::withAlpha(spotSideColor(isBuy), 0.22); }),
      m_connection(std::move(connectionId)),
      m_writes(writes),
      m_isBuy(isBuy) {
  setObjectName(isBuy ? "spotTicketBuy" : "spotTicketSell");
  const QColor side = spotSideColor(isBuy);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 14, 16, 16);
  col->setSpacing(0);

  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* tile = new QWidget(this);
  tile->setFixedSize(30, 30);
  auto* tileRow = new QHBoxLayout(tile);
  tileRow->setContentsMargins(0, 0, 0, 0);
  tileRow->addWidget(new GlyphView(isBuy ? MI::trending_up : MI::trending_down, 17,
                                   [side](const AppColors&) { return side; }, tile),
                     0, Qt::AlignCenter);
  tile->setAutoFillBackground(false);
  tile->setObjectName("spotTicketTile");
  tile->setAttribute(Qt::WA_StyledBackground, true);
  tile->setStyleSheet(QString("#spotTicketTile{background:rgba(%1,%2,%3,36);border-radius:8px;}")
                          .arg(side.red()).arg(side.green()).arg(side.blue()));
  head->addWidget(tile);
  head->addWidget(ElidedLabel::styled(
      isBuy ? "Buy" : "Sell", 15, QFont::Bold, [](const AppColors& c) { return c.text(); }, this));
  head->addStretch(1);
  m_avail = ElidedLabel::styled(
      {}, 11.5, QFont::Normal, [](const AppColors& c) { return c.text(0.5); }, this);
  m_avail->setObjectName("spotTicketAvail");
  head->addWidget(m_avail, 0);
  col->addLayout(head);
  col->addSpacing(14);

  m_priceBlock = new QWidget(this);
  auto* pcol = new QVBoxLayout(m_priceBlock);
  pcol->setContentsMargins(0, 0, 0, 12);
  pcol->setSpacing(6);
  m_priceCaption = fieldCaption({}, m_priceBlock);
  pcol->addWidget(m_priceCaption);
  m_price = new TextField("Price", TextFieldStyle::form(), m_priceBlock);
  m_price->setObjectName("spotTicketPrice");
  pcol->addWidget(m_price);
  m_warning = new SpotTicketWarning("spotTicketWarning", m_priceBlock);
  pcol->addWidget(m_warning);
  m_stale = new SpotTicketWarning("spotTicketStale", m_priceBlock);
  m_stale->setText("Prices may be out of date.");
  pcol->addWidget(m_stale);
  col->addWidget(m_priceBlock);

  m_amountCaption = fieldCaption({}, this);
  col->addWidget(m_amountCaption);
  col->addSpacing(6);
  m_amount = new TextField("Amount", TextFieldStyle::form(), this);
  m_amount->setObjectName("spotTicketAmount");
  col->addWidget(m_amount);
  for (TextField* f : {m_price, m_amount}) {
    // Digits, the point and thousands separators: a sign, a blank or an exponent never reaches the
    // order, and a comma that separates no thousands is refused when the order is placed.
    f->setInputFilter(InputFilter::chars("0123456789.,"));
    f->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(f->edit(), &QLineEdit::textChanged, this, [this] {
      if (!m_refreshing) refresh();
    });
  }
  // Enter sends from the amount, the last thing filled in; in the price field it would send an
  // order before its size was looked at.
  connect(m_amount->edit(), &QLineEdit::returnPressed, this, [this] { _place(); });
  col->addSpacing(12);

  m_slider = new Slider(this);
  m_slider->setObjectName("spotTicketSlider");
  m_slider->setRange(0, kSpotSliderSteps);
  connect(m_slider, &QAbstractSlider::sliderMoved, this, &SpotTicket::sliderMoved);
  connect(m_slider, &QAbstractSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
      sliderMoved(m_slider->sliderPosition());
  });
  col->addWidget(m_slider);
  col->addSpacing(6);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(6);
  for (int i = 0; i < 4; ++i) {
    m_presets[i] = new Chip(QString::number(kSpotPresets[i]) + "%", spotPresetStyle(isBuy), this);
    m_presets[i]->setObjectName(QString("spotPreset%1").arg(kSpotPresets[i]));
    m_presets[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const int pct = kSpotPresets[i];
    connect(m_presets[i], &QAbstractButton::clicked, this, [this, pct] { applyPreset(pct); });
    chips->addWidget(m_presets[i], 1);
  }
  col->addLayout(chips);
  col->addSpacing(14);

  auto row = [this, col](const QString& label, ElidedLabel*& value, ElidedLabel::ColorFn color) {
    auto* r = new QHBoxLayout;
    r->addWidget(ElidedLabel::styled(
        label, 12.5, QFont::Normal, [](const AppColors& c) { return c.text(0.55); }, this));
    r->addStretch(1);
    value = ElidedLabel::styled({}, 12.5, QFont::DemiBold, std::move(color), this);
    r->addWidget(value, 0);
    col->addLayout(r);
  };
  row("Total", m_total, [](const AppColors& c) { return c.text(); });
  m_total->setObjectName("spotTicketTotal");
  col->addSpacing(6);
  row("You receive", m_receive, [](const AppColors&) { return AppColors::accent(); });
  m_receive->setObjectName("spotTicketReceive");
  col->addSpacing(10);
  m_place = Button::filled({}, side, 44, this);
  m_place->setObjectName("spotTicketPlace");
  m_place->setRole(Button::Role::Sends);
  m_place->setSpinner(18, 2);
  // A click leaves the focus where it was: the button is disabled while the order runs, and a
  // focused widget that is disabled hands its focus on (to the other ticket's price field).
  m_place->setFocusPolicy(Qt::TabFocus);
  connect(m_place, &QAbstractButton::clicked, this, [this] { _place(); });
  col->addWidget(m_place);
  // What a press brought (a refusal, an order that may have gone through) is said under the
  // button, so the button stays where it was pressed as the lines come and go.
  col->addSpacing(8);
  m_errorLine = ElidedLabel::styled(
      {}, 12, QFont::Normal, [](const AppColors&) { return AppColors::down(); }, this);
  m_errorLine->setObjectName("spotTicketError");
  m_errorLine->setMaxLines(3);
  col->addWidget(m_errorLine);
  m_checkAgain = new CheckAgainRow(m_writes, orderItem(), this);
  col->addWidget(m_checkAgain);
  col->addStretch(1);
  connect(m_writes, &WriteFlow::resolved, this, [this](const QString& item, WriteFlow::Outcome outcome) {
    if (item.startsWith(orderItem(m_isBuy, QString())))
      orderResolved(item == orderItem(), outcome == WriteFlow::Outcome::Done);
  });
}

QLineEdit* SpotTicket::priceEdit() const { return m_price->edit(); }
QLineEdit* SpotTicket::amountEdit() const { return m_amount->edit(); }

SpotTicketFigures SpotTicket::figures() const {
  SpotTicketFigures f;
  const auto& book = m_inputs.book;
  f.reference = book ? (m_isBuy ? book->buyPrice : book->sellPrice) : 0;
  // A figure with a "," that separates no thousands reads as none until it is mended.
  auto read = [](const QString& text) {
    return NumberText::readPlainDecimal(NumberText::withoutThousands(text).value_or(QString()));
  };
  if (m_inputs.limit)
    f.price = read(m_price->text()).value_or(f.reference);
  else
    f.price = f.reference;
  f.freeRead = m_inputs.free.has_value();
  f.free = m_inputs.free.value_or(0);
  f.amount = read(m_amount->text()).value_or(0);
  f.spend = m_isBuy ? f.amount * f.price : f.amount;
  f.sliderMax = f.free > 0 ? f.free : 1;
  f.position = std::clamp(f.spend, 0.0, f.sliderMax);
  f.percent = f.free > 0 ? std::clamp(f.position / f.free * 100, 0.0, 100.0) : 0;
  return f;
}

double SpotTicket::warningMid(double reference) const {
  const auto& book = m_inputs.book;
  if (book && book->buyPrice > 0 && book->sellPrice > 0) return (book->buyPrice + book->sellPrice) / 2;
  return reference;
}

std::optional<QString> SpotTicket::priceWarning(double price, double mid, const QString& quote) {
  if (!(price > 0) || !(mid > 0)) return std::nullopt;
  const double deviation = std::abs(price - mid) / mid * 100;
  if (deviation < kSpotWarnPercent) return std::nullopt;
  return "Price is " + NumberText::fixed(deviation, 1) + "% " + (price > mid ? "above" : "below") + " market (" +
         NumberText::fixedByMagnitude(mid) + " " + isolatedRun(quote) + ")";
}

bool SpotTicket::presetHighlighted(double percent, int chip) { return std::round(percent) == chip; }

QString SpotTicket::sliderAmount(double value) const {
  const SpotTicketFigures f = figures();
  // The far end is the whole balance, and rounds as the 100 % preset does.
  if (f.free > 0 && value >= f.free) return presetAmount(100);
  const double amount = m_isBuy ? (f.price > 0 ? value / f.price : 0) : value;
  return NumberText::fixedTrimmedUnsignedZero(amount, amountDecimals());
}

QString SpotTicket::presetAmount(int percent) const {
  const SpotTicketFigures f = figures();
  const double value = f.free * percent / 100.0;
  const double amount = m_isBuy ? (f.price > 0 ? value / f.price : 0) : value;
  const int decimals = amountDecimals();
  if (percent < 100) return NumberText::fixedTrimmedUnsignedZero(amount, decimals);
  // The whole balance: rounding to nearest could ask for a fraction more than there is.
  const double scale = std::pow(10.0, decimals);
  // Toward zero, with a billionth of a step of slack so a product that lands a hair under a whole
  // step (0.29 × 100 = 28.999…) keeps it.
  const double down = std::floor(amount * scale + 1e-9) / scale;
  return NumberText::fixedTrimmedUnsignedZero(down, decimals);
}

void SpotTicket::applyPreset(int percent) {
  const SpotTicketFigures f = figures();
  if (!(f.free > 0)) return;
  m_amount->setText(presetAmount(percent));
}

void SpotTicket::sliderMoved(int v) {
  if (m_refreshing) return;
  const SpotTicketFigures f = figures();
  if (!(f.free > 0)) return;
  const double value = double(v) / kSpotSliderSteps * f.sliderMax;
  m_refreshing = true;
  m_amount->setText(sliderAmount(value));
  m_refreshing = false;
  refresh();
}

void SpotTicket::refresh() {
  m_refreshing = true;
  const SpotTicketFigures f = figures();
  // The market's assets are the server's: each is its own run in the lines that carry it.
  const QString quote = isolatedRun(quoteAsset()), base = isolatedRun(baseAsset());
  m_avail->setText("Avail " + (f.freeRead ? NumberText::fixedByMagnitude(f.free) : NumberText::kNoFigure) + " " +
                   (m_isBuy ? quote : base));
  m_priceBlock->setVisible(m_inputs.limit);
  m_priceCaption->setText("PRICE (" + quote + ")");
  m_amountCaption->setText("AMOUNT (" + base + ")");
  std::optional<QString> warn;
  if (m_inputs.limit && f.reference > 0 && f.price > 0)
    warn = priceWarning(f.price, warningMid(f.reference), quoteAsset());
  m_warning->setVisible(warn.has_value());
  m_warning->setText(warn.value_or(QString()));
  m_stale->setVisible(m_inputs.priceFromOldBook);

  const bool active = f.free > 0;
  m_slider->setEnabled(active);
  if (!m_slider->isSliderDown())
    m_slider->setValue(int(std::lround(f.position / f.sliderMax * kSpotSliderSteps)));
  m_slider->setColor(spotSideColor(m_isBuy));
  for (int i = 0; i < 4; ++i) {
    m_presets[i]->setSelected(presetHighlighted(f.percent, kSpotPresets[i]));
    m_presets[i]->setEnabled(active);
  }
  m_total->setText("≈ " + NumberText::fixedByMagnitude(f.amount * f.price) + " " + quote);
  m_receive->setText(NumberText::fixedByMagnitude(f.amount) + " " + base);
  m_errorLine->setVisible(m_error.has_value());
  m_errorLine->setText(m_error.value_or(QString()));
  const auto placing = this->placing();
  m_place->setLabel(((m_isBuy ? "Buy " : "Sell ") + base).trimmed());
  m_place->setBusy(m_writes->inFlight(orderItem()));
  m_place->setEnabled(!placing);
  m_checkAgain->setItem(orderItem());
  m_refreshing = false;
}

void SpotTicket::setInputs(SpotTicketInputs inputs) {
  m_inputs = std::move(inputs);
  refresh();
}

void SpotTicket::marketChosen(const Market& market) {
  // What the last press brought belongs to the market left; an order held on this one still says
  // it may have gone through.
  m_error = m_writes->lineOnPress(orderItem(m_isBuy, market.symbol));
  // A market listed without its price leaves the price field for the book or the user to fill.
  const QString price = market.price ? NumberText::fixed(*market.price, market.pricePrecision) : QString();
  QSignalBlocker b1(m_amount->edit()), b2(m_price->edit());
  m_amount->edit()->clear();
  m_price->edit()->setText(price);
}

void SpotTicket::takePrice(double price) {
  QSignalBlocker block(m_price->edit());
  m_price->edit()->setText(NumberText::fixed(price, m_inputs.market ? m_inputs.market->pricePrecision : 2));
}

// ---- the order

namespace {
// An order as the open orders or the history list it: enough to tell the one a lost answer may
// have placed from the orders listed before it was sent.
struct ListedSpotOrder {
  QString id;
  QString symbol;
  bool buy = false;
  std::optional<double> qty;
  std::optional<double> price;

  bool matches(const QString& sym, bool isBuy, const QString& quantity, const std::optional<QString>& limit) const {
    if (symbol != sym || buy != isBuy || !qty) return false;
    bool ok = false;
    const double sent = quantity.toDouble(&ok);
    if (!ok || !NumberText::sameFigure(*qty, sent)) return false;
    if (!limit) return true;
    const double at = limit->toDouble(&ok);
    return ok && price && NumberText::sameFigure(*price, at);
  }
};
// The orders of the market as the open orders and the history list them, for the confirming read of
// a spot order (NewRecordCheck: the ids noted before the send, then one not among them that holds
// what was sent); nothing when either list cannot be read.
QCoro::Task<std::optional<NewRecordCheck<ListedSpotOrder>::Listed>> listedSpotOrders(QString connection,
                                                                                      QString symbol) {
  ExchangeService service;
  ReadPair<ExchangeOrders> open;
  ReadPair<JsonRead::Rows<TradeHistoryEntry>> history;
  try {
    open = co_await service.orders(connection, symbol);
    if (!open.first) co_return std::nullopt;
    history = co_await service.orderHistory(connection, symbol);
  } catch (...) {
    co_return std::nullopt;
  }
  if (!history.first) co_return std::nullopt;
  NewRecordCheck<ListedSpotOrder>::Listed out;
  // Orders the lists could not read may hide the new one, or the old ones it is told from.
  out.whole = open.first->orders.whole() && history.first->whole();
  for (const ExchangeOrder& o : open.first->orders) out.items.append({o.orderId, o.symbol, o.isBuy(), o.qty, o.price});
  for (const TradeHistoryEntry& t : *history.first)
    if (!t.orderId.isEmpty()) out.items.append({t.orderId, t.symbol, t.isBuy(), t.qty, t.price});
  co_return out;
}
using SpotOrderCheck = NewRecordCheck<ListedSpotOrder>;
}  // namespace

std::optional<QString> SpotTicket::placing() const {
  for (const bool isBuy : {true, false}) {
    const QString side = orderItem(isBuy, QString());
    for (const QString& item : m_writes->items())
      if (item.startsWith(side)) return side.trimmed();
  }
  return std::nullopt;
}

void SpotTicket::_place() {
  detachTask(this, [](SpotTicket* self) { return self->place(); });
}

QCoro::Task<> SpotTicket::place() {
  if (placing()) co_return;  // one order at a time across both tickets
  auto stop = [this](const QString& text) {
    m_error = text;
    refresh();
  };
  if (!m_inputs.market) co_return stop("Select a market.");
  // Thousands separators go before the figures are read and sent; a "," that separates none
  // ("1,5") is refused, never sent as another figure.
  const std::optional<QString> plainAmount = NumberText::withoutThousands(m_amount->text().trimmed());
  const std::optional<QString> plainPrice = NumberText::withoutThousands(m_price->text().trimmed());
  if (!plainAmount || (m_inputs.limit && !plainPrice)) co_return stop(NumberText::kCommaNotThousands);
  const double amount = NumberText::readPlainDecimal(*plainAmount).value_or(0);
  if (!(amount > 0)) co_return stop(kTicketInputErrors[0]);
  if (m_inputs.limit && !(NumberText::readPlainDecimal(*plainPrice).value_or(0) > 0))
    co_return stop(kTicketInputErrors[1]);
  const bool isBuy = m_isBuy;
  const QString side = isBuy ? QStringLiteral("BUY") : QStringLiteral("SELL");
  const QString item = orderItem();
  // A held order keeps its words while the press asks whether to send it again.
  m_error = m_writes->lineOnPress(item);
  QPointer<SpotTicket> self(this);
  const QString symbol = m_inputs.market->symbol;
  const QString quantity = *plainAmount;
  const std::optional<QString> price = m_inputs.limit ? plainPrice : std::nullopt;
  // The orders listed before the send: only one not among them can be this one.
  const SpotOrderCheck check([connection = m_connection, symbol] { return listedSpotOrders(connection, symbol); });
  WriteFlow::Write<std::optional<QString>> w;
  w.item = item;
  w.before = [check] { return check.noteListed(); };
  w.send = [connection = m_connection, quantity, side, symbol, price] {
    return ExchangeService().placeOrder(connection, price, quantity, side, symbol, price ? "LIMIT" : "MARKET");
  };
  // Found among the orders listed since: placed. Not found tells nothing: the exchange may still be
  // placing it.
  w.landed = [check, symbol, isBuy, quantity, price]() -> QCoro::Task<std::optional<bool>> {
    const std::optional<bool> found =
        co_await check.findNew([=](const ListedSpotOrder& o) { return o.matches(symbol, isBuy, quantity, price); });
    co_return found.value_or(false) ? found : std::nullopt;
  };
  w.texts = {
      .done = QString(isBuy ? "Buy" : "Sell") + " order placed · " + isolatedRun(symbol),
      .refused = kSpotConnectionError,
      .unknown = kOrderOutcomeUnknown,
      .unreachable = kSpotConnectionError,
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  const bool sameMarket = m_inputs.market && m_inputs.market->symbol == symbol;
  if (!ended->done()) {
    // Another market was chosen meanwhile: its ticket must not carry this order's refusal.
    if (sameMarket)
      m_error = ended->text;
    else
      AppToast::error(isolatedRun(symbol) + ": " + ended->text);
    refresh();
    // The amount stays for a second try, but the lists must first show whether this one stands.
    if (ended->outcome == WriteFlow::Outcome::Unknown) emit orderSent();
    co_return;
  }
  AppToast::success(ended->text);
  if (sameMarket) m_amount->clear();
  refresh();
  emit orderSent();
}

void SpotTicket::orderResolved(bool shown, bool landed) {
  // Told by WriteFlow; the line of the market shown said it may have gone through. An order of
  // another market that stands still changes the balances.
  if (shown) {
    m_error.reset();
    refresh();
  }
  if (landed) emit orderSent();
}

QString SpotTicket::warningText() const { return m_warning->isVisibleTo(this) ? m_warning->text() : QString(); }
QString SpotTicket::staleText() const { return m_stale->isVisibleTo(this) ? m_stale->text() : QString(); }
QString SpotTicket::totalText() const { return m_total->text(); }
QString SpotTicket::receiveText() const { return m_receive->text(); }
QString SpotTicket::availText() const { return m_avail->text(); }
QString SpotTicket::errorText() const { return m_errorLine->text(); }
