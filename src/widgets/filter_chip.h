#pragma once
#include <QList>
#include <QScrollArea>
#include <functional>

#include "ui/theme.h"
#include "ui/pressable.h"

class QHBoxLayout;

// How a chip looks in one of its two states. An empty colour function draws nothing.
struct ChipLook {
  std::function<QColor(const AppColors&)> text;
  std::function<QColor(const AppColors&)> fill;
  std::function<QColor(const AppColors&)> border;
  int weight = 500;
};

struct ChipStyle {
  double radius = 8;
  double fontPx = 12;
  int height = 0;        // 0: the text's height and the vertical padding
  int padX = 12;
  int padY = 7;
  ChipLook selected;
  ChipLook normal;
};

// A selectable text chip (a filter choice, a tab). Tapping it emits clicked(); the owner decides
// which chip is selected.
class FilterChip : public Pressable {
  Q_OBJECT
 public:
  FilterChip(const QString& label, ChipStyle style, QWidget* parent = nullptr);

  QString label() const { return m_label; }
  void setLabel(const QString& label);
  bool isSelected() const { return m_selected; }
  void setSelected(bool selected);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QFont labelFont() const;

  QString m_label;
  ChipStyle m_style;
  bool m_selected = false;
};

// A row of chips that scrolls sideways when it is wider than its place; the wheel scrolls it too.
class ChipRow : public QScrollArea {
  Q_OBJECT
 public:
  explicit ChipRow(int spacing = 8, QWidget* parent = nullptr);

  // Replaces the chips; the row takes ownership.
  void setChips(const QList<FilterChip*>& chips);
  QList<FilterChip*> chips() const { return m_chips; }
  // Space around the chips, inside the row (the sides scroll with the chips).
  void setMargins(const QMargins& margins);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void wheelEvent(QWheelEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* m_strip;
  QHBoxLayout* m_layout;
  QList<FilterChip*> m_chips;
};
