#pragma once
#include <QList>
#include <QPointer>

class QWidget;

// Keeps the keyboard focus through a rebuild of what `within` holds, for a quiet refresh whose new
// figures need new widgets: where the focused widget stood (its place among its parent's shown
// child widgets, at each level down from `within`) is noted when made, and restore() gives the
// focus to the widget standing there after the rebuild, when it takes focus. Nothing when the
// focus was elsewhere.
class FocusThroughRebuild {
 public:
  explicit FocusThroughRebuild(QWidget* within);
  void restore() const;

 private:
  QPointer<QWidget> m_within;
  QPointer<QWidget> m_focus;
  QList<int> m_path;
};
