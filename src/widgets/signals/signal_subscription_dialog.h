#pragma once
#include <QList>

#include <QCoro/QCoroTask>

#include "services/signal_types.h"
#include "ui/load_state.h"
#include "widgets/common/surface_card.h"

class Chip;
class QAbstractButton;
class QVBoxLayout;
class Slider;
class Spinner;
class TextField;
class TextLabel;
class WriteFlow;

// "Signal delivery": whether signals reach the user, whether each opens a paper position, and
// which assets, strategies and confidence let a signal through. Read when it opens; "Save" writes
// the preferences back whole, so it is offered only once a read has answered: saving defaults
// drawn in place of an unread answer would overwrite what the user stored.
class SignalSubscriptionDialog : public SurfaceCard {
  Q_OBJECT
 public:
  explicit SignalSubscriptionDialog(QList<StrategyOption> options, QWidget* parent = nullptr);
  static QCoro::Task<> show(QWidget* context, QList<StrategyOption> options);

  // The assets as typed, split at every run of commas and white space, in capitals; duplicates stay.
  static QStringList _symbols(const QString& text);

  bool isLoading() const { return m_read.isLoading(); }
  bool isFailed() const { return m_read.isFailed(); }
  bool isSaving() const;
  // What the dialog's line says, as it is drawn next.
  std::optional<QString> errorText() const { return m_error; }
  // A save whose answer never came and whose read after it could not tell: saving again is safe.
  static inline const QString kMayHaveSaved =
      QStringLiteral("Your preferences may have been saved. Save again to be sure.");
  const SignalSubscription& editing() const { return m_editing; }
  TextField* assetsField() const { return m_assets; }
  Slider* confidenceSlider() const { return m_confidence; }
  QString confidenceText() const;
  QList<Chip*> strategyChips() const { return m_chips; }
  QCoro::Task<> _save();

 private:
  void load();
  QCoro::Task<> doLoad();
  void render();
  void edit(const SignalSubscription& next);

  QList<StrategyOption> m_options;
  SignalSubscription m_editing;
  // What the back end holds; m_editing is drawn and edited only once it has loaded.
  LoadState<SignalSubscription> m_read;
  WriteFlow* m_writes = nullptr;
  std::optional<QString> m_error;
  Spinner* m_spinner;
  QWidget* m_body;
  QWidget* m_failure;
  TextLabel* m_failureText;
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
