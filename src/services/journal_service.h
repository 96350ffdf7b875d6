#pragma once
#include <QJsonObject>
#include <QMap>
#include <QUrl>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

// The note and tags of one trade. The trade's id is the key of the journal map, not a member.
struct JournalEntry {
  QString note;
  QStringList tags;  // in the order stored

  // No text in the note once trimmed and no tags: stands for no journal at all.
  bool isEmpty() const { return note.trimmed().isEmpty() && tags.isEmpty(); }
  // "note" as its text form ("" when missing), "tags" a list of text forms (missing: empty).
  // "tags" of any other kind throws ReplyParseError.
  static JournalEntry fromJson(const QJsonObject& json);
  bool operator==(const JournalEntry&) const = default;
};

// Trade id → entry, as one connection's journal is read.
using JournalMap = QMap<QString, JournalEntry>;

// The trade journal on the exchange service ("/api/3006"). A missing session, a refused status, a
// failed connection or an unreadable reply give an empty map or nothing; only a save whose answer
// was lost or cannot be read throws (ApiCall::AnswerLost), since the entry may then be stored.
class JournalService {
 public:
  static QString _baseUrl();

  // GET ".../connections/<id>/journal". An entry that cannot be read is skipped.
  QCoro::Task<JournalMap> list(QString connectionId);
  // The same read, telling a journal that could not be read (nothing) from an empty one.
  QCoro::Task<std::optional<JournalMap>> read(QString connectionId);
  // PUT ".../connections/<id>/journal" {"tradeId", "note", "tags"}: creates, replaces and (with
  // an empty note and no tags) clears one trade's entry. The stored entry, or nothing; an accepted
  // answer that cannot be read throws ApiCall::AnswerLost, as a lost one does.
  QCoro::Task<std::optional<JournalEntry>> save(QString connectionId, QString tradeId, QString note, QStringList tags);

  // The journal address of a connection; the id is one path segment whatever it holds.
  static QUrl _journalUrl(const QString& connectionId);
};
