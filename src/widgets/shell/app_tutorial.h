#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/soft_shadow.h"

class Button;
class TextLabel;

// One fixed step of the first-run tour: what it says and the tab it shows.
struct AppTutorialStep {
  QString title;
  QString body;
  char16_t icon;
  int tab;
};

// The first-run tour over the whole home shell: twelve steps, each switching the shell to the tab
// it explains, in a card at the bottom right. The dimmed cover takes every pointer event so the
// shell cannot be used meanwhile (its keyboard shortcuts still work). The keyboard stays in the
// card: Tab and Shift+Tab go between its two buttons, Enter or Space presses the focused one and
// Esc skips. Skip and Finish both run the finish action; the shell decides what is remembered.
class AppTutorial : public QWidget {
  Q_OBJECT
 public:
  AppTutorial(std::function<void(int)> onTab, std::function<void()> onFinish, QWidget* parent = nullptr);
  ~AppTutorial() override;

  static const QList<AppTutorialStep>& steps();
  // The card's width for a window width: the width less 32, kept between 260 and 360.
  static int cardWidthFor(int windowWidth);

  int step() const { return m_step; }
  QWidget* card() const { return m_card; }
  // Next on steps 1 to 11 (shows the next step's tab, then the step); Finish on the last.
  void _next();
  // Whether a key now reaches the card's buttons and Esc: only once the tour has been in sight for
  // a moment, so that a key meant for the screen before it (an Enter that ended a sign-in, typed
  // as the tour came up) presses nothing here. A key held down (its repeats) never does.
  bool takesKeys() const;
  static constexpr int kKeyDelayMs = 400;
  // Tests lengthen or shorten that moment (0 puts the default back).
  static void setKeyDelayForTests(int ms);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool focusNextPrevChild(bool next) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void render();
  void place();
  // The focus into the card, on Next (or where it stood in the card).
  void takeFocus();

  std::function<void(int)> m_onTab;
  std::function<void()> m_onFinish;
  int m_step = 0;
  QWidget* m_card;
  TextLabel* m_icon;
  TextLabel* m_title;
  TextLabel* m_counter;
  TextLabel* m_body;
  Button* m_skip;
  Button* m_next;
  SoftShadow m_shadow;
  QElapsedTimer m_shown;  // since the tour came into sight
  // Ended with the tour: its card is taken apart after it, and the focus moves meanwhile.
  QMetaObject::Connection m_focusWatch;
};
