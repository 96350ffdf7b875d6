#pragma once
#include <QString>
#include <QStringList>

// What the user typed, as it may leave the program, and the lengths the back end accepts.
namespace UserText {

// The longest texts the back end takes, in UTF-16 units as it counts them.
inline constexpr int kTicketSubjectMax = 200;
inline constexpr int kTicketMessageMax = 5000;  // a ticket's first message and every reply
inline constexpr int kIdeaTitleMax = 140;
inline constexpr int kIdeaTextMax = 4000;
inline constexpr int kAssistantQuestionMax = 4000;
// Sign-in: the longest e-mail address there can be (a user name is shorter still), and the longest
// password an account can have.
inline constexpr int kSignInNameMax = 254;
inline constexpr int kPasswordMax = 128;

// The text without control characters other than line breaks and tabs (a carriage return, alone
// or before a line feed, is one line break) and without halves of characters cut apart. Every
// sender of free text passes what it sends through this first: a pasted control character is
// never meant, and the back end may refuse it or store it for others to see.
QString sendable(const QString& text);

// A text in the form in which what was sent and what is read back compare. What the user typed
// goes out as typed (sendable), direction controls included, but the readers clean server text
// (withoutBidiControls), so a check of what was written (a lost write's confirming read, a chat's
// echo) compares both sides after the same cleaning: sendable, then withoutBidiControls, then
// trimmed (a back end that trims may cut blanks the cleaning bared).
QString comparable(const QString& text);
// Whether a text read back is the one that was sent, each through comparable.
bool sameText(const QString& sent, const QString& readBack);
// The same for lists: as many texts, in the same order, each the same.
bool sameTexts(const QStringList& sent, const QStringList& readBack);

}  // namespace UserText
