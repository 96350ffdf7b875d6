#pragma once
#include "ui/pressable.h"

// The one on/off switch: a rounded track in the accent colour when on, a white knob. Checked is
// on; a click flips it before clicked() is emitted, so an owner that waits for the server's
// answer sets it back.
class Switch : public Pressable {
 public:
  explicit Switch(QWidget* parent = nullptr, QSize track = {40, 24});

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QSize m_track;
};
