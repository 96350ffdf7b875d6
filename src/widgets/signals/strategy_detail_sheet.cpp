#include "widgets/signals/strategy_detail_sheet.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "services/api_call.h"
#include "services/number_text.h"
#include "services/signal_service.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/overlay_host.h"
#include "ui/pressable.h"
#include "ui/server_text.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/empty_message.h"
#include "widgets/signals/signal_controls.h"
#include "widgets/signals/strategy_stars.h"
#include "ui/grid_keys.h"
#include "ui/focus/ring.h"
#include "widgets/common/toast.h"

namespace {
constexpr int kDetailWidth = 520;
// The strategy says little: the sheet opens at the height of what it shows, at most this share of
// the window, and its handle drags it as the other sheets.
constexpr double kOpenShare = 0.6;

// The sheet shows the strategy's own texts: wrapped within the sheet, whatever their length.
TextLabel* detailText(const QString& text, double px, int weight, double alpha, QWidget* parent) {
  return TextLabel::server(text, px, weight, alpha, parent, true);
}
}  // namespace

StrategyDetailSheet::StrategyDetailSheet(QString name, QWidget* parent) : SurfaceCard(parent, 18), m_name(std::move(name)) {
  m_writes = new WriteFlow(this);
  m_writes->checksWhenRead(m_detail);
  connect(m_writes, &WriteFlow::changed, this, &StrategyDetailSheet::applyBusy);
  setObjectName("strategyDetailSheet");
  setMinimumWidth(kDetailWidth);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, 16, 20, 20);
  lay->setSpacing(10);
  // The close mark the other sheets have, at the top right whatever the body shows; it answers as
  // Esc does (whether a save changed something).
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->addStretch(1);
  top->addWidget(SignalControls::makeCloseIcon(this, "detailClose", [this] { dismissOverlay(this); }));
  lay->addLayout(top);
  m_body = new QVBoxLayout;
  m_body->setSpacing(10);
  lay->addLayout(m_body);
  // The sheet is taller than what it says: the rest stays empty below it.
  lay->addStretch(1);
  render();
  _load();
}

QCoro::Task<> StrategyDetailSheet::_load() {
  QPointer<StrategyDetailSheet> self(this);
  const int read = m_detail.begin();
  SignalService service;
  std::optional<MarketplaceStrategyDetail> answer;
  try {
    answer = co_await service.marketplaceDetail(m_name);
  } catch (...) {
  }
  if (!self || !m_detail.isCurrent(read)) co_return;
  if (answer)
    m_detail.succeed(std::move(*answer));
  else
    m_detail.fail({});
  render();
}

QString StrategyDetailSheet::subscribersText(int count) {
  return QString::number(count) + (count == 1 ? " subscriber" : " subscribers");
}

QString StrategyDetailSheet::ratingText(std::optional<double> average, int count) {
  if (count <= 0) return QStringLiteral("Nobody has rated this yet");
  // A count without its average is not an average of 0: the figure that was not given is a dash.
  const QString shown = average ? QString::number(*average, 'f', 1) : NumberText::kNoFigure;
  return shown + " from " + QString::number(count) +
         (count == 1 ? " person" : " people");
}

bool StrategyDetailSheet::isBusy() const { return m_writes->isBusy(); }

QCoro::Task<bool> StrategyDetailSheet::_saveThenReload(QString item,
                                                       std::function<QCoro::Task<std::optional<QString>>()> save,
                                                       std::function<bool(const MarketplaceStrategyDetail&)> holds,
                                                       WriteFlow::Texts texts) {
  QPointer<StrategyDetailSheet> self(this);
  // The strategy as read after the save, or by the check after a lost answer. The switch and the
  // stars are no kit buttons: the flow holds the sheet until the save and that read have answered.
  auto readBack = std::make_shared<std::optional<MarketplaceStrategyDetail>>();
  WriteFlow::Write<std::optional<QString>> w;
  w.item = item + QLatin1Char('/') + m_name;
  // Their values are the coroutines' own: they may outlive the write's limits and these lambdas.
  using ReadBack = std::shared_ptr<std::optional<MarketplaceStrategyDetail>>;
  w.send = [save, readBack, name = m_name] {
    return [](QCoro::Task<std::optional<QString>> saving, ReadBack readBack,
              QString name) -> QCoro::Task<std::optional<QString>> {
      const std::optional<QString> error = co_await std::move(saving);
      if (!error) *readBack = co_await SignalService().marketplaceDetail(name);
      co_return error;
    }(save(), readBack, name);
  };
  w.landed = [readBack, holds, name = m_name] {
    return [](ReadBack readBack, std::function<bool(const MarketplaceStrategyDetail&)> holds,
              QString name) -> QCoro::Task<std::optional<bool>> {
      *readBack = co_await SignalService().marketplaceDetail(name);
      if (!*readBack) co_return std::nullopt;
      co_return holds(**readBack);
    }(readBack, holds, name);
  };
  w.texts = std::move(texts);
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return false;
  // Saved, or it may have been: the strategy shows as read again, and the list behind reads again.
  if (ended->outcome != WriteFlow::Outcome::NotDone || ended->confirmed) {
    m_changed = m_changed || ended->done() || !ended->confirmed;
    Q_EMIT changedNow();
    // Newer than any read started before the save ended.
    m_detail.outdate();
    if (*readBack)
      m_detail.succeed(**readBack);
    else
      m_detail.fail({});
  }
  render();
  co_return ended->done();
}

QCoro::Task<> StrategyDetailSheet::_toggleSubscription(bool subscribed) {
  if (isBusy()) co_return;
  const QString shown = isolatedRun(m_name);
  co_await _saveThenReload(
      QStringLiteral("subscription"),
      [name = m_name, subscribed] { return SignalService().setStrategySubscribed(name, subscribed); },
      [subscribed](const MarketplaceStrategyDetail& d) { return d.subscribed == subscribed; },
      {subscribed ? QString::fromUtf8("Subscribed \u2014 new ") + shown + " signals will reach you."
                  : "Unsubscribed from " + shown + ".",
       QStringLiteral("Could not change your subscription."), kMayHaveSubscribed});
}

QCoro::Task<> StrategyDetailSheet::_rate(int stars) {
  if (isBusy()) co_return;
  co_await _saveThenReload(
      QStringLiteral("rating"), [name = m_name, stars] { return SignalService().rateStrategy(name, stars); },
      [stars](const MarketplaceStrategyDetail& d) { return d.myRating == stars; },
      {QString(), QStringLiteral("Could not save your rating."), kMayHaveRated});
}

void StrategyDetailSheet::render() {
  clearLayout(m_body);
  if (m_detail.isLoading()) {
    m_body->addWidget(new Spinner(this, 28, 3), 0, Qt::AlignHCenter);
    return;
  }
  const MarketplaceStrategyDetail* detail = m_detail.value();
  if (!detail) {
    auto* failed = new EmptyMessage(MI::cloud_off, QString(), "Could not load this strategy.", EmptyMessage::Look{}, this);
    failed->setObjectName("detailFailed");
    m_body->addSpacing(24);
    m_body->addWidget(failed);
    m_body->addSpacing(24);
    return;
  }
  auto* head = new QHBoxLayout;
  auto* name = detailText(isolatedRun(detail->strategy), 20, QFont::Bold, 1.0, this);
  name->setObjectName("detailName");
  head->addWidget(name, 1);
  auto* timeframe = detailText(isolatedRun(detail->timeframe), 12, QFont::Medium, 0.5, this);
  timeframe->setObjectName("detailTimeframe");
  head->addWidget(timeframe, 0, Qt::AlignRight | Qt::AlignVCenter);
  m_body->addLayout(head);
  m_body->addWidget(detailText(isolatedRun(detail->description), 13, QFont::Normal, 0.7, this));
  m_body->addSpacing(4);

  // Neither the switch nor the stars move before the reload after a save: they show the detail read.
  QHBoxLayout* sub = addCard("subscriptionCard", detail->subscribed ? "You receive these" : "Not subscribed",
                             "subscriptionTitle", subscribersText(detail->subscribers), "subscriberCount");
  QAbstractButton* toggle = SignalControls::makeSwitch(detail->subscribed, this);
  toggle->setObjectName("subscriptionSwitch");
  m_switch = toggle;
  const bool now = detail->subscribed;
  connect(toggle, &QAbstractButton::clicked, this, [this, toggle, now] {
    toggle->setChecked(now);  // not optimistic
    _toggleSubscription(!now);
  });
  sub->addWidget(toggle, 0, Qt::AlignVCenter);

  QHBoxLayout* rating = addCard("ratingCard", detail->myRating ? "Your rating" : "Rate it", "ratingTitle",
                                ratingText(detail->ratingAverage, detail->ratingCount), "ratingAverage");
  auto* stars = new StrategyStars(detail->myRating ? std::optional<double>(*detail->myRating) : std::nullopt, 20,
                                  [this](int stars) { _rate(stars); }, this);
  stars->setObjectName("myStars");
  m_stars = stars;
  rating->addWidget(stars, 0, Qt::AlignVCenter);
  applyBusy();
  // The switch or the stars the keyboard worked come back with the reload, and the keyboard with them.
  if (m_refocusSwitch && !isBusy()) {
    m_refocusSwitch = false;
    toggle->setFocus(m_switchRinged ? Qt::TabFocusReason : Qt::OtherFocusReason);
  }
  if (m_refocusStars && !isBusy()) {
    m_refocusStars = false;
    stars->setFocus(m_starsRinged ? Qt::TabFocusReason : Qt::OtherFocusReason);
  }
}

void StrategyDetailSheet::applyBusy() {
  // Held in place rather than built again: the switch that started a save is still in its click.
  // A disabled switch would pass the keyboard on to whatever follows; the sheet keeps it meanwhile.
  if (isBusy() && m_switch && m_switch->hasFocus()) {
    m_refocusSwitch = true;
    // Ringed by Tab, or flipped by Space: the keyboard is at work, and the ring comes back with it.
    const auto* pressable = qobject_cast<const Pressable*>(m_switch.data());
    m_switchRinged = (pressable && pressable->keyboardFocused()) || FocusRing::byKeyboard();
    setFocus(Qt::OtherFocusReason);
  }
  if (isBusy() && m_stars && m_stars->hasFocus()) {
    m_refocusStars = true;
    const auto* keys = static_cast<StrategyStars*>(m_stars.data())->keys();
    m_starsRinged = keys && keys->ringShown();
    setFocus(Qt::OtherFocusReason);
  }
  if (m_switch) m_switch->setEnabled(!isBusy());
  if (m_stars) {
    m_stars->setEnabled(!isBusy());
    m_stars->setCursor(isBusy() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  }
}

QHBoxLayout* StrategyDetailSheet::addCard(const QString& name, const QString& title, const QString& titleName,
                                          const QString& line, const QString& lineName) {
  auto* card = new SurfaceCard(this, 12);
  card->setObjectName(name);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLabel = detailText(title, 14, QFont::DemiBold, 1.0, card);
  titleLabel->setObjectName(titleName);
  texts->addWidget(titleLabel);
  auto* lineLabel = detailText(line, 12, QFont::Normal, 0.55, card);
  lineLabel->setObjectName(lineName);
  texts->addWidget(lineLabel);
  row->addLayout(texts, 1);
  m_body->addWidget(card);
  return row;
}

QCoro::Task<bool> StrategyDetailSheet::show(QWidget* context, QString name) {
  OverlayOptions o;
  o.barrierAlpha = 0.54;
  o.sheetHeight = kOpenShare;
  o.sheetFitsContent = true;
  auto* sheet = new StrategyDetailSheet(std::move(name));
  // Esc and the barrier answer whether something changed; a sheet closed without an answer
  // (dragged away) answers false.
  auto changed = std::make_shared<bool>(false);
  QObject::connect(sheet, &StrategyDetailSheet::changedNow, sheet, [changed] { *changed = true; });
  o.dismissAnswer = [changed] { return QVariant(*changed); };
  const std::optional<bool> answer = co_await showAppSheet<bool>(context, sheet, o);
  co_return answer.value_or(false);
}
