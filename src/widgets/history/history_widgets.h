#pragma once
#include <QStringList>
#include <QColor>
#include <functional>
#include <optional>


#include "ui/pressable.h"

class Button;
class Chip;
class QHBoxLayout;
class QPainter;
class TextLabel;
struct AppColors;
struct PositionHistoryEntry;

// Pieces the trade-review views share.
namespace HistoryWidgets {

TextLabel* text(const QString& text, double px, int weight, double alpha, QWidget* parent);
// The "Retry" text action with its refresh icon.
Button* retry(const char* name, std::function<void()> action, QWidget* parent);
// The first four journal tags as small accent chips, left-aligned.
QHBoxLayout* tagChips(const QStringList& tags, const char* name, QWidget* parent);
// A position's side as a "LONG" or "SHORT" status chip, at least as wide as the other one, so the
// symbols beside a list of them line up.
Chip* sideBadge(bool isLong, const char* name, QWidget* parent);
// A position's title row: its symbol in bold and its leverage ("10x") when it has one. The caller
// adds what follows.
QHBoxLayout* positionTitle(const PositionHistoryEntry& e, double px, const char* symbolName, QWidget* parent);
// The colour of a net result: up from 0, down below, and neither for one the answer lacked.
QColor resultColor(std::optional<double> net, const AppColors& c);
// The drag handle centred at the top of a bottom sheet.
void paintSheetHandle(QPainter& p, const QWidget* sheet);

// A rounded card that is also a button (a position tile).
class Tile : public Pressable {
 public:
  using ColorFn = std::function<QColor(const AppColors&)>;
  Tile(ColorFn fill, ColorFn border, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // A tile kept across a change of what it shows (a position that closed) takes the new border.
  void setBorder(ColorFn border);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ColorFn m_fill;
  ColorFn m_border;
};

}  // namespace HistoryWidgets
