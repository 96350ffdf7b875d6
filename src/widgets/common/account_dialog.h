#pragma once
#include <QWidget>

#include "widgets/common/dialog_controls.h"

#include <QColor>
#include <functional>

struct AppColors;
class QHBoxLayout;
class QVBoxLayout;
class TextLabel;

class Chip;
// The kit's status pill on the tint of a hue ("Success", "Current"), its text readable in both themes.
Chip* statusPill(const QString& text, QColor hue, QWidget* parent);

// The dialog card of the account dialogs, with their spacing and head row.
class AccountDialog : public DialogCard {
  Q_OBJECT
 public:
  AccountDialog(int maxWidth, QWidget* parent = nullptr);

 protected:
  // A head row: the title, and a close icon that runs onClose when given.
  QHBoxLayout* headRow(const QString& title, std::function<void()> onClose, const QString& closeName);
};

