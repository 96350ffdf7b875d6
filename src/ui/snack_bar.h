#pragma once
#include <QPointer>
#include <QWidget>
#include <deque>
#include <vector>

class Anim;
class QTimer;

enum class SnackKind { Notice, Error };

// Floating snack bars at the bottom of the window, one at a time: a new one waits until the one
// on screen has gone (the "scaffold messenger").
class SnackBarHost : public QObject {
  Q_OBJECT
 public:
  explicit SnackBarHost(QWidget* root);
  ~SnackBarHost() override;

  static SnackBarHost* root();
  static void setRoot(SnackBarHost* h);
  // Shows a snack bar in the window's host; nothing when there is none (a screen without a window).
  static void showInRoot(const QString& text, SnackKind kind = SnackKind::Notice, int durationMs = 4000);

  void show(const QString& text, SnackKind kind = SnackKind::Notice, int durationMs = 4000);
  // Removes the one on screen at once; the next in the queue follows.
  void hideCurrent();
  // Removes the one on screen and forgets the queue.
  void clear();

  QString currentText() const;
  // Whether text shows now or waits in the queue.
  bool holds(const QString& text) const;
  // The current snack bar's place in the window (empty when none shows).
  QRect currentGeometry() const;
  // Snack bars sit above w while it is shown (a floating bar at the window's bottom).
  void keepClearOf(QWidget* w);
  int queued() const { return int(m_queue.size()); }

 Q_SIGNALS:
  // A snack bar has come on screen with text (it may be gone by the time anyone looks).
  void shown(const QString& text);

 private:
  struct Item {
    QString text;
    SnackKind kind;
    int durationMs;
  };
  void showNext();
  bool eventFilter(QObject* o, QEvent* e) override;
  void place();
  std::vector<QPointer<QWidget>> m_clearOf;

  QWidget* m_root;
  std::deque<Item> m_queue;
  QPointer<QWidget> m_current;
  QTimer* m_timer;
};
