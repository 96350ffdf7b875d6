#include "screens/following_dialog.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "screens/trader_profile_screen.h"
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
const QString kFollowingFailed = QStringLiteral("Could not load who you follow.");

// One followed trader: outlined, the avatar, the name, and "Unfollow" (or its spinner) at the
// right. The row itself is the tap target for the profile; the button keeps its own clicks.
class FollowingRow : public Pressable {
 public:
  FollowingRow(const FollowedTrader& trader, QWidget* parent) : Pressable(parent), m_username(trader.username) {
    setObjectName("followingRow");
    setAccessibleName(isolatedRun(trader.username));
    setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);
    auto* avatar = new TraderAvatar(trader.username, trader.avatar, 36, this);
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
    setMarked(false);
  }
  const QString& username() const { return m_username; }
  Button* unfollowButton() const { return m_unfollow; }
  void setMarked(bool marked) {
    m_spinner->setVisible(marked);
    m_unfollow->setVisible(!marked);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    paintCard(p, rect(), 12, Qt::transparent, c.text(0.1));
    paintHighlight(p, c, 12);
  }

 private:
  QString m_username;
  Spinner* m_spinner;
  Button* m_unfollow;
};

}  // namespace

FollowingDialog::FollowingDialog(QPointer<Navigator> navigator, QWidget* parent)
    : AccountDialog(460, parent), m_navigator(std::move(navigator)) {
  m_writes = new WriteFlow(this);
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
  top->addWidget(close);
  column()->addLayout(top);

  m_views = new QStackedLayout;
  m_spinnerView = LoadViews::spinner(this, {0, 32, 0, 32});
  m_views->addWidget(m_spinnerView);
  const LoadViews::Failure failure = LoadViews::failure(this, std::nullopt, {0, 20, 0, 12}, "following", [this] { _load(); });
  m_errorView = failure.view;
  m_errorText = failure.text;
  m_views->addWidget(m_errorView);

  m_emptyView = new QWidget(this);
  auto* empty = new QVBoxLayout(m_emptyView);
  empty->setContentsMargins(0, 20, 0, 12);
  auto* none = new EmptyMessage(MI::person_pin, "You're not following anyone yet",
                                "Follow traders from the leaderboard or Hub", EmptyMessage::Look{}, m_emptyView);
  none->setObjectName("followingEmpty");
  empty->addWidget(none);
  m_views->addWidget(m_emptyView);

  m_listView = PageColumn::scrollArea(this);
  m_listView->setObjectName("followingList");
  auto* rows = new QWidget;
  m_rows = new QVBoxLayout(rows);
  m_rows->setContentsMargins(0, 0, 0, 0);
  m_rows->setSpacing(8);
  m_rows->addStretch(1);
  PageColumn::replace(m_listView, rows);
  m_views->addWidget(m_listView);
  column()->addLayout(m_views);
  _load();
}

void FollowingDialog::_load() { detachTask(this, [](FollowingDialog* d) { return d->doLoad(); }); }

QCoro::Task<> FollowingDialog::doLoad() {
  QPointer<FollowingDialog> self(this);
  m_loading = true;
  m_error.reset();
  render();
  std::optional<QList<FollowedTrader>> list;
  try {
    list = co_await UserService().listFollowing();
  } catch (...) {
  }
  if (!self) co_return;
  m_loading = false;
  if (!list) {
    // The rows of an earlier load stay behind the error.
    m_error = kFollowingFailed;
  } else {
    m_traders = *list;
    rebuildRows();
  }
  render();
}

void FollowingDialog::rebuildRows() {
  for (QWidget* w : m_rowWidgets) w->deleteLater();
  m_rowWidgets.clear();
  QWidget* holder = m_listView->widget();
  for (int i = 0; i < m_traders.size(); ++i) {
    auto* row = new FollowingRow(m_traders[i], holder);
    const QString name = m_traders[i].username;
    connect(row, &QAbstractButton::clicked, this, [this, name] { openProfile(name); });
    connect(row->unfollowButton(), &QAbstractButton::clicked, this, [this, name] { _unfollow(name); });
    m_rows->insertWidget(i, row);
    m_rowWidgets << row;
  }
}

void FollowingDialog::render() {
  QWidget* current = m_listView;
  if (m_loading) {
    current = m_spinnerView;
  } else if (m_error) {
    m_errorText->setText(*m_error);
    current = m_errorView;
  } else if (m_traders.isEmpty()) {
    current = m_emptyView;
  }
  // The dialog is as tall as what it shows, not as its tallest view.
  for (QWidget* view : {m_spinnerView, m_errorView, m_emptyView, static_cast<QWidget*>(m_listView)})
    view->setSizePolicy(QSizePolicy::Preferred, view == current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  m_views->setCurrentWidget(current);
  for (QWidget* w : m_rowWidgets) {
    auto* row = static_cast<FollowingRow*>(w);
    row->setMarked(m_unfollowing && *m_unfollowing == row->username());
  }
  // The list scrolls once the dialog would pass 85 % of the window's height.
  const int rowsHeight = m_rows->sizeHint().height();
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
  w.send = [username] { return UserService().unfollow(username); };
  // A lost answer reads the list again: the trader no longer there means it landed.
  w.landed = [username] {
    return [](QString username) -> QCoro::Task<std::optional<bool>> {
      const std::optional<QList<FollowedTrader>> now = co_await UserService().listFollowing();
      if (!now) co_return std::nullopt;
      co_return std::none_of(now->begin(), now->end(),
                             [&](const FollowedTrader& t) { return t.username == username; });
    }(username);
  };
  w.texts = {QString(), QStringLiteral("Failed to unfollow."), kMayHaveUnfollowed};
  w.tell = WriteFlow::Tell::Caller;
  if (m_writes->inFlight(username)) co_return;
  m_unfollowing = username;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  // One mark at a time: whichever row holds it now shows its button again.
  m_unfollowing.reset();
  if (!ended->done()) {
    if (!ended->text.isEmpty()) SnackBarHost::showInRoot(ended->text);
  } else {
    for (qsizetype i = m_rowWidgets.size() - 1; i >= 0; --i) {
      auto* row = static_cast<FollowingRow*>(m_rowWidgets[i]);
      if (row->username() != username) continue;
      row->hide();
      row->deleteLater();
      m_rowWidgets.removeAt(i);
    }
    m_traders.removeIf([&](const FollowedTrader& t) { return t.username == username; });
  }
  render();
}

void FollowingDialog::openProfile(const QString& username) {
  QPointer<Navigator> nav = m_navigator;
  closeOverlay(this);
  if (nav) nav->push(new TraderProfileScreen(username, 30, false));
}

QCoro::Task<> showFollowingDialog(QWidget* context) {
  co_await showAppDialog<bool>(context, new FollowingDialog(Navigator::of(context)));
}
