#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

// Whether the account's Telegram chat is linked.
struct TelegramLinkStatus {
  QString status = QStringLiteral("unlinked");  // "linked", "unlinked" or another word
  std::optional<QString> telegramUsername;      // without the at sign
  std::optional<QDateTime> linkedAt;            // local time; held, not shown

  bool isLinked() const { return status == QLatin1String("linked"); }
  // Throws ReplyParseError when "status" or "telegramUsername" is present but not text.
  static TelegramLinkStatus fromJson(const QJsonObject& json);
  // A link just removed.
  static TelegramLinkStatus unlinked() { return {}; }
};

// A started link: the address that opens the bot with a one-time start code.
struct TelegramLinkRequest {
  QString deepLink;
  static TelegramLinkRequest fromJson(const QJsonObject& json);
};

// Whether a WhatsApp number is linked.
struct WhatsAppLinkStatus {
  QString status = QStringLiteral("unlinked");
  std::optional<QString> phoneNumber;

  bool isLinked() const { return status == QLatin1String("linked"); }
  static WhatsAppLinkStatus fromJson(const QJsonObject& json);
  static WhatsAppLinkStatus unlinked() { return {}; }
};

// A one-time code the user sends as "/link CODE" to the service's WhatsApp number.
struct WhatsAppLinkRequest {
  QString code;
  // The back end's own words on where to send the code: the only place the service's number is
  // given, so the dialog shows it (empty when the reply has none).
  QString instruction;
  static WhatsAppLinkRequest fromJson(const QJsonObject& json);
};

// The messenger links of the account (service 3007). Requests carry only the bearer header and
// end after 12 s; without a token nothing is sent. The reads answer nothing on any failure.
class TelegramService {
 public:
  static constexpr int kTimeLimitMs = 12000;
  QCoro::Task<std::optional<TelegramLinkStatus>> status();
  QCoro::Task<std::optional<TelegramLinkRequest>> generateLink();
  // Nothing on success, else the text to show.
  // Throws ApiCall::AnswerLost when the request left and no answer came.
  QCoro::Task<std::optional<QString>> unlink();
};

class WhatsAppService {
 public:
  static constexpr int kTimeLimitMs = 12000;
  QCoro::Task<std::optional<WhatsAppLinkStatus>> status();
  QCoro::Task<std::optional<WhatsAppLinkRequest>> generateLink();
  // Throws ApiCall::AnswerLost when the request left and no answer came.
  QCoro::Task<std::optional<QString>> unlink();
};
