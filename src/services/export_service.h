#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

// One exported column: the row key it reads, its heading in the workbook and how the back end
// formats it ("text", "number", "currency", "percent" or "date").
struct ExportColumn {
  QString key;
  QString label;
  QString type = QStringLiteral("text");

  QJsonObject toJson() const { return {{"key", key}, {"label", label}, {"type", type}}; }
};

// A figure of an exported row: null (an empty cell) where the answer gave none, so no sheet shows a
// 0 it never read.
inline QJsonValue figureCell(const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

struct ExportResult {
  std::optional<QString> error;
  std::optional<QString> path;

  static ExportResult ok(QString path) { return {std::nullopt, std::move(path)}; }
  static ExportResult fail(QString error) { return {std::move(error), std::nullopt}; }
};

// The account service renders the workbook; the client only stores the bytes it sends back.
class ExportService {
 public:
  // fileName is a base name without extension ("tavlen-my-assets").
  QCoro::Task<ExportResult> exportXlsx(QList<ExportColumn> columns, QList<QJsonObject> rows,
                                       QString sheetName, QString fileName);

  static QString _sanitize(const QString& name);
  // Whether the bytes are a readable workbook archive that lists its "[Content_Types].xml".
  static bool isWorkbook(const QByteArray& body);
  // The Downloads folder (created when missing), else the documents folder; empty when neither.
  static QString _targetDir();
  // The same folder with the name to tell the user: "Downloads" or "Documents" (the folder's own
  // name when tests point it elsewhere); both empty when neither folder can be used.
  struct TargetFolder {
    QString path;
    QString name;
  };
  static TargetFolder _targetFolder();
  // "<folder>/<name>.<extension>", or with "-1", "-2", … after the name while that file exists.
  static QString _uniqueFile(const QString& folder, const QString& name,
                             const QString& extension = QStringLiteral("xlsx"));
  // The success notice for a saved workbook, naming the folder actually used
  // ("Saved to Documents: tavlen-markets-page-1.xlsx").
  static QString savedText(const QString& path);

  // Tests point the target folder elsewhere (empty restores the platform's folders).
  static void setTargetDirForTests(const QString& dir);
  // Tests stand in for the platform's Downloads and Documents folders (an empty Downloads: the
  // platform reports none); two empty texts restore the platform's.
  static void setStandardFoldersForTests(const QString& downloads, const QString& documents);
};
