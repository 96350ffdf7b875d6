#pragma once
#include <QList>
#include <QPointer>
#include <QString>

class QWidget;
struct QMetaObject;

// Keeps the keyboard focus through a rebuild of what `within` holds (a quiet refresh whose new
// figures need new widgets, a row or chip removed and the rest built anew): where the focused
// widget stood is noted when made, as its name, kind and place among the shown children of that
// name and kind at each level down from `within`, and restore() gives the focus to the widget
// standing there after the rebuild (the last of its kind there when fewer stand now), with its ring
// when the user works by keyboard. Nothing when the focus was elsewhere.
class FocusThroughRebuild {
 public:
  explicit FocusThroughRebuild(QWidget* within);
  // Holds the focus, without a ring, on `on` (else `within`) while the rebuild runs: a focused
  // widget the rebuild hides or deletes would have Qt hand the focus, ringed, to the next control
  // in the window (and scroll there). For a rebuild that takes the focused widget away before its
  // successor stands; where the focus waits must stay shown through it. Nothing when the focus was
  // elsewhere.
  void park(QWidget* on = nullptr) const;
  // Gives the focus back: to the widget that had it when the rebuild left it standing, else to the
  // one standing in its place, else to `otherwise` (the control that stands in for a list left
  // empty), when given and it takes the focus.
  void restore(QWidget* otherwise = nullptr) const;

 private:
  struct Step {
    QString name;
    const QMetaObject* kind = nullptr;
    int index = 0;
  };
  QPointer<QWidget> m_within;
  QPointer<QWidget> m_focus;
  QList<Step> m_path;
  bool m_keyboard = false;
};
