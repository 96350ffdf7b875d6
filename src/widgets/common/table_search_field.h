#pragma once
#include <QString>
#include <functional>

#include "widgets/kit/text_field.h"

// The search box above an account table: 34 pixels high, a magnifier and a hint, a clear action
// while it holds text. Every change (typing, pasting, clearing) runs onChange with the whole text.
class TableSearchField : public TextField {
  Q_OBJECT
 public:
  TableSearchField(const QString& hint, std::function<void(const QString&)> onChange, int width,
                   QWidget* parent = nullptr);
};
