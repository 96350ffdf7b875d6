#pragma once
#include <QObject>
#include <QPointer>

class QWidget;

// Where a dialog, a sheet or a pushed page puts the keyboard's focus as it opens: ringed, so the
// first Enter or Space goes where the user sees it go, and on a control where that key sends
// nothing. The control its content chose, else its first field the user types or picks in
// (FocusOrder::isField), else the way out or a control that does not act at once, by the kind of
// place (below); only one in its first screenful, so it opens at its top.
// Content whose controls come with a read (a spinner first) moves the focus on to its first field
// once that shows, unless the user moved the focus meanwhile.
class OpeningFocus : public QObject {
 public:
  enum class Kind {
    // Without a field, a dialog or sheet opens on its close mark (FocusOrder::setCloseMark), else
    // on its first control that does not act at once.
    Card,
    // Without a field, a page opens on its first control that does not act at once; on its back
    // arrow (a close mark too) only when it has nothing else.
    Page,
  };
  // content: what holds the controls; holder: what takes the focus while none shows (the card's
  // barrier, the page itself). Both outlive this (it is their child or dies with them).
  OpeningFocus(QWidget* content, QWidget* holder, Kind kind, QObject* parent);

  // Puts the focus on the opening control and, where that is no field yet, watches for one.
  void open();
  // Something in the content may have shown or moved: looks again once the events of the moment
  // have passed, while it still watches (it did not find a field, the user left the focus there).
  void lookAgainSoon();
  // Whether it still watches.
  bool opening() const { return m_opening; }

  // Whether w shows without scrolling anything around it from its top: the first screenful.
  static bool inFirstScreen(const QWidget* w);

 private:
  QWidget* firstControl(bool* fallback) const;
  void setOpening(bool opening);
  void focusFirstOnceShown();
  bool passedOnInside(const QWidget* now) const;
  bool eventFilter(QObject* o, QEvent* e) override;

  QPointer<QWidget> m_content;
  QPointer<QWidget> m_holder;
  Kind m_kind;
  bool m_opening = false;
  QPointer<QWidget> m_openedOn;
  QPointer<QObject> m_watch;
  bool m_lookPending = false;
  bool m_userActed = false;
};
