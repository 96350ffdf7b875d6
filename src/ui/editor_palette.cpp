/*
 * Sets a frameless editor's palette from the theme and calls setPalette only when the result
 * differs from what the editor already has.
 */
#include "ui/editor_palette.h"

#include <QWidget>

#include "ui/theme.h"

void applyEditorPalette(QWidget* editor, const AppColors& c) {
  QPalette pal = editor->palette();
  pal.setColor(QPalette::Text, c.text());
  pal.setColor(QPalette::PlaceholderText, c.text(0.4));
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Highlight, AppColors::withAlpha(AppColors::accent(), 0.35));
  pal.setColor(QPalette::HighlightedText, c.text());
  // Skipping an equal palette avoids a palette-change event and repaint on every paint of the box.
  if (editor->palette() != pal) editor->setPalette(pal);
}
