#include "platform/launch_at_login.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
QString g_name;
QString g_path;
}  // namespace

void LaunchAtLogin::setup(const QString& appName, const QString& executablePath) {
  g_name = appName;
  g_path = executablePath;
}

#ifdef Q_OS_WIN

namespace {
const wchar_t* const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const kApprovedKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::wstring wide(const QString& s) { return s.toStdWString(); }

// Quoted, so that a path with spaces cannot be read as a shorter program plus arguments.
QString runCommand() { return '"' + QDir::toNativeSeparators(g_path) + '"'; }

bool writeValue(const wchar_t* key, DWORD type, const void* data, DWORD size) {
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return false;
  const LSTATUS rc = RegSetValueExW(k, wide(g_name).c_str(), 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS;
}

// nullopt when the value is missing; throws nothing, a read error also gives nullopt.
std::optional<QByteArray> readValue(const wchar_t* key, DWORD flags) {
  DWORD size = 0;
  const std::wstring name = wide(g_name);
  if (RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), flags, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  QByteArray data(int(size), '\0');
  if (RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), flags, nullptr, data.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  data.resize(int(size));
  return data;
}

bool deleteValue(const wchar_t* key) {
  const LSTATUS rc = RegDeleteKeyValueW(HKEY_CURRENT_USER, key, wide(g_name).c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}
}  // namespace

bool LaunchAtLogin::enable() {
  if (g_name.isEmpty() || g_path.isEmpty()) return false;
  const std::wstring command = wide(runCommand());
  // The approval the system's start-up list writes for an entry that is switched on.
  BYTE approved[12] = {2};
  return writeValue(kRunKey, REG_SZ, command.c_str(), DWORD((command.size() + 1) * sizeof(wchar_t))) &&
         writeValue(kApprovedKey, REG_BINARY, approved, sizeof approved);
}

bool LaunchAtLogin::disable() {
  if (g_name.isEmpty()) return false;
  const bool run = deleteValue(kRunKey);
  const bool approval = deleteValue(kApprovedKey);
  return run && approval;
}

bool LaunchAtLogin::isEnabled() {
  if (g_name.isEmpty() || g_path.isEmpty()) return false;
  const auto run = readValue(kRunKey, RRF_RT_REG_SZ);
  if (!run) return false;
  QString command = QString::fromWCharArray(reinterpret_cast<const wchar_t*>(run->constData()),
                                            int(run->size() / sizeof(wchar_t)));
  while (command.endsWith(QChar(0))) command.chop(1);
  if (command != runCommand() && command != QDir::toNativeSeparators(g_path)) return false;
  // An odd first byte is the user's "disabled" in the system's start-up list.
  const auto approval = readValue(kApprovedKey, RRF_RT_REG_BINARY);
  return !approval || approval->isEmpty() || (quint8(approval->at(0)) % 2) == 0;
}

#else  // the XDG autostart entry

namespace {
const QString kGroup = QStringLiteral("[Desktop Entry]");

// The characters that must be escaped inside a quoted argument.
bool quotedSpecial(QChar c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }
// The characters that force quoting of an argument.
bool reserved(QChar c) {
  return c.isSpace() || QStringLiteral("\"'\\><~|&;$*?#()`").contains(c);
}

// The string-type escapes every value of a desktop file goes through.
QString escapeString(const QString& s) {
  QString out;
  for (QChar c : s) {
    if (c == '\\') out += QStringLiteral("\\\\");
    else if (c == '\n') out += QStringLiteral("\\n");
    else if (c == '\t') out += QStringLiteral("\\t");
    else if (c == '\r') out += QStringLiteral("\\r");
    else out += c;
  }
  return out;
}

std::optional<QString> unescapeString(const QString& s) {
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) return std::nullopt;
    switch (s[i].unicode()) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 's': out += ' '; break;
      // Not a string escape: left for the quoting rules to read.
      default: out += '\\'; out += s[i]; break;
    }
  }
  return out;
}

struct Entry {
  QString exec;
  bool hasExec = false;
  bool switchedOff = false;
};

std::optional<Entry> readEntry(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QString text = QString::fromUtf8(f.readAll());
  Entry e;
  bool inGroup = false;
  for (const QString& raw : text.split('\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (line.startsWith('[')) {
      inGroup = line == kGroup;
      continue;
    }
    if (!inGroup) continue;
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    if (key == QLatin1String("Exec")) {
      e.exec = value;
      e.hasExec = true;
    } else if (key == QLatin1String("Hidden")) {
      if (value == QLatin1String("true") || value == QLatin1String("1")) e.switchedOff = true;
    } else if (key == QLatin1String("X-GNOME-Autostart-enabled")) {
      if (value == QLatin1String("false") || value == QLatin1String("0")) e.switchedOff = true;
    }
  }
  return e;
}

// One program path as a Desktop Entry "Exec" value: quoted, with the characters the quoting rules
// and the field codes give a meaning escaped, so no path can add arguments or commands.
QString quoteExec(const QString& path) {
  QString quoted = QStringLiteral("\"");
  for (QChar c : path) {
    if (quotedSpecial(c)) quoted += '\\';
    quoted += c;
    // A lone % would start a field code that the launcher replaces.
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  return escapeString(quoted);
}

// The program path of an "Exec" value; nullopt unless it is exactly one quoted or plain argument.
std::optional<QString> unquoteExec(const QString& exec) {
  const auto unescaped = unescapeString(exec);
  if (!unescaped) return std::nullopt;
  const QString s = unescaped->trimmed();
  if (s.isEmpty()) return std::nullopt;
  QString out;
  const bool quoted = s.startsWith('"');
  qsizetype i = quoted ? 1 : 0;
  for (; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == '%') {
      // Only a literal percent belongs to a program path; any field code means other arguments.
      if (i + 1 < s.size() && s[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      return std::nullopt;
    }
    if (quoted) {
      if (c == '\\') {
        if (i + 1 >= s.size() || !quotedSpecial(s[i + 1])) return std::nullopt;
        out += s[++i];
        continue;
      }
      if (c == '"') break;
    } else if (reserved(c)) {
      return std::nullopt;
    }
    out += c;
  }
  if (quoted && (i != s.size() - 1)) return std::nullopt;  // unterminated, or more after the quote
  return out;
}

QString entryPath() {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (config.isEmpty() || g_name.isEmpty()) return {};
  return config + QStringLiteral("/autostart/") + g_name.toLower() + QStringLiteral(".desktop");
}
}  // namespace

bool LaunchAtLogin::enable() {
  const QString path = entryPath();
  if (path.isEmpty() || g_path.isEmpty()) return false;
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QString text = kGroup + QStringLiteral("\nType=Application\nName=") + escapeString(g_name) +
                       QStringLiteral("\nExec=") + quoteExec(g_path) + '\n';
  f.write(text.toUtf8());
  return f.commit();
}

bool LaunchAtLogin::disable() {
  const QString path = entryPath();
  if (path.isEmpty()) return false;
  return !QFileInfo::exists(path) || QFile::remove(path);
}

bool LaunchAtLogin::isEnabled() {
  const QString path = entryPath();
  if (path.isEmpty() || g_path.isEmpty()) return false;
  const auto entry = readEntry(path);
  if (!entry || !entry->hasExec || entry->switchedOff) return false;
  return unquoteExec(entry->exec) == g_path;
}

#endif
