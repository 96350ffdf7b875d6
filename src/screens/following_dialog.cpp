/*
 * The Following dialog reads the traders the user follows and shows them as rows, an empty
 * message, or a failure with Retry. Each row opens that trader's profile or unfollows them. Every
 * load takes a new generation from m_traders, so an answer from an older load is dropped.
 * Unfollows go through WriteFlow, and one that lands removes the trader from the kept list
 * locally. syncRows runs after the kept list changes, and render runs after any change of state,
 * reading everything it shows from m_traders and m_unfollowing.
 */
#include "screens/following_dialog.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/trader_profile_screen.h"
#include "ui/focus/reading_order.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"
#include "ui/spinner.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "services/api_call.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page_column.h"
#include "widgets/common/page_header.h"
#include "widgets/common/profile_avatar.h"
#include "ui/server_text.h"
#include "widgets/common/write_flow.h"

namespace {
// Stored in m_traders when a read fails; the load pane shows it with Retry.
const QString kFollowingFailed = QStringLiteral("Could not load who you follow.");
}  // namespace

// One followed trader: outlined, the avatar, the name, and "Unfollow" (or its spinner) at the
// right. The row itself is the tap target for the profile; the button keeps its own clicks.
class FollowingRow : public Pressable {
 public:
  // The username is kept so the dialog can match this row against the unfollow in progress.
  FollowingRow(const FollowedTrader& trader, QWidget* parent) : Pressable(parent), m_username(trader.username) {
    setObjectName("followingRow");
    setAccessibleName(isolatedRun(trader.username));
    setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);
    auto* avatar = new TraderAvatar(trader.username, trader.avatar, 36, this);
    // The avatar and the name let presses through to the row, so they open the profile as well.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar);
    auto* name = ElidedLabel::styled(isolatedRun(trader.username), 14, QFont::DemiBold, [](const AppColors& c) { return c.text(); }, this);
    name->setObjectName("followingName");
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name, 1);
    m_spinner = new Spinner(this, 18, 2.2);
    m_spinner->setObjectName("followingSpinner");
    m_spinner->setColor(AppColors::down());
    row->addWidget(m_spinner);
    m_unfollow = Button::flat(std::nullopt, "Unfollow", [](const AppColors& c) { return c.ink(AppColors::down()); }, 13.5, this);
    m_unfollow->setObjectName("followingUnfollow");
    row->addWidget(m_unfollow);
    // A new row shows its button, not the spinner.
    setMarked(false);
  }
  const QString& username() const { return m_username; }
  Button* unfollowButton() const { return m_unfollow; }
  // While this row's unfollow is out, the spinner takes the button's place, so there is nothing to
  // press again.
  void setMarked(bool marked) {
    m_spinner->setVisible(marked);
    m_unfollow->setVisible(!marked);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    // Transparent fill with an outline at 10 % of the text colour; the highlight is painted over
    // it.
    paintCard(p, rect(), 12, Qt::transparent, c.text(0.1));
    paintHighlight(p, c, 12);
  }

 private:
  QString m_username;
  Spinner* m_spinner;
  Button* m_unfollow;
};

FollowingDialog::FollowingDialog(QPointer<Navigator> navigator, QWidget* parent)
    : AccountDialog(460, parent), m_navigator(std::move(navigator)) {
  m_writes = new WriteFlow(this);
  m_writes->checksWhenRead(m_traders);
  // Any change in the writes is drawn again, so the rows' marks follow them.
  connect(m_writes, &WriteFlow::changed, this, [this] { render(); });
  setObjectName("followingDialog");
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addWidget(new GlyphView(MI::person, 22, [](const AppColors&) { return AppColors::accent(); }, this));
  auto* title = TextLabel::styled("Following", 18, QFont::Bold, 1, this);
  title->setObjectName("dialogTitle");
  top->addWidget(title, 1);
  auto* close = new PageHeaderAction(MI::close, "Close", [this] { dismissOverlay(this); }, this);
  close->setObjectName("followingClose");
  FocusOrder::setCloseMark(close);
  top->addWidget(close);
  column()->addLayout(top);

  auto* content = new QWidget(this);
  auto* contentLay = new QVBoxLayout(content);
  contentLay->setContentsMargins(0, 0, 0, 0);
  m_emptyView = new QWidget(content);
  auto* empty = new QVBoxLayout(m_emptyView);
  empty->setContentsMargins(0, 20, 0, 12);
  auto* none = new EmptyMessage(MI::person_pin, "You're not following anyone yet",
                                "Follow traders from the leaderboard or Hub", EmptyMessage::Look{}, m_emptyView);
  none->setObjectName("followingEmpty");
  empty->addWidget(none);
  m_emptyView->hide();
  contentLay->addWidget(m_emptyView);
  // Traders the answer gave that could not be read: not listed, and said over the others.
  m_leftOut = LoadViews::leftOutLine(content, "following");
  m_leftOut.view->layout()->setContentsMargins(4, 0, 0, 10);
  contentLay->addWidget(m_leftOut.view);

  m_listView = PageColumn::scrollArea(content);
  m_listView->setObjectName("followingList");
  auto* rows = new QWidget;
  m_rows = new QVBoxLayout(rows);
  m_rows->setContentsMargins(0, 0, 0, 0);
  m_rows->setSpacing(8);
  m_rows->addStretch(1);
  PageColumn::replace(m_listView, rows);
  contentLay->addWidget(m_listView);
  m_pane = new LoadPane(content, [this] { _load(); }, {{0, 32, 0, 32}, std::nullopt, "following"}, this);
  m_pane->failureView().view->layout()->setContentsMargins(0, 20, 0, 12);
  column()->addWidget(m_pane);
  // The first read starts as soon as the dialog is built.
  _load();
}

// Before any list has been read this returns an empty list, so callers can iterate without
// checking; the static keeps the reference valid.
const QList<FollowedTrader>& FollowingDialog::traders() const {
  static const QList<FollowedTrader> none;
  return m_traders.lastValue() ? *m_traders.lastValue() : none;
}

// The load runs as a detached task; _load returns at once, which is what the pane's Retry needs.
void FollowingDialog::_load() { detachTask(this, [](FollowingDialog* d) { return d->doLoad(); }); }

QCoro::Task<> FollowingDialog::doLoad() {
  QPointer<FollowingDialog> self(this);
  const int generation = m_traders.begin();
  // Drawn right after the new generation begins, so the pane can show the load in progress.
  render();
  std::optional<JsonRead::Rows<FollowedTrader>> list;
  // Any exception counts as a failed read, the same as no list.
  try {
    list = co_await UserService().listFollowing();
  } catch (...) {
  }
  // The dialog may have closed while the read was out, or a newer load may have started; either
  // way this answer is ignored.
  if (!self || !m_traders.isCurrent(generation)) co_return;
  // A list shown before stays through a read that fails.
  if (!list) {
    m_traders.fail(kFollowingFailed);
  } else {
    m_traders.succeed(*list);
    // Rows are only rebuilt from a list that was read, so a failure keeps the rows already shown.
    syncRows();
  }
  render();
}

void FollowingDialog::syncRows() {
  QWidget* holder = m_listView->widget();
  // Rows are matched by username: a name not yet shown gets a new row. The update step does
  // nothing, so an existing row keeps what it showed when it was made.
  m_rowWidgets.syncWith(
      traders(), m_rows, 0, [](const FollowedTrader& t) { return t.username; },
      [this, holder](const FollowedTrader& t) {
        auto* row = new FollowingRow(t, holder);
        const QString name = t.username;
        connect(row, &QAbstractButton::clicked, this, [this, name] { openProfile(name); });
        connect(row->unfollowButton(), &QAbstractButton::clicked, this, [this, name] { _unfollow(name); });
        return row;
      },
      [](FollowingRow*, const FollowedTrader&) {});
}

void FollowingDialog::render() {
  const JsonRead::Rows<FollowedTrader>* shown = m_traders.lastValue();
  // The empty message needs an answer that is both empty and whole. An empty answer with left-out
  // traders shows only the left-out line.
  m_emptyView->setVisible(shown && shown->isEmpty() && shown->whole());
  m_leftOut.show(shown ? shown->leftOut : 0, QStringLiteral("trader"), QStringLiteral("traders"));
  m_listView->setVisible(shown && !shown->isEmpty());
  m_pane->show(m_traders);
  for (FollowingRow* row : m_rowWidgets.rows()) row->setMarked(m_unfollowing && *m_unfollowing == row->username());
  // The list scrolls once the dialog would pass 85 % of the window's height.
  const int rowsHeight = m_rows->sizeHint().height();
  // With a window 1000 tall, room is 850 − 90 = 760. Rows 400 high keep their height, rows 900
  // high get 760 and scroll. Without a parent, the rows' own height is used, and the list is never
  // less than 60.
  const int room = parentWidget() ? int(window()->height() * 0.85) - 90 : rowsHeight;
  m_listView->setFixedHeight(std::max(60, std::min(rowsHeight, room)));
}

void FollowingDialog::_unfollow(const QString& username) {
  detachTask(this, [username](FollowingDialog* d) { return d->doUnfollow(username); });
}

QCoro::Task<> FollowingDialog::doUnfollow(QString username) {
  QPointer<FollowingDialog> self(this);
  WriteFlow::Write<std::optional<QString>> w;
  // A second press on a row whose unfollow is still out sends nothing.
  w.item = username;
  // The item keys the write, which is also what the in-flight check below looks up.
  w.send = [username] { return UserService().unfollow(username); };
  // A lost answer reads the list again: the trader no longer there means it landed.
  w.landed = [username] {
    // The coroutine takes the username as a parameter, so its frame holds its own copy while it
    // waits.
    return [](QString username) -> QCoro::Task<std::optional<bool>> {
      const std::optional<JsonRead::Rows<FollowedTrader>> now = co_await UserService().listFollowing();
      // A failed read cannot tell whether the unfollow landed.
      if (!now) co_return std::nullopt;
      if (std::any_of(now->begin(), now->end(), [&](const FollowedTrader& t) { return t.username == username; }))
        co_return false;
      // Not listed where traders were left out: it may be among them.
      if (!now->whole()) co_return std::nullopt;
      co_return true;
    }(username);
  };
  w.texts = {.refused = QStringLiteral("Failed to unfollow."), .unknown = kMayHaveUnfollowed};
  // The outcome text comes back here instead of being shown by WriteFlow; this method shows it
  // below.
  w.tell = WriteFlow::Tell::Caller;
  // Checked before the mark is set, so a second press leaves the current mark alone.
  if (m_writes->inFlight(username)) co_return;
  m_unfollowing = username;
  const auto ended = co_await m_writes->run(std::move(w));
  // If the dialog closed or no outcome came back, nothing more is done here.
  if (!self || !ended) co_return;
  // One mark at a time: whichever row holds it now shows its button again.
  m_unfollowing.reset();
  // An unfollow that did not land leaves the list as it was and shows its text, if there is one.
  if (!ended->done()) {
    if (!ended->text.isEmpty()) SnackBarHost::showInRoot(ended->text);
  } else if (JsonRead::Rows<FollowedTrader>* shown = m_traders.lastValue()) {
    // A landed unfollow is taken out of the kept list without reading it again.
    shown->removeIf([&](const FollowedTrader& t) { return t.username == username; });
    syncRows();
  }
  render();
}

void FollowingDialog::openProfile(const QString& username) {
  QPointer<Navigator> nav = m_navigator;
  // The navigator pointer is copied before the overlay closes, so it can still be used after the
  // dialog goes.
  closeOverlay(this);
  if (nav) nav->push(new TraderProfileScreen(username, 30, false));
}

QCoro::Task<> showFollowingDialog(QWidget* context) {
  // Completes once the dialog has been dismissed; its result is not used.
  co_await showAppDialog<bool>(context, new FollowingDialog(Navigator::of(context)));
}
