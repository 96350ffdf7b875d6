#pragma once
#include <QList>
#include <QString>
#include <QWidget>

// The modules of a QR code: error correction L, the smallest version that holds the text.
struct QrMatrix {
  int size = 0;  // modules per side; 0 when the text could not be encoded
  QList<bool> modules;
  bool dark(int x, int y) const { return modules[y * size + x]; }

  static QrMatrix encode(const QString& text);
};

// A QR code of a text drawn in black square modules on a transparent ground, side pixels square
// with a quiet margin inside that square. The modules are drawn without seams between them.
class QrCodeView : public QWidget {
  Q_OBJECT
 public:
  QrCodeView(const QString& text, int side, int margin, QWidget* parent = nullptr);
  const QrMatrix& matrix() const { return m_matrix; }
  QString text() const { return m_text; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString m_text;
  int m_margin;
  QrMatrix m_matrix;
};

// A QR code on a white rounded tile, whatever the theme, so that any scanner reads it.
class QrTile : public QWidget {
  Q_OBJECT
 public:
  QrTile(const QString& text, int side, int margin, int padding, double radius, QWidget* parent = nullptr);
  QrCodeView* code() const { return m_code; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QrCodeView* m_code;
  double m_radius;
};
