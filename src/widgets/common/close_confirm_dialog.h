#pragma once
#include <QString>
#include <QWidget>

#include "widgets/common/dialog_controls.h"

// The question before a close of positions at market (Close all, Close again): its title, what the
// close does, and Cancel (answers false) beside the close's own action (answers true) at equal
// widths. The text may name a market the server gave: it wraps and never widens the card. Its
// parts are named name + "Dialog", name + "Text", name + "Cancel" and name + "Confirm".
class CloseConfirmDialog : public DialogCard {
  Q_OBJECT
 public:
  CloseConfirmDialog(const QString& name, int maxWidth, const QString& title, const QString& text,
                     const QString& action, QWidget* parent = nullptr);
};
