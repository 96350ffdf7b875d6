// The display currency and the money formats, and the small market components beside them:
// CurrencyBuilder, ChangeText, CoinIcon over the shared image cache.
#include <QBuffer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "ui/theme.h"
#include "await_task.h"
#include "dev_fixture.h"
#include "fixture.h"
#include "services/currency.h"
#include "test_main.h"
#include "widgets/common/network_image.h"
#include "ui/prefs.h"
#include "widgets/common/coin_icon.h"
#include "widgets/dashboard/dashboard_source_menu.h"
#include "widgets/markets/market_format.h"

using Rates = QMap<QString, double>;

namespace {
// Drives the global Currency service through Qt Test data-driven slots. Each CurrencyTest case
// starts from a reset service with a loader that answers no rates and no stored choice. It then
// injects rates, sets a currency, and checks the formats, the saved preference, the change
// notifier, cycling and the widgets that rebuild or repaint from it. The test loaders return
// already finished coroutine tasks, so awaiting refreshRate or init completes before the calling
// code goes on. CoinIconTest instead runs a loopback server for each case and clears the shared
// image cache around it, counting requests to show that loads are shared and failures are
// remembered. kAllRates works as units per dollar: 1.5 USD becomes 1.5 × 60000 = 90,000 TMN.
const Rates kAllRates{{"TMN", 60000.0}, {"EUR", 0.9}, {"GBP", 0.8}};

// The task finishes with the given map without suspending, which is what lets refreshWith and the
// init test observe completion synchronously.
QCoro::Task<Rates> answerNow(Rates rates) { co_return rates; }
// The throw happens inside a coroutine body, so it is stored in the task and rethrown where
// refreshRate awaits it rather than at the call. The unreachable co_return is what makes this a
// coroutine at all.
QCoro::Task<Rates> failNow() {
  throw std::runtime_error("no rates");
  co_return {};
}

// Runs refreshRate with the given answer; the answer is ready, so it finishes before returning.
bool refreshWith(const Rates& rates) {
  // The map is captured by value so the loader outlives this call and can be invoked by every
  // later refresh until it is replaced.
  Currency::setRatesLoaderForTests([rates] { return answerNow(rates); });
  // Stays false if refreshRate ever suspends, so the QVERIFY around refreshWith fails instead of
  // checking rates that have not arrived yet.
  bool done = false;
  // The flag is passed as an argument rather than captured, because a coroutine lambda's captures
  // live in the closure temporary, which dies at the end of this statement while the coroutine
  // frame could still be running.
  [](bool* done) -> QCoro::Task<> {
    co_await Currency::refreshRate();
    *done = true;
  }(&done);
  return done;
}

// Unwraps the parsed name; the test tables only pass names the parser accepts.
DisplayCurrency currencyNamed(const QString& name) { return displayCurrencyFromName(name).value(); }

// The list is joined in its own order, so comparisons such as "usd,toman,eur,gbp" check both
// membership and sequence.
QString names(const QList<DisplayCurrency>& list) {
  QStringList out;
  for (DisplayCurrency c : list) out << displayCurrencyName(c);
  return out.join(',');
}

// The widget's own drawing on a transparent ground, without the window background.
QImage shotOf(QWidget& w) {
  // Premultiplied ARGB filled with transparent, so every pixel the widget leaves unpainted keeps
  // alpha 0, which the corner checks rely on.
  QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // An empty region renders the whole widget, and leaving out DrawWindowBackground keeps the
  // palette fill out of the image.
  w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Counts only fully opaque pixels with an exact RGB match, so antialiased edges and tinted blends
// never count. A result of 0 means the colour never appears solid.
int pixelsOf(const QImage& image, const QColor& color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).rgb() == color.rgb() && image.pixelColor(x, y).alpha() == 255) ++n;
  return n;
}
}  // namespace

// Currency keeps its state in statics, so every case depends on init below putting it back to a
// known start.
class CurrencyTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Runs before every test function and every data row. The empty-rates loader keeps refreshes off
  // the network, and removing the preference keeps a choice saved by one row from leaking into the
  // next.
  void init() {
    Currency::resetForTests();
    Currency::setRatesLoaderForTests([] { return answerNow({}); });
    Prefs::remove("display_currency");
  }
  // An empty loader sends refreshRate to the back end again (the switcher test relies on this), so
  // the tests that follow in the same binary are not left with a canned answer.
  void cleanupTestCase() {
    Currency::resetForTests();
    Currency::setRatesLoaderForTests({});
  }

  // --- format ---

  void format_data() {
    QTest::addColumn<QString>("currency");
    QTest::addColumn<double>("usd");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<QString>("expected");
    QTest::newRow("usd grouped") << "usd" << 1234.5 << false << "$1,234.50";
    QTest::newRow("usd dust") << "usd" << 0.004 << false << "<$0.01";
    QTest::newRow("usd negative dust") << "usd" << -0.004 << false << "-<$0.01";
    QTest::newRow("usd one cent is not dust") << "usd" << 0.01 << false << "$0.01";
    QTest::newRow("usd zero") << "usd" << 0.0 << false << "$0.00";
    QTest::newRow("usd negative zero") << "usd" << -0.0 << false << "$0.00";
    QTest::newRow("usd negative") << "usd" << -12.3 << false << "-$12.30";
    // 0.125 is exact in binary, so this really tests half-away-from-zero rounding; half-to-even
    // would give $0.12.
    QTest::newRow("usd half cent rounds away from zero") << "usd" << 0.125 << false << "$0.13";
    QTest::newRow("usd huge") << "usd" << 1234567890.125 << false << "$1,234,567,890.13";
    QTest::newRow("usd compact millions") << "usd" << 2500000.0 << true << "$2.50M";
    QTest::newRow("usd compact thousands") << "usd" << 1500.0 << true << "$1.5K";
    // Below 1,000 the compact form falls back to the normal two-decimal format.
    QTest::newRow("usd compact below thousand") << "usd" << 999.0 << true << "$999.00";
    QTest::newRow("usd compact billions") << "usd" << 3.2e9 << true << "$3.20B";
    // Dollars have no T step: 4.5e12 stays in billions as 4500.00B, with the stepped figure left
    // ungrouped.
    QTest::newRow("usd compact trillions stay billions") << "usd" << 4.5e12 << true << "$4500.00B";
    QTest::newRow("usd compact negative") << "usd" << -2500000.0 << true << "-$2.50M";
    QTest::newRow("usd compact dust") << "usd" << 0.001 << true << "<$0.01";

    QTest::newRow("toman whole") << "toman" << 1.5 << false << "90,000 TMN";
    // 20000 USD × 60000 = 1.2e9 toman, so the B step applies with two decimals.
    QTest::newRow("toman compact billions") << "toman" << 20000.0 << true << "1.20B TMN";
    // 50 × 60000 = 3e6, and the toman M step shows one decimal.
    QTest::newRow("toman compact millions one decimal") << "toman" << 50.0 << true << "3.0M TMN";
    // 0.5 × 60000 = 30,000, and toman has no K step, so it stays a grouped whole number.
    QTest::newRow("toman compact has no K step") << "toman" << 0.5 << true << "30,000 TMN";
    QTest::newRow("toman compact trillions") << "toman" << 2e7 << true << "1.20T TMN";
    // 2e13 × 6e4 = 1.2e18 toman = 1,200,000 T. Past the largest step the figure is grouped and
    // keeps two decimals.
    QTest::newRow("toman compact past every step stays grouped") << "toman" << 2e13 << true << "1,200,000.00T TMN";
    QTest::newRow("toman compact negative trillions") << "toman" << -5e7 << true << "-3.00T TMN";
    // 999.99e6 toman is 999.99M, which rounds to 1000.0M at one decimal, so the format moves up to
    // the B step instead of printing 1000.0M.
    QTest::newRow("toman compact millions rounding up to a billion") << "toman" << 999.99e6 / 6e4 << true
                                                                       << "1.00B TMN";
    QTest::newRow("toman compact billions rounding up to a trillion") << "toman" << 999.999e9 / 6e4 << true
                                                                        << "1.00T TMN";
    QTest::newRow("toman negative") << "toman" << -1.0 << false << "-60,000 TMN";
    // 0.00001 × 60000 = 0.6 toman, which rounds to a whole 1. At 0.06 it rounds to 0, and toman
    // has no "<" dust marker.
    QTest::newRow("toman rounds to whole") << "toman" << 0.00001 << false << "1 TMN";
    QTest::newRow("toman tiny is zero, not dust") << "toman" << 0.000001 << false << "0 TMN";
    QTest::newRow("toman zero") << "toman" << 0.0 << false << "0 TMN";
    QTest::newRow("toman huge not compact") << "toman" << 1e6 << false << "60,000,000,000 TMN";

    // 100 × 0.9 = 90 euro; the symbol goes first as for dollars.
    QTest::newRow("euro") << "eur" << 100.0 << false << "€90.00";
    QTest::newRow("euro compact") << "eur" << 2e6 << true << "€1.80M";
    QTest::newRow("euro dust") << "eur" << 0.001 << false << "<€0.01";
    QTest::newRow("euro negative") << "eur" << -10.0 << false << "-€9.00";
    QTest::newRow("pound") << "gbp" << 1000.0 << false << "£800.00";
  }
  void format() {
    QFETCH(QString, currency);
    QFETCH(double, usd);
    QFETCH(bool, compact);
    QFETCH(QString, expected);
    // Rates must be loaded first, because a foreign choice without its rate still formats in
    // dollars.
    QVERIFY(refreshWith(kAllRates));
    Currency::set(currencyNamed(currency));
    QCOMPARE(Currency::format(usd, compact), expected);
  }

  // The symbol follows the choice at once, but amounts stay in dollars until a rate for that very
  // currency is stored. A refresh that only brings TMN does not count. Once it arrives, 12.3 × 0.5
  // = 6.15.
  void foreignCurrencyShowsDollarsUntilItsRateArrives() {
    Currency::set(DisplayCurrency::eur);
    QVERIFY(!Currency::hasRate());
    QCOMPARE(Currency::symbol(), "€");
    QCOMPARE(Currency::format(12.3), "$12.30");
    QCOMPARE(Currency::convert(12.5), 12.5);
    // fmtPrice goes through the same fallback, so market prices also stay in dollars.
    QCOMPARE(::fmtPrice(2000), "$2,000.00");

    QVERIFY(refreshWith({{"TMN", 60000.0}}));  // not the euro's
    QCOMPARE(Currency::format(12.3), "$12.30");

    QVERIFY(refreshWith({{"EUR", 0.5}}));
    QVERIFY(Currency::hasRate());
    QCOMPARE(Currency::format(12.3), "€6.15");
    QCOMPARE(Currency::convert(12.5), 6.25);
  }

  // --- formatNumber ---

  void formatNumber_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    // decimals is a maximum: trailing fractional zeros and a bare point are trimmed, but zeros of
    // the integer part are kept (100, not 1).
    QTest::newRow("trailing zeros dropped") << 1234.5 << 4 << "1,234.5";
    QTest::newRow("whole drops the point") << 12.0 << 2 << "12";
    QTest::newRow("no decimals keeps zeros of the integer") << 1000.0 << 0 << "1,000";
    QTest::newRow("whole with decimals keeps zeros of the integer") << 100.0 << 2 << "100";
    QTest::newRow("millions") << 1234567.891 << 2 << "1,234,567.89";
    QTest::newRow("half rounds away from zero") << 0.5 << 0 << "1";
    QTest::newRow("zero") << 0.0 << 3 << "0";
    // Grouping applies to the digits only, so the minus sign never gets a separator after it.
    QTest::newRow("negative groups after the sign") << -1234.5 << 1 << "-1,234.5";
    QTest::newRow("negative three digits") << -123.0 << 0 << "-123";
  }
  void formatNumber() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(Currency::formatNumber(value, decimals), expected);
  }

  // --- market formats ---

  void fmtPrice_data() {
    QTest::addColumn<QString>("currency");
    QTest::addColumn<bool>("rates");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("expected");
    // Decimals follow magnitude: two from 1 upward, four below 1 (0.01 included), six below 0.01.
    // Grouping is decided on the unrounded value, so 999.999 prints as an ungrouped $1000.00.
    QTest::newRow("thousands grouped") << "usd" << true << 1500.2 << "$1,500.20";
    QTest::newRow("millions grouped") << "usd" << true << 1234567.5 << "$1,234,567.50";
    QTest::newRow("one") << "usd" << true << 1.0 << "$1.00";
    QTest::newRow("just below thousand is not grouped") << "usd" << true << 999.999 << "$1000.00";
    QTest::newRow("below one") << "usd" << true << 0.5 << "$0.5000";
    QTest::newRow("one cent") << "usd" << true << 0.01 << "$0.0100";
    QTest::newRow("below one cent") << "usd" << true << 0.00123 << "$0.001230";
    QTest::newRow("zero") << "usd" << true << 0.0 << "$0.000000";
    // A negative price falls into the six-decimal bracket, and its sign comes after the symbol.
    QTest::newRow("negative") << "usd" << true << -5.0 << "$-5.000000";
    QTest::newRow("toman grouped whole") << "toman" << true << 1.5 << "90,000 TMN";
    // 0.001 × 60000 = 60 toman, still a whole number with no small-price decimals.
    QTest::newRow("toman small price") << "toman" << true << 0.001 << "60 TMN";
    QTest::newRow("euro converted") << "eur" << true << 2000.0 << "€1,800.00";
    // 0.5 × 0.9 = 0.45 euro, shown with four decimals.
    QTest::newRow("euro small") << "eur" << true << 0.5 << "€0.4500";
    // Without loaded rates, both pound and toman fall back to dollar formatting.
    QTest::newRow("pound without rate") << "gbp" << false << 2000.0 << "$2,000.00";
    QTest::newRow("toman without rate") << "toman" << false << 1.5 << "$1.50";
  }
  void fmtPrice() {
    QFETCH(QString, currency);
    QFETCH(bool, rates);
    QFETCH(double, price);
    QFETCH(QString, expected);
    if (rates) QVERIFY(refreshWith(kAllRates));
    Currency::set(currencyNamed(currency));
    QCOMPARE(::fmtPrice(price), expected);
  }

  void fmtCompact_data() {
    QTest::addColumn<QString>("currency");
    QTest::addColumn<bool>("rates");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");
    // T and B show two decimals, M and K one; below a thousand the value is rounded to a whole
    // number without grouping.
    QTest::newRow("trillions") << "usd" << true << 1.234e12 << "$1.23T";
    QTest::newRow("billions") << "usd" << true << 2.5e9 << "$2.50B";
    // 1.25e6 is 1.25M, and rounding half away from zero gives 1.3M.
    QTest::newRow("millions half rounds away from zero") << "usd" << true << 1.25e6 << "$1.3M";
    QTest::newRow("thousands") << "usd" << true << 1500.0 << "$1.5K";
    QTest::newRow("below thousand rounds, ungrouped") << "usd" << true << 999.6 << "$1000";
    QTest::newRow("zero") << "usd" << true << 0.0 << "$0";
    QTest::newRow("negative after the symbol") << "usd" << true << -500.4 << "$-500";
    // Only non-negative amounts are stepped; negatives are printed whole, with the sign after the
    // symbol.
    QTest::newRow("large negative is not stepped") << "usd" << true << -2e6 << "$-2000000";
    QTest::newRow("toman") << "toman" << true << 50.0 << "3.0M TMN";
    // 1e6 × 0.9 = 900,000 euro, which falls in the K step.
    QTest::newRow("euro") << "eur" << true << 1e6 << "€900.0K";
    QTest::newRow("euro without rate") << "eur" << false << 1e6 << "$1.0M";
  }
  void fmtCompact() {
    QFETCH(QString, currency);
    QFETCH(bool, rates);
    QFETCH(double, amount);
    QFETCH(QString, expected);
    if (rates) QVERIFY(refreshWith(kAllRates));
    Currency::set(currencyNamed(currency));
    QCOMPARE(::fmtCompact(amount), expected);
  }

  void fmtSignedPct_data() {
    QTest::addColumn<double>("pct");
    QTest::addColumn<QString>("expected");
    // Always two decimals with an explicit sign; zero and negative zero count as a rise.
    QTest::newRow("fall") << -3.456 << "-3.46%";
    QTest::newRow("rise") << 12.5 << "+12.50%";
    QTest::newRow("zero") << 0.0 << "+0.00%";
    QTest::newRow("negative zero") << -0.0 << "+0.00%";
    QTest::newRow("half rounds away from zero") << 0.125 << "+0.13%";
    // -0.001 rounds to 0.00 but keeps the minus sign of the unrounded value.
    QTest::newRow("tiny fall keeps its sign") << -0.001 << "-0.00%";
  }
  void fmtSignedPct() {
    QFETCH(double, pct);
    QFETCH(QString, expected);
    QCOMPARE(::fmtSignedPct(pct), expected);
  }

  void fmtSignedPctOfNotANumberIsAFall() {
    // The sign of NaN is not checked beyond the leading minus, so a missing change reads as a
    // fall.
    QVERIFY(::fmtSignedPct(std::numeric_limits<double>::quiet_NaN()).startsWith('-'));
  }

  // --- choice and rates ---

  void initRestoresTheChoice_data() {
    // A "-" placeholder is used because the empty string is its own row below.
    QTest::addColumn<QString>("stored");  // "-" for nothing stored
    QTest::addColumn<QString>("expected");
    QTest::newRow("toman") << "toman" << "toman";
    QTest::newRow("euro") << "eur" << "eur";
    QTest::newRow("pound") << "gbp" << "gbp";
    QTest::newRow("dollar") << "usd" << "usd";
    QTest::newRow("nothing stored") << "-" << "usd";
    QTest::newRow("unknown name") << "yen" << "usd";
    QTest::newRow("names are exact") << "TOMAN" << "usd";
    QTest::newRow("empty") << "" << "usd";
  }
  // init restores a stored name only on an exact, case-sensitive match and falls back to usd
  // otherwise. In every case it then goes on to load the rates.
  void initRestoresTheChoice() {
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    if (stored != "-") Prefs::setString("display_currency", stored);
    // Installed after the preference is written, so the rate fetch inside init gets every rate.
    Currency::setRatesLoaderForTests([] { return answerNow(kAllRates); });
    bool done = false;
    [](bool* done) -> QCoro::Task<> {
      co_await Currency::init();
      *done = true;
    }(&done);
    QVERIFY(done);
    QCOMPARE(displayCurrencyName(Currency::current()), expected);
    QVERIFY(Currency::hasRate());  // init went on to fetch the rates
  }

  // set saves and notifies only when the choice actually changes. Setting the current value again
  // neither notifies nor rewrites a removed preference, while usd is saved by name rather than
  // cleared.
  void setSavesAndNotifiesOnce() {
    QSignalSpy changes(&Currency::notifier(), &NotifierBase::changed);
    Currency::set(DisplayCurrency::gbp);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(Currency::current(), DisplayCurrency::gbp);
    QCOMPARE(Prefs::getString("display_currency"), "gbp");

    Prefs::remove("display_currency");
    Currency::set(DisplayCurrency::gbp);
    QCOMPARE(changes.size(), 1);
    QVERIFY(!Prefs::contains("display_currency"));

    Currency::set(DisplayCurrency::usd);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(Prefs::getString("display_currency"), "usd");
  }

  void availableListsOnlyArrivedRates_data() {
    QTest::addColumn<Rates>("rates");
    QTest::addColumn<QString>("expected");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("none") << Rates{} << "usd";
    // QMap orders its keys, so the input is iterated EUR, GBP, TMN; the result shows the fixed
    // order usd, toman, eur, gbp instead. usd is always present.
    QTest::newRow("all, in fixed order") << Rates{{"GBP", 0.8}, {"EUR", 0.9}, {"TMN", 60000.0}}
                                         << "usd,toman,eur,gbp";
    QTest::newRow("toman and pound") << Rates{{"TMN", 60000.0}, {"GBP", 0.8}} << "usd,toman,gbp";
    // A rate counts only when it is positive and not NaN, under its exact upper-case code. USD and
    // unknown codes add nothing.
    QTest::newRow("zero, negative and not a number are no rates")
        << Rates{{"TMN", 0.0}, {"EUR", -1.0}, {"GBP", nan}} << "usd";
    QTest::newRow("codes are upper case") << Rates{{"tmn", 60000.0}, {"Eur", 0.9}} << "usd";
    QTest::newRow("other codes ignored") << Rates{{"USD", 1.0}, {"JPY", 150.0}, {"GBP", 0.8}} << "usd,gbp";
  }
  void availableListsOnlyArrivedRates() {
    QFETCH(Rates, rates);
    QFETCH(QString, expected);
    QVERIFY(refreshWith(rates));
    QCOMPARE(names(Currency::available()), expected);
  }

  void refreshRateNotifiesOncePerChange() {
    QSignalSpy changes(&Currency::notifier(), &NotifierBase::changed);
    // The notifier converts to an int counter, which rises by one with each changed signal.
    const int before = Currency::notifier();
    QVERIFY(refreshWith(kAllRates));
    // One changed signal per refresh that alters the stored rates, not one per rate.
    QCOMPARE(changes.size(), 1);  // three rates, one notification
    QCOMPARE(Currency::notifier().value(), before + 1);

    QVERIFY(refreshWith(kAllRates));
    QCOMPARE(changes.size(), 1);  // nothing new

    // GBP is absent from this answer but still listed at the end. Missing codes keep their earlier
    // rate, and only the TMN change triggers a notification.
    QVERIFY(refreshWith({{"TMN", 61000.0}, {"EUR", 0.9}}));
    QCOMPARE(changes.size(), 2);
    Currency::set(DisplayCurrency::toman);
    QCOMPARE(Currency::format(1), "61,000 TMN");
    changes.clear();

    // An empty answer (a failed request) and unusable rates keep what was stored.
    QVERIFY(refreshWith({}));
    QVERIFY(refreshWith({{"TMN", 0.0}, {"EUR", -2.0}}));
    QCOMPARE(changes.size(), 0);
    QCOMPARE(Currency::format(1), "61,000 TMN");
    QCOMPARE(names(Currency::available()), "usd,toman,eur,gbp");
  }

  // The exception from the loader is caught inside refreshRate: the await completes, nothing is
  // notified, and only usd stays available.
  void refreshRateSwallowsAFailingLoad() {
    QSignalSpy changes(&Currency::notifier(), &NotifierBase::changed);
    Currency::setRatesLoaderForTests([] { return failNow(); });
    bool done = false;
    [](bool* done) -> QCoro::Task<> {
      co_await Currency::refreshRate();
      *done = true;
    }(&done);
    QVERIFY(done);
    QCOMPARE(changes.size(), 0);
    QCOMPARE(names(Currency::available()), "usd");
  }

  // Rates that could not be read at start are read again when the user presses the switcher while
  // it is off: one read however often it is pressed meanwhile; the switcher works once they answer.
  void switcherOffReadsTheRatesAgainWhenPressed() {
    DevFixture dev;
    // With the canned loader cleared, refreshRate requests the fiat-rate path from the dev back
    // end, which is scripted here to answer 503.
    Currency::setRatesLoaderForTests({});
    const QString path = "/api/3004/assets/fiat-rate";
    dev->scriptFault("GET", path, {.status = 503, .times = -1});
    // Drives the refresh to completion so the toggle below starts out with no rates and cannot
    // switch.
    TestAwait::finish(Currency::refreshRate());
    QVERIFY(dev.sent(path) >= 1);
    DashboardCurrencyToggle toggle;
    toggle.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toggle));
    QVERIFY(!toggle.canSwitch());
    QVERIFY(toggle.toolTip().contains("Other currencies unavailable right now"));

    // The back end answers again; the answer is held so the presses meet a read still out.
    dev->clearFaults();
    // Gated requests are held at the server until release, so the second press arrives while the
    // first read is still pending.
    dev->scriptFault("GET", path, {.gated = true});
    const int before = dev.sent(path);
    toggle.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&toggle, Qt::Key_Space);
    // The first press on a disabled switcher starts a rate read instead of cycling.
    QTRY_COMPARE(dev->heldAt("GET", path), 1);
    // A press while that read is outstanding must not start a second one, and the switcher stays
    // off.
    QTest::keyClick(&toggle, Qt::Key_Space);
    QVERIFY(!toggle.canSwitch());
    dev->release("GET", path);
    QTRY_VERIFY(toggle.canSwitch());
    // Both presses together cost exactly one request.
    QCOMPARE(dev.sent(path), before + 1);
    QVERIFY(toggle.toolTip().contains("Tap to switch currency"));
    // The presses that read the rates switched nothing; the next one switches.
    QCOMPARE(Currency::current(), DisplayCurrency::usd);
    QTest::keyClick(&toggle, Qt::Key_Space);
    // With rates loaded, a press cycles usd to toman, the first available entry after usd, and
    // sends no further request.
    QCOMPARE(Currency::current(), DisplayCurrency::toman);
    QCOMPARE(dev.sent(path), before + 1);
    // set(usd) saves "usd", so the preference is removed afterwards to leave no stored choice
    // behind.
    Currency::set(DisplayCurrency::usd);
    Prefs::remove("display_currency");
  }

  void cycleOrder_data() {
    QTest::addColumn<Rates>("rates");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("sequence");  // the choice after each cycle
    // cycle moves to the next entry in available() and wraps back to usd.
    QTest::newRow("toman and pound") << Rates{{"TMN", 60000.0}, {"GBP", 0.8}} << "usd" << "toman,gbp,usd";
    QTest::newRow("all") << kAllRates << "usd" << "toman,eur,gbp,usd";
    QTest::newRow("no rates stays") << Rates{} << "usd" << "usd,usd";
    // eur has no rate here, so it is not in the list, and the cycle restarts at the list's first
    // entry, usd.
    QTest::newRow("chosen without rate goes to the first") << Rates{{"TMN", 60000.0}} << "eur" << "usd,toman,usd";
  }
  void cycleOrder() {
    QFETCH(Rates, rates);
    QFETCH(QString, start);
    QFETCH(QString, sequence);
    QVERIFY(refreshWith(rates));
    Currency::set(currencyNamed(start));
    QStringList seen;
    // One cycle per name in the expected sequence: commas plus one.
    for (int i = 0; i < sequence.count(',') + 1; ++i) {
      Currency::cycle();
      seen << displayCurrencyName(Currency::current());
    }
    QCOMPARE(seen.join(','), sequence);
  }

  // With only usd available, cycling lands on the current choice, and since set does not notify an
  // unchanged value, nothing is emitted.
  void cycleWithOneEntryDoesNotNotify() {
    QSignalSpy changes(&Currency::notifier(), &NotifierBase::changed);
    Currency::cycle();
    QCOMPARE(changes.size(), 0);
  }

  // --- CurrencyBuilder ---

  void builderRebuildsOnEveryChange() {
    QVERIFY(refreshWith(kAllRates));
    int builds = 0;
    // The factory runs once when the builder is constructed and again on every notifier change;
    // each widget it returns becomes the builder's sole content.
    CurrencyBuilder builder([&builds] {
      ++builds;
      auto* label = new QLabel(Currency::format(10));
      label->setObjectName("amount");
      return label;
    });
    QCOMPARE(builds, 1);
    QPointer<QWidget> first = builder.content();
    QCOMPARE(builder.findChild<QLabel*>("amount")->text(), "$10.00");

    // Choosing euro with rates loaded rebuilds at once: 10 × 0.9 = €9.00.
    Currency::set(DisplayCurrency::eur);
    QCOMPARE(builds, 2);
    // The QPointer is already null, so the old content was deleted before set returned rather than
    // deferred to the event loop.
    QVERIFY(!first);  // the old content is gone, not left beside the new
    QCOMPARE(builder.findChildren<QLabel*>().size(), 1);
    QCOMPARE(builder.findChild<QLabel*>("amount")->text(), "€9.00");

    // A rate change alone, with the same choice, also rebuilds: 10 × 0.5 = €5.00.
    QVERIFY(refreshWith({{"EUR", 0.5}}));
    QCOMPARE(builds, 3);
    QCOMPARE(builder.findChild<QLabel*>("amount")->text(), "€5.00");
  }

  // After the builder is destroyed, a change must not reach its factory; builds stays at the one
  // build from construction.
  void builderStopsListeningWhenDestroyed() {
    int builds = 0;
    {
      CurrencyBuilder builder([&builds] {
        ++builds;
        return new QWidget;
      });
    }
    Currency::set(DisplayCurrency::gbp);
    QCOMPARE(builds, 1);
  }

  // --- ChangeText ---

  void changeText_data() {
    QTest::addColumn<double>("change");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("up");
    // The text is the magnitude with two decimals and no sign; the direction is carried by colour.
    // Zero and negative zero count as up, NaN as down.
    QTest::newRow("rise") << 3.456 << "3.46%" << true;
    QTest::newRow("fall has no sign") << -2.5 << "2.50%" << false;
    QTest::newRow("zero is up") << 0.0 << "0.00%" << true;
    QTest::newRow("negative zero is up") << -0.0 << "0.00%" << true;
    QTest::newRow("not a number is down") << std::numeric_limits<double>::quiet_NaN() << "" << false;
  }
  void changeText() {
    QFETCH(double, change);
    QFETCH(QString, text);
    QFETCH(bool, up);
    // The second argument is only passed through here; the checks cover the text, the direction
    // and the colour painted.
    ChangeText w(change, 12.5);
    // A NaN change has no text to compare, so only its direction and colour are checked.
    if (!std::isnan(change)) QCOMPARE(w.text(), text);
    QCOMPARE(w.isUp(), up);
    w.resize(w.sizeHint());
    const QImage shot = shotOf(w);
    // Exactly one of the two direction colours may appear as solid pixels.
    QVERIFY(pixelsOf(shot, up ? AppColors::up() : AppColors::down()) > 0);
    QCOMPARE(pixelsOf(shot, up ? AppColors::down() : AppColors::up()), 0);
  }

  void changeTextDrawsAtTheEnd() {
    ChangeText w(1.0, 12);
    // Three times the preferred width leaves room for the text to sit anywhere.
    w.resize(w.sizeHint().width() * 3, w.sizeHint().height());
    const QImage shot = shotOf(w);
    const int third = shot.width() / 3;
    // No up-coloured pixel in the first two thirds and some in the last, so the text is drawn
    // against the right edge.
    QCOMPARE(pixelsOf(shot.copy(0, 0, third * 2, shot.height()), AppColors::up()), 0);
    QVERIFY(pixelsOf(shot.copy(third * 2, 0, shot.width() - third * 2, shot.height()), AppColors::up()) > 0);
  }
};

// CoinIcon and the image cache, against images served over loopback.
class CoinIconTest : public QObject {
  Q_OBJECT
  std::unique_ptr<DevFixture> m_fx;

  // Builds a loopback URL on the server's port, which changes with each fixture.
  QString address(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_fx->server().port()).arg(path);
  }
  // Counts served requests whose path matches exactly, to prove loads are shared or not repeated.
  int requestsFor(const QString& path) const {
    int n = 0;
    for (const DevRequest& r : m_fx->server().requests())
      if (r.path == path) ++n;
    return n;
  }
  // An 8×4 image, twice as wide as tall, so the fill test can tell cover-and-crop scaling from
  // fit-inside scaling.
  static QByteArray redPng() {
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }

 private Q_SLOTS:
  // The cache is static and shared, so it is cleared before the fixture starts to keep one case's
  // images or failures out of the next.
  void init() {
    NetworkImageCache::clearForTests();
    m_fx = std::make_unique<DevFixture>();
    const QByteArray png = redPng();
    // Three routes: a real PNG, a 404, and a 200 whose body is labelled image/png but cannot be
    // decoded.
    m_fx->server().route("GET", "/img/red.png", [png](const DevRequest&) { return DevResponse::raw(200, png, "image/png"); });
    m_fx->server().route("GET", "/img/missing.png",
                [](const DevRequest&) { return DevResponse::raw(404, "not found", "text/plain"); });
    m_fx->server().route("GET", "/img/text.png",
                [](const DevRequest&) { return DevResponse::raw(200, "not an image", "image/png"); });
  }
  // Clears the cache before stopping the server, so no cached entry points at the stopped port.
  void cleanup() {
    NetworkImageCache::clearForTests();
    m_fx.reset();
  }

  void letterWithoutALoadableImage_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("letter");
    // The letter is the first character of the symbol as given (case kept), or "?" when the symbol
    // is empty. Only http addresses start a load.
    QTest::newRow("no address") << "" << "btc" << "b";
    QTest::newRow("no address, no symbol") << "" << "" << "?";
    QTest::newRow("not http") << "ftp://127.0.0.1/img/red.png" << "ETH" << "E";
    QTest::newRow("file") << "file:///tmp/red.png" << "SOL" << "S";
    QTest::newRow("relative") << "/img/red.png" << "ADA" << "A";
  }
  void letterWithoutALoadableImage() {
    QFETCH(QString, url);
    QFETCH(QString, symbol);
    QFETCH(QString, letter);
    CoinIcon icon(url, symbol, 28);
    QCOMPARE(icon.fallbackLetter(), letter);
    QVERIFY(!icon.showsImage());
    QVERIFY(!NetworkImageCache::isLoading(url));
    QCOMPARE(icon.size(), QSize(28, 28));
    // A faint accent circle with the letter in the accent's text shade.
    const QImage shot = shotOf(icon);
    // A point inside the circle on its left side, away from the centred letter, so it shows only
    // the faint accent fill.
    const QColor ground = shot.pixelColor(3, 14);
    const QColor accent = AppColors::accent();
    QVERIFY(std::abs(ground.red() - accent.red()) < 8 && std::abs(ground.green() - accent.green()) < 8 &&
            std::abs(ground.blue() - accent.blue()) < 8);
    QVERIFY(ground.alpha() > 30 && ground.alpha() < 47);
    // The corner lies outside the circle and stays transparent.
    QCOMPARE(shot.pixelColor(0, 0).alpha(), 0);
    QVERIFY(pixelsOf(shot, AppColors::of(&icon).accentText()) > 0);
    // None of these addresses reaches the server.
    QCOMPARE(m_fx->server().requests().size(), 0);
  }

  void imageFillsTheCircle() {
    // The icon shows the image only once the load from the server has finished, hence the QTRY
    // wait.
    CoinIcon icon(address("/img/red.png"), "BTC", 28);
    QTRY_VERIFY(icon.showsImage());
    const QImage shot = shotOf(icon);
    // The 2:1 image covers the square (no empty band above or below) and is clipped to a circle.
    QCOMPARE(shot.pixelColor(14, 2).rgb(), QColor(Qt::red).rgb());
    QCOMPARE(shot.pixelColor(14, 25).rgb(), QColor(Qt::red).rgb());
    QCOMPARE(shot.pixelColor(0, 0).alpha(), 0);
  }

  void iconsShareOneLoad() {
    QWidget holder;
    auto* lay = new QVBoxLayout(&holder);
    QList<CoinIcon*> icons;
    // Four icons for the same URL are created before any load finishes and must join the one load
    // in progress.
    for (int i = 0; i < 4; ++i) lay->addWidget(icons.emplaceBack(new CoinIcon(address("/img/red.png"), "BTC", 22)));
    QVERIFY(NetworkImageCache::isLoading(address("/img/red.png")));
    for (CoinIcon* icon : icons) QTRY_VERIFY(icon->showsImage());
    // One request served all four.
    QCOMPARE(requestsFor("/img/red.png"), 1);

    // Later icons are drawn from memory at once.
    CoinIcon later(address("/img/red.png"), "BTC", 22);
    // Once cached, a new icon shows the image in its constructor, with no wait and no request.
    QVERIFY(later.showsImage());
    QCOMPARE(requestsFor("/img/red.png"), 1);
  }

  void iconDestroyedWhileLoadingIsHarmless() {
    { CoinIcon gone(address("/img/red.png"), "BTC", 22); }
    CoinIcon kept(address("/img/red.png"), "BTC", 22);
    QTRY_VERIFY(kept.showsImage());
    // The kept icon did not start a second load.
    QCOMPARE(requestsFor("/img/red.png"), 1);
  }

  void failedLoadShowsTheLetterAndIsNotRepeated_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("error status") << "/img/missing.png";
    QTest::newRow("not an image") << "/img/text.png";
  }
  void failedLoadShowsTheLetterAndIsNotRepeated() {
    QFETCH(QString, path);
    {
      CoinIcon a(address(path), "xrp", 28);
      CoinIcon b(address(path), "xrp", 28);
      // The cache records the failure for the URL; both icons keep showing the letter.
      QTRY_VERIFY(NetworkImageCache::hasFailed(address(path)));
      QVERIFY(!a.showsImage());
      QVERIFY(!b.showsImage());
      QCOMPARE(a.fallbackLetter(), "x");
    }
    CoinIcon again(address(path), "xrp", 28);
    // A remembered failure stops a new icon from starting another load.
    QVERIFY(!NetworkImageCache::isLoading(address(path)));
    // Pending work is given a chance to settle, to show that the letter is not replaced later by a
    // late load.
    QVERIFY(TestWait::quiet());
    QVERIFY(!again.showsImage());
    // A single request covers both failed icons and the later one.
    QCOMPARE(requestsFor(path), 1);
  }

  void unreachableHostFailsOnce() {
    // A port with nothing listening: the server is stopped after noting its port.
    const QString url = address("/img/red.png");
    // Destroying the fixture stops the server, so its noted port now refuses connections.
    m_fx.reset();
    {
      CoinIcon icon(url, "BTC", 28);
      // A refused connection is recorded as a failure just like a bad response.
      QTRY_VERIFY(NetworkImageCache::hasFailed(url));
      QVERIFY(!icon.showsImage());
    }
    CoinIcon again(url, "BTC", 28);
    // That failure is remembered too, so the second icon starts no load.
    QVERIFY(!NetworkImageCache::isLoading(url));
  }
};

TAVLEN_TEST(CurrencyTest);
TAVLEN_TEST(CoinIconTest);
#include "test_currency.moc"
