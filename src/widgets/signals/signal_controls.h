#pragma once
#include <QString>
#include <functional>

class QAbstractButton;
class QLineEdit;
class QWidget;
class FilterChip;

// The only place the signal screens create buttons, text fields and chips, so that a change of
// control kit touches this file alone.
namespace SignalControls {
// The accent-filled main action of a sheet or dialog.
QAbstractButton* makePrimaryButton(const QString& text, QWidget* parent = nullptr);
// A plain action in the text colour, with an optional leading icon.
QAbstractButton* makeTextButton(const QString& text, char16_t icon = 0, QWidget* parent = nullptr);
// A one-line text box with a placeholder.
QLineEdit* makeTextField(const QString& placeholder, QWidget* parent = nullptr);
// A selectable chip; the owner decides which one is selected.
FilterChip* makeChip(const QString& label, QWidget* parent = nullptr);
}  // namespace SignalControls
