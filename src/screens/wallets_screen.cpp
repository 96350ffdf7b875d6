#include "screens/wallets_screen.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "services/api_call.h"
#include "ui/card_paint.h"
#include "ui/dialog_body.h"
#include "ui/theme.h"
#include "platform/clipboard.h"
#include "screens/wallet_transactions_screen.h"
#include "services/json_read.h"
#include "services/user_text.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/page_header.h"
#include "widgets/common/toast.h"
#include "widgets/charts/wallet_chart.h"
#include "widgets/wallets/wallet_deposit_dialog.h"
#include "widgets/wallets/wallet_send_dialogs.h"
#include "widgets/common/tint_box.h"
#include "widgets/common/write_flow.h"
#include "widgets/common/load_views.h"
#include "ui/tool_tip.h"
#include "ui/server_text.h"

namespace {

const QString kLoadFailed = QStringLiteral("Could not load your wallets. Check that the web3 service is running.");
const QString kLabelTooLong = QStringLiteral("Label must be at most 60 characters.");
constexpr int kMaxLabel = 60;
constexpr int kWalletsMaxWidth = 900;

QString middleDot() { return QString::fromUtf8(" \u00b7 "); }

// The row icons are graphics: 3:1 on the card in both themes. The bright hues and the faint grey
// that stand out on the dark card take a deeper shade on the light theme's white.
IconButton::ColorFn walletsIconColor(QColor hue) {
  return [hue](const AppColors& c) { return c.graphic(hue); };
}
QColor walletsFaintIcon(const AppColors& c) { return c.text(c.isDark ? 0.4 : 0.55); }

}  // namespace

// A wallet card: tapping anywhere but its icons opens the transactions. It is made once for its
// wallet and filled again from each list read; its actions act on the wallet it holds now.
class WalletCard : public Pressable {
 public:
  explicit WalletCard(QWidget* parent) : Pressable(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(300, 72); }

  Wallet wallet;
  TextLabel* name = nullptr;
  TextLabel* address = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    SurfaceCard::paintCard(p, this, 14);
    if (underMouse() || keyboardFocused()) {
      p.setPen(Qt::NoPen);
      p.setBrush(AppColors::of(this).text(isDown() ? 0.05 : 0.03));
      p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
  }
};

namespace {

// The whitelist action of the top bar: a shield alone when narrow, with "Whitelist" when wide.
class WhitelistButton : public Pressable {
 public:
  explicit WhitelistButton(bool narrow, QWidget* parent) : Pressable(parent), m_narrow(narrow) {
    setObjectName("walletsWhitelistButton");
    setFocusPolicy(Qt::StrongFocus);
    if (narrow) setPlainToolTip(this, "Withdrawal whitelist");
    setAccessibleName("Withdrawal whitelist");
    setFixedSize(sizeHint());
  }
  QSize sizeHint() const override {
    if (m_narrow) return {20 + 24, 20 + 24};
    return {16 + 18 + 8 + QFontMetrics(Fonts::ui(15, QFont::DemiBold)).horizontalAdvance("Whitelist") + 16, 40};
  }
  bool isNarrow() const { return m_narrow; }

 protected:
  void paintEvent(QPaintEvent*) override {
    SmoothPainter p(this);
    const AppColors c = AppColors::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(c.text(isDown() ? 0.1 : underMouse() || keyboardFocused() ? 0.09 : 0.06));
    if (m_narrow) {
      p.drawEllipse(QRectF(rect()));
      Icons::paint(p, QRectF(12, 12, 20, 20), MI::shield, c.graphic(AppColors::up()), 20);
      return;
    }
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    Icons::paint(p, QRectF(16, (height() - 18) / 2.0, 18, 18), MI::shield, c.graphic(AppColors::up()), 18);
    p.setFont(Fonts::ui(15, QFont::DemiBold));
    p.setPen(c.ink(AppColors::up()));
    p.drawText(QRect(16 + 18 + 8, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, "Whitelist");
  }

 private:
  bool m_narrow;
};

TextLabel* heading(const QString& text, double px, QWidget* parent) {
  return TextLabel::styled(text, px, QFont::Bold, 1, parent);
}

// "Cancel" and a filled action side by side in equal halves, 8 apart.
QHBoxLayout* buttonRow(QWidget* card, const QString& cancelName, QVariant cancelAnswer, QWidget* action) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* cancel = Button::flat(std::nullopt, "Cancel", [](const AppColors& c) { return c.text(0.6); }, 14, card);
  cancel->setObjectName(cancelName);
  cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QObject::connect(cancel, &QAbstractButton::clicked, card, [card, cancelAnswer] { dismissOverlay(card, cancelAnswer); });
  row->addWidget(cancel, 1);
  row->addWidget(action, 1);
  return row;
}

}  // namespace

// ---- the tab

WalletsScreen::WalletsScreen(QWidget* parent) : Page(parent) {
  setObjectName("walletsScreen");
  m_writes = new WriteFlow(this);
  // The wallets read show what the dialogs add and rename too.
  m_writes->checksWhenRead(m_wallets);
  WriteFlow::checksWhenRead<WalletFormDialog>(m_wallets);
  WriteFlow::checksWhenRead<RenameWalletDialog>(m_wallets);
  connect(m_writes, &WriteFlow::changed, this, &WalletsScreen::renderDeleting);
  PageHeader::Options options;
  options.showBack = false;
  options.subtitle = "Your crypto addresses";
  m_header = new PageHeader("Wallets", options, this);
  m_header->setObjectName("walletsHeader");
  QVBoxLayout* column = columnUnder(m_header);

  m_scroll = new CenteredScroll(kWalletsMaxWidth, this);
  m_content = m_scroll->content();
  m_column = m_scroll->column();
  m_chart = new WalletChart({}, m_content);
  m_column->addWidget(m_chart);
  m_column->addSpacing(16);
  LoadPane::Look look;
  look.staleLine = false;
  look.margins = {0, 80, 0, 24};
  look.icon = MI::cloud_off;
  look.prefix = "wallets";
  m_pane = new LoadPane(_buildBody(), [this] { _load(); }, look, m_content);
  m_pane->setObjectName("walletsPane");
  m_column->addWidget(m_pane);
  m_column->addStretch(1);
  column->addWidget(m_scroll, 1);

  renderHeader();
  render();
  _load();
  // Fills the client's network list so that the add form opens with the service's networks.
  warmNetworks();
}

QCoro::Task<> WalletsScreen::warmNetworks() {
  WalletService service;
  co_await service.supportedNetworks();
}

QString WalletsScreen::_txShort(const QJsonObject& reply) {
  const QJsonValue hash = reply.value("txHash");
  const QString text = hash.isUndefined() || hash.isNull() ? QString() : JsonRead::text(hash);
  if (text.size() <= 14) return text;
  return text.left(8) + QChar(0x2026) + text.right(6);
}

QColor WalletsScreen::_networkColorFor(const QString& network) {
  const QString n = network.toUpper();
  if (n == "ERC20") return QColor(0xFF7B9CF4u);
  if (n == "BSC") return QColor(0xFFF0B90Bu);
  if (n == "POLYGON") return QColor(0xFF8247E5u);
  if (n == "BASE") return QColor(0xFF0052FFu);
  return QColor(0xFFFF5C5Cu);
}

void WalletsScreen::_load() { doLoad(); }

void WalletsScreen::refreshQuietly() {
  // A read still out (the first, Retry, or a quiet one) answers for this return: another would
  // outdate it, and a back end that hangs would never be said.
  if (!m_wallets.isReading()) doLoad(true);
}

QCoro::Task<> WalletsScreen::doLoad(bool quiet) {
  // Overlapping loads (Retry twice, an add then a rename): only the latest one's answer counts.
  // A reload keeps the cards shown until its answer; only a first load shows the spinner.
  // A quiet load that overtakes a shown one still out (the add form's read while the list loads)
  // drops that one's answer, so it settles the state in its place: else the spinner would stay.
  const bool settles = !quiet || m_wallets.isLoading();
  const int generation = quiet ? m_wallets.beginQuiet() : m_wallets.begin();
  if (!quiet) render();
  QPointer<WalletsScreen> self(this);
  std::optional<JsonRead::Rows<Wallet>> answer;
  bool reached = true;
  try {
    answer = co_await m_service.list();
  } catch (...) {
    reached = false;
  }
  if (!self || !m_wallets.isCurrent(generation)) co_return;
  // A quiet read that brought nothing new leaves the cards as the reader left them.
  if (!settles && answer && m_wallets.isLoaded() && *m_wallets.value() == *answer &&
      m_wallets.value()->leftOut == answer->leftOut) {
    m_wallets.endQuiet();
    co_return;
  }
  if (answer) {
    m_wallets.succeed(std::move(*answer));
  } else if (reached && settles) {
    // The service answered that there is no list: none is shown any more.
    m_wallets.failForgetting(kLoadFailed);
  } else {
    // Not reached, or a quiet read over cards shown: what was read before stays, under a line that
    // says it could not be read again.
    m_wallets.fail(reached ? kLoadFailed : ApiCall::kUnreachable);
  }
  render();
}

void WalletsScreen::renderHeader() {
  if (const JsonRead::Rows<Wallet>* wallets = m_wallets.lastValue()) {
    // Wallets the list could not read are added all the same: counted, and said apart.
    const qsizetype n = wallets->size() + wallets->leftOut;
    m_header->setSubtitle(
        QString::number(n) + " wallet" + (n == 1 ? "" : "s") + " added" +
        (wallets->whole() ? QString() : middleDot() + QString::number(wallets->leftOut) + " could not be read"));
  } else {
    m_header->setSubtitle("Your crypto addresses");
  }
  // The actions are made again only for another width class: a load keeps the focus on them.
  const bool narrow = PageHeader::narrowWindow(this);
  if (m_actionsMade && narrow == m_narrow) return;
  m_actionsMade = true;
  m_narrow = narrow;
  auto* whitelist = new WhitelistButton(m_narrow, nullptr);
  connect(whitelist, &QAbstractButton::clicked, this, [this] { _openWhitelistDialog(); });
  auto* add = Button::filled("Add wallet", AppColors::accent(), 40);
  add->setObjectName("walletsAddButton");
  add->setIcon(MI::add);
  add->setTextPx(m_narrow ? 13 : 15);
  add->setFixedWidth(add->sizeHint().width());
  connect(add, &QAbstractButton::clicked, this, [this] { _openAddDialog(); });
  m_header->setActions({whitelist, add});
}

void WalletsScreen::render() {
  renderHeader();
  const JsonRead::Rows<Wallet>* wallets = m_wallets.lastValue();
  // The chart keeps the placeholder it was made with until the first answer.
  if (wallets) m_chart->setWallets(*wallets);
  else if (m_wallets.isFailed()) m_chart->setWallets({});
  if (wallets) {
    m_cards.syncWith(
        *wallets, m_cardsLayout, 0,
        // A card is made for its wallet's network and kind; a wallet that changed either gets a new one.
        [](const Wallet& w) { return w.id + QChar(0x1f) + w.network + QChar(0x1f) + (w.isCustodial() ? "c" : "w"); },
        [this](const Wallet& w) { return _walletCard(w); }, [this](WalletCard* card, const Wallet& w) { fillCard(card, w); });
    m_empty->setVisible(wallets->isEmpty() && m_wallets.lastValue()->whole());
  } else {
    m_cards.clear(m_cardsLayout);
  }
  // Wallets the answer sent that could not be read: the others stay, and the line says how many.
  m_leftOut.show(wallets ? m_wallets.lastValue()->leftOut : 0, QStringLiteral("wallet"), QStringLiteral("wallets"));
  m_staleText->setText(m_wallets.error());
  m_stale->setVisible(wallets && m_wallets.isFailed());
  m_pane->show(m_wallets);
  renderDeleting();
}

QWidget* WalletsScreen::_buildBody() {
  auto* body = new QWidget(m_content);
  body->setObjectName("walletsBody");
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  const LoadViews::StaleLine stale = LoadViews::staleLine(body, "wallets", [this] { _load(); });
  m_stale = stale.view;
  m_staleText = stale.text;
  col->addWidget(m_stale);
  col->addSpacing(4);
  m_leftOut = LoadViews::leftOutLine(body, "wallets");
  col->addWidget(m_leftOut.view);

  m_empty = new QWidget(body);
  auto* emptyCol = new QVBoxLayout(m_empty);
  emptyCol->setContentsMargins(0, 0, 0, 0);
  emptyCol->setSpacing(0);
  addPageEmpty(emptyCol, m_empty, MI::wallet, "No wallets yet",
               "Add an ERC20 or TRC20 address you own,\nor generate a fresh deposit wallet.", "walletsEmpty");
  m_empty->hide();
  col->addWidget(m_empty);

  m_cardsLayout = new QVBoxLayout;
  m_cardsLayout->setContentsMargins(0, 0, 0, 0);
  m_cardsLayout->setSpacing(12);
  col->addLayout(m_cardsLayout);
  return body;
}

WalletCard* WalletsScreen::_walletCard(const Wallet& wallet) {
  auto* card = new WalletCard(m_pane->content());
  card->wallet = wallet;
  // The actions read the card's wallet when pressed: a rename since the card was made is in it.
  const auto on = [this, card](void (WalletsScreen::*action)(const Wallet&)) {
    return [this, card, action] { (this->*action)(card->wallet); };
  };
  connect(card, &QAbstractButton::clicked, this, on(&WalletsScreen::_openTransactions));
  const QColor color = _networkColorFor(wallet.network);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(12);
  row->addWidget(new TintBadge(40, -1, color, 0.15, MI::wallet, 19, card), 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(5);
  auto* first = new QHBoxLayout;
  first->setSpacing(0);
  card->name = TextLabel::server({}, 14, QFont::DemiBold, 1, card);
  card->name->setObjectName("walletName");
  card->name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  card->name->setMinimumWidth(40);
  first->addWidget(card->name, 0);
  first->addSpacing(8);
  auto* networkChip = Chip::status(isolatedRun(wallet.network), color, card);
  networkChip->setObjectName("walletNetworkChip");
  networkChip->setServerText(true);
  first->addWidget(networkChip, 0, Qt::AlignVCenter);
  first->addSpacing(6);
  auto* kind = wallet.isCustodial() ? Chip::status("Deposit", AppColors::up(), card)
                                    : Chip::status("Watch-only", QColor(0xFF8B95A5u), card);
  kind->setObjectName("walletKindChip");
  first->addWidget(kind, 0, Qt::AlignVCenter);
  first->addStretch(1);
  texts->addLayout(first);
  card->address = new TextLabel({}, card);
  card->address->setObjectName("walletAddress");
  card->address->setFont(Fonts::mono(12));
  card->address->setTextAlpha(0.45);
  texts->addWidget(card->address);
  row->addLayout(texts, 1);

  auto addAction = [&](const QString& key, char16_t icon, const QString& tooltip, IconButton::ColorFn c,
                       std::function<void()> run) {
    auto* a = new IconButton(icon, 18, std::move(c), tooltip, card, 6, 4);
    a->setObjectName("walletAction_" + key);
    connect(a, &QAbstractButton::clicked, this, std::move(run));
    row->addWidget(a, 0, Qt::AlignVCenter);
  };
  if (wallet.isCustodial()) {
    addAction("Deposit", MI::south_west, "Deposit", walletsIconColor(AppColors::up()), on(&WalletsScreen::_openDeposit));
    addAction("Withdraw", MI::north_east, "Withdraw", walletsIconColor(AppColors::amber()),
              on(&WalletsScreen::_openWithdraw));
    addAction("Transfer", MI::swap_horiz, "Transfer", walletsIconColor(AppColors::up()), on(&WalletsScreen::_openTransfer));
  }
  addAction("Transactions", MI::receipt, "Transactions", walletsIconColor(AppColors::accent()),
            on(&WalletsScreen::_openTransactions));
  addAction("Copy", MI::content_copy, "Copy address", &walletsFaintIcon, on(&WalletsScreen::_copyAddress));
  addAction("Rename", MI::edit, "Rename", &walletsFaintIcon, on(&WalletsScreen::_openRenameDialog));
  addAction("Delete", MI::delete_outline, "Delete", walletsIconColor(AppColors::down()), on(&WalletsScreen::_confirmDelete));
  return card;
}

void WalletsScreen::fillCard(WalletCard* card, const Wallet& wallet) {
  card->wallet = wallet;
  card->setObjectName("walletCard_" + wallet.id);
  card->name->setText(wallet.label && !wallet.label->isEmpty() ? isolatedRun(*wallet.label) : QStringLiteral("Unnamed wallet"));
  card->address->setText(wallet.shortAddress());
  if (auto* del = card->findChild<QWidget*>("walletAction_Delete")) del->setProperty("walletId", wallet.id);
}

std::optional<QList<Wallet>> WalletsScreen::known() const {
  // A list with wallets left out is not what was there before a generate: a wallet left out then
  // and read now would pass for the new one.
  if (const JsonRead::Rows<Wallet>* wallets = m_wallets.lastValue(); wallets && wallets->whole()) return *wallets;
  return std::nullopt;
}

void WalletsScreen::_openAddDialog() { doAdd(); }

QCoro::Task<> WalletsScreen::doAdd() {
  QPointer<WalletsScreen> self(this);
  auto* form = new WalletFormDialog(known());
  // An add whose answer was lost reads the list again: the cards show what it found.
  connect(form, &WalletFormDialog::listRead, this, [this](const QList<Wallet>&) { doLoad(true); });
  const std::optional<QVariant> answer = co_await showAppDialog<QVariant>(this, form);
  if (!self || !answer) co_return;
  _load();
  if (answer->metaType() == QMetaType::fromType<Wallet>()) co_await doDeposit(answer->value<Wallet>());
}

void WalletsScreen::_openWhitelistDialog() { doWhitelist(); }

QCoro::Task<> WalletsScreen::doWhitelist() {
  co_await showAppDialog<QVariant>(this, new WhitelistDialog);
}

void WalletsScreen::_openTransactions(const Wallet& wallet) {
  if (Navigator* nav = Navigator::of(this)) nav->push(new WalletTransactionsScreen(wallet));
}

void WalletsScreen::_openDeposit(const Wallet& wallet) { doDeposit(wallet); }

QCoro::Task<> WalletsScreen::doDeposit(Wallet wallet) {
  co_await showAppDialog<QVariant>(this, new WalletDepositDialog(wallet));
}

void WalletsScreen::_openWithdraw(const Wallet& wallet) { doSend(wallet, false); }
void WalletsScreen::_openTransfer(const Wallet& wallet) { doSend(wallet, true); }

QCoro::Task<> WalletsScreen::doSend(Wallet wallet, bool transfer) {
  QPointer<WalletsScreen> self(this);
  SendDialog* dialog = transfer ? static_cast<SendDialog*>(new TransferDialog(wallet, known().value_or(QList<Wallet>{})))
                                : static_cast<SendDialog*>(new WithdrawDialog(wallet));
  // Read afresh even over a read still out: one asked before the send cannot show what became of it.
  connect(dialog, &SendDialog::outcomeUnknown, this, [this] { doLoad(true); });
  const std::optional<QVariant> answer = co_await showAppDialog<QVariant>(this, dialog);
  if (!self || !answer || answer->metaType() != QMetaType::fromType<QJsonObject>()) co_return;
  _sentToast(transfer, answer->toJsonObject());
}

void WalletsScreen::_sentToast(bool transfer, const QJsonObject& reply) {
  const QString sent = (transfer ? "Transfer sent" : "Withdrawal sent") + middleDot();
  AppToast::success(sent + _txShort(reply), int(sent.size()));
}

void WalletsScreen::_copyAddress(const Wallet& wallet) {
  Clipboard::copySensitive(wallet.address);
  AppToast::success("Address copied to clipboard");
}

void WalletsScreen::_openRenameDialog(const Wallet& wallet) { doRename(wallet); }

QCoro::Task<> WalletsScreen::doRename(Wallet wallet) {
  QPointer<WalletsScreen> self(this);
  const std::optional<bool> renamed = co_await showAppDialog<bool>(this, new RenameWalletDialog(wallet));
  if (!self || renamed != true) co_return;
  _load();
}

bool WalletsScreen::isDeleting(const QString& walletId) const { return m_writes->inFlight(walletId); }

void WalletsScreen::_confirmDelete(const Wallet& wallet) {
  // One deletion per wallet: while one runs, its Delete asks nothing and sends nothing.
  if (isDeleting(wallet.id)) return;
  doDelete(wallet);
}

QCoro::Task<std::optional<bool>> WalletsScreen::_walletGone(QString walletId) {
  const std::optional<JsonRead::Rows<Wallet>> now = co_await WalletService().list();
  if (!now) co_return std::nullopt;
  const bool listed = std::any_of(now->begin(), now->end(), [&walletId](const Wallet& w) { return w.id == walletId; });
  // A list with wallets left out cannot say this one is gone: it may be among them.
  if (!listed && !now->whole()) co_return std::nullopt;
  co_return !listed;
}

QCoro::Task<> WalletsScreen::doDelete(Wallet wallet) {
  QPointer<WalletsScreen> self(this);
  // A deletion that may have gone through asks whether to send it again before its own question.
  const bool again = co_await m_writes->askFirst(wallet.id);
  if (!self || !again) co_return;
  const std::optional<bool> confirmed = co_await showAppDialog<bool>(this, new DeleteWalletDialog(wallet));
  if (!self || confirmed != true) co_return;
  WriteFlow::Write<std::optional<QString>> w;
  w.item = wallet.id;
  w.send = [id = wallet.id] { return WalletService().deleteWallet(id); };
  w.landed = [id = wallet.id] { return _walletGone(id); };
  w.texts = {
      .done = QStringLiteral("Wallet deleted"),
      .refused = QStringLiteral("Could not delete the wallet."),
      .unknown = kMayHaveDeleted,
      .unreachable = ApiCall::kUnreachable,
  };
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  // The list shows what the back end now holds: after a deletion, and after a refusal, which may
  // say the wallet is not there (an earlier press whose answer was lost deleted it), so the card
  // must not stay. An outcome still unknown holds the wallet, and its check reads the list.
  if (ended->outcome != WriteFlow::Outcome::Unknown || ended->confirmed) _load();
}

void WalletsScreen::renderDeleting() {
  for (QWidget* action : findChildren<QWidget*>("walletAction_Delete"))
    action->setEnabled(!isDeleting(action->property("walletId").toString()));
}

void WalletsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (PageHeader::narrowWindow(this) != m_narrow) renderHeader();
  m_scroll->setNarrow(m_narrow);
}

// ---- add or generate

WalletSaveDialog::WalletSaveDialog(int width, QWidget* parent) : DialogCard(width, parent) {
  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, [this] { render(); });
}

bool WalletSaveDialog::isSaving() const { return m_writes->isBusy(); }

WalletFormDialog::WalletFormDialog(std::optional<QList<Wallet>> known, QWidget* parent)
    : WalletSaveDialog(420, parent),
      m_knownRead(known.has_value()),
      m_known(known.value_or(QList<Wallet>())),
      m_networks(WalletService::cachedOrFallbackNetworks()) {
  setObjectName("walletFormDialog");
  auto* col = column();

  col->addLayout(dialogHeader(this, heading("Add wallet", 18, this), "walletFormClose"));
  col->addSpacing(16);

  auto* modes = new QHBoxLayout;
  modes->setSpacing(8);
  m_existing = new Chip("Add existing", Chip::toggle(), this);
  m_existing->setObjectName("walletFormExisting");
  m_new = new Chip("Generate new", Chip::toggle(), this);
  m_new->setObjectName("walletFormGenerate");
  for (Chip* mode : {m_existing, m_new}) mode->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(m_existing, &QAbstractButton::clicked, this, [this] { setGenerate(false); });
  connect(m_new, &QAbstractButton::clicked, this, [this] { setGenerate(true); });
  modes->addWidget(m_existing, 1);
  modes->addWidget(m_new, 1);
  col->addLayout(modes);

  m_watchGap = vspace(8, this);
  col->addWidget(m_watchGap);
  m_watchNote = TextLabel::styled({}, 11.5, QFont::Normal, 0.5, this, true);
  m_watchNote->setObjectName("walletFormWatchNote");
  col->addWidget(m_watchNote);

  col->addSpacing(16);

  col->addWidget(fieldCaption("NETWORK", this));
  col->addSpacing(8);
  m_networkRow = new NetworkChips(
      "walletFormNetwork_", Chip::toggle(),
      [](const QString& code) { return WalletService::networkLabel(code) + middleDot() + code; },
      [this](const NetworkInfo& n) { chooseNetwork(n); }, this);
  m_networkRow->setObjectName("walletFormNetworks");
  col->addWidget(m_networkRow);
  col->addSpacing(16);

  m_generateInfo = new TintBox(MI::info_outline, AppColors::up(), 0.08, 0.25, this);
  m_generateInfo->setText("A fresh deposit address is created for you. The private key stays encrypted on the server.");
  m_generateInfo->setTextAlpha(0.7);
  m_generateInfo->setTextPx(12);
  col->addWidget(m_generateInfo);

  m_addressBlock = new QWidget(this);
  auto* addressCol = new QVBoxLayout(m_addressBlock);
  addressCol->setContentsMargins(0, 0, 0, 0);
  addressCol->setSpacing(8);
  addressCol->addWidget(fieldCaption("ADDRESS", m_addressBlock));
  m_address = new TextField("T\u2026", TextFieldStyle::dialog(), m_addressBlock);
  m_address->setObjectName("walletFormAddress");
  // Compared character by character with the address elsewhere: drawn as held.
  m_address->setMonospace(true);
  addressCol->addWidget(m_address);
  col->addWidget(m_addressBlock);
  col->addSpacing(16);

  col->addWidget(fieldCaption("LABEL (OPTIONAL)", this));
  col->addSpacing(8);
  m_label = new TextField("My USDT wallet", TextFieldStyle::dialog(), this);
  m_label->setObjectName("walletFormLabel");
  connect(m_label->edit(), &QLineEdit::returnPressed, this, [this] { _submit(); });
  col->addWidget(m_label);
  col->addSpacing(20);

  m_submit = Button::filled("Add wallet", AppColors::accent(), 46);
  m_submit->setParent(this);
  m_submit->setObjectName("walletFormSubmit");
  connect(m_submit, &QAbstractButton::clicked, this, [this] { _submit(); });
  col->addWidget(m_submit);
  // What a press brought, and a held wallet's way to check again, come below the button, so it
  // never moves under the pointer when they show.
  m_errorGap = vspace(14, this);
  col->addWidget(m_errorGap);
  m_errorBox = new TintBox(MI::error_outline, AppColors::down(), 0.10, 0.30, this);
  m_errorBox->setObjectName("walletFormError");
  col->addWidget(m_errorBox);
  col->addWidget(new CheckAgainRow(m_writes, QString(), this));
  // A held wallet told by a check: there, the form closes as after an answer (told already).
  connect(m_writes, &WriteFlow::resolved, this,
          [this](const QString&, WriteFlow::Outcome outcome, const QString& text) {
            if (outcome == WriteFlow::Outcome::Done) {
              closeOverlay(this, *m_found ? QVariant::fromValue(**m_found) : QVariant(true));
              return;
            }
            m_error = text;
            render();
          });
  if (m_writes->held({})) m_error = m_writes->heldText({});

  render();
  _loadNetworks();
}

std::optional<NetworkInfo> WalletFormDialog::_selectedNetwork() const {
  for (const NetworkInfo& n : m_networks)
    if (n.network == m_network) return n;
  return std::nullopt;
}

bool WalletFormDialog::_watchOnlyNetwork() const {
  if (const auto n = _selectedNetwork()) return n->watchOnly();
  return WalletService::isSolana(m_network);
}

void WalletFormDialog::setGenerate(bool on) {
  if (on && _watchOnlyNetwork()) return;
  m_generate = on;
  render();
}

void WalletFormDialog::chooseNetwork(const NetworkInfo& n) {
  m_network = n.network;
  if (n.addressType == "solana") m_generate = false;
  render();
}

QCoro::Task<> WalletFormDialog::_loadNetworks() {
  QPointer<WalletFormDialog> self(this);
  QList<NetworkInfo> answer = co_await m_service.supportedNetworks();
  if (!self || answer.isEmpty()) co_return;
  m_networks = answer;
  const bool present = std::any_of(answer.begin(), answer.end(), [&](const NetworkInfo& n) { return n.network == m_network; });
  if (!present) m_network = answer.first().network;
  render();
}

std::optional<QString> WalletFormDialog::_validate() const {
  if (m_generate) return std::nullopt;
  const QString address = m_address->text().trimmed();
  if (address.isEmpty()) return QStringLiteral("Please enter the wallet address.");
  if (!WalletService::isValidAddress(m_network, address)) {
    if (WalletService::isEvm(m_network))
      return "Invalid " + m_network + QString::fromUtf8(" address \u2014 expected 0x followed by 40 hex characters.");
    if (WalletService::isSolana(m_network))
      return QString::fromUtf8("Invalid Solana address \u2014 expected 32\u201344 base58 characters.");
    return QString::fromUtf8("Invalid TRC20 address \u2014 expected T followed by 33 base58 characters.");
  }
  if (UserText::sendable(m_label->text()).trimmed().size() > kMaxLabel) return kLabelTooLong;
  return std::nullopt;
}

void WalletFormDialog::_submit() {
  // One attempt at a time: Enter and the button do nothing while a request runs.
  if (isSaving()) return;
  doSubmit();
}

namespace {
// Whether the wallets read again hold the one just added (this address on this network) or
// generated (a deposit wallet on this network that was not among those known before); found
// takes it. Nothing when the list cannot be read, or a generated one cannot be told apart.
QCoro::Task<std::optional<bool>> walletListed(bool generated, QString network, QString address,
                                              std::optional<QList<Wallet>> known,
                                              std::shared_ptr<std::optional<Wallet>> found,
                                              std::shared_ptr<std::optional<QList<Wallet>>> read) {
  const std::optional<JsonRead::Rows<Wallet>> list = co_await WalletService().list();
  if (!list) co_return std::nullopt;
  *read = *list;
  for (const Wallet& w : *list) {
    if (w.network.compare(network, Qt::CaseInsensitive) != 0) continue;
    const bool wasThere = known && std::any_of(known->begin(), known->end(), [&](const Wallet& k) { return k.id == w.id; });
    if (generated ? (known && !wasThere && w.isCustodial()) : w.address.compare(address, Qt::CaseInsensitive) == 0)
      *found = w;
  }
  // One missing proves nothing: it may be listed late.
  if (*found) co_return true;
  co_return std::nullopt;
}
}  // namespace

QCoro::Task<> WalletFormDialog::doSubmit() {
  if (const auto error = _validate()) {
    m_error = error;
    render();
    co_return;
  }
  const QString label = UserText::sendable(m_label->text()).trimmed();
  const QString address = m_address->text().trimmed();
  const QString network = m_network;
  const bool generating = m_generate;
  const std::optional<QList<Wallet>> known = m_knownRead ? std::optional<QList<Wallet>>(m_known) : std::nullopt;
  QPointer<WalletFormDialog> self(this);
  // The wallet may exist after a lost answer: the button stays busy (a second press could make a
  // second custodial wallet) until the list read again shows whether it does.
  auto found = std::make_shared<std::optional<Wallet>>();
  m_found = found;
  auto read = std::make_shared<std::optional<QList<Wallet>>>();
  const auto landed = [generating, network, address, known, found, read] {
    return walletListed(generating, network, address, known, found, read);
  };
  const WriteFlow::Texts texts{
      .done = generating ? QStringLiteral("Wallet generated") : QStringLiteral("Wallet added"),
      .refused = ApiCall::kUnreachable,
      .unknown = generating
                     ? QStringLiteral("The wallet may have been generated. Check your wallets before generating it again.")
                     : QStringLiteral("The wallet may have been added. Check your wallets before adding it again."),
      .unreachable = ApiCall::kUnreachable};
  if (generating) {
    WriteFlow::Write<WalletResult<Wallet>> w;
    w.send = [label, network] { return WalletService().generate(label, network); };
    w.landed = landed;
    w.texts = texts;
    co_await save<WalletResult<Wallet>>(std::move(w), [found](const std::optional<WalletResult<Wallet>>& answer) {
      if (answer && answer->first) return QVariant::fromValue(*answer->first);
      return *found ? QVariant::fromValue(**found) : QVariant(true);
    });
  } else {
    WriteFlow::Write<std::optional<QString>> w;
    w.send = [address, label, network] { return WalletService().create(address, label, network); };
    w.landed = landed;
    w.texts = texts;
    co_await save<std::optional<QString>>(std::move(w), [](const auto&) { return QVariant(true); });
  }
  // A list read after a lost answer that did not hold the wallet is shown behind the form.
  if (self && self->isVisible() && *read && !*found) Q_EMIT listRead(**read);
}

void WalletFormDialog::render() {
  const bool watchOnly = _watchOnlyNetwork();
  if (watchOnly) m_generate = false;
  m_existing->setSelected(!m_generate);
  m_new->setSelected(m_generate);
  m_new->setEnabled(!watchOnly);
  m_watchGap->setVisible(watchOnly);
  m_watchNote->setVisible(watchOnly);
  m_watchNote->setText(WalletService::networkLabel(m_network) +
                       QString::fromUtf8(" is tracked watch-only \u2014 add an address you already control."));
  showError(m_errorBox, m_errorGap, m_error);

  m_networkRow->setNetworks(m_networks, m_network);

  m_generateInfo->setVisible(m_generate);
  m_addressBlock->setVisible(!m_generate);
  m_address->setHint(WalletService::isEvm(m_network)      ? QStringLiteral("0x\u2026")
                     : WalletService::isSolana(m_network) ? QStringLiteral("Base58 address\u2026")
                                                          : QStringLiteral("T\u2026"));
  m_submit->setText(m_generate ? "Generate wallet" : "Add wallet");
  m_submit->setBusy(isSaving());
  adjustSize();
  updateGeometry();
}

// ---- rename

RenameWalletDialog::RenameWalletDialog(Wallet wallet, QWidget* parent)
    : WalletSaveDialog(380, parent), m_wallet(std::move(wallet)) {
  setObjectName("renameWalletDialog");
  auto* col = column();
  col->addWidget(heading("Rename wallet", 17, this));
  col->addSpacing(6);
  auto* address = new TextLabel(m_wallet.shortAddress(), this);
  address->setFont(Fonts::mono(12));
  address->setTextAlpha(0.4);
  col->addWidget(address);
  col->addSpacing(18);
  m_errorLabel = new TextLabel({}, this);
  m_errorLabel->setObjectName("renameWalletError");
  m_errorLabel->setFont(Fonts::ui(13));
  m_errorLabel->setWordWrap(true);
  m_errorLabel->setServerText(true);
  m_errorLabel->setColorFn([](const AppColors&) { return AppColors::down(); });
  m_errorGap = vspace(12, this);
  m_labelField = new TextField("Wallet label", TextFieldStyle::dialog(), this);
  m_labelField->setObjectName("renameWalletLabel");
  m_labelField->setText(m_wallet.label.value_or(QString()));
  // It opens on the current label: Enter saves once the label was changed.
  saveOnEnterOnceChanged({m_labelField}, this, [this] { _submit(); });
  col->addWidget(m_labelField);
  col->addSpacing(20);
  m_save = Button::filled("Save", AppColors::accent(), 44, this);
  m_save->setObjectName("renameWalletSave");
  m_save->setSpinner(18);
  connect(m_save, &QAbstractButton::clicked, this, [this] { _submit(); });
  col->addLayout(buttonRow(this, "renameWalletCancel", QVariant(), m_save));
  // Under Save and Cancel: a check or a refusal leaves them where they were pressed.
  col->addWidget(m_errorGap);
  col->addWidget(m_errorLabel);
  render();
  m_labelField->edit()->setFocus();
}

void RenameWalletDialog::_submit() {
  if (isSaving()) return;
  doSubmit();
}

QCoro::Task<> RenameWalletDialog::doSubmit() {
  const QString label = UserText::sendable(m_labelField->text()).trimmed();
  if (label.size() > kMaxLabel) {
    m_error = kLabelTooLong;
    render();
    co_return;
  }
  // A rename whose answer was lost is settled by the wallets read again: this wallet under the new
  // label is renamed; otherwise it stays a failure, and saving the same label again is safe.
  WriteFlow::Write<std::optional<QString>> w;
  // Held for this wallet only: a rename of another wallet is another write.
  w.item = m_wallet.id;
  w.send = [id = m_wallet.id, label] { return WalletService().updateLabel(id, label); };
  w.landed = [id = m_wallet.id, label]() -> QCoro::Task<std::optional<bool>> {
    const std::optional<JsonRead::Rows<Wallet>> now = co_await WalletService().list();
    if (!now) co_return std::nullopt;
    for (const Wallet& wallet : *now)
      if (wallet.id == id) co_return UserText::sameText(label, wallet.label.value_or(QString()));
    co_return std::nullopt;
  };
  w.texts = {
      .done = QStringLiteral("Wallet updated"),
      .refused = ApiCall::kUnreachable,
      .unknown = ApiCall::kUnreachable,
      .unreachable = ApiCall::kUnreachable,
  };
  co_await save<std::optional<QString>>(std::move(w), [](const auto&) { return QVariant(true); });
}

void RenameWalletDialog::render() {
  const bool news = m_error && (m_errorLabel->isHidden() || m_errorLabel->text() != *m_error);
  m_errorLabel->setVisible(m_error.has_value());
  m_errorGap->setVisible(m_error.has_value());
  m_errorLabel->setText(m_error.value_or(QString()));
  if (news) DialogBody::reveal(m_errorLabel);
  m_save->setBusy(isSaving());
  adjustSize();
  updateGeometry();
}

// ---- delete

QString DeleteWalletDialog::message(const Wallet& wallet) {
  const QString name = wallet.label && !wallet.label->isEmpty() ? isolatedRun(*wallet.label) : wallet.shortAddress();
  return "\"" + name + "\" and all of its stored transactions will be removed. This cannot be undone.";
}

DeleteWalletDialog::DeleteWalletDialog(const Wallet& wallet, QWidget* parent) : DialogCard(380, parent) {
  setObjectName("deleteWalletDialog");
  auto* col = column();
  col->addWidget(heading("Delete wallet?", 17, this));
  col->addSpacing(10);
  auto* text = TextLabel::styled(message(wallet), 13, QFont::Normal, 0.6, this, true);
  text->setObjectName("deleteWalletMessage");
  // A wallet without a label is named by its short address, drawn as held; a label draws shaped.
  if (!wallet.label || wallet.label->isEmpty()) text->setFont(Fonts::asHeld(text->font()));
  col->addWidget(text);
  col->addSpacing(22);
  auto* confirm = Button::filled("Delete", AppColors::down(), 44, this);
  confirm->setObjectName("deleteWalletConfirm");
  confirm->setRole(Button::Role::Deletes);
  connect(confirm, &QAbstractButton::clicked, this, [this] { closeOverlay(this, true); });
  col->addLayout(buttonRow(this, "deleteWalletCancel", QVariant(false), confirm));
}
