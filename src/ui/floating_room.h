#pragma once
#include <functional>

class QWidget;

// What floats over the bottom of the pages a host shows (the home shell's dock and assistant
// button) leaves them this much room at their end, so that a page scrolled to its end shows its
// last row clear of it. The host says how much whenever it lays itself out (the narrow layout
// stacks the button over the dock, so the room changes with the width); pages ask, and follow.
namespace FloatingRoom {

// A page outside any host still ends with a little air.
inline constexpr int kOutsideHost = 24;

// The host's room, from its bottom edge; the pages it holds that keep() follow at once.
void publish(QWidget* host, int room);
// The room at the end of a page: that of the nearest host holding it, kOutsideHost without one.
int of(const QWidget* page);
// Calls apply with the room now, and again whenever it changes: the page moved into a host, or the
// host laid out at another size. apply sets the page's bottom margin; it runs while page lives.
void keep(QWidget* page, std::function<void(int room)> apply);
// The common case: the bottom margin of body's layout is the room; its other margins stay, so an
// owner that changes them (a gutter that follows the width) keeps the bottom one as it finds it.
void keepBottomMargin(QWidget* body);

}  // namespace FloatingRoom
