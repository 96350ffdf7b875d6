/*
 * A card that reads the user's signal subscription, lets them edit it and writes it back. The
 * constructor builds the spinner, header, failure view and form, then starts load(); doLoad takes
 * a generation from m_read so that only the newest read lands, and copies its answer into
 * m_editing. Each control's change goes through edit(), which replaces m_editing and calls
 * render(), the one place that syncs every widget from m_read, m_editing, m_error and the
 * WriteFlow's busy state. _save sends m_editing with the typed assets through the WriteFlow, which
 * may read the preferences back to tell whether an unanswered save landed; success shows a toast
 * and closes the card.
 */
#include "widgets/signals/signal_subscription_dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

#include "services/api_call.h"
#include "services/signal_service.h"
#include "services/user_text.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/detach.h"
#include "ui/theme.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/slider.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/load_views.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "widgets/signals/signal_controls.h"

namespace {
constexpr int kSubscriptionWidth = 420;
// The slider moves in steps of 1 / 20 = 0.05 confidence, so step 14 stands for 0.70.
constexpr int kConfidenceSteps = 20;
const QString kSubscriptionUnread = QStringLiteral("Could not load your preferences.");

TextLabel* caption(const QString& text, QWidget* parent) {
  return TextLabel::styled(text.toUpper(), 11.5, QFont::DemiBold, 0.55, parent);
}

QAbstractButton* switchRow(QVBoxLayout* lay, const QString& title, QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->addWidget(TextLabel::styled(title, 14, QFont::DemiBold, 1, parent), 1);
  // The switch starts unchecked; render sets it from m_editing once a read has loaded.
  QAbstractButton* s = SignalControls::makeSwitch(false, parent);
  row->addWidget(s, 0, Qt::AlignVCenter);
  lay->addLayout(row);
  return s;
}
}  // namespace

// ", btc,,eth  sol" gives BTC, ETH and SOL, and an empty or blank text gives an empty list.
QStringList SignalSubscriptionDialog::_symbols(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  QStringList out;
  for (const QString& piece : text.split(separators, Qt::SkipEmptyParts))
    if (const QString s = piece.trimmed().toUpper(); !s.isEmpty()) out.append(s);
  return out;
}

SignalSubscriptionDialog::SignalSubscriptionDialog(QList<StrategyOption> options, QWidget* parent)
    : SurfaceCard(parent, 18), m_options(std::move(options)) {
  setObjectName("signalSubscriptionDialog");
  m_writes = new WriteFlow(this);
  m_writes->checksWhenRead(m_read);
  // Any change in the write flow, such as a save becoming busy or ending, redraws the card.
  connect(m_writes, &WriteFlow::changed, this, &SignalSubscriptionDialog::render);
  setFixedWidth(kSubscriptionWidth);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, 16, 20, 20);
  lay->setSpacing(14);
  m_spinner = new Spinner(this, 22, 2.5);
  lay->addWidget(m_spinner, 0, Qt::AlignHCenter);

  // The title and the close icon stand over the form or over a failed read (so that it can be
  // closed as well as retried); while loading the spinner stands alone.
  m_body = new QWidget(this);
  auto* body = new QVBoxLayout(m_body);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(12);
  SignalControls::addSheetHeader(body, m_body, "Signal delivery", QString(), "subscriptionClose",
                                 [this] { dismissOverlay(this); });
  const LoadViews::Failure failure =
      LoadViews::failure(m_body, std::nullopt, {0, 8, 0, 4}, "subscriptionLoad", [this] { load(); });
  m_failure = failure.view;
  m_failureText = failure.text;
  body->addWidget(m_failure);
  m_form = new QWidget(m_body);
  auto* form = new QVBoxLayout(m_form);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(12);
  m_enabled = switchRow(form, "Notify me about signals", m_form);
  m_enabled->setObjectName("subscriptionEnabled");
  // Each control builds a new subscription from m_editing with one field changed and hands it to
  // edit, which redraws everything from it.
  connect(m_enabled, &QAbstractButton::clicked, this, [this] { edit(m_editing.copyWith(m_enabled->isChecked())); });
  m_mirror = switchRow(form, "Open them in my paper account", m_form);
  m_mirror->setObjectName("subscriptionMirror");
  connect(m_mirror, &QAbstractButton::clicked, this,
          [this] { edit(m_editing.copyWith({}, {}, {}, {}, m_mirror->isChecked())); });
  m_mirrorNote = TextLabel::styled(QString(), 12, QFont::Normal, 0.55, m_form, true);
  m_mirrorNote->setObjectName("subscriptionMirrorNote");
  form->addWidget(m_mirrorNote);

  form->addWidget(caption("Assets", m_form));
  m_assets = SignalControls::makeTextField("BTC, ETH — blank for all", "subscriptionAssets", m_form);
  m_assets->edit()->setInputMethodHints(Qt::ImhPreferUppercase);
  form->addWidget(m_assets);

  if (!m_options.isEmpty()) {
    form->addWidget(caption("Strategies", m_form));
    for (int i = 0; i < m_options.size(); ++i) {
      Chip* chip = SignalControls::makeChip(m_options[i].label, m_form);
      chip->setObjectName("subscriptionStrategy");
      const QString value = m_options[i].value;
      // The option's value is captured per chip; a click removes it from the selection if present,
      // and adds it otherwise.
      connect(chip, &QAbstractButton::clicked, this, [this, value] {
        QStringList next = m_editing.strategies;
        if (next.contains(value))
          next.removeAll(value);
        else
          next.append(value);
        edit(m_editing.copyWith({}, {}, next));
      });
      // Chips are appended in the same order as m_options, which render relies on when it matches
      // them by index.
      m_chips.append(chip);
    }
    form->addLayout(SignalControls::chipRows(m_chips));
    form->addWidget(TextLabel::styled("None selected means all of them.", 12, QFont::Normal, 0.55, m_form, true));
  }

  m_confidenceLabel = caption(QString(), m_form);
  m_confidenceLabel->setObjectName("subscriptionConfidence");
  form->addWidget(m_confidenceLabel);
  m_confidence = new Slider(m_form);
  m_confidence->setObjectName("subscriptionConfidenceSlider");
  m_confidence->setRange(0, kConfidenceSteps);
  connect(m_confidence, &QAbstractSlider::valueChanged, this, [this](int step) {
    // Only a move by the user: a stored floor off the grid (0.72, 1.5) stays as it is until then.
    if (m_confidence->property("rendering").toBool()) return;
    // A move to step 13 stores 13 / 20 = 0.65.
    edit(m_editing.copyWith({}, {}, {}, double(step) / kConfidenceSteps));
  });
  form->addWidget(m_confidence);
  m_saveButton = SignalControls::makePrimaryButton("Save", 0, m_form);
  m_saveButton->setObjectName("subscriptionSave");
  connect(m_saveButton, &QAbstractButton::clicked, this, [this] { _save(); });
  form->addWidget(m_saveButton);
  // What a save brought, and a held save's way to check again, come below Save, so it never moves
  // under the pointer when they show.
  m_errorLabel = TextLabel::server(QString(), 12, QFont::Normal, 1, m_form, true);
  m_errorLabel->setObjectName("subscriptionError");
  m_errorLabel->setColorFn([](const AppColors& c) { return c.downText(); });
  form->addWidget(m_errorLabel);
  // Placed under Save together with the error label, so that Save keeps its place when they
  // appear.
  form->addWidget(new CheckAgainRow(m_writes, QString(), m_form));
  // A held save told by a check: stored, the dialog closes as after an answer.
  connect(m_writes, &WriteFlow::resolved, this,
          [this](const QString&, WriteFlow::Outcome outcome, const QString& text) {
            if (outcome == WriteFlow::Outcome::Done) {
              closeOverlay(this);
              return;
            }
            // Any other outcome of the held save leaves its text in the dialog's error line.
            m_error = text;
            render();
          });
  // A save the flow already holds shows its text as soon as the card opens.
  if (m_writes->held({})) m_error = m_writes->heldText({});
  body->addWidget(m_form);
  lay->addWidget(m_body);
  // The first read starts only after every widget exists, since render touches all of them.
  load();
}

QString SignalSubscriptionDialog::confidenceText() const {
  // The label shows the stored floor, which may lie off the slider's steps: 0.725 gives
  // lround(72.5) = 73 and reads "73%".
  return "MINIMUM CONFIDENCE · " + QString::number(std::lround(m_editing.minConfidence * 100)) + "%";
}

void SignalSubscriptionDialog::load() {
  detachTask(this, [](SignalSubscriptionDialog* d) { return d->doLoad(); });
}

QCoro::Task<> SignalSubscriptionDialog::doLoad() {
  QPointer<SignalSubscriptionDialog> self(this);
  // Starting a read moves m_read to loading, so the render that follows shows the spinner alone.
  const int generation = m_read.begin();
  render();
  std::optional<SignalSubscription> answer;
  // Any exception from the read leaves the answer empty and is reported as the failed read below.
  try {
    answer = co_await SignalService().subscription();
  } catch (...) {
  }
  // If the card was destroyed or a newer load began meanwhile, this answer is dropped.
  if (!self || !m_read.isCurrent(generation)) co_return;
  if (answer) {
    m_read.succeed(*answer);
    m_editing = *answer;
    // The assets field is filled only here and not in render, so later edits to other controls
    // never overwrite what the user typed.
    m_assets->setText(answer->symbols.join(", "));
  } else {
    m_read.fail(kSubscriptionUnread);
  }
  render();
}

void SignalSubscriptionDialog::edit(const SignalSubscription& next) {
  m_editing = next;
  render();
}

bool SignalSubscriptionDialog::isSaving() const { return m_writes->isBusy(); }

QCoro::Task<> SignalSubscriptionDialog::_save() {
  // Nothing is sent while a save is running or before a read has answered.
  if (isSaving() || !m_read.isLoaded()) co_return;
  QPointer<SignalSubscriptionDialog> self(this);
  // Assets are taken from the field at press time, since typing there does not go through edit.
  const SignalSubscription sent = m_editing.copyWith({}, _symbols(UserText::sendable(m_assets->text())));
  m_error = m_writes->lineOnPress({});
  WriteFlow::Write<std::optional<QString>> w;
  w.send = [sent] { return SignalService().saveSubscription(sent); };
  // It may have been stored: preferences read back that hold what was sent show it was.
  w.landed = [sent] {
    return [](SignalSubscription sent) -> QCoro::Task<std::optional<bool>> {
      const std::optional<SignalSubscription> now = co_await SignalService().subscription();
      if (!now) co_return std::nullopt;
      // The whole read-back subscription must equal what was sent; a failed read gives no answer,
      // which the flow reports with the unknown text.
      co_return *now == sent;
    }(sent);
  };
  // Preferences read back otherwise: not saved, in the words of a refused save.
  w.texts = {
      .done = QStringLiteral("Signal preferences saved"),
      .unknown = kMayHaveSaved,
      .notLanded = QStringLiteral("Could not save your preferences."),
  };
  // This function reports the outcome itself, by the toast and the error line below.
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  // The card may be gone, or the run may have ended without an outcome, and then nothing more is
  // shown.
  if (!self || !ended) co_return;
  if (!ended->done()) {
    // What the user chose stays on screen, so Save stores the same again.
    m_error = ended->text;
    render();
    co_return;
  }
  // On success the toast carries the done text, and the card closes.
  AppToast::success(ended->text);
  closeOverlay(this);
}

void SignalSubscriptionDialog::render() {
  m_spinner->setVisible(m_read.isLoading());
  m_body->setVisible(!m_read.isLoading());
  m_failure->setVisible(m_read.isFailed());
  m_failureText->setText(m_read.error());
  m_form->setVisible(m_read.isLoaded());
  m_enabled->setChecked(m_editing.enabled);
  m_mirror->setChecked(m_editing.mirrorToMyPaper);
  m_mirrorNote->setText(m_editing.mirrorToMyPaper
                            ? "Every matching signal opens a position in your own paper account, alongside your own trades."
                            : "Signals are delivered only. Your paper account trades nothing on its own.");
  // Chips are matched to options by index, which holds because both lists are filled together in
  // the constructor.
  for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setSelected(m_editing.strategies.contains(m_options[i].value));
  m_confidenceLabel->setText(confidenceText());
  // The flag keeps the valueChanged handler from writing back a rounded value: a stored 0.72
  // places the slider at step 14 while m_editing keeps 0.72.
  m_confidence->setProperty("rendering", true);
  // Clamping keeps out-of-range floors on the slider, so 1.5 sits at step 20 while the label still
  // reads 150%.
  m_confidence->setValue(int(std::lround(std::clamp(m_editing.minConfidence, 0.0, 1.0) * kConfidenceSteps)));
  m_confidence->setProperty("rendering", false);
  m_errorLabel->setText(m_error.value_or(QString()));
  m_errorLabel->setVisible(m_error.has_value());
  // While a save runs, Save shows as busy and cannot be pressed again.
  SignalControls::setBusy(m_saveButton, isSaving());
  m_saveButton->setEnabled(!isSaving());
}

QCoro::Task<> SignalSubscriptionDialog::show(QWidget* context, QList<StrategyOption> options) {
  // The dialog is created without a parent and handed to showAppDialog, which is awaited until it
  // closes.
  co_await showAppDialog<bool>(context, new SignalSubscriptionDialog(std::move(options)));
}
