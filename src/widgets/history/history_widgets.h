#pragma once
#include <QPointer>
#include <QStringList>
#include <functional>

#include <QCoro/QCoroTask>

#include "ui/pressable.h"

class Button;
class QHBoxLayout;
class TextLabel;
struct AppColors;

// Pieces the trade-review views share.
namespace HistoryWidgets {

TextLabel* text(const QString& text, double px, int weight, double alpha, QWidget* parent);
// The "Retry" text action with its refresh icon.
Button* retry(const char* name, std::function<void()> action, QWidget* parent);
// The first four journal tags as small accent chips, left-aligned.
QHBoxLayout* tagChips(const QStringList& tags, const char* name, QWidget* parent);

// Starts a task of a widget without waiting for it; it does not start once the widget is gone,
// and nothing it throws escapes.
template <class W, class F>
void detach(W* widget, F task) {
  [](QPointer<W> self, F run) -> QCoro::Task<> {
    try {
      if (self) co_await run(self.data());
    } catch (...) {
    }
  }(widget, std::move(task));
}

// A rounded card that is also a button (a position tile).
class Tile : public Pressable {
 public:
  using ColorFn = std::function<QColor(const AppColors&)>;
  Tile(ColorFn fill, ColorFn border, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ColorFn m_fill;
  ColorFn m_border;
};

}  // namespace HistoryWidgets
