// The on-chain cards of the dashboard: the allocation ring's sweeps, colours and percentages, its
// body for each answer; the DeFi card's visibility and texts; the top assets' prices and changes.
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <memory>
#include <numbers>

#include "await_task.h"
#include "dev_fixture.h"
#include "fixture.h"
#include "services/currency.h"
#include "services/http.h"
#include "test_main.h"
#include "ui/anim.h"
#include "ui/async.h"
#include "ui/icons.h"
#include "widgets/common/network_image.h"
#include "widgets/dashboard/dashboard_source_menu.h"
#include "widgets/dashboard/allocation_chart.h"
#include "widgets/dashboard/assets_table.h"
#include "widgets/dashboard/defi_card.h"
#include "widgets/common/page.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/elided_label.h"
#include "ui/server_text.h"
#include <QJsonDocument>
#include "widgets/dashboard/top_assets_card.h"
#include "widgets/dashboard/dashboard_onchain.h"
#include "widgets/common/refresh_button.h"
#include <QListView>

namespace {
HeldAsset cardAsset(const QString& symbol, const QString& name, double value, double price) {
  HeldAsset a;
  a.symbol = symbol;
  a.name = name;
  a.valueUsd = value;
  a.priceUsd = price;
  return a;
}

QStringList cardSymbols(const QList<HeldAsset>& rows) {
  QStringList out;
  for (const HeldAsset& a : rows) out << a.symbol + (a.valueUsd ? QString::number(*a.valueUsd) : QStringLiteral("—"));
  return out;
}

// NaN: a segment whose share the answer did not give.
QList<AllocationSegment> cardSegments(const QList<double>& percents) {
  QList<AllocationSegment> out;
  for (double p : percents) {
    AllocationSegment s;
    s.symbol = "X";
    if (!std::isnan(p)) s.percent = p;
    out << s;
  }
  return out;
}

// A card of the dashboard built with a loader that fails (no answer) while `fails` says so, and
// answers the same figures otherwise: the cards whose figures kept from before carry a stale line.
QWidget* staleLineCard(const QString& kind, QWidget* parent, const bool* fails) {
  if (kind == "defi")
    return new DefiCard(parent, [fails]() -> QCoro::Task<std::optional<DefiSummary>> {
      if (*fails) co_return std::nullopt;
      DefiSummary s;
      s.enabled = true;
      s.totalUsd = 500;
      s.protocols << DefiProtocol{};
      co_return s;
    });
  if (kind == "allocation")
    return new AllocationChart(parent, [fails]() -> QCoro::Task<WalletResult<WalletAllocation>> {
      if (*fails) throw NetworkFailure("offline");
      WalletAllocation a;
      a.walletCount = 1;
      a.segments = cardSegments({60, 40});
      co_return WalletResult<WalletAllocation>{a, std::nullopt};
    });
  if (kind == "assets")
    return new AssetsTable(parent, [fails]() -> QCoro::Task<WalletResult<HeldAssets>> {
      if (*fails) throw NetworkFailure("offline");
      HeldAssets h;
      h.assets = {cardAsset("a", "A", 1, 1), cardAsset("b", "B", 2, 2)};
      co_return WalletResult<HeldAssets>{h, std::nullopt};
    });
  return new TopAssetsCard(parent, [fails]() -> QCoro::Task<std::optional<MarketPage>> {
    if (*fails) co_return std::nullopt;
    MarketPage page;
    for (const QString id : {"btc", "eth"}) {
      MarketAsset a;
      a.id = id;
      a.symbol = id.toUpper();
      a.name = id;
      a.price = 100;
      page.data << a;
    }
    co_return page;
  });
}
}  // namespace

class TestDashboardCards : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { Currency::resetForTests(); }

  void sweeps_data() {
    QTest::addColumn<QList<double>>("percents");
    QTest::addColumn<QList<double>>("sweeps");
    const double pi = std::numbers::pi;
    QTest::newRow("zero sum: equal") << QList<double>{0, 0} << QList<double>{pi, pi};
    // Only a segment with a share is drawn: without any, the ring is its bare track.
    const double none = std::nan("");
    QTest::newRow("no share read: the bare track") << QList<double>{none, none} << QList<double>{0, 0};
    QTest::newRow("zero shares beside one not read") << QList<double>{0, none, 0} << QList<double>{pi, 0, pi};
    QTest::newRow("a share beside one not read") << QList<double>{40, none} << QList<double>{2 * pi, 0};
    QTest::newRow("none") << QList<double>{} << QList<double>{};
    QTest::newRow("tiny raised, largest lowered") << QList<double>{99.99, 0.01}
                                                  << QList<double>{2 * pi - 0.06, 0.06};
    QTest::newRow("only the first largest") << QList<double>{49.99, 49.99, 0.02}
                                            << QList<double>{pi * 49.99 / 50 - (0.06 - 2 * pi * 0.0002), pi * 49.99 / 50, 0.06};
  }
  void sweeps() {
    QFETCH(QList<double>, percents);
    QFETCH(QList<double>, sweeps);
    const QList<double> got = AllocationChart::_sweeps(cardSegments(percents));
    QCOMPARE(got.size(), sweeps.size());
    for (int i = 0; i < got.size(); ++i) QVERIFY2(std::fabs(got[i] - sweeps[i]) < 1e-9, qPrintable(QString::number(got[i])));
  }

  void colors_data() {
    QTest::addColumn<QString>("color");
    QTest::addColumn<int>("position");
    QTest::addColumn<QRgb>("rgb");
    QTest::newRow("hash") << "#00e5a0" << 3 << QRgb(0xFF00E5A0);
    QTest::newRow("blanks") << " 00E5A0 " << 3 << QRgb(0xFF00E5A0);
    QTest::newRow("short") << "fff" << 2 << QRgb(0xFFF7931A);
    QTest::newRow("empty") << "" << 0 << QRgb(0xFF6C63FF);
    QTest::newRow("not hex") << "zzzzzz" << 1 << QRgb(0xFF00E5A0);
    QTest::newRow("seventh wraps") << "" << 6 << QRgb(0xFF6C63FF);
  }
  void colors() {
    QFETCH(QString, color);
    QFETCH(int, position);
    QFETCH(QRgb, rgb);
    AllocationSegment s;
    s.color = color;
    QCOMPARE(AllocationChart::_colorFor(s, position).rgba(), rgb);
  }

  void pct_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("tiny") << 0.05 << "<0.1%";
    QTest::newRow("zero") << 0.0 << "0.0%";
    QTest::newRow("0.1") << 0.1 << "0.1%";
    QTest::newRow("9.96") << 9.96 << "10.0%";
    QTest::newRow("10") << 10.0 << "10%";
    QTest::newRow("42.4") << 42.4 << "42%";
  }
  void pct() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(AllocationChart::_pct(value), text);
  }

  // The total in the ring's middle stays inside the hole, however long the display currency
  // makes it.
  void allocationCentreClearOfTheRing_data() {
    QTest::addColumn<QString>("amount");
    QTest::newRow("dollars") << "$12.3K";
    QTest::newRow("toman") << "1,234,567,890 TMN";
    QTest::newRow("toman, huge") << "123,456,789,012,345 TMN";
  }
  void allocationCentreClearOfTheRing() {
    QFETCH(QString, amount);
    QFont font;
    const QRectF box = AllocationChart::_centreAmountRect(amount, &font);
    QVERIFY(box.width() > 0);
    const double hole = 54 - 11;  // the ring's radius less half its stroke
    for (const QPointF corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
      QVERIFY2(std::hypot(corner.x() - 65, corner.y() - 65) < hole, qPrintable(amount));
    QVERIFY(font.pixelSize() >= 8);
  }

  // The sample allocation of the development back end gives every slice its own colour.
  void devSampleAllocationColoursDistinct() {
    DevFixture dev;
    dev.signIn();
    const auto answer = TestAwait::finish(WalletService().allocation());
    QVERIFY(answer.first);
    const QList<AllocationSegment> segments = answer.first->segments;
    QVERIFY(segments.size() >= 3);
    QSet<QRgb> seen;
    for (int i = 0; i < segments.size(); ++i) {
      const AllocationSegment& segment = segments[i];
      const QRgb rgb = AllocationChart::_colorFor(segment, i).rgb();
      QVERIFY2(!seen.contains(rgb), qPrintable(segment.symbol));
      seen.insert(rgb);
    }
  }

  void allocationBodies() {
    QCOMPARE(AllocationChart::dustLine(1), QStringLiteral("+ 1 dust asset hidden"));
    QCOMPARE(AllocationChart::dustLine(3), QStringLiteral("+ 3 dust assets hidden"));
    QCOMPARE(AllocationChart::onlyDustMessage(1), QStringLiteral("Only dust balances\n1 asset under $0.01 in total"));
    // An answered error after a success replaces the chart; a thrown failure keeps it.
    int call = 0;
    AllocationChart chart(nullptr, [&call]() -> QCoro::Task<WalletResult<WalletAllocation>> {
      ++call;
      if (call == 2) co_return WalletResult<WalletAllocation>{std::nullopt, QStringLiteral("refused")};
      if (call == 3) throw NetworkFailure("offline");
      WalletAllocation a;
      a.walletCount = 1;
      a.segments = cardSegments({60, 40});
      co_return WalletResult<WalletAllocation>{a, std::nullopt};
    });
    QTRY_COMPARE(chart.bodyKind(), QStringLiteral("chart"));
    QCOMPARE(chart._subtitle(), QStringLiteral("On-chain breakdown \u00b7 1 wallet"));
    chart._load();
    QTRY_COMPARE(chart.bodyKind(), QStringLiteral("error"));
    QVERIFY(!chart.findChild<QWidget*>("allocationStale")->isVisibleTo(&chart));
    chart._load();
    QTRY_COMPARE(call, 3);
    QTRY_COMPARE(chart.bodyKind(), QStringLiteral("chart"));
    // The chart kept from before the read that never answered says so.
    QVERIFY(chart.findChild<QWidget*>("allocationStale")->isVisibleTo(&chart));
    chart._load();
    QTRY_COMPARE(call, 4);
    QTRY_VERIFY(!chart.findChild<QWidget*>("allocationStale")->isVisibleTo(&chart));
  }

  void allocationLoadingAndFrame() {
    // While the first answer is awaited: four placeholder rows. Then the ring stands beside the
    // legend from a body of 340 (card 380 with its margins) and above it when narrower.
    Completer<bool> gate;
    AllocationChart chart(nullptr, [&gate]() -> QCoro::Task<WalletResult<WalletAllocation>> {
      co_await gate.future();
      WalletAllocation a;
      a.walletCount = 1;
      a.segments = cardSegments({70, 30});
      a.segments[0].color = "#00e5a0";
      a.segments[1].icon = "/relative/icon.png";  // never loads: its dot shows
      co_return WalletResult<WalletAllocation>{a, std::nullopt};
    });
    QCOMPARE(chart.bodyKind(), QStringLiteral("loading"));
    QTRY_COMPARE(chart.findChildren<QWidget*>("allocationSkeleton").size(), 4);
    gate.complete(true);
    QTRY_COMPARE(chart.bodyKind(), QStringLiteral("chart"));
    QTRY_COMPARE(chart.findChildren<QWidget*>("allocationSkeleton").size(), 0);
    QVERIFY(AllocationChart::ringBeside(340));
    QVERIFY(!AllocationChart::ringBeside(339));
    chart.show();
    chart.resize(379, 400);
    QTRY_VERIFY(!chart.ringShownBeside());
    chart.resize(380, 400);
    QTRY_VERIFY(chart.ringShownBeside());
    // Each legend icon without a loaded image is a dot in its slice's colour.
    const QList<QWidget*> icons = chart.findChildren<QWidget*>("allocationIcon");
    QCOMPARE(icons.size(), 2);
    for (int i = 0; i < 2; ++i) {
      QImage shot(icons[i]->size(), QImage::Format_ARGB32_Premultiplied);
      shot.fill(Qt::transparent);
      icons[i]->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
      const QColor expected = AllocationChart::_colorFor(chart.allocation()->segments[i], i);
      QCOMPARE(shot.pixelColor(9, 9).rgba(), expected.rgba());
    }
  }

  void defiTexts() {
    DefiSummary s;
    s.protocolCount = 1;
    QCOMPARE(DefiCard::_subtitle(s), QStringLiteral("1 protocol \u00b7 not counted in wallet balances"));
    s.protocolCount = 0;
    s.totalDebtUsd = 250;
    QCOMPARE(DefiCard::_subtitle(s), QStringLiteral("0 protocols \u00b7 net of $250.00 borrowed"));
    QCOMPARE(DefiCard::_chainLabel("ethereum"), QStringLiteral("Ethereum"));
    QCOMPARE(DefiCard::_chainLabel("binance-smart-chain"), QStringLiteral("BNB Chain"));
    QCOMPARE(DefiCard::_chainLabel("zksync"), QStringLiteral("Zksync"));
    QCOMPARE(DefiCard::_chainLabel("Ethereum"), QStringLiteral("Ethereum"));
    QCOMPARE(DefiCard::_chainLabel(""), QString());
    QCOMPARE(DefiCard::quantityText(0), QStringLiteral("0"));
    QCOMPARE(DefiCard::quantityText(1.5), QStringLiteral("1.5"));
    QCOMPARE(DefiCard::quantityText(1234.56789), QStringLiteral("1234.5679"));
    QCOMPARE(DefiCard::quantityText(0.0000004), QStringLiteral("0"));
  }

  void defiVisibility_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("protocols");
    QTest::addColumn<bool>("shown");
    QTest::newRow("disabled") << false << 1 << false;
    QTest::newRow("no protocols") << true << 0 << false;
    QTest::newRow("shown") << true << 2 << true;
  }
  void defiVisibility() {
    QFETCH(bool, enabled);
    QFETCH(int, protocols);
    QFETCH(bool, shown);
    DefiCard card(nullptr, [enabled, protocols]() -> QCoro::Task<std::optional<DefiSummary>> {
      DefiSummary s;
      s.enabled = enabled;
      s.totalUsd = 500;
      for (int i = 0; i < protocols; ++i) s.protocols << DefiProtocol{};
      co_return s;
    });
    QTRY_VERIFY(!card.loading());
    QCOMPARE(card.isShown(), shown);
    QCOMPARE(card.isHidden(), !shown);
    QCOMPARE(card.timer()->interval(), 60000);
  }

  // A position the answer gave without its value shows a dash, never $0.00, and the other positions
  // and protocols stay.
  void defiPositionWithoutValue() {
    DefiCard card(nullptr, []() -> QCoro::Task<std::optional<DefiSummary>> {
      co_return DefiSummary::fromJson(QJsonDocument::fromJson(R"({"enabled":true,"totalUsd":1500,"protocols":[
          {"protocol":"Lendora","netUsd":null,"positions":[
            {"type":"deposit","symbol":"ETH","quantity":0.62,"valueUsd":null},
            {"type":"staked","symbol":"SOL","quantity":"10","valueUsd":1500}]},
          {"protocol":"Pooly","netUsd":20,"positions":[{"type":"reward","symbol":"ARB","valueUsd":20}]}]})")
                                          .object());
    });
    QTRY_VERIFY(card.isShown());
    QStringList values, amounts;
    for (QLabel* l : card.findChildren<QLabel*>("defiPositionValue")) values << l->text();
    for (ElidedLabel* l : card.findChildren<ElidedLabel*>("defiPositionAmount")) amounts << l->text();
    const QString dash = QString::fromUtf8("\u2014");
    QCOMPARE(values, (QStringList{dash, "$1,500.00", "$20.00"}));
    QCOMPARE(amounts, (QStringList{"0.62 " + isolatedRun("ETH"), "10 " + isolatedRun("SOL"), dash + " " + isolatedRun("ARB")}));
  }

  // The line over figures kept from before goes once a read answers; its Retry, pressed by a key,
  // hands the keyboard on inside the card (the assets' first column header, Top Assets' View all;
  // else the card itself), on a page as in a bare window, never to what follows the card (a control
  // of the next card), even where the window's tab chain leads there from Retry.
  void staleRetryHandsTheKeyboardOn_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("onPage");
    QTest::addColumn<QString>("lands");  // the control the keyboard lands on; none: the card itself
    const QList<std::tuple<const char*, const char*, const char*>> cards{
        {"defi", "defi", ""},
        {"allocation", "allocation", ""},
        {"assets", "assets", "assetsHeader_asset"},
        {"top assets", "topAssets", "topAssetsViewAll"}};
    for (const auto& [kind, prefix, lands] : cards)
      for (const bool onPage : {false, true})
        QTest::addRow("%s, %s", kind, onPage ? "on a page" : "in a window") << kind << prefix << onPage << lands;
  }
  void staleRetryHandsTheKeyboardOn() {
    QFETCH(QString, kind);
    QFETCH(QString, prefix);
    QFETCH(bool, onPage);
    QFETCH(QString, lands);
    bool fails = false;
    std::unique_ptr<QWidget> window(onPage ? new Page : new QWidget);
    auto* column = new QVBoxLayout(window.get());
    QWidget* card = staleLineCard(kind, window.get(), &fails);
    column->addWidget(card);
    auto* next = new QPushButton("Next card", window.get());
    column->addWidget(next);
    window->resize(700, 900);
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto* line = card->findChild<QWidget*>(prefix + "Stale");
    QVERIFY(line);
    QTRY_VERIFY(card->isVisible());
    auto* refresh = dynamic_cast<QuietRefresh*>(card);
    QVERIFY(refresh);
    fails = true;
    refresh->refreshQuietly();
    QTRY_VERIFY(line->isVisible());
    auto* retry = card->findChild<QAbstractButton*>(prefix + "StaleRetry");
    QVERIFY(retry);
    // Retry's next in the tab chain is the next card's control, as for a line made after the cards
    // that follow it: Qt's own hand-on from a hidden Retry would leave the card.
    QWidget::setTabOrder(retry, next);
    retry->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(retry->hasFocus());
    fails = false;
    QTest::keyClick(retry, Qt::Key_Space);
    QTRY_VERIFY(!line->isVisible());
    QWidget* focus = QApplication::focusWidget();
    const QString where =
        focus ? focus->metaObject()->className() + QStringLiteral(" ") + focus->objectName() : QStringLiteral("nothing");
    QWidget* expected = lands.isEmpty() ? card : card->findChild<QWidget*>(lands);
    QVERIFY2(expected, qPrintable(lands));
    QVERIFY2(focus == expected, qPrintable(where));
    QVERIFY(focus->isVisible());
  }

  // A Retry that has the keyboard stays through the 60-second polls: one that fails again keeps the
  // line, its Retry (with the focus) and the protocols' blocks as they are; the one that answers
  // takes the line away and leaves the keyboard on the card, not on what follows it.
  void defiKeepsItsLineThroughPolls() {
    int calls = 0;
    bool fails = false;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* card = new DefiCard(&window, [&calls, &fails]() -> QCoro::Task<std::optional<DefiSummary>> {
      ++calls;
      if (fails) co_return std::nullopt;
      DefiSummary s;
      s.enabled = true;
      s.totalUsd = 500;
      DefiProtocol protocol;
      protocol.protocol = "Lend";
      protocol.positions << DefiPosition{};
      s.protocols << protocol;
      co_return s;
    });
    column->addWidget(card);
    auto* next = new QPushButton("Next card", &window);
    column->addWidget(next);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(card->isVisible());
    const QPointer<QWidget> block = card->findChild<QWidget*>("defiPositionValue");
    QVERIFY(block);
    fails = true;
    card->refreshQuietly();
    QTRY_COMPARE(calls, 2);
    const QPointer<QAbstractButton> retry = card->findChild<QAbstractButton*>("defiStaleRetry");
    QTRY_VERIFY(retry && retry->isVisible());
    retry->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(retry->hasFocus());
    // Retry pressed by a key, and then a poll, both failing again.
    QTest::keyClick(retry, Qt::Key_Space);
    QTRY_COMPARE(calls, 3);
    QTRY_VERIFY(!card->summary().isReading());
    Q_EMIT card->timer()->timeout();
    QTRY_COMPARE(calls, 4);
    QTRY_VERIFY(!card->summary().isReading());
    QVERIFY(retry);
    QVERIFY(retry->isVisible());
    QVERIFY(retry->hasFocus());
    QVERIFY(block && block->isVisible());
    // The poll that answers.
    fails = false;
    Q_EMIT card->timer()->timeout();
    QTRY_COMPARE(calls, 5);
    QTRY_VERIFY(!retry->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(card));
    QVERIFY(block && block->isVisible());
  }

  // Positions kept from before a read that failed say so, with Retry; a read that answers takes the
  // line away.
  void defiKeptPositionsSaySo() {
    int calls = 0;
    DefiCard card(nullptr, [&calls]() -> QCoro::Task<std::optional<DefiSummary>> {
      ++calls;
      if (calls == 2) co_return std::nullopt;
      if (calls == 3) throw NetworkFailure("offline");
      DefiSummary s;
      s.enabled = true;
      s.totalUsd = 500;
      s.protocols << DefiProtocol{};
      co_return s;
    });
    QTRY_VERIFY(card.isShown());
    const auto line = [&card] {
      auto* w = card.findChild<QWidget*>("defiStale");
      return w && w->isVisibleTo(&card);
    };
    QVERIFY(!line());
    card.refreshQuietly();
    QTRY_COMPARE(calls, 2);
    QTRY_VERIFY(line());
    QVERIFY(card.isShown());
    card.findChild<QAbstractButton*>("defiStaleRetry")->click();
    QTRY_COMPARE(calls, 3);
    QTest::qWait(0);
    QVERIFY(line());
    card.refreshQuietly();
    QTRY_COMPARE(calls, 4);
    QTRY_VERIFY(!line());
    QVERIFY(card.isShown());
  }

  // Each view of the wallets' figures, given a record without one: a dash where the figure goes,
  // never 0, and the rest of the view as it was.
  void missingFiguresShowADash_data() {
    QTest::addColumn<QString>("view");
    QTest::newRow("on-chain stats") << "stats";
    QTest::newRow("my assets row") << "asset row";
    QTest::newRow("my assets sort") << "asset sort";
    QTest::newRow("allocation") << "allocation";
  }
  void missingFiguresShowADash() {
    QFETCH(QString, view);
    const QString dash = QString::fromUtf8("\u2014");
    if (view == "stats") {
      WalletSummary s;
      s.totalUsd = 10;
      s.assetCount = 2;
      const QList<QStringList> texts = DashboardOnchain::statTexts(s);
      QCOMPARE(texts[0], (QStringList{dash, "Last 24 hours"}));
      QCOMPARE(texts[2], (QStringList{dash, "Stable value held"}));
      QCOMPARE(s.isUp(), std::nullopt);  // drawn in neither colour
      s.change24hUsd = -5;
      s.change24hPercent = -1.5;
      QCOMPARE(DashboardOnchain::statTexts(s)[0], (QStringList{"-$5.00", "-1.50% from yesterday"}));
    } else if (view == "asset row") {
      QCOMPARE(AssetsTable::_price(std::nullopt), dash);
      QCOMPARE(AssetsTable::_amount(std::nullopt), dash);
      QCOMPARE(AssetsTable::changeBadge(std::nullopt).first, dash);
      QCOMPARE(AssetsTable::changeBadge(0.0).first, "+0.00%");
    } else if (view == "asset sort") {
      HeldAsset unvalued;
      unvalued.symbol = "doge";
      const QList<HeldAsset> assets{cardAsset("eth", "Ether", 10, 3000), unvalued, cardAsset("btc", "Bitcoin", 30, 60000)};
      // Without the figure sorted on, last whichever way the list runs.
      QCOMPARE(cardSymbols(AssetsTable::visibleRows(assets, {}, "value", false)), (QStringList{"btc30", "eth10", "doge" + dash}));
      QCOMPARE(cardSymbols(AssetsTable::visibleRows(assets, {}, "value", true)), (QStringList{"eth10", "btc30", "doge" + dash}));
    } else {
      AllocationChart chart(nullptr, []() -> QCoro::Task<WalletResult<WalletAllocation>> {
        WalletAllocation a;
        a.totalUsd = 100;
        a.segments = cardSegments({60, 40});
        a.segments[1].percent.reset();
        co_return WalletResult<WalletAllocation>{a, std::nullopt};
      });
      QTRY_COMPARE(chart.bodyKind(), QStringLiteral("chart"));
      auto* note = chart.findChild<QLabel*>("allocationUnshared");
      QVERIFY(note);
      QCOMPARE(note->text(), "1 holding came without its share and is not drawn in the ring.");
      QStringList texts;
      for (QLabel* l : chart.findChildren<QLabel*>()) texts << l->text();
      QVERIFY(texts.contains(dash));
      // The ring is the one with a share.
      const QList<double> sweeps = AllocationChart::_sweeps(chart.allocation()->segments);
      QCOMPARE(sweeps[1], 0.0);
      QVERIFY(qFuzzyCompare(sweeps[0], 2 * 3.14159265358979323846));
    }
  }

  void assetsSort_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("default: largest value first") << "" << "value" << false << QStringList{"btc30", "ETH20", "eth10"};
    QTest::newRow("value ascending") << "" << "value" << true << QStringList{"eth10", "ETH20", "btc30"};
    QTest::newRow("asset Z to A, equal keys reversed") << "" << "asset" << false << QStringList{"ETH20", "eth10", "btc30"};
    QTest::newRow("asset A to Z") << "" << "asset" << true << QStringList{"btc30", "eth10", "ETH20"};
    QTest::newRow("price") << "" << "price" << false << QStringList{"btc30", "eth10", "ETH20"};
    QTest::newRow("search by name, blanks and case") << "  BTC " << "value" << false << QStringList{"btc30"};
    QTest::newRow("search by name") << "wrapped" << "value" << false << QStringList{"ETH20"};
    QTest::newRow("no match") << "sol" << "value" << false << QStringList{};
  }
  void assetsSort() {
    QFETCH(QString, search);
    QFETCH(QString, key);
    QFETCH(bool, ascending);
    QFETCH(QStringList, rows);
    const QList<HeldAsset> assets{cardAsset("eth", "Ether", 10, 3000), cardAsset("btc", "Bitcoin", 30, 60000),
                                  cardAsset("ETH", "Wrapped Ether", 20, 2999)};
    QCOMPARE(cardSymbols(AssetsTable::visibleRows(assets, search, key, ascending)), rows);
  }

  void assetsHeaderPresses() {
    AssetsTable table(nullptr, []() -> QCoro::Task<WalletResult<HeldAssets>> {
      HeldAssets h;
      h.assets = {cardAsset("a", "A", 1, 1), cardAsset("b", "B", 2, 2)};
      co_return WalletResult<HeldAssets>{h, std::nullopt};
    });
    QTRY_COMPARE(table.bodyKind(), QStringLiteral("table"));
    QCOMPARE(table.model()->rows().first().symbol, QStringLiteral("b"));
    table._sortBy("value");
    QVERIFY(table.ascending());
    table._sortBy("asset");
    QVERIFY(!table.ascending());  // a new column starts descending
    QCOMPARE(table.model()->rows().first().symbol, QStringLiteral("b"));
    // Narrower than the table's 560: it scrolls sideways; wide again: it does not.
    table.show();
    table.resize(500, 400);
    QCOMPARE(static_cast<QScrollArea*>(table.tableScroller())->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    table.resize(900, 400);
    QCOMPARE(static_cast<QScrollArea*>(table.tableScroller())->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    table.setSearch("zz");
    QCOMPARE(table.bodyKind(), QStringLiteral("nomatch"));
    QCOMPARE(table.placeholderIcon(), MI::search_off);
    // The body shrinks to its placeholder rather than keeping the table's height.
    QCOMPARE(table.currentPage()->parentWidget()->minimumSizeHint().height(),
             table.currentPage()->minimumSizeHint().height());
  }

  void amountsFollowTheCurrencyWithoutRebuilding() {
    // A change of display currency rewrites the amounts of the allocation legend, the ring's
    // centre and the DeFi card in place: the widgets that hold them stay the same.
    AllocationChart chart(nullptr, []() -> QCoro::Task<WalletResult<WalletAllocation>> {
      WalletAllocation a;
      a.totalUsd = 3000;
      a.segments = cardSegments({60, 40});
      a.segments[0].valueUsd = 1800;
      a.segments[1].valueUsd = 1200;
      co_return WalletResult<WalletAllocation>{a, std::nullopt};
    });
    DefiCard defi(nullptr, []() -> QCoro::Task<std::optional<DefiSummary>> {
      DefiSummary s;
      s.enabled = true;
      s.totalUsd = 400;
      DefiProtocol protocol;
      protocol.netUsd = 400;
      DefiPosition position;
      position.valueUsd = 400;
      protocol.positions << position;
      s.protocols << protocol;
      co_return s;
    });
    QTRY_COMPARE(chart.bodyKind(), QStringLiteral("chart"));
    QTRY_VERIFY(defi.isShown());
    QTest::qWait(0);  // the bodies made before the answers are gone
    QPointer<QWidget> body = chart.bodyWidget();
    QCOMPARE(defi.moneyLabels(), 3);
    const QList<QWidget*> defiWidgets = defi.findChildren<QWidget*>();
    auto texts = [](const QWidget& w) {
      QStringList out;
      for (const QLabel* l : w.findChildren<QLabel*>()) out << l->text();
      return out.join('|');
    };
    QVERIFY(texts(chart).contains("$1.8K"));
    QVERIFY(texts(defi).contains("$400.00"));

    Currency::setRatesLoaderForTests([]() -> QCoro::Task<QMap<QString, double>> { co_return {{"EUR", 0.5}}; });
    bool rated = false;
    [](bool* done) -> QCoro::Task<> {
      co_await Currency::refreshRate();
      *done = true;
    }(&rated);
    QTRY_VERIFY(rated);
    Currency::set(DisplayCurrency::eur);
    QTest::qWait(0);
    QCOMPARE(chart.bodyWidget(), body.data());
    QVERIFY(body);
    QCOMPARE(defi.findChildren<QWidget*>(), defiWidgets);
    QVERIFY2(texts(chart).contains(Currency::format(1800, true)), qPrintable(texts(chart)));
    QVERIFY(!texts(chart).contains("$1.8K"));
    QVERIFY2(texts(defi).contains(Currency::format(400)), qPrintable(texts(defi)));
    QVERIFY(!texts(defi).contains("$400.00"));
    Currency::setRatesLoaderForTests({});
    Currency::resetForTests();
  }

  void assetsSkeletonWhileLoading() {
    Completer<bool> gate;
    AssetsTable table(nullptr, [&gate]() -> QCoro::Task<WalletResult<HeldAssets>> {
      co_await gate.future();
      HeldAssets h;
      h.assets = {cardAsset("a", "A", 1, 1)};
      co_return WalletResult<HeldAssets>{h, std::nullopt};
    });
    QCOMPARE(table.currentPage()->objectName(), QStringLiteral("assetsSkeleton"));
    gate.complete(true);
    QTRY_COMPARE(table.bodyKind(), QStringLiteral("table"));
    QCOMPARE(table.currentPage(), table.tableScroller());
    // A refresh while assets are held keeps the table.
    table._load();
    QCOMPARE(table.currentPage(), table.tableScroller());
  }

  // A second read over holdings shown: a quiet one (the card shown again) keeps them whatever
  // fails; a refresh shows a refusal in their place but keeps them when no answer came. Holdings
  // kept from before a read that failed are said to be so, with Retry, until a read answers.
  void assetsReadAgain_data() {
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stale");
    QTest::newRow("refresh: new holdings") << false << "ok" << "table" << "" << false;
    QTest::newRow("refresh: refused") << false << "refused" << "error" << "Wallets offline" << false;
    QTest::newRow("refresh: refused without a text") << false << "bare" << "error" << "Could not load your assets."
                                                     << false;
    QTest::newRow("refresh: no answer") << false << "thrown" << "table" << "" << true;
    QTest::newRow("quiet: new holdings") << true << "ok" << "table" << "" << false;
    QTest::newRow("quiet: refused") << true << "refused" << "table" << "" << true;
    QTest::newRow("quiet: no answer") << true << "thrown" << "table" << "" << true;
  }
  void assetsReadAgain() {
    QFETCH(bool, quiet);
    QFETCH(QString, answer);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(bool, stale);
    int calls = 0;
    AssetsTable table(nullptr, [&calls, answer]() -> QCoro::Task<WalletResult<HeldAssets>> {
      ++calls;
      HeldAssets h;
      h.assets = {cardAsset("a", "A", 1, 1)};
      if (calls > 1) {
        if (answer == "refused") co_return WalletResult<HeldAssets>{std::nullopt, QStringLiteral("Wallets offline")};
        if (answer == "bare") co_return WalletResult<HeldAssets>{std::nullopt, std::nullopt};
        if (answer == "thrown") throw NetworkFailure("offline");
        h.assets << cardAsset("b", "B", 2, 2);
      }
      co_return WalletResult<HeldAssets>{h, std::nullopt};
    });
    QTRY_COMPARE(table.bodyKind(), QStringLiteral("table"));
    if (quiet)
      table.refreshQuietly();
    else
      table._load();
    QTRY_COMPARE(calls, 2);
    QTest::qWait(0);
    QCOMPARE(table.bodyKind(), kind);
    QCOMPARE(table.held()->assets.size(), answer == "ok" ? 2 : 1);
    if (!message.isEmpty()) QCOMPARE(table.findChild<QLabel*>("assetsMessage")->text(), message);
    auto* line = table.findChild<QWidget*>("assetsStale");
    QVERIFY(line);
    QCOMPARE(line->isVisibleTo(&table), stale);
    if (!stale) return;
    // Its Retry reads again.
    table.findChild<QAbstractButton*>("assetsStaleRetry")->click();
    QTRY_COMPARE(calls, 3);
  }

  void assetsFetchTheirIcons() {
    // Icons are fetched once the rows show, each address once however often the table redraws,
    // and a failed one is not asked for again.
    NetworkImageCache::clearForTests();
    DevFixture fx;
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG"));
    fx.server().route("GET", "/img/btc.png", [png](const DevRequest&) { return DevResponse::raw(200, png, "image/png"); });
    fx.server().route("GET", "/img/gone.png", [](const DevRequest&) { return DevResponse::raw(404, "no", "text/plain"); });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(fx.server().port());
    auto requests = [&fx](const QString& path) {
      int n = 0;
      for (const DevRequest& r : fx.server().requests()) n += r.path == path;
      return n;
    };
    AssetsTable table(nullptr, [base]() -> QCoro::Task<WalletResult<HeldAssets>> {
      HeldAssets h;
      h.assets = {cardAsset("btc", "Bitcoin", 2, 1), cardAsset("eth", "Ether", 1, 1), cardAsset("x", "X", 0.5, 1)};
      h.assets[0].icon = base + "/img/btc.png";
      h.assets[1].icon = base + "/img/btc.png";
      h.assets[2].icon = base + "/img/gone.png";
      co_return WalletResult<HeldAssets>{h, std::nullopt};
    });
    QTRY_VERIFY(!NetworkImageCache::cached(base + "/img/btc.png").isNull());
    QTRY_VERIFY(NetworkImageCache::hasFailed(base + "/img/gone.png"));
    table.setSearch("t");
    table.setSearch("");
    table._sortBy("asset");
    QVERIFY(TestWait::quiet());
    QCOMPARE(requests("/img/btc.png"), 1);
    QCOMPARE(requests("/img/gone.png"), 1);
    NetworkImageCache::clearForTests();
  }

  void sourcePillSwapsAnimate() {
    DashboardSourcePill pill;
    pill.setSource(u'a', "On-chain Wallets", {});
    QCOMPARE(pill.iconSwap(), 1.0);  // the first source shows at once
    Anim::setEnabled(true);
    pill.setSource(u'b', "Paper", "Practice");
    const double icon = pill.iconSwap();
    const double text = pill.textFade();
    pill.setSource(u'b', "Paper", "Practice");  // the same source again changes nothing
    Anim::setEnabled(false);
    QVERIFY(icon < 1);
    QVERIFY(text < 1);
    QTRY_COMPARE(pill.iconSwap(), 1.0);
    QTRY_COMPARE(pill.textFade(), 1.0);
  }

  void sourcePillNameIsPlainText() {
    DashboardSourcePill pill;
    pill.setSource(u'a', "<b>Main</b> & <i>co</i>", {});
    QCOMPARE(shownToolTip(&pill), QString("<b>Main</b> & <i>co</i>"));
  }

  void assetsTexts() {
    QCOMPARE(AssetsTable::_price(1500), QStringLiteral("$1500"));
    QCOMPARE(AssetsTable::_price(1.5), QStringLiteral("$1.50"));
    QCOMPARE(AssetsTable::_price(0.5), QStringLiteral("$0.5000"));
    QCOMPARE(AssetsTable::_price(0.00005), QStringLiteral("<$0.0001"));
    QCOMPARE(AssetsTable::_price(0), QStringLiteral("$0.0000"));
    QCOMPARE(AssetsTable::_amount(0), QStringLiteral("0"));
    QCOMPARE(AssetsTable::_amount(1234.5), QStringLiteral("1234.50"));
    QCOMPARE(AssetsTable::_amount(2.5), QStringLiteral("2.5"));
    QCOMPARE(AssetsTable::_amount(10), QStringLiteral("10"));
    QCOMPARE(AssetsTable::_amount(0.00012), QStringLiteral("0.00012"));
    QCOMPARE(AssetsTable::_amount(0.0000001), QStringLiteral("0"));
    QCOMPARE(AssetsTable::changeBadge(0), qMakePair(QStringLiteral("+0.00%"), true));
    QCOMPARE(AssetsTable::changeBadge(-1.234), qMakePair(QStringLiteral("-1.23%"), false));
    QCOMPARE(AssetsTable::_brand(" #627EEA ").rgba(), QRgb(0xFF627EEA));
    QCOMPARE(AssetsTable::_brand("fff").rgba(), QRgb(0xFF6C63FF));
  }

  void topAssetTexts() {
    QCOMPARE(TopAssetsCard::_fmtPrice(1), QStringLiteral("$1"));
    QCOMPARE(TopAssetsCard::_fmtPrice(0.999), QStringLiteral("$0.999"));
    QCOMPARE(TopAssetsCard::_fmtPrice(1234.5), QStringLiteral("$1,234.5"));
    QCOMPARE(TopAssetsCard::_fmtPrice(0.00001234), QStringLiteral("$0.000012"));
    QCOMPARE(TopAssetsCard::changeText(0), qMakePair(QStringLiteral("+0.00%"), true));
    QCOMPARE(TopAssetsCard::changeText(-3.456), qMakePair(QStringLiteral("-3.46%"), false));
    QCOMPARE(TopAssetsCard::changeText(std::nan("")).second, false);
  }

  void topAssetsFailThenRecover() {
    int call = 0;
    TopAssetsCard card(nullptr, [&call]() -> QCoro::Task<std::optional<MarketPage>> {
      if (++call == 1) co_return std::nullopt;
      MarketPage page;
      page.data << MarketAsset{};
      co_return page;
    });
    QTRY_VERIFY(card.failed());
    QCOMPARE(card.timer()->interval(), 20000);
    card._load();
    QTRY_VERIFY(!card.failed());
    QCOMPARE(card.assets().size(), 1);
  }

  // The 20-second refresh changes the rows where they stand: a row keeps its widget (and with it
  // the focus and the hover) while its price moves, a refresh that fails keeps the prices under
  // the line that says so, and the next answer takes the line away.
  void topAssetsRefreshInPlace_data() {
    QTest::addColumn<QStringList>("second");  // the ids of the refresh's answer; empty: it fails
    QTest::addColumn<QStringList>("kept");    // the rows that keep their widget
    QTest::addColumn<bool>("stale");
    QTest::newRow("new prices") << QStringList{"btc", "eth", "sol"} << QStringList{"btc", "eth", "sol"} << false;
    QTest::newRow("one gone, one new") << QStringList{"btc", "sol", "xrp"} << QStringList{"btc", "sol"} << false;
    QTest::newRow("reordered") << QStringList{"sol", "btc", "eth"} << QStringList{"btc", "eth", "sol"} << false;
    QTest::newRow("failed") << QStringList{} << QStringList{"btc", "eth", "sol"} << true;
  }
  void topAssetsRefreshInPlace() {
    QFETCH(QStringList, second);
    QFETCH(QStringList, kept);
    QFETCH(bool, stale);
    const auto page = [](const QStringList& ids, double price) {
      MarketPage p;
      for (const QString& id : ids) {
        MarketAsset a;
        a.id = id;
        a.symbol = id.toUpper();
        a.name = id;
        a.price = price;
        p.data << a;
      }
      return p;
    };
    QList<std::optional<MarketPage>> answers{page({"btc", "eth", "sol"}, 100)};
    answers << (second.isEmpty() ? std::nullopt : std::optional<MarketPage>(page(second, 200)));
    answers << page({"btc", "eth", "sol"}, 300);
    int call = 0;
    // The next card of the page: a focus handed on from the card would go there.
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto& card = *new TopAssetsCard(&host, [&]() -> QCoro::Task<std::optional<MarketPage>> { co_return answers.value(call++); });
    column->addWidget(&card);
    column->addWidget(new QPushButton("next card", &host));
    host.resize(360, 500);
    host.show();
    QTRY_COMPARE(card.findChildren<QWidget*>("topAssetRow").size(), 3);
    const auto rowsById = [&] {
      QHash<QString, QWidget*> out;
      for (QWidget* row : card.findChildren<QWidget*>("topAssetRow"))
        if (row->isVisibleTo(&card))
          out.insert(row->findChild<QLabel*>("topAssetName")->text().remove(QChar(0x2068)).remove(QChar(0x2069)), row);
      return out;
    };
    const QHash<QString, QWidget*> before = rowsById();
    QCOMPARE(before.size(), 3);
    TestAwait::finish(card._load());
    QTRY_COMPARE(call, 2);
    const QHash<QString, QWidget*> after = rowsById();
    for (const QString& id : kept) QVERIFY2(after.value(id) && after.value(id) == before.value(id), qPrintable(id));
    const QStringList shown = stale ? QStringList{"btc", "eth", "sol"} : second;
    QCOMPARE(QSet<QString>(after.keyBegin(), after.keyEnd()), QSet<QString>(shown.begin(), shown.end()));
    QCOMPARE(card.stale(), stale);
    auto* line = card.findChild<QWidget*>("topAssetsStale");
    QCOMPARE(line->isVisibleTo(&card), stale);
    if (stale) QCOMPARE(card.findChild<QLabel*>("topAssetsStaleText")->text(), QString("Couldn't load prices"));
    QVERIFY(card.pane()->showsContent());
    const QString price = stale ? QString("$100") : QString("$200");
    bool priced = false;
    for (QLabel* l : card.findChildren<QLabel*>())
      priced = priced || (l->isVisibleTo(&card) && l->text() == price);
    QVERIFY(priced);
    if (stale) {
      // Retry pressed from the keyboard: when the line goes, the focus stays in the card.
      host.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&host));
      card.findChild<QWidget*>("topAssetsStaleRetry")->setFocus();
      QVERIFY(card.findChild<QWidget*>("topAssetsStaleRetry")->hasFocus());
    }
    TestAwait::finish(card._load());
    QTRY_VERIFY(!card.findChild<QWidget*>("topAssetsStale")->isVisibleTo(&card));
    if (stale) QCOMPARE(QApplication::focusWidget(), card.findChild<QWidget*>("topAssetsViewAll"));
  }

  // One row of the holdings or of the allocation that the card cannot read (no symbol, not a
  // record): after the refresh is pressed that row alone is left out, the other rows stay (the ring
  // draws each of them), and a line under them says how many could not be read.
  void aRowTheCardCannotReadIsLeftOut_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("member");    // empty: the whole row
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    for (const char* card : {"assets", "allocation"}) {
      QTest::addRow("%s: no symbol", card) << card << "symbol" << QJsonValue(QJsonValue::Undefined);
      QTest::addRow("%s: not a record", card) << card << "" << QJsonValue(7);
    }
  }
  void aRowTheCardCannotReadIsLeftOut() {
    QFETCH(QString, card);
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    DevFixture dev;
    dev.signIn();
    std::unique_ptr<QWidget> widget;
    // The symbols the card shows, in its order.
    std::function<QStringList()> shown;
    if (card == "assets") {
      auto* table = new AssetsTable;
      widget.reset(table);
      shown = [table] {
        QStringList out;
        if (const HeldAssets* held = table->held())
          for (const HeldAsset& a : held->assets) out << a.symbol;
        auto* view = table->findChild<QListView*>();
        return view->model()->rowCount() == out.size() ? out
                                                       : QStringList{"!" + QString::number(view->model()->rowCount())};
      };
    } else {
      auto* chart = new AllocationChart;
      widget.reset(chart);
      shown = [chart] {
        QStringList out;
        if (const WalletAllocation* a = chart->allocation()) {
          // Every segment read has its share, and so its arc.
          for (const double sweep : AllocationChart::_sweeps(a->segments))
            if (!(sweep > 0)) return QStringList{"!sweep"};
          for (const AllocationSegment& s : a->segments) out << s.symbol;
        }
        return out;
      };
    }
    widget->resize(700, 600);
    widget->show();
    const QString prefix = card == "assets" ? "assets" : "allocation";
    QTRY_VERIFY(shown().size() > 2);
    const QStringList before = shown();
    for (const QString& symbol : before) QVERIFY2(!symbol.startsWith(QLatin1Char('!')), qPrintable(symbol));
    const auto line = [&] { return widget->findChild<QWidget*>(prefix + "LeftOut"); };
    QVERIFY(!line() || !line()->isVisibleTo(widget.get()));
    const QString unread = before[1];
    dev.server().changeRow({"/api/3005/web3/wallets/" + card, "symbol", unread, member, value});
    QTest::mouseClick(widget->findChild<RefreshButton*>(), Qt::LeftButton);
    QStringList rest = before;
    rest.removeOne(unread);
    QTRY_COMPARE(shown(), rest);
    QTRY_VERIFY(line() && line()->isVisibleTo(widget.get()));
    QCOMPARE(widget->findChild<QLabel*>(prefix + "LeftOutText")->text(),
             card == "assets" ? QString("1 asset could not be read.") : QString("1 holding could not be read."));
  }

  // A coin the server has not quoted yet (a null price) keeps its row with a dash; the card is not
  // a failure and the other rows show their prices.
  void topAssetsKeepACoinWithoutAPrice() {
    DevFixture dev;
    dev.server().setUnquoted("ETH");
    TopAssetsCard card;
    card.resize(360, 500);
    card.show();
    QTRY_COMPARE(card.assets().size(), 5);
    QVERIFY(!card.failed());
    QStringList prices;
    for (QWidget* row : card.findChildren<QWidget*>("topAssetRow")) {
      const QString name = row->findChild<QLabel*>("topAssetName")->text();
      for (QLabel* l : row->findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8("\u2014") || l->text().startsWith("$")) prices << name.left(9) + "=" + l->text();
    }
    QCOMPARE(prices.size(), 5);
    for (const QString& p : prices)
      QCOMPARE(p.endsWith(QString::fromUtf8("\u2014")), p.contains("Ethereum"));
  }

  // Every row but the last is closed by a thin line drawn across its bottom.
  void topAssetsRowBorders() {
    TopAssetsCard card(nullptr, []() -> QCoro::Task<std::optional<MarketPage>> {
      MarketPage page;
      for (const char* s : {"BTC", "ETH", "SOL"}) {
        MarketAsset a;
        a.symbol = s;
        a.name = s;
        page.data << a;
      }
      co_return page;
    });
    card.resize(360, 400);
    card.show();
    QTRY_COMPARE(card.findChildren<QWidget*>("topAssetRow").size(), 3);
    QTest::qWait(20);
    QImage img(card.size(), QImage::Format_ARGB32);
    static_cast<QWidget&>(card).render(&img);
    const QList<QWidget*> rows = card.findChildren<QWidget*>("topAssetRow");
    for (int i = 0; i < rows.size(); ++i) {
      QWidget* row = rows[i];
      const QPoint bottom = row->mapTo(&card, QPoint(row->width() / 2, row->height() - 1));
      const QPoint inside = row->mapTo(&card, QPoint(row->width() / 2, row->height() - 4));
      const bool line = img.pixel(bottom) != img.pixel(inside);
      QCOMPARE(line, i + 1 < rows.size());
    }
  }
};

TAVLEN_TEST(TestDashboardCards);

#include "test_dashboard_cards.moc"
