// The yardstick of bench_startup: a bare Qt Widgets window of the program's size, nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1400, 900);
  window.show();
  return app.exec();
}
