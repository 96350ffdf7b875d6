// Records read from the server carry their shown texts clean: no explicit embedding or override and
// no unpaired isolate reaches a view, whatever the reply holds, while ids, addresses and the values
// sent back stay exactly as the server holds them.
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <functional>

#include "services/backtest_report.h"
#include "services/copy_trading_service.h"
#include "services/exchange_service.h"
#include "services/hub_service.h"
#include "services/journal_service.h"
#include "services/market_service.h"
#include "services/messenger_service.h"
#include "services/news_service.h"
#include "services/notification_service.h"
#include "services/signal_types.h"
#include "services/spread_service.h"
#include "services/subscription_service.h"
#include "services/support_service.h"
#include "services/user_service.h"
#include "services/user_strategy.h"
#include "services/wallet_service.h"
#include "screens/account_tables.h"
#include "screens/position_history_screen.h"
#include "test_main.h"
#include "ui/server_text.h"
#include "ui/text_label.h"
#include "widgets/common/elided_label.h"
#include "widgets/dashboard/defi_card.h"
#include "widgets/trading/open_orders_card.h"
#include "widgets/trading/trade_history_card.h"

namespace {
// Every control a shown text must lose, the closing isolate before any opening one so that none
// pairs, and both marks, which it keeps.
const QString kHostile = QString::fromUtf8(
    "\u2069A\u202AB\u202BC\u202CD\u202DE\u202EF\u200EG\u200FH\u2066I\u2067J\u2068K");

// What a record gives a view: its shown texts, and the values that must come back as sent.
struct Read {
  // Texts a view will draw from the record. Each must come back without any embedding, override or
  // isolate control, yet still hold the letters and the two marks around G.
  QStringList shown;
  // Ids, addresses, symbols and other keys sent back to the server. Each is compared with kHostile
  // character for character, so any cleaning applied to one of them fails the row.
  QStringList exact;
};
using Reader = std::function<Read(const QJsonObject&)>;

// An object whose every listed member holds the hostile text.
QJsonObject hostile(const QStringList& keys) {
  // Members that are not listed stay absent. This lets rows such as the connection without an
  // exchange name check a record read with fields missing.
  QJsonObject o;
  // Every listed key gets the same hostile value. A key listed twice is simply overwritten by the
  // second insert.
  for (const QString& k : keys) o.insert(k, kHostile);
  return o;
}

// Returns the hex code of the first embedding or override (U+202A to U+202E) or isolate (U+2066 to
// U+2069) in s, or an empty string when there is none. Any isolate counts, paired or not, so a
// shown text passes only with no isolate at all.
QString controlIn(const QString& s) {
  // The scan stops at the first hit. For kHostile itself the very first character, U+2069, returns
  // "2069".
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
      return QString::number(u, 16);
  }
  // Empty means s holds none of the listed controls; the marks U+200E and U+200F are outside both
  // ranges and never count.
  return {};
}
}  // namespace

// Registering the std::function types lets QTest::addColumn and QFETCH carry a reader per row in
// the data table.
Q_DECLARE_METATYPE(Reader)
using Lines = std::function<QStringList()>;
// Same registration for the composed-line producers used by the second test.
Q_DECLARE_METATYPE(Lines)

class ShownRecordsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a reply object with a reader that splits the parsed record into shown and exact
  // values. The row also pins how many shown texts there are, so a reader edited to read one field
  // more or fewer must update its count.
  void shownTextsAreCleanAndKeysExact_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<Reader>("read");
    // The count catches a reader that returns fewer texts than the row means to check, since every
    // shown text is tested one by one below.
    QTest::addColumn<int>("shownCount");

    // ---- exchange accounts
    QTest::newRow("connection")
        << hostile({"id", "exchange", "exchangeName", "label", "apiKeyHint"}) << Reader([](const QJsonObject& j) {
             // All five keys hold the hostile text. Name, label and key hint are drawn; id and
             // exchange go back to the server untouched.
             const auto c = ExchangeConnection::fromJson(j);
             return Read{{c.exchangeName, c.label, c.apiKeyHint}, {c.id, c.exchange}};
           }) << 3;
    // Only exchange is present, yet exchangeName must still carry the letters and marks. The shown
    // name therefore has to be derived from the exchange value, cleaned, while exchange itself
    // stays exact.
    QTest::newRow("connection without an exchange name")
        << hostile({"exchange"}) << Reader([](const QJsonObject& j) {
             const auto c = ExchangeConnection::fromJson(j);
             return Read{{c.exchangeName}, {c.exchange}};
           }) << 1;
    // A catalogue entry shows its name while its slug stays a key.
    QTest::newRow("exchange in the catalogue") << hostile({"slug", "name"}) << Reader([](const QJsonObject& j) {
      const auto i = ExchangeInfo::fromJson(j);
      return Read{{i.name}, {i.slug}};
    }) << 1;
    QTest::newRow("open order")
        << hostile({"orderId", "symbol", "side", "type", "status"}) << Reader([](const QJsonObject& j) {
             // Side is present in the reply but is checked neither way here; type and status are
             // drawn, orderId and symbol stay exact.
             const auto o = ExchangeOrder::fromJson(j);
             return Read{{o.type, o.status}, {o.orderId, o.symbol}};
           }) << 2;
    QTest::newRow("trade history")
        << hostile({"symbol", "type", "status", "feeAsset"}) << Reader([](const QJsonObject& j) {
             // A trade history entry has no exact values to check; even its symbol is only drawn.
             const auto t = TradeHistoryEntry::fromJson(j);
             return Read{{t.symbol, t.type, t.status, t.feeAsset}, {}};
           }) << 4;
    QTest::newRow("transfer")
        << hostile({"asset", "network", "address", "txHash", "status"}) << Reader([](const QJsonObject& j) {
             const auto t = TransferEntry::fromJson(j);
             // Asset, network, address and hash stay exact: an address altered by cleaning would
             // no longer be the one the server holds. Only the status is drawn.
             return Read{{t.status}, {t.asset, t.network, t.address, t.txHash}};
           }) << 1;
    QTest::newRow("deposit asset") << hostile({"asset", "name", "iconUrl"}) << Reader([](const QJsonObject& j) {
      const auto a = DepositAsset::fromJson(j);
      return Read{{a.name}, {a.asset, a.iconUrl}};
    }) << 1;
    QTest::newRow("bank account") << hostile({"iban", "bankName", "owner"}) << Reader([](const QJsonObject& j) {
      const auto b = BankAccount::fromJson(j);
      return Read{{b.bankName, b.owner}, {b.iban}};
    }) << 2;
    QTest::newRow("fast withdrawal status") << hostile({"operationId", "error"}) << Reader([](const QJsonObject& j) {
      // The error text is shown to the user, so it is cleaned like any other shown text; the
      // operation id stays a key.
      const auto s = FastTomanWithdrawStatus::fromJson(j);
      return Read{{s.error}, {s.operationId}};
    }) << 1;
    QTest::newRow("closed position")
        << hostile({"tradeId", "symbol", "side", "exchange", "connectionId"}) << Reader([](const QJsonObject& j) {
             // The reply's "tradeId" must land in e.id unchanged. With nothing shown, the row
             // checks only that keys survive, and a count of 0 guards that the reader hands back
             // no text at all.
             const auto e = PositionHistoryEntry::fromJson(j);
             return Read{{}, {e.id, e.symbol, e.exchange, e.connectionId}};
           }) << 0;
    QTest::newRow("trader idea") << hostile({"title", "category", "assetSymbol"}) << Reader([](const QJsonObject& j) {
      const auto i = TraderIdea::fromJson(j);
      // assetSymbol is optional. value_or gives an empty string when it is absent, which fails the
      // letters check, so the row also requires fromJson to fill it.
      return Read{{i.title, i.category, i.assetSymbol.value_or(QString())}, {}};
    }) << 3;

    // ---- wallets
    QTest::newRow("wallet") << hostile({"_id", "network", "address", "label", "origin"})
                            << Reader([](const QJsonObject& j) {
                                 const auto w = Wallet::fromJson(j);
                                 // The reply's "_id" is read into w.id. The optional label, like
                                 // assetSymbol, must be present for the row to pass.
                                 return Read{{w.label.value_or(QString())}, {w.id, w.network, w.address}};
                               })
                            << 1;
    QTest::newRow("wallet balances")
        << [] {
             // A wallet's own label and network, plus one nested balance whose name is drawn and
             // whose symbol stays exact.
             QJsonObject o = hostile({"label", "network", "address"});
             o.insert("balances", QJsonArray{hostile({"symbol", "name"})});
             return o;
           }()
        << Reader([](const QJsonObject& j) {
             const auto w = WalletBalances::fromJson(j);
             // QList::value(0) returns a default entry when the array was not read. The result is
             // then empty texts that fail the check rather than an out-of-range access.
             return Read{{w.label, w.balances.value(0).name}, {w.network, w.balances.value(0).symbol}};
           })
        << 2;
    QTest::newRow("held asset") << hostile({"symbol", "name", "icon"}) << Reader([](const QJsonObject& j) {
      const auto a = HeldAsset::fromJson(j);
      return Read{{a.name}, {a.symbol, a.icon}};
    }) << 1;
    QTest::newRow("DeFi protocol")
        << [] {
             QJsonObject o = hostile({"protocol", "icon"});
             // Two hostile chains, so the count is 5: protocol, position type, position symbol and
             // both chains.
             o.insert("chains", QJsonArray{kHostile, kHostile});
             o.insert("positions", QJsonArray{hostile({"type", "symbol"})});
             return o;
           }()
        << Reader([](const QJsonObject& j) {
             const auto p = DefiProtocol::fromJson(j);
             QStringList shown{p.protocol, p.positions.value(0).type, p.positions.value(0).symbol};
             // Every parsed chain joins the shown list, so an extra or dropped chain changes the
             // size compared against the count.
             shown += p.chains;
             return Read{shown, {p.icon}};
           })
        << 5;
    QTest::newRow("whitelisted address") << hostile({"network", "address", "label"}) << Reader([](const QJsonObject& j) {
      const auto e = WhitelistEntry::fromJson(j);
      return Read{{e.label.value_or(QString())}, {e.network, e.address}};
    }) << 1;
    QTest::newRow("wallet transaction")
        << hostile({"txHash", "from", "to", "tokenSymbol"}) << Reader([](const QJsonObject& j) {
             const auto t = WalletTransaction::fromJson(j);
             return Read{{t.tokenSymbol}, {t.txHash, t.from, t.to}};
           }) << 1;

    // ---- signals and strategies
    QTest::newRow("signal")
        << [] {
             // aiStance and aiRationale sit at the top level of the reply, yet the reader takes
             // them from s.review. A missing review yields empty strings that fail the letters
             // check, so the row requires review to be filled from those top-level keys.
             QJsonObject o = hostile({"id", "timeframe", "strategy", "strategyName", "reason", "chartToken",
                                      "aiStance", "aiRationale"});
             return o;
           }()
        << Reader([](const QJsonObject& j) {
             const auto s = TradeSignal::fromJson(j);
             // Timeframe, strategy name, reason and the two review texts make five shown texts;
             // id, strategy and chartToken stay exact.
             return Read{{s.timeframe, s.strategyName.value_or(QString()), s.reason, s.review ? s.review->aiStance : QString(),
                          s.review ? s.review->aiRationale : QString()},
                         {s.id, s.strategy, s.chartToken}};
           })
        << 5;
    QTest::newRow("strategy statistics")
        << [] {
             QJsonObject o = hostile({"note"});
             // Each statistics entry carries its key as "strategy", and the reader expects it in
             // name, drawn and cleaned.
             o.insert("strategies", QJsonArray{hostile({"strategy"})});
             return o;
           }()
        << Reader([](const QJsonObject& j) {
             const auto p = StrategyStatsPage::fromJson(j);
             return Read{{p.note, p.strategies.value(0).name}, {}};
           })
        << 2;
    QTest::newRow("marketplace strategy")
        << hostile({"strategy", "description", "timeframe"}) << Reader([](const QJsonObject& j) {
             const auto m = MarketplaceStrategy::fromJson(j);
             return Read{{m.description, m.timeframe}, {m.strategy}};
           }) << 2;
    QTest::newRow("own strategy") << hostile({"id", "name"}) << Reader([](const QJsonObject& j) {
      const auto s = UserStrategy::fromJson(j);
      return Read{{s.name}, {s.id}};
    }) << 1;
    QTest::newRow("backtest")
        << [] {
             QJsonObject o = hostile({"note"});
             // One entry in each of the two arrays; both symbols are drawn here, unlike the
             // symbols elsewhere that stay exact.
             o.insert("bySymbol", QJsonArray{hostile({"symbol"})});
             o.insert("trades", QJsonArray{hostile({"symbol"})});
             return o;
           }()
        << Reader([](const QJsonObject& j) {
             const auto r = BacktestReport::fromJson(j);
             return Read{{r.note, r.bySymbol.value(0).symbol, r.trades.value(0).symbol}, {}};
           })
        << 3;

    // ---- copy trading, account, social
    QTest::newRow("copied position") << hostile({"id", "symbol", "error"}) << Reader([](const QJsonObject& j) {
      const auto p = CopiedPosition::fromJson(j);
      // The optional error must be present and cleaned, alongside the symbol.
      return Read{{p.symbol, p.error.value_or(QString())}, {p.id}};
    }) << 2;
    QTest::newRow("copy connection") << hostile({"id", "exchange", "label", "apiKeyHint"}) << Reader([](const QJsonObject& j) {
      const auto c = CopyConnection::fromJson(j);
      return Read{{c.label, c.apiKeyHint}, {c.id, c.exchange}};
    }) << 2;
    QTest::newRow("profile")
        << hostile({"id", "username", "email", "firstName", "lastName"}) << Reader([](const QJsonObject& j) {
             const auto p = UserProfile::fromJson(j);
             // Username and e-mail are sent back as given, so only first and last names are
             // cleaned.
             return Read{{p.firstName, p.lastName}, {p.id, p.username, p.email}};
           }) << 2;
    QTest::newRow("login") << hostile({"ipAddress", "userAgent"}) << Reader([](const QJsonObject& j) {
      const auto l = LoginLog::fromJson(j);
      // The address stays exact; the agent string from the server is drawn.
      return Read{{l.userAgent}, {l.ipAddress}};
    }) << 1;
    QTest::newRow("session") << hostile({"sessionId", "ipAddress", "deviceInfo"}) << Reader([](const QJsonObject& j) {
      const auto s = UserSession::fromJson(j);
      return Read{{s.deviceInfo}, {s.sessionId, s.ipAddress}};
    }) << 1;
    QTest::newRow("hub idea") << hostile({"id", "userId", "title", "description"}) << Reader([](const QJsonObject& j) {
      const auto i = Idea::fromJson(j);
      return Read{{i.title, i.description}, {i.id, i.userId}};
    }) << 2;

    // ---- plans, markets, support, news, the rest
    QTest::newRow("plan")
        << [] {
             QJsonObject o = hostile({"id", "name", "tagline"});
             // A single hostile feature; features.value(0) gives an empty string, and so a
             // failure, if the array was not read.
             o.insert("features", QJsonArray{kHostile});
             return o;
           }()
        << Reader([](const QJsonObject& j) {
             const auto p = Plan::fromJson(j);
             return Read{{p.name, p.tagline, p.features.value(0)}, {p.id}};
           })
        << 3;
    QTest::newRow("subscription") << hostile({"planId", "planName"}) << Reader([](const QJsonObject& j) {
      const auto s = Subscription::fromJson(j);
      return Read{{s.planName}, {s.planId}};
    }) << 1;
    QTest::newRow("invoice") << hostile({"invoiceId", "network", "address", "paymentUri"}) << Reader([](const QJsonObject& j) {
      const auto i = CryptoInvoice::fromJson(j);
      // An invoice is all keys: address and payment link must reach the wallet exactly as issued,
      // and nothing is drawn.
      return Read{{}, {i.invoiceId, i.network, i.address, i.paymentUri}};
    }) << 0;
    QTest::newRow("market asset") << hostile({"id", "name", "symbol", "icon"}) << Reader([](const QJsonObject& j) {
      const auto a = MarketAsset::fromJson(j);
      return Read{{a.name}, {a.id, a.symbol}};
    }) << 1;
    QTest::newRow("overview coin") << hostile({"id", "symbol", "name"}) << Reader([](const QJsonObject& j) {
      const auto c = OverviewCoin::fromJson(j);
      return Read{{c.name}, {c.id, c.symbol}};
    }) << 1;
    QTest::newRow("fear and greed") << hostile({"label"}) << Reader([](const QJsonObject& j) {
      // The index label is the only field read; the reader returns no exact values.
      return Read{{FearGreedIndex::fromJson(j).label}, {}};
    }) << 1;
    QTest::newRow("price alert") << hostile({"_id", "symbol", "note"}) << Reader([](const QJsonObject& j) {
      const auto a = PriceAlert::fromJson(j);
      // The optional note must be present and cleaned; the "_id" key is read into id.
      return Read{{a.note.value_or(QString())}, {a.id, a.symbol}};
    }) << 1;
    QTest::newRow("ticket") << hostile({"_id", "subject", "category", "username"}) << Reader([](const QJsonObject& j) {
      const auto t = Ticket::fromJson(j);
      // Subject, category and username of a ticket are all drawn here, with only the id kept
      // exact.
      return Read{{t.subject, t.category, t.username}, {t.id}};
    }) << 3;
    QTest::newRow("ticket message") << hostile({"authorName", "body"}) << Reader([](const QJsonObject& j) {
      const auto m = TicketMessage::fromJson(j);
      return Read{{m.authorName, m.body}, {}};
    }) << 2;
    QTest::newRow("Telegram link") << hostile({"telegramUsername"}) << Reader([](const QJsonObject& j) {
      // The optional Telegram username defaults to empty, which would fail the letters check if
      // fromJson skipped it.
      return Read{{TelegramLinkStatus::fromJson(j).telegramUsername.value_or(QString())}, {}};
    }) << 1;
    QTest::newRow("WhatsApp link") << hostile({"code", "instruction"}) << Reader([](const QJsonObject& j) {
      const auto r = WhatsAppLinkRequest::fromJson(j);
      // The code is sent back to link the account, so it stays exact; the instruction is drawn.
      return Read{{r.instruction}, {r.code}};
    }) << 1;
    QTest::newRow("news")
        << [] {
             QJsonObject o = hostile({"title", "summary", "link", "source"});
             // Classification is a nested object with its own assets array, each member hostile.
             QJsonObject labels = hostile({"sentiment", "impact"});
             labels.insert("assets", QJsonArray{kHostile});
             o.insert("classification", labels);
             return o;
           }()
        << Reader([](const QJsonObject& j) {
             const auto n = NewsItem::fromJson(j);
             // An absent classification becomes a default one, whose empty texts fail the check
             // rather than being skipped.
             const NewsClassification c = n.classification.value_or(NewsClassification{});
             // Six shown texts: title, summary, source, sentiment, impact and the first asset;
             // only the link stays exact.
             return Read{{n.title, n.summary, n.source, c.sentiment, c.impact, c.assets.value(0)}, {n.link}};
           })
        << 6;
    QTest::newRow("spread") << hostile({"buyVenue", "sellVenue"}) << Reader([](const QJsonObject& j) {
      const auto s = MarketSpread::fromJson(j);
      // Both venue names are drawn and cleaned.
      return Read{{s.buyVenue, s.sellVenue}, {}};
    }) << 2;
    QTest::newRow("journal")
        << [] {
             QJsonObject o = hostile({"note"});
             // One hostile tag; e.tags.value(0) falls back to an empty string if the array was not
             // read.
             o.insert("tags", QJsonArray{kHostile});
             return o;
           }()
        << Reader([](const QJsonObject& j) {
             const auto e = JournalEntry::fromJson(j);
             return Read{{e.note, e.tags.value(0)}, {}};
           })
        << 2;
    QTest::newRow("notification") << hostile({"_id", "title", "body"}) << Reader([](const QJsonObject& j) {
      const auto n = AppNotification::fromJson(j);
      // Title and body are drawn, the "_id" key kept exact.
      return Read{{n.title, n.body}, {n.id}};
    }) << 2;
  }
  // Runs one row's reader on its reply and checks every shown text and every exact value.
  void shownTextsAreCleanAndKeysExact() {
    QFETCH(QJsonObject, json);
    QFETCH(Reader, read);
    QFETCH(int, shownCount);
    // The reader parses the reply once, so shown and exact values come from the same record.
    const Read r = read(json);
    // Compared first so that a reader returning fewer texts fails here instead of passing over the
    // missing ones.
    QCOMPARE(r.shown.size(), shownCount);
    for (const QString& s : r.shown) {
      // controlIn is called a second time only to name the offending code point in the failure
      // message.
      QVERIFY2(controlIn(s).isEmpty(), qPrintable("U+" + controlIn(s) + " kept in " + s));
      // The letters and both marks stay.
      QVERIFY2(s.contains(QString::fromUtf8("F\u200EG\u200FH")), qPrintable(s));
    }
    // Exact values must equal kHostile itself, controls included.
    for (const QString& e : r.exact) QCOMPARE(e, kHostile);
  }

  // Where a view joins a record's text to its own (a row, a caption, a sheet name), the record's
  // keys, read as the server holds them, and its shown texts still cannot reorder the line: every
  // isolate in what is drawn is paired and no embedding or override is left.
  void composedLinesHoldNoStrayControl_data() {
    // Each row yields the finished strings a view draws, not a parsed record.
    QTest::addColumn<Lines>("lines");
    QTest::newRow("open order row") << Lines([] {
      // The order is parsed from a hostile reply; its side is absent, so the row also covers an
      // order without one.
      return OpenOrdersList::rowTexts(ExchangeOrder::fromJson(hostile({"orderId", "symbol", "type", "status"})));
    });
    QTest::newRow("trade history row") << Lines([] {
      // Built by hand: symbol, type and status share the hostile text, while side is plain.
      TradeHistoryEntry e;
      e.symbol = e.type = e.status = kHostile;
      e.side = "BUY";
      // The record's keys reach the row texts here too, so every line must hold no stray control
      // after joining.
      return TradeHistoryCard::rowTexts(e);
    });
    QTest::newRow("Position History subtitle and sheet") << Lines([] {
      // Id, exchange, exchange name and label are all hostile, so the subtitle and both sheet
      // names join record text with their own.
      const auto c = ExchangeConnection::fromJson(hostile({"id", "exchange", "exchangeName", "label"}));
      return QStringList{PositionHistoryScreen::_subtitle(c), PositionHistoryScreen::_sheetName(c),
                         AccountTables::sheetName(c, " Orders")};
    });
    QTest::newRow("Position History subtitle of an unnamed connection") << Lines([] {
      // With only exchange present, the subtitle must still show the record's letters for the row
      // to pass.
      const auto c = ExchangeConnection::fromJson(hostile({"exchange"}));
      return QStringList{PositionHistoryScreen::_subtitle(c)};
    });
    QTest::newRow("DeFi card: protocol, chains, position") << Lines([] {
      QJsonObject protocol = hostile({"protocol"});
      // One hostile chain beside a plain one, so the card draws at least one chain text that needs
      // no cleaning.
      protocol.insert("chains", QJsonArray{kHostile, "ethereum"});
      QJsonObject position = hostile({"type", "symbol"});
      // A numeric quantity gives the position something besides text to draw.
      position.insert("quantity", 2);
      protocol.insert("positions", QJsonArray{position});
      // Enabled, a zero total and one protocol, so the card has a single protocol to lay out.
      const DefiSummary summary = DefiSummary::fromJson(
          QJsonObject{{"enabled", true}, {"totalUsd", 0}, {"protocolCount", 1}, {"protocols", QJsonArray{protocol}}});
      // No parent, and a loader coroutine that returns the summary at once, so the card loads
      // without any network.
      DefiCard card(nullptr, [summary]() -> QCoro::Task<std::optional<DefiSummary>> { co_return summary; });
      QStringList out;
      // qWaitFor runs the event loop until loading ends. "never loaded" holds no record text, so
      // it fails through sawTheText.
      if (!QTest::qWaitFor([&] { return !card.loading(); })) return QStringList{"never loaded"};
      // Every drawn label, plain and elided, is collected, wherever the card placed it.
      for (const TextLabel* l : card.findChildren<TextLabel*>()) out << l->text();
      for (const ElidedLabel* l : card.findChildren<ElidedLabel*>()) out << l->text();
      return out;
    });
  }
  // Each drawn line must hold no U+202E and must be left unchanged by withoutBidiControls.
  void composedLinesHoldNoStrayControl() {
    QFETCH(Lines, lines);
    const QStringList drawn = lines();
    // An empty list would pass the loop vacuously, so it is refused first.
    QVERIFY(!drawn.isEmpty());
    bool sawTheText = false;
    for (const QString& line : drawn) {
      QVERIFY2(!line.contains(QChar(0x202E)) && withoutBidiControls(line) == line, qPrintable(line));
      // At least one line must carry the record's letters and marks, so a row that drops the
      // record's text altogether cannot pass.
      sawTheText = sawTheText || line.contains(QString::fromUtf8("F\u200EG\u200FH"));
    }
    QVERIFY(sawTheText);
  }
};

TAVLEN_TEST(ShownRecordsTest);

#include "test_shown_records.moc"
