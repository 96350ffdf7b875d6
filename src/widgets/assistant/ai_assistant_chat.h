#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/ai_service.h"

class Button;
class QPlainTextEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class Spinner;
class TextLabel;
class SpeechRecognizer;
struct SpeechResult;

// The assistant panel that the home shell shows and hides with its "Ask Tavlen" button: a raised
// panel 440 pixels high whose width the shell gives. One question at a time goes to the assistant;
// the conversation lives as long as the panel. Questions may be spoken through the shared speech
// recognizer; closing the panel ends a listening session it started.
class AiAssistantChat : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 440;
  static constexpr int kBubbleMaxWidth = 420;
  static constexpr int kHintTickMs = 75;
  static constexpr int kHintHoldTicks = 14;
  static inline const QString kMicRefused = QStringLiteral("Please allow microphone access for Tavlen, then try again.");
  static inline const QString kMicFailed = QStringLiteral("Microphone is unavailable.");
  // This installation has no speech engine: asking for microphone access would not help.
  static inline const QString kSpeechMissing = QStringLiteral("Speech input is unavailable.");
  static inline const QString kNoAnswer = QStringLiteral("No answer received.");
  static inline const QString kFieldHint = QStringLiteral("Ask a Tavlen question...");
  static const QStringList& samples();

  explicit AiAssistantChat(std::function<void()> onClose, QWidget* parent = nullptr);
  ~AiAssistantChat() override;

  QSize sizeHint() const override { return QSize(360, kHeight); }

  // What the conversation holds, oldest first: (the user wrote it, text).
  struct Entry {
    bool fromUser;
    QString text;
    bool failed = false;  // the assistant's entry is a failure (no answer), shown with Retry if retryable
  };
  const QList<Entry>& entries() const { return m_entries; }
  bool busy() const { return m_busy; }
  bool listening() const { return m_listening; }
  QString micError() const { return m_micError; }
  // The sample-question animation's step, as its timer runs it.
  void hintTick();
  QString hintShown() const { return m_hintShown; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void send();
  QCoro::Task<> doSend(QString question);
  void toggleListening();
  QCoro::Task<> doToggleListening();
  void onSpeechResult(const SpeechResult& result);
  // failedQuestion: the entry tells that this question got no answer; its Retry asks it again,
  // unless the failure is not one asking again could mend.
  void addEntry(bool fromUser, const QString& text, std::optional<QString> failedQuestion = std::nullopt,
                bool retryable = true);
  void render();
  void fitFieldHeight();
  // The hint types only while it shows: the panel on screen and the field empty.
  void wakeHint();

  std::function<void()> m_onClose;
  AiService m_service;
  QList<Entry> m_entries;
  bool m_busy = false;
  bool m_listening = false;
  bool m_micStarting = false;
  bool m_usedRecognizer = false;
  QString m_micError;

  QTimer* m_hintTimer = nullptr;
  int m_sampleIndex = 0;
  QString m_hintShown;
  bool m_deleting = false;
  int m_pause = 0;

  TextLabel* m_empty = nullptr;
  QScrollArea* m_scroll = nullptr;
  QVBoxLayout* m_list = nullptr;
  Spinner* m_spinner = nullptr;
  QWidget* m_fieldBox = nullptr;
  QPlainTextEdit* m_field = nullptr;
  Button* m_mic = nullptr;
  Button* m_send = nullptr;
  TextLabel* m_error = nullptr;
};
