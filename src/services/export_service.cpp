#include "services/export_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

#include "services/api_call.h"
#include "services/api_config.h"
#include "ui/server_text.h"

namespace {

constexpr int kExportTimeoutMs = 30000;

QString& targetDirOverride() {
  static QString dir;
  return dir;
}

struct StandardFolders {
  bool set = false;
  QString downloads;
  QString documents;
};

StandardFolders& standardFoldersOverride() {
  static StandardFolders folders;
  return folders;
}

bool ensureDir(const QString& path) { return !path.isEmpty() && QDir().mkpath(path); }

quint32 zipWord(const QByteArray& b, qsizetype at, int bytes) {
  quint32 v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | quint8(b[at + i]);
  return v;
}

}  // namespace

bool ExportService::isWorkbook(const QByteArray& body) {
  // A workbook is a zip archive: its end record (found from the back, after at most 64 KiB of
  // comment) points at the central directory, whose entries must name the package's content
  // types. A body that only starts like a zip (cut off, or an error page behind the signature)
  // fails here rather than land in the user's folder as a file no program opens.
  constexpr qsizetype kEndSize = 22, kEntrySize = 46;
  if (!body.startsWith(QByteArrayLiteral("PK\x03\x04")) || body.size() < kEndSize) return false;
  const qsizetype earliest = std::max<qsizetype>(0, body.size() - kEndSize - 0xFFFF);
  for (qsizetype end = body.size() - kEndSize; end >= earliest; --end) {
    if (zipWord(body, end, 4) != 0x06054b50) continue;
    if (end + kEndSize + qsizetype(zipWord(body, end + 20, 2)) != body.size()) continue;
    const qsizetype entries = zipWord(body, end + 10, 2);
    const qsizetype dirSize = zipWord(body, end + 12, 4), dirStart = zipWord(body, end + 16, 4);
    if (dirStart + dirSize > end) return false;
    qsizetype at = dirStart;
    for (qsizetype i = 0; i < entries; ++i) {
      if (at + kEntrySize > dirStart + dirSize || zipWord(body, at, 4) != 0x02014b50) return false;
      const qsizetype nameLength = zipWord(body, at + 28, 2);
      const qsizetype extra = zipWord(body, at + 30, 2), comment = zipWord(body, at + 32, 2);
      if (at + kEntrySize + nameLength > dirStart + dirSize) return false;
      if (body.mid(at + kEntrySize, nameLength) == "[Content_Types].xml") return true;
      at += kEntrySize + nameLength + extra + comment;
    }
    return false;
  }
  return false;
}

void ExportService::setTargetDirForTests(const QString& dir) { targetDirOverride() = dir; }

void ExportService::setStandardFoldersForTests(const QString& downloads, const QString& documents) {
  standardFoldersOverride() = {!downloads.isEmpty() || !documents.isEmpty(), downloads, documents};
}

QString ExportService::_sanitize(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (const QChar ch : name) {
    const char16_t u = ch.unicode();
    const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                         u == '-' || u == '_';
    if (allowed) {
      if (u == '-' && out.endsWith('-')) continue;
      out.append(ch);
    } else if (!out.endsWith('-')) {
      out.append('-');
    }
  }
  if (out.startsWith('-')) out.remove(0, 1);
  if (out.endsWith('-')) out.chop(1);
  return out.isEmpty() ? QStringLiteral("export") : out;
}

QString ExportService::_targetDir() { return _targetFolder().path; }

ExportService::TargetFolder ExportService::_targetFolder() {
  if (!targetDirOverride().isEmpty()) {
    if (!ensureDir(targetDirOverride())) return {};
    return {targetDirOverride(), QDir(targetDirOverride()).dirName()};
  }
  const StandardFolders& stand = standardFoldersOverride();
  const QString downloads =
      stand.set ? stand.downloads : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (ensureDir(downloads)) return {downloads, QStringLiteral("Downloads")};
  const QString documents =
      stand.set ? stand.documents : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (ensureDir(documents)) return {documents, QStringLiteral("Documents")};
  return {};
}

QString ExportService::savedText(const QString& path) {
  const QFileInfo file(path);
  return "Saved to " + file.dir().dirName() + ": " + file.fileName();
}

QString ExportService::_uniqueFile(const QString& folder, const QString& name, const QString& extension) {
  QString path = folder + "/" + name + "." + extension;
  for (int i = 1; QFileInfo::exists(path); ++i)
    path = folder + "/" + name + "-" + QString::number(i) + "." + extension;
  return path;
}

QCoro::Task<ExportResult> ExportService::exportXlsx(QList<ExportColumn> columns, QList<QJsonObject> rows,
                                                    QString sheetName, QString fileName) {
  if (rows.isEmpty()) co_return ExportResult::fail(QStringLiteral("Nothing to export."));
  QJsonArray columnJson;
  for (const ExportColumn& c : columns) columnJson.append(c.toJson());
  // A spreadsheet shows each cell on its own, where nothing isolates it: a direction override kept in
  // a symbol or a name (read as the server holds it, since it goes back there) would reverse the cell.
  QJsonArray rowJson;
  for (const QJsonObject& r : rows) {
    QJsonObject cells;
    for (auto it = r.begin(); it != r.end(); ++it)
      cells.insert(it.key(), it->isString() ? QJsonValue(withoutBidiControls(it->toString())) : it.value());
    rowJson.append(cells);
  }
  const QJsonObject body{{"sheetName", withoutBidiControls(sheetName)}, {"columns", columnJson}, {"rows", rowJson}};
  ApiRequest request = ApiRequest::send("POST", QUrl(ApiConfig::serviceBase(3001) + "/user/export/xlsx"), Http::toBody(body));
  request.headers = HeaderForm::BearerThenJson;
  request.timeoutMs = kExportTimeoutMs;
  const std::optional<HttpResponse> sent = co_await ApiCall::sendAsIs(request);
  if (!sent) co_return ExportResult::fail(ApiCall::kSessionExpired);
  const HttpResponse& reply = *sent;
  if (reply.transportError || reply.status == 0) co_return ExportResult::fail(QStringLiteral("Could not reach the server."));
  // Only a workbook is saved: anything else (an empty body, an error page sent with 200, a cut-off
  // archive) is a failed export, never a file.
  if (!reply.isCreated() || !isWorkbook(reply.body))
    co_return ExportResult::fail(QStringLiteral("Export failed (%1).").arg(reply.status));

  const QString folder = _targetDir();
  if (folder.isEmpty()) co_return ExportResult::fail(QStringLiteral("Could not save the file."));
  const QString path = _uniqueFile(folder, _sanitize(fileName));
  // NewOnly: a file that appeared meanwhile is never written over. A failed write removes the
  // partial file rather than leave a broken workbook in the user's folder.
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) co_return ExportResult::fail(QStringLiteral("Could not save the file."));
  const bool written = file.write(reply.body) == reply.body.size() && file.flush();
  file.close();
  if (!written) {
    file.remove();
    co_return ExportResult::fail(QStringLiteral("Could not save the file."));
  }
  co_return ExportResult::ok(path);
}
