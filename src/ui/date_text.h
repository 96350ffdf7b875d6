#pragma once
#include <QString>

class QDate;
class QTime;
class QDateTime;

// The English date and time words every screen shows, whatever the system's language: charts,
// lists and calendars read the same on every machine.
namespace DateText {
// month 1..12: "Jan" … "Dec" and "January" … "December".
QString shortMonth(int month);
QString longMonth(int month);
// dayOfWeek as QDate counts it, 1 (Monday) .. 7 (Sunday): "Mon" … "Sun" and "Monday" … "Sunday".
QString shortWeekday(int dayOfWeek);
QString longWeekday(int dayOfWeek);
// "Jan 5".
QString monthDay(const QDate& date);
// A part of a date or a time in two digits: "07".
QString twoDigits(int value);
// "09:05", on the 24-hour clock.
QString hourMinute(const QTime& time);
// "Mar 7, 09:05" in currentYear, else "Dec 30 2025, 23:41".
QString monthDayTime(const QDateTime& time, int currentYear);
// The age of time at now in whole units: justNow under a minute (a time ahead of now too), then
// "5m ago", "3h ago", "6d ago", and from a week "Mar 5", with " 2025" when the year is not now's.
QString ago(const QDateTime& time, const QDateTime& now, const QString& justNow);
}  // namespace DateText
