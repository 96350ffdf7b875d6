#pragma once
#include <QWidget>
#include <functional>

#include <QCoro/QCoroTask>

#include "services/export_service.h"
#include "ui/pressable.h"

class Spinner;

// The small icon button that runs a table's export and reports the outcome as a toast.
class ExportButton : public Pressable {
  Q_OBJECT
 public:
  using Action = std::function<QCoro::Task<ExportResult>()>;
  // Callers use icon sizes 17 or 20.
  explicit ExportButton(Action action, int iconSize = 17, QWidget* parent = nullptr);
  bool busy() const { return m_busy; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void onTap();
  QCoro::Task<> _run();

  Action m_action;
  int m_iconSize;
  bool m_busy = false;
  Spinner* m_spinner;
};

// A clickable column header with a sort arrow. It holds no sort state: the table decides what
// active and ascending mean and what a click does. Placed in a row with stretch `flex()`.
class SortableHeader : public Pressable {
  Q_OBJECT
 public:
  SortableHeader(const QString& label, int flex, Qt::Alignment align, bool active, bool ascending,
                 std::function<void()> onTap, QWidget* parent = nullptr);
  int flex() const { return m_flex; }
  void setState(bool active, bool ascending);
  bool active() const { return m_active; }
  bool ascending() const { return m_ascending; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString m_label;
  int m_flex;
  Qt::Alignment m_align;
  bool m_active;
  bool m_ascending;
};

