#pragma once
#include <optional>

#include "ui/pressable.h"

class Spinner;

// A dialog's action: the accent-filled main action with white text, or a plain one in the text
// colour. While busy it shows a small white (or accent) spinner instead of its text.
class DialogButton : public Pressable {
  Q_OBJECT
 public:
  DialogButton(const QString& text, bool primary, QWidget* parent = nullptr);
  void setIcon(char16_t glyph) { m_icon = glyph; updateGeometry(); update(); }
  void setBusy(bool busy, int spinnerSize = 18);
  bool isBusy() const { return m_busy; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  bool m_primary;
  bool m_busy = false;
  std::optional<char16_t> m_icon;
  Spinner* m_spinner = nullptr;
};
