#pragma once
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class Anim;

// A number that counts to each new value (650 ms, ease-out cubic) and flashes: the text turns
// the gain colour (new value at least the old) or the loss colour, and fades back to its own
// colour over 900 ms. The same value again changes nothing.
class AnimatedCount : public QWidget {
  Q_OBJECT
 public:
  using Format = std::function<QString(double)>;

  // font and colour are the text style; without a colour the theme's text colour is used.
  AnimatedCount(double value, Format format, const QFont& font, std::optional<QColor> color = std::nullopt,
                QWidget* parent = nullptr);

  double value() const { return m_to; }
  void setValue(double value);
  void setFormat(Format format);
  void setColor(std::optional<QColor> color);
  void setAlignment(Qt::Alignment a);

  // The number on screen right now (moving towards value() while counting).
  double shownValue() const;
  QString displayedText() const;
  // Up or down colour of the last change; none before the first change.
  std::optional<QColor> flashColor() const { return m_flash; }
  bool isFlashing() const;
  bool isCounting() const;
  // The text colour right now: the flash colour blended back to the base colour.
  QColor currentColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* e) override;

 private:
  QColor baseColor() const;

  Format m_format;
  std::optional<QColor> m_color;
  Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
  double m_from;
  double m_to;
  Anim* m_count;
  Anim* m_flashCtl;
  std::optional<QColor> m_flash;
};
