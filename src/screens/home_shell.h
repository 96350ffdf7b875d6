#pragma once
#include <QPixmap>
#include <QPointer>
#include "widgets/common/page.h"

#include <QCoro/QCoroTask>

#include "widgets/assistant/ai_assistant_chat.h"
#include "widgets/shell/app_tutorial.h"

class Anim;
class AppDock;
class FadeSlideIn;
class QStackedWidget;

// The signed-in main window: nine tab screens of which one shows, each built on its first visit and
// kept alive after; the floating dock; the "Ask Tavlen" button with the assistant panel; Ctrl/Meta+K
// for the command palette and Meta+1…9 for the tabs; and the first-run tour, once per user.
class HomeShell : public Page {
  Q_OBJECT
 public:
  static constexpr int kTabCount = 9;

  explicit HomeShell(int tab, QWidget* parent = nullptr);
  ~HomeShell() override;

  // The shell that holds w, or null when w is not inside one.
  static HomeShell* of(const QWidget* w);

  int tab() const { return m_index; }
  // Shows tab i (0 Dashboard … 8 News) with the tab transition; nothing when it already shows.
  void select(int i);

  // The screen of a tab, or null while that tab was never shown.
  QWidget* page(int tab) const;
  AppDock* dock() const { return m_dock; }
  bool assistantOpen() const { return m_panel != nullptr; }
  void toggleAssistant();
  AiAssistantChat* assistantPanel() const { return m_panel; }
  AppTutorial* tutorial() const { return m_tutorial; }
  // The top edge of what floats over the bottom of the tabs (the dock, the assistant button).
  int floatingTop() const;
  // Whether the tab transition is playing (it starts at its end, so the first tab shows at once).
  bool transitionRunning() const;

  void _openPalette();
  QCoro::Task<> _maybeShowTutorial();
  QCoro::Task<> _finishTutorial();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  friend class TabTransitionCover;
  QCoro::Task<> runPalette();
  void _buildPage();
  void startTransition();
  void layoutChildren();

  int m_index;
  QStackedWidget* m_stack;
  QWidget* m_pages[kTabCount] = {};
  QWidget* m_cover;
  Anim* m_tabTransition;
  QPixmap m_incoming;
  int m_incomingHeader = 0;  // the bottom of its header, which the transition shows at once
  AppDock* m_dock;
  FadeSlideIn* m_dockEntrance;
  QWidget* m_dockShadow;
  QWidget* m_assistantButton;
  QPointer<AiAssistantChat> m_panel;
  QPointer<AppTutorial> m_tutorial;
  bool m_paletteOpen = false;
  bool m_finishingTutorial = false;
  bool m_focused = false;
  bool m_shown = false;
};
