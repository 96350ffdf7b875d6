#include "services/currency.h"

#include <cmath>

#include "services/market_service.h"
#include "services/number_text.h"
#include "ui/prefs.h"

DisplayCurrency Currency::_currency = DisplayCurrency::usd;
QMap<DisplayCurrency, double> Currency::_rates;

namespace {
const QString kPrefKey = QStringLiteral("display_currency");

// The fiat-rate reply's code for each currency that has a rate, in the order they are read.
struct RateKey {
  DisplayCurrency currency;
  const char* code;
};
constexpr RateKey kRateKeys[] = {
    {DisplayCurrency::toman, "TMN"}, {DisplayCurrency::eur, "EUR"}, {DisplayCurrency::gbp, "GBP"}};

constexpr DisplayCurrency kAll[] = {DisplayCurrency::usd, DisplayCurrency::toman, DisplayCurrency::eur,
                                    DisplayCurrency::gbp};

Currency::RatesLoader& ratesLoader() {
  static Currency::RatesLoader loader;
  return loader;
}

using NumberText::fixed;

// An amount after a currency symbol: compact steps B, M and K, "<$0.01" for dust, otherwise two
// grouped decimals. The sign goes in front of everything.
QString _symbolAmount(const QString& symbol, bool compact, double amount) {
  const double a = std::abs(amount);
  QString body;
  if (compact && a >= 1e9)
    body = symbol + fixed(a / 1e9, 2) + "B";
  else if (compact && a >= 1e6)
    body = symbol + fixed(a / 1e6, 2) + "M";
  else if (compact && a >= 1e3)
    body = symbol + fixed(a / 1e3, 1) + "K";
  else if (a > 0 && a < 0.01)
    body = "<" + symbol + "0.01";
  else
    body = symbol + Currency::group(fixed(a, 2));
  return amount < 0 ? "-" + body : body;
}

// Toman amounts are whole numbers: no decimals, and no K step since thousands of toman are small
// change. An account of a few million dollars is trillions of toman, so the steps go on to T, whose
// figure is grouped however large it grows. A figure that rounds up to a thousand of its step
// reads as one of the next ("1.00B", not "1000.0M").
QString _tmn(bool compact, double amount) {
  const double a = std::abs(amount);
  QString body;
  if (compact && a >= 1e6) {
    struct Step {
      double size;
      int decimals;
      const char* letter;
    };
    constexpr Step steps[] = {{1e6, 1, "M"}, {1e9, 2, "B"}, {1e12, 2, "T"}};
    int i = a >= 1e12 ? 2 : (a >= 1e9 ? 1 : 0);
    if (i < 2 && fixed(a / steps[i].size, steps[i].decimals).toDouble() >= 1000) ++i;
    body = Currency::group(fixed(a / steps[i].size, steps[i].decimals)) + steps[i].letter;
  } else {
    body = Currency::group(fixed(a, 0));
  }
  return amount < 0 ? "-" + body : body;
}

double rateOf(const QMap<DisplayCurrency, double>& rates, DisplayCurrency c) { return rates.value(c, 0.0); }
}  // namespace

QString displayCurrencyName(DisplayCurrency c) {
  switch (c) {
    case DisplayCurrency::usd: return QStringLiteral("usd");
    case DisplayCurrency::toman: return QStringLiteral("toman");
    case DisplayCurrency::eur: return QStringLiteral("eur");
    case DisplayCurrency::gbp: return QStringLiteral("gbp");
  }
  return QStringLiteral("usd");
}

std::optional<DisplayCurrency> displayCurrencyFromName(const QString& name) {
  for (DisplayCurrency c : kAll)
    if (displayCurrencyName(c) == name) return c;
  return std::nullopt;
}

QString Currency::group(const QString& number) {
  const bool negative = number.startsWith('-');
  const QString unsignedText = negative ? number.mid(1) : number;
  const qsizetype dot = unsignedText.indexOf('.');
  const QString integer = dot < 0 ? unsignedText : unsignedText.left(dot);
  const QString rest = dot < 0 ? QString() : unsignedText.mid(dot);
  QString grouped;
  grouped.reserve(integer.size() + integer.size() / 3 + rest.size() + 1);
  for (qsizetype i = 0; i < integer.size(); ++i) {
    if (i > 0 && (integer.size() - i) % 3 == 0) grouped += ',';
    grouped += integer[i];
  }
  return (negative ? "-" : "") + grouped + rest;
}

ValueNotifier<int>& Currency::notifier() {
  static ValueNotifier<int> n(0);
  return n;
}

DisplayCurrency Currency::current() { return _currency; }

QCoro::Task<> Currency::init() {
  restore();
  co_await refreshRate();
}

void Currency::restore() {
  if (auto restored = displayCurrencyFromName(Prefs::getString(kPrefKey))) _currency = *restored;
}

QCoro::Task<> Currency::refreshRate() {
  QMap<QString, double> answer;
  try {
    if (ratesLoader())
      answer = co_await ratesLoader()();
    else
      answer = co_await MarketService().fiatRates();
  } catch (...) {
    // Start-up does not wait for this, so nothing may escape; without rates amounts stay in dollars.
    co_return;
  }
  if (answer.isEmpty()) co_return;
  bool changed = false;
  for (const RateKey& key : kRateKeys) {
    const auto it = answer.constFind(QString::fromLatin1(key.code));
    if (it == answer.constEnd() || !(*it > 0)) continue;
    if (_rates.contains(key.currency) && _rates.value(key.currency) == *it) continue;
    _rates.insert(key.currency, *it);
    changed = true;
  }
  if (changed) notifier().setValue(notifier().value() + 1);
}

QString Currency::format(double usd, bool compact) {
  if (_currency != DisplayCurrency::usd && hasRate()) {
    const double v = usd * rateOf(_rates, _currency);
    if (_currency == DisplayCurrency::toman) return _tmn(compact, v) + " TMN";
    return _symbolAmount(symbol(), compact, v);
  }
  return _symbolAmount("$", compact, usd);
}

double Currency::convert(double usd) {
  if (_currency == DisplayCurrency::usd) return usd;
  const double rate = rateOf(_rates, _currency);
  return usd * (rate > 0 ? rate : 1.0);
}

QString Currency::symbol() {
  switch (_currency) {
    case DisplayCurrency::usd: return QStringLiteral("$");
    case DisplayCurrency::toman: return QStringLiteral("TMN");
    case DisplayCurrency::eur: return QStringLiteral("€");
    case DisplayCurrency::gbp: return QStringLiteral("£");
  }
  return QStringLiteral("$");
}

bool Currency::hasRate() { return _currency == DisplayCurrency::usd || rateOf(_rates, _currency) > 0; }

bool Currency::isForeign() { return _currency != DisplayCurrency::usd; }

bool Currency::isToman() { return _currency == DisplayCurrency::toman; }

QList<DisplayCurrency> Currency::available() {
  QList<DisplayCurrency> list{DisplayCurrency::usd};
  for (const RateKey& key : kRateKeys)
    if (rateOf(_rates, key.currency) > 0) list.append(key.currency);
  return list;
}

void Currency::cycle() {
  const QList<DisplayCurrency> list = available();
  if (list.size() < 2) return;
  const qsizetype at = list.indexOf(_currency);  // -1 when the chosen one has no rate
  set(list.at((at + 1) % list.size()));
}

void Currency::set(DisplayCurrency currency) {
  if (currency == _currency) return;
  _currency = currency;
  notifier().setValue(notifier().value() + 1);
  Prefs::setString(kPrefKey, displayCurrencyName(currency));
}

QString Currency::formatNumber(double value, int decimals) {
  return group(NumberText::fixedTrimmed(value, decimals));
}

void Currency::setRatesLoaderForTests(RatesLoader loader) { ratesLoader() = std::move(loader); }

void Currency::resetForTests() {
  _currency = DisplayCurrency::usd;
  _rates.clear();
}
