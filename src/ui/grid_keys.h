#pragma once
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>

class QKeyEvent;
class QPainter;
class QWidget;

// The keyboard's place in a painted grid (a table, a list of rows with their own actions, a
// calendar): the grid is one Tab stop, the arrows move its current cell, Enter and Space act on it,
// and the cell carries the focus ring while the keyboard is in use. An arrow that finds no cell
// that way is left to the page, so at its edge the page scrolls on.
class GridKeys : public QObject {
  Q_OBJECT
 public:
  struct Cell {
    int row = -1;
    int col = -1;
    bool valid() const { return row >= 0 && col >= 0; }
    bool operator==(const Cell&) const = default;
  };
  struct Shape {
    std::function<int()> rows;
    std::function<int()> cols;
    // A cell that can be current (something a click on it would do).
    std::function<bool(Cell)> has;
    // Where the cell is, in the owner's coordinates: kept in view, and where the ring goes.
    std::function<QRect(Cell)> rect;
    // What a click on the cell does.
    std::function<void(Cell)> act;
    // Up and Down onto a row without the column land on that row's nearest cell (rows of unlike
    // actions); otherwise only on the same column (a calendar's days).
    bool nearest = false;
    // Where the keyboard starts (today in a calendar); else the first cell in sight.
    std::function<Cell()> start = {};
  };

  // The owner becomes a Tab stop; it paints the ring where ringRect() says.
  GridKeys(QWidget* owner, Shape shape);

  Cell current() const { return m_current; }
  // A click puts the keyboard's place where it went, so the keys go on from there.
  void setCurrent(Cell cell);
  // What each row stands for (an asset's id, an order's id, a level's price), for a grid whose
  // rows can reorder or come and go: the keyboard's place is kept on its item, not on its row
  // number.
  void setRowKey(std::function<QString(int row)> key);
  // The grid changed: the current cell moves with its item to wherever its row now is. Where the
  // item left (or a grid without row keys lost the cell), it moves to the nearest cell there is;
  // after an item left, the next Enter or Space only shows where the ring now is, so nothing acts
  // on an item the user did not choose.
  void revalidate();
  // An item left from under the ring, and no key has been pressed since.
  bool waitsForKey() const { return m_itemLeft; }
  // The ring shows while the owner has the focus from the keyboard, or since a key moved in it.
  bool ringShown() const;
  // The current cell's box while the ring shows, else an empty one.
  QRect ringRect() const;
  // Paints the ring on the current cell (nothing while it does not show).
  void paintRing(QPainter& p, double radius) const;

  static bool isPlainSpace(const QKeyEvent* e);

  // A card that opens on a click opens on Enter and Space too: one cell, the whole widget, which
  // draws its own ring (corner radius as the card's) over what it paints.
  static GridKeys* card(QWidget* w, std::function<void()> open, double radius);

 Q_SIGNALS:
  void currentChanged();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  bool key(QKeyEvent* e);
  bool step(int dRow, int dCol);
  Cell firstInSight() const;
  Cell nearestTo(Cell cell) const;
  int rowOfKey(const QString& key, int near) const;
  QString keyAt(Cell cell) const;
  void changed();

  QWidget* m_owner;
  Shape m_shape;
  Cell m_current;
  // The current row's key, taken when the cell was set, so it can be found again once rows change.
  std::function<QString(int)> m_rowKey;
  QString m_currentKey;
  bool m_itemLeft = false;
  bool m_keyboard = false;
  double m_ownRing = -2;  // the corner of a ring drawn over the owner's own paint; below -1: none
  bool m_painting = false;
};
