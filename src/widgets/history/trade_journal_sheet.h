#pragma once
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/journal_service.h"
#include "widgets/common/surface_card.h"

class Button;
class ChipRow;
class QLineEdit;
class QPlainTextEdit;
class TextLabel;
class WrapRow;
class WriteFlow;

// The rules of a trade's journal.
namespace TradeJournal {
inline const QStringList kSuggestedTags{"breakout", "reversal", "trend", "scalp", "swing", "news",
                                        "plan",     "fomo",     "revenge", "early", "late"};
constexpr int kMaxTags = 12;
constexpr int kMaxTagUnits = 24;   // UTF-16 code units
constexpr int kMaxNoteChars = 2000;  // user-perceived characters

// The tag as stored (trimmed, lower case), or nothing when the rules refuse it: empty, longer
// than 24 units, already among `tags`, or `tags` full.
std::optional<QString> acceptTag(const QString& text, const QStringList& tags);
// The number of user-perceived characters (grapheme clusters).
int perceivedLength(const QString& text);
// The text cut to at most `max` user-perceived characters, never inside one.
QString cutToPerceived(const QString& text, int max);
}  // namespace TradeJournal

// The sheet in which the user writes one trade's note and tags and saves them. It closes with
// the saved entry; any other way of closing it keeps nothing.
class TradeJournalSheet : public SurfaceCard {
  Q_OBJECT
 public:
  TradeJournalSheet(QString connectionId, std::optional<JournalEntry> entry, QString symbol, QString tradeId,
                    std::optional<double> net, QWidget* parent = nullptr);

  // Adds a tag by the rules; a refused one changes nothing.
  void addTag(const QString& text);
  void removeTag(const QString& tag);
  QStringList tags() const { return m_tags; }
  QStringList suggestions() const;
  bool isBusy() const;
  QPlainTextEdit* noteEdit() const { return m_note; }
  QLineEdit* tagEdit() const { return m_tagEdit; }
  Button* saveButton() const { return m_save; }
  QString counterText() const;
  // Saves and, on success, closes the sheet with the stored entry. Presses while one save runs
  // are ignored.
  QCoro::Task<> _save();
  // What a save whose answer was lost says when the journal read back cannot tell.
  static inline const QString kMayHaveSaved =
      QStringLiteral("The journal entry may have been saved. Press Save again to be sure.");

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  // Whether the journal read back holds this note and these tags for the trade (a cleared entry:
  // none); nothing when it cannot be read.
  static QCoro::Task<std::optional<bool>> _landed(QString connectionId, QString tradeId, QString note,
                                                  QStringList tags);
  void renderTags();
  void noteChanged();
  void fitNoteHeight();

  QString m_connectionId;
  QString m_tradeId;
  QStringList m_tags;
  WriteFlow* m_writes = nullptr;
  QPlainTextEdit* m_note = nullptr;
  TextLabel* m_counter = nullptr;
  ChipRow* m_tagRow = nullptr;
  WrapRow* m_suggestRow = nullptr;
  QLineEdit* m_tagEdit = nullptr;
  Button* m_save = nullptr;
};

// Opens the journal sheet of one trade; completes with the saved entry, or nothing when the
// sheet was closed without a successful save.
QCoro::Task<std::optional<JournalEntry>> showTradeJournalSheet(QWidget* context, QString connectionId,
                                                               std::optional<JournalEntry> entry, QString symbol,
                                                               QString tradeId, std::optional<double> net);

Q_DECLARE_METATYPE(JournalEntry)
