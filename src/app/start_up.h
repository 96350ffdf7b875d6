#pragma once
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class TradingApp;

// The program's start-up, shared by main and the end-to-end test that drives the real program.
namespace StartUp {
// Names the application, loads the resources and takes the back end from the arguments
// ("--api-base URL", "--api-base=URL") or TAVLEN_API_BASE. False, with the reason in error, when
// the base is refused. Needs the QApplication.
bool prepare(const QStringList& arguments, QString* error);
// Restores the saved theme and display currency, then builds the window and shows it (size,
// centring, minimum size, title, focus); the fonts and the currency's rates follow its first frame.
// The window belongs to the caller.
TradingApp* open();
// Runs f (queued) once the first frame of the window open() built has been painted, or at once when
// no start-up is waiting for one (tests build the window themselves). Nothing runs once context is
// gone.
void afterFirstFrame(QObject* context, std::function<void()> f);
// The least size of the window: every page is laid out to fit it whole.
inline constexpr QSize kMinimumSize{640, 480};
// The first window size on a display whose free area is available: 1400 x 900, or less where the
// display is smaller, never below kMinimumSize.
QSize windowSize(QSize available);
}  // namespace StartUp
