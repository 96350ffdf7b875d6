#pragma once
#include <QDateTime>
#include <QString>
#include <optional>

class Chip;
class QWidget;

// The texts and the status pill that the support list and a ticket's page share.
namespace TicketText {
// "General" for an empty key; any other key with its first character in upper case.
QString categoryLabel(const QString& category);
// How long ago `time` was at `now`, in whole units cut towards zero: "just now" under a minute
// (a future time too), then "5m ago", "3h ago", "12d ago" (days without end); "" for no time.
QString ago(const std::optional<QDateTime>& time, const QDateTime& now);
// "#" and the id's last 6 characters, or the whole id when it is shorter.
QString shortId(const QString& id);
// The status pill: "Answered" in the up colour, "Closed" in grey, anything else "Open" in amber.
Chip* ticketStatusChip(const QString& status, QWidget* parent = nullptr);
}  // namespace TicketText
