#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "widgets/history/trade_recap.h"

class Anim;
class QTimer;

// One full-window page of the recap: a diagonal gradient, an emoji, a big value and a caption
// (shown upper-cased).
struct RecapPage {
  QColor from;
  QColor to;
  QString emoji;
  QString value;
  QString caption;

  // The colour half way along the gradient, under the middle of the text.
  QColor middle() const;
  // What the emoji line, value and caption are drawn in: white where it reads on the middle of the
  // gradient, else near-black (the mint, amber and coral pages).
  QColor ink() const;
  QColor captionInk() const;

  // The nine pages of a recap; `label` is the first page's caption.
  static QList<RecapPage> build(const TradeRecap& recap, const QString& label);
};

// The horizontal pager of the recap pages. Pages turn by mouse drag, by horizontal wheel or
// touchpad, by the vertical wheel a notch at a time, and by the Left and Right keys; a turn
// always comes to rest on a whole page.
class RecapPager : public QWidget {
  Q_OBJECT
 public:
  explicit RecapPager(QList<RecapPage> pages, QWidget* parent = nullptr);

  int count() const { return int(m_pages.size()); }
  const QList<RecapPage>& pages() const { return m_pages; }
  // The position in pages (1.5: half way from the second to the third).
  double position() const;
  // The page the position is nearest to.
  int currentPage() const;
  void goTo(int page);

 Q_SIGNALS:
  void positionChanged(double position);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void setPosition(double pos);
  void snap();
  // Where a key or a wheel notch turns from: the page a turn under way is heading for, so that
  // quick presses add up.
  int turnBase() const;
  void paintPage(QPainter& p, const RecapPage& page, const QRectF& box) const;

  QList<RecapPage> m_pages;
  Anim* m_pos;
  QTimer* m_wheelSettle;
  bool m_dragging = false;
  double m_dragStartX = 0;
  double m_dragStartPos = 0;
  double m_wheelNotches = 0;
  int m_target = 0;
  // Focused from the keyboard (Tab, or a page opening on it): its ring shows.
  bool m_ringed = false;
};

// The page dots: one per page, the current one an 18 × 6 pill; the change takes 200 ms.
class RecapDots : public QWidget {
  Q_OBJECT
 public:
  RecapDots(int count, QWidget* parent = nullptr);
  void setCurrent(int index);
  int current() const { return m_current; }
  // The dots take the ink of the page under them.
  void setInk(QColor ink);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int m_count;
  int m_current = 0;
  int m_previous = 0;
  QColor m_ink = Qt::white;
  Anim* m_change;
};
