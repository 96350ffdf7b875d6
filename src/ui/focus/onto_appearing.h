#pragma once
#include <QObject>
#include <functional>

class QWidget;

// The focus put on what has just appeared: the first control of a step that shows, or a card's
// first field once its form shows after a read.
namespace FocusOnto {

// Puts the focus on the first control inside `within` that Tab reaches, in reading order (the
// first control of a step that has just shown), with its ring when the user works by keyboard.
// Whether one took it.
bool firstIn(QWidget* within);

}  // namespace FocusOnto

// Watches a card's content, and every widget added to it later, while the card waits for its first
// field: a control that shows, turns enabled or is laid out anew calls `changed`, for the card to
// look again. A form that shows as its read answers does not always ask for a layout of the card
// (one that sizes itself does not), but its controls always show. Nothing runs while nothing
// changes; the watch ends with its parent.
class FieldWatch : public QObject {
 public:
  FieldWatch(QWidget* content, std::function<void()> changed, QObject* parent);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  // A widget added with children of its own brings them along: each is watched too.
  void watch(QWidget* w);
  std::function<void()> m_changed;
};
