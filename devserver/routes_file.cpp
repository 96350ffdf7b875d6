#include <QJsonObject>
#include <QUuid>

#include "dev_server.h"
#include "routes.h"

namespace {
// Uploads are pictures (avatars, idea screenshots): the bytes must carry the mark of one of the
// image kinds the client offers, whatever name or type the upload claims.
bool looksLikeImage(const QByteArray& b) {
  return b.startsWith("\x89PNG\r\n\x1a\n") || b.startsWith("\xff\xd8\xff") || b.startsWith("GIF87a") ||
         b.startsWith("GIF89a") || (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP");
}
}  // namespace

// File service (3002): uploads (avatars, idea screenshots) and their downloads by token.
void installFileRoutes(DevServer& server) {
  server.routeAuth("POST", "/api/3002/file/upload-file", [&server](const DevRequest& req) {
    const QJsonObject body = req.jsonObject();
    const QJsonValue filename = body.value("filename");
    const QJsonValue mimeType = body.value("mimeType");
    const QJsonValue data = body.value("data");
    if (!filename.isString() || filename.toString().isEmpty() || !mimeType.isString() || !data.isString())
      return DevResponse::badRequest("filename, mimeType and data are required");
    const auto decoded = QByteArray::fromBase64Encoding(data.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return DevResponse::badRequest("data must be base64");
    if (!looksLikeImage(decoded.decoded))
      return DevResponse::error(415, "Only PNG, JPEG, GIF and WebP images can be uploaded", "UNSUPPORTED_FILE_TYPE");
    const QString original = body.value("originalName").toString(filename.toString());
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    server.state().files.insert(token, DevFile{req.userId, original, mimeType.toString(), decoded.decoded});
    return DevResponse::json(201, QJsonObject{{"data", token}});
  });

  // Image views load files without headers, so downloads need no token.
  server.route("GET", "/api/3002/file/download/:token", [&server](const DevRequest& req) {
    const auto file = server.state().files.constFind(req.params.value("token"));
    if (file == server.state().files.cend()) return DevResponse::error(404, "File not found", "FILE_NOT_FOUND");
    // The type is whatever the uploader claimed: never let a browser guess a more active one.
    return DevResponse::raw(200, file->bytes, file->mimeType.toLatin1())
        .withHeader("X-Content-Type-Options", "nosniff");
  });
}
