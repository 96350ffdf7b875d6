#pragma once
#include <QString>
#include <QWidget>

#include "widgets/common/dialog_controls.h"
#include "widgets/kit/button.h"

// A question before an act that cannot be taken back (a close at market, a second send of a write
// that may have landed): its title, what the act does, an optional bold note, and Cancel (answers
// false) beside the act's own action (answers true) at equal widths. The action acts at once by its
// role, so the card opens on Cancel. The text may name a market the server gave: it wraps and never
// widens the card. Its parts are named name + "Dialog", name + "Text", name + "Cancel" and
// name + "Confirm".
class ConfirmDialog : public DialogCard {
  Q_OBJECT
 public:
  struct Words {
    QString title;
    QString text;
    QString action;
    QString note;  // empty: none
  };
  // role: what the action does; a close or a deletion draws it in the "down" colour, a send in the
  // accent.
  ConfirmDialog(const QString& name, int maxWidth, const Words& words, Button::Role role, QWidget* parent = nullptr);
};
