#pragma once
#include <QString>
#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "services/api_call.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/tint_box.h"

// What the send dialogs and the whitelist dialog share: their title, their plain boxes and error
// banner, and the shared text for a server out of reach.
namespace SendDialogParts {

using ApiCall::kUnreachable;

inline TextLabel* titleLabel(const QString& text, double px, QWidget* parent) {
  return TextLabel::styled(text, px, QFont::Bold, 1, parent);
}

// A plain box in a faint fill with a short text, for states without a form.
class InfoBox : public FramedBox {
 public:
  InfoBox(const QString& text, IconButton::ColorFn fill, double textPx, double textAlpha, QWidget* parent)
      : FramedBox(10, std::move(fill), parent) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(14, 12, 14, 12);
    m_label = TextLabel::styled(text, textPx, QFont::Normal, textAlpha, this, true);
    lay->addWidget(m_label);
  }
  QString text() const { return m_label->text(); }
  TextLabel* label() const { return m_label; }

 private:
  TextLabel* m_label;
};

inline TintBox* errorBanner(QWidget* parent, const QString& name) {
  auto* box = new TintBox(MI::error_outline, AppColors::down(), 0.10, 0.30, parent);
  box->setObjectName(name);
  return box;
}

}  // namespace SendDialogParts
