#pragma once
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QTransform>
#include <QWidget>

// The texts a widget paints, each with the box it takes on the widget (its run from the baseline's
// start, as wide as its advance), so a test can see a text painted past its column: clipping hides
// it from the eye but not from here.
struct DrawnText {
  QString text;
  QRectF box;
  // The font it was drawn in (held or shaped, by its style strategy).
  QFont font;
};

class DrawnTextRecorder : public QPaintDevice {
 public:
  explicit DrawnTextRecorder(QSize size) : m_engine(this), m_size(size) {}
  QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&m_engine); }
  const QList<DrawnText>& texts() const { return m_texts; }

  // Everything w paints (its children too), in w's own coordinates.
  static QList<DrawnText> of(QWidget* w) {
    DrawnTextRecorder device(w->size());
    w->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.m_texts;
  }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return m_size.width();
      case PdmHeight: return m_size.height();
      case PdmDepth: return 32;
      case PdmNumColors: return 0x7fffffff;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      case PdmWidthMM: return m_size.width() * 254 / 960;
      case PdmHeightMM: return m_size.height() * 254 / 960;
      default: return 0;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(DrawnTextRecorder* owner) : QPaintEngine(AllFeatures), m_owner(owner) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
      if (state.state() & DirtyTransform) m_transform = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
      m_owner->m_texts.append({item.text(), m_transform.mapRect(box), item.font()});
    }
    Type type() const override { return User; }

   private:
    DrawnTextRecorder* m_owner;
    QTransform m_transform;
  };

  Engine m_engine;
  QSize m_size;
  QList<DrawnText> m_texts;
};
