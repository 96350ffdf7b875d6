// Every dialog and sheet that writes stays up while its write is out: with the development back end
// holding the answer, Esc, a click on the barrier, the close mark or Cancel and (for a sheet with a
// handle) a drag-away leave it where it is; once the answer comes, its outcome reaches the screen
// or the caller that waits for it.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "platform/open_file_dialog.h"
#include "app/app_routes.h"
#include "app/trading_app.h"
#include "screens/dashboard_screen.h"
#include "screens/login_screen.h"
#include "screens/strategy_builder_screen.h"
#include "screens/following_dialog.h"
#include "screens/support_screen.h"
#include "screens/wallets_screen.h"
#include "services/auth_service.h"
#include "services/exchange_service.h"
#include "services/open_url/open_url.h"
#include "services/request_cache.h"
#include "services/signal_service.h"
#include "services/wallet_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "test_timing.h"
#include "ui/overlay_host.h"
#include "ui/write_hold.h"
#include "widgets/account/change_password_dialog.h"
#include "widgets/account/confirm_password_dialog.h"
#include "widgets/account/profile_dialog.h"
#include "widgets/account/sessions_dialog.h"
#include "widgets/account/two_factor_dialogs.h"
#include "widgets/auth/two_factor_verify_dialog.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/exchange/exchange_connect_dialog.h"
#include "widgets/history/trade_journal_sheet.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_area.h"
#include "widgets/kit/text_field.h"
#include "widgets/dashboard/price_alerts_card.h"
#include "widgets/markets/quick_alert_dialog.h"
#include "widgets/signals/signal_detail_sheet.h"
#include "widgets/signals/signal_subscription_dialog.h"
#include "widgets/signals/strategy_detail_sheet.h"
#include "widgets/social/copy_trader_dialog.h"
#include "widgets/social/idea_composer.h"
#include "widgets/support/messenger_dialogs.h"
#include "widgets/common/toast.h"
#include "widgets/trading/tp_sl_editor.h"
#include "widgets/wallets/wallet_send_dialogs.h"

namespace {

const QString kTron = "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7";
const QString kWallets = "/api/3005/web3/wallets";
const QString kConnections = "/api/3006/exchange/connections";
// A dialog or sheet open and filled in: the write it sends, how the user starts it, its close mark
// or Cancel (none: it has neither), and whether the outcome has reached its caller. A dialog that
// stays once its write has answered says whether it shows the answer; the user then closes it with
// its close mark, and only then does the outcome reach the caller.
struct WritingScene {
  QString method;
  QString path;
  std::function<void()> start;
  QString closeMark;
  std::function<bool()> outcome;
  std::function<bool()> answeredInPlace;
};

struct WritingBench {
  DevFixture& dev;
  TestWindow& window;

  QWidget* top() const { return window.overlays->topContent(); }
  template <class W>
  W* awaitTop() {
    (void)TestWait::until([&] { return qobject_cast<W*>(top()); }, 5000);
    return qobject_cast<W*>(top());
  }
  template <class W = QWidget>
  static W* child(QWidget* in, const QString& name) {
    return in ? in->findChild<W*>(name) : nullptr;
  }
  static void press(QWidget* in, const QString& name) {
    if (auto* b = child<QAbstractButton>(in, name)) b->click();
  }
  static void type(QWidget* in, const QString& name, const QString& text) {
    if (auto* f = child<TextField>(in, name)) {
      f->edit()->setFocus();
      f->edit()->clear();
      QTest::keyClicks(f->edit(), text);
    }
  }
  // Shows content as a dialog on the window; its answer, once it closes.
  template <class T>
  std::shared_ptr<TestAwait::Outcome<std::optional<T>>> show(QWidget* content) {
    return TestAwait::start(showAppDialog<T>(&window.root, content));
  }
  QList<Wallet> wallets() const { return QCoro::waitFor(WalletService().list()).value_or(QList<Wallet>()); }
  Wallet walletOn(const QString& network) const {
    for (const Wallet& w : wallets())
      if (w.network == network) return w;
    return {};
  }
  ExchangeConnection connection(const QString& exchange) const {
    for (const ExchangeConnection& c : QCoro::waitFor(ExchangeService().list()).value_or(QList<ExchangeConnection>()))
      if (c.exchange == exchange) return c;
    return {};
  }
  DashboardScreen* dashboard() {
    auto* screen = new DashboardScreen(&window.root);
    screen->resize(1100, 900);
    screen->show();
    (void)TestWait::until([&] { return !screen->connections().isEmpty(); }, 5000);
    return screen;
  }
};

template <class T>
bool answered(const std::shared_ptr<TestAwait::Outcome<T>>& out, const T& expected) {
  return out->done && out->value == expected;
}

using Opener = std::function<WritingScene(WritingBench&)>;

// ---- wallets

WritingScene withdraw(WritingBench& b) {
  const Wallet tron = b.walletOn("TRC20");
  auto* d = new WithdrawDialog(tron);
  auto out = b.show<QVariant>(d);
  (void)TestWait::until([&] { return d->selectedAsset().has_value(); }, 5000);
  b.type(d, "withdrawAddress", kTron);
  b.type(d, "withdrawAmount", "1");
  return {"POST", kWallets + "/" + tron.id + "/withdraw",
          [&b, d] {
            b.press(d, "withdrawSend");
            // The review comes first; the send goes once it is confirmed.
            (void)TestWait::until([&] { return b.top() && b.top()->objectName() == "reviewSendDialog"; }, 5000);
            b.press(b.top(), "reviewConfirm");
          },
          "withdrawClose",
          [out] { return out->done && out->value && *out->value && (*out->value)->metaType() == QMetaType::fromType<QJsonObject>(); }};
}

WritingScene transfer(WritingBench& b) {
  const Wallet tron = b.walletOn("TRC20");
  auto* d = new TransferDialog(tron, b.wallets());
  auto out = b.show<QVariant>(d);
  (void)TestWait::until([&] { return d->selectedAsset().has_value(); }, 5000);
  b.type(d, "transferAmount", "1");
  return {"POST", kWallets + "/" + tron.id + "/transfer", [d] { WritingBench::press(d, "transferSend"); },
          "transferClose",
          [out] { return out->done && out->value && *out->value && (*out->value)->metaType() == QMetaType::fromType<QJsonObject>(); }};
}

WritingScene walletForm(WritingBench& b, bool generate) {
  auto* d = new WalletFormDialog;
  auto out = b.show<QVariant>(d);
  if (generate)
    b.press(d, "walletFormGenerate");
  else
    b.type(d, "walletFormAddress", "TQ4dYx9cV1mZ3bN8kLp2wR7sT6uH5jE4fG");
  b.type(d, "walletFormLabel", "Savings");
  return {"POST", generate ? kWallets + "/generate" : kWallets, [d] { WritingBench::press(d, "walletFormSubmit"); },
          "walletFormClose",
          [out, generate] {
            if (!out->done || !out->value || !*out->value) return false;
            return generate ? (*out->value)->metaType() == QMetaType::fromType<Wallet>() : (*out->value)->toBool();
          }};
}

WritingScene renameWallet(WritingBench& b) {
  const Wallet tron = b.walletOn("TRC20");
  auto* d = new RenameWalletDialog(tron);
  auto out = b.show<bool>(d);
  b.type(d, "renameWalletLabel", "Cold storage");
  return {"PATCH", kWallets + "/" + tron.id, [d] { WritingBench::press(d, "renameWalletSave"); }, "renameWalletCancel",
          [out] { return answered(out, std::optional<bool>(true)); }};
}

WritingScene whitelist(WritingBench& b, bool viaSwitch) {
  auto* d = new WhitelistDialog;
  b.show<QVariant>(d);
  (void)TestWait::until([&] { return !d->isLoading(); }, 5000);
  if (viaSwitch)
    return {"PATCH", kWallets + "/whitelist", [d] { WritingBench::press(d, "whitelistSwitch"); }, "whitelistClose",
            [d] { return d->enabled() == std::optional<bool>(true) && !d->isBusy(); }};
  const qsizetype before = d->entries().size();
  b.type(d, "whitelistAddress", kTron);
  return {"POST", kWallets + "/whitelist/addresses", [d] { WritingBench::press(d, "whitelistAdd"); }, "whitelistClose",
          [d, before] { return d->entries().size() == before + 1 && !d->isBusy(); }};
}

// ---- price alerts

WritingScene quickAlert(WritingBench& b) {
  auto out = TestAwait::start(QuickAlertDialog::show(&b.window.root, MarketService(), "BTC", 100));
  auto* d = b.awaitTop<QuickAlertDialog>();
  b.type(d, "quickAlertTarget", "120");
  return {"POST", "/api/3004/assets/alerts", [d] { WritingBench::press(d, "quickAlertSave"); }, "quickAlertCancel",
          [out] { return out->done && out->value && *out->value && (*out->value)->startsWith("Alert set"); }};
}

WritingScene alertsCardCreate(WritingBench& b) {
  auto* card = new PriceAlertsCard(&b.window.root);
  card->resize(500, 400);
  card->show();
  (void)TestWait::until([&] { return !card->isLoading(); }, 5000);
  b.press(card, "priceAlertsNew");
  auto* d = b.awaitTop<AddAlertDialog>();
  b.type(d, "addAlertSymbol", "ETH");
  b.type(d, "addAlertTarget", "5432");
  return {"POST", "/api/3004/assets/alerts", [d] { WritingBench::press(d, "addAlertCreate"); }, "addAlertCancel",
          [card] {
            const auto* loaded = card->alerts().value();
            const auto alerts = loaded ? *loaded : QList<PriceAlert>();
            return std::any_of(alerts.begin(), alerts.end(), [](const PriceAlert& a) { return a.targetPrice == 5432; });
          }};
}

// ---- exchange accounts

// The dashboard's source menu opens the connect dialog; the new account becomes the source.
WritingScene connectExchange(WritingBench& b) {
  DashboardScreen* screen = b.dashboard();
  QSet<QString> before;
  for (const ExchangeConnection& c : screen->connections()) before.insert(c.id);
  screen->_onSourceSelected("connect");
  auto* d = b.awaitTop<ExchangeConnectDialog>();
  (void)TestWait::until([&] { return !d->isLoading(); }, 5000);
  b.press(d, "exchangeConnectChip_kavosh");
  b.type(d, "exchangeConnectKey", "kv-new-key-1234");
  return {"POST", kConnections, [d] { WritingBench::press(d, "exchangeConnectSubmit"); }, "exchangeConnectClose",
          [screen, before] { return screen->connections().size() == before.size() + 1 && !before.contains(screen->source()); }};
}

// The removal answers with the dialog still up; once the user closes it, the account is gone from
// the dashboard's sources.
WritingScene removeConnection(WritingBench& b) {
  DashboardScreen* screen = b.dashboard();
  screen->_onSourceSelected("manage");
  auto* d = b.awaitTop<ExchangeManageDialog>();
  QString id;
  for (const ExchangeConnection& c : d->_connections())
    if (id.isEmpty() && !c.isPaper()) id = c.id;
  QPointer<ExchangeManageDialog> alive(d);
  return {"DELETE",
          kConnections + "/" + id,
          [d, id] { WritingBench::press(WritingBench::child(d, "exchangeManageRow_" + id), "exchangeManageDelete"); },
          "exchangeManageClose",
          [=] {
            const auto& now = screen->connections();
            return !alive &&
                   std::none_of(now.begin(), now.end(), [&](const ExchangeConnection& c) { return c.id == id; });
          },
          [=] {
            if (!alive) return false;
            const auto shown = alive->_connections();
            return std::none_of(shown.begin(), shown.end(), [&](const ExchangeConnection& c) { return c.id == id; });
          }};
}

// ---- trading and history

WritingScene journalSheet(WritingBench& b) {
  const ExchangeConnection c = b.connection("kavosh");
  auto out = TestAwait::start(showTradeJournalSheet(&b.window.root, c.id, std::nullopt, "BTCUSDT", "ph-1-7", 12.5));
  auto* sheet = b.awaitTop<TradeJournalSheet>();
  sheet->noteEdit()->setFocus();
  QTest::keyClicks(sheet->noteEdit(), "Entered on the retest.");
  return {"PUT", kConnections + "/" + c.id + "/journal", [sheet] { WritingBench::press(sheet, "journalSave"); }, {},
          [out] { return out->done && out->value && *out->value && (*out->value)->note == "Entered on the retest."; }};
}

WritingScene tpSlEditor(WritingBench& b) {
  const ExchangeConnection c = b.connection("kavosh");
  const auto positions = QCoro::waitFor(ExchangeService().positions(c.id));
  if (!positions.first || positions.first->positions.isEmpty()) return {};
  const ExchangePosition p = positions.first->positions.first();
  auto out = TestAwait::start(showTpSlEditor(&b.window.root, c.id, p));
  auto* editor = b.awaitTop<TpSlEditor>();
  const double mark = std::round(TpSlEditor::_ref(p));
  b.type(editor, "tpSlTakeProfit", QString::number(p.isLong() ? mark * 2 : mark / 2));
  editor->slField()->edit()->clear();
  return {"POST", kConnections + "/" + c.id + "/positions/tpsl", [editor] { WritingBench::press(editor, "tpSlSave"); },
          "tpSlCancel", [out] { return answered(out, true); }};
}

// ---- the account

WritingScene twoFactorSetup(WritingBench& b) {
  auto out = TestAwait::start(showTwoFactorSetupDialog(&b.window.root));
  auto* d = b.awaitTop<TwoFactorSetupDialog>();
  (void)TestWait::until([&] { return !WritingBench::child<Button>(d, "twoFactorSecret")->label().isEmpty(); }, 5000);
  b.type(d, "twoFactorCode", "123456");
  QPointer<TwoFactorSetupDialog> alive(d);
  // Enabled, the dialog shows the backup codes and stays for them.
  return {"POST", "/api/3001/auth/2fa/enable", [d] { WritingBench::press(d, "twoFactorVerify"); }, "twoFactorClose",
          [alive] { return alive && alive->backupCodes().has_value(); }};
}

WritingScene twoFactorDisable(WritingBench& b) {
  auto out = TestAwait::start(showDisableTwoFactorDialog(&b.window.root));
  auto* d = b.awaitTop<DisableTwoFactorDialog>();
  b.type(d, "disableTwoFactorPassword", "demo1234");
  b.type(d, "disableTwoFactorCode", "123456");
  return {"POST", "/api/3001/auth/2fa/disable", [d] { WritingBench::press(d, "disableTwoFactorSubmit"); },
          "disableTwoFactorCancel", [out] { return answered(out, DisableOutcome::Disabled); }};
}

WritingScene changePassword(WritingBench& b) {
  auto* d = new ChangePasswordDialog;
  auto out = b.show<bool>(d);
  b.type(d, "changePasswordCurrent", "demo1234");
  b.type(d, "changePasswordNew", "brand-new-9");
  b.type(d, "changePasswordConfirm", "brand-new-9");
  return {"POST", "/api/3001/user/me/change-password", [d] { WritingBench::press(d, "changePasswordSubmit"); },
          "changePasswordClose", [out] { return answered(out, std::optional<bool>(true)); }};
}

// The picture the open-file dialog answers with.
QString photoFile() {
  static QTemporaryDir dir;
  QFile f(dir.filePath("face.png"));
  if (f.open(QIODevice::WriteOnly)) f.write(pngBytes());
  return f.fileName();
}

ProfileDialog* openProfile(WritingBench& b) {
  auto* d = new ProfileDialog;
  b.show<bool>(d);
  (void)TestWait::until([&] { return d->profile().has_value(); }, 5000);
  return d;
}

// A new photo is uploaded, then made the avatar: the dialog stays through either write and shows
// the new avatar.
WritingScene profilePhoto(WritingBench& b, bool upload) {
  ProfileDialog* d = openProfile(b);
  QPointer<ProfileDialog> alive(d);
  return {"POST", upload ? "/api/3002/file/upload-file" : "/api/3001/user/me/set-avatar",
          [d] {
            OpenFileDialog::setNextForTests(photoFile());
            WritingBench::press(d, "profileChangePhoto");
          },
          "profileClose",
          [alive] { return alive && !alive->isUploading() && alive->profile() && alive->profile()->avatar.has_value(); }};
}

// A second session of the same account, signed out from this one after the question.
WritingScene revokeSession(WritingBench& b) {
  const QString other = b.dev.tokensFor("u-demo").sessionId;
  auto* d = new SessionsDialog;
  b.show<bool>(d);
  (void)TestWait::until([&] { return !d->isLoading(); }, 5000);
  QWidget* card = nullptr;
  for (QWidget* c : d->findChildren<QWidget*>())
    if (c->property("sessionId").toString() == other) card = c;
  if (!card) return {};
  QPointer<SessionsDialog> alive(d);
  return {"DELETE", "/api/3001/user/me/sessions/" + other,
          [&b, card] {
            WritingBench::press(card, "sessionRevoke");
            (void)TestWait::until([&] { return b.top() && b.top()->objectName() == "revokeConfirm"; }, 5000);
            WritingBench::press(b.top(), "revokeConfirmButton");
          },
          "sessionsClose",
          [alive, other] {
            if (!alive) return false;
            const QList<UserSession> now = alive->sessions();
            return std::none_of(now.begin(), now.end(), [&](const UserSession& s) { return s.sessionId == other; });
          }};
}

// The ConfirmPasswordDialog proves the password with a full sign-in before biometric unlock.
WritingScene confirmPassword(WritingBench& b) {
  auto* d = new ConfirmPasswordDialog;
  auto out = b.show<bool>(d);
  (void)TestWait::until([&] { return d->accountRead(); }, 5000);
  b.type(d, "confirmPasswordField", "demo1234");
  return {"POST", "/api/3001/auth/login", [d] { WritingBench::press(d, "confirmPasswordConfirm"); },
          "confirmPasswordCancel", [out] { return answered(out, std::optional<bool>(true)); }};
}

// The second half of a sign-in: the sixth digit sends the code by itself.
WritingScene signInSecondFactor(WritingBench& b) {
  const LoginResult login = QCoro::waitFor(AuthService().login("demo2fa", "demo1234", false));
  if (!login.tempToken) return {};
  auto out = TestAwait::start(showTwoFactorVerifyDialog(&b.window.root, *login.tempToken, false));
  (void)TestWait::until([&] { return b.top() && b.top()->objectName() == "twoFactorDialog"; }, 5000);
  QWidget* d = b.top();
  return {"POST", "/api/3001/auth/2fa/verify",
          [d] {
            if (auto* code = WritingBench::child<QLineEdit>(d, "twoFactorCode")) {
              code->setFocus();
              QTest::keyClicks(code, "123456");
            }
          },
          "twoFactorClose", [out] { return answered(out, true); }};
}

// ---- messengers

void linkMessenger(DevFixture& dev, bool telegram) {
  DevMessengerLink& link = (telegram ? dev->state().telegram : dev->state().whatsapp)["u-demo"];
  link.linked = true;
  link.account = telegram ? "dara_trades" : "+44 7700 900123";
  link.linkedAt = QDateTime::currentDateTimeUtc();
}

template <class D>
D* openMessenger(WritingBench& b) {
  if constexpr (std::is_same_v<D, TelegramDialog>)
    showTelegramDialog(&b.window.root);
  else
    showWhatsAppDialog(&b.window.root);
  D* d = b.awaitTop<D>();
  if constexpr (std::is_same_v<D, TelegramDialog>)
    (void)TestWait::until([&] { return d && d->view() != TelegramDialog::View::loading; }, 5000);
  else
    (void)TestWait::until([&] { return d && !d->loading(); }, 5000);
  return d;
}

// Asking for a link opens the bot (to a test opener) and waits for the chat; unlinking shows the
// invitation again.
WritingScene telegram(WritingBench& b, bool unlink) {
  if (unlink) linkMessenger(b.dev, true);
  auto* d = openMessenger<TelegramDialog>(b);
  if (!d) return {};
  return {unlink ? "DELETE" : "POST", "/api/3007/telegram/link",
          [d, unlink] { WritingBench::press(d, unlink ? "telegramUnlink" : "telegramConnect"); }, "telegramClose",
          [d, unlink] { return unlink ? d->view() == TelegramDialog::View::notLinked : d->waiting(); }};
}

WritingScene whatsApp(WritingBench& b, bool unlink) {
  if (unlink) linkMessenger(b.dev, false);
  auto* d = openMessenger<WhatsAppDialog>(b);
  if (!d) return {};
  return {unlink ? "DELETE" : "POST", "/api/3007/whatsapp/link",
          [d, unlink] { WritingBench::press(d, unlink ? "whatsAppUnlink" : "whatsAppCreate"); }, "whatsAppClose",
          [d, unlink] {
            if (d->busy()) return false;
            return unlink ? d->status() && !d->status()->isLinked() : !d->linkMessage().isEmpty();
          }};
}

// ---- support and social

WritingScene newTicket(WritingBench& b) {
  auto* screen = new SupportScreen;
  b.window.nav->push(screen);
  (void)TestWait::until([&] { return !screen->loading(); }, 5000);
  screen->_newTicket();
  auto* d = b.awaitTop<NewTicketDialog>();
  d->subjectField()->setText("Deposit missing");
  d->messageField()->setText("My deposit has not arrived.");
  OverlayHost* overlays = b.window.overlays;
  return {"POST", "/api/3008/tickets", [d] { WritingBench::press(d, "newTicketSubmit"); }, "newTicketClose",
          [overlays] {
            return overlays->count() == 0 &&
                   AppToast::currentText() == QString::fromUtf8("Ticket created — support will reply soon");
          }};
}

WritingScene ideaComposer(WritingBench& b) {
  auto out = TestAwait::start(IdeaComposer::open(&b.window.root, std::nullopt, {}));
  auto* d = b.awaitTop<IdeaComposer>();
  b.type(d, "ideaComposerTitle", "Dark mode for the trade panel");
  d->findChild<TextArea*>("ideaComposerDescription")->setText("The panel is too bright at night.");
  return {"POST", "/api/3010/hub/ideas", [d] { WritingBench::press(d, "ideaComposerSubmit"); }, "ideaComposerCancel",
          [out] { return answered(out, std::optional<bool>(true)); }};
}

// Unfollowing from the Following dialog drops that trader's row.
WritingScene unfollow(WritingBench& b) {
  auto* d = new FollowingDialog(b.window.nav);
  b.show<bool>(d);
  (void)TestWait::until([&] { return !d->isLoading(); }, 5000);
  if (d->traders().isEmpty()) return {};
  const QString name = d->traders().first().username;
  QWidget* row = nullptr;
  for (QWidget* r : d->findChildren<QWidget*>("followingRow"))
    if (r->accessibleName() == name) row = r;
  if (!row) return {};
  return {"DELETE", "/api/3001/user/follow/" + name, [row] { WritingBench::press(row, "followingUnfollow"); },
          "followingClose",
          [d, name] {
            const auto& now = d->traders();
            return !d->unfollowing() &&
                   std::none_of(now.begin(), now.end(), [&](const FollowedTrader& t) { return t.username == name; });
          }};
}

WritingScene copyTrader(WritingBench& b) {
  auto out = TestAwait::start(showCopyTraderDialog(&b.window.root, "tara_dca"));
  auto* d = b.awaitTop<CopyTraderDialog>();
  (void)TestWait::until([&] { return !d->isLoading(); }, 5000);
  const auto tiles = d->findChildren<QAbstractButton*>(QRegularExpression("^copyConnection_"));
  if (tiles.isEmpty()) return {};
  tiles.first()->click();
  b.press(d, "copyConsent");
  return {"POST", "/api/3006/exchange/copy-trading", [d] { WritingBench::press(d, "copyStart"); }, "copyCancel",
          [out] { return answered(out, true); }};
}

// ---- signals

// The paper position the demo feed's newest signal opened, closed from the signal's sheet.
WritingScene signalClosePosition(WritingBench& b) {
  const auto page = QCoro::waitFor(SignalService().list());
  if (!page.first || page.first->items.isEmpty()) return {};
  TestAwait::start(TestAwait::asInt(SignalDetailSheet::show(&b.window.root, page.first->items.first())));
  auto* sheet = b.awaitTop<SignalDetailSheet>();
  (void)TestWait::until([&] { return sheet->positionLoaded() && sheet->position(); }, 5000);
  if (!sheet->link()) return {};
  return {"POST", kConnections + "/" + sheet->link()->connectionId + "/futures/orders",
          [sheet] { WritingBench::press(sheet, "signalSheetClosePosition"); }, "signalSheetClose",
          [sheet] { return !sheet->closing() && !sheet->position(); }};
}

WritingScene signalPreferences(WritingBench& b) {
  auto out = TestAwait::start(TestAwait::asInt(SignalSubscriptionDialog::show(&b.window.root, {})));
  auto* d = b.awaitTop<SignalSubscriptionDialog>();
  (void)TestWait::until([&] { return !d->isLoading(); }, 5000);
  b.press(d, "subscriptionMirror");
  return {"PUT", "/api/3011/signals/subscription", [d] { WritingBench::press(d, "subscriptionSave"); },
          "subscriptionClose", [out] { return out->done; }};
}

WritingScene strategySubscription(WritingBench& b) {
  const QString name = "momentum_burst";
  TestAwait::start(StrategyDetailSheet::show(&b.window.root, name));
  auto* sheet = b.awaitTop<StrategyDetailSheet>();
  (void)TestWait::until([&] { return !sheet->isLoading(); }, 5000);
  return {"PUT", "/api/3011/signals/marketplace/" + name + "/subscription",
          [sheet] { WritingBench::press(sheet, "subscriptionSwitch"); }, {},
          [sheet] { return !sheet->isBusy() && sheet->detail() && sheet->detail()->subscribed; }};
}

struct WritingRow {
  const char* name;
  QString user;
  Opener open;
};

const QList<WritingRow>& writingRows() {
  static const QList<WritingRow> rows = {
      {"wallet withdraw", "u-demo", withdraw},
      {"wallet transfer", "u-demo", transfer},
      {"generate a wallet", "u-demo", [](WritingBench& b) { return walletForm(b, true); }},
      {"add a wallet", "u-demo", [](WritingBench& b) { return walletForm(b, false); }},
      {"rename a wallet", "u-demo", renameWallet},
      {"whitelist add", "u-demo", [](WritingBench& b) { return whitelist(b, false); }},
      {"whitelist switch", "u-demo", [](WritingBench& b) { return whitelist(b, true); }},
      {"quick price alert", "u-demo", quickAlert},
      {"price alerts card create", "u-demo", alertsCardCreate},
      {"connect an exchange", "u-demo", connectExchange},
      {"remove an exchange connection", "u-demo", removeConnection},
      {"trade journal", "u-demo", journalSheet},
      {"TP/SL editor", "u-demo", tpSlEditor},
      {"two-factor setup", "u-demo", twoFactorSetup},
      {"two-factor disable", "u-demo2fa", twoFactorDisable},
      {"change password", "u-demo", changePassword},
      {"profile photo upload", "u-demo", [](WritingBench& b) { return profilePhoto(b, true); }},
      {"profile photo set as avatar", "u-demo", [](WritingBench& b) { return profilePhoto(b, false); }},
      {"revoke another session", "u-demo", revokeSession},
      {"confirm password for biometric unlock", "u-demo", confirmPassword},
      {"sign-in second factor", "u-demo", signInSecondFactor},
      {"telegram connect", "u-demo", [](WritingBench& b) { return telegram(b, false); }},
      {"telegram unlink", "u-demo", [](WritingBench& b) { return telegram(b, true); }},
      {"whatsapp link code", "u-demo", [](WritingBench& b) { return whatsApp(b, false); }},
      {"whatsapp unlink", "u-demo", [](WritingBench& b) { return whatsApp(b, true); }},
      {"new ticket", "u-demo", newTicket},
      {"idea composer", "u-demo", ideaComposer},
      {"unfollow a trader", "u-demo", unfollow},
      {"copy a trader", "u-demo", copyTrader},
      {"signal sheet close position", "u-demo", signalClosePosition},
      {"signal preferences", "u-demo", signalPreferences},
      {"marketplace strategy subscription", "u-demo", strategySubscription},
  };
  return rows;
}

// The row of that name, or nullptr.
const WritingRow* rowNamed(const QString& name) {
  const auto& rows = writingRows();
  const auto r = std::find_if(rows.begin(), rows.end(), [&](const WritingRow& w) { return name == w.name; });
  return r == rows.end() ? nullptr : &*r;
}

// The widget of the host that holds content: its barrier, where Esc and clicks outside land.
QWidget* entryOf(OverlayHost* host, QWidget* content) {
  for (QWidget* w = content; w; w = w->parentWidget())
    if (w->parentWidget() == host) return w;
  return nullptr;
}

}  // namespace

class TestWritingDialogs : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The Telegram link opens nothing outside the test.
  void initTestCase() {
    setOpenerForTests([](const QUrl&) { return true; });
  }
  void cleanupTestCase() {
    setOpenerForTests({});
    OpenFileDialog::resetForTests();
  }
  void heldWhileWriting_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < writingRows().size(); ++i) QTest::newRow(writingRows()[i].name) << i;
  }
  void heldWhileWriting() {
    QFETCH(int, row);
    withScene(writingRows()[row], [](DevFixture& dev, TestWindow& window, const WritingScene& scene, QPointer<QWidget> dialog) {
      const int shown = window.overlays->count();
      // The write's answer is held until every way of dismissing has been tried.
      dev->scriptFault(scene.method, scene.path, DevFault{.gated = true});
      scene.start();
      QTRY_COMPARE(dev->heldAt(scene.method, scene.path), 1);
      QCOMPARE(window.overlays->topContent(), dialog.data());

      QWidget* entry = entryOf(window.overlays, dialog);
      QVERIFY(entry);
      QWidget* focused = QApplication::focusWidget();
      QTest::keyClick(focused && entry->isAncestorOf(focused) ? focused : entry, Qt::Key_Escape);
      QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(3, 3));
      if (!scene.closeMark.isEmpty()) {
        auto* mark = dialog->findChild<QAbstractButton*>(scene.closeMark);
        QVERIFY2(mark, qPrintable("no " + scene.closeMark));
        mark->click();
      }
      if (entry->findChild<QWidget*>("sheetHandle")) dragSheetHandle(window.overlays, 600);
      QVERIFY2(dialog, "the dialog was closed while its write was out");
      QCOMPARE(window.overlays->count(), shown);
      QCOMPARE(window.overlays->topContent(), dialog.data());
      QCOMPARE(dev.sent(scene.path, scene.method), 1);

      // Everything that could close it has been tried while the answer was out.
      QCOMPARE(dev->release(scene.method, scene.path), 1);
      if (scene.answeredInPlace) {
        QTRY_VERIFY_WITH_TIMEOUT(scene.answeredInPlace(), 8000);
        WritingBench::press(dialog, scene.closeMark);
      }
      QTRY_VERIFY_WITH_TIMEOUT(scene.outcome(), 8000);
      QCOMPARE(dev.sent(scene.path, scene.method), 1);
    });
  }

  // Sign-out is above every hold: signing out, or a session the back end ended, closes the dialog
  // or sheet whose write is out at once and leaves only the sign-in screen; the write's answer,
  // when it comes, is told nowhere.
  void signOutClosesAWritingDialog_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("ending");  // "Sign out pressed", "signed out", "ended by the back end"
    QTest::newRow("photo upload, Sign out pressed") << "profile photo upload" << "Sign out pressed";
    QTest::newRow("photo set as avatar, Sign out pressed") << "profile photo set as avatar" << "Sign out pressed";
    for (const char* row : {"wallet withdraw", "signal sheet close position"})
      for (const char* ending : {"signed out", "ended by the back end"})
        QTest::newRow(qPrintable(QString("%1, %2").arg(row, ending))) << row << ending;
  }
  void signOutClosesAWritingDialog() {
    QFETCH(QString, row);
    QFETCH(QString, ending);
    const WritingRow* r = rowNamed(row);
    QVERIFY(r);
    withScene(*r, [ending](DevFixture& dev, TestWindow& window, const WritingScene& scene, QPointer<QWidget> dialog) {
      signOutAbove(dev, window, ending, scene.method, scene.path, [&scene, dialog] {
        scene.start();
        return dialog;
      });
    });
  }

  // The same for a pushed page whose write is out: the page goes with every other, whatever the
  // ending, and the builder's create, answered after, is told nowhere.
  void signOutLeavesAWritingPage_data() {
    QTest::addColumn<QString>("ending");
    for (const char* ending : {"Sign out pressed", "signed out", "ended by the back end"})
      QTest::newRow(qPrintable(QString("create a strategy, %1").arg(ending))) << ending;
  }
  void signOutLeavesAWritingPage() {
    QFETCH(QString, ending);
    SignedInWindow s;
    signOutAbove(s.dev, s.window, ending, "POST", "/api/3011/signals/user-strategies", [&s]() -> QPointer<QWidget> {
      auto* builder = new StrategyBuilderScreen;
      s.window.nav->push(builder);
      auto* name = builder->findChild<QLineEdit*>("strategyName");
      name->setFocus();
      QTest::keyClicks(name, "Dip buyer");
      QTest::mouseClick(builder->findChild<QAbstractButton*>("saveStrategy"), Qt::LeftButton);
      return builder;
    });
  }

  // A write that ends in a throw (the back end closes the connection before answering, or answers
  // something that cannot be read) clears its busy state like any other end: the dialog can be
  // dismissed again (or has ended itself), and nothing is sent twice.
  void releasedWhenTheWriteFails_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("drop");  // else a malformed answer
    QTest::newRow("profile photo upload, connection closed") << "profile photo upload" << true;
    QTest::newRow("trade journal, connection closed") << "trade journal" << true;
    QTest::newRow("trade journal, malformed answer") << "trade journal" << false;
    QTest::newRow("connect an exchange, connection closed") << "connect an exchange" << true;
    QTest::newRow("telegram connect, connection closed") << "telegram connect" << true;
    QTest::newRow("whatsapp link code, malformed answer") << "whatsapp link code" << false;
    QTest::newRow("copy a trader, connection closed") << "copy a trader" << true;
    QTest::newRow("idea composer, malformed answer") << "idea composer" << false;
  }
  void releasedWhenTheWriteFails() {
    QFETCH(QString, row);
    QFETCH(bool, drop);
    const WritingRow* r = rowNamed(row);
    QVERIFY(r);
    withScene(*r, [drop](DevFixture& dev, TestWindow& window, const WritingScene& scene, QPointer<QWidget> dialog) {
      dev->scriptFault(scene.method, scene.path, drop ? DevFault{.drop = true} : DevFault{.status = 200, .body = "{\"data\":"});
      scene.start();
      QTRY_COMPARE(dev.sent(scene.path, scene.method), 1);
      // A lost answer whose re-read proves the write landed ends the dialog by itself.
      QTRY_VERIFY2(!dialog || !holdsWrite(dialog), "the dialog is still marked as writing");
      if (dialog) {
        QWidget* entry = entryOf(window.overlays, dialog);
        QVERIFY(entry);
        QTest::keyClick(entry, Qt::Key_Escape);
        QTRY_VERIFY2(!dialog, "Esc did not close the dialog");
      }
      QCOMPARE(dev.sent(scene.path, scene.method), 1);
    });
  }

  // A second-factor check held while the window loses its focus and gets it back: a click beside
  // the card leaves the keyboard in the code field, and neither the close icon nor anything else
  // that asks closes the card while the check runs; the check's outcome then shows in it.
  void secondFactorCheckKeepsItsDialog() {
    const WritingRow* r = rowNamed("sign-in second factor");
    QVERIFY(r);
    withScene(*r, [](DevFixture& dev, TestWindow& window, const WritingScene& scene, QPointer<QWidget> dialog) {
      QApplication::setActiveWindow(&window.root);
      QVERIFY(QTest::qWaitForWindowActive(&window.root));
      auto* code = dialog->findChild<QLineEdit*>("twoFactorCode");
      QVERIFY(code);
      dev->scriptFault(scene.method, scene.path, DevFault{.status = 401, .body = R"({"message":"Invalid code"})", .gated = true});
      code->setFocus();
      QTest::keyClicks(code, "654321");
      QTRY_COMPARE(dev->heldAt(scene.method, scene.path), 1);

      // The window's focus taken by another and given back.
      QWidget other;
      other.resize(200, 100);
      other.show();
      QApplication::setActiveWindow(&other);
      QTRY_VERIFY(other.isActiveWindow());
      QApplication::setActiveWindow(&window.root);
      QVERIFY(QTest::qWaitForWindowActive(&window.root));
      QTRY_VERIFY(code->hasFocus());

      QWidget* entry = entryOf(window.overlays, dialog);
      QVERIFY(entry);
      QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(3, 3));
      QVERIFY2(code->hasFocus(), qPrintable(QString("a click beside the card moved the focus to %1")
                                                .arg(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")));
      auto* mark = dialog->findChild<QAbstractButton*>(scene.closeMark);
      QVERIFY(mark);
      QTest::mouseClick(mark, Qt::LeftButton);
      // What the icon asks, however it is reached.
      closeOverlay(mark, false);
      QVERIFY2(dialog, "the dialog was closed while its check was out");
      QCOMPARE(window.overlays->topContent(), dialog.data());

      QCOMPARE(dev->release(scene.method, scene.path), 1);
      auto* error = dialog->findChild<InlineError*>("twoFactorError");
      QVERIFY(error);
      QTRY_COMPARE(error->message(), QString("Invalid code. Please try again."));
      QVERIFY(dialog);
      QCOMPARE(dev.sent(scene.path, scene.method), 1);
    });
  }

 private:
  // The window as the application has it (its routes by name, a page under everything), a write
  // that start sends from holder with its answer held, then the session ended by `ending`: at once
  // no overlay and no page is left but the sign-in screen, which says the session expired only
  // when the back end ended it; the write's answer, when it comes, is told nowhere. "Sign out
  // pressed" presses the Profile's Sign out: the holder's own, or one opened over the page.
  static void signOutAbove(DevFixture& dev, TestWindow& window, const QString& ending, const QString& method,
                           const QString& path, const std::function<QPointer<QWidget>()>& start) {
    Navigator::setRoot(window.nav);
    OverlayHost::setRoot(window.overlays);
    window.nav->setRouteFactory(&routeFor);
    AuthService::onSessionExpired = &sessionExpiredAction;
    const auto restore = qScopeGuard([] {
      Navigator::setRoot(nullptr);
      OverlayHost::setRoot(nullptr);
      AuthService::onSessionExpired = nullptr;
    });
    QPointer<QWidget> home = new QWidget;
    window.nav->push(home);
    dev->scriptFault(method, path, DevFault{.gated = true});
    const QPointer<QWidget> holder = start();
    QTRY_COMPARE(dev->heldAt(method, path), 1);
    QVERIFY(holdsWrite(holder));

    if (ending == "Sign out pressed") {
      QWidget* profile = holder->findChild<QAbstractButton*>("profileSignOut") ? holder.data() : nullptr;
      if (!profile) {
        WritingBench bench{dev, window};
        profile = openProfile(bench);
      }
      QTest::mouseClick(profile->findChild<QAbstractButton*>("profileSignOut"), Qt::LeftButton);
    } else if (ending == "signed out") {
      signOutToLogin();
    } else {
      TestAwait::start(TestAwait::asInt(AuthService::_handleSessionExpired()));
    }
    QCOMPARE(window.overlays->count(), 0);
    QTRY_VERIFY(!holder);
    QTRY_VERIFY(!home);
    QVERIFY(qobject_cast<LoginScreen*>(window.nav->currentPage()));
    QCOMPARE(window.nav->depth(), 1);
    QCOMPARE(AuthService::currentSessionId(), QString());
    const QString said = window.snacks->currentText();
    QCOMPARE(said, ending == "ended by the back end" ? "Your session expired. Please sign in again." : "");

    // The write's answer comes, and whatever would follow it has run.
    QCOMPARE(dev->release(method, path), 1);
    QVERIFY(TestWait::noRequestOut());
    TestWait::settled();
    QVERIFY2(!AppToast::isShowing(), qPrintable("told over the sign-in screen: " + AppToast::currentText()));
    const QString saidNow = window.snacks->currentText();
    QVERIFY2(saidNow.isEmpty() || saidNow == said, qPrintable("told over the sign-in screen: " + saidNow));
    QCOMPARE(window.overlays->count(), 0);
    QVERIFY(qobject_cast<LoginScreen*>(window.nav->currentPage()));
  }

  // Opens the row's dialog against a fresh back end and a window, runs check on it, and cleans up.
  template <class Check>
  static void withScene(const WritingRow& r, Check check) {
    SignedInWindow s;
    if (r.user != QLatin1String("u-demo")) s.dev.signIn(r.user);
    DevFixture& dev = s.dev;
    TestWindow& window = s.window;
    {
      WritingBench bench{dev, window};
      const WritingScene scene = r.open(bench);
      QVERIFY2(!scene.path.isEmpty(), "the dialog did not open");
      QPointer<QWidget> dialog = window.overlays->topContent();
      QVERIFY(dialog);
      check(dev, window, scene, dialog);
      window.overlays->closeAll();
      dev->clearFaults();
    }
  }
};

TAVLEN_TEST(TestWritingDialogs);

#include "test_writing_dialogs.moc"
