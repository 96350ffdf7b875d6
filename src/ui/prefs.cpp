/*
 * Holds one preferences store, created on first use as the user's INI file, which every getter and
 * setter reaches through store(); useFile swaps it for another file after flushing the old one.
 * Readers turn an absent key, or a value that does not parse as the asked kind, into the caller's
 * fallback.
 */
#include "ui/prefs.h"

#include <QSettings>
#include <memory>

namespace {
// Hands back the owning pointer itself, so useFile can replace the store that later calls then
// use.
std::unique_ptr<QSettings>& store() {
  static std::unique_ptr<QSettings> s;
  if (!s) s = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Tavlen");
  return s;
}
}  // namespace

namespace Prefs {
void useFile(const QString& path) {
  // Writes still pending in the old store reach its file before it is destroyed.
  if (store()) store()->sync();
  if (path.isEmpty())
    store() = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Tavlen");
  else
    store() = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString getString(const QString& key, const QString& fallback) {
  const QVariant v = store()->value(key);
  return v.isValid() ? v.toString() : fallback;
}
void setString(const QString& key, const QString& value) { store()->setValue(key, value); }

bool getBool(const QString& key, bool fallback) {
  const QVariant v = store()->value(key);
  if (!v.isValid()) return fallback;
  // INI files hand booleans back as text.
  const QString t = v.toString();
  // Any other text, such as "1" or "yes", gives the fallback.
  if (t == "true") return true;
  if (t == "false") return false;
  return fallback;
}
void setBool(const QString& key, bool value) { store()->setValue(key, value ? "true" : "false"); }

int getInt(const QString& key, int fallback) {
  bool ok = false;
  // An absent key or text such as "abc" fails the conversion, leaving ok false and giving the
  // fallback.
  const int n = store()->value(key).toInt(&ok);
  return ok ? n : fallback;
}
void setInt(const QString& key, int value) { store()->setValue(key, value); }

qint64 getInt64(const QString& key, qint64 fallback) {
  bool ok = false;
  const qint64 n = store()->value(key).toLongLong(&ok);
  return ok ? n : fallback;
}
void setInt64(const QString& key, qint64 value) { store()->setValue(key, value); }

QStringList getStringList(const QString& key) {
  const QVariant v = store()->value(key);
  if (!v.isValid()) return {};
  return v.toStringList();
}
void setStringList(const QString& key, const QStringList& value) {
  // An empty list would read back as one empty text from an INI file.
  if (value.isEmpty())
    store()->setValue(key, QVariant::fromValue(QStringList{}));
  else
    store()->setValue(key, value);
}

bool contains(const QString& key) { return store()->contains(key); }
void remove(const QString& key) { store()->remove(key); }
void sync() { store()->sync(); }
}  // namespace Prefs
