#include "services/api_config.h"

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

namespace {
// 127.0.0.0/8 as four decimal parts, the only form QUrl leaves an IPv4 host in.
bool isLoopbackIpv4(const QString& host) {
  const QStringList parts = host.split(u'.');
  if (parts.size() != 4) return false;
  for (const QString& part : parts) {
    if (part.isEmpty() || part.size() > 3) return false;
    for (const QChar c : part)
      if (c < u'0' || c > u'9') return false;
    if (part.toInt() > 255) return false;
  }
  return parts[0].toInt() == 127;
}

// A loopback address as the network library tells one, read here without loading that library at
// start: QUrl has already put an IPv4 host in dotted decimal form and an IPv6 host in its shortest
// lower-case form ("::1", "::ffff:127.0.0.1").
bool isLoopbackAddress(const QString& host) {
  if (isLoopbackIpv4(host)) return true;
  if (host == QLatin1String("::1")) return true;
  return host.startsWith(QLatin1String("::ffff:")) && isLoopbackIpv4(host.mid(7));
}
}  // namespace

QString ApiConfig::apiBase() { return base(); }

bool ApiConfig::isAcceptableBase(const QString& candidate) {
  const QUrl url(candidate, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == "https") return true;
  if (url.scheme() != "http") return false;
  if (url.host() == "localhost") return true;
  return isLoopbackAddress(url.host());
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
