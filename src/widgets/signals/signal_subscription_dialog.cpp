#include "widgets/signals/signal_subscription_dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QtGlobal>

#include "services/api_call.h"
#include "services/signal_service.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/signals/signal_controls.h"
#include "widgets/toast.h"

namespace {
constexpr int kSubscriptionWidth = 440;

QAbstractButton* switchRow(QVBoxLayout* lay, const QString& title, const QString& hint, QWidget* parent) {
  auto* row = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* t = TextLabel::styled(title, 14, QFont::DemiBold, 1, parent);
  texts->addWidget(t);
  auto* h = TextLabel::styled(hint, 12, QFont::Normal, 0.55, parent, true);
  texts->addWidget(h);
  row->addLayout(texts, 1);
  QAbstractButton* s = SignalControls::makeSwitch(false, parent);
  row->addWidget(s, 0, Qt::AlignVCenter);
  lay->addLayout(row);
  return s;
}
}  // namespace

SignalSubscriptionDialog::SignalSubscriptionDialog(QList<StrategyOption> options, QWidget* parent)
    : SurfaceCard(parent, 18), m_options(std::move(options)) {
  setObjectName("signalSubscriptionDialog");
  setFixedWidth(kSubscriptionWidth);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, 16, 20, 20);
  lay->setSpacing(14);
  SignalControls::addSheetHeader(lay, this, "Signal delivery", QString(), "subscriptionClose",
                                 [this] { closeOverlay(this); });
  m_enabled = switchRow(lay, "Deliver signals", "New signals reach you as notifications.", this);
  m_enabled->setObjectName("subscriptionEnabled");
  m_mirror = switchRow(lay, "Open them in my paper account",
                       "Each delivered signal opens a position in your paper account.", this);
  m_mirror->setObjectName("subscriptionMirror");
  m_error = new TextLabel(QString(), this);
  m_error->setObjectName("subscriptionError");
  m_error->setWordWrap(true);
  m_error->setFont(Fonts::ui(12));
  m_error->setColorFn([](const AppColors&) { return AppColors::down(); });
  lay->addWidget(m_error);
  m_saveButton = SignalControls::makePrimaryButton("Save", 0, this);
  m_saveButton->setObjectName("subscriptionSave");
  connect(m_saveButton, &QAbstractButton::clicked, this, [this] { _save(); });
  lay->addWidget(m_saveButton);
  render();
  _load();
}

QCoro::Task<> SignalSubscriptionDialog::_load() {
  QPointer<SignalSubscriptionDialog> self(this);
  SignalService service;
  std::optional<SignalSubscription> answer;
  try {
    answer = co_await service.subscription();
  } catch (...) {
  }
  if (!self) co_return;
  m_loaded = answer;
  if (!answer) m_error->setText("Could not read your delivery preferences.");
  render();
}

QCoro::Task<> SignalSubscriptionDialog::_save() {
  if (m_busy || !m_loaded) co_return;
  QPointer<SignalSubscriptionDialog> self(this);
  m_busy = true;
  m_error->clear();
  render();
  const SignalSubscription changed = m_loaded->copyWith(m_enabled->isChecked(), {}, {}, {}, m_mirror->isChecked());
  SignalService service;
  std::optional<QString> error;
  bool lost = false;
  try {
    error = co_await service.saveSubscription(changed);
  } catch (const ApiCall::AnswerLost&) {
    lost = true;
    error = ApiCall::kUnreachable;
  } catch (...) {
    error = ApiCall::kUnreachable;
  }
  if (!self) co_return;
  // It may have been stored: the preferences read again are what the back end holds now; the
  // switches keep what the user chose.
  if (lost) co_await _load();
  if (!self) co_return;
  m_busy = false;
  if (error) {
    m_error->setText(*error);
    render();
    co_return;
  }
  AppToast::success("Signal preferences saved");
  closeOverlay(this);
}

void SignalSubscriptionDialog::render() {
  const bool ready = m_loaded.has_value() && !m_busy;
  if (m_loaded && !m_busy) {
    m_enabled->setChecked(m_enabled->property("touched").toBool() ? m_enabled->isChecked() : m_loaded->enabled);
    m_mirror->setChecked(m_mirror->property("touched").toBool() ? m_mirror->isChecked() : m_loaded->mirrorToMyPaper);
    m_enabled->setProperty("touched", true);
    m_mirror->setProperty("touched", true);
  }
  m_enabled->setEnabled(ready);
  m_mirror->setEnabled(ready);
  m_saveButton->setEnabled(ready);
  m_error->setVisible(!m_error->text().isEmpty());
}

QCoro::Task<> SignalSubscriptionDialog::show(QWidget* context, QList<StrategyOption> options) {
  co_await showAppDialog<bool>(context, new SignalSubscriptionDialog(std::move(options)));
}
