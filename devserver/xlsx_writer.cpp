/*
 * Writes a one-sheet .xlsx file from JSON columns and rows and returns its bytes. writeXlsx
 * renders each value with cell() into sheet XML, adds the four fixed package parts, and hands all
 * five to zipStored. zipStored writes uncompressed zip entries with CRC-32 checksums and ends with
 * a central directory. Header labels fill row 1, and data rows start at row 2.
 */
#include "xlsx_writer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QtEndian>

namespace {

// Standard zip CRC-32 with the reflected polynomial; the 256-entry table is filled on the first
// call and reused after.
quint32 crc32(const QByteArray& data) {
  static quint32 table[256];
  static bool ready = false;
  if (!ready) {
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  // Starts with all bits set and inverts at the end, as the zip checksum requires.
  quint32 crc = 0xFFFFFFFFu;
  for (const char ch : data) crc = table[(crc ^ quint8(ch)) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Zip header fields are little-endian whatever the host byte order.
void put16(QByteArray& out, quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}
void put32(QByteArray& out, quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}

// Stored (method 0) zip entries: enough for a workbook and needs no compressor.
QByteArray zipStored(const QList<QPair<QByteArray, QByteArray>>& files) {
  QByteArray out;
  QByteArray central;
  for (const auto& [name, data] : files) {
    // Each entry's local header offset is recorded here because its central directory record must
    // point back to it.
    const quint32 offset = quint32(out.size());
    const quint32 crc = crc32(data);
    put32(out, 0x04034b50u);
    put16(out, 20);
    put16(out, 0);
    // Compression method 0 means the data is stored as-is, so the compressed and uncompressed
    // sizes below are both the raw length.
    put16(out, 0);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, quint32(data.size()));
    put32(out, quint32(data.size()));
    put16(out, quint16(name.size()));
    put16(out, 0);
    out.append(name);
    out.append(data);

    // The central record repeats the local header's fields, then adds version made by, empty
    // comment and extra lengths, disk 0, zero attributes and the offset taken above.
    put32(central, 0x02014b50u);
    put16(central, 20);
    put16(central, 20);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, quint32(data.size()));
    put32(central, quint32(data.size()));
    put16(central, quint16(name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    central.append(name);
  }
  // The central directory starts right after the last entry's data; the end record needs this
  // offset and the directory's size.
  const quint32 centralOffset = quint32(out.size());
  out.append(central);
  put32(out, 0x06054b50u);
  put16(out, 0);
  put16(out, 0);
  // The entry count appears twice: once for this disk and once in total.
  put16(out, quint16(files.size()));
  put16(out, quint16(files.size()));
  put32(out, quint32(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

QString xmlEscape(QString s) {
  // The ampersand is replaced first; otherwise the & in "&lt;" would be escaped again, e.g. "a<b &
  // c" becomes "a&lt;b &amp; c".
  s.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
  // Control characters are not allowed in XML 1.0 text.
  QString clean;
  clean.reserve(s.size());
  for (const QChar ch : s)
    if (ch.unicode() >= 0x20 || ch == '\t' || ch == '\n' || ch == '\r') clean.append(ch);
  return clean;
}

QString columnName(int index) {
  QString name;
  // Bijective base 26: 0 gives A, 25 gives Z, and 27 traces n=28 → 'B', n=1 → 'A', giving "AB".
  for (int n = index + 1; n > 0; n = (n - 1) / 26) name.prepend(QChar('A' + (n - 1) % 26));
  return name;
}

QString cell(int col, int row, const QJsonValue& v) {
  const QString ref = columnName(col) + QString::number(row);
  // 17 significant digits let any double be read back exactly.
  if (v.isDouble()) return QString("<c r=\"%1\"><v>%2</v></c>").arg(ref, QString::number(v.toDouble(), 'g', 17));
  QString text;
  if (v.isString()) text = v.toString();
  else if (v.isBool()) text = v.toBool() ? "TRUE" : "FALSE";
  else if (v.isNull() || v.isUndefined()) return {};
  else {
    // Arrays and objects are written as compact JSON text; booleans above also become plain text,
    // not boolean cells.
    const QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    text = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
  }
  // xml:space="preserve" keeps leading and trailing spaces in the text.
  return QString("<c r=\"%1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%2</t></is></c>").arg(ref, xmlEscape(text));
}

}  // namespace

QByteArray writeXlsx(const QString& sheetName, const QJsonArray& columns, const QJsonArray& rows) {
  // Sheet names: at most 31 characters and none of : \ / ? * [ ].
  QString name = sheetName;
  // E.g. "Q1/Q2 [draft]" becomes "Q1 Q2  draft " after replacing, then "Q1 Q2  draft" after
  // trimming.
  for (const QChar bad : {':', '\\', '/', '?', '*', '[', ']'}) name.replace(bad, ' ');
  name = name.left(31).trimmed();
  if (name.isEmpty()) name = "Sheet1";

  QString sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                  "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  sheet += "<row r=\"1\">";
  for (int c = 0; c < columns.size(); ++c) sheet += cell(c, 1, columns[c].toObject().value("label"));
  sheet += "</row>";
  for (int r = 0; r < rows.size(); ++r) {
    const QJsonObject row = rows[r].toObject();
    sheet += QString("<row r=\"%1\">").arg(r + 2);
    // A row that lacks a column's key yields an undefined value, so that cell is skipped.
    for (int c = 0; c < columns.size(); ++c) sheet += cell(c, r + 2, row.value(columns[c].toObject().value("key").toString()));
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";

  const QByteArray types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
      "</Types>";
  const QByteArray rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
      "</Relationships>";
  // Only the sheet name varies here, and it is escaped because it goes inside an attribute.
  const QByteArray workbook =
      ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<sheets><sheet name=\"" + xmlEscape(name) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>").toUtf8();
  const QByteArray workbookRels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
      "</Relationships>";
  // The zip entries are written in this order, with the content-types part first.
  return zipStored({{"[Content_Types].xml", types},
                    {"_rels/.rels", rels},
                    {"xl/workbook.xml", workbook},
                    {"xl/_rels/workbook.xml.rels", workbookRels},
                    {"xl/worksheets/sheet1.xml", sheet.toUtf8()}});
}
