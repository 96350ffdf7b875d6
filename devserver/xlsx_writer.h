#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QString>

// A minimal but valid .xlsx workbook (one sheet, inline strings and numbers), written as an
// uncompressed zip, so exported files open in spreadsheet programs.
// columns: [{"key","label","type"}], rows: [{key: value}].
QByteArray writeXlsx(const QString& sheetName, const QJsonArray& columns, const QJsonArray& rows);
