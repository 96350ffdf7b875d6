#pragma once
#include <QList>

#include <QCoro/QCoroTask>

#include "services/signal_types.h"
#include "widgets/surface_card.h"

class QAbstractButton;
class TextLabel;

// "Signal delivery": switches for delivery and for opening signals in the paper account, over the
// preferences as read; "Save" keeps every other preference as it was read.
class SignalSubscriptionDialog : public SurfaceCard {
  Q_OBJECT
 public:
  explicit SignalSubscriptionDialog(QList<StrategyOption> options, QWidget* parent = nullptr);
  static QCoro::Task<> show(QWidget* context, QList<StrategyOption> options);
  bool isLoaded() const { return m_loaded.has_value(); }

 private:
  QCoro::Task<> _load();
  QCoro::Task<> _save();
  void render();

  QList<StrategyOption> m_options;
  std::optional<SignalSubscription> m_loaded;
  bool m_busy = false;
  QAbstractButton* m_enabled;
  QAbstractButton* m_mirror;
  QAbstractButton* m_saveButton;
  TextLabel* m_error;
};
