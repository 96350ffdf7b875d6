#include "widgets/signals/signal_detail_sheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <limits>

#include "services/api_call.h"
#include "services/number_text.h"
#include "ui/focus/after_swap.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/tool_tip.h"
#include "ui/overlay_host.h"
#include "ui/write_hold.h"
#include "ui/server_text.h"
#include "ui/detach.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/slider.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/network_image.h"
#include "widgets/signals/signal_card.h"
#include "widgets/signals/signal_controls.h"
#include "widgets/common/closes_sent.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"

namespace {

constexpr int kRiskSteps = 19;
const QString kEnterBalance = QStringLiteral("Enter the balance you are trading.");
const QString kCloseFailed = QStringLiteral("Could not close the position.");
using ColorFn = TextLabel::ColorFn;

TextLabel* sheetText(const QString& text, double px, int weight, double alpha, QWidget* parent, bool wrap = false) {
  return TextLabel::styled(text, px, weight, alpha, parent, wrap);
}

// A card of the sheet: a bold title over its rows.
QVBoxLayout* addCard(QVBoxLayout* into, QWidget* parent, const QString& title, const QString& name) {
  const SignalControls::SheetCard c = SignalControls::makeSheetCard(title, name, parent);
  into->addWidget(c.card);
  return c.column;
}

TextLabel* addRow(QVBoxLayout* card, const QString& label, const QString& value, const QString& name,
                  ColorFn color = nullptr) {
  return SignalControls::addSheetRow(card, label, value, std::move(color), name);
}

void addDivider(QVBoxLayout* card) {
  auto* line = new QWidget(card->parentWidget());
  line->setFixedHeight(1);
  line->setAutoFillBackground(false);
  line->setAttribute(Qt::WA_StyledBackground, true);
  line->setStyleSheet("background: rgba(128,128,128,0.25);");
  card->addWidget(line);
}

// A message line: it may carry the back end's refusal, so it wraps and elides as server text.
TextLabel* addMessage(QVBoxLayout* card, const QString& text, const QString& name) {
  auto* m = TextLabel::server(text, 12, QFont::Normal, 1.0, card->parentWidget(), true);
  m->setObjectName(name);
  m->setColorFn([](const AppColors& c) { return c.downText(); });
  card->addWidget(m);
  return m;
}

ColorFn upInk() {
  return [](const AppColors& c) { return c.upText(); };
}
ColorFn downInk() {
  return [](const AppColors& c) { return c.downText(); };
}

QString money(std::optional<double> v) { return v ? "$" + NumberText::fixed(*v, 2) : NumberText::kNoFigure; }

}  // namespace

// ---- the chart

SignalChartFrame::SignalChartFrame(QString url, QWidget* parent) : QWidget(parent), m_url(std::move(url)) {
  setObjectName("signalSheetChart");
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  m_spinner = new Spinner(this, 22, 2.5);
  load();
}

QCoro::Task<> SignalChartFrame::load() {
  QPointer<SignalChartFrame> self(this);
  // An image address, loaded as any image is: without the session's authorization.
  // Made anew with each opening of the sheet: a chart that failed before is asked for again.
  const QImage image = co_await NetworkImageCache::load(m_url, true);
  if (!self) co_return;
  if (image.isNull())
    m_image.fail({});
  else
    m_image.succeed(image);
  m_spinner->hide();
  update();
}

void SignalChartFrame::resizeEvent(QResizeEvent*) {
  m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void SignalChartFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const AppColors c = AppColors::of(this);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(rect()), 12, 12);
  p.setClipPath(frame);
  if (m_image.isLoading()) p.fillPath(frame, c.surfaceRaised());
  const QImage* image = m_image.value();
  if (!image) return;
  const QSize fitted = image->size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  p.drawImage(target, *image);
}

// ---- the sheet

SignalDetailSheet::SignalDetailSheet(TradeSignal signal, QWidget* parent)
    : SurfaceCard(parent, 18), m_signal(std::move(signal)) {
  setObjectName("signalDetailSheet");
  m_closes = new ClosesSent(this);
  // Its closes stay held by ClosesSent, whose reads tell by the position.
  m_closes->flow()->setUnknownHeldByCaller();
  connect(m_closes, &ClosesSent::changed, this, &SignalDetailSheet::renderPosition);
  m_leverage = std::max(1, m_signal.suggestedLeverage);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, 16, 20, 20);
  lay->setSpacing(14);

  // The header: side, symbol over strategy and timeframe, status, and the close icon.
  QHBoxLayout* head = SignalControls::addSheetHeader(lay, this, QString(), QString(), "signalSheetClose",
                                                     [this] { dismissOverlay(this); });
  head->setSpacing(12);
  head->insertWidget(0, Chip::side(m_signal.isLong(), this), 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* symbol = TextLabel::server(isolatedRun(m_signal.symbol), 22, QFont::Bold, 1.0, this);
  symbol->setObjectName("signalSheetSymbol");
  names->addWidget(symbol);
  auto* about = TextLabel::server(isolatedRun(m_signal.strategyLabel()) + " · " + isolatedRun(m_signal.timeframe), 12,
                          QFont::Normal, 0.55, this);
  about->setObjectName("signalSheetAbout");
  names->addWidget(about);
  head->insertLayout(1, names, 1);
  // The names take the row's room: the header's own stretch would leave half of it empty beside a
  // long symbol cut short.
  if (QLayoutItem* gap = head->itemAt(2); gap && gap->spacerItem()) delete head->takeAt(2);
  auto* status = sheetText(SignalStatusX::label(m_signal.status), 13, QFont::DemiBold, 0.55, this);
  status->setObjectName("signalSheetStatus");
  if (m_signal.status == SignalStatus::targetHit) status->setColorFn(upInk());
  if (m_signal.status == SignalStatus::stopHit) status->setColorFn(downInk());
  head->insertWidget(head->count() - 1, status, 0, Qt::AlignVCenter);

  if (const auto url = m_signal.chartUrl()) lay->addWidget(new SignalChartFrame(*url, this));
  lay->addWidget(levels());

  m_positionSlot = new QVBoxLayout;
  m_positionSlot->setContentsMargins(0, 0, 0, 0);
  lay->addLayout(m_positionSlot);
  m_positionUnread = LoadViews::staleLine(this, "signalSheetPositions", [this] {
    detachTask(this, [](SignalDetailSheet* s) { return s->_loadPosition(); });
  });
  m_positionUnread.view->hide();
  m_positionSlot->addWidget(m_positionUnread.view);

  if (!m_signal.reason.isEmpty()) {
    QVBoxLayout* why = addCard(lay, this, "Why", "signalSheetWhy");
    why->addWidget(TextLabel::server(isolatedRun(m_signal.reason), 13, QFont::Normal, 0.8, why->parentWidget(), true));
  }

  // Position size: the balance and risk stay put while the figures under them change.
  QVBoxLayout* sizing = addCard(lay, this, "Position size", "signalSheetSizing");
  QWidget* card = sizing->parentWidget();
  auto* line = new QHBoxLayout;
  line->setSpacing(10);
  m_balance = new TextField(QString(), TextFieldStyle::compact(), card);
  m_balance->setCaption("Balance");
  m_balance->setObjectName("signalSheetBalance");
  m_balance->edit()->setObjectName("signalSheetBalanceEdit");
  m_balance->setFigures(true);
  m_balance->setText("1000");
  connect(m_balance->edit(), &QLineEdit::returnPressed, this, [this] { _recalculate(); });
  line->addWidget(m_balance, 1);
  m_sizeIt = Button::dialogAction("Size it", true, card);
  m_sizeIt->setObjectName("signalSheetSizeIt");
  m_sizeIt->setSpinner(16, 2.0);
  connect(m_sizeIt, &QAbstractButton::clicked, this, [this] { _recalculate(); });
  line->addWidget(m_sizeIt, 0, Qt::AlignBottom);
  sizing->addLayout(line);
  auto* riskLine = new QHBoxLayout;
  riskLine->addWidget(sheetText("Risk per trade", 12.5, QFont::Normal, 0.55, card));
  riskLine->addStretch(1);
  m_riskText = sheetText(riskLabel(riskPercent()), 13.5, QFont::DemiBold, 1.0, card);
  m_riskText->setObjectName("signalSheetRisk");
  riskLine->addWidget(m_riskText);
  sizing->addLayout(riskLine);
  m_risk = new Slider(card);
  m_risk->setObjectName("signalSheetRiskSlider");
  m_risk->setRange(0, kRiskSteps);
  m_risk->setSingleStep(1);
  m_risk->setPageStep(4);
  m_risk->setValue(m_riskStep);
  // A drag changes the label only; the size is asked for once the slider is let go. A step by
  // the keys or the wheel is a finished choice of its own, so it asks at once: otherwise the
  // label would show one risk and the figures another.
  connect(m_risk, &QAbstractSlider::valueChanged, this, [this](int step) {
    m_riskStep = step;
    m_riskText->setText(riskLabel(riskPercent()));
    if (!m_risk->isSliderDown()) _recalculate();
  });
  connect(m_risk, &QAbstractSlider::sliderReleased, this, [this] { _recalculate(); });
  sizing->addWidget(m_risk);
  m_sizingBody = new QVBoxLayout;
  m_sizingBody->setContentsMargins(0, 0, 0, 0);
  m_sizingBody->setSpacing(8);
  sizing->addLayout(m_sizingBody);
  // A sheet taller than what it holds keeps its header and cards at their own height: the spare
  // room lies below the last card.
  lay->addStretch(1);
  renderSizing();
}

QString SignalDetailSheet::riskLabel(double riskPercent) {
  // The risk as it is sent: a quarter step keeps its second decimal, so the label and the amount
  // at risk under it tell the same figure (2.75%, not 2.8%).
  const QString two = NumberText::fixed(riskPercent, 2);
  return (two.endsWith('0') ? NumberText::fixed(riskPercent, 1) : two) + "%";
}

QWidget* SignalDetailSheet::levels() {
  auto* holder = new QWidget(this);
  auto* hl = new QVBoxLayout(holder);
  hl->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* card = addCard(hl, holder, "Levels", "signalSheetLevels");
  addRow(card, "Entry", SignalCardPrice::format(m_signal.entry), "signalSheetEntry");
  addRow(card, "Stop loss", SignalCardPrice::format(m_signal.stopLoss), "signalSheetStop", downInk());
  for (int i = 0; i < m_signal.takeProfits.size(); ++i)
    addRow(card, "Target " + QString::number(i + 1), SignalCardPrice::format(m_signal.takeProfits[i]),
           "signalSheetTarget" + QString::number(i + 1), upInk());
  addDivider(card);
  const auto& rr = m_signal.riskReward;
  const auto& stop = m_signal.riskPct;
  addRow(card, "Risk / reward", rr ? NumberText::fixed(*rr, 2) + " : 1" : NumberText::kNoFigure, "signalSheetRiskReward");
  addRow(card, "Stop distance", stop ? NumberText::fixed(*stop * 100, 2) + "%" : NumberText::kNoFigure,
         "signalSheetStopDistance");
  addRow(card, "Max leverage", QString::number(std::max(1, m_signal.suggestedLeverage)) + "×", "signalSheetMaxLeverage");
  card->addWidget(sheetText("Max leverage is the ceiling above which liquidation would land before the stop — not a "
                            "recommendation. Your loss at the stop is the same at any leverage.",
                            11.5, QFont::Normal, 0.5, card->parentWidget(), true));
  return holder;
}

void SignalDetailSheet::showEvent(QShowEvent* e) {
  SurfaceCard::showEvent(e);
  if (m_started) return;
  m_started = true;
  _recalculate();
  _loadPosition();
}

// ---- sizing

void SignalDetailSheet::_recalculate() {
  // Its thousands separators go ("70,000"); a "," that separates none ("1,5") is named, never read
  // as another balance.
  const NumberText::Typed typed = NumberText::readTyped(m_balance->text(), std::numeric_limits<double>::max());
  const double balance = typed.value.value_or(0);
  if (!(balance > 0)) {
    m_sizing.failForgetting(typed.commaNotThousands ? NumberText::kCommaNotThousands : kEnterBalance);
    renderSizing();
    return;
  }
  const int request = m_sizing.begin();
  renderSizing();
  size(request, balance);
}

std::optional<QString> SignalDetailSheet::sizingMessage() const {
  if (!m_sizing.isFailed() || m_sizing.error().isEmpty()) return std::nullopt;
  return m_sizing.error();
}

QCoro::Task<> SignalDetailSheet::size(int request, double balance) {
  QPointer<SignalDetailSheet> self(this);
  SignalService::Result<SignalSizing> answer;
  try {
    answer = co_await SignalService().sizing(m_signal.id, balance, riskPercent(), m_leverage);
  } catch (const NetworkFailure&) {
    answer = ApiCall::failed<SignalSizing>(ApiCall::kUnreachable);
  }
  if (!self || !m_sizing.isCurrent(request)) co_return;
  if (answer.first) {
    m_sizing.succeed(*answer.first);
  } else {
    m_sizing.failForgetting(answer.second.value_or(QString()));
  }
  renderSizing();
}

void SignalDetailSheet::renderSizing() {
  m_sizeIt->setBusy(sizingBusy());
  m_sizeIt->setEnabled(!sizingBusy());
  clearLayout(m_sizingBody);
  if (const std::optional<QString> message = sizingMessage())
    addMessage(m_sizingBody, *message, "signalSheetSizingMessage");
  if (!sizing()) return;
  const SignalSizing& s = *sizing();
  addDivider(m_sizingBody);
  addRow(m_sizingBody, "Quantity", NumberText::fixed(s.quantity, 6), "signalSheetQuantity");
  addRow(m_sizingBody, "Notional", money(s.notional), "signalSheetNotional");
  addRow(m_sizingBody, "Margin", money(s.margin) + "  (" + NumberText::fixed(s.marginPercentOfBalance, 1) +
                                      (s.marginPercentOfBalance ? "%)" : ")"),
         "signalSheetMargin");
  addRow(m_sizingBody, "Leverage", QString::number(s.leverage) + "×", "signalSheetLeverage");
  addRow(m_sizingBody, "At risk", money(s.riskAmount), "signalSheetAtRisk", downInk());
  addRow(m_sizingBody, "Liquidation", SignalCardPrice::format(s.liquidationPrice), "signalSheetLiquidation", downInk());
}

// ---- the paper position

namespace {
// The open positions of an account; nothing when they cannot be read (a read that raised too).
QCoro::Task<std::optional<JsonRead::Rows<ExchangePosition>>> openPositionsOf(QString connectionId) {
  ReadPair<ExchangePositions> answer;
  try {
    answer = co_await ExchangeService().positions(connectionId);
  } catch (...) {
    co_return std::nullopt;
  }
  if (!answer.first) co_return std::nullopt;
  co_return answer.first->positions;
}

std::optional<ExchangePosition> positionWithId(const QList<ExchangePosition>& positions, const QString& id) {
  for (const ExchangePosition& p : positions)
    if (p.id == id) return p;
  return std::nullopt;
}
}  // namespace

QCoro::Task<std::optional<ExchangePosition>> SignalDetailSheet::_findPosition(SignalPositionLink link) {
  const auto positions = co_await openPositionsOf(link.connectionId);
  co_return positionWithId(positions.value_or(JsonRead::Rows<ExchangePosition>()), link.positionId);
}

const SignalDetailSheet::Mine& SignalDetailSheet::mine() const {
  static const Mine none;
  return m_mine.lastValue() ? *m_mine.lastValue() : none;
}

void SignalDetailSheet::setPosition(std::optional<ExchangePosition> position) {
  if (Mine* mine = m_mine.lastValue()) mine->position = std::move(position);
}

QCoro::Task<> SignalDetailSheet::_loadPosition() {
  QPointer<SignalDetailSheet> self(this);
  const int read = m_mine.begin();
  std::optional<SignalPositionLink> link;
  try {
    link = co_await SignalService().myPosition(m_signal.id);
  } catch (...) {
  }
  if (!self || !m_mine.isCurrent(read)) co_return;
  // No position, or none that could be read: the sheet shows none either way.
  if (!link) {
    m_mine.fail({});
    co_return;
  }
  // The account's closes held since (from a sheet gone since, or another place) are this sheet's
  // too, and the read tells them what it finds.
  m_closes->setConnection(link->connectionId);
  const QPointer<ClosesSent> closes(m_closes);
  const int telling = m_closes->readStarted();
  const std::optional<JsonRead::Rows<ExchangePosition>> positions = co_await openPositionsOf(link->connectionId);
  if (closes) closes->readEnded(telling, positions);
  if (!self || !m_mine.isCurrent(read)) co_return;
  const std::optional<ExchangePosition> position =
      positions ? positionWithId(*positions, link->positionId) : std::optional<ExchangePosition>();
  // Not among the positions read, with some left out: it may be one of them, so it is not read.
  m_mine.succeed({link, position, positions.has_value() && (position || positions->whole())});
  renderPosition();
}

bool SignalDetailSheet::closing() const { return m_closes->flow()->isBusy() || m_settling; }

bool SignalDetailSheet::canClose() const {
  return position() && ClosesSent::sizeKnown(*position()) && !closing() && !m_closes->has(*position());
}

std::optional<QString> SignalDetailSheet::closeMessage() const {
  if (!position()) return std::nullopt;
  const QString note = m_closes->note(*position());
  return note.isEmpty() ? std::nullopt : std::optional<QString>(note);
}

QCoro::Task<> SignalDetailSheet::_closePosition() { co_await sendClose(false); }

QCoro::Task<> SignalDetailSheet::_closeAgain() {
  if (closing() || !link() || !position() || !m_closes->mayCloseAgain(*position())) co_return;
  QPointer<SignalDetailSheet> self(this);
  const bool confirmed = co_await ClosesSent::confirmCloseAgain(this, *position(), link()->symbol);
  if (!self || !confirmed) co_return;
  co_await sendClose(true);
}

QCoro::Task<> SignalDetailSheet::sendClose(bool again) {
  if (!link() || !position() || closing() || !ClosesSent::sizeKnown(*position())) co_return;
  if (again ? !m_closes->mayCloseAgain(*position()) : m_closes->has(*position())) co_return;
  QPointer<SignalDetailSheet> self(this);
  const SignalPositionLink link = *this->link();
  ExchangePosition position = *this->position();
  m_closes->setNote(position, {});
  const auto ended = co_await m_closes->flow()->run(ClosesSent::closeWrite(
      {link.connectionId, position, link.symbol, link.side == "long" ? QStringLiteral("SELL") : QStringLiteral("BUY")}));
  if (!self || !ended) co_return;
  if (ended->outcome == WriteFlow::Outcome::NotDone) {
    // A read after a lost answer that found part of it left: open, and it may be closed again.
    if (ended->confirmed) m_closes->release(position);
    m_closes->setNote(position, ended->text);
    renderPosition();
    co_return;
  }
  const bool lost = ended->outcome == WriteFlow::Outcome::Unknown;
  if (!lost) {
    AppToast::success(ended->text);
    if (ended->confirmed) {
      // The read after the lost answer found it gone.
      setPosition(std::nullopt);
      renderPosition();
      co_return;
    }
  }
  // Accepted, or lost with no read telling: what it left shows in the positions read after it.
  m_closes->hold(position, lost ? ClosesSent::Held::Lost : ClosesSent::Held::Accepted);
  co_await settleClose(link, position);
}

QCoro::Task<> SignalDetailSheet::_checkAgain() {
  if (m_settling || !link() || !position() || !m_closes->unread(*position())) co_return;
  co_await settleClose(*link(), *position(), false);
}

QCoro::Task<> SignalDetailSheet::settleClose(SignalPositionLink link, ExchangePosition position, bool holdSheet) {
  QPointer<SignalDetailSheet> self(this);
  QPointer<ClosesSent> closes(m_closes);
  // Held meanwhile, so a second press sends nothing; given back, with a word, when a read that
  // succeeded lists it with another size. The button keeps its spinner until the read tells.
  m_settling = true;
  // The close's outcome is not told yet: the sheet stays until the read says what the position
  // shows.
  std::optional<WritingScope> hold;
  if (holdSheet) hold.emplace(this);
  auto settled = qScopeGuard([self] {
    if (self) self->m_settling = false;
  });
  renderPosition();
  const std::optional<QList<ExchangePosition>> listed =
      co_await ClosesSent::settle(closes, link.connectionId, position);
  if (!self || !closes) co_return;
  const std::optional<ExchangePosition> now =
      listed ? positionWithId(*listed, position.id) : std::optional<ExchangePosition>();
  if (now)
    setPosition(now);
  else if (listed)
    setPosition(std::nullopt);  // gone
  // A read that failed tells nothing: the position and its word stay, the close held, and Check
  // again reads them again. One that lists it unchanged says so, and the close stays held.
  m_settling = false;
  renderPosition();
}

void SignalDetailSheet::renderPosition() {
  // The positions could not be read: their place says so rather than nothing, with the outcome of a
  // close still untold.
  const bool positionsUnread = m_mine.hasValue() && link() && !mine().positionsRead;
  if (positionsUnread) {
    QStringList text;
    // A close of this signal's position whose outcome no read has told yet, said in a sheet gone
    // since, is told here again.
    const QString held = link()->positionId;
    const bool untold = m_closes->settling(held);
    if (const QString told = untold ? m_closes->note(held) : QString(); !told.isEmpty()) text << told;
    text << ClosesSent::kNotRead;
    m_positionUnread.text->setText(text.join(QLatin1Char('\n')));
    m_positionUnread.retry->setLabel(untold ? ClosesSent::kCheckAgain : QStringLiteral("Retry"));
  }
  m_positionUnread.view->setVisible(positionsUnread);
  if (!position()) {
    if (!m_positionCard) return;
    // Focus inside the card (or held there for its close button while the close ran) would pass on
    // to the sheet's first control and scroll the sheet back up to it. It goes on to what stood
    // under the card instead, where the reader is.
    if (FocusHandOn::holds(m_positionCard, nullptr)) FocusHandOn::past(m_positionCard, this);
    dropLater(m_positionSlot, m_positionCard);
    m_positionCard = nullptr;
    return;
  }
  // Built once and updated in place: the close button outlives its own click.
  if (!m_positionCard) {
    QVBoxLayout* card = addCard(m_positionSlot, this, "Your position", "signalSheetPosition");
    m_positionCard = card->parentWidget();
    m_positionEntry = addRow(card, "Entry", {}, "signalSheetPositionEntry");
    m_positionSize = addRow(card, "Size", {}, "signalSheetPositionSize");
    m_positionPnl = addRow(card, "Unrealized P&L", {}, "signalSheetPositionPnl");
    m_closeButton = Button::filled("Close position", AppColors::down(), 40, m_positionCard);
    m_closeButton->setObjectName("signalSheetClosePosition");
    m_closeButton->setRole(Button::Role::ClosesPosition);
    m_closeButton->setSpinner(16, 2.0);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { _closePosition(); });
    card->addWidget(m_closeButton);
    // What its close left is said under the button, so the button stays where it was pressed.
    m_closeMessageText = addMessage(card, {}, "signalSheetCloseMessage");
    auto* actions = new QHBoxLayout;
    actions->setSpacing(14);
    // The reads after its close failed: they are tried again here, and nothing else gives it back.
    m_checkAgain = Button::flat(MI::refresh, ClosesSent::kCheckAgain, [](const AppColors& c) { return c.accentText(); },
                                12.5, m_positionCard);
    m_checkAgain->setObjectName("signalSheetCheckAgain");
    m_checkAgain->setSpinner(14, 2);
    connect(m_checkAgain, &QAbstractButton::clicked, this, [this] { _checkAgain(); });
    actions->addWidget(m_checkAgain);
    // Still listed after its close: a second close only when the user asks for it.
    m_closeAgain = Button::flat(std::nullopt, ClosesSent::kCloseAgain, [](const AppColors& c) { return c.downText(); },
                                12.5, m_positionCard);
    m_closeAgain->setObjectName("signalSheetCloseAgain");
    connect(m_closeAgain, &QAbstractButton::clicked, this, [this] { _closeAgain(); });
    actions->addWidget(m_closeAgain);
    actions->addStretch(1);
    card->addLayout(actions);
  }
  const ExchangePosition& p = *position();
  m_positionEntry->setText(SignalCardPrice::format(p.entryPrice));
  m_positionSize->setText(NumberText::fixed(p.size, 6));
  const double pnl = p.unrealizedPnl.value_or(0);
  m_positionPnl->setText(p.unrealizedPnl ? (pnl >= 0 ? "+" : "") + NumberText::fixed(pnl, 2) + " USDT" : NumberText::kNoFigure);
  m_positionPnl->setColorFn(pnl >= 0 ? upInk() : downInk());
  const QStringList message = m_closes->lines(p);
  m_closeMessageText->setText(message.join(QLatin1Char('\n')));
  m_closeMessageText->setVisible(!message.isEmpty());
  m_checkAgain->setVisible(m_closes->unread(p));
  m_checkAgain->setBusy(m_closes->checking(p));
  m_closeAgain->setVisible(m_closes->stillListed(p));
  m_closeAgain->setEnabled(!closing() && m_closes->mayCloseAgain(p));
  const bool sized = ClosesSent::sizeKnown(p);
  // Switched off while focused, the button's focus waits in its card and comes back once it is
  // usable again (the kit's button holds it so), never moving on to scroll the sheet.
  const bool usable = canClose();
  m_closeButton->setBusy(closing());
  m_closeButton->setEnabled(usable);
  setPlainToolTip(m_closeButton, sized ? QString() : ClosesSent::kSizeNotRead);
}

QCoro::Task<> SignalDetailSheet::show(QWidget* context, TradeSignal signal) {
  OverlayOptions options;
  options.barrierAlpha = 0.54;
  options.sheetHeight = 0.8;
  co_await showAppSheet<bool>(context, new SignalDetailSheet(std::move(signal)), options);
}
