#pragma once
#include <QLayout>
#include <QList>

// Items at their own widths, left to right, starting a new row when the next one would not fit:
// a group of chips wraps as the width allows instead of squeezing or eliding its labels. An item
// wider than the whole row gets the row to itself, cut to its width.
class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(int spacing, QWidget* parent = nullptr);
  ~FlowLayout() override;

  // The gap between rows, when it differs from the one between items.
  void setRunSpacing(int gap);
  // Items of one row share its bottom edge rather than its top (a figure beside its smaller unit).
  void setAlignBottom(bool on);

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(m_items.size()); }
  QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in rect when place is true; answers the height they take.
  int arrange(const QRect& rect, bool place) const;
  QList<QLayoutItem*> m_items;
  int m_gap;
  int m_runGap;
  bool m_alignBottom = false;
};
