/*
 * Builds a question card as one column: a bold title, a wrapping body, an optional note, then a
 * row with Cancel and the action. Cancel dismisses the overlay passing false; the action closes it
 * passing true.
 */
#include "widgets/common/confirm_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"

ConfirmDialog::ConfirmDialog(const QString& name, int maxWidth, const Words& words, Button::Role role,
                             QWidget* parent)
    : DialogCard(maxWidth, parent) {
  setObjectName(name + "Dialog");
  setMaximumWidth(maxWidth);
  auto* col = column();
  col->addWidget(TextLabel::styled(words.title, 17, QFont::Bold, 1, this));
  col->addSpacing(10);
  auto* body = TextLabel::server(words.text, 13, QFont::Normal, 0.6, this, true);
  body->setObjectName(name + "Text");
  col->addWidget(body);
  if (!words.note.isEmpty()) {
    col->addSpacing(8);
    col->addWidget(TextLabel::styled(words.note, 13, QFont::DemiBold, 1, this, true));
  }
  col->addSpacing(22);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* cancel = Button::flat(std::nullopt, "Cancel", [](const AppColors& c) { return c.text(0.6); }, 14, this);
  cancel->setObjectName(name + "Cancel");
  connect(cancel, &QAbstractButton::clicked, this, [this] { dismissOverlay(this, false); });
  // Only a send or a plain action takes the accent colour; any other role, such as a close or a
  // deletion, is drawn in the down colour.
  const bool down = role != Button::Role::Sends && role != Button::Role::Plain;
  auto* confirm = Button::filled(words.action, down ? AppColors::down() : AppColors::accent(), 44, this);
  confirm->setObjectName(name + "Confirm");
  confirm->setRole(role);
  connect(confirm, &QAbstractButton::clicked, this, [this] { closeOverlay(this, true); });
  // Both buttons expand and get stretch 1, so they split the row equally whatever their texts.
  for (QWidget* b : {static_cast<QWidget*>(cancel), static_cast<QWidget*>(confirm)})
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(cancel, 1);
  row->addWidget(confirm, 1);
  col->addLayout(row);
}
