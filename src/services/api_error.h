#pragma once
#include <QString>
#include <QStringList>

struct HttpResponse;

// An error reply of the back end and the text to show for it.
struct ApiError {
  QString code;
  QString message;

  static ApiError fromHttp(const HttpResponse& reply, const QString& fallback);
  // The fixed text of a known code, else the message, else "خطای نامشخص". Never empty.
  QString displayMessage() const;
  QString toString() const;
  // The fixed text of a code, or an empty text for a code outside the table.
  static QString textForCode(const QString& code);
  // Every code of the table, in the back end's order.
  static QStringList knownCodes();
};

// Diagnostic hook for failed requests; outputs nothing (no diagnostic log is written).
void logHttpFailure(const QString& description, int status);
