#pragma once
#include <QWidget>
#include <functional>

// The assistant panel that the home shell shows and hides with its "Ask Tavlen" button: a raised
// panel 440 pixels high whose width the shell gives. It closes through the action it is given.
// For now it is the frame only (header, close button, introduction); asking arrives with the
// assistant's own build and the panel says so.
class AiAssistantChat : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 440;

  explicit AiAssistantChat(std::function<void()> onClose, QWidget* parent = nullptr);

  QSize sizeHint() const override { return QSize(360, kHeight); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> m_onClose;
};
