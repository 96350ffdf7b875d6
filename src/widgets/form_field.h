#pragma once
#include <QLineEdit>

// A single-line text field drawn in the theme: a filled rounded box with a faint border that
// turns to the accent while the field has focus. Colours are read at paint time.
class FormField : public QLineEdit {
  Q_OBJECT
 public:
  explicit FormField(QWidget* parent = nullptr, double radius = 10);
  // Text drawn before the input ("$ ").
  void setPrefix(const QString& prefix);
  QString prefix() const { return m_prefix; }
  // An icon at the start of the box (a search glass).
  void setLeadingIcon(char16_t glyph);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void applyPalette();
  void applyMargins();
  double m_radius;
  QString m_prefix;
  char16_t m_icon = 0;
};
