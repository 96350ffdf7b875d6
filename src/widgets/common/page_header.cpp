/*
 * Builds the heading row of a screen: an optional back arrow, the title with an optional icon over
 * an optional subtitle, and a row of action widgets. Sizes come from one of two metric sets,
 * chosen by whether the header's window is narrow; the header follows its window's resizes through
 * an event filter, or through its own resize events when it is the window itself. The back arrow
 * is either forced by the options or follows the navigator's canPop, and that navigator is looked
 * up again whenever the header is shown or reparented.
 */
#include "widgets/common/page_header.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/focus/reading_order.h"
#include "ui/theme.h"
#include "ui/pressable.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/style.h"
#include "widgets/common/elided_label.h"
#include "ui/tool_tip.h"

namespace {
// The gutters are also the padX of the two metric sets, so gutter() matches the header's own side
// padding.
constexpr int kWideGutter = 24;
constexpr int kNarrowGutter = 16;

// One set of sizes per width class; applySize picks kCompact or kWide from m_compact.
struct HeaderMetrics {
  int padX, padY;
  int iconPx;
  double titlePx;
  double subtitlePx;
};
constexpr HeaderMetrics kWide{kWideGutter, 20, 22, 26, 14};
constexpr HeaderMetrics kCompact{kNarrowGutter, 14, 19, 20, 12.5};

class BackButton : public Pressable {
 public:
  BackButton(std::function<void()> onPress, QWidget* parent) : Pressable(parent), m_onPress(std::move(onPress)) {
    setObjectName("pageHeaderBack");
    setAccessibleName("Back");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The page's way out: Tab stops on it where it reads, but a page opens on it only when it has
    // nothing else (OpeningFocus).
    FocusOrder::setCloseMark(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (m_onPress) m_onPress();
    });
  }
  // A square of the 22-pixel arrow plus 6 pixels of padding on each side: 34 by 34.
  QSize sizeHint() const override { return QSize(kArrow + 2 * kPad, kArrow + 2 * kPad); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    paintHighlight(p, c, kRadius);
    Icons::paint(p, QRectF(kPad, kPad, kArrow, kArrow), MI::arrow_back, c.text(0.7), kArrow);
  }
 private:
  static constexpr int kArrow = 22;
  static constexpr int kPad = 6;
  static constexpr double kRadius = 9;
  std::function<void()> m_onPress;
};

// Paints the title glyph in the accent colour; it lets mouse events through to the header.
class TitleIcon : public QWidget {
 public:
  TitleIcon(char16_t glyph, QWidget* parent) : QWidget(parent), m_glyph(glyph) {
    setObjectName("pageHeaderIcon");
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // The fixed size and the glyph size are the same value, 22 or 19 depending on which metric set
  // applySize passes.
  void setPx(int px) {
    m_px = px;
    setFixedSize(px, px);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Icons::paint(p, rect(), m_glyph, AppColors::accent(), m_px);
  }

 private:
  char16_t m_glyph;
  int m_px = 22;
};

// Fixed-size spacers stand in for layout spacing so that each one can be hidden together with the
// part it separates.
QWidget* gap(int w, int h, QWidget* parent) {
  auto* g = new QWidget(parent);
  g->setFixedSize(w, h);
  g->setAttribute(Qt::WA_TransparentForMouseEvents);
  return g;
}
}  // namespace

PageHeaderAction::PageHeaderAction(char16_t icon, const QString& tooltip, std::function<void()> action,
                                   QWidget* parent)
    : Pressable(parent), m_icon(icon), m_action(std::move(action)) {
  setObjectName("pageHeaderAction");
  setPlainToolTip(this, tooltip);
  setAccessibleName(tooltip);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_action) m_action();
  });
}

// The 20-pixel icon is drawn centred, which leaves 10 pixels around it.
QSize PageHeaderAction::sizeHint() const { return QSize(40, 40); }

void PageHeaderAction::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const QRectF r = rect();
  paintHighlight(p, c);
  Icons::paint(p, QRectF(r.center().x() - 10, r.center().y() - 10, 20, 20), m_icon, c.text(0.6), 20);
}


// The row reads back, backGap, then a block with the title row over the subtitle gap and subtitle,
// then actionsGap and the actions; the block alone has stretch 1, so the title takes the remaining
// width.
PageHeader::PageHeader(const QString& title, Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName("pageHeader");
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  m_row = new QHBoxLayout(this);
  m_row->setSpacing(0);

  // The navigator is looked up at press time, so the arrow goes back in whichever navigator holds
  // the header then.
  m_back = new BackButton(
      [this] {
        Navigator* nav = Navigator::of(this);
        if (nav) nav->goBack();
      },
      this);
  m_back->hide();
  m_row->addWidget(m_back);
  m_backGap = gap(14, 1, this);
  m_backGap->hide();
  m_row->addWidget(m_backGap);

  auto* block = new QVBoxLayout;
  block->setSpacing(0);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(0);
  // Stays null without an icon option; applySize checks for that.
  m_icon = nullptr;
  if (m_options.icon) {
    m_icon = new TitleIcon(*m_options.icon, this);
    titleRow->addWidget(m_icon);
    titleRow->addWidget(gap(8, 1, this));
  }
  m_title = new ElidedLabel(title, this);
  m_title->setObjectName("pageHeaderTitle");
  titleRow->addWidget(m_title, 1);
  block->addLayout(titleRow);
  m_subtitleGap = gap(1, 3, this);
  block->addWidget(m_subtitleGap);
  m_subtitle = new ElidedLabel(m_options.subtitle, this);
  m_subtitle->setObjectName("pageHeaderSubtitle");
  m_subtitle->setColor([](const AppColors& c) { return c.text(0.5); });
  block->addWidget(m_subtitle);
  m_row->addLayout(block, 1);

  m_actionsGap = gap(8, 1, this);
  m_row->addWidget(m_actionsGap);
  m_actionRow = new QHBoxLayout;
  m_actionRow->setSpacing(8);
  m_row->addLayout(m_actionRow);

  // The list passed in is the options' own list, so every old action is also in the new one and
  // none is deleted; they are only added to the row.
  setActions(m_options.actions);
  setSubtitle(m_options.subtitle);
  // This takes the width of whatever window holds the header now; watchWindow corrects it once the
  // header is shown or reparented.
  m_compact = narrowWindow(this);
  applySize();
  updateBack();
}

// A null widget, or one without a window, counts as wide.
bool PageHeader::narrowWindow(const QWidget* w) {
  const QWidget* win = w ? w->window() : nullptr;
  return win && win->width() < Style::kNarrowWidth;
}

int PageHeader::gutter(const QWidget* w) { return narrowWindow(w) ? kNarrowGutter : kWideGutter; }

void PageHeader::setTitle(const QString& title) { m_title->setText(title); }

QString PageHeader::title() const { return m_title->text(); }

// The text is kept in m_options, so subtitle() returns exactly what was set; an empty text hides
// both the label and its gap.
void PageHeader::setSubtitle(const QString& subtitle) {
  m_options.subtitle = subtitle;
  m_subtitle->setText(subtitle);
  const bool has = !subtitle.isEmpty();
  m_subtitleGap->setVisible(has);
  m_subtitle->setVisible(has);
}

QString PageHeader::subtitle() const { return m_options.subtitle; }

// Passing nullopt hands the back arrow back to the navigator.
void PageHeader::setShowBack(std::optional<bool> show) {
  m_options.showBack = show;
  updateBack();
}

// Old actions missing from the new list are deleted. takeAt only frees the layout items, so the
// kept widgets survive and are added again in the new order.
void PageHeader::setActions(const QList<QWidget*>& actions) {
  for (QWidget* old : std::as_const(m_options.actions))
    if (!actions.contains(old)) delete old;
  while (m_actionRow->count() > 0) delete m_actionRow->takeAt(0);
  m_options.actions = actions;
  for (QWidget* a : actions) m_actionRow->addWidget(a);
  m_actionsGap->setVisible(!actions.isEmpty());
}

// isHidden reflects the explicit hide or show, so this gives an answer before the header is on
// screen.
bool PageHeader::backShown() const { return !m_back->isHidden(); }

// An explicit showBack wins. Otherwise the arrow shows only when there is a navigator and it can
// pop.
void PageHeader::updateBack() {
  bool show;
  if (m_options.showBack) {
    show = *m_options.showBack;
  } else {
    Navigator* nav = Navigator::of(this);
    show = nav && nav->canPop();
  }
  m_back->setVisible(show);
  m_backGap->setVisible(show);
}

void PageHeader::applySize() {
  // For example, compact gives padding 16 by 14, a 19-pixel icon, a 20-pixel bold title and a
  // 12.5-pixel subtitle.
  const HeaderMetrics& m = m_compact ? kCompact : kWide;
  m_row->setContentsMargins(m.padX, m.padY, m.padX, m.padY);
  // The static_cast holds because m_icon is only ever a TitleIcon or null.
  if (auto* icon = static_cast<TitleIcon*>(m_icon)) icon->setPx(m.iconPx);
  m_title->setFont(Fonts::ui(m.titlePx, QFont::Bold));
  m_subtitle->setFont(m_options.monospaceSubtitle ? Fonts::mono(m.subtitlePx) : Fonts::ui(m.subtitlePx));
}

// Moves the resize filter from the old window to the new one; a header that is its own window is
// skipped here because event() sees its resizes. Sizes are applied again only when the width class
// flips.
void PageHeader::watchWindow() {
  QWidget* win = window();
  if (win != m_window) {
    if (m_window) m_window->removeEventFilter(this);
    m_window = win;
    if (win && win != this) win->installEventFilter(this);
  }
  const bool compact = narrowWindow(this);
  if (compact != m_compact) {
    m_compact = compact;
    applySize();
  }
}

// Every connection from the old navigator to this header is dropped before the new one is
// followed.
void PageHeader::watchNavigator() {
  Navigator* nav = Navigator::of(this);
  if (nav != m_navigator) {
    if (m_navigator) disconnect(m_navigator, nullptr, this, nullptr);
    m_navigator = nav;
    // A page is often built before it is pushed: whether there is somewhere to go back to is
    // known only once it is on the stack, and changes as routes come and go.
    if (nav) connect(nav, &Navigator::routesChanged, this, &PageHeader::updateBack);
  }
  // This runs even when the navigator is unchanged, since its routes may have changed while no
  // signal reached the header.
  updateBack();
}

// Reacts only to resizes of the watched window and never consumes the event.
bool PageHeader::eventFilter(QObject* o, QEvent* e) {
  if (o == m_window && e->type() == QEvent::Resize) watchWindow();
  return QWidget::eventFilter(o, e);
}

bool PageHeader::event(QEvent* e) {
  // The header's own window: a header that is itself the window narrows with its own width.
  if (e->type() == QEvent::Resize && window() == this) watchWindow();
  return QWidget::event(e);
}

// On being shown, the window and navigator may differ from those seen at construction.
void PageHeader::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  watchWindow();
  watchNavigator();
}

// A new parent can mean a new window and a new navigator.
void PageHeader::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ParentChange) {
    watchWindow();
    watchNavigator();
  }
}
