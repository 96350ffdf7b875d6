#pragma once
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

// What one question brought back: an answer, an error text, or neither (an accepted reply without
// an answer).
struct AiReply {
  std::optional<QString> answer;
  std::optional<QString> error;
  // Asking the same question again may answer: false when the back end refused the question
  // itself (too long, malformed), which it would refuse again.
  bool retryable = true;
};

// The assistant service (3012). Each question goes alone; the client keeps no history.
class AiService {
 public:
  static constexpr int kTimeLimitMs = 30000;
  static inline const QString kUnavailable = QStringLiteral("The AI assistant is unavailable.");
  static inline const QString kUnreachable = QStringLiteral("Could not connect to the AI assistant.");

  // Without a session nothing is sent. The body is read as JSON before the status is looked at, so
  // a refusal whose body is not JSON (a proxy's HTML page) counts as not reaching the assistant.
  QCoro::Task<AiReply> ask(QString question);

  // Tests: a shorter time limit; 0 puts kTimeLimitMs back.
  static void setTimeLimitForTests(int ms);
};
