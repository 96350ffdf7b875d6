#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QLayout;
class QVBoxLayout;

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QWidget;
struct AppColors;
class Chip;
class SurfaceCard;
class TextField;
class TextLabel;

// The signal screens' kit controls, in the sizes and looks those screens share.
namespace SignalControls {
// The accent-filled main action of a sheet or dialog.
QAbstractButton* makePrimaryButton(const QString& text, char16_t icon = 0, QWidget* parent = nullptr);
// Shows or hides a button's busy spinner (a button from makePrimaryButton or makeTextButton).
void setBusy(QAbstractButton* button, bool busy);
// A flat text action in the accent, with an optional leading icon ("Add", "Retry").
QAbstractButton* makeTextButton(const QString& text, char16_t icon = 0, QWidget* parent = nullptr);
// A tappable accent text that ends a line of small print (11 px, weight 600): no box around it.
QAbstractButton* makeActionText(const QString& text, QWidget* parent = nullptr);
// A "Retry" action centred in the layout, under an error message; a press runs retry.
QAbstractButton* addRetry(QBoxLayout* layout, QWidget* parent, const QString& objectName, std::function<void()> retry);
// A sheet's top row, added to layout: its title in bold (with a smaller subtitle under it, when
// given; no title leaves the row empty), then the close icon named closeName, whose press runs
// close. A sheet's further actions go into the row returned, before the close icon.
QHBoxLayout* addSheetHeader(QBoxLayout* layout, QWidget* sheet, const QString& title, const QString& subtitle,
                            const QString& closeName, std::function<void()> close);
// A sheet's close icon: the bare glyph named closeName, "Close" on hover, whose press runs close.
QAbstractButton* makeCloseIcon(QWidget* parent, const QString& closeName, std::function<void()> close);
// A one-line text box with a placeholder; name is the object name of its line edit.
TextField* makeTextField(const QString& placeholder, const QString& name, QWidget* parent = nullptr);
// An on/off switch; checked is on, and a click flips it before clicked() is emitted.
QAbstractButton* makeSwitch(bool on, QWidget* parent = nullptr);
// A selectable chip; the owner decides which one is selected. Selected, it is marked in the
// given colour (the accent when none is given).
Chip* makeChip(const QString& label, QWidget* parent = nullptr, QColor mark = QColor());
// Chips at their own widths, wrapping onto further rows as the width allows rather than squeezing them.
QLayout* chipRows(const QList<Chip*>& chips);
// A one-line choice among labels.
QComboBox* makeDropdown(const QStringList& labels, int current, QWidget* parent = nullptr);

// A card of a sheet: the card frame named `name`, its column with a bold title on top; what the
// caller adds goes under it.
struct SheetCard {
  SurfaceCard* card;
  QVBoxLayout* column;
};
SheetCard makeSheetCard(const QString& title, const QString& name, QWidget* parent = nullptr);
// A label and value line added to a sheet card's column: the label ("rowLabel") at the left in
// secondary text, the value at the right in semibold, in `color` or the text colour. The line is
// named "sheetRow", the value `valueName`; the value is returned.
TextLabel* addSheetRow(QVBoxLayout* column, const QString& label, const QString& value,
                       std::function<QColor(const AppColors&)> color = nullptr,
                       const QString& valueName = QStringLiteral("rowValue"));
}  // namespace SignalControls
