#include "ui/icons.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QPainter>
#include <QTextLayout>

static void initTavlenResources() { Q_INIT_RESOURCE(tavlen_resources); }

void Resources::init() {
  static bool done = false;
  if (done) return;
  done = true;
  initTavlenResources();
}

namespace {
QString g_iconFamily = "Material Icons";
QString g_uiFamily = "Inter";
}  // namespace

namespace {
// A font is registered from the file the system's package installed where it is there: the font
// system maps that file, while a font from the resources is first copied into memory whole. The
// copy in the resources serves where the package is missing.
QString fontSource(const char* name) {
#ifdef TAVLEN_SYSTEM_FONT_DIRS
  for (const QString& dir : QString(TAVLEN_SYSTEM_FONT_DIRS).split(u':', Qt::SkipEmptyParts)) {
    const QString path = dir + u'/' + QLatin1String(name);
    if (QFileInfo::exists(path)) return path;
  }
#endif
  return QString(":/fonts/") + QLatin1String(name);
}
}  // namespace

namespace Fonts {
// Registering reads the font files and has the font system list every font on the machine: start-up
// does it after the first frame (a spinner, no text), unless something asks for a font before.
void init() {
  static bool done = false;
  if (done) return;
  done = true;
  Resources::init();
  for (const char* f : {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf",
                        "Inter-ExtraBold.otf"}) {
    const int id = QFontDatabase::addApplicationFont(fontSource(f));
    if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
      g_uiFamily = QFontDatabase::applicationFontFamilies(id).first();
  }
  const int icon = QFontDatabase::addApplicationFont(fontSource("MaterialIcons-Regular.ttf"));
  if (icon >= 0 && !QFontDatabase::applicationFontFamilies(icon).isEmpty())
    g_iconFamily = QFontDatabase::applicationFontFamilies(icon).first();
  if (qApp) {
    QFont f(g_uiFamily);
    f.setPixelSize(14);
    QApplication::setFont(f);
  }
}

QFont ui(double px, int weight) {
  init();
  QFont f(g_uiFamily);
  f.setPixelSize(qMax(1, qRound(px)));
  if (px != qRound(px)) f.setPointSizeF(px * 0.75);  // fractional sizes (12.5) keep their fraction
  f.setWeight(QFont::Weight(weight));
  return f;
}

QFont mono(double px, int weight) {
  QFont f = ui(px, weight);
  f.setFamilies({"DejaVu Sans Mono", "Consolas", "monospace"});
  f.setStyleHint(QFont::Monospace);
  // A monospace face on another machine may carry ligatures of its own.
  return asHeld(f);
}

QFont asHeld(QFont f) {
  // Without shaping, each character maps to its own glyph. That holds for every script: Arabic and
  // Persian letters then draw in their isolated forms, unjoined, which is why this face is kept
  // to addresses, hashes, keys, codes and figures.
  f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
  return f;
}

std::unique_ptr<QTextLayout> heldTailLayout(const QString& text, const QFont& font, int heldFrom) {
  auto layout = std::make_unique<QTextLayout>(text, font);
  if (heldFrom >= 0 && heldFrom < text.size()) {
    QTextLayout::FormatRange held;
    held.start = heldFrom;
    held.length = int(text.size()) - heldFrom;
    held.format.setFont(asHeld(font));
    layout->setFormats({held});
  }
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  if (line.isValid()) line.setPosition(QPointF(0, 0));
  layout->endLayout();
  return layout;
}

void drawHeldTail(QPainter& p, const QRectF& rect, int flags, const QString& text, int heldFrom) {
  const auto layout = heldTailLayout(text, p.font(), heldFrom);
  if (layout->lineCount() == 0) return;
  const QTextLine line = layout->lineAt(0);
  const double w = line.naturalTextWidth();
  double x = rect.left();
  if (flags & Qt::AlignRight) x = rect.right() - w;
  else if (flags & Qt::AlignHCenter) x = rect.left() + (rect.width() - w) / 2;
  double y = rect.top();
  if (flags & Qt::AlignBottom) y = rect.bottom() - line.height();
  else if (flags & Qt::AlignVCenter) y = rect.top() + (rect.height() - line.height()) / 2;
  p.save();
  p.setClipRect(rect, Qt::IntersectClip);
  layout->draw(&p, QPointF(x, y));
  p.restore();
}

QFont icons(double px) {
  init();
  QFont f(g_iconFamily);
  f.setPixelSize(qMax(1, qRound(px)));
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}
}  // namespace Fonts

namespace Icons {
void paint(QPainter& p, const QRectF& rect, char16_t glyph, const QColor& color, double px) {
  p.save();
  p.setFont(Fonts::icons(px));
  p.setPen(color);
  p.drawText(rect, Qt::AlignCenter, QString(QChar(glyph)));
  p.restore();
}

QPixmap pixmap(char16_t glyph, const QColor& color, double px, double dpr) {
  const int side = qCeil(px);
  QPixmap pm(QSize(side, side) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  paint(p, QRectF(0, 0, side, side), glyph, color, px);
  return pm;
}

QIcon icon(char16_t glyph, const QColor& color, double px) {
  QIcon i;
  i.addPixmap(pixmap(glyph, color, px, 1.0));
  i.addPixmap(pixmap(glyph, color, px, 2.0));
  return i;
}
}  // namespace Icons
