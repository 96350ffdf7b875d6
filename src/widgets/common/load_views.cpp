#include "widgets/common/load_views.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"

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

StaleLine staleLine(QWidget* parent, const QString& prefix, std::function<void()> retry) {
  auto* view = new QWidget(parent);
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

}  // namespace LoadViews

LoadPane::LoadPane(QWidget* content, std::function<void()> retry, const Look& look, QWidget* parent)
    : QWidget(parent), m_content(content) {
  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_spinner = LoadViews::spinner(this, look.margins, look.spinnerDiameter, look.spinnerStroke);
  m_failure = LoadViews::failure(this, look.icon, look.margins, look.prefix, std::move(retry));
  m_stack->addWidget(m_spinner);
  m_stack->addWidget(m_failure.view);
  m_stack->addWidget(content);
  for (int i = 0; i < m_stack->count(); ++i) m_heights << m_stack->widget(i)->sizePolicy().verticalPolicy();
  showPhase(false, false, {});
}

void LoadPane::showPhase(bool hasValue, bool failed, const QString& error) {
  if (failed && !hasValue) m_failure.text->setText(error);
  QWidget* shown = hasValue ? m_content : failed ? m_failure.view : m_spinner;
  // A stack is as tall as its tallest page: the pages not shown ask for no height, so that a short
  // list does not stretch to the failure view's height.
  for (int i = 0; i < m_stack->count(); ++i) {
    QWidget* page = m_stack->widget(i);
    QSizePolicy policy = page->sizePolicy();
    policy.setVerticalPolicy(page == shown ? m_heights.value(i) : QSizePolicy::Ignored);
    page->setSizePolicy(policy);
  }
  m_stack->setCurrentWidget(shown);
  updateGeometry();
}

bool LoadPane::showsContent() const { return m_stack->currentWidget() == m_content; }
bool LoadPane::showsFailure() const { return m_stack->currentWidget() == m_failure.view; }
bool LoadPane::showsSpinner() const { return m_stack->currentWidget() == m_spinner; }
