#include "screens/home_shell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QScopeGuard>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

#include "ui/quiet_refresh.h"
#include "ui/theme.h"
#include "screens/home_tabs.h"
#include "services/user_service.h"
#include "ui/anim.h"
#include "ui/focus/into_view.h"
#include "ui/focus/onto_appearing.h"
#include "ui/focus/ring.h"
#include "ui/grab.h"
#include "ui/icons.h"
#include "ui/pressable.h"
#include "ui/prefs.h"
#include "ui/snack_bar.h"
#include "ui/style.h"
#include "ui/floating_room.h"
#include "widgets/assistant/ai_assistant_chat.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/common/page_header.h"
#include "widgets/shell/app_dock.h"
#include "widgets/shell/app_tutorial.h"
#include "ui/focus/reading_order.h"
#include "widgets/shell/command_palette.h"
#include "ui/tool_tip.h"

namespace {
constexpr int kTransitionMs = 260;
constexpr double kTransitionRise = 0.012;  // of the shell's height
constexpr int kDockDelayMs = 150;
constexpr int kDockEnterMs = 450;
constexpr double kDockRise = 28;
constexpr int kDockSide = 16;
constexpr int kDockBottom = 12;
constexpr int kFocusClearance = 12;  // between a focused control and the dock above it
constexpr int kAssistantButton = 40;
constexpr double kAssistantIconPx = 18;
constexpr int kAssistantLeft = 20;
constexpr int kAssistantBottom = 24;
constexpr int kPanelWidth = 360;
constexpr int kPanelLeft = 16;
constexpr int kPanelBottom = 88;
constexpr int kColumnGap = 10;
constexpr int kFloatingClearance = 36;  // between a page's last row and what floats over it
const QString kTutorialSeenKey = QStringLiteral("app_tutorial_seen_");

// The small round button that shows and hides the assistant panel.
class AssistantButton : public Pressable {
 public:
  AssistantButton(QWidget* parent) : Pressable(parent) {
    setObjectName("askTavlen");
    setPlainToolTip(this, "Ask Tavlen");
    setAccessibleName("Ask Tavlen");
    setFocusPolicy(Qt::TabFocus);
    setFocusRing(true, -1);  // round, as the button is
    setFixedSize(kAssistantButton, kAssistantButton);
  }
  void setOpen(bool open) {
    m_open = open;
    update();
  }

 protected:
  // Esc on the button closes the panel it opened.
  void keyPressEvent(QKeyEvent* e) override {
    if (m_open && e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
      click();
      return;
    }
    Pressable::keyPressEvent(e);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = AppColors::accent();
    if (highlighted()) fill = fill.lighter(isDown() ? 95 : 110);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    const QRectF icon((width() - kAssistantIconPx) / 2, (height() - kAssistantIconPx) / 2, kAssistantIconPx,
                      kAssistantIconPx);
    Icons::paint(p, icon, m_open ? MI::close : MI::auto_awesome, Qt::white, kAssistantIconPx);
  }

 private:
  bool m_open = false;
};
}  // namespace

// Over the tab stack while the transition plays: the incoming tab's picture rising into place and
// fading in over the shell's background. Its header stands in place from the first frame, so a
// tab opened while the program is busy (a first visit builds the page) is never an empty page.
// The live tab underneath is already in place.
class TabTransitionCover : public QWidget {
 public:
  explicit TabTransitionCover(HomeShell* shell) : QWidget(shell), m_shell(shell) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background());
    const int headerBottom = m_shell->m_incomingHeader;
    if (headerBottom > 0) {
      p.save();
      p.setClipRect(QRect(0, 0, width(), headerBottom));
      p.drawPixmap(QPointF(0, 0), m_shell->m_incoming);
      p.restore();
      p.setClipRect(QRect(0, headerBottom, width(), height() - headerBottom));
    }
    const double t = m_shell->m_tabTransition->value();
    p.setOpacity(std::clamp(t, 0.0, 1.0));
    p.drawPixmap(QPointF(0, (1.0 - t) * kTransitionRise * m_shell->height()), m_shell->m_incoming);
  }

 private:
  HomeShell* m_shell;
};

HomeShell::HomeShell(int tab, QWidget* parent) : Page(parent), m_index(std::clamp(tab, 0, kTabCount - 1)) {
  setObjectName("homeShell");
  // The shell holds the focus for its keys when nothing in it does, but is no Tab stop of its own.
  setFocusPolicy(Qt::ClickFocus);

  m_stack = new QStackedWidget(this);
  m_stack->setObjectName("homeTabs");
  for (int i = 0; i < kTabCount; ++i) m_stack->addWidget(new QWidget(m_stack));

  m_cover = new TabTransitionCover(this);
  m_tabTransition = new Anim(this, 1.0);
  m_tabTransition->onTick = [this] { m_cover->update(); };
  m_tabTransition->onFinished = [this] {
    m_cover->hide();
    m_incoming = QPixmap();
  };

  m_dock = new AppDock(m_index, [this](int i) { select(i); });
  m_dockEntrance = new FadeSlideIn(m_dock, kDockDelayMs, kDockEnterMs, kDockRise, this);
  m_dockEntrance->setObjectName("dockEntrance");
  // The entrance reaches down to the window's edge, so the rising bar is cut there, not at its own
  // bottom edge.
  m_dockEntrance->layout()->setAlignment(m_dock, Qt::AlignTop | Qt::AlignHCenter);
  m_dockShadow = m_dock->createShadow(this);

  auto* assistant = new AssistantButton(this);
  connect(assistant, &QAbstractButton::clicked, this, [this] { toggleAssistant(); });
  m_assistantButton = assistant;

  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::META | Qt::Key_K)}) {
    auto* s = new QShortcut(keys, this);
    s->setContext(Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, [this] { _openPalette(); });
  }
  for (int i = 0; i < kTabCount; ++i) {
    auto* s = new QShortcut(QKeySequence(Qt::META | Qt::Key(Qt::Key_1 + i)), this);
    s->setContext(Qt::WidgetWithChildrenShortcut);
    // While the tour shows, its card speaks of the tab it stands on: a switch under it would leave
    // the card describing a tab that is no longer there.
    connect(s, &QShortcut::activated, this, [this, i] {
      if (!m_tutorial) select(i);
    });
  }

  // A control that takes the focus is scrolled into view clear of the dock, after the scroll area's
  // own scroll to it, which knows nothing of what floats above.
  keepFocusInView(m_stack, [this] { return std::pair{0, floatingTop() - kFocusClearance}; });

  _buildPage();
  m_stack->setCurrentIndex(m_index);
  layoutChildren();
  _maybeShowTutorial();
}

HomeShell::~HomeShell() = default;

HomeShell* HomeShell::of(const QWidget* w) {
  for (QWidget* p = const_cast<QWidget*>(w); p; p = p->parentWidget())
    if (auto* shell = qobject_cast<HomeShell*>(p)) return shell;
  return nullptr;
}

QWidget* HomeShell::page(int tab) const { return tab >= 0 && tab < kTabCount ? m_pages[tab] : nullptr; }

bool HomeShell::transitionRunning() const { return m_tabTransition->running(); }

void HomeShell::_buildPage() {
  if (m_pages[m_index]) return;
  QWidget* empty = m_stack->widget(m_index);
  QWidget* screen = createHomeTab(m_index, m_stack);
  m_stack->insertWidget(m_index, screen);
  m_stack->removeWidget(empty);
  delete empty;
  m_pages[m_index] = screen;
}

void HomeShell::select(int i) {
  if (i < 0 || i >= kTabCount || i == m_index) return;
  m_index = i;
  const bool kept = m_pages[m_index] != nullptr;
  _buildPage();
  m_stack->setCurrentIndex(m_index);
  m_dock->setCurrentTab(m_index);
  layoutChildren();  // the dock may have shown or hidden the button of a tab its source hides
  // A tab made earlier was kept alive while hidden: its figures are read again, quietly.
  if (kept) refreshShownAgain(m_pages[m_index]);
  startTransition();
}

void HomeShell::startTransition() {
  if (!Anim::enabled() || !isVisible()) {
    m_tabTransition->setValue(1.0);
    return;
  }
  QWidget* page = m_pages[m_index];
  page->setGeometry(m_stack->rect());
  m_incoming = grabPicture(page);
  const auto* header = page->findChild<PageHeader*>();
  m_incomingHeader = header && header->isVisibleTo(page) ? header->mapTo(page, QPoint(0, header->height())).y() : 0;
  m_cover->setGeometry(m_stack->geometry());
  m_cover->show();
  m_cover->stackUnder(m_dockShadow);
  m_tabTransition->start(0.0, 1.0, kTransitionMs, QEasingCurve::OutCubic);
}

void HomeShell::toggleAssistant() {
  auto* button = static_cast<AssistantButton*>(m_assistantButton);
  if (m_panel) {
    QWidget* focus = QApplication::focusWidget();
    const bool focusInside = !focus || m_panel->isAncestorOf(focus);
    m_panel->deleteLater();
    m_panel = nullptr;
    button->setOpen(false);
    // Closed from inside (its close mark, Esc), the focus returns to the button that opens it, with
    // its ring when the keyboard closed it, so Space opens it again.
    if (focusInside && isVisible()) button->setFocus(FocusRing::reasonFor(button, FocusRing::byKeyboard()));
  } else {
    // A new panel each time: its conversation ends when it closes.
    m_panel = new AiAssistantChat([this] {
      if (m_panel) toggleAssistant();
    }, this);
    // Esc closes it from anywhere inside, as its close mark does.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), m_panel);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, [this] {
      if (m_panel) toggleAssistant();
    });
    m_panel->show();
    button->setOpen(true);
    // The question field takes the focus, however the panel was opened: the user types at once,
    // and a space in the question is a space, not a press of whatever was focused.
    if (auto* field = m_panel->findChild<QWidget*>("aiChatField")) field->setFocus(Qt::OtherFocusReason);
    // Tab from the button goes on into the panel, not to the far end of the window's order.
    FocusOrder::setAfter(m_panel, m_assistantButton);
  }
  layoutChildren();
}

void HomeShell::layoutChildren() {
  const int w = width(), h = height();
  m_stack->setGeometry(rect());
  m_cover->setGeometry(rect());

  m_dock->fitWidth(w - 2 * kDockSide);
  const QSize dock = m_dock->sizeHint();
  const int dockTop = h - kDockBottom - dock.height();
  m_dockEntrance->setGeometry((w - dock.width()) / 2, dockTop, dock.width(), dock.height() + kDockBottom);

  if (w >= Style::kShellNarrowWidth) {
    m_assistantButton->move(kAssistantLeft, h - kAssistantBottom - kAssistantButton);
    if (m_panel)
      m_panel->setGeometry(kPanelLeft, std::max(kPanelLeft, h - kPanelBottom - AiAssistantChat::kHeight), kPanelWidth,
                           std::min(AiAssistantChat::kHeight, h - kPanelBottom - kPanelLeft));
  } else {
    // One column at the bottom: the panel, the button, then the dock.
    const int buttonTop = dockTop - kColumnGap - kAssistantButton;
    m_assistantButton->move(kAssistantLeft, buttonTop);
    if (m_panel) {
      const int bottom = buttonTop - kColumnGap;
      const int panelH = std::max(0, std::min(AiAssistantChat::kHeight, bottom));
      m_panel->setGeometry(kPanelLeft, bottom - panelH, std::max(0, w - 2 * kPanelLeft), panelH);
    }
  }

  FloatingRoom::publish(m_stack, h - floatingTop() + kFloatingClearance);

  // Bottom to top: tabs, transition cover, dock shadow, dock, button, panel, tour.
  m_cover->raise();
  m_dockShadow->raise();
  m_dockEntrance->raise();
  m_assistantButton->raise();
  if (m_panel) m_panel->raise();
  if (m_tutorial) {
    m_tutorial->setGeometry(rect());
    m_tutorial->raise();
  }
}

int HomeShell::floatingTop() const {
  return std::min(m_dockEntrance->geometry().top(), m_assistantButton->geometry().top());
}

void HomeShell::resizeEvent(QResizeEvent*) {
  layoutChildren();
}

void HomeShell::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Shown again after a page pushed over it was popped (not a window coming back from being
  // minimised): the page may have changed what the tab shows (a send from a wallet's page, a
  // strategy renamed), so the tab reads its figures again, quietly, once.
  if (m_shown && !e->spontaneous()) refreshShownAgain(m_pages[m_index]);
  m_shown = true;
  // Snack bars rise above the dock rather than covering it.
  if (SnackBarHost* snacks = SnackBarHost::root()) snacks->keepClearOf(m_dockEntrance);
  layoutChildren();
  if (!m_focused) {
    m_focused = true;
    // After the route that shows the shell has placed its own focus.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
  }
}

void HomeShell::_openPalette() { runPalette(); }

QCoro::Task<> HomeShell::runPalette() {
  if (m_paletteOpen) co_return;
  m_paletteOpen = true;
  QPointer self(this);
  // A local, not a temporary inside the awaited call: GCC 12 destroys such temporaries twice.
  // "Go to" under the tour's card would leave the card describing a tab no longer there: it waits
  // for the tour, as the Meta+1…9 keys do.
  std::function<void(int)> select = [self](int i) {
    if (self && !self->m_tutorial) self->select(i);
  };
  co_await CommandPalette::show(this, select);
  if (!self) co_return;
  m_paletteOpen = false;
}

QCoro::Task<> HomeShell::_maybeShowTutorial() {
  QPointer self(this);
  std::optional<UserProfile> profile;
  try {
    profile = co_await UserService().fetchMe();
  } catch (...) {
    co_return;  // without a profile there is nothing to remember the tour by: no tour
  }
  if (!self || !profile || profile->id.isEmpty()) co_return;
  if (Prefs::getBool(kTutorialSeenKey + profile->id, false) || m_tutorial) co_return;
  m_tutorial = new AppTutorial(
      [self](int i) {
        if (self && self->m_index != i) self->select(i);
      },
      [self] {
        if (self) self->_finishTutorial();
      },
      this);
  m_tutorial->show();
  layoutChildren();
}

QCoro::Task<> HomeShell::_finishTutorial() {
  if (m_finishingTutorial) co_return;
  m_finishingTutorial = true;
  QPointer self(this);
  try {
    const auto profile = co_await UserService().fetchMe();
    if (profile && !profile->id.isEmpty()) Prefs::setBool(kTutorialSeenKey + profile->id, true);
  } catch (...) {
    // Not remembered: the tour comes back with the next shell rather than staying stuck on screen.
  }
  if (!self) co_return;
  m_finishingTutorial = false;
  if (m_tutorial) {
    QWidget* focus = QApplication::focusWidget();
    const bool tourHadFocus = !focus || m_tutorial->isAncestorOf(focus);
    m_tutorial->hide();
    m_tutorial->deleteLater();
    m_tutorial = nullptr;
    // The keyboard returns to the shell, so that its shortcuts answer without a click: on the
    // first control of the tab in view, ringed when the tour was walked by keys, so the next key
    // has a place the user can see.
    if (tourHadFocus && isVisible() && !FocusOnto::firstIn(page(tab()))) setFocus(Qt::OtherFocusReason);
  }
}
