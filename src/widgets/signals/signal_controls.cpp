#include "widgets/signals/signal_controls.h"

#include <QComboBox>
#include <QPainter>

#include "ui/pressable.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"

namespace {
// The on/off switch of the signal screens: a 40 by 22 track with a round knob.
class SignalSwitch : public Pressable {
 public:
  explicit SignalSwitch(QWidget* parent) : Pressable(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override { return {40, 22}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& c = AppColors::of(this);
    const QRectF track = QRectF(0, 0, 40, 22).translated((width() - 40) / 2.0, (height() - 22) / 2.0);
    const double dim = isEnabled() ? 1.0 : 0.45;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? AppColors::withAlpha(AppColors::accent(), dim) : c.text(0.18 * dim));
    p.drawRoundedRect(track, 11, 11);
    p.setBrush(QColor(255, 255, 255, int(255 * dim)));
    const double x = isChecked() ? track.right() - 19 : track.left() + 3;
    p.drawEllipse(QRectF(x, track.top() + 3, 16, 16));
  }
};
}  // namespace

namespace SignalControls {

QAbstractButton* makeSwitch(bool on, QWidget* parent) {
  auto* s = new SignalSwitch(parent);
  s->setChecked(on);
  return s;
}

QAbstractButton* makePrimaryButton(const QString& text, char16_t icon, QWidget* parent) {
  auto* b = Button::dialogAction(text, true, parent);
  if (icon) b->setIcon(icon);
  return b;
}

void setBusy(QAbstractButton* button, bool busy) {
  if (auto* b = qobject_cast<Button*>(button)) b->setBusy(busy);
}

QAbstractButton* makeTextButton(const QString& text, char16_t icon, QWidget* parent) {
  auto* b = Button::dialogAction(text, false, parent);
  if (icon) b->setIcon(icon);
  return b;
}

TextField* makeTextField(const QString& placeholder, const QString& name, QWidget* parent) {
  auto* f = new TextField(placeholder, TextFieldStyle::form(), parent);
  f->edit()->setObjectName(name);
  return f;
}

Chip* makeChip(const QString& label, QWidget* parent, QColor mark) {
  ChipStyle s;
  s.radius = 8;
  s.fontPx = 12;
  const QColor m = mark.isValid() ? mark : AppColors::accent();
  s.selected = {[m](const AppColors&) { return m; }, [m](const AppColors&) { return AppColors::withAlpha(m, 0.15); },
                [m](const AppColors&) { return AppColors::withAlpha(m, 0.4); }, QFont::DemiBold};
  s.normal = {[](const AppColors& c) { return c.text(0.6); }, [](const AppColors& c) { return c.surface(); },
              [](const AppColors& c) { return c.text(0.08); }, QFont::Medium};
  return new Chip(label, s, parent);
}

QComboBox* makeDropdown(const QStringList& labels, int current, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->addItems(labels);
  box->setCurrentIndex(current);
  box->setMinimumHeight(40);
  return box;
}

}  // namespace SignalControls
