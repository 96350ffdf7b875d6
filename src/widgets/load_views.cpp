/*
 * Builds the placeholder views a loading page shows: a spinner placed by the given margins, or a
 * failure view with an optional icon, a centred text and a Retry button. Both end in a stretch, so
 * their content stays at the top of whatever height they get.
 */
#include "widgets/load_views.h"

#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/glyph_view.h"
#include "widgets/kit/button.h"

namespace LoadViews {

QWidget* spinner(QWidget* parent, const QMargins& margins) {
  auto* view = new QWidget(parent);
  auto* lay = new QVBoxLayout(view);
  lay->setContentsMargins(margins);
  lay->addWidget(new Spinner(view), 0, Qt::AlignHCenter);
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
  // The view is the connection's context, so retry is no longer called once the view is destroyed.
  QObject::connect(button, &QAbstractButton::clicked, view, std::move(retry));
  lay->addWidget(button, 0, Qt::AlignHCenter);
  lay->addStretch(1);
  return {view, text, button};
}

}  // namespace LoadViews
