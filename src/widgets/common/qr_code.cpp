/*
 * Turns a text into a grid of QR modules and draws it. QrMatrix::encode asks the platform encoder
 * for the code and copies its dark flags into one bool per module. QrCodeView builds that matrix
 * once, at construction, and paints it, so a different text needs a new view. QrTile puts one view
 * inside padded margins over a white rounded rectangle.
 */
#include "widgets/common/qr_code.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "platform/qr_encoder.h"

QrMatrix QrMatrix::encode(const QString& text) {
  QrMatrix m;
  const QrEncoder::Modules code = QrEncoder::encode(text.toUtf8());
  m.size = code.side;
  m.modules.resize(code.dark.size());
  // The encoder's order is kept as it is, and dark(x, y) reads index y * size + x, so a side of 21
  // holds 441 entries.
  for (qsizetype i = 0; i < code.dark.size(); ++i) m.modules[i] = code.dark[i] != 0;
  return m;
}

QrCodeView::QrCodeView(const QString& text, int side, int margin, QWidget* parent)
    : QWidget(parent), m_text(text), m_margin(margin), m_matrix(QrMatrix::encode(text)) {
  setFixedSize(side, side);
  setAttribute(Qt::WA_TranslucentBackground);
}

void QrCodeView::paintEvent(QPaintEvent*) {
  // A text that could not be encoded leaves size 0; returning here also avoids dividing by zero in
  // the cell width below.
  if (m_matrix.size == 0) return;
  QPainter p(this);
  // Cells may be fractional so the code exactly fills the space inside the margin: side 200,
  // margin 10 and 25 modules give 180 / 25 = 7.2 px a cell.
  const double cell = double(width() - 2 * m_margin) / m_matrix.size;
  // One path of all dark modules, filled once, so neighbours meet without hairline gaps.
  QPainterPath path;
  // Winding fill keeps overlapping rectangle edges from cancelling each other out before
  // simplified() merges them into one outline.
  path.setFillRule(Qt::WindingFill);
  for (int y = 0; y < m_matrix.size; ++y)
    for (int x = 0; x < m_matrix.size; ++x)
      if (m_matrix.dark(x, y)) path.addRect(QRectF(m_margin + x * cell, m_margin + y * cell, cell, cell));
  p.fillPath(path.simplified(), Qt::black);
}

QrTile::QrTile(const QString& text, int side, int margin, int padding, double radius, QWidget* parent)
    : QWidget(parent), m_radius(radius) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(padding, padding, padding, padding);
  m_code = new QrCodeView(text, side, margin, this);
  lay->addWidget(m_code);
  // The tile is side + 2 * padding square (side 180, padding 12 gives 204), so the layout leaves
  // exactly side pixels for the fixed-size view.
  setFixedSize(side + 2 * padding, side + 2 * padding);
}

void QrTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}
