#pragma once
#include <QColor>
#include <QWidget>
#include <optional>

#include "widgets/common/animated_count.h"

class ElidedLabel;
class GlyphView;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A card with one figure: an upper-case label, the value (counting when it is numeric and a
// format is given) and a subtitle line, optionally with a rising-trend mark in its colour.
class StatCard : public QWidget {
  Q_OBJECT
 public:
  struct Fields {
    QString label;
    QString value;
    std::optional<QColor> valueColor;
    QString subtitle;
    std::optional<QColor> subtitleColor;
    // An arrow before the subtitle, in its colour: up for a rise, down for a fall; none without.
    std::optional<bool> rising;
    bool showEye = false;
    std::optional<double> numericValue;
    AnimatedCount::Format format;
  };

  explicit StatCard(Fields fields, QWidget* parent = nullptr);

  const Fields& fields() const { return m_fields; }
  // Shows new fields; a numeric value that changed counts to its new figure.
  void setFields(Fields fields);

  // What the value shows now (the counting text or the value text).
  QString valueText() const;
  AnimatedCount* count() const { return m_count; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // recolour: the colours or the arrow changed, so the parts that draw them are repainted.
  void render(bool recolour);
  bool counts() const { return m_fields.numericValue.has_value() && bool(m_fields.format); }

  Fields m_fields;
  ElidedLabel* m_label;
  QWidget* m_eye;
  QHBoxLayout* m_valueRow;
  ElidedLabel* m_valueText = nullptr;
  AnimatedCount* m_count = nullptr;
  GlyphView* m_trend;
  ElidedLabel* m_subtitle;
};
