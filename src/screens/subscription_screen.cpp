#include <QTimer>

#include "screens/subscription_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/server_text.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/load_views.h"
#include "widgets/kit/button.h"
#include "widgets/common/page_column.h"
#include "widgets/common/page_header.h"
#include "widgets/common/tint_box.h"
#include "widgets/subscription/crypto_payment_sheet.h"
#include "widgets/subscription/plan_widgets.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"

namespace {
constexpr int kMaxWidth = 1100;
constexpr int kMargin = 20;
constexpr int kGap = 20 - 2 * PlanCard::kGlowRoom;  // 20 between card boxes, with the room each keeps
static_assert(kGap >= 0);

const QString kClosingNote = QString::fromUtf8(
    "Prices in USD. Yearly billing saves ~2 months. Paid plans are settled in USDT on TRON \u2014 you get a "
    "single-use address per payment, and no card details are ever entered or stored.");

// One write at a time in each: a checkout (paid or free) and the cancel.
const QString kCheckoutItem = QStringLiteral("checkout");
const QString kCancelItem = QStringLiteral("cancel");

// Whether the plan read again shows the write (nothing when the read fails or cannot tell); the
// plan read is kept in read for the screen to show.
QCoro::Task<std::optional<bool>> planShows(std::function<std::optional<bool>(const Subscription&)> shows,
                                           std::shared_ptr<std::optional<Subscription>> read) {
  std::optional<Subscription> now;
  try {
    SubscriptionService service;
    now = co_await service.mine();
  } catch (...) {
  }
  if (!now) co_return std::nullopt;
  *read = now;
  co_return shows(*now);
}

}  // namespace

SubscriptionScreen::SubscriptionScreen(QWidget* parent) : Page(parent) {
  setObjectName("subscriptionScreen");
  m_writes = new WriteFlow(this);
  m_writes->checksWhenRead(m_current);
  connect(m_writes, &WriteFlow::changed, this, [this] {
    renderCards();
    if (m_cancelButton) m_cancelButton->setBusy(isCancelling());
  });
  QVBoxLayout* col = columnUnder(new PageHeader("Subscription", {}, this));
  m_scroll = PageColumn::scrollArea(this);
  buildBody();
  m_pane = new LoadPane(m_scroll, [this] { detachTask(this, [](SubscriptionScreen* s) { return s->_load(); }); },
                        {{0, 80, 0, 24}, MI::cloud_off, "subscription"}, this);
  // Under the failure's heading, the reason the plans could not be read.
  m_failureDetail = TextLabel::styled({}, 13, QFont::Normal, 0.6, m_pane->failureView().view, true);
  m_failureDetail->setObjectName("subscriptionErrorDetail");
  m_failureDetail->setAlignment(Qt::AlignCenter);
  if (auto* failureLay = qobject_cast<QVBoxLayout*>(m_pane->failureView().view->layout()))
    failureLay->insertWidget(failureLay->indexOf(m_pane->failureView().text) + 1, m_failureDetail);
  col->addWidget(m_pane, 1);
  renderBody();
  detachTask(this, [](SubscriptionScreen* s) { return s->_load(); });
}

QString SubscriptionScreen::_date(const QDateTime& when) {
  return QLocale::c().toString(when.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

bool SubscriptionScreen::plansLocked() const { return m_busyPlanId.has_value() || m_writes->isBusy(); }

bool SubscriptionScreen::isCancelling() const { return m_writes->inFlight(kCancelItem); }

int SubscriptionScreen::columnsFor(int windowWidth) { return windowWidth >= 900 ? 3 : windowWidth >= 600 ? 2 : 1; }

void SubscriptionScreen::setYearly(bool yearly) {
  m_yearly = yearly;
  if (m_toggle) m_toggle->setYearly(yearly);
  renderCards();
}

QCoro::Task<> SubscriptionScreen::_load() {
  QPointer<SubscriptionScreen> self(this);
  // Plans are read afresh: the spinner, then the plans or the failure with Retry.
  m_plans.forget();
  const int generation = m_plans.begin();
  renderBody();
  ReadPair<QList<Plan>> plans;
  try {
    plans = co_await m_service.plans();
  } catch (const NetworkFailure& e) {
    plans = ApiCall::failed<QList<Plan>>("Network error: " + e.message);
  }
  if (!self || !m_plans.isCurrent(generation)) co_return;
  if (plans.first && !plans.first->isEmpty()) {
    m_plans.succeed(*plans.first);
    makeCards();
  } else {
    m_plans.fail(plans.second.value_or(QString()));
  }
  renderBody();
  co_await readCurrent();
  if (!self) co_return;
  co_await _loadReferral();
}

QCoro::Task<> SubscriptionScreen::_loadReferral() {
  QPointer<SubscriptionScreen> self(this);
  const int generation = m_referral.begin();
  if (m_referralCard) m_referralCard->setReferral(m_referral);
  std::optional<ReferralInfo> referral;
  try {
    referral = co_await UserService().referral();
  } catch (...) {
  }
  if (!self || !m_referral.isCurrent(generation)) co_return;
  if (referral)
    m_referral.succeed(*referral);
  else
    m_referral.fail(ReferralCard::kLoadFailed);
  if (m_referralCard) m_referralCard->setReferral(m_referral);
}

QCoro::Task<> SubscriptionScreen::_refreshCurrent() { co_await readCurrent(); }

QCoro::Task<> SubscriptionScreen::readCurrent() {
  QPointer<SubscriptionScreen> self(this);
  // The banner shown stays until the answer; the first read shows nothing in its place.
  const int generation = m_current.begin();
  renderCurrent();
  renderCards();
  const std::optional<Subscription> current = co_await m_service.mine();
  if (!self || !m_current.isCurrent(generation)) co_return;
  if (current) {
    m_current.succeed(*current);
  } else {
    m_current.failForgetting(kCurrentFailed);
  }
  renderCurrent();
  renderCards();
}

void SubscriptionScreen::storeCurrent(Subscription current) {
  // A read still out was sent before this answer: its older plan must not replace this one.
  m_current.outdate();
  m_current.succeed(std::move(current));
  renderCurrent();
  renderCards();
}

QCoro::Task<> SubscriptionScreen::_subscribe(Plan plan) {
  // One checkout at a time, paid or free: its card spins and every plan button waits, sheet
  // included, so a second press sends nothing.
  if (plansLocked()) co_return;
  QPointer<SubscriptionScreen> self(this);
  m_busyPlanId = plan.id;
  renderCards();
  const auto clearBusy = qScopeGuard([self] {
    if (!self) return;
    self->m_busyPlanId.reset();
    self->renderCards();
  });
  if (plan.isPaid())
    co_await _doCheckout(std::move(plan));
  else
    co_await _freeCheckout(std::move(plan));
}

void SubscriptionScreen::showPlanAfter(const std::optional<Subscription>& read, bool unknown) {
  if (read) {
    storeCurrent(*read);
  } else if (unknown) {
    m_current.failForgetting(kCurrentFailed);
    renderCurrent();
    renderCards();
  }
}

QCoro::Task<> SubscriptionScreen::_doCheckout(Plan plan) {
  QPointer<SubscriptionScreen> self(this);
  auto read = std::make_shared<std::optional<Subscription>>();
  WriteFlow::Write<ReadPair<CryptoInvoice>> w;
  w.item = kCheckoutItem;
  w.send = [id = plan.id, interval = interval()]() -> QCoro::Task<ReadPair<CryptoInvoice>> {
    SubscriptionService service;
    co_return co_await service.cryptoCheckout(id, interval);
  };
  // A plan of this id pending payment shows an invoice was made. Nothing else tells: a paid plan
  // already running stays as it is until a payment lands.
  w.landed = [id = plan.id, read] {
    return planShows(
        [id](const Subscription& s) { return s.isPending() && s.planId == id ? std::optional<bool>(true) : std::nullopt; },
        read);
  };
  w.texts = {
      .refused = QStringLiteral("Could not start the payment."),
      .unknown = kPaymentMayHaveStarted,
      .unreachable = SubscriptionService::kNetworkError,
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  if (!ended->done() || !ended->answer) {
    showPlanAfter(*read, ended->outcome == WriteFlow::Outcome::Unknown);
    // Found pending, the invoice is not in hand to pay: the plan says what to do next.
    if (ended->done())
      WriteFlow::tell(WriteFlow::Outcome::Unknown, kPaymentMayHaveStarted);
    else
      WriteFlow::tell(ended->outcome, ended->text);
    co_return;
  }
  const CryptoInvoice invoice = *ended->answer->first;
  if (invoice.isComplete()) {
    co_await _refreshCurrent();
    if (self) AppToast::success("Welcome to " + isolatedRun(plan.name) + QString::fromUtf8("! \U0001F389"));
    co_return;
  }
  co_await CryptoPaymentSheet::show(this, invoice,
                                    [self] {
                                      if (self)
                                        detachTask(self.data(),
                                                   [](SubscriptionScreen* s) { return s->_refreshCurrent(); });
                                    },
                                    plan.name, m_yearly ? QStringLiteral("Yearly") : QStringLiteral("Monthly"));
  if (!self) co_return;
  // However the sheet closed, the plan may have moved (a payment still pending, or one that landed
  // after the last poll): the plan buttons stay held until it has been read, so the next press
  // sees a pending payment rather than starting a second invoice as if there were none.
  co_await _refreshCurrent();
  if (!self) co_return;
  // What that read found is what the next press must see: in a short window the page may have
  // scrolled the banner away while the sheet was open.
  QTimer::singleShot(0, this, [this] {
    if (m_bannerSlot->count() > 0)
      if (QWidget* banner = m_bannerSlot->itemAt(0)->widget()) m_scroll->ensureWidgetVisible(banner, 0, kMargin);
  });
}

QCoro::Task<> SubscriptionScreen::_freeCheckout(Plan plan) {
  QPointer<SubscriptionScreen> self(this);
  auto read = std::make_shared<std::optional<Subscription>>();
  WriteFlow::Write<ReadPair<CheckoutResult>> w;
  w.item = kCheckoutItem;
  w.send = [id = plan.id, interval = interval()]() -> QCoro::Task<ReadPair<CheckoutResult>> {
    SubscriptionService service;
    co_return co_await service.checkout(id, interval);
  };
  w.landed = [id = plan.id, read] {
    return planShows([id](const Subscription& s) { return std::optional<bool>(s.isActive() && s.planId == id); }, read);
  };
  w.texts = {
      .done = QStringLiteral("You are on the Free plan."),
      .refused = QStringLiteral("Could not start checkout."),
      .unknown = kChangeMayHaveGone,
      .unreachable = SubscriptionService::kNetworkError,
  };
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  if (ended->done() && ended->answer)
    storeCurrent(ended->answer->first->subscription);
  else
    showPlanAfter(*read, ended->outcome == WriteFlow::Outcome::Unknown);
}

QCoro::Task<> SubscriptionScreen::_cancel() {
  QPointer<SubscriptionScreen> self(this);
  auto read = std::make_shared<std::optional<Subscription>>();
  WriteFlow::Write<std::optional<Subscription>> w;
  w.item = kCancelItem;
  w.send = []() -> QCoro::Task<std::optional<Subscription>> {
    SubscriptionService service;
    co_return co_await service.cancel();
  };
  // Cancelled, the account is back on the free plan; still on a paid one, it was not.
  w.landed = [read] {
    return planShows([](const Subscription& s) { return std::optional<bool>(s.planId == QLatin1String("free")); }, read);
  };
  const QString couldNot = QStringLiteral("Could not cancel.");
  w.texts = {
      .done = QString::fromUtf8("Subscription canceled \u2014 you're back on Free."),
      .refused = couldNot,
      .unknown = kCancelMayHaveGone,
      .unreachable = couldNot,
  };
  // Only the button's spinner changes: the banner stays, and the button keeps the keyboard focus.
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  if (ended->done() && ended->answer)
    storeCurrent(**ended->answer);
  else
    showPlanAfter(*read, ended->outcome == WriteFlow::Outcome::Unknown);
}

// ---- rendering

void SubscriptionScreen::buildBody() {
  const PageColumn::Body page =
      PageColumn::centred(kMargin - PlanCard::kGlowRoom, kMaxWidth + 2 * PlanCard::kGlowRoom, kMargin, kMargin, 20);
  QWidget* body = page.column;
  m_column = body;
  QVBoxLayout* col = page.layout;
  // Everything lines up with the card boxes, inside the room the cards keep for their glow.
  const int inset = PlanCard::kGlowRoom;
  col->setSpacing(20 - inset);
  m_bannerSlot = new QVBoxLayout;
  m_bannerSlot->setContentsMargins(inset, 0, inset, 0);
  col->addLayout(m_bannerSlot);
  m_toggle = new IntervalToggle([this](bool yearly) { setYearly(yearly); }, body);
  m_toggle->setYearly(m_yearly);
  col->addWidget(m_toggle);
  m_gridHost = new QWidget(body);
  m_gridHost->setObjectName("planGrid");
  m_grid = new QGridLayout(m_gridHost);
  m_grid->setContentsMargins(0, 0, 0, 0);
  m_grid->setSpacing(kGap);
  col->addWidget(m_gridHost);
  auto* foot = new QVBoxLayout;
  foot->setContentsMargins(inset, 0, inset, 0);
  foot->setSpacing(20);
  m_referralCard = new ReferralCard([this] { detachTask(this, [](SubscriptionScreen* s) { return s->_loadReferral(); }); },
                                    body);
  m_referralCard->setReferral(m_referral);
  foot->addWidget(m_referralCard);
  auto* note = TextLabel::styled(kClosingNote, 12, QFont::Normal, 0.5, body, true);
  note->setObjectName("subscriptionNote");
  note->setAlignment(Qt::AlignHCenter);
  foot->addWidget(note);
  col->addLayout(foot);
  col->addStretch(1);
  m_scroll->setWidget(page.body);
  page.body->setAutoFillBackground(false);  // setWidget turns the fill on; the page shows through
}

void SubscriptionScreen::makeCards() {
  // Plans are read again only after a failure, when no card stands.
  for (PlanCard* card : std::as_const(m_cards)) dropLater(m_grid, card);
  m_cards.clear();
  m_columns = 0;
  for (const Plan& plan : *m_plans.value()) {
    auto* card = new PlanCard(plan, [this, plan] {
      detachTask(this, [plan](SubscriptionScreen* s) { return s->_subscribe(plan); });
    }, m_gridHost);
    m_cards.append(card);
  }
  placeCards();
}

void SubscriptionScreen::renderBody() {
  m_failureDetail->setText(m_plans.error());
  m_failureDetail->setVisible(!m_plans.error().isEmpty());
  m_pane->show(m_plans, QStringLiteral("Could not load plans."));
  renderCurrent();
  renderCards();
}

void SubscriptionScreen::placeCards() {
  if (m_cards.isEmpty()) return;
  const int columns = columnsFor(window()->width());
  if (columns == m_columns) return;
  m_columns = columns;
  for (PlanCard* card : m_cards) m_grid->removeWidget(card);
  for (int i = 0; i < m_cards.size(); ++i) m_grid->addWidget(m_cards[i], i / columns, i % columns);
  // Equal columns, so a row that is not full keeps its cards as wide as the others.
  for (int c = 0; c < 3; ++c) m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

void SubscriptionScreen::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  placeCards();
}

void SubscriptionScreen::renderCards() {
  for (PlanCard* card : m_cards) {
    const Plan& plan = card->plan();
    PlanCard::State s;
    s.yearly = m_yearly;
    // A pending subscription makes no card current.
    const Subscription* current = m_current.lastValue();
    s.current = current && current->isActive() && current->planId == plan.id;
    s.planKnown = current != nullptr;
    s.busy = m_busyPlanId == plan.id;
    s.locked = plansLocked();
    card->setState(s);
  }
}

void SubscriptionScreen::renderCurrent() {
  clearLayout(m_bannerSlot);
  m_cancelButton = nullptr;
  m_current.draw([] {},
                 [this](const QString& error) {
                   const LoadViews::Failure failure =
                       LoadViews::failure(m_column, std::nullopt, {0, 0, 0, 0}, "currentPlan", [this] {
                         // Next turn: the read redraws the banner slot, Retry included.
                         QTimer::singleShot(0, this, [this] {
                           detachTask(this, [](SubscriptionScreen* s) { return s->_refreshCurrent(); });
                         });
                       });
                   failure.text->setText(error);
                   m_bannerSlot->addWidget(failure.view);
                 },
                 [this](const Subscription& current) { m_bannerSlot->addWidget(_currentBanner(current, m_column)); });
  // As far from the switch as the switch is from the cards.
  if (m_bannerSlot->count() > 0) m_bannerSlot->addSpacing(PlanCard::kGlowRoom);
}

QWidget* SubscriptionScreen::_currentBanner(const Subscription& s, QWidget* parent) {
  const bool pending = s.isPending();
  // The current plan: amber while the payment is pending, green otherwise.
  auto* banner = new TintBox(pending ? AppColors::amber() : AppColors::up(), 14, 0.10, 0.35, parent);
  banner->setObjectName("currentPlanBanner");
  auto* row = new QHBoxLayout(banner);
  row->setContentsMargins(16, 12, 12, 12);
  row->setSpacing(12);
  row->addWidget(new GlyphView(pending ? MI::hourglass_top : MI::verified, 22,
                               [pending](const AppColors& c) { return pending ? c.amberText() : c.upText(); }, banner),
                 0, Qt::AlignVCenter);
  QString text;
  if (pending) {
    text = "Your " + isolatedRun(s.planName) + " plan is pending payment.";
  } else {
    text = "Current plan: " + isolatedRun(s.planName);
    if (s.currentPeriodEnd) text += QString::fromUtf8(" \u00B7 renews ") + _date(*s.currentPeriodEnd);
  }
  auto* label = TextLabel::server(text, 14, QFont::DemiBold, 1.0, banner, true);
  label->setObjectName("currentPlanText");
  row->addWidget(label, 1);
  if (s.planId != QLatin1String("free")) {
    auto* cancel = Button::flat(std::nullopt, "Cancel", [](const AppColors& c) { return c.downText(); }, 14, banner);
    cancel->setObjectName("currentPlanCancel");
    cancel->setSpinner(16, 2.0);
    cancel->setBusy(isCancelling());
    m_cancelButton = cancel;
    connect(cancel, &QAbstractButton::clicked, this,
            [this] { detachTask(this, [](SubscriptionScreen* s) { return s->_cancel(); }); });
    row->addWidget(cancel, 0, Qt::AlignVCenter);
  }
  return banner;
}
