#pragma once
#include <QList>

#include "widgets/common/page.h"

class AlertPrefsBuilder;

// The automation rules the back end runs on open futures positions: the automatic break-even.
class TradeSettingsScreen : public Page {
  Q_OBJECT
 public:
  static inline const QList<double> kPresets{0.5, 1, 2, 3, 5};

  explicit TradeSettingsScreen(QWidget* parent = nullptr);
  AlertPrefsBuilder* frame() const { return m_frame; }

  // The fine-tune step of the trigger: direction +1 or -1; snaps to the step, moves one step,
  // keeps one decimal and stays within 0.1…50.
  static double _bump(int direction, double x);
  // No decimals for a whole number, else one (2.26 gives 2.3).
  static QString _fmt(double x);
  // Whether a preset chip shows as chosen for a trigger.
  static bool presetSelected(double preset, double trigger);

 private:
  AlertPrefsBuilder* m_frame;
};
