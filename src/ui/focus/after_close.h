#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// Where the focus stood when something opened over it (a dialog, a sheet, a panel, a pushed page),
// and how the user opened it, so that closing it hands the focus back the same way: to the control
// that opened it, with its ring when the keyboard opened it. The overlay host and the navigator
// keep one for each dialog and page; a panel of a page's own gives its focus back by
// FocusRing::reasonFor.
class FocusReturn {
 public:
  FocusReturn() = default;
  // The focus as it stands now.
  static FocusReturn here();

  // Gives the focus back. The control itself when it still shows; when it was rebuilt meanwhile, the
  // one of its name and kind that took its place; when it is hidden for a while (a spinner in its
  // place while a read runs), the focus waits on the nearest ancestor that shows, without a ring,
  // and moves on to the control once it shows again; when it is gone, that ancestor keeps it.
  // Only inside `within` when given (the page a pop shows). Whether the focus went anywhere.
  bool restore(const QWidget* within = nullptr) const;
  // Puts the focus, without a ring, on the nearest ancestor of the control that shows: where it
  // waits while what closed hands over (the owner may hide or rebuild the control on the answer,
  // and Qt would hand the focus of a control it hides, ringed, to the next one in the chain).
  void park() const;
  // Whether the focus waits where park() put it (or nowhere).
  bool parked() const;

  QWidget* widget() const { return m_widget; }
  bool keyboard() const { return m_keyboard; }
  bool isNull() const { return m_ancestors.isEmpty(); }

 private:
  QPointer<QWidget> m_widget;
  // The widget's ancestors, nearest first, for the case it is gone.
  QList<QPointer<QWidget>> m_ancestors;
  QString m_name;
  const QMetaObject* m_kind = nullptr;
  bool m_keyboard = false;
  QWidget* shownAncestor(const QWidget* within) const;
  // A control of the same name and kind that stands in for the remembered one, if it is gone or
  // hidden: beside it, or (gone) anywhere inside scope.
  QWidget* replacement(QWidget* scope) const;
  mutable QPointer<QWidget> m_parkedOn;
};
