#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

// A square of a colour's tint (a circle when radius < 0) holding a glyph, or a letter in bold, in
// that colour.
class TintBadge : public QWidget {
  Q_OBJECT
 public:
  TintBadge(int side, double radius, QColor color, double fillAlpha, char16_t icon, double px, QWidget* parent = nullptr);
  TintBadge(int side, double radius, QColor color, double fillAlpha, const QString& letter, double px,
            QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double m_radius;
  QColor m_color;
  double m_fillAlpha;
  std::optional<char16_t> m_icon;
  QString m_letter;
  double m_px;
};
