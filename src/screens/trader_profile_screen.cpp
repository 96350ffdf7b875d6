/*
 * Shows one trader's public profile over a window of days and lets the viewer follow, unfollow or
 * copy them. A load runs as a detached coroutine: it starts a new generation in the LoadState,
 * shows the spinner, reads the profile and, only if that read is still the current one, builds the
 * whole body again; the LoadPane shows spinner, failure or body from that state. A follow changes
 * the shown profile at once, then runs through WriteFlow, whose outcome either keeps it, replaces
 * it with a fresh read or puts the old state back. renderFollow updates only the follower line and
 * follow button, which each rebuild nulls first.
 */
#include "screens/trader_profile_screen.h"

#include <memory>

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

#include "services/api_call.h"
#include "services/currency.h"
#include "services/number_text.h"
#include "services/user_service.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/snack_bar.h"
#include "ui/spinner.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_view.h"
#include "widgets/history/pnl_calendar.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page_column.h"
#include "widgets/common/page_header.h"
#include "widgets/common/profile_avatar.h"
#include "widgets/social/copy_trader_dialog.h"
#include "widgets/common/stat_card.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "ui/server_text.h"

namespace {
constexpr int kProfileMaxWidth = 900;
const QString kProfileFailed = QStringLiteral("Could not load this profile.");

// The three figure cards: side by side with equal widths from kCardsSideBySide, else stacked.
class ProfileStatRow : public QWidget {
 public:
  // Each card gets stretch 1, so side by side they share the width equally.
  explicit ProfileStatRow(QWidget* parent) : QWidget(parent) {
    m_lay = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_lay->setContentsMargins(0, 0, 0, 0);
    m_lay->setSpacing(12);
  }
  void add(QWidget* card) { m_lay->addWidget(card, 1); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // Decided by the row's own width: 700 puts the cards side by side, 600 stacks them. The
    // direction is set only when it changes.
    const auto direction = e->size().width() >= TraderProfileScreen::kCardsSideBySide ? QBoxLayout::LeftToRight
                                                                                       : QBoxLayout::TopToBottom;
    if (m_lay->direction() != direction) m_lay->setDirection(direction);
  }

 private:
  QBoxLayout* m_lay;
};

// The thin line between two idea rows.
class ProfileDivider : public QWidget {
 public:
  explicit ProfileDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  // Painted with the theme's text colour at 8% alpha on each paint, so it follows a theme change.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::of(this).text(0.08)); }
};

}  // namespace

TraderProfileScreen::TraderProfileScreen(QString username_, int days_, bool paper_, QWidget* parent)
    : Page(parent), username(std::move(username_)), days(days_), paper(paper_) {
  setObjectName("traderProfileScreen");
  m_writes = new WriteFlow(this);
  m_writes->checksWhenRead(m_profile);
  // A change in the write's state redraws the follow button, whose busy look comes from the
  // WriteFlow.
  connect(m_writes, &WriteFlow::changed, this, &TraderProfileScreen::renderFollow);
  PageHeader::Options options;
  options.subtitle = QString("Last %1 days overview").arg(days);
  options.showBack = true;
  m_header = new PageHeader("Trader Profile", options, this);
  QVBoxLayout* lay = columnUnder(m_header);
  QScrollArea* scroll = PageColumn::scrollArea(this);
  scroll->setObjectName("traderProfileScroll");
  const auto [body, column, columnLay] = PageColumn::centred(PageHeader::gutter(this), kProfileMaxWidth, 4, 40, 0);
  m_profileView = new QWidget(column);
  m_profileLayout = new QVBoxLayout(m_profileView);
  m_profileLayout->setContentsMargins(0, 0, 0, 0);
  // The pane shows m_profileView as its content and calls _load again on retry.
  m_pane = new LoadPane(m_profileView, [this] { _load(); }, {{0, 80, 0, 0}, MI::person_off, "traderProfile"}, column);
  // The failure stands a little higher than the spinner.
  m_pane->failureView().view->layout()->setContentsMargins(0, 64, 0, 0);
  columnLay->addWidget(m_pane);
  PageColumn::replace(scroll, body);
  // Kept so the side margins can follow the gutter on resize.
  m_bodyRow = body->layout();
  lay->addWidget(scroll, 1);
  _load();
}

QMargins TraderProfileScreen::bodyMargins() const { return m_bodyRow->contentsMargins(); }

void TraderProfileScreen::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  // Made before it was shown, the page took the margin of whatever width the window had then.
  const int gutter = PageHeader::gutter(this);
  const QMargins m = m_bodyRow->contentsMargins();
  // Only the side margins are reset, and only when they differ; top and bottom stay.
  if (m.left() != gutter) m_bodyRow->setContentsMargins(gutter, m.top(), gutter, m.bottom());
}

// ---- rules

TraderProfile TraderProfileScreen::_withFollowState(const TraderProfile& profile, bool following) {
  qint64 followers = profile.followersCount;
  // With 10 followers and not following, following gives 11; asking for the state it already has
  // leaves 10, so applying the same state twice counts once.
  if (following != profile.isFollowing) followers += following ? 1 : -1;
  return profile.copyWith(following, followers);
}

QString TraderProfileScreen::followText(qint64 followers, qint64 following) {
  // 1 gives "1 follower · 3 following", 0 gives "0 followers · 0 following".
  return QString("%1 follower%2 · %3 following").arg(followers).arg(followers == 1 ? "" : "s").arg(following);
}

double TraderProfileScreen::winRate(const TraderProfile& p) {
  // 6 profit days of 8 traded give 75.0; with no traded day the result is 0, with no division.
  return p.tradedDays >= 1 ? double(p.profitDays) / double(p.tradedDays) * 100.0 : 0.0;
}

// ---- loading

void TraderProfileScreen::_load() { detachTask(this, [](TraderProfileScreen* s) { return s->doLoad(); }); }

QCoro::Task<> TraderProfileScreen::doLoad() {
  QPointer<TraderProfileScreen> self(this);
  // The generation returned marks this read; the first render shows the spinner.
  const int generation = m_profile.beginAfresh();
  render();
  ReadPair<TraderProfile> answer;
  bool failed = false;
  // Any exception counts as a failure with the general message.
  try {
    answer = co_await ExchangeService().traderProfile(username, days, paper);
  } catch (...) {
    failed = true;
  }
  // A Retry's read supersedes one still on its way.
  if (!self || !m_profile.isCurrent(generation)) co_return;
  // A value succeeds; without one the server's text is shown, or the general message when there is
  // none.
  if (failed)
    m_profile.fail(kProfileFailed);
  else if (answer.first)
    m_profile.succeed(*answer.first);
  else
    m_profile.fail(answer.second.value_or(kProfileFailed));
  // A profile that arrives is a new one: its blocks are built afresh.
  delete m_profileBody;
  // The old body goes even on failure; its follower label and follow button are nulled so
  // renderFollow never touches deleted widgets. A body is built again only when the state holds a
  // value.
  m_profileBody = nullptr;
  m_followers = nullptr;
  m_follow = nullptr;
  if (const TraderProfile* profile = m_profile.lastValue()) {
    m_profileBody = buildProfile(*profile, m_profileView);
    m_profileLayout->addWidget(m_profileBody);
  }
  render();
}

void TraderProfileScreen::render() {
  // Each read starts over from the spinner; the follow state changes in place.
  m_pane->show(m_profile);
  renderFollow();
}

void TraderProfileScreen::renderFollow() {
  const TraderProfile* profile = m_profile.lastValue();
  if (!profile) return;
  if (m_followers) m_followers->setText(followText(profile->followersCount, profile->followingCount));
  if (!m_follow) return;
  const bool following = profile->isFollowing;
  m_follow->setLabel(following ? "Following" : "Follow");
  m_follow->setVariant(following ? Button::Variant::Outlined : Button::Variant::Filled);
  m_follow->setIcon(following ? MI::check : MI::person_add);
  m_follow->setBusy(isBusy());
}

// ---- following and copying

bool TraderProfileScreen::isBusy() const { return m_writes->isBusy(); }

void TraderProfileScreen::_toggleFollow() {
  if (!m_profile.hasValue() || isBusy()) return;
  detachTask(this, [](TraderProfileScreen* s) { return s->doToggleFollow(); });
}

QCoro::Task<> TraderProfileScreen::doToggleFollow() {
  QPointer<TraderProfileScreen> self(this);
  // _toggleFollow only starts this with a value, so lastValue is not null here; the flip below
  // shows the new state and count before any answer.
  const TraderProfile before = *m_profile.lastValue();
  const bool wasFollowing = before.isFollowing;
  *m_profile.lastValue() = _withFollowState(before, !wasFollowing);
  // A lost answer reads the profile again: the state it holds shows, with its followers.
  auto reread = std::make_shared<std::optional<TraderProfile>>();
  WriteFlow::Write<std::optional<QString>> w;
  // Uses the state before the flip: unfollow when already following, follow otherwise.
  w.send = [name = before.username, wasFollowing] {
    return wasFollowing ? UserService().unfollow(name) : UserService().follow(name);
  };
  // The check after a lost answer reads the profile again: no profile gives nullopt, and otherwise
  // it answers whether the follow state now differs from the one before the press.
  w.landed = [reread, name = username, days = days, paper = paper, wasFollowing] {
    // Its values are the coroutine's own: it may outlive the check's limit and this lambda.
    return [](std::shared_ptr<std::optional<TraderProfile>> reread, QString name, int days, bool paper,
              bool wasFollowing) -> QCoro::Task<std::optional<bool>> {
      *reread = (co_await ExchangeService().traderProfile(name, days, paper)).first;
      if (!*reread) co_return std::nullopt;
      co_return (*reread)->isFollowing != wasFollowing;
    }(reread, name, days, paper, wasFollowing);
  };
  w.texts = {
      .refused = wasFollowing ? QStringLiteral("Failed to unfollow.") : QStringLiteral("Failed to follow."),
      .unknown = wasFollowing ? kMayHaveUnfollowed : kMayHaveFollowed,
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  // Stops when the screen is gone or the run gave no outcome.
  if (!self || !ended) co_return;
  // Changed on the copy of the remembered profile, so whatever else changed meanwhile stays.
  TraderProfile* shown = m_profile.lastValue();
  // A fresh read sets the follow state and follower count from the server. Otherwise a write that
  // did not finish puts the old state back, count included: 10 followers, press follow, 11 shown,
  // refused, 10 again.
  if (shown && *reread)
    *shown = shown->copyWith((*reread)->isFollowing, (*reread)->followersCount);
  else if (shown && !ended->done())
    *shown = _withFollowState(*shown, wasFollowing);
  // The message shows only for a write that did not finish and has text.
  if (!ended->done() && !ended->text.isEmpty()) SnackBarHost::showInRoot(ended->text);
  renderFollow();
}

void TraderProfileScreen::_copy() {
  if (!m_profile.hasValue()) return;
  detachTask(this, [](TraderProfileScreen* s) { return s->doCopy(); });
}

QCoro::Task<> TraderProfileScreen::doCopy() {
  QPointer<TraderProfileScreen> self(this);
  const QString name = m_profile.lastValue()->username;
  // Resolves to whether copying started; the screen may be closed while the dialog is open, hence
  // the check after it.
  const bool started = co_await showCopyTraderDialog(this, name);
  if (!self) co_return;
  if (started) AppToast::success("Copying @" + isolatedRun(name));
}

// ---- the blocks

QWidget* TraderProfileScreen::headerCard(const TraderProfile& p, QWidget* parent) {
  auto* card = new SurfaceCard(parent, 16);
  card->setObjectName("traderProfileHeader");
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(20, 18, 20, 18);
  row->setSpacing(16);
  row->addWidget(new TraderAvatar(p.username, p.avatar, 56, card), 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* name = ElidedLabel::styled(isolatedRun(p.username), 22, QFont::Bold, [](const AppColors& c) { return c.text(); }, card);
  name->setObjectName("traderProfileName");
  texts->addWidget(name);
  auto* daysLine = TextLabel::styled(
      QString("%1W · %2L · %3 trading days").arg(p.profitDays).arg(p.lossDays).arg(p.tradedDays), 12.5,
      QFont::Normal, 0.6, card);
  daysLine->setObjectName("traderProfileDays");
  texts->addWidget(daysLine);
  // Empty here; renderFollow fills it once render runs after the body is added.
  m_followers = TextLabel::styled({}, 12.5, QFont::Normal, 0.6, card);
  m_followers->setObjectName("traderProfileFollowers");
  texts->addWidget(m_followers);
  row->addLayout(texts, 1);

  // No copy or follow on one's own profile; m_follow then stays null and renderFollow stops after
  // the follower line.
  if (!p.isSelf) {
    auto* copy = new Button("Copy", Button::Variant::Outlined, card);
    copy->setObjectName("traderProfileCopy");
    copy->setIcon(MI::content_copy);
    connect(copy, &QAbstractButton::clicked, this, [this] { _copy(); });
    row->addWidget(copy, 0, Qt::AlignVCenter);
    // renderFollow sets its label, variant, icon and busy look from the profile right after the
    // body is built.
    m_follow = new Button("Follow", Button::Variant::Filled, card);
    m_follow->setObjectName("traderProfileFollow");
    connect(m_follow, &QAbstractButton::clicked, this, [this] { _toggleFollow(); });
    row->addWidget(m_follow, 0, Qt::AlignVCenter);
  }

  ChipStyle rankStyle = ChipStyle::oneLook(
      {ChipLook::fixed(AppColors::accent()), ChipLook::tint(AppColors::accent(), 0.12), {}, QFont::DemiBold});
  rankStyle.wholePixelText = false;
  rankStyle.radius = -1;
  rankStyle.fontPx = 12.5;
  rankStyle.iconPx = 15;
  // A rank below 1 shows "Unranked"; 3 shows "Rank #3".
  auto* rank = new Chip(p.rank < 1 ? QString("Unranked") : "Rank #" + QString::number(p.rank), rankStyle, card);
  rank->setObjectName("traderProfileRank");
  rank->setIcon(MI::emoji_events);
  rank->setInteractive(false);
  row->addWidget(rank, 0, Qt::AlignVCenter);
  return card;
}

QWidget* TraderProfileScreen::ideasCard(const TraderProfile& p, QWidget* parent) {
  auto* card = new SurfaceCard(parent, 16);
  card->setObjectName("traderProfileIdeas");
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(20, 16, 20, 12);
  lay->setSpacing(0);
  lay->addWidget(TextLabel::styled("Recent ideas", 15, QFont::Bold, 1, card));
  lay->addSpacing(8);
  for (int i = 0; i < p.recentIdeas.size(); ++i) {
    const TraderIdea& idea = p.recentIdeas[i];
    // A divider goes only between two rows, never above the first.
    if (i > 0) {
      lay->addWidget(new ProfileDivider(card));
    }
    auto* row = new QWidget(card);
    row->setObjectName("traderIdeaRow");
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 10, 0, 10);
    h->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = ElidedLabel::styled(
        isolatedRun(idea.title), 14, QFont::Bold, [](const AppColors& c) { return c.text(); }, row);
    title->setObjectName("traderIdeaTitle");
    texts->addWidget(title);
    QStringList meta;
    // The asset symbol shows only when present and not empty; the category always does, so the
    // line reads "symbol · category" or just the category.
    if (idea.assetSymbol && !idea.assetSymbol->isEmpty()) meta << isolatedRun(*idea.assetSymbol);
    meta << isolatedRun(idea.category);
    auto* sub = ElidedLabel::styled(meta.join(" · "), 12, QFont::Normal,
                                    [](const AppColors& c) { return c.text(0.55); }, row);
    sub->setObjectName("traderIdeaMeta");
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    // Up first, then down: each adds its arrow in the up or down colour and its vote count.
    for (const bool up : {true, false}) {
      const QColor hue = up ? AppColors::up() : AppColors::down();
      h->addWidget(new GlyphView(up ? MI::arrow_upward : MI::arrow_downward, 15,
                                 [hue](const AppColors& c) { return c.ink(hue); }, row));
      auto* count =
          TextLabel::styled(NumberText::count(up ? idea.upvotes : idea.downvotes), 12.5, QFont::DemiBold, 0.8, row);
      count->setObjectName(up ? "traderIdeaUp" : "traderIdeaDown");
      h->addWidget(count);
    }
    lay->addWidget(row);
  }
  return card;
}

QWidget* TraderProfileScreen::buildProfile(const TraderProfile& p, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(16);
  lay->addWidget(headerCard(p, box));

  // A P&L of exactly 0 counts as up and shows "+". Sign and absolute value are joined, so -12.5
  // shows as "-$" followed by the grouped "12.50".
  const bool up = p.pnl >= 0;
  const QString sign = up ? "+" : "-";
  const QColor hue = up ? AppColors::up() : AppColors::down();
  auto* stats = new ProfileStatRow(box);
  stats->setObjectName("traderProfileStats");
  StatCard::Fields net;
  net.label = "NET P&L";
  net.value = sign + "$" + Currency::group(NumberText::fixed(std::abs(p.pnl), 2));
  net.valueColor = hue;
  // Without a percentage the no-figure mark stands before " on equity".
  net.subtitle = (p.pnlPercent ? sign + Currency::group(NumberText::fixed(std::abs(*p.pnlPercent), 2)) + "%"
                                 : NumberText::kNoFigure) +
                 " on equity";
  StatCard::Fields win;
  win.label = "WIN RATE";
  // Shown without decimals: 75.0 gives "75%", 2 of 3 days gives "67%".
  win.value = QString::number(winRate(p), 'f', 0) + "%";
  win.subtitle = QString("%1 of %2 days").arg(p.profitDays).arg(p.tradedDays);
  StatCard::Fields active;
  active.label = "ACTIVE DAYS";
  active.value = QString::number(p.tradedDays);
  active.subtitle = QString("in the last %1 days").arg(days);
  // Matched to net, win and active by their order in the loop.
  const char* names[] = {"traderStatNet", "traderStatWinRate", "traderStatActive"};
  int i = 0;
  for (const StatCard::Fields& f : {net, win, active}) {
    auto* card = new StatCard(f, stats);
    card->setObjectName(names[i++]);
    stats->add(card);
  }
  lay->addWidget(stats);

  auto* calendar = new PnlCalendar(p.daily, std::nullopt, box);
  calendar->setObjectName("traderProfileCalendar");
  // The profile's figures are those of its window: the calendar spans that window, not half a year.
  calendar->setWindowDays(days);
  lay->addWidget(calendar);
  // The ideas card is added only when there are ideas.
  if (!p.recentIdeas.isEmpty()) lay->addWidget(ideasCard(p, box));
  lay->addStretch(1);
  return box;
}
