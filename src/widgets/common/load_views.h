#pragma once
#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/load_state.h"

class Button;
class QStackedLayout;
class TextLabel;

// The stand-ins a loading view shows in place of its content: a centred spinner while it loads,
// and a failure's text with a "Retry" action.
namespace LoadViews {

// A spinner centred across the view, inside the margins.
QWidget* spinner(QWidget* parent, const QMargins& margins, int diameter = 36, double stroke = 4.0);

struct Failure {
  QWidget* view;
  TextLabel* text;  // the failure's text goes here (plain text, centred, wrapped)
  Button* retry;    // "Retry" with a refresh icon, in the accent
};
// An optional icon over the text and the Retry action; objects are named prefix + "Error" and
// prefix + "Retry".
Failure failure(QWidget* parent, std::optional<char16_t> icon, const QMargins& margins, const QString& prefix,
                std::function<void()> retry);

// One quiet line over figures kept from before, when reading them again failed: a cloud-off mark,
// the text and Retry. Objects are named prefix + "Stale", prefix + "StaleText" and
// prefix + "StaleRetry". Hidden until the owner shows it.
struct StaleLine {
  QWidget* view;
  TextLabel* text;
  Button* retry;
};
// When the line is hidden while it holds the keyboard (its Retry pressed, the read answered), the
// focus goes on to the first control under it inside parent, else to parent itself
// (FocusHandOn::past): the keyboard stays with the figures the line stood over.
StaleLine staleLine(QWidget* parent, const QString& prefix, std::function<void()> retry);
// Shows the stale line with the failure's text while the state is stale, hides it otherwise.
void showStale(QWidget* line, TextLabel* text, bool stale, const QString& error);
template <class T>
void showStale(QWidget* line, TextLabel* text, const LoadState<T>& state) {
  showStale(line, text, state.isStale(), state.error());
}

// What a list says of the rows its answer sent that could not be read (not an object, a member of
// the wrong kind, without what identifies it): "1 position could not be read." in the list's own
// noun, singular and plural; empty for none.
QString leftOutText(int count, const QString& one = QStringLiteral("row"),
                    const QString& many = QStringLiteral("rows"));
// The quiet line a list shows beside the rows it kept, saying how many it could not read: a warning
// mark and the text, hidden while none was left out. Objects are named prefix + "LeftOut" and
// prefix + "LeftOutText".
struct LeftOutLine {
  QWidget* view = nullptr;
  TextLabel* text = nullptr;
  // Shows the line for count rows left out (hidden for none).
  void show(int count, const QString& one = QStringLiteral("row"), const QString& many = QStringLiteral("rows")) const;
};
LeftOutLine leftOutLine(QWidget* parent, const QString& prefix);

}  // namespace LoadViews

// A view of data read from the back end, drawn from its LoadState: the spinner while the first
// load runs, the failure's text with Retry when nothing has loaded, the content once something
// has (kept through a quiet reload). Over content kept from before a read that failed (the state
// is stale) it draws the stale line with Retry above the content, so a view whose refresh fails
// says so without a line of its own; a view that places such a line itself turns this one off. The owner draws the content from the value before it calls
// show. Its height is the content's, and while a stand-in shows at least the stand-in's: a card
// keeps its height from loading to loaded, and a short list is not stretched to the failure's.
class LoadPane : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    QMargins margins{0, 24, 0, 24};
    std::optional<char16_t> icon;
    QString prefix;  // names the failure's text and Retry: prefix + "Error", prefix + "Retry"
    int spinnerDiameter = 36;  // a small card takes a smaller spinner
    double spinnerStroke = 4.0;
    // What the stale line says; empty: the failure's text, then that the figures are from before.
    // Its parts are named prefix + "Stale", prefix + "StaleText" and prefix + "StaleRetry".
    QString staleText;
    bool staleLine = true;  // false where the view draws a stale line of its own
  };
  static inline const QString kFromBefore = QStringLiteral("The figures shown are from before.");
  LoadPane(QWidget* content, std::function<void()> retry, const Look& look, QWidget* parent = nullptr);

  template <class T>
  void show(const LoadState<T>& state) {
    showPhase(state.hasValue(), state.isFailed(), state.error());
  }
  // The same with the pane's own failure text (the read's own words shown elsewhere, or nowhere).
  template <class T>
  void show(const LoadState<T>& state, const QString& failure) {
    showPhase(state.hasValue(), state.isFailed(), failure);
  }
  // A pane over reads made together (a summary drawn from several slices): the content once any
  // of them has a value, the first one's failure once all have failed with none, else the spinner.
  template <class T, class U, class... More>
  void show(const LoadState<T>& first, const LoadState<U>& second, const LoadState<More>&... more) {
    const bool hasValue = first.hasValue() || second.hasValue() || (more.hasValue() || ...);
    const bool failed = first.isFailed() && second.isFailed() && (more.isFailed() && ...);
    showPhase(hasValue, failed, first.error());
  }
  // The same from the three facts: whether a value is there to draw, whether the last load failed
  // and its text.
  void showPhase(bool hasValue, bool failed, const QString& error);

  QWidget* content() const { return m_content; }
  bool showsContent() const;
  bool showsFailure() const;
  bool showsSpinner() const;
  LoadViews::Failure failureView() const { return m_failure; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 private:
  // The pages whose heights count: the content, and the stand-in shown over it.
  QList<QWidget*> measured() const;
  // The stale line shows over the content: its height and the gap under it, at a width if given.
  bool lineShown() const;
  int lineHeight(std::optional<int> width) const;
  static constexpr int kLineGap = 8;

  QStackedLayout* m_stack;
  QWidget* m_spinner;
  LoadViews::Failure m_failure;
  QWidget* m_content;
  // The stack's content page: the content, under the stale line where the pane has one.
  QWidget* m_page;
  std::optional<LoadViews::StaleLine> m_stale;
  QString m_staleText;
};

// The end of a paged list: "Load more" while further pages exist (busy while one is read) and,
// when reading one failed, in its place a line that says so with Retry; the rows above stay as they
// are, so a failure never reads as the end of the list. Named prefix + "LoadMore"; the line's
// parts prefix + "MoreStale", prefix + "MoreStaleText" and prefix + "MoreStaleRetry". Both
// actions run more.
class LoadMoreRow : public QWidget {
  Q_OBJECT
 public:
  LoadMoreRow(const QString& prefix, std::function<void()> more, QWidget* parent = nullptr);
  // more: further pages exist (else the row hides); busy: one is being read; failed: the text of
  // the last read's failure, which shows in place of the button.
  void showState(bool more, bool busy, const std::optional<QString>& failed);
  // The same from the list's state: its further page being read, or the failure of the last one.
  template <class T>
  void showState(bool more, const LoadState<T>& list) {
    showState(more, list.isReadingMore(), list.moreError());
  }
  Button* button() const { return m_button; }

 private:
  Button* m_button;
  LoadViews::StaleLine m_line;
};
