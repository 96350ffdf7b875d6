#include "widgets/common/load_views.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/focus/after_swap.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"

namespace {
// The pane's parent layout asks the pane's layout, not the pane, for a height at a width, and a
// plain stack answers with its tallest page, the failure view included while it is not shown:
// a loaded pane kept that height and left a gap under its content. The stack answers as the pane.
class LoadPaneStack : public QStackedLayout {
 public:
  explicit LoadPaneStack(LoadPane* pane) : QStackedLayout(pane), m_pane(pane) {}
  bool hasHeightForWidth() const override { return m_pane->hasHeightForWidth(); }
  int heightForWidth(int width) const override { return m_pane->heightForWidth(width); }

 private:
  LoadPane* m_pane;
};

// The stale line hands the keyboard on when it goes: hidden while its Retry holds the focus, Qt
// would give the focus to whatever follows in the window (a dialog's close mark, a control out of
// view, another card). Not when what holds it hides (a tab switched away): the line is still there.
class StaleLineView : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void hideEvent(QHideEvent* e) override {
    QWidget::hideEvent(e);
    if (isHidden() && parentWidget() && FocusHandOn::holds(this, this)) FocusHandOn::past(this, parentWidget());
  }
};
}  // namespace

namespace LoadViews {

QWidget* spinner(QWidget* parent, const QMargins& margins, int diameter, double stroke) {
  auto* view = new QWidget(parent);
  auto* lay = new QVBoxLayout(view);
  lay->setContentsMargins(margins);
  lay->addWidget(new Spinner(view, diameter, stroke), 0, Qt::AlignHCenter);
  lay->addStretch(1);
  return view;
}

Failure failure(QWidget* parent, std::optional<char16_t> icon, const QMargins& margins, const QString& prefix,
                std::function<void()> retry) {
  auto* view = new QWidget(parent);
  auto* lay = new QVBoxLayout(view);
  lay->setContentsMargins(margins);
  lay->setSpacing(10);
  if (icon) lay->addWidget(new GlyphView(*icon, 44, 0.3, view), 0, Qt::AlignHCenter);
  auto* text = TextLabel::styled({}, 14, QFont::DemiBold, 0.75, view, true);
  text->setObjectName(prefix + "Error");
  text->setAlignment(Qt::AlignCenter);
  lay->addWidget(text);
  auto* button = Button::flat(MI::refresh, "Retry", [](const AppColors&) { return AppColors::accent(); }, 14, view);
  button->setObjectName(prefix + "Retry");
  QObject::connect(button, &QAbstractButton::clicked, view, std::move(retry));
  lay->addWidget(button, 0, Qt::AlignHCenter);
  lay->addStretch(1);
  return {view, text, button};
}

void showStale(QWidget* line, TextLabel* text, bool stale, const QString& error) {
  if (stale) text->setText(error);
  line->setVisible(stale);
}

StaleLine staleLine(QWidget* parent, const QString& prefix, std::function<void()> retry) {
  auto* view = new StaleLineView(parent);
  view->setObjectName(prefix + "Stale");
  auto* lay = new QHBoxLayout(view);
  lay->setContentsMargins(4, 0, 0, 0);
  lay->setSpacing(8);
  lay->addWidget(new GlyphView(MI::cloud_off, 18, [](const AppColors& c) { return c.text(0.45); }, view));
  auto* text = TextLabel::styled({}, 12.5, QFont::Normal, 0.7, view, true);
  text->setObjectName(prefix + "StaleText");
  lay->addWidget(text, 1);
  auto* button = Button::flat(MI::refresh, "Retry", [](const AppColors& c) { return c.accentText(); }, 13, view);
  button->setObjectName(prefix + "StaleRetry");
  QObject::connect(button, &QAbstractButton::clicked, view, std::move(retry));
  lay->addWidget(button);
  view->hide();
  return {view, text, button};
}

QString leftOutText(int count, const QString& one, const QString& many) {
  if (count <= 0) return {};
  if (count == 1) return "1 " + one + " could not be read.";
  return QString::number(count) + " " + many + " could not be read.";
}

void LeftOutLine::show(int count, const QString& one, const QString& many) const {
  text->setText(leftOutText(count, one, many));
  view->setVisible(count > 0);
}

LeftOutLine leftOutLine(QWidget* parent, const QString& prefix) {
  auto* view = new QWidget(parent);
  view->setObjectName(prefix + "LeftOut");
  auto* lay = new QHBoxLayout(view);
  lay->setContentsMargins(4, 0, 0, 0);
  lay->setSpacing(8);
  lay->addWidget(new GlyphView(
                     MI::info_outline, 18, [](const AppColors& c) { return c.text(0.45); }, view),
                 0, Qt::AlignTop);
  auto* text = TextLabel::styled({}, 12.5, QFont::Normal, 0.7, view, true);
  text->setObjectName(prefix + "LeftOutText");
  lay->addWidget(text, 1);
  view->hide();
  return {view, text};
}

}  // namespace LoadViews

LoadPane::LoadPane(QWidget* content, std::function<void()> retry, const Look& look, QWidget* parent)
    : QWidget(parent), m_content(content), m_page(content), m_staleText(look.staleText) {
  m_stack = new LoadPaneStack(this);
  m_stack->setContentsMargins(0, 0, 0, 0);
  // A stack asks for its tallest page's height, and its layout would pin that as the pane's
  // minimum: the pane measures itself instead.
  m_stack->setSizeConstraint(QLayout::SetNoConstraint);
  m_spinner = LoadViews::spinner(this, look.margins, look.spinnerDiameter, look.spinnerStroke);
  if (look.staleLine) {
    m_page = new QWidget(this);
    auto* column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kLineGap);
    m_stale = LoadViews::staleLine(m_page, look.prefix, retry);
    column->addWidget(m_stale->view);
    column->addWidget(content, 1);
  }
  m_failure = LoadViews::failure(this, look.icon, look.margins, look.prefix, std::move(retry));
  m_stack->addWidget(m_spinner);
  m_stack->addWidget(m_failure.view);
  m_stack->addWidget(m_page);
  m_stack->setCurrentWidget(m_spinner);
}

void LoadPane::showPhase(bool hasValue, bool failed, const QString& error) {
  if (failed && !hasValue) m_failure.text->setText(error);
  if (m_stale) {
    const bool stale = hasValue && failed;
    QString text = m_staleText;
    if (text.isEmpty()) text = error.isEmpty() ? kFromBefore : error + QLatin1Char(' ') + kFromBefore;
    if (stale != !m_stale->view->isHidden()) updateGeometry();
    // Retry goes with the line once a read answers; the line hands the keyboard on to the content.
    LoadViews::showStale(m_stale->view, m_stale->text, stale, text);
  }
  QWidget* shown = hasValue ? m_page : failed ? m_failure.view : m_spinner;
  QWidget* before = m_stack->currentWidget();
  if (before == shown) return;
  const bool heldFocus = FocusHandOn::holds(before, this);
  m_stack->setCurrentWidget(shown);
  if (heldFocus) FocusHandOn::to(shown, this);
  updateGeometry();
}


QList<QWidget*> LoadPane::measured() const {
  QWidget* shown = m_stack->currentWidget();
  if (shown == m_page) return {m_content};
  return {m_content, shown};
}

bool LoadPane::lineShown() const { return m_stale && m_stack->currentWidget() == m_page && !m_stale->view->isHidden(); }

// The line is measured apart from the content, not through the page's layout: that layout's
// figures are brought up to date only from the event loop, while an owner that has just changed
// the content asks for the pane's size at once.
int LoadPane::lineHeight(std::optional<int> width) const {
  if (!lineShown()) return 0;
  QWidget* line = m_stale->view;
  const int height = width && line->hasHeightForWidth() ? line->heightForWidth(*width) : line->sizeHint().height();
  return height + kLineGap;
}

QSize LoadPane::sizeHint() const {
  // As wide as the widest page, so the width does not move between phases.
  int height = 0;
  for (QWidget* page : measured()) height = std::max(height, page->sizeHint().expandedTo(page->minimumSizeHint()).height());
  return {m_stack->sizeHint().width(), height + lineHeight(std::nullopt)};
}

QSize LoadPane::minimumSizeHint() const {
  int height = 0;
  for (QWidget* page : measured()) {
    const QSize min = page->minimumSize().height() > 0 ? page->minimumSize() : page->minimumSizeHint();
    height = std::max(height, min.height());
  }
  return {m_stack->minimumSize().width(), height + lineHeight(std::nullopt)};
}

bool LoadPane::hasHeightForWidth() const {
  const QList<QWidget*> pages = measured();
  return std::any_of(pages.begin(), pages.end(), [](QWidget* page) { return page->hasHeightForWidth(); }) ||
         (lineShown() && m_stale->view->hasHeightForWidth());
}

int LoadPane::heightForWidth(int width) const {
  int height = 0;
  for (QWidget* page : measured())
    height = std::max(height, page->hasHeightForWidth() ? page->heightForWidth(width) : page->sizeHint().height());
  return height + lineHeight(width);
}

bool LoadPane::showsContent() const { return m_stack->currentWidget() == m_page; }
bool LoadPane::showsFailure() const { return m_stack->currentWidget() == m_failure.view; }
bool LoadPane::showsSpinner() const { return m_stack->currentWidget() == m_spinner; }

LoadMoreRow::LoadMoreRow(const QString& prefix, std::function<void()> more, QWidget* parent) : QWidget(parent) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  m_button = Button::flat(MI::expand_more, "Load more", [](const AppColors& c) { return c.accentText(); }, 14, this);
  m_button->setObjectName(prefix + "LoadMore");
  m_button->setBusyLabel(QStringLiteral("Loading\u2026"));
  connect(m_button, &QAbstractButton::clicked, this, more);
  lay->addWidget(m_button, 0, Qt::AlignHCenter);
  m_line = LoadViews::staleLine(this, prefix + "More", std::move(more));
  lay->addWidget(m_line.view);
  hide();
}

void LoadMoreRow::showState(bool more, bool busy, const std::optional<QString>& failed) {
  // First the busy look: a button pressed by keyboard gets back the focus it lent while busy, while
  // it is still shown.
  m_button->setBusy(busy);
  const bool lineShown = more && failed.has_value();
  // The press that failed is answered where it was made: the focus moves between the button and
  // the line's Retry as they take each other's place.
  QWidget* leaving = lineShown ? static_cast<QWidget*>(m_button) : m_line.view;
  QWidget* coming = lineShown ? m_line.view : static_cast<QWidget*>(m_button);
  const bool handOn = more && leaving->isVisible() && FocusHandOn::holds(leaving, leaving);
  if (failed) m_line.text->setText(*failed);
  m_line.view->setVisible(lineShown);
  m_button->setVisible(more && !lineShown);
  setVisible(more);
  if (handOn && coming->isVisible()) FocusHandOn::to(coming, coming);
}
