#include "services/api_config.h"

#include <QHostAddress>
#include <QUrl>

#ifndef TAVLEN_API_HOST
#define TAVLEN_API_HOST "api.tavlen.app"
#endif

namespace {
QString& base() {
  static QString b = [] {
    const QString fromEnv = qEnvironmentVariable("TAVLEN_API_BASE");
    if (!fromEnv.isEmpty() && ApiConfig::isAcceptableBase(fromEnv)) {
      QString s = fromEnv;
      while (s.endsWith('/')) s.chop(1);
      return s;
    }
    return QStringLiteral("https://" TAVLEN_API_HOST "/api");
  }();
  return b;
}
}  // namespace

QString ApiConfig::apiBase() { return base(); }

bool ApiConfig::isAcceptableBase(const QString& candidate) {
  const QUrl url(candidate, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == "https") return true;
  if (url.scheme() != "http") return false;
  if (url.host() == "localhost") return true;
  const QHostAddress address(url.host());
  return !address.isNull() && address.isLoopback();
}

bool ApiConfig::setApiBase(const QString& candidate) {
  if (!isAcceptableBase(candidate)) return false;
  QString s = candidate;
  while (s.endsWith('/')) s.chop(1);
  base() = s;
  return true;
}

QString ApiConfig::serviceBase(int service) { return apiBase() + "/" + QString::number(service); }

QString ApiConfig::wsBase() {
  QString b = apiBase();
  const int at = int(b.indexOf("http"));
  if (at >= 0) b.replace(at, 4, "ws");
  return b + "/3008";
}
