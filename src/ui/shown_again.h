#pragma once
#include <functional>

class QWidget;

// Runs load each time widget is shown, the first show included, for a view made hidden that may
// first show much later (a mode its host switches to), so that it never starts on figures read
// when it was made. A window coming back from being minimised does not count. The watch ends with
// the widget. (A view a host keeps and shows again refreshes through QuietRefresh instead.)
void onEveryShow(QWidget* widget, std::function<void()> load);
