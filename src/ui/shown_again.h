#pragma once
#include <functional>

class QWidget;

// Runs reload each time widget is shown again after it was hidden: a view that a host keeps alive
// across section or tab changes reads its figures again instead of showing them stale. The first
// show is the widget's own start and does not count, nor does a window coming back from being
// minimised. The watch ends with the widget.
void onShownAgain(QWidget* widget, std::function<void()> reload);
// The same, the first show included: for a view made hidden that may first show much later (a
// mode its host switches to), so that it never starts on figures read when it was made.
void onEveryShow(QWidget* widget, std::function<void()> load);
