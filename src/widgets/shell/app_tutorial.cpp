/*
 * Builds the first-run tour: a dimming cover, sized by its parent, that holds a card with an icon,
 * title, step counter, body, Skip and Next. The steps come from one fixed static list. _next asks
 * the shell to show the next step's tab through onTab, then advances m_step and calls render,
 * which fills the card and calls place to position it. Keys are gated by takesKeys, which counts
 * from the first show; the buttons' event filter and the Esc handler both check it. A focusChanged
 * connection pulls the focus back into the card whenever it lands elsewhere in the parent shell.
 */
#include "widgets/shell/app_tutorial.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/theme.h"
#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/focus/ring.h"
#include "widgets/kit/button.h"

namespace {
// Opacity of the black cover painted over the whole shell.
constexpr double kCoverAlpha = 0.58;
constexpr int kMarginSide = 16;
constexpr int kMarginTop = 16;
constexpr int kMarginBottom = 88;  // clears the dock
// Bounds for cardWidthFor; the card can exceed the window's free width on narrow windows.
constexpr int kMinCard = 260;
constexpr int kMaxCard = 360;
constexpr int kPadding = 18;
constexpr double kRadius = 16;
constexpr int kTourShadowBlur = 24;
constexpr double kShadowAlpha = 0.38;
constexpr int kTourIconPx = 22;

// A card that paints itself: surface, accent border.
class TutorialCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintCard(p, rect(), kRadius, AppColors::of(this).surface(), AppColors::withAlpha(AppColors::accent(), 0.45));
  }
};
}  // namespace

// A function-local static, built on the first call and shared by every tour. `tab` is the shell's
// tab number, not the step order: Signals (4) comes before Leaderboard (3), and pairs of steps
// share a tab.
const QList<AppTutorialStep>& AppTutorial::steps() {
  static const QList<AppTutorialStep> all{
      {"Dashboard", "See your total value and portfolio overview.", MI::dashboard, 0},
      {"Choose a source",
       "Use the selector at the top-right to switch between on-chain wallets and exchange accounts.", MI::swap_horiz, 0},
      {"Wallets", "Track on-chain wallets, assets, deposits, and transfers.", MI::account_balance_wallet, 1},
      {"Wallet actions", "Use the controls at the top to add wallets, refresh balances, and move funds.",
       MI::account_balance, 1},
      {"Markets", "Explore live prices, charts, watchlists, and price alerts.", MI::show_chart, 2},
      {"Market selector", "Choose an asset and timeframe from the controls near the top of the market page.", MI::tune,
       2},
      {"Signals", "Review market signals and strategy ideas.", MI::track_changes, 4},
      {"Signal filters", "Filter signals by direction, confidence, and strategy.", MI::filter_list, 4},
      {"Leaderboard", "Compare paper-trading performance and rankings.", MI::emoji_events, 3},
      {"Hub", "Follow traders, share ideas, and explore the community.", MI::groups, 5},
      {"Notifications", "Keep up with alerts, fills, and account activity.", MI::notifications, 6},
      {"Settings", "Manage exchanges, security, Telegram, WhatsApp, and preferences.", MI::settings, 7},
  };
  return all;
}

// Example: a 1000 px window gives 968, clamped to 360; a 250 px window gives 218, raised to 260.
int AppTutorial::cardWidthFor(int windowWidth) { return std::clamp(windowWidth - 2 * kMarginSide, kMinCard, kMaxCard); }

AppTutorial::AppTutorial(std::function<void(int)> onTab, std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent), m_onTab(std::move(onTab)), m_onFinish(std::move(onFinish)) {
  setObjectName("appTutorial");
  m_card = new TutorialCard(this);
  m_card->setObjectName("tutorialCard");
  // Spacing is 0, so the gaps between the rows come only from the explicit addSpacing calls below.
  auto* lay = new QVBoxLayout(m_card);
  lay->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  lay->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  // The glyph is set in render from the step's icon code point; elision is off so the single glyph
  // is never cut.
  m_icon = new TextLabel({}, m_card);
  m_icon->setFont(Fonts::icons(kTourIconPx));
  m_icon->setElide(false);
  m_icon->setColorFn([](const AppColors&) { return AppColors::accent(); });
  top->addWidget(m_icon);
  m_title = TextLabel::styled({}, 17, QFont::Bold, 1, m_card);
  m_title->setObjectName("tutorialTitle");
  top->addWidget(m_title, 1);
  m_counter = TextLabel::styled({}, 11, QFont::Normal, 0.4, m_card);
  m_counter->setObjectName("tutorialCounter");
  m_counter->setElide(false);
  top->addWidget(m_counter);
  lay->addLayout(top);
  lay->addSpacing(9);
  m_body = TextLabel::styled({}, 14, QFont::Normal, 0.68, m_card, true);
  m_body->setObjectName("tutorialBody");
  m_body->setElide(false);
  lay->addWidget(m_body);
  lay->addSpacing(16);
  auto* buttons = new QHBoxLayout;
  m_skip = new Button("Skip", Button::Variant::Text, m_card);
  m_skip->setObjectName("tutorialSkip");
  m_skip->setColorFn([](const AppColors& c) { return c.text(0.5); });
  buttons->addWidget(m_skip);
  buttons->addStretch(1);
  m_next = new Button("Next", Button::Variant::Filled, m_card);
  m_next->setObjectName("tutorialNext");
  buttons->addWidget(m_next);
  lay->addLayout(buttons);

  // Skip finishes at once on a click; the key delay applies only to key events, which the filter
  // below handles.
  connect(m_skip, &QAbstractButton::clicked, this, [this] {
    if (m_onFinish) m_onFinish();
  });
  connect(m_next, &QAbstractButton::clicked, this, [this] { _next(); });
  // The filters let eventFilter see the buttons' key events before the buttons act on them.
  m_skip->installEventFilter(this);
  m_next->installEventFilter(this);
  // Fills step 0 now; place runs again on each resize, once the parent has given the cover its
  // real size.
  render();

  // Nothing under the cover takes the focus while the tour runs (a tab shown by a step, a page that
  // focuses its field): it stays in the card. Dialogs the shell's shortcuts open lie outside it.
  m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    QWidget* shell = parentWidget();
    // Ignores a cleared focus, a hidden tour, and focus that is already inside the tour.
    if (!now || !shell || !isVisible() || isAncestorOf(now)) return;
    // Only focus inside the parent shell is reclaimed; widgets outside it keep what they took.
    if (now == shell || shell->isAncestorOf(now)) takeFocus();
  });

  // The tour starts on the Dashboard, after its first frame.
  QTimer::singleShot(0, this, [this] {
    // The tutorial is the context object, so this call is dropped if the tour is destroyed before
    // the event loop turns.
    if (m_onTab) m_onTab(0);
  });
}

// Dropped before QWidget's destructor deletes the card: the focus moves while its buttons go, and
// the watcher would otherwise call takeFocus on members being torn down.
AppTutorial::~AppTutorial() { disconnect(m_focusWatch); }

void AppTutorial::_next() {
  const int last = int(steps().size()) - 1;
  // On the last step (index 11), Next finishes the tour and m_step stays where it is.
  if (m_step >= last) {
    if (m_onFinish) m_onFinish();
    return;
  }
  // The tab switches before the card's text changes. Example: from index 1, onTab receives
  // steps()[2].tab, which is 1 (Wallets).
  if (m_onTab) m_onTab(steps()[m_step + 1].tab);
  ++m_step;
  render();
}

void AppTutorial::render() {
  const AppTutorialStep& s = steps()[m_step];
  m_icon->setText(QString(QChar(s.icon)));
  m_title->setText(s.title);
  // One-based counter, for example "3/12" on index 2.
  m_counter->setText(QString("%1/%2").arg(m_step + 1).arg(steps().size()));
  m_body->setText(s.body);
  m_next->setLabel(m_step == steps().size() - 1 ? "Finish" : "Next");
  // Positioning comes after the text, because the card's height depends on how the body wraps.
  place();
}

void AppTutorial::place() {
  const int w = cardWidthFor(width());
  m_card->setFixedWidth(w);
  // The layout's height for the fixed width takes the body's wrapping into account; sizeHint is
  // the fallback.
  const int h = m_card->layout()->hasHeightForWidth() ? m_card->layout()->totalHeightForWidth(w)
                                                      : m_card->sizeHint().height();
  // Right-aligned with a 16 px margin and raised above the dock. Example: a 1000×700 cover and a
  // 360×180 card give x = 624 and y = 432. The max calls stop the card at the left and top
  // margins.
  const int x = std::max(kMarginSide, width() - kMarginSide - w);
  const int y = std::max(kMarginTop, height() - kMarginBottom - h);
  m_card->setGeometry(x, y, w, h);
  update();
}

void AppTutorial::resizeEvent(QResizeEvent*) { place(); }

void AppTutorial::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Only the first show starts the clock; a later show does not restart the key delay.
  if (!m_shown.isValid()) m_shown.start();
  takeFocus();
}

namespace {
// 0 means use kKeyDelayMs.
int g_keyDelayForTests = 0;
}  // namespace

void AppTutorial::setKeyDelayForTests(int ms) { g_keyDelayForTests = ms; }

bool AppTutorial::takesKeys() const {
  // False before the first show, because the timer is not yet valid.
  return m_shown.isValid() && m_shown.elapsed() >= (g_keyDelayForTests > 0 ? g_keyDelayForTests : kKeyDelayMs);
}

namespace {
bool tourKey(const QKeyEvent* e) {
  return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space ||
         e->key() == Qt::Key_Escape;
}
}  // namespace

bool AppTutorial::eventFilter(QObject* watched, QEvent* e) {
  // The card's buttons press on Enter (and Space): a key that reaches them too soon, or a repeat
  // of one held since before, goes no further.
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(e);
    // Applies to both press and release. Auto-repeats are always swallowed, and other tour keys
    // are swallowed until the delay has passed, so the button never sees them.
    if (tourKey(key) && (key->isAutoRepeat() || !takesKeys())) {
      e->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void AppTutorial::takeFocus() {
  QWidget* now = QApplication::focusWidget();
  // Focus that is already on Skip or Next stays where it is.
  if (now && m_card->isAncestorOf(now)) return;
  m_next->setFocus(FocusRing::reasonFor(m_next, FocusRing::byKeyboard()));
}

void AppTutorial::keyPressEvent(QKeyEvent* e) {
  // Esc is accepted even when it is ignored, so it never reaches the shell under the cover.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    e->accept();
    if (!e->isAutoRepeat() && takesKeys() && m_onFinish) m_onFinish();
    return;
  }
  QWidget::keyPressEvent(e);
}

// Tab and Shift+Tab go between Skip and Next only: the page under the cover is out of reach.
bool AppTutorial::focusNextPrevChild(bool) {
  // Toggles between the two buttons; from Skip or from anywhere else, the focus goes to Next.
  // Returning true bypasses Qt's own focus chain.
  QWidget* other = QApplication::focusWidget() == m_next ? static_cast<QWidget*>(m_skip) : m_next;
  other->setFocus(Qt::TabFocusReason);
  return true;
}

void AppTutorial::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, kCoverAlpha));
  // The shadow is painted here, under the card's geometry; the card paints its own surface on top
  // as a child widget.
  m_shadow.paint(p, m_card->geometry(), kRadius, kTourShadowBlur, 0, QColor::fromRgbF(0, 0, 0, kShadowAlpha));
}

// The cover swallows the pointer: nothing under the tour reacts while it runs.
void AppTutorial::mousePressEvent(QMouseEvent* e) { e->accept(); }
void AppTutorial::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void AppTutorial::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
void AppTutorial::wheelEvent(QWheelEvent* e) { e->accept(); }
