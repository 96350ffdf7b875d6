#include <QApplication>
#include <cstdio>
#include <memory>

#include "app/start_up.h"
#include "app/trading_app.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QString error;
  if (!StartUp::prepare(QApplication::arguments(), &error)) {
    std::fprintf(stderr, "tavlen: %s\n", qPrintable(error));
    return 2;
  }
  std::unique_ptr<TradingApp> app(StartUp::open());
  const int code = qapp.exec();
  app.reset();
  // What still awaited a dialog of the window hears that it is gone before the program ends.
  QCoreApplication::sendPostedEvents(&qapp, QEvent::MetaCall);
  return code;
}
