#pragma once
#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <type_traits>

#include "ui/layouts.h"

// The rows of a list that reloads, kept by the identity of their records: a reload updates the
// row of a record that is still there where it stands (its hover, its focus and the reader's
// scroll place stay), makes rows only for new records, removes those of records that went and
// moves rows only when the order changed. Two records with the same key are told apart by their
// order of appearance, so they never share a row.
// Row is a widget with set(const T&), which draws the record, or the caller passes what draws it
// (syncWith); make builds a new row, from its record where it takes one; rows are laid out in `layout` from index `offset` on. Only the first `shown` records show (all when negative): the rows of the
// others stay, hidden, for when a search lets them through again.
template <class Row>
class KeyedRows {
 public:
  template <class T, class Key, class Make>
  void sync(const QList<T>& records, QBoxLayout* layout, int offset, Key key, Make make, int shown = -1) {
    syncWith(records, layout, offset, key, make, [](Row* row, const T& record) { row->set(record); }, shown);
  }
  template <class T, class Key, class Make, class Fill>
  void syncWith(const QList<T>& records, QBoxLayout* layout, int offset, Key key, Make make, Fill fill,
                int shown = -1) {
    QHash<QString, Row*> kept;
    QHash<QString, int> seen;
    QList<Row*> order;
    for (const T& record : records) {
      QString k = key(record);
      if (const int n = seen[k]++; n > 0) k += QChar(0x1f) + QString::number(n);
      Row* row = m_byKey.take(k);
      if (!row) {
        if constexpr (std::is_invocable_v<Make, const T&>) row = make(record);
        else row = make();
      }
      fill(row, record);
      kept.insert(k, row);
      order << row;
    }
    for (Row* gone : std::as_const(m_byKey)) dropLater(layout, gone);
    m_byKey = kept;
    for (int i = 0; i < order.size(); ++i) {
      moveTo(layout, order[i], offset + i);
      const bool visible = shown < 0 || i < shown;
      if (order[i]->isHidden() == visible) order[i]->setVisible(visible);
    }
    m_order = order;
  }
  void clear(QBoxLayout* layout) {
    for (Row* gone : std::as_const(m_byKey)) dropLater(layout, gone);
    m_byKey.clear();
    m_order.clear();
  }

  // The rows in the order shown.
  const QList<Row*>& rows() const { return m_order; }

 private:
  QHash<QString, Row*> m_byKey;
  QList<Row*> m_order;
};
