#pragma once
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

struct AppColors;

// Five stars for a rating: full, half (display only) or outline. With an action, a click on star i
// calls it with i + 1.
class StrategyStars : public QWidget {
  Q_OBJECT
 public:
  enum class Star { outline, half, full };
  StrategyStars(std::optional<double> rating, double size, std::function<void(int)> onRate = {},
                QWidget* parent = nullptr);
  static QList<Star> _stars(std::optional<double> rating, bool interactive);
  // The colour a star is drawn in: marks that stand out at 3:1 from the card in both themes.
  static QColor starColor(Star star, const AppColors& c);
  QList<Star> stars() const { return _stars(m_rating, bool(m_onRate)); }
  QSize sizeHint() const override;
  // The centre of star i, for clicks.
  QPoint starCenter(int i) const;
  // Rating stars are one Tab stop: Left and Right move the ring between the stars, Enter and Space
  // give the rating of the one with the ring.
  class GridKeys* keys() const { return m_keys; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  std::optional<double> m_rating;
  double m_size;
  std::function<void(int)> m_onRate;
  class GridKeys* m_keys = nullptr;
};
