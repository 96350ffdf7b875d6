/*
 * Shows a window-modal open-file dialog for one existing image and turns its finished or destroyed
 * signal into a one-shot OpenFileOutcome that pickImage awaits without a nested event loop. A
 * process-wide test seam can answer the next pick without showing anything. readImage decodes the
 * chosen file off the UI thread.
 */
#include "platform/open_file_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFuture>
#include <QImageReader>
#include <QPromise>
#include <QThreadPool>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include "ui/worker.h"

namespace {
// Test state: when armed, the next pickImage returns answer and shows no dialog; picks counts
// every call, armed or not.
struct Seam {
  bool armed = false;
  std::optional<QString> answer;
  int picks = 0;
};
Seam& seam() {
  static Seam s;
  return s;
}
}  // namespace

// Only the first call counts, so the destroyed signal that follows finished on a self-deleting
// dialog cannot change the answer or emit resolved twice.
void OpenFileOutcome::resolve(std::optional<QString> chosen) {
  if (done) return;
  done = true;
  path = std::move(chosen);
  emit resolved();
}

QString OpenFileDialog::imageFilter() { return QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp)"); }

QString OpenFileDialog::startFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  return QDir::homePath();
}

QCoro::Task<std::optional<QString>> OpenFileDialog::pickImage(QWidget* parent) {
  ++seam().picks;
  if (seam().armed) {
    seam().armed = false;
    // The exchange empties the answer, so an armed answer is used once.
    co_return std::exchange(seam().answer, std::nullopt);
  }
  // The outcome lives in the coroutine frame and is the context of both connections, so they drop
  // when it is destroyed and the lambdas never touch a dead outcome.
  OpenFileOutcome outcome;
  auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, QStringLiteral("Choose a photo"), startFolder(),
                                 imageFilter());
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // The dialog deletes itself after closing, which fires destroyed after finished; resolve ignores
  // that second call.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::finished, &outcome, [&outcome, dialog](int result) {
    const QStringList files = dialog->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty() && !files.first().isEmpty())
      outcome.resolve(files.first());
    else
      outcome.resolve(std::nullopt);
  });
  // A dialog deleted with its window never finishes: that is a cancel.
  QObject::connect(dialog, &QObject::destroyed, &outcome, [&outcome] { outcome.resolve(std::nullopt); });
  // open() returns at once; the answer arrives later through the signals above.
  dialog->open();
  // A signal emitted before the await would be missed, so an outcome already resolved is not
  // waited on.
  if (!outcome.done) co_await qCoro(&outcome, &OpenFileOutcome::resolved);
  co_return outcome.path;
}

void OpenFileDialog::setNextForTests(std::optional<QString> answer) {
  seam().armed = true;
  seam().answer = std::move(answer);
}

int OpenFileDialog::pickCountForTests() { return seam().picks; }

void OpenFileDialog::resetForTests() { seam() = Seam{}; }

namespace OpenFileDialog {
QCoro::Task<QImage> readImage(QString path) {
  co_return co_await onWorker<QImage>([path] {
    QImageReader reader(path);
    // Turns the image as its stored orientation says; read() gives a null image when the file
    // cannot be decoded.
    reader.setAutoTransform(true);
    return reader.read();
  });
}
}  // namespace OpenFileDialog
