// The SVG renderer behind SvgPicture, a module of its own (with Qt SVG) loaded on the first picture.
// The program drives it through its invokable methods only.
#include <QPainter>
#include <QSvgRenderer>

class SvgEngine : public QObject {
  Q_OBJECT
 public:
  SvgEngine(QObject* parent, const QByteArray& svg) : QObject(parent), m_renderer(svg) {}

  Q_INVOKABLE bool isValid() const { return m_renderer.isValid(); }
  Q_INVOKABLE QSizeF defaultSize() const { return m_renderer.defaultSize(); }
  Q_INVOKABLE void render(QPainter* painter, const QRectF& box) { m_renderer.render(painter, box); }

 private:
  QSvgRenderer m_renderer;
};

// The module's one entry point, looked up by name when the first picture is made.
extern "C" Q_DECL_EXPORT QObject* tavlen_create_svg(QObject* parent, const QByteArray& svg) {
  return new SvgEngine(parent, svg);
}

#include "svg_engine.moc"
