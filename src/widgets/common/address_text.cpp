/*
 * Writes prefix plus the visible form of the address onto the label in monospace. The
 * left-to-right run starts after the prefix's length.
 */
#include "widgets/common/address_text.h"

#include "services/address_check.h"
#include "ui/text_label.h"
#include "ui/icons.h"

void showAddress(TextLabel* label, const QString& address, double px, const QString& prefix) {
  label->setFont(Fonts::mono(px));
  label->setLayoutDirection(Qt::LeftToRight);
  label->setText(prefix + visibleAddress(address));
  label->setLeftToRightRun(int(prefix.size()));
}
