#include "widgets/exchange/exchange_connect_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/dialog_body.h"
#include "services/api_call.h"
#include "services/user_text.h"
#include "ui/focus/reading_order.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/overlay_host.h"
#include "ui/server_text.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/load_views.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/toast.h"
#include "widgets/common/tint_box.h"
#include "widgets/common/write_flow.h"

namespace {
constexpr int kConnectDialogWidth = 420;
constexpr int kManageDialogWidth = 400;
const QString kConnectConnectionError = QStringLiteral("Connection error. Check your server.");
const QString kConnectMayHaveConnected =
    QStringLiteral("The exchange may have been connected. Check your connections before connecting it again.");
const QString kConnectNeedsKey = QStringLiteral("Please enter the API key.");

// Names the eye of a masked field after what it hides (the kit's default speaks of a password).
void connectNameEye(TextField* field, const QString& what) {
  if (auto* eye = qobject_cast<Button*>(field->eye())) eye->setLabel("Show or hide the " + what);
}
}  // namespace

// ---- ExchangeConnectDialog

ExchangeConnectDialog::ExchangeConnectDialog(QWidget* parent) : DialogCard(kConnectDialogWidth, parent) {
  setObjectName("exchangeConnectDialog");
  setMaximumWidth(kConnectDialogWidth);
  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, &ExchangeConnectDialog::render);
  auto* col = column();

  auto* title = TextLabel::styled("Connect exchange", 18, QFont::Bold, 1, this);
  col->addLayout(dialogHeader(this, title, "exchangeConnectClose"));
  col->addSpacing(16);

  col->addWidget(fieldCaption("EXCHANGE", this));
  col->addSpacing(8);
  auto* picker = new QWidget(this);
  auto* pickerColumn = new QVBoxLayout(picker);
  pickerColumn->setContentsMargins(0, 0, 0, 0);
  pickerColumn->setSpacing(0);
  m_emptyNote = TextLabel::styled("No exchanges are available yet. Ask an administrator to add one.", 12.5,
                                  QFont::Normal, 0.5, picker, true);
  m_emptyNote->setObjectName("exchangeConnectEmpty");
  pickerColumn->addWidget(m_emptyNote);
  m_chips = new WrapRow(8, picker);
  m_chips->setObjectName("exchangeConnectChips");
  pickerColumn->addWidget(m_chips);
  // Exchanges the catalogue gave that could not be read: not offered, and said under the others.
  m_leftOut = LoadViews::leftOutLine(picker, "exchangeConnectCatalogue");
  m_leftOut.view->layout()->setContentsMargins(4, 8, 0, 0);
  pickerColumn->addWidget(m_leftOut.view);
  m_picker = new LoadPane(picker, [this] { _loadExchanges(); }, {{0, 4, 0, 4}, std::nullopt, "exchangeConnectCatalogue"},
                          this);
  col->addWidget(m_picker);
  col->addSpacing(18);

  m_label = _inputField("LABEL (OPTIONAL)", "Main account", "exchangeConnectLabel");
  col->addSpacing(16);
  // Masked like the secret: for an exchange without a secret the key is the only credential.
  m_key = _inputField("API KEY", "API key", "exchangeConnectKey", "API key");
  col->addSpacing(16);
  m_secret = _inputField("API SECRET (OPTIONAL)", "Leave empty if your exchange has no secret", "exchangeConnectSecret",
                         "API secret");
  connect(m_secret->edit(), &QLineEdit::returnPressed, this, [this] { _submit(); });
  // The missing key's message goes once a key is being typed; a refusal from the server stays.
  col->addSpacing(18);

  auto* notice = new TintBox(MI::lock_outline, AppColors::up(), 0.08, 0.3, this);
  notice->setObjectName("exchangeConnectNotice");
  notice->setText(QString::fromUtf8(
      "Keys are stored encrypted on the server. Use a read-only API key \u2014 trading permissions are not needed."));
  notice->setTextPx(12);
  col->addWidget(notice);
  col->addSpacing(18);

  m_connect = Button::filled("Connect", AppColors::accent(), 46, this);
  m_connect->setObjectName("exchangeConnectSubmit");
  m_connect->setSpinner(18);
  connect(m_connect, &QAbstractButton::clicked, this, [this] { _submit(); });
  col->addWidget(m_connect);
  // What a press on Connect brings comes below it, so the button stays where it was pressed.
  m_errorGap = vspace(14, this);
  col->addWidget(m_errorGap);
  m_errorBox = new TintBox(MI::error_outline, AppColors::down(), 0.10, 0.35, this);
  m_errorBox->setObjectName("exchangeConnectError");
  col->addWidget(m_errorBox);

  render();
  _loadExchanges();
}

// The overlay deletes a closed dialog right away: nothing typed outlives it.
ExchangeConnectDialog::~ExchangeConnectDialog() { wipe(); }

QCoro::Task<std::optional<bool>> ExchangeConnectDialog::show(QWidget* context) {
  co_return co_await showAppDialog<bool>(context, new ExchangeConnectDialog);
}

TextField* ExchangeConnectDialog::_inputField(const QString& caption, const QString& hint, const QString& name,
                                              const QString& masked) {
  column()->addWidget(fieldCaption(caption, this));
  column()->addSpacing(8);
  auto* field = new TextField(hint, TextFieldStyle::dialog(), this);
  field->setObjectName(name);
  if (!masked.isEmpty()) {
    // A key or secret, shown when the eye is open: drawn as held.
    field->setMonospace(true);
    field->setObscured(true);
    connectNameEye(field, masked);
  }
  column()->addWidget(field);
  return field;
}

void ExchangeConnectDialog::wipe() {
  // setText, unlike clear(), also empties the undo history, which would otherwise keep the text.
  for (TextField* f : {m_label, m_key, m_secret}) f->edit()->setText(QString());
}

void ExchangeConnectDialog::renderPicker() {
  m_chips->clearItems();
  for (const ExchangeInfo& info : catalogue()) {
    auto* chip = new Chip(isolatedRun(info.name), Chip::choice(), m_chips);
    chip->setObjectName("exchangeConnectChip_" + info.slug);
    chip->setServerText(true);
    chip->setSelected(m_selected == info.slug);
    connect(chip, &QAbstractButton::clicked, this, [this, slug = info.slug] {
      m_selected = slug;
      render();
    });
    m_chips->addItem(chip);
  }
}

void ExchangeConnectDialog::render() {
  showError(m_errorBox, m_errorGap, m_error);
  // The empty note only for a catalogue that was read whole; a failed read shows its text and Retry.
  const bool empty = catalogue().isEmpty();
  m_picker->show(m_catalogue);
  m_leftOut.show(catalogue().leftOut, QStringLiteral("exchange"), QStringLiteral("exchanges"));
  m_emptyNote->setVisible(empty && catalogue().whole());
  m_chips->setVisible(!empty);
  for (QWidget* w : m_chips->items())
    if (auto* chip = qobject_cast<Chip*>(w))
      chip->setSelected(m_selected && chip->objectName() == "exchangeConnectChip_" + *m_selected);
  m_connect->setBusy(isBusy());
  m_connect->setEnabled(!isBusy() && m_selected.has_value());
  updateGeometry();
}

void ExchangeConnectDialog::_loadExchanges() { doLoadExchanges(); }

QCoro::Task<> ExchangeConnectDialog::doLoadExchanges() {
  QPointer<ExchangeConnectDialog> self(this);
  const int generation = m_catalogue.begin();
  m_error.reset();
  render();
  try {
    const std::optional<JsonRead::Rows<ExchangeInfo>> answer = co_await m_service.availableExchanges();
    if (!self || !m_catalogue.isCurrent(generation)) co_return;
    if (!answer) {
      m_catalogue.fail(QStringLiteral("Could not load the available exchanges."));
    } else {
      JsonRead::Rows<ExchangeInfo> kept({}, answer->leftOut);
      for (const ExchangeInfo& info : *answer)
        if (!info.isPaper()) kept.append(info);
      if (!kept.isEmpty() && !m_selected) m_selected = kept.first().slug;
      m_catalogue.succeed(std::move(kept));
    }
    renderPicker();
    render();
  } catch (...) {
    if (!self || !m_catalogue.isCurrent(generation)) co_return;
    m_catalogue.fail(kConnectConnectionError);
    render();
  }
}

bool ExchangeConnectDialog::isBusy() const { return m_writes->isBusy(); }

void ExchangeConnectDialog::_submit() {
  if (isBusy()) return;
  if (!m_selected) {
    m_error = QStringLiteral("Please select an exchange.");
    render();
    return;
  }
  const QString key = m_key->text().trimmed();
  if (key.isEmpty()) {
    m_error = kConnectNeedsKey;
    render();
    return;
  }
  m_error.reset();
  doSubmit(key, m_secret->text().trimmed(), *m_selected, UserText::sendable(m_label->text()).trimmed());
}

QCoro::Task<> ExchangeConnectDialog::doSubmit(QString key, QString secret, QString slug, QString label) {
  QPointer<ExchangeConnectDialog> self(this);
  WriteFlow::Write<std::optional<QString>> w;
  w.send = [service = m_service, key = std::move(key), secret = std::move(secret), slug = std::move(slug),
            label = std::move(label)]() mutable { return service.create(key, secret, slug, label); };
  // Nothing read back tells this connection from another of the same exchange: the outcome of a
  // lost answer stays unknown.
  w.texts = {
      .done = QStringLiteral("Exchange connected"),
      .refused = kConnectConnectionError,
      .unknown = kConnectMayHaveConnected,
      .unreachable = kConnectConnectionError,
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  if (ended->outcome == WriteFlow::Outcome::NotDone) {
    m_error = ended->text;
    render();
    co_return;
  }
  // Connected, or it may have been: the dialog closes as if it had, so the sources are read again
  // and a new one is picked if it is there; the unknown outcome tells the user to look first.
  WriteFlow::tell(ended->outcome, ended->text);
  closeOverlay(this, true);
}

// ---- ExchangeManageDialog

// One connection in the manage dialog: its badge, name and key, and Delete for a real account.
class ExchangeManageRow : public FramedBox {
 public:
  ExchangeManageRow(std::function<void(const QString&)> remove, QWidget* parent)
      : FramedBox(12, FramedBox::background(), parent), m_remove(std::move(remove)) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(12, 10, 8, 10);
    lay->setSpacing(12);
    m_line = lay;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = TextLabel::server({}, 14, QFont::DemiBold, 1, this);
    m_name->setObjectName("exchangeManageTitle");
    texts->addWidget(m_name);
    m_sub = TextLabel::server({}, 12, QFont::Normal, 0.5, this);
    m_sub->setObjectName("exchangeManageSubtitle");
    texts->addWidget(m_sub);
    lay->addLayout(texts, 1);
  }

  void set(const ExchangeConnection& c, bool removing) {
    m_id = c.id;
    setObjectName("exchangeManageRow_" + c.id);
    const char16_t glyph = c.isPaper() ? MI::school : MI::sync_alt;
    if (!m_badge || glyph != m_glyph) {
      delete m_badge;
      m_badge = new TintBadge(34, 10, AppColors::accent(), 0.14, glyph, 18, this);
      m_glyph = glyph;
      m_line->insertWidget(0, m_badge);
    }
    m_name->setText(ExchangeManageDialog::title(c));
    const QString sub = ExchangeManageDialog::subtitle(c);
    m_sub->setText(sub);
    // It ends with the key's hint, which is compared with the exchange's: drawn as held, while the
    // exchange's name before it draws shaped.
    m_sub->setHeldTail(c.isPaper() ? -1 : int(sub.size() - isolatedRun(c.apiKeyHint).size()));
    // The paper account is not removed here: its row has no Delete.
    if (!c.isPaper() && !m_delete) {
      m_delete = new IconButton(MI::delete_outline, 20, IconButton::fixed(AppColors::down()), "Disconnect", this);
      m_delete->setObjectName("exchangeManageDelete");
      connect(m_delete, &QAbstractButton::clicked, this, [this] { m_remove(m_id); });
      m_line->addWidget(m_delete);
    } else if (c.isPaper() && m_delete) {
      delete m_delete;
      m_delete = nullptr;
    }
    if (m_delete) m_delete->setEnabled(!removing);
  }

 private:
  std::function<void(const QString&)> m_remove;
  QString m_id;
  QHBoxLayout* m_line;
  TintBadge* m_badge = nullptr;
  char16_t m_glyph = 0;
  TextLabel* m_name;
  TextLabel* m_sub;
  IconButton* m_delete = nullptr;
};

QString ExchangeManageDialog::title(const ExchangeConnection& connection) { return connection.displayName(); }

QString ExchangeManageDialog::subtitle(const ExchangeConnection& connection) {
  if (connection.isPaper()) return QString::fromUtf8("Simulated funds \u00B7 no API key");
  return isolatedRun(connection.exchangeName) + QString::fromUtf8(" \u00B7 key \u2022\u2022\u2022") +
         isolatedRun(connection.apiKeyHint);
}

ExchangeManageDialog::ExchangeManageDialog(JsonRead::Rows<ExchangeConnection> connections, QWidget* parent)
    : DialogCard(kManageDialogWidth, parent), m_connections(std::move(connections)) {
  setObjectName("exchangeManageDialog");
  setMaximumWidth(kManageDialogWidth);
  auto* col = column();

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* title = TextLabel::styled("Exchange connections", 18, QFont::Bold, 1, this);
  header->addWidget(title, 1);
  auto* close = new IconButton(MI::close, 20, IconButton::faint(0.4), "Close", this);
  close->setObjectName("exchangeManageClose");
  FocusOrder::setCloseMark(close);
  connect(close, &QAbstractButton::clicked, this, [this] { dismissOverlay(this, m_changed); });
  header->addWidget(close, 0, Qt::AlignTop);
  col->addLayout(header);
  col->addSpacing(14);

  m_errorLabel = new TextLabel({}, this);
  m_errorLabel->setObjectName("exchangeManageError");
  m_errorLabel->setWordWrap(true);
  m_errorLabel->setServerText(true);
  m_errorLabel->setFont(Fonts::ui(12.5));
  m_errorLabel->setColorFn([](const AppColors&) { return AppColors::down(); });
  m_errorLabel->setContentsMargins(0, 8, 0, 0);
  m_errorLabel->hide();

  m_rows = new QVBoxLayout;
  m_rows->setSpacing(8);
  col->addLayout(m_rows);
  // Connections the list could not read: not listed (nor removable here), and said under the rows.
  m_leftOut = LoadViews::leftOutLine(this, "exchangeManage");
  m_leftOut.view->layout()->setContentsMargins(4, 10, 0, 0);
  col->addWidget(m_leftOut.view);
  // A removal's failure is told under the rows: the one pressed stays where it was.
  col->addWidget(m_errorLabel);

  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, &ExchangeManageDialog::render);
  render();
}

QCoro::Task<std::optional<bool>> ExchangeManageDialog::show(QWidget* context,
                                                            JsonRead::Rows<ExchangeConnection> connections) {
  co_return co_await showAppDialog<bool>(context, new ExchangeManageDialog(std::move(connections)));
}

void ExchangeManageDialog::render() {
  const bool news = m_error && (m_errorLabel->isHidden() || m_errorLabel->text() != *m_error);
  m_errorLabel->setText(m_error.value_or(QString()));
  m_errorLabel->setVisible(m_error.has_value());
  if (news) DialogBody::reveal(m_errorLabel);
  m_rowsByConnection.syncWith(
      m_connections, m_rows, 0, [](const ExchangeConnection& c) { return c.id; },
      [this] { return new ExchangeManageRow([this](const QString& id) { _delete(id); }, this); },
      [this](ExchangeManageRow* row, const ExchangeConnection& c) { row->set(c, m_writes->inFlight(c.id)); });
  m_leftOut.show(m_connections.leftOut, QStringLiteral("connection"), QStringLiteral("connections"));
  if (m_connections.isEmpty() && m_connections.whole() && !m_none) {
    m_none = TextLabel::styled("No connections left", 13, QFont::Normal, 0.5, this);
    m_none->setObjectName("exchangeManageEmpty");
    m_none->setAlignment(Qt::AlignCenter);
    m_none->setContentsMargins(0, 18, 0, 18);
    m_rows->addWidget(m_none);
  } else if ((!m_connections.isEmpty() || !m_connections.whole()) && m_none) {
    dropLater(m_rows, m_none);
    m_none = nullptr;
  }
  updateGeometry();
}

void ExchangeManageDialog::_delete(const QString& id) { doDelete(id); }

QCoro::Task<std::optional<bool>> ExchangeManageDialog::_gone(QString id) {
  // Past the cache: a list kept from before the removal would answer that it never happened (the
  // write's own end clears it, but the write's limit may end the wait first).
  ExchangeService::invalidateList();
  const std::optional<JsonRead::Rows<ExchangeConnection>> now = co_await ExchangeService().list();
  if (!now) co_return std::nullopt;
  if (std::any_of(now->begin(), now->end(), [&id](const ExchangeConnection& c) { return c.id == id; })) co_return false;
  // Not listed is gone only in a list that holds every connection.
  if (!now->whole()) co_return std::nullopt;
  co_return true;
}

QCoro::Task<> ExchangeManageDialog::doDelete(QString id) {
  QPointer<ExchangeManageDialog> self(this);
  // The dialog stays until every removal has ended: the host hears of each one, so a removed
  // account leaves its menu and its strip.
  WriteFlow::Write<std::optional<QString>> w;
  w.item = id;
  w.send = [id] { return ExchangeService().deleteConnection(id); };
  // The removal may have happened: a connection no longer listed counts as removed.
  w.landed = [id] { return _gone(id); };
  w.texts = {
      .done = QStringLiteral("Connection removed"),
      .refused = QStringLiteral("Could not remove the connection."),
      .unknown = kMayHaveRemoved,
      .unreachable = kConnectConnectionError,
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  const auto drop = [this, id] {
    m_connections.removeIf([&id](const ExchangeConnection& c) { return c.id == id; });
    m_changed = true;
    render();
    Q_EMIT removed(id);
  };
  if (!ended->done()) {
    m_error = ended->text;
    render();
    // A refusal may say the connection is not there (an earlier press whose answer was lost
    // removed it): read again, one gone leaves the dialog and its host as after a removal, with
    // the refusal's words kept.
    std::optional<bool> gone;
    if (!ended->confirmed) gone = co_await _gone(id);
    if (self && gone == true) drop();
    co_return;
  }
  AppToast::success(ended->text);
  m_error.reset();
  drop();
}
