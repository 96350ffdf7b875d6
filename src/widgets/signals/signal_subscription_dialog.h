#pragma once
#include <QList>

#include <QCoro/QCoroTask>

#include "services/signal_types.h"
#include "widgets/common/surface_card.h"

class Chip;
class QAbstractButton;
class QVBoxLayout;
class Slider;
class Spinner;
class TextField;
class TextLabel;

// "Signal delivery": whether signals reach the user, whether each opens a paper position, and
// which assets, strategies and confidence let a signal through. Read when it opens; "Save" writes
// the preferences back whole.
class SignalSubscriptionDialog : public SurfaceCard {
  Q_OBJECT
 public:
  explicit SignalSubscriptionDialog(QList<StrategyOption> options, QWidget* parent = nullptr);
  static QCoro::Task<> show(QWidget* context, QList<StrategyOption> options);

  // The assets as typed, split at every run of commas and white space, in capitals; duplicates stay.
  static QStringList _symbols(const QString& text);

  bool isLoading() const { return m_loading; }
  bool isSaving() const { return m_saving; }
  const SignalSubscription& editing() const { return m_editing; }
  TextField* assetsField() const { return m_assets; }
  Slider* confidenceSlider() const { return m_confidence; }
  QString confidenceText() const;
  QList<Chip*> strategyChips() const { return m_chips; }
  QCoro::Task<> _save();

 private:
  QCoro::Task<> _load();
  void render();
  void edit(const SignalSubscription& next);

  QList<StrategyOption> m_options;
  SignalSubscription m_editing;
  bool m_loading = true;
  bool m_saving = false;
  std::optional<QString> m_error;
  Spinner* m_spinner;
  QWidget* m_form;
  QAbstractButton* m_enabled;
  QAbstractButton* m_mirror;
  TextLabel* m_mirrorNote;
  TextField* m_assets;
  QList<Chip*> m_chips;
  TextLabel* m_confidenceLabel;
  Slider* m_confidence;
  QAbstractButton* m_saveButton;
  TextLabel* m_errorLabel;
};
