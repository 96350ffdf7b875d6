#include "widgets/dashboard/price_alerts_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "services/api_call.h"
#include "services/number_text.h"
#include "ui/server_text.h"
#include "ui/layouts.h"
#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/pressable.h"
#include "ui/text_label.h"
#include "widgets/common/badge_heading.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/load_views.h"
#include "widgets/common/toast.h"
#include "widgets/common/tint_badge.h"
#include "widgets/common/write_flow.h"
#include "ui/tool_tip.h"

namespace {
const QString kAlertNeedsSymbol = QStringLiteral("Enter an asset symbol (e.g. BTC).");
const QString kAlertNeedsTarget = QStringLiteral("Enter a valid target price.");

auto alpha(double a) {
  return [a](const AppColors& c) { return c.text(a); };
}

class CloseIcon : public Pressable {
 public:
  explicit CloseIcon(QWidget* parent) : Pressable(parent) {
    setFixedSize(28, 28);
    setPlainToolTip(this, "Remove alert");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    paintHighlight(p, c);
    Icons::paint(p, rect(), MI::close, c.text(0.35), 17);
  }
};

// The mark of an alert that has fired: "Triggered" on the accent's tint.
Chip* triggeredBadge(QWidget* parent) {
  const QColor accent = AppColors::accent();
  ChipStyle s = ChipStyle::oneLook({ChipLook::fixed(accent), ChipLook::tint(accent, 0.12), {}, QFont::DemiBold});
  s.radius = 6;
  s.fontPx = 10;
  s.padX = 7;
  s.padY = 3;
  auto* chip = new Chip(QStringLiteral("Triggered"), s, parent);
  chip->setObjectName("alertTriggered");
  chip->setInteractive(false);
  return chip;
}

class RowDivider : public QWidget {
 public:
  explicit RowDivider(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(AppColors::of(this).surfaceRaised(), 0.5));
    p.drawLine(QPointF(0, height() - 0.25), QPointF(width(), height() - 0.25));
  }
};

// One alert: its direction mark, symbol, side and target, the second line, "Triggered" once it
// fired, and the close icon that deletes it. A read draws it again in place.
class AlertRowView : public RowDivider {
 public:
  AlertRowView(std::function<void(const PriceAlert&)> remove, QWidget* parent) : RowDivider(parent) {
    auto* rl = new QHBoxLayout(this);
    rl->setContentsMargins(0, 10, 0, 10);
    rl->setSpacing(12);
    m_mark = new GlyphView(MI::trending_up, 20, alpha(0.3), this);
    rl->addWidget(m_mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    m_symbol = ElidedLabel::styled({}, 14, QFont::DemiBold, nullptr, this);
    line->addWidget(m_symbol);
    m_side = ElidedLabel::styled({}, 12, QFont::Normal, alpha(0.4), this);
    line->addWidget(m_side);
    m_target = ElidedLabel::styled({}, 13, QFont::DemiBold, nullptr, this);
    line->addWidget(m_target);
    line->addStretch(1);
    texts->addLayout(line);
    m_subtitle = ElidedLabel::styled({}, 11, QFont::Normal, alpha(0.4), this);
    m_subtitle->setObjectName("alertSubtitle");
    texts->addWidget(m_subtitle);
    rl->addLayout(texts, 1);
    m_triggered = triggeredBadge(this);
    rl->addWidget(m_triggered);
    auto* close = new CloseIcon(this);
    close->setObjectName("alertDelete");
    connect(close, &QAbstractButton::clicked, this, [this, remove = std::move(remove)] { remove(m_alert); });
    rl->addWidget(close);
  }

  void set(const PriceAlert& a) {
    m_alert = a;
    setObjectName("alertRow" + a.id);
    const bool above = a.direction == "above";
    const bool active = a.active;
    m_mark->set(above ? MI::trending_up : MI::trending_down, [above, active](const AppColors& c) {
      if (!active) return c.text(0.3);
      return above ? AppColors::up() : AppColors::down();
    });
    m_symbol->setText(isolatedRun(a.symbol));
    m_side->setText(above ? "above" : "below");
    m_target->setText(PriceAlertsCard::_target(a));
    m_subtitle->setText(PriceAlertsCard::_subtitle(a));
    m_triggered->setVisible(!a.active);
  }

 private:
  PriceAlert m_alert;
  GlyphView* m_mark;
  ElidedLabel* m_symbol;
  ElidedLabel* m_side;
  ElidedLabel* m_target;
  ElidedLabel* m_subtitle;
  Chip* m_triggered;
};

// A field with its label in capitals above it.
QWidget* labelled(const QString& caption, TextField* field, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(6);
  auto* l = ElidedLabel::styled(caption.toUpper(), 10, QFont::DemiBold, alpha(0.5), box);
  QFont f = l->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  l->setFont(f);
  lay->addWidget(l);
  field->setBoxHeight(42);
  lay->addWidget(field);
  return box;
}
}  // namespace

// ---- the add dialog

AddAlertDialog::AddAlertDialog(QWidget* parent) : SurfaceCard(parent, 16) {
  setObjectName("addAlertDialog");
  setFixedWidth(380);
  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, &AddAlertDialog::render);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(22, 22, 22, 20);
  lay->setSpacing(0);
  lay->addWidget(ElidedLabel::styled("New Price Alert", 18, QFont::Bold, nullptr, this));
  lay->addSpacing(4);
  auto* sub =
      ElidedLabel::styled("We'll notify you the moment it crosses your target.", 12, QFont::Normal, alpha(0.45), this);
  sub->setMaxLines(2);
  lay->addWidget(sub);
  lay->addSpacing(16);

  m_symbol = new TextField({}, TextFieldStyle::form(), this);
  m_symbol->setObjectName("addAlertSymbol");
  m_symbol->setHint("BTC");
  m_symbol->edit()->setInputMethodHints(Qt::ImhUppercaseOnly);
  connect(m_symbol->edit(), &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t == t.toUpper()) return;
    const int cursor = m_symbol->edit()->cursorPosition();
    m_symbol->setText(t.toUpper());
    m_symbol->edit()->setCursorPosition(cursor);
  });
  m_target = new TextField({}, TextFieldStyle::form(), this);
  m_target->setObjectName("addAlertTarget");
  m_target->setHint("70000");
  m_target->setFigures(true);
  m_note = new TextField({}, TextFieldStyle::form(), this);
  m_note->setObjectName("addAlertNote");
  m_note->setHint("Take profit");
  m_note->edit()->setMaxLength(200);
  lay->addWidget(labelled("Asset symbol", m_symbol, this));
  lay->addSpacing(12);
  lay->addWidget(labelled("Target price (USD)", m_target, this));
  lay->addSpacing(12);
  lay->addWidget(labelled("Note (optional)", m_note, this));
  lay->addSpacing(8);
  const FormFoot foot = addFormFoot(lay, this, "addAlert", "Create alert", "addAlertCreate", [this] { _save(); });
  m_errorLabel = foot.error;
  m_cancel = foot.cancel;
  m_create = foot.action;
  m_checkAgain = new CheckAgainRow(m_writes, QString(), this);
  lay->addWidget(m_checkAgain);
  // A held alert told by a check: created, the dialog closes as after an answer.
  m_writes->closeCardWhenTold(
      this,
      [this](const QString& text) {
        m_error = text;
        render();
      },
      [this] { return m_pressed; });
  for (TextField* f : {m_symbol, m_target, m_note}) connect(f->edit(), &QLineEdit::returnPressed, this, [this] { _save(); });
  render();
  QTimer::singleShot(0, m_symbol, [f = m_symbol] { f->setFocus(); });
}

void AddAlertDialog::render() {
  m_errorLabel->setText(m_error);
  m_errorLabel->setVisible(!m_error.isEmpty());
  const bool busy = isBusy();
  m_cancel->setEnabled(!busy);
  m_create->setEnabled(!busy);
  m_create->setBusy(busy);
}

bool AddAlertDialog::isBusy() const { return m_writes->isBusy(); }

void AddAlertDialog::_save() {
  if (isBusy()) return;
  const QString symbol = m_symbol->text().trimmed().toUpper();
  if (symbol.isEmpty()) {
    m_error = kAlertNeedsSymbol;
    render();
    return;
  }
  // Thousands separators go ("70,000"); a decimal comma is said as such, not read as another figure.
  const NumberText::Typed typed = NumberText::readTyped(m_target->text(), MarketService::kMaxAlertPrice);
  const double target = typed.value.value_or(0);
  if (typed.commaNotThousands || typed.tooLarge || !(target > 0)) {
    m_error = typed.commaNotThousands ? NumberText::kCommaNotThousands
              : typed.tooLarge        ? MarketService::kAlertPriceTooLarge
                                      : kAlertNeedsTarget;
    render();
    return;
  }
  m_pressed = MarketService::alertItem(symbol, target);
  m_checkAgain->setItem(m_pressed);
  m_error = m_writes->lineOnPress(m_pressed).value_or(QString());
  doSave(symbol, target, m_note->text());
}

QCoro::Task<> AddAlertDialog::doSave(QString symbol, double target, QString note) {
  QPointer<AddAlertDialog> self(this);
  WriteFlow::Write<QPair<std::optional<PriceAlert>, std::optional<QString>>> w;
  w.item = MarketService::alertItem(symbol, target);
  w.send = [symbol, target, note] { return MarketService().createAlert(symbol, target, note); };
  w.landed = [symbol, target] {
    return MarketService::alertListed(symbol, target, std::make_shared<std::optional<PriceAlert>>());
  };
  w.texts = {
      .refused = MarketService::kCreateAlertFailed,
      .unknown = MarketService::kAlertMayExist,
      .unreachable = MarketService::kCreateAlertFailed,
  };
  const auto ended = co_await m_writes->runClosingOnDone(std::move(w));
  if (!self || !ended) co_return;
  // It may exist: the list behind reads the alerts again.
  if (ended->outcome == WriteFlow::Outcome::Unknown) Q_EMIT alertsChanged();
  m_error = ended->text;
  render();
}

// ---- the card

PriceAlertsCard::PriceAlertsCard(QWidget* parent) : SurfaceCard(parent, 14) {
  setObjectName("priceAlertsCard");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(18, 16, 18, 14);
  lay->setSpacing(12);

  // An active bell on a faint accent square.
  const BadgeHeading heading =
      badgeHeading(new TintBadge(34, 10, AppColors::accent(), 0.12, MI::notifications_active, 18, this),
                   "Price Alerts", 17, "Get notified when a coin hits your target", 0.45, this, HeadingTexts::Elide);
  QHBoxLayout* header = heading.row;
  auto* add = Button::dialogAction("New", true, this);
  add->setObjectName("priceAlertsNew");
  add->setIcon(MI::add);
  add->setTextPx(13);
  add->setHeight(34);
  connect(add, &QAbstractButton::clicked, this, [this] { _add(); });
  header->addWidget(add);
  lay->addLayout(header);

  auto* list = new QWidget(this);
  m_list = new QVBoxLayout(list);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->setSpacing(0);
  const LoadViews::StaleLine stale = LoadViews::staleLine(list, "priceAlerts", [this] { doLoad(true); });
  stale.text->setText(kStale);
  m_staleLine = stale.view;
  m_list->addWidget(m_staleLine);
  m_empty = new QWidget(list);
  m_empty->setObjectName("priceAlertsEmpty");
  auto* el = new QVBoxLayout(m_empty);
  el->setContentsMargins(0, 12, 0, 12);
  el->setSpacing(8);
  el->addWidget(new GlyphView(MI::notifications_none, 30, alpha(0.2), m_empty), 0, Qt::AlignHCenter);
  auto* none = TextLabel::styled(QString("No alerts yet.\nTap “New” to watch a price."), 12, QFont::Normal, 0.45, m_empty);
  none->setAlignment(Qt::AlignHCenter);
  none->setWordWrap(true);
  el->addWidget(none);
  m_empty->hide();
  m_list->addWidget(m_empty);
  LoadPane::Look look{.margins = {0, 12, 0, 4}, .prefix = "priceAlerts", .staleLine = false};
  look.spinnerDiameter = 18;
  look.spinnerStroke = 2;
  m_pane = new LoadPane(list, [this] { _load(); }, look, this);
  lay->addWidget(m_pane);
  m_writes = new WriteFlow(this);
  // The alerts read show what the add dialog adds too.
  m_writes->checksWhenRead(m_alerts);
  WriteFlow::checksWhenRead<AddAlertDialog>(m_alerts);
  connect(m_writes, &WriteFlow::changed, this, &PriceAlertsCard::render);
  render();
  _load();
}

QString PriceAlertsCard::_fmt(double v) {
  const int decimals = v >= 1000 ? 0 : v >= 1 ? 2 : 4;
  return QString::number(v, 'f', decimals);
}

QString PriceAlertsCard::_target(const PriceAlert& alert) {
  return alert.targetPrice ? "$" + _fmt(*alert.targetPrice) : NumberText::kNoFigure;
}

QString PriceAlertsCard::_subtitle(const PriceAlert& a) {
  if (!a.active && a.triggeredPrice) return "Fired at $" + _fmt(*a.triggeredPrice);
  if (a.note && !a.note->isEmpty()) return isolatedRun(*a.note);
  if (!a.priceAtCreation) return QStringLiteral("Watching…");
  return "Set when price was $" + _fmt(*a.priceAtCreation);
}

void PriceAlertsCard::render() {
  if (const QList<PriceAlert>* alerts = m_alerts.lastValue()) {
    m_rows.syncWith(
        *alerts, m_list, 2, [](const PriceAlert& a) { return a.id; },
        [this] { return new AlertRowView([this](const PriceAlert& a) { _delete(a); }, m_list->parentWidget()); },
        [](QWidget* row, const PriceAlert& a) { static_cast<AlertRowView*>(row)->set(a); });
    m_empty->setVisible(alerts->isEmpty());
  }
  m_staleLine->setVisible(m_alerts.isStale());
  m_pane->show(m_alerts);
}

void PriceAlertsCard::_load() { doLoad(); }

void PriceAlertsCard::refreshQuietly() {
  // A read still out answers for this visit: another would outdate it, and a back end that hangs
  // would never be said.
  if (!m_alerts.isReading()) doLoad(true);
}

QCoro::Task<> PriceAlertsCard::doLoad(bool quiet) {
  QPointer<PriceAlertsCard> self(this);
  // Each load but a quiet one shows the spinner again: after an add the list shown is known to be
  // out of date.
  quiet = quiet && m_alerts.hasValue();
  if (!quiet) m_alerts.forget();
  const int generation = quiet ? m_alerts.beginQuiet() : m_alerts.begin();
  if (!quiet) render();
  std::optional<QList<PriceAlert>> alerts;
  try {
    alerts = co_await MarketService().listAlerts();
  } catch (...) {
  }
  if (!self || !m_alerts.isCurrent(generation)) co_return;
  // A quiet read that failed keeps the alerts shown, and the line says they are from before.
  if (alerts)
    m_alerts.succeed(*alerts);
  else
    m_alerts.fail(kLoadFailed);
  render();
}

bool PriceAlertsCard::isDeleting(const QString& id) const { return m_writes->inFlight(id); }

void PriceAlertsCard::_delete(const PriceAlert& alert) { doDelete(alert.id); }

QCoro::Task<> PriceAlertsCard::doDelete(QString id) {
  QPointer<PriceAlertsCard> self(this);
  // The alerts the confirming read found, shown once the removal has ended.
  auto seen = std::make_shared<std::optional<QList<PriceAlert>>>();
  WriteFlow::Write<bool> w;
  w.item = id;
  w.send = [id] { return MarketService().deleteAlert(id); };
  w.landed = [id, seen]() -> QCoro::Task<std::optional<bool>> {
    const std::optional<QList<PriceAlert>> now = co_await MarketService().listAlerts();
    if (!now) co_return std::nullopt;
    *seen = *now;
    co_return std::none_of(now->begin(), now->end(), [&id](const PriceAlert& a) { return a.id == id; });
  };
  w.texts = {
      .done = QStringLiteral("Alert removed"),
      .refused = kRemoveFailed,
      .unknown = kMayHaveRemoved,
      .unreachable = kRemoveFailed,
  };
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  // Taken before the confirming read's list is applied, which ends the state's read.
  const bool readOut = m_alerts.isReading();
  if (*seen) {
    m_alerts.succeed(**seen);
  } else if (ended->done()) {
    // While a load runs there is no list to take it out of: the one it brings is the server's.
    // Taken out in place: alerts kept from before a failed read are still from before.
    if (QList<PriceAlert>* shown = m_alerts.lastValue())
      shown->removeIf([&](const PriceAlert& a) { return a.id == id; });
  }
  render();
  // A read still out may have been answered before the removal and would put the alert back: a new
  // one, asked for now, answers in its place. A refusal that no read followed may say the alert is
  // not there (an earlier press whose answer was lost removed it): the alerts are read again, so no
  // row stays for an alert that is gone.
  const bool refusedUnread = !ended->done() && !*seen;
  if ((readOut && (*seen || ended->done())) || refusedUnread) doLoad(m_alerts.hasValue());
}

void PriceAlertsCard::_add() { doAdd(); }

QCoro::Task<> PriceAlertsCard::doAdd() {
  QPointer<PriceAlertsCard> self(this);
  auto* dialog = new AddAlertDialog;
  connect(dialog, &AddAlertDialog::alertsChanged, this, [this] { _load(); });
  const std::optional<bool> added = co_await showAppDialog<bool>(this, dialog);
  if (!self) co_return;
  if (added.value_or(false)) _load();
}
