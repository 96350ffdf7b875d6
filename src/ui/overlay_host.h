#pragma once
#include <functional>
#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <type_traits>

#include <QCoro/QCoroTask>

#include "ui/async.h"
#include "ui/style.h"

class Anim;

struct OverlayOptions {
  bool dismissible = true;  // a barrier click and Esc close it with "nothing"
  QColor barrierColor = Qt::black;
  double barrierAlpha = Style::kDefaultBarrierAlpha;
  bool sheet = false;       // a bottom sheet rather than a centred dialog
  int sheetMaxWidth = 640;
  // Where a dialog sits between the top (-1) and the bottom (1) of the window; 0 centres it.
  double alignY = 0.0;
  // A sheet that opens at this share of the window's height (0: at its own height). Its handle
  // at the top drags it between kSheetMin and kSheetMax; let go lower, it closes with nothing
  // (unless it is not dismissible or is writing: it then settles at kSheetMin).
  double sheetHeight = 0.0;
  // Such a sheet that says little opens only as tall as its content (at most its share), so it is
  // not mostly empty; its handle still drags it up to kSheetMax, and down past where it opened closes it.
  bool sheetFitsContent = false;
  static constexpr double kSheetMin = 0.5;
  static constexpr double kSheetMax = 0.95;
  // What Esc and a barrier click answer (nothing when unset); a drag-away always answers nothing.
  std::function<QVariant()> dismissAnswer;
};

// A dialog or sheet that holds a write (ui/write_hold.h) cannot be dismissed: Esc, the barrier,
// its close mark (dismissOverlay) and a drag-away leave it open until the write has ended.
class OverlayEntry;

// Dialogs and bottom sheets inside the window, above the routes. Empty and hidden (so clicks
// pass through) while nothing is shown. Each entry dims what is below it with its barrier.
class OverlayHost : public QWidget {
  Q_OBJECT
 public:
  explicit OverlayHost(QWidget* parent = nullptr);
  ~OverlayHost() override;

  static OverlayHost* of(const QWidget* w);
  static OverlayHost* root();
  static void setRoot(OverlayHost* h);

  // Shows content (the host takes ownership); completes with the value it is closed with,
  // or an invalid QVariant when dismissed, or (from the event loop) when the host is destroyed.
  Future<QVariant> show(QWidget* content, const OverlayOptions& options);
  // Closes the entry that holds w (the content itself or anything inside it), unless a write in it
  // still runs; answers whether it closed.
  bool close(const QWidget* w, QVariant result = {});
  // What Esc does: closes the top entry when it may be dismissed.
  bool dismissTop();
  // What a close mark or a Cancel does: closes the entry that holds w with answer (its dismiss
  // answer when none is given), unless it is writing. Unlike Esc and the barrier it works on a
  // dialog that is not dismissible: it is the dialog's own way out.
  bool dismiss(const QWidget* w, std::optional<QVariant> answer = std::nullopt);
  // Closes every dialog and sheet at once, whatever it is doing: a write still out in one is
  // abandoned with it. Only the end of a session (a sign-out, a session the back end ended) does this.
  void closeAll();

  int count() const { return int(m_entries.size()); }
  QWidget* topContent() const;
  // Whether a dialog or sheet lies over w, dimming it with its barrier: w is in a layer of the
  // window below the overlays, or in a dialog with another above it.
  bool covers(const QWidget* w) const;
  // The overlays of w's own window, if it has any.
  static OverlayHost* inWindowOf(const QWidget* w);

 Q_SIGNALS:
  // A dialog or sheet opened or closed.
  void stackChanged();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  friend class OverlayEntry;
  void finish(OverlayEntry* e, const QVariant& result);
  std::vector<QPointer<OverlayEntry>> m_entries;
};

// Closes the dialog or sheet that holds w with result: the content's own ending (its write
// answered, its choice made). While a write in it still runs (a card of it marked as writing), it
// stays open and nothing is answered: the write's outcome is told there.
void closeOverlay(const QWidget* w, QVariant result = {});
// What a close mark or a Cancel does: closes the dialog or sheet that holds w as Esc would (with
// its dismiss answer), unless it is writing.
void dismissOverlay(const QWidget* w);
// The same for a close mark or a Cancel that answers something of its own.
void dismissOverlay(const QWidget* w, QVariant answer);

// The answer of a dialog or sheet shown on the host of context, as T; nothing when it closed without
// one, with one of another kind, or when context has no host (content is then deleted).
template <class T>
QCoro::Task<std::optional<T>> showAppOverlay(QWidget* context, QWidget* content, OverlayOptions options) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) {
    delete content;
    co_return std::nullopt;
  }
  const QVariant v = co_await host->show(content, options);
  if (!v.isValid()) co_return std::nullopt;
  // A caller that takes the answer as it came (a dialog that answers one of several kinds).
  if constexpr (std::is_same_v<T, QVariant>) co_return v;
  if (!v.canConvert<T>()) co_return std::nullopt;
  co_return v.value<T>();
}

template <class T>
QCoro::Task<std::optional<T>> showAppDialog(QWidget* context, QWidget* content, OverlayOptions options = {}) {
  options.sheet = false;
  return showAppOverlay<T>(context, content, options);
}

template <class T>
QCoro::Task<std::optional<T>> showAppSheet(QWidget* context, QWidget* content, OverlayOptions options = {}) {
  options.sheet = true;
  return showAppOverlay<T>(context, content, options);
}
