/*
 * Wraps an SVG engine made by a function looked up in a separately loaded module, calling it only
 * by method name through Qt's meta-object system; validity and size are asked once and cached.
 */
#include "platform/svg_picture.h"

#include <QPainter>

#include "platform/module_loader.h"

namespace {
using CreateSvgFn = QObject* (*)(QObject*, const QByteArray&);
}  // namespace

SvgPicture::SvgPicture(const QByteArray& svg) {
  const auto create = reinterpret_cast<CreateSvgFn>(PlatformModule::resolve("tavlen_svg", "tavlen_create_svg"));
  // Without the function, m_engine stays null and the cached validity stays false, so render never
  // reaches the engine.
  if (!create) return;
  m_engine.reset(create(nullptr, svg));
  QMetaObject::invokeMethod(m_engine.get(), "isValid", Q_RETURN_ARG(bool, m_valid));
  QMetaObject::invokeMethod(m_engine.get(), "defaultSize", Q_RETURN_ARG(QSizeF, m_size));
}

SvgPicture::~SvgPicture() = default;

void SvgPicture::render(QPainter* painter, const QRectF& box) const {
  if (m_valid) QMetaObject::invokeMethod(m_engine.get(), "render", Q_ARG(QPainter*, painter), Q_ARG(QRectF, box));
}
