/*
 * Builds English month, weekday, date, time and relative-age strings from fixed tables. None of
 * them depend on the system locale. The short names, monthDay, monthDayTime and ago all build on
 * longMonth, twoDigits and hourMinute.
 */
#include "ui/date_text.h"

#include <QDateTime>

#include <QDate>
#include <QTime>

namespace {
// The table is indexed by month - 1, so month 3 reads "March".
const char* const kDateLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
// Monday comes first to match QDate's dayOfWeek, where 1 is Monday, so index dayOfWeek - 1.
const char* const kDateLongWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
}  // namespace

namespace DateText {

// The short names are the first three letters of the long ones ("Jan", "Sep", "Thu").
QString shortMonth(int month) { return longMonth(month).left(3); }
QString longMonth(int month) {
  // Out of range gives an empty string, so shortMonth(13) is empty too.
  if (month < 1 || month > 12) return {};
  return QString::fromLatin1(kDateLongMonths[month - 1]);
}
QString shortWeekday(int dayOfWeek) { return longWeekday(dayOfWeek).left(3); }
QString longWeekday(int dayOfWeek) {
  if (dayOfWeek < 1 || dayOfWeek > 7) return {};
  return QString::fromLatin1(kDateLongWeekdays[dayOfWeek - 1]);
}

QString monthDay(const QDate& date) { return shortMonth(date.month()) + ' ' + QString::number(date.day()); }

// Pads but never cuts: 7 gives "07" and 123 stays "123".
QString twoDigits(int value) { return QString::number(value).rightJustified(2, '0'); }

QString hourMinute(const QTime& time) { return twoDigits(time.hour()) + ':' + twoDigits(time.minute()); }

QString monthDayTime(const QDateTime& time, int currentYear) {
  QString date = monthDay(time.date());
  if (time.date().year() != currentYear) date += ' ' + QString::number(time.date().year());
  return date + ", " + hourMinute(time.time());
}

QString ago(const QDateTime& time, const QDateTime& now, const QString& justNow) {
  // Integer division truncates: 119 s gives 1 minute. A time up to 59 s ahead gives 0, and one
  // further ahead gives a negative count, so both return justNow.
  const qint64 minutes = time.secsTo(now) / 60;
  if (minutes < 1) return justNow;
  if (minutes < 60) return QString::number(minutes) + "m ago";
  const qint64 hours = minutes / 60;
  // For example, 90000 s is 1500 minutes, which is 25 hours, so it falls through to 1 day and
  // reads "1d ago".
  if (hours < 24) return QString::number(hours) + "h ago";
  const qint64 days = hours / 24;
  if (days < 7) return QString::number(days) + "d ago";
  // From a week on, the date and both years are read in local time.
  const QDate d = time.toLocalTime().date();
  QString out = monthDay(d);
  if (d.year() != now.toLocalTime().date().year()) out += ' ' + QString::number(d.year());
  return out;
}

}  // namespace DateText
