/*
 * Builds the small texts and the status chip shown for support tickets, each from plain values
 * with no state kept.
 */
#include "widgets/support/ticket_text.h"

#include "ui/server_text.h"
#include "ui/theme.h"
#include "widgets/kit/chip.h"

namespace TicketText {

QString categoryLabel(const QString& category) {
  if (category.isEmpty()) return QStringLiteral("General");
  // Only the first character is upper-cased and the rest keeps its case: "billing" becomes
  // "Billing", passed through isolatedRun.
  return isolatedRun(category.left(1).toUpper() + category.mid(1));
}

QString ago(const std::optional<QDateTime>& time, const QDateTime& now) {
  if (!time) return {};
  // A future time gives negative seconds, so minutes is below 1 and the text is "just now". 90,000
  // s gives 1,500 minutes, then 25 hours, then "1d ago".
  const qint64 seconds = time->secsTo(now);
  const qint64 minutes = seconds / 60;
  if (minutes < 1) return QStringLiteral("just now");
  if (minutes < 60) return QString::number(minutes) + "m ago";
  const qint64 hours = minutes / 60;
  if (hours < 24) return QString::number(hours) + "h ago";
  return QString::number(hours / 24) + "d ago";
}

// "abcdefgh" gives "#cdefgh".
QString shortId(const QString& id) { return "#" + (id.size() < 6 ? id : id.right(6)); }

Chip* ticketStatusChip(const QString& status, QWidget* parent) {
  if (status == QLatin1String("answered")) return Chip::status("Answered", AppColors::up(), parent);
  if (status == QLatin1String("closed")) return Chip::status("Closed", QColor(0xFF8B95A5u), parent);
  return Chip::status("Open", AppColors::amber(), parent);
}

}  // namespace TicketText
