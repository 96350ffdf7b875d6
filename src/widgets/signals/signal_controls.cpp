#include "widgets/signals/signal_controls.h"

#include "ui/theme.h"
#include "widgets/dialog_button.h"
#include "widgets/filter_chip.h"
#include "widgets/form_field.h"

namespace SignalControls {

QAbstractButton* makePrimaryButton(const QString& text, QWidget* parent) { return new DialogButton(text, true, parent); }

QAbstractButton* makeTextButton(const QString& text, char16_t icon, QWidget* parent) {
  auto* b = new DialogButton(text, false, parent);
  if (icon) b->setIcon(icon);
  return b;
}

QLineEdit* makeTextField(const QString& placeholder, QWidget* parent) {
  auto* f = new FormField(parent);
  f->setPlaceholderText(placeholder);
  return f;
}

FilterChip* makeChip(const QString& label, QWidget* parent) {
  ChipStyle s;
  s.radius = 8;
  s.fontPx = 12;
  s.selected = {[](const AppColors&) { return AppColors::accent(); },
                [](const AppColors&) { return AppColors::withAlpha(AppColors::accent(), 0.15); },
                [](const AppColors&) { return AppColors::withAlpha(AppColors::accent(), 0.4); }, QFont::DemiBold};
  s.normal = {[](const AppColors& c) { return c.text(0.6); }, [](const AppColors& c) { return c.surface(); },
              [](const AppColors& c) { return c.text(0.08); }, QFont::Medium};
  return new FilterChip(label, s, parent);
}

}  // namespace SignalControls
