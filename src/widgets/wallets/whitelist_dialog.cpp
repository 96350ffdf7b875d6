#include "widgets/wallets/wallet_send_dialogs.h"
#include "widgets/wallets/send_dialog_parts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>
#include "services/number_text.h"
#include "widgets/common/address_text.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/drop_down.h"
#include "widgets/kit/switch.h"
#include "widgets/kit/text_field.h"
#include "ui/server_text.h"
#include "ui/layouts.h"
#include "ui/dialog_body.h"
#include "ui/theme.h"
#include "platform/clipboard.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/prefs.h"
#include "ui/text_label.h"
#include "widgets/common/write_flow.h"

using namespace SendDialogParts;

QString WhitelistDialog::listedAddress(const QString& address) {
  if (address.size() <= 18) return address;
  return address.left(8) + QChar(0x2026) + address.right(6);
}

// One approved address, drawn again in place when the whitelist is answered anew.
class WhitelistEntryRow : public FramedBox {
 public:
  explicit WhitelistEntryRow(QWidget* parent) : FramedBox(10, FramedBox::background(), parent) {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 9, 12, 9);
    m_row->setSpacing(0);
    m_row->addWidget(new TintBadge(28, 8, AppColors::up(), 0.12, MI::check, 16, this));
    m_row->addSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = TextLabel::server({}, 13, QFont::DemiBold, 1, this);
    m_title->setObjectName("whitelistEntryTitle");
    texts->addWidget(m_title);
    m_address = new TextLabel({}, this);
    m_address->setObjectName("whitelistEntryAddress");
    m_address->setTextAlpha(0.45);
    texts->addWidget(m_address);
    m_row->addLayout(texts, 1);
    m_row->addSpacing(8);
    m_remove = new IconButton(MI::delete_outline, 18, IconButton::faint(0.4), "Remove", this);
    m_remove->setObjectName("whitelistEntryRemove");
    m_row->addWidget(m_remove, 0, Qt::AlignVCenter);
  }
  void set(const WhitelistEntry& e) {
    m_entry = e;
    setObjectName("whitelistEntry_" + e.address);
    const bool labelled = e.label && !e.label->isEmpty();
    m_title->setText(isolatedRun(labelled ? *e.label : e.network.toUpper()));
    showAddress(m_address, WhitelistDialog::listedAddress(e.address), 11);
    // The network is part of the row's identity: its badge is made once, shown while it has a label.
    if (labelled && !m_badge) {
      Chip* badge = Chip::status(isolatedRun(e.network),
                                 WalletService::isEvm(e.network) ? QColor(0xFF7B9CF4u) : AppColors::down(), this);
      badge->setServerText(true);
      m_badge = badge;
      m_badge->setObjectName("whitelistEntryBadge");
      const int at = m_row->indexOf(m_remove);
      m_row->insertWidget(at, m_badge, 0, Qt::AlignVCenter);
      m_row->insertSpacing(at + 1, 6);
    }
    if (m_badge) m_badge->setVisible(labelled);
  }
  const WhitelistEntry& entry() const { return m_entry; }
  QAbstractButton* removeButton() const { return m_remove; }

 private:
  WhitelistEntry m_entry;
  QHBoxLayout* m_row;
  TextLabel* m_title;
  TextLabel* m_address;
  QWidget* m_badge = nullptr;
  IconButton* m_remove;
};

namespace {
// A network choice of the add form: 34 high, radius 9.
ChipStyle networkChoice() { return Chip::toggle(34, 9, 12.5); }
}  // namespace

WhitelistDialog::WhitelistDialog(QWidget* parent)
    : DialogCard(480, parent), m_networks(WalletService::cachedOrFallbackNetworks()) {
  setObjectName("whitelistDialog");
  m_writes = new WriteFlow(this);
  m_writes->checksWhenRead(m_read);
  connect(m_writes, &WriteFlow::changed, this, &WhitelistDialog::render);
  auto* col = column();
  auto* titleRow = new QWidget(this);
  auto* tr = new QHBoxLayout(titleRow);
  tr->setContentsMargins(0, 0, 0, 0);
  tr->setSpacing(10);
  tr->addWidget(new GlyphView(MI::shield, 20, IconButton::fixed(AppColors::up()), titleRow));
  tr->addWidget(titleLabel("Withdrawal whitelist", 18, titleRow), 1);
  col->addLayout(dialogHeader(this, titleRow, "whitelistClose"));
  col->addSpacing(6);
  auto* intro = TextLabel::styled(
      "Only whitelisted addresses can receive withdrawals when enabled. Internal transfers to "
      "your own wallets are always allowed.",
      12, QFont::Normal, 0.5, this, true);
  col->addWidget(intro);
  col->addSpacing(18);

  // The form waits folded inside its pane, so the spinner and the failure keep their own height.
  auto* body = new QWidget(this);
  auto* bodyCol = new QVBoxLayout(body);
  bodyCol->setContentsMargins(0, 0, 0, 0);
  m_form = new QWidget(body);
  bodyCol->addWidget(m_form);
  // The room kept for a longer list than the one read stays below Add.
  bodyCol->addStretch(1);
  auto* form = new QVBoxLayout(m_form);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(0);
  // Placed under Add (below): what a press brings never moves the switch, a row's remove or Add.
  m_errorBox = errorBanner(m_form, "whitelistError");
  m_errorGap = vspace(12, m_form);

  m_switchRow = new QWidget(m_form);
  auto* sr = new QHBoxLayout(m_switchRow);
  sr->setContentsMargins(0, 0, 0, 0);
  sr->setSpacing(12);
  auto* switchTexts = new QVBoxLayout;
  switchTexts->setSpacing(2);
  auto* enforce = TextLabel::styled("Enforce whitelist", 14, QFont::DemiBold, 1, m_switchRow);
  switchTexts->addWidget(enforce);
  m_switchSubtitle = TextLabel::styled({}, 12, QFont::Normal, 0.5, m_switchRow, true);
  m_switchSubtitle->setObjectName("whitelistSwitchSubtitle");
  switchTexts->addWidget(m_switchSubtitle);
  sr->addLayout(switchTexts, 1);
  m_switch = new Switch(m_switchRow);
  m_switch->setObjectName("whitelistSwitch");
  // The switch shows the flag as last answered: a click asks, the answer moves it.
  connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
    m_switch->setChecked(!on);
    _toggleEnabled(on);
  });
  sr->addWidget(m_switch, 0, Qt::AlignVCenter);
  form->addWidget(m_switchRow);
  form->addSpacing(16);

  m_countCaption = static_cast<TextLabel*>(fieldCaption({}, m_form));
  m_countCaption->setObjectName("whitelistCount");
  form->addWidget(m_countCaption);
  form->addSpacing(8);
  m_emptyBox = new InfoBox("No addresses added yet.", FramedBox::background(), 12.5, 0.4, m_form);
  m_emptyBox->setObjectName("whitelistEmpty");
  form->addWidget(m_emptyBox);
  // A list inside the dialog, not a page: no room at its end for what floats over a page, which
  // would leave a lone address scrolling under its own edge.
  m_listScroll = new QScrollArea(m_form);
  m_listScroll->setFocusPolicy(Qt::ClickFocus);
  m_listScroll->setFrameShape(QFrame::NoFrame);
  m_listScroll->setWidgetResizable(true);
  m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_listScroll->viewport()->setAutoFillBackground(false);
  auto* listHost = new QWidget;
  listHost->setAutoFillBackground(false);
  m_list = new QVBoxLayout(listHost);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->setSpacing(8);
  m_listScroll->setWidget(listHost);
  listHost->setAutoFillBackground(false);
  form->addWidget(m_listScroll);
  form->addSpacing(16);

  form->addWidget(fieldCaption("ADD ADDRESS", m_form));
  form->addSpacing(8);
  m_networkRow = new NetworkChips(
      "whitelistNetwork_", networkChoice(), [](const QString& code) { return WalletService::networkLabel(code); },
      [this](const NetworkInfo& n) { selectNetwork(n.network); }, m_form);
  m_networkRow->setObjectName("whitelistNetworks");
  form->addWidget(m_networkRow);
  form->addSpacing(10);
  m_address = new TextField(QString::fromUtf8("T\u2026"), TextFieldStyle::dialog(), m_form);
  m_address->setObjectName("whitelistAddress");
  m_address->setMonospace(true);
  form->addWidget(m_address);
  form->addSpacing(10);
  m_label = new TextField("Label (optional)", TextFieldStyle::dialog(), m_form);
  m_label->setObjectName("whitelistLabel");
  connect(m_label->edit(), &QLineEdit::returnPressed, this, [this] { _add(); });
  form->addWidget(m_label);
  form->addSpacing(16);
  m_addButton = Button::filled("Add to whitelist", AppColors::accent(), 44, m_form);
  m_addButton->setObjectName("whitelistAdd");
  m_addButton->setIcon(MI::shield);
  connect(m_addButton, &QAbstractButton::clicked, this, [this] { _add(); });
  form->addWidget(m_addButton);
  form->addWidget(m_errorGap);
  form->addWidget(m_errorBox);
  // A change held by a lost answer is checked again from below every control that sends one, so
  // none of them moves when it shows.
  m_checkAgain = new CheckAgainRow(m_writes, QString(), m_form);
  form->addWidget(m_checkAgain);
  // Told by a check: the whitelist is read again to show it, and a change that did not land says so.
  connect(m_writes, &WriteFlow::resolved, this,
          [this](const QString& item, WriteFlow::Outcome outcome, const QString& text) {
            if (item != m_pressed) return;
            if (outcome == WriteFlow::Outcome::Done)
              m_error.reset();
            else
              m_error = text;
            render();
            _load();
          });
  m_pane = new LoadPane(body, [this] { _retry(); }, {{0, 24, 0, 24}, MI::error_outline, "whitelistRead", 28, 2.0}, this);
  col->addWidget(m_pane);

  render();
  // The place the form fills once read is kept from the first frame (a card placed while its read
  // runs would grow down to the window's edge and leave no room under Add for what a press brings).
  // Measured once the network chips are in.
  m_pane->setMinimumHeight(loadedHeight());
  render();
  _load();
}

int WhitelistDialog::loadedHeight() {
  // The form as a first read shows it: the switch with its shortest word, one address, no line.
  m_switchSubtitle->setText(QString::fromUtf8("Currently off \u2014 any address can receive."));
  m_switchRow->show();
  m_emptyBox->hide();
  m_errorBox->hide();
  m_errorGap->hide();
  auto* sample = new WhitelistEntryRow(m_listScroll->widget());
  sample->set(WhitelistEntry{.network = QStringLiteral("TRC20"), .address = QStringLiteral("T")});
  m_listScroll->setFixedHeight(sample->sizeHint().height() + 8);
  m_listScroll->show();
  delete sample;
  // At the card's width: the network chips wrap onto a second line there.
  const QMargins m = column()->contentsMargins();
  const int width = sizeHint().width() - m.left() - m.right();
  return m_form->hasHeightForWidth() ? m_form->heightForWidth(width) : m_form->sizeHint().height();
}

QString WhitelistDialog::switchSubtitle() const { return m_switchSubtitle->text(); }
bool WhitelistDialog::switchActive() const { return m_switch->isEnabled(); }

void WhitelistDialog::selectNetwork(const QString& code) {
  m_network = code;
  render();
}

QCoro::Task<> WhitelistDialog::_load(bool afresh) {
  QPointer<WhitelistDialog> self(this);
  // The read is out from here, the networks' read being its first part; Retry shows the spinner.
  const int generation = m_read.begin();
  if (afresh) render();
  const QList<NetworkInfo> networks = co_await m_service.supportedNetworks();
  // A load overtaken meanwhile (Retry, a write's answer) leaves the network chosen to the newer one.
  if (!self || !m_read.isCurrent(generation)) co_return;
  if (!networks.isEmpty()) {
    m_networks = networks;
    const bool present = std::any_of(networks.begin(), networks.end(), [&](const NetworkInfo& n) { return n.network == m_network; });
    if (!present) m_network = networks.first().network;
  }
  WalletResult<WhitelistState> answer;
  try {
    answer = co_await m_service.whitelist();
  } catch (...) {
    answer.second = kUnreachable;
  }
  if (!self || !m_read.isCurrent(generation)) co_return;
  if (answer.first)
    take(*answer.first);
  else
    m_read.fail(answer.second.value_or(QStringLiteral("Could not load the whitelist.")));
  render();
}

void WhitelistDialog::_retry() { _load(true); }

void WhitelistDialog::take(const WhitelistState& state) {
  m_read.succeed(state);
  m_enabled = state.enabled;
  m_entries = state.addresses;
}

bool WhitelistDialog::isBusy() const { return m_writes->isBusy(); }

void WhitelistDialog::_add() {
  if (isBusy()) return;
  doAdd();
}

namespace {
bool whitelistEntryIs(const WhitelistEntry& e, const QString& network, const QString& address) {
  return e.network.compare(network, Qt::CaseInsensitive) == 0 && e.address.compare(address, Qt::CaseInsensitive) == 0;
}
bool whitelistHolds(const WhitelistState& state, const QString& network, const QString& address) {
  return std::any_of(state.addresses.begin(), state.addresses.end(),
                     [&](const WhitelistEntry& e) { return whitelistEntryIs(e, network, address); });
}
}  // namespace

QCoro::Task<> WhitelistDialog::doAdd() {
  const QString address = m_address->text().trimmed();
  const QString label = m_label->text().trimmed();
  if (hasHiddenCharacters(address) || hasHiddenCharacters(label)) {
    m_error = hasHiddenCharacters(address) ? kAddressHiddenCharacters : kLabelHiddenCharacters;
    render();
    co_return;
  }
  if (!WalletService::isValidAddress(m_network, address)) {
    m_error = "Invalid " + m_network + " address.";
    render();
    co_return;
  }
  const std::optional<QString> label_ = label.isEmpty() ? std::nullopt : std::optional<QString>(label);
  QPointer<WhitelistDialog> self(this);
  const QString network = m_network;
  const Change change{
      "add/" + network + '/' + address,
      [address, label_, network] { return WalletService().addWhitelistAddress(address, label_, network); },
      [network, address](const WhitelistState& state) { return whitelistHolds(state, network, address); },
      QStringLiteral("Could not add the address."),
      QStringLiteral("The address may have been added. Check the whitelist before adding it again.")};
  const bool added = co_await run(change);
  if (self && added) {
    m_address->setText({});
    m_label->setText({});
  }
}

QCoro::Task<bool> WhitelistDialog::run(Change change) {
  // One change at a time; the last whitelist shown stays when a change is refused or fails. The
  // dialog stays until it has ended.
  m_pressed = change.item;
  m_checkAgain->setItem(m_pressed);
  m_error = m_writes->lineOnPress(change.item);
  QPointer<WhitelistDialog> self(this);
  // The whitelist the confirming read found, shown once the change has ended.
  auto seen = std::make_shared<std::optional<WhitelistState>>();
  WriteFlow::Write<WalletResult<WhitelistState>> w;
  w.item = change.item;
  w.send = change.send;
  w.landed = [seen, landed = change.landed]() -> QCoro::Task<std::optional<bool>> {
    const WalletResult<WhitelistState> now = co_await WalletService().whitelist();
    if (!now.first) co_return std::nullopt;
    *seen = *now.first;
    co_return landed(*now.first);
  };
  w.texts = {.refused = change.failed, .unknown = change.mayHave, .unreachable = kUnreachable};
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return false;
  if (ended->answer && ended->answer->first)
    take(*ended->answer->first);
  else if (*seen)
    take(**seen);
  if (!ended->done()) m_error = ended->text;
  // The control that had the focus (a remove, the switch, Add), off while the change ran, has it
  // back as it turns on again here, unless the user moved it meanwhile.
  render();
  co_return ended->done();
}

void WhitelistDialog::_remove(const WhitelistEntry& entry) {
  if (isBusy()) return;
  doRemove(entry);
}

QCoro::Task<> WhitelistDialog::doRemove(WhitelistEntry entry) {
  QPointer<WhitelistDialog> self(this);
  const QString network = entry.network;
  const QString address = entry.address;
  const bool removed = co_await run(
      {"remove/" + network + '/' + address,
       [network, address] { return WalletService().removeWhitelistAddress(address, network); },
       [network, address](const WhitelistState& state) { return !whitelistHolds(state, network, address); },
       QStringLiteral("Could not remove the address."),
       QStringLiteral("The address may have been removed. Check the whitelist before removing it again.")});
  // A refusal may say the address is not there (an earlier press whose answer was lost removed
  // it): the whitelist read again shows what the back end holds, the refusal's words kept.
  if (self && !removed) co_await _load();
}

void WhitelistDialog::_toggleEnabled(bool on) {
  if (isBusy()) return;
  doToggle(on);
}

QCoro::Task<> WhitelistDialog::doToggle(bool on) {
  co_await run({QStringLiteral("switch"), [on] { return WalletService().setWhitelistEnabled(on); },
                [on](const WhitelistState& state) { return state.enabled == on; },
                QStringLiteral("Could not update the whitelist."),
                on ? QStringLiteral("The whitelist may have been turned on. Check it before switching again.")
                   : QStringLiteral("The whitelist may have been turned off. Check it before switching again.")});
}

void WhitelistDialog::render() {
  m_form->setVisible(m_read.hasValue());
  m_pane->show(m_read);
  const bool news = m_error && (m_errorBox->isHidden() || m_errorBox->text() != *m_error);
  showError(m_errorBox, m_errorGap, m_error);
  // Check again, under the line, is the last of what came: it is what a short window scrolls to.
  if (news && m_writes->checkable(m_pressed)) DialogBody::reveal(m_checkAgain);

  m_switchRow->setVisible(m_enabled.has_value());
  const bool on = m_enabled.value_or(false);
  m_switch->setChecked(on);
  m_switch->setEnabled(!isBusy() && (on || !m_entries.isEmpty()));
  m_switchSubtitle->setText(on ? QStringLiteral("Sends to unapproved addresses are blocked.")
                            : m_entries.isEmpty()
                                ? QString::fromUtf8("Add an address below first \u2014 turning this on with none approved "
                                                    "would block every withdrawal.")
                                : QString::fromUtf8("Currently off \u2014 any address can receive."));

  m_countCaption->setText(QString("APPROVED ADDRESSES (%1)").arg(m_entries.size()));
  m_emptyBox->setVisible(m_entries.isEmpty());
  m_listScroll->setVisible(!m_entries.isEmpty());
  m_rows.sync(m_entries, m_list, 0, [](const WhitelistEntry& e) { return e.network.toUpper() + ' ' + e.address; },
              [this] {
                auto* row = new WhitelistEntryRow(m_listScroll->widget());
                connect(row->removeButton(), &QAbstractButton::clicked, this, [this, row] { _remove(row->entry()); });
                return row;
              });
  int listHeight = 0;
  for (WhitelistEntryRow* row : m_rows.rows()) {
    row->removeButton()->setEnabled(!isBusy());
    listHeight += row->sizeHint().height() + 8;
  }
  m_listScroll->setFixedHeight(std::min(listHeight, 220));

  m_networkRow->setNetworks(m_networks, m_network);
  m_address->setHint(WalletService::isEvm(m_network) ? QString::fromUtf8("0x\u2026") : QString::fromUtf8("T\u2026"));
  m_addButton->setEnabled(!isBusy());
  adjustSize();
  updateGeometry();
}
