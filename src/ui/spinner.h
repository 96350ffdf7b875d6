#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

class Anim;
class OverlayHost;

// The indeterminate circular progress indicator. It turns only while it can be seen: hidden (its
// page or tab away, the window minimised) or under the barrier of a dialog or sheet, it holds
// still, so a screen waiting behind a dialog for the user wakes nothing.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(QWidget* parent = nullptr, int diameter = 36, double stroke = 4.0);
  void setColor(QColor c);  // defaults to the accent
  QSize sizeHint() const override { return {m_diameter, m_diameter}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void followOverlays();
  void turnWhileSeen(bool restart);

  int m_diameter;
  double m_stroke;
  std::optional<QColor> m_color;
  Anim* m_spin;
  QPointer<OverlayHost> m_overlays;
  // Shown by the last show or hide event; a minimised window's hide keeps isVisible() true.
  bool m_shown = false;
};
