/*
 * Factory functions that build the signal screens' kit controls with the sizes, object names and
 * colours those screens share. Each creates its widget under the given parent. Those that take a
 * layout add to it and return the part the caller goes on filling. makeSheetCard and addSheetRow
 * work as a pair: the row is created under the column's widget. addSheetHeader and addRetry build
 * on makeCloseIcon and makeTextButton, and no state is kept between calls.
 */
#include "widgets/signals/signal_controls.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QVBoxLayout>

#include "ui/focus/reading_order.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/drop_down.h"
#include "widgets/kit/switch.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/surface_card.h"

namespace SignalControls {

SheetCard makeSheetCard(const QString& title, const QString& name, QWidget* parent) {
  auto* card = new SurfaceCard(parent, 14);
  card->setObjectName(name);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(8);
  // The title is added first, so whatever the caller adds to the returned column sits below it.
  column->addWidget(TextLabel::styled(title, 15, QFont::Bold, 1.0, card));
  return {card, column};
}

TextLabel* addSheetRow(QVBoxLayout* column, const QString& label, const QString& value,
                       std::function<QColor(const AppColors&)> color, const QString& valueName) {
  // The row is created under the column's parent widget, so the column must already be installed
  // on a widget, as makeSheetCard's is.
  auto* row = new QWidget(column->parentWidget());
  row->setObjectName("sheetRow");
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(12);
  auto* l = TextLabel::styled(label, 12.5, QFont::Normal, 0.55, row);
  l->setObjectName("rowLabel");
  // The label's stretch of 1 pushes the value to the right edge.
  lay->addWidget(l, 1);
  auto* v = TextLabel::server(value, 13.5, QFont::DemiBold, 1.0, row);
  v->setObjectName(valueName);
  v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Without a colour function the value keeps TextLabel's own colour.
  if (color) v->setColorFn(std::move(color));
  lay->addWidget(v);
  column->addWidget(row);
  return v;
}

QAbstractButton* makeSwitch(bool on, QWidget* parent) {
  auto* s = new Switch(parent, {40, 22});
  s->setChecked(on);
  return s;
}

QAbstractButton* makePrimaryButton(const QString& text, char16_t icon, QWidget* parent) {
  auto* b = Button::dialogAction(text, true, parent);
  if (icon) b->setIcon(icon);
  return b;
}

void setBusy(QAbstractButton* button, bool busy) {
  // A button that is not a kit Button fails the cast and is left as it is.
  if (auto* b = qobject_cast<Button*>(button)) b->setBusy(busy);
}

QAbstractButton* makeTextButton(const QString& text, char16_t icon, QWidget* parent) {
  // The look of a load's failure view, so a page's Retries are one.
  return Button::flat(icon ? std::optional<char16_t>(icon) : std::nullopt, text,
                      [](const AppColors&) { return AppColors::accent(); }, 14, parent);
}

QAbstractButton* makeActionText(const QString& text, QWidget* parent) {
  Button* b = Button::flat(std::nullopt, text, [](const AppColors&) { return AppColors::accent(); }, 11, parent);
  b->setPaddingX(4);
  b->setRadius(4);
  // The height is the 11 px DemiBold line height plus 4, so the button sits within a line of small
  // print.
  b->setHeight(QFontMetrics(Fonts::ui(11, QFont::DemiBold)).height() + 4);
  // Busy, a spinner the size of its text stands in its place, within the line.
  b->setSpinner(11, 1.5);
  return b;
}

QAbstractButton* addRetry(QBoxLayout* layout, QWidget* parent, const QString& objectName, std::function<void()> retry) {
  QAbstractButton* button = makeTextButton("Retry", MI::refresh, parent);
  button->setObjectName(objectName);
  // With parent as the context object, the connection ends when parent is destroyed, so retry is
  // not run after that.
  QObject::connect(button, &QAbstractButton::clicked, parent, std::move(retry));
  layout->addWidget(button, 0, Qt::AlignHCenter);
  return button;
}

QHBoxLayout* addSheetHeader(QBoxLayout* layout, QWidget* sheet, const QString& title, const QString& subtitle,
                            const QString& closeName, std::function<void()> close) {
  auto* head = new QHBoxLayout;
  // There are three cases: no title leaves only a stretch, a lone title takes the row's room, and
  // a title with a subtitle is stacked in a column.
  if (title.isEmpty()) {
    head->addStretch(1);
  } else if (subtitle.isEmpty()) {
    head->addWidget(TextLabel::server(title, 17, QFont::Bold, 1.0, sheet), 1);
  } else {
    auto* texts = new QVBoxLayout;
    texts->addWidget(TextLabel::server(title, 17, QFont::Bold, 1.0, sheet, true));
    texts->addWidget(TextLabel::server(subtitle, 12, QFont::Normal, 0.55, sheet, true));
    head->addLayout(texts, 1);
  }
  QAbstractButton* button = makeCloseIcon(sheet, closeName, std::move(close));
  // At the top of a title with a subtitle; the tallest part of the row otherwise.
  head->addWidget(button, 0, Qt::AlignTop);
  layout->addLayout(head);
  return head;
}

QAbstractButton* makeCloseIcon(QWidget* parent, const QString& closeName, std::function<void()> close) {
  // The tooltip is the button's text in the icon form.
  auto* button = new Button("Close", Button::Variant::Icon, parent);
  button->setIcon(MI::close);
  button->setObjectName(closeName);
  FocusOrder::setCloseMark(button);
  // Like addRetry, the connection lives only as long as parent.
  QObject::connect(button, &QAbstractButton::clicked, parent, std::move(close));
  return button;
}

QLayout* chipRows(const QList<Chip*>& chips) {
  // The chips go in their given order. The flow layout has no parent widget, so the caller must
  // install it.
  auto* flow = new FlowLayout(8);
  for (Chip* chip : chips) flow->addWidget(chip);
  return flow;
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
  // An invalid mark falls back to the accent. The selected look is fixed from that colour at full,
  // 15% and 40% alpha, while the normal look is resolved from the theme each time.
  const QColor m = mark.isValid() ? mark : AppColors::accent();
  s.selected = {[m](const AppColors&) { return m; }, [m](const AppColors&) { return AppColors::withAlpha(m, 0.15); },
                [m](const AppColors&) { return AppColors::withAlpha(m, 0.4); }, QFont::DemiBold};
  s.normal = {[](const AppColors& c) { return c.text(0.6); }, [](const AppColors& c) { return c.surface(); },
              [](const AppColors& c) { return c.text(0.08); }, QFont::Medium};
  return new Chip(label, s, parent);
}

QComboBox* makeDropdown(const QStringList& labels, int current, QWidget* parent) {
  auto* box = new DropDown(labels, 44, parent);  // as tall as the text fields beside it
  box->setCurrentIndex(current);
  return box;
}

}  // namespace SignalControls
