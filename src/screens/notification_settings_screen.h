#pragma once
#include "widgets/common/page.h"

class AlertPrefsBuilder;

// The position alerts the back end raises, and how they reach the user.
class NotificationSettingsScreen : public Page {
  Q_OBJECT
 public:
  explicit NotificationSettingsScreen(QWidget* parent = nullptr);
  AlertPrefsBuilder* frame() const { return m_frame; }

  // The P&L step after a plus or minus tap: by 5 from 5 up, else by 1; always within 1…50.
  static double stepUp(double x);
  static double stepDown(double x);
  // The step as shown: a whole number, halves away from zero.
  static QString stepText(double x);

 private:
  AlertPrefsBuilder* m_frame;
};
