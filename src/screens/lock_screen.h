#pragma once
#include <QCoro/QCoroTask>
#include "widgets/common/page.h"

class TextLabel;

// Covers the whole window while the app lock is engaged; a passed biometric prompt opens it.
// It tries once by itself after its first frame, then on each press of "Unlock".
class LockScreen : public Page {
  Q_OBJECT
 public:
  explicit LockScreen(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  class UnlockButton;

  void render();
  QCoro::Task<> _tryUnlock();

  TextLabel* m_message = nullptr;
  UnlockButton* m_button = nullptr;
  bool m_attempting = false;
  bool m_failed = false;
  bool m_firstShow = true;
};
