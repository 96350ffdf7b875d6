#pragma once
#include <QString>
#include <QStringList>

// The preferences store: choices only, never secrets. An INI file in the user's config folder;
// tests point it at a temporary file.
namespace Prefs {
void useFile(const QString& path);  // tests; empty path returns to the user's file
QString getString(const QString& key, const QString& fallback = {});
void setString(const QString& key, const QString& value);
bool getBool(const QString& key, bool fallback = false);
void setBool(const QString& key, bool value);
int getInt(const QString& key, int fallback = 0);
void setInt(const QString& key, int value);
// Whole 64-bit numbers, such as ids from the back end.
qint64 getInt64(const QString& key, qint64 fallback = 0);
void setInt64(const QString& key, qint64 value);
QStringList getStringList(const QString& key);
void setStringList(const QString& key, const QStringList& value);
bool contains(const QString& key);
void remove(const QString& key);
void sync();
}  // namespace Prefs
