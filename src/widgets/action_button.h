#pragma once
#include <QColor>
#include <functional>
#include <optional>

#include "ui/pressable.h"

struct AppColors;

// A text button with an optional leading icon: filled (a coloured pill with white text) or plain
// text in a colour. Disabled buttons are drawn at half strength and ignore presses.
class ActionButton : public Pressable {
  Q_OBJECT
 public:
  enum class Kind { Filled, Text };
  using ColorFn = std::function<QColor(const AppColors&)>;

  ActionButton(const QString& text, Kind kind, QWidget* parent = nullptr);
  // The fill (Filled) or the text colour (Text); the accent and the text at 0.7 by default.
  void setColorFn(ColorFn f);
  void setIcon(std::optional<char16_t> glyph);
  void setLabel(const QString& text);
  QString label() const { return text(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor color(const AppColors& c) const;
  Kind m_kind;
  ColorFn m_color;
  std::optional<char16_t> m_icon;
};
