/*
 * Builds the shared parts of the account dialogs. A status pill's text, fill and border all come
 * from one hue. AccountDialog gives the DialogCard column fixed margins and spacing. headRow
 * appends a row to that column, with the title first and an optional close action after it.
 */
#include "widgets/common/account_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/focus/reading_order.h"
#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/chip.h"
#include "widgets/common/page_header.h"

// The text takes the theme's ink of the hue, while fill and border are the hue itself at 12 % and
// 35 % alpha, the same in either theme.
Chip* statusPill(const QString& text, QColor hue, QWidget* parent) {
  return Chip::status(text,
                      ChipLook{[hue](const AppColors& c) { return c.ink(hue); },
                               [hue](const AppColors&) { return AppColors::withAlpha(hue, 0.12); },
                               [hue](const AppColors&) { return AppColors::withAlpha(hue, 0.35); }, QFont::DemiBold},
                      parent);
}

AccountDialog::AccountDialog(int maxWidth, QWidget* parent) : DialogCard(maxWidth, parent) {
  column()->setContentsMargins(24, 20, 24, 24);
  column()->setSpacing(12);
}

QHBoxLayout* AccountDialog::headRow(const QString& title, std::function<void()> onClose, const QString& closeName) {
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* heading = TextLabel::styled(title, 18, QFont::Bold, 1, this);
  heading->setObjectName("dialogTitle");
  // Stretch 1 gives the title all spare width, which pushes the close icon to the row's right end.
  row->addWidget(heading, 1);
  // Without onClose there is no close icon and closeName goes unused, so the row holds the title
  // alone.
  if (onClose) {
    auto* close = new PageHeaderAction(MI::close, "Close", std::move(onClose), this);
    close->setObjectName(closeName);
    FocusOrder::setCloseMark(close);
    row->addWidget(close);
  }
  column()->addLayout(row);
  return row;
}

