/*
 * A floating bar of tab buttons, dividers and a profile avatar, painted as a rounded pill over a
 * blurred backdrop, with its shadow drawn by a separate widget in an ancestor. AppDock builds
 * DockButtons from the two entry tables, adds a Divider after each group, and ends with a
 * ProfileButton holding a SessionRing around a ProfileAvatar. The selection comes in through
 * setCurrentTab and goes out through the select callback. fitWidth scales every part together when
 * the window is too narrow, rebuilding the avatar at the new size, and a timer reads the unread
 * count again after a failed read.
 */
#include "widgets/shell/app_dock.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "ui/theme.h"
#include "ui/card_paint.h"
#include "services/notification_service.h"
#include "services/source_mode.h"
#include "ui/anim.h"
#include "ui/backdrop_blur.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/pressable.h"
#include "ui/shown_timer.h"
#include "ui/soft_shadow.h"
#include "widgets/account/profile_dialog.h"
#include "widgets/common/profile_avatar.h"
#include "widgets/shell/session_ring.h"
#include "ui/tool_tip.h"

namespace {
// The bar at its natural size; everything scales together when the window is too narrow.
constexpr int kButton = 42;
constexpr int kButtonMargin = 2;
constexpr double kButtonRadius = 14;
constexpr double kIconPx = 21;
constexpr double kSelectedFill = 0.18;
constexpr double kIdleIconAlpha = 0.55;
constexpr int kFillMs = 200;
constexpr int kScaleMs = 350;
// The selected icon ends 18 % larger (21 px grows to about 24.8 px) while the 42 px square around
// it stays the same.
constexpr double kSelectedScale = 1.18;
constexpr int kDividerHeight = 24;
constexpr int kDividerMargin = 8;
constexpr double kDividerAlpha = 0.1;
constexpr int kPadX = 10;
constexpr int kPadY = 8;
constexpr double kPillRadius = 28;
constexpr double kBorderAlpha = 0.08;
constexpr double kBackdropBlur = 20;
constexpr int kShadowBlur = 24;
constexpr int kShadowDown = 8;
constexpr double kAvatarPx = 30;
constexpr double kRingStroke = 2.5;
constexpr double kRingGap = 3;
// The badge at the bell's top right corner.
constexpr double kBadgeAbove = 5;
constexpr double kBadgeBeyond = 7;
constexpr double kBadgeRadius = 8;
constexpr double kBadgeMinWidth = 16;
constexpr double kBadgePadX = 4;
constexpr double kBadgePadY = 2;
constexpr double kBadgeTextPx = 9;
constexpr double kBadgeBorder = 1.5;

struct Entry {
  int tab;
  const char* label;
  char16_t icon;
};
// Left to right; the dividers come after News and after Settings.
const Entry kLeading[] = {{0, "Dashboard", MI::bar_chart},   {1, "Wallets", MI::account_balance_wallet},
                          {2, "Markets", MI::show_chart},    {3, "Leaderboard", MI::emoji_events},
                          {4, "Signals", MI::radar},         {5, "Hub", MI::lightbulb_outline},
                          {8, "News", MI::newspaper}};
// Tab numbers are not in bar order: News is 8 but comes before Notifications (6) and Settings (7).
// The numbers are what select receives.
const Entry kTrailing[] = {{6, "Notifications", MI::notifications_none}, {7, "Settings", MI::settings}};
// The only button that carries the badge and listens to the notification service.
constexpr int kNotificationsTab = 6;
}  // namespace

// One tab button: a rounded square that fills with the accent while its tab shows, with the icon
// growing a little on an elastic curve. The bell also carries the unread badge.
class DockButton : public Pressable {
 public:
  DockButton(const Entry& e, std::function<void(int)> select, QWidget* parent)
      : Pressable(parent), m_entry(e), m_select(std::move(select)) {
    setObjectName(QString("dockTab%1").arg(e.tab));
    setPlainToolTip(this, e.label);
    setAccessibleName(e.label);
    setFocusPolicy(Qt::TabFocus);
    // It draws its own ring around the scaled square.
    setFocusRing(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_fill = new Anim(this, 0.0);
    m_fill->onTick = [this] { update(); };
    m_grow = new Anim(this, 1.0);
    m_grow->onTick = [this] { update(); };
    // select runs only for a click on a button that is not already selected, so clicking the tab
    // that shows does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (!m_selected && m_select) m_select(m_entry.tab);
    });
    // Only the bell subscribes. A count change just repaints, because the badge is read at paint
    // time. A state change also rewrites the tooltip and accessible name, and describeCount runs
    // once now so they start correct.
    if (e.tab == kNotificationsTab) {
      NotificationService::unreadCount().listen(this, [this] { update(); });
      NotificationService::unreadCountState().listen(this, [this] { describeCount(); });
      describeCount();
    }
    // Fixes the size at scale 1 until the dock applies its own scale.
    applyScale(1.0);
  }

  int tab() const { return m_entry.tab; }
  bool selected() const { return m_selected; }

  void setSelected(bool on, bool animate) {
    // A repeated call with the same state returns here, so animations in progress are not
    // restarted.
    if (on == m_selected) return;
    m_selected = on;
    if (animate) {
      m_fill->animateTo(on ? 1.0 : 0.0, kFillMs, QEasingCurve::OutCubic);
      // The fill eases in over 200 ms, and the icon grows over 350 ms on an elastic curve that
      // overshoots before it settles. Without animate, both jump to their end values.
      m_grow->animateTo(on ? kSelectedScale : 1.0, kScaleMs, QEasingCurve::OutElastic);
    } else {
      m_fill->setValue(on ? 1.0 : 0.0);
      m_grow->setValue(on ? kSelectedScale : 1.0);
    }
    update();
  }

  void applyScale(double s) {
    m_scale = s;
    // The side is the 42 px square plus a 2 px margin on each side, scaled and rounded: 46 at
    // scale 1, and 37 at 0.8 (36.8 rounds up).
    const int side = int(std::round((kButton + 2 * kButtonMargin) * s));
    setFixedSize(side, side);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn in unscaled units, and the painter's scale maps them onto the
    // widget's rounded size.
    p.scale(m_scale, m_scale);
    const AppColors c = AppColors::of(this);
    const QRectF box(kButtonMargin, kButtonMargin, kButton, kButton);
    // The fill's alpha follows the animation, reaching 0.18 of the accent when fully selected.
    if (m_fill->value() > 0.0) {
      p.setPen(Qt::NoPen);
      p.setBrush(AppColors::withAlpha(AppColors::accent(), kSelectedFill * m_fill->value()));
      p.drawRoundedRect(box, kButtonRadius, kButtonRadius);
    }
    // The kit's ring (2 px in the text colour), around the square: a faint one vanished on the
    // accent fill of the tab that shows.
    if (keyboardFocused()) paintFocusRing(p, c, box, kButtonRadius);
    const QColor ink = m_selected ? AppColors::accent() : c.text(kIdleIconAlpha);
    const double px = kIconPx * m_grow->value();
    const QRectF icon(box.center().x() - px / 2, box.center().y() - px / 2, px, px);
    Icons::paint(p, icon, m_entry.icon, ink, px);
    // The badge is placed from the unscaled 21 px icon box rather than the grown one, so it stays
    // put while the icon animates.
    if (m_entry.tab == kNotificationsTab) paintBadge(p, c, QRectF(box.center().x() - kIconPx / 2,
                                                                   box.center().y() - kIconPx / 2, kIconPx, kIconPx));
  }

 private:
  // The bell says in words what its "?" badge means.
  void describeCount() {
    const bool failed = NotificationService::unreadCountState().value() == NotificationService::CountRead::failed;
    const QString label = QString::fromUtf8(m_entry.label) +
                          (failed ? QString::fromUtf8(" \u00b7 the unread count could not be read") : QString());
    setPlainToolTip(this, label);
    setAccessibleName(label);
    update();
  }

  void paintBadge(QPainter& p, const AppColors& c, const QRectF& bell) {
    const NotificationService::CountRead read = NotificationService::unreadCountState().value();
    const QString text = AppDock::badgeText(NotificationService::unreadCount().value(), read);
    if (text.isEmpty()) return;
    // A count that could not be read is no alarm of unread items: the badge asks, in a quieter tone.
    const QColor fill = read == NotificationService::CountRead::failed ? AppColors::amber() : AppColors::down();
    const QFont font = Fonts::ui(kBadgeTextPx, QFont::Bold);
    const QFontMetricsF fm(font);
    const double h = fm.height() + 2 * kBadgePadY;
    const double w = std::max(kBadgeMinWidth, fm.horizontalAdvance(text) + 2 * kBadgePadX);
    // The badge's right edge sits 7 px beyond the bell's right edge and its top 5 px above the
    // bell's top, so wider text such as "99+" grows it leftward. At scale 1 the bell spans 12.5 to
    // 33.5, so the badge ends at 40.5.
    const QRectF badge(bell.right() + kBadgeBeyond - w, bell.top() - kBadgeAbove, w, h);
    // The border in the page background colour sets the badge apart from the icon it overlaps.
    p.setPen(QPen(c.background(), kBadgeBorder));
    p.setBrush(fill);
    p.drawRoundedRect(badge, kBadgeRadius, kBadgeRadius);
    p.setFont(font);
    p.setPen(AppColors::onFill(fill));
    p.drawText(badge, Qt::AlignCenter, text);
  }

  Entry m_entry;
  std::function<void(int)> m_select;
  Anim* m_fill;
  Anim* m_grow;
  bool m_selected = false;
  double m_scale = 1.0;
};

namespace {
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setObjectName("dockDivider"); }
  void applyScale(double s) {
    m_scale = s;
    // At scale 1 the divider is 1 + 2 × 8 = 17 px wide and 24 px high.
    setFixedSize(int(std::round((1 + 2 * kDividerMargin) * s)), int(std::round(kDividerHeight * s)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const double x = width() / 2.0;
    // The centred line is max(1, scale) wide, so it keeps at least one pixel when the dock
    // shrinks.
    p.fillRect(QRectF(x - 0.5 * m_scale, 0, std::max(1.0, m_scale), height()),
               AppColors::of(this).text(kDividerAlpha));
  }

 private:
  double m_scale = 1.0;
};

// The avatar's button: a tap opens the profile; the ring inside shows its own session tooltip.
class ProfileButton : public Pressable {
 public:
  explicit ProfileButton(QWidget* parent) : Pressable(parent) {
    setObjectName("dockProfile");
    setPlainToolTip(this, "Profile");
    setAccessibleName("Profile");
    setFocusPolicy(Qt::TabFocus);
    // The avatar and its session ring fill the button and would cover a ring painted beneath
    // them, leaving a thin arc: the ring is drawn on a layer above them.
    setFocusRing(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The layer starts above the button's contents; raiseRing must run after each new avatar is
    // added, or the avatar would cover it.
    m_ringLayer = new RingLayer(this);
  }
  // Above the avatar, once it is made anew.
  void raiseRing() { m_ringLayer->raise(); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    Pressable::resizeEvent(e);
    // The layer covers the whole button after every resize.
    m_ringLayer->setGeometry(rect());
  }
  void focusInEvent(QFocusEvent* e) override {
    // The layer's paint depends on keyboard focus, so a focus change must repaint it; the same
    // holds on focus out.
    Pressable::focusInEvent(e);
    m_ringLayer->update();
  }
  void focusOutEvent(QFocusEvent* e) override {
    Pressable::focusOutEvent(e);
    m_ringLayer->update();
  }
  void paintEvent(QPaintEvent*) override {
    // The button itself paints only the highlight, and only under keyboard focus.
    if (!keyboardFocused()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintHighlight(p, AppColors::of(this));
  }

 private:
  class RingLayer : public QWidget {
   public:
    explicit RingLayer(ProfileButton* button) : QWidget(button), m_button(button) {
      setAttribute(Qt::WA_TransparentForMouseEvents);
      setAttribute(Qt::WA_NoSystemBackground);
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      if (!m_button->keyboardFocused() || !m_button->isEnabled()) return;
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      paintFocusRing(p, AppColors::of(this), rect(), -1);
    }

   private:
    ProfileButton* m_button;
  };
  RingLayer* m_ringLayer;
};

// The bar's shadow, beneath it in an ancestor; it follows the bar and lets the pointer through.
class DockShadow : public QWidget {
 public:
  DockShadow(AppDock* dock, QWidget* parent) : QWidget(parent), m_dock(dock) {
    setObjectName("dockShadow");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Filters the dock and every ancestor up to, but not including, the shadow's parent, so moving
    // or hiding any of them runs follow again.
    for (QWidget* w = dock; w && w != parent; w = w->parentWidget()) w->installEventFilter(this);
    follow();
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        follow();
        break;
      default:
        break;
    }
    return QWidget::eventFilter(o, e);
  }

  void paintEvent(QPaintEvent*) override {
    if (!m_dock) return;
    QPainter p(this);
    const int reach = SoftShadow::reach(kShadowBlur);
    // The pill sits one reach in from the shadow widget's corner, because follow grows the widget
    // by that reach on every side plus kShadowDown below.
    const QRectF pill(reach, reach, m_dock->width(), m_dock->height());
    const bool dark = AppColors::of(this).isDark;
    m_shadow.paint(p, pill, kPillRadius * m_dock->scale(), kShadowBlur, kShadowDown,
                   QColor::fromRgbF(0, 0, 0, dark ? 0.35f : 0.1f));
  }

 private:
  void follow() {
    if (!m_dock || !parentWidget()) return;
    const int reach = SoftShadow::reach(kShadowBlur);
    // Maps the dock's origin into the parent, so the shadow lines up however deeply the dock is
    // nested.
    const QPoint at = m_dock->mapTo(parentWidget(), QPoint(0, 0));
    setGeometry(QRect(at, m_dock->size()).adjusted(-reach, -reach, reach, reach + kShadowDown));
    // isVisibleTo hides the shadow when the dock, or any widget between it and the parent, is
    // hidden.
    setVisible(m_dock->isVisibleTo(parentWidget()));
    update();
  }

  // A QPointer, so follow and paint stop once the dock is deleted.
  QPointer<AppDock> m_dock;
  SoftShadow m_shadow;
};
}  // namespace

AppDock::AppDock(int currentTab, std::function<void(int)> select, QWidget* parent)
    : QWidget(parent), m_tab(currentTab), m_select(std::move(select)) {
  setObjectName("appDock");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_backdrop = std::make_unique<BackdropBlur>(this, kBackdropBlur);
  m_row = new QHBoxLayout(this);
  m_row->setSpacing(0);
  // SetFixedSize makes the dock take its contents' size, so rescaled buttons resize the whole bar.
  m_row->setSizeConstraint(QLayout::SetFixedSize);
  for (const Entry& e : kLeading) {
    auto* b = new DockButton(e, m_select, this);
    m_buttons << b;
    m_row->addWidget(b);
  }
  auto addDivider = [this] {
    auto* d = new Divider(this);
    m_dividers << d;
    m_row->addWidget(d, 0, Qt::AlignVCenter);
  };
  addDivider();
  for (const Entry& e : kTrailing) {
    auto* b = new DockButton(e, m_select, this);
    m_buttons << b;
    m_row->addWidget(b);
  }
  addDivider();
  m_profileButton = new ProfileButton(this);
  connect(static_cast<ProfileButton*>(m_profileButton), &QAbstractButton::clicked, this, [this] { _openProfile(); });
  m_row->addWidget(m_profileButton, 0, Qt::AlignVCenter);
  // Both start null, so the delete in the first buildProfile does nothing.
  m_avatar = nullptr;
  m_ring = nullptr;
  buildProfile();
  applyScale();
  // The initial selection is set without animation.
  for (DockButton* b : m_buttons) b->setSelected(b->tab() == m_tab, false);
  applySource();
  // Source mode is applied now and again on every change, which keeps exactly one of Wallets and
  // Leaderboard visible.
  SourceMode::isExchange().listen(this, [this] { applySource(); });

  // Neither coroutine is awaited: the profile and the count arrive later and update the dock
  // themselves.
  _loadProfile();
  readCount();
  m_countTimer = new ShownTimer(this, kCountRetryMs);
  // Never over its own read still out: one that hangs ends at its time limit, as a failure.
  m_countTimer->poll([this] { return m_countOut; },
                     [this] {
                       // After a successful read, each tick does nothing; only a failed state
                       // triggers another read.
                       if (NotificationService::unreadCountState().value() == NotificationService::CountRead::failed)
                         readCount();
                     });
  m_countTimer->start();
}

QCoro::Task<> AppDock::readCount() {
  QPointer<AppDock> self(this);
  // m_countOut stays true across the await, which is what the poll guard checks. Any exception is
  // swallowed, and the flag is cleared only if the dock still exists.
  m_countOut = true;
  try {
    co_await NotificationService::refreshUnreadCount();
  } catch (...) {
  }
  if (self) m_countOut = false;
}

AppDock::~AppDock() = default;

QString AppDock::badgeText(int count, NotificationService::CountRead read) {
  // A failed read takes priority over any count. Examples: 0 gives "", 7 gives "7", 99 gives "99"
  // and 100 gives "99+".
  if (read == NotificationService::CountRead::failed) return QStringLiteral("?");
  if (count <= 0) return {};
  if (count >= 100) return QStringLiteral("99+");
  return QString::number(count);
}

QList<int> AppDock::shownTabs() const {
  QList<int> tabs;
  // Hidden buttons (the one of Wallets and Leaderboard switched off by source mode) are left out.
  for (DockButton* b : m_buttons)
    if (!b->isHidden()) tabs << b->tab();
  return tabs;
}

void AppDock::setCurrentTab(int tab) {
  m_tab = tab;
  for (DockButton* b : m_buttons) b->setSelected(b->tab() == tab, true);
}

std::optional<int> AppDock::markedTab() const {
  for (DockButton* b : m_buttons)
    if (!b->isHidden() && b->selected()) return b->tab();
  return std::nullopt;
}

void AppDock::applySource() {
  // The source alone says which of Wallets and Leaderboard the bar offers. The other, opened by its
  // shortcut, stays hidden: while it shows, no button is marked.
  const bool exchange = SourceMode::isExchange().value();
  for (DockButton* b : m_buttons) {
    // Wallets (tab 1) shows outside exchange mode and Leaderboard (tab 3) only inside it.
    if (b->tab() == 1) b->setHidden(exchange);
    if (b->tab() == 3) b->setHidden(!exchange);
  }
}

void AppDock::buildProfile() {
  delete m_ring;  // the avatar goes with it
  // The avatar's pixel sizes are fixed when it is built, so each scale change needs a new avatar
  // and ring.
  m_avatar = new ProfileAvatar(m_profile, kAvatarPx * m_scale);
  m_ring = new SessionRing(m_avatar, kAvatarPx * m_scale, kRingStroke * m_scale, kRingGap * m_scale, m_profileButton);
  m_profileButton->layout()->addWidget(m_ring);
  // The button takes the ring's size hint as its fixed size, so it follows the scale.
  m_profileButton->setFixedSize(m_ring->sizeHint());
  // Raised again because the new ring was added above the layer.
  static_cast<ProfileButton*>(m_profileButton)->raiseRing();
}

void AppDock::applyScale() {
  // The padding is scaled and rounded: 10 by 8 at scale 1 becomes 7 by 6 at 0.7.
  m_row->setContentsMargins(int(std::round(kPadX * m_scale)), int(std::round(kPadY * m_scale)),
                            int(std::round(kPadX * m_scale)), int(std::round(kPadY * m_scale)));
  for (DockButton* b : m_buttons) b->applyScale(m_scale);
  for (QWidget* d : m_dividers) static_cast<Divider*>(d)->applyScale(m_scale);
}

QSize AppDock::naturalSize() const {
  int w = 2 * kPadX;
  for (DockButton* b : m_buttons)
    if (!b->isHidden()) w += kButton + 2 * kButtonMargin;
  w += int(m_dividers.size()) * (1 + 2 * kDividerMargin);
  w += int(std::ceil(kAvatarPx + 2 * (kRingGap + kRingStroke)));
  return QSize(w, kButton + 2 * kButtonMargin + 2 * kPadY);
}

void AppDock::fitWidth(int available) {
  const QSize natural = naturalSize();
  // The scale only ever shrinks: available / natural when the bar is too wide and available is
  // positive, otherwise 1. For example, 463 in 400 gives about 0.864. Changes under 0.001 return
  // early, so nothing is rebuilt.
  const double s = natural.width() > available && available > 0 ? double(available) / natural.width() : 1.0;
  if (std::abs(s - m_scale) < 1e-3) return;
  m_scale = s;
  applyScale();
  buildProfile();
}

QWidget* AppDock::createShadow(QWidget* parent) { return new DockShadow(this, parent); }

QCoro::Task<> AppDock::_loadProfile() {
  QPointer self(this);
  try {
    auto profile = co_await UserService().fetchMe();
    // The dock may have been deleted during the fetch; on failure, the catch keeps the current
    // avatar.
    if (!self) co_return;
    m_profile = profile;
    buildProfile();
  } catch (...) {
    // The dock keeps what it showed.
  }
}

QCoro::Task<> AppDock::_openProfile() {
  // m_opening blocks a second dialog while one is open. After the dialog closes, the profile is
  // read again so changes made in it show.
  if (m_opening) co_return;
  m_opening = true;
  QPointer self(this);
  co_await showAppDialog<bool>(this, new ProfileDialog);
  if (!self) co_return;
  m_opening = false;
  co_await _loadProfile();
}

void AppDock::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  // The radius is capped at half the height, so a scaled-down dock stays a pill.
  const double radius = std::min(kPillRadius * m_scale, height() / 2.0);
  // Qt paints the dock again whenever anything under it repaints: that is when the backdrop changes.
  // A repaint of a dock button alone (its hover, its press) leaves it as it was.
  m_backdrop->refreshFor(e->region());
  QPainterPath pill;
  pill.addRoundedRect(QRectF(rect()), radius, radius);
  p.save();
  p.setClipPath(pill);
  m_backdrop->paint(p);
  p.restore();
  // A translucent fill over the blurred backdrop: the surface colour at 55 % when dark, white at
  // 60 % when light, with a faint border.
  const QColor fill = c.isDark ? AppColors::withAlpha(c.surface(), 0.55) : QColor::fromRgbF(1, 1, 1, 0.6f);
  paintCard(p, rect(), radius, fill, c.text(kBorderAlpha));
}
