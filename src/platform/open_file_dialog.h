#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

class QWidget;

// The system's open-file dialog for one picture. It is shown with open() and awaited on its
// signals: a nested event loop (getOpenFileName) would let the window's other coroutines resume
// underneath it.
namespace OpenFileDialog {
// The image kinds offered: png, jpg, jpeg, gif and webp.
QString imageFilter();
// Where the dialog opens: the user's pictures folder, or the home folder when there is none (not
// the program's working folder).
QString startFolder();
// Shows the dialog over parent's window; the chosen file's full path, or none when the user
// cancels or the dialog goes away unanswered.
QCoro::Task<std::optional<QString>> pickImage(QWidget* parent);

// Tests: the next pickImage answers this at once instead of showing a dialog (a path, or none for
// a cancel). Each answer is used once; pickCount counts the picks asked for.
void setNextForTests(std::optional<QString> answer);
int pickCountForTests();
void resetForTests();
}  // namespace OpenFileDialog

// Resolves once with the dialog's outcome, also when the dialog is deleted before answering.
class OpenFileOutcome : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void resolve(std::optional<QString> path);

 Q_SIGNALS:
  void resolved();

 public:
  std::optional<QString> path;
  bool done = false;
};

namespace OpenFileDialog {
// The picture at path, read and decoded on a worker thread (a photo can take a while to decode),
// turned as its orientation says; a null image when it cannot be read.
QCoro::Task<QImage> readImage(QString path);
}  // namespace OpenFileDialog
