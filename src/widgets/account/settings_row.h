#pragma once
#include <functional>

#include "ui/pressable.h"

class QHBoxLayout;
class TextLabel;

// One row of a settings card: an icon, the title over a one-line subtitle, and an optional
// trailing control. A row with an action answers a tap anywhere on it and shows a chevron.
class SettingsRow : public Pressable {
  Q_OBJECT
 public:
  SettingsRow(char16_t icon, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
  // A row that opens something: the chevron and the tap.
  static SettingsRow* link(char16_t icon, const QString& title, const QString& subtitle,
                           std::function<void()> action, QWidget* parent = nullptr);

  QString title() const;
  QString subtitle() const;
  void setSubtitle(const QString& subtitle);
  // The row takes ownership.
  void setTrailing(QWidget* trailing);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool m_tappable = false;
  TextLabel* m_title;
  TextLabel* m_subtitle;
  QHBoxLayout* m_row;
};
