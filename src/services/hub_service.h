#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/api_call.h"

// The board's status of an idea; the back end sets it, the client only shows it.
enum class IdeaStatus { open, planned, inProgress, done, declined };

// Read and kept, never shown; every new idea is sent as a feature.
enum class IdeaCategory { feature, improvement, bug, other };
// The text sent for a category.
QString ideaCategoryWire(IdeaCategory category);

// One idea on the board. Ideas are values: a changed idea is a new one that replaces the old one
// in a list, matched by id.
struct Idea {
  QString id;
  QString userId;
  QString username;  // empty when the reply names no author
  QString title;
  QString description;
  IdeaCategory category = IdeaCategory::feature;
  IdeaStatus status = IdeaStatus::open;
  // Nothing: the answer gave a count of another kind (drawn "—"); absent is 0.
  std::optional<int> upvotes = 0;
  std::optional<int> downvotes = 0;
  bool hasUpvoted = false;
  bool hasDownvoted = false;
  bool isMine = false;  // the signed-in user wrote it
  std::optional<QString> imageToken;
  std::optional<QString> assetSymbol;
  std::optional<QDateTime> createdAt;  // local time

  static Idea fromJson(const QJsonObject& json);
  // An idea without its id cannot be voted on, edited or told from another: a list leaves it out.
  bool identified() const { return !id.isEmpty(); }
  // The screenshot's download address; none without a token.
  std::optional<QString> imageUrl() const;
  // The same idea with new vote figures, all four given.
  Idea copyWith(std::optional<int> upvotes, std::optional<int> downvotes, bool hasUpvoted, bool hasDownvoted) const;
};

// The first page of the board; "total", "page" and "pages" are read and not kept.
struct IdeaPage {
  JsonRead::Rows<Idea> items;  // with the ideas that could not be read counted
};

// The client of the idea board ("/api/3010"). It keeps no state. Its requests go out with the
// token when there is a session and without one otherwise, and nothing here ever ends the
// session: the back end's answer decides. Each call answers a value or an error text; only the
// writes throw where they may have been carried out: ApiCall::AnswerLost when no answer came,
// ReplyParseError when an accepted answer of a create, update or vote cannot be read.
class HubService {
 public:
  static QString _baseUrl();
  static const QString kNetworkError;
  // What a new idea whose answer never came says where the board read again cannot tell.
  static const QString kMayHavePosted;
  // What a vote whose answer never came says where the board cannot be read again to show it.
  static const QString kVoteMayHaveCounted;
  // What a delete whose answer never came says where the board read again still shows the idea, or
  // cannot be read.
  static const QString kMayHaveDeleted;
  // How many ideas one read brings at the most.
  static constexpr int kPageLimit = 20;

  // The first 20 ideas, sorted by "top" or "new"; search is sent trimmed, only when something is
  // left; mine asks for the user's own ideas only.
  QCoro::Task<ReadPair<IdeaPage>> list(QString sort, QString search, bool mine);
  // Only a given, non-empty image token and asset symbol are sent.
  QCoro::Task<ReadPair<Idea>> create(QString title, QString description, std::optional<QString> imageToken,
                                     std::optional<QString> assetSymbol);
  // Every given image token and asset symbol is sent, an empty one too (it removes the screenshot
  // or the coin); one not given leaves that part unchanged.
  QCoro::Task<ReadPair<Idea>> update(QString id, QString title, QString description,
                                     std::optional<QString> imageToken, std::optional<QString> assetSymbol);
  // true, or false with the error text; ApiCall::AnswerLost when the request left and no answer came.
  QCoro::Task<QPair<bool, std::optional<QString>>> deleteIdea(QString id);
  // Toggles: a second vote on the same side withdraws it, one on the other side moves it.
  QCoro::Task<ReadPair<Idea>> toggleUpvote(QString id);
  QCoro::Task<ReadPair<Idea>> toggleDownvote(QString id);

  // The error text of a refused reply: its "message" (a list joined by line breaks, or a text),
  // else the fallback.
  static QString _err(const HttpResponse& reply, const QString& fallback);
  // The limit of every request; 0 restores 12 s.
  static void setTimeLimitForTests(int ms);

 private:
  static QString ideaPath(const QString& id, const QString& rest = {});
  QCoro::Task<ReadPair<Idea>> writeIdea(ApiRequest request, QString fallback);
};
