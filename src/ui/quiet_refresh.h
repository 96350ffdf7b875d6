#pragma once
#include <QWidget>

// A view that its host keeps alive (a home tab, an account section, a kept card) and that shows
// figures read from the back end. When the host shows it again it reads them again, quietly: no
// spinner, the old figures until the new ones come, the reader's scroll place and focus kept, and
// a failure leaves the old figures (saying so where the view has a line for it). A view opts in by
// deriving from this; it refreshes only its own figures, not those of the views inside it, which
// are asked themselves.
class QuietRefresh {
 public:
  virtual ~QuietRefresh() = default;
  virtual void refreshQuietly() = 0;
};

// What a host calls once on the view it shows again: every view in it (itself included) that
// refreshes quietly and is shown with it is asked once.
void refreshShownAgain(QWidget* view);
