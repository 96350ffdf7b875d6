#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace Clipboard {

void copy(const QString& text) {
  if (auto* cb = QGuiApplication::clipboard()) cb->setText(text);
}

void copySensitive(const QString& text) {
  auto* cb = QGuiApplication::clipboard();
  if (!cb) return;
  auto* data = new QMimeData;
  data->setText(text);
  // Windows clipboard history and cloud sync skip entries that carry these formats; KDE Klipper
  // and other X11/Wayland managers honour the password-manager hint.
  data->setData("ExcludeClipboardContentFromMonitorProcessing", QByteArray(4, '\0'));
  data->setData("CanIncludeInClipboardHistory", QByteArray(4, '\0'));
  data->setData("CanUploadToCloudClipboard", QByteArray(4, '\0'));
  data->setData("x-kde-passwordManagerHint", QByteArray("secret"));
  cb->setMimeData(data);
}

QString text() {
  auto* cb = QGuiApplication::clipboard();
  return cb ? cb->text() : QString();
}

}  // namespace Clipboard
