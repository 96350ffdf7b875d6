#pragma once
#include <QByteArray>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <memory>

class QPainter;

// A picture drawn from SVG text (the back end's sample charts). Qt SVG is a module of its own beside
// the program, loaded on the first picture, so that start-up never maps it; without the module a
// picture is never valid.
class SvgPicture {
 public:
  explicit SvgPicture(const QByteArray& svg);
  ~SvgPicture();

  bool isValid() const { return m_valid; }
  QSizeF defaultSize() const { return m_size; }
  void render(QPainter* painter, const QRectF& box) const;

 private:
  std::unique_ptr<QObject> m_engine;
  bool m_valid = false;
  QSizeF m_size;
};
