/*
 * Sets up a compact TextField as a table search box with a search icon, a fixed width and a clear
 * action. Each text change is passed whole to onChange. The field, its line edit and the clear
 * action each get an object name, so they can be looked up by name.
 */
#include "widgets/common/table_search_field.h"

#include <QLineEdit>

#include "ui/icons.h"
#include "widgets/kit/button.h"

TableSearchField::TableSearchField(const QString& hint, std::function<void(const QString&)> onChange, int width,
                                   QWidget* parent)
    : TextField(hint, TextFieldStyle::compact(), parent) {
  setObjectName("tableSearchField");
  setLeadingIcon(MI::search);
  setFixedWidth(width);
  edit()->setObjectName("tableSearchInput");
  addClearAction()->setObjectName("tableSearchClear");
  // textChanged covers typing, pasting and the clear action alike.
  connect(edit(), &QLineEdit::textChanged, this, [onChange = std::move(onChange)](const QString& text) {
    // A null onChange is allowed, in which case changes are simply dropped.
    if (onChange) onChange(text);
  });
}
