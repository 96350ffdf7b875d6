#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <algorithm>
#include <functional>

#include "ui/anim.h"
#include "ui/pressable.h"

// One row of the source menu; an empty value draws the divider.
struct SourceMenuRow {
  QString value;
  char16_t icon = 0;
  QString label;
  QString second;
  bool badge = false;
};

// The dashboard's source pill: an icon, the source's name, a dim second text and an arrow that
// turns while the menu is open, when the pill also takes an accent tint.
class DashboardSourcePill : public Pressable {
  Q_OBJECT
 public:
  explicit DashboardSourcePill(QWidget* parent = nullptr);
  void setSource(char16_t icon, const QString& label, const QString& second);
  void setOpen(bool open);
  QString label() const { return m_label; }
  QString second() const { return m_second; }
  char16_t icon() const { return m_icon; }
  // The click being delivered came from Enter, Return or Space, not from the mouse.
  bool clickedByKey() const { return m_byKey; }
  // Progress of the icon swap and of the text cross-fade, 1 when at rest.
  double iconSwap() const { return m_iconSwap.value(); }
  double textFade() const { return m_textFade.value(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;

 private:
  bool m_byKey = false;
  char16_t m_icon = 0;
  QString m_label, m_second;
  bool m_open = false;
  double m_openT = 0;
  QVariantAnimation m_anim;
  char16_t m_prevIcon = 0;  // the icon scaling away while m_iconSwap runs
  QString m_prevLabel, m_prevSecond;  // the texts fading out while m_textFade runs
  Anim m_iconSwap;
  Anim m_textFade;
};

// The display-currency switch: a swap icon and the current code; dimmed when only one currency is
// available, when a press reads the rates again rather than switching.
class DashboardCurrencyToggle : public Pressable {
  Q_OBJECT
 public:
  explicit DashboardCurrencyToggle(QWidget* parent = nullptr);
  QString code() const;
  bool canSwitch() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool m_reading = false;  // a press's read of the rates is out
};

// The floating source menu: 240 wide, the rows growing in from the top, each row fading and
// rising in after its own delay. A tap on a row reports its value. It takes the keyboard while it
// shows: the arrows (and Home, End) move the current row, Enter, Return or Space pick it.
class DashboardSourceMenu : public QWidget {
  Q_OBJECT
 public:
  explicit DashboardSourceMenu(QWidget* parent = nullptr);
  void setRows(QList<SourceMenuRow> rows, const QString& selected);
  const QList<SourceMenuRow>& rows() const { return m_rows; }
  // Starts the entrance (from nothing).
  void play();
  int fullHeight() const;
  // The row under a point of the menu, or -1.
  int rowAt(QPoint p) const;
  QRect rowRect(int index) const;
  std::function<void(const QString&)> onPick;
  // A press anywhere else in the window while the menu shows (a control included, which still
  // gets its press); presses on the anchor (the pill, which toggles the menu itself) do not count.
  std::function<void()> onOutsidePress;
  void setAnchor(QWidget* anchor) { m_anchor = anchor; }
  // The most the menu may take, its shadow included; a taller list scrolls inside it.
  void setMaxHeight(int px);
  int scrollOffset() const { return m_offset; }
  int maxScroll() const;
  // Takes the keyboard focus with the selected row current; `markNow` shows the current row at
  // once (opened from the keyboard), otherwise from the first arrow key on.
  void takeKeyboard(bool markNow);
  // The row the keyboard is on, or -1; and whether it is marked as such.
  int currentRow() const { return m_hover; }
  bool keyboardMarked() const { return m_keyboard; }

  // The entrance at a moment: the height factor, the opacity and one row's progress.
  static double heightAt(int ms);
  static double opacityAt(int ms);
  static double rowAt(int ms, int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void applyHeight();
  // The next row that can be picked from `from` in direction `step` (dividers skipped), or `from`.
  int stepRow(int from, int step) const;
  void makeCurrent(int row);
  int boxHeight() const { return std::max(0, height() - kShadowRoom); }
  static constexpr int kShadowRoom = 16;

  QList<SourceMenuRow> m_rows;
  QPointer<QWidget> m_anchor;
  int m_maxHeight = QWIDGETSIZE_MAX;
  int m_offset = 0;
  QString m_selected;
  int m_hover = -1;        // the row under the mouse, or the keyboard's current row
  bool m_keyboard = false;  // m_hover is the keyboard's: it is drawn with the focus mark
  int m_ms = 1000;
  QVariantAnimation m_anim;
};
