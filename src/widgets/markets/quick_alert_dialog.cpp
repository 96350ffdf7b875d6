#include "widgets/markets/quick_alert_dialog.h"

#include "services/api_call.h"
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "services/number_text.h"
#include "ui/server_text.h"
#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "widgets/kit/button.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/write_flow.h"
#include "widgets/markets/market_format.h"

namespace {
const QString kQuickAlertNeedsPrice = QStringLiteral("Enter a price above zero.");
constexpr int kWidth = 360;
}  // namespace

QuickAlertDialog::QuickAlertDialog(MarketService service, QString symbol, std::optional<double> price, QWidget* parent)
    : SurfaceCard(parent, 14), m_service(service), m_symbol(std::move(symbol)), m_price(price) {
  setObjectName("quickAlertDialog");
  setFixedWidth(kWidth);
  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, &QuickAlertDialog::render);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(22, 20, 22, 16);
  lay->setSpacing(0);

  auto* title = ElidedLabel::styled("Alert on " + isolatedRun(m_symbol), 16, QFont::Bold, {}, this);
  title->setObjectName("quickAlertTitle");
  lay->addWidget(title);
  lay->addSpacing(4);
  auto* now = ElidedLabel::styled(
      "Now " + fmtPrice(m_price), 12, QFont::Normal, [](const AppColors& c) { return c.text(0.5); }, this);
  now->setObjectName("quickAlertNow");
  lay->addWidget(now);
  lay->addSpacing(16);

  auto* label = ElidedLabel::styled(
      "Notify me at", 12, QFont::Medium, [](const AppColors& c) { return c.text(0.6); }, this);
  lay->addWidget(label);
  lay->addSpacing(6);
  m_field = new TextField({}, TextFieldStyle::form(), this);
  m_field->setObjectName("quickAlertTarget");
  m_field->setPrefix("$ ");
  m_field->setBoxHeight(44);
  // Digits, points and commas, typed or pasted (a minus or a currency sign is dropped): "70,000"
  // stays as written, and saving reads it without its thousands separators.
  m_field->setInputFilter(InputFilter::chars(QStringLiteral("0123456789.,")));
  m_field->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  if (m_price) m_field->setText(defaultTarget(*m_price));
  connect(m_field->edit(), &QLineEdit::returnPressed, this, [this] { _save(); });
  lay->addWidget(m_field);
  lay->addSpacing(18);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  m_cancel = Button::dialogAction("Cancel", false, this);
  m_cancel->setObjectName("quickAlertCancel");
  connect(m_cancel, &QAbstractButton::clicked, this, [this] { dismissOverlay(this); });
  actions->addWidget(m_cancel);
  m_save = Button::dialogAction("Set alert", true, this);
  m_save->setObjectName("quickAlertSave");
  m_save->setSpinner(14);
  connect(m_save, &QAbstractButton::clicked, this, [this] { _save(); });
  actions->addWidget(m_save);
  lay->addLayout(actions);
  // What a press brought, and a held alert's way to check again, come below the buttons, so Set
  // alert never moves under the pointer when they show.
  lay->addSpacing(6);
  m_errorLabel = ElidedLabel::styled(
      {}, 12, QFont::Normal, [](const AppColors&) { return AppColors::down(); }, this);
  m_errorLabel->setObjectName("quickAlertError");
  m_errorLabel->setMaxLines(3);
  lay->addWidget(m_errorLabel);
  m_pressed = m_price ? MarketService::alertItem(m_symbol, m_field->text().toDouble()) : QString();
  m_checkAgain = new CheckAgainRow(m_writes, m_pressed, this);
  lay->addWidget(m_checkAgain);
  // A held alert told by a check: set, the dialog closes as after an answer; not set, it may be set.
  connect(m_writes, &WriteFlow::resolved, this,
          [this](const QString& item, WriteFlow::Outcome outcome, const QString& text) {
            if (item != m_pressed) return;
            if (outcome == WriteFlow::Outcome::Done) {
              const double target = m_pressedTarget;
              const bool above = *m_found ? (*m_found)->isAbove() : !m_price || target >= *m_price;
              closeOverlay(this, confirmation(m_symbol, above, target));
              return;
            }
            m_error = text;
            render();
          });
  // Opened again on an alert still held: it says so from the start.
  if (m_writes->held(m_pressed)) {
    m_pressedTarget = m_field->text().toDouble();
    m_error = m_writes->heldText(m_pressed);
  }
  render();
  QTimer::singleShot(0, m_field, [f = m_field] {
    f->setFocus();
    f->edit()->selectAll();
  });
}

QCoro::Task<std::optional<QString>> QuickAlertDialog::show(QWidget* context, MarketService service, QString symbol,
                                                           std::optional<double> price) {
  co_return co_await showAppDialog<QString>(context, new QuickAlertDialog(service, symbol, price));
}

QString QuickAlertDialog::defaultTarget(double price) {
  const double target = price * 1.05;
  const int decimals = target >= 1000 ? 0 : target >= 1 ? 2 : 6;
  return QString::number(target, 'f', decimals);
}

QString QuickAlertDialog::errorText() const { return m_error; }

QString QuickAlertDialog::confirmation(const QString& symbol, bool above, double target) {
  // The symbol is the server's: its own run, so a right-to-left one cannot reorder the words.
  return "Alert set — we will tell you when " + isolatedRun(symbol) + " " + (above ? "rises above" : "falls below") +
         " " + fmtPrice(target) + ".";
}

void QuickAlertDialog::render() {
  m_errorLabel->setText(m_error);
  m_errorLabel->setVisible(!m_error.isEmpty());
  const bool busy = isBusy();
  m_field->setEnabled(!busy);
  m_cancel->setEnabled(!busy);
  m_save->setEnabled(!busy);
  m_save->setBusy(busy);
}

bool QuickAlertDialog::isBusy() const { return m_writes->isBusy(); }

void QuickAlertDialog::_save() {
  if (isBusy()) return;
  // Its thousands separators go; a "," that is none is refused, the text kept as typed.
  const NumberText::Typed typed = NumberText::readTyped(m_field->text(), MarketService::kMaxAlertPrice);
  if (typed.commaNotThousands || typed.tooLarge || !typed.value || !(*typed.value > 0)) {
    m_error = typed.commaNotThousands ? NumberText::kCommaNotThousands
              : typed.tooLarge        ? MarketService::kAlertPriceTooLarge
                                      : kQuickAlertNeedsPrice;
    render();
    return;
  }
  m_pressed = MarketService::alertItem(m_symbol, *typed.value);
  m_pressedTarget = *typed.value;
  m_checkAgain->setItem(m_pressed);
  m_error = m_writes->lineOnPress(m_pressed).value_or(QString());
  doSave(*typed.value);
}

QCoro::Task<> QuickAlertDialog::doSave(double target) {
  QPointer<QuickAlertDialog> self(this);
  // The alert a lost answer's confirming read (or a check after it) found.
  auto found = std::make_shared<std::optional<PriceAlert>>();
  m_found = found;
  WriteFlow::Write<QPair<std::optional<PriceAlert>, std::optional<QString>>> w;
  w.item = MarketService::alertItem(m_symbol, target);
  w.send = [service = m_service, symbol = m_symbol, target]() mutable { return service.createAlert(symbol, target); };
  w.landed = [symbol = m_symbol, target, found] { return MarketService::alertListed(symbol, target, found); };
  w.texts = {
      .refused = MarketService::kCreateAlertFailed,
      .unknown = MarketService::kAlertMayExist,
      .unreachable = MarketService::kCreateAlertFailed,
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  const std::optional<PriceAlert> alert = ended->answer ? ended->answer->first : *found;
  if (!ended->done() || !alert) {
    m_error = ended->text;
    render();
    co_return;
  }
  // The price the user set, when the answer did not repeat it.
  closeOverlay(this, confirmation(m_symbol, alert->isAbove(), alert->targetPrice.value_or(target)));
}
