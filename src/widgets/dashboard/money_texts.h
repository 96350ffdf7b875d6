#pragma once
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

// The labels of a card that show money, each with how to write its text. A change of display
// currency rewrites these texts only, so the card keeps its layout and its other widgets.
class MoneyTexts {
 public:
  // Writes the text now and again on every refresh(); returns the label for chaining.
  template <class Label>
  Label* add(Label* label, std::function<QString()> text) {
    label->setText(text());
    m_entries.append({QPointer<QLabel>(label), std::move(text)});
    return label;
  }
  void refresh() {
    for (const Entry& e : m_entries)
      if (e.label) e.label->setText(e.text());
  }
  void clear() { m_entries.clear(); }
  qsizetype size() const { return m_entries.size(); }

 private:
  struct Entry {
    QPointer<QLabel> label;
    std::function<QString()> text;
  };
  QList<Entry> m_entries;
};
