#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/number_text.h"
#include "ui/value_notifier.h"

// The currency amounts are shown in. Stored in the preferences by the value's name.
enum class DisplayCurrency { usd, toman, eur, gbp };

// "usd", "toman", "eur" or "gbp".
QString displayCurrencyName(DisplayCurrency c);
// The value of a stored name; nothing for any other text.
std::optional<DisplayCurrency> displayCurrencyFromName(const QString& name);

// The display currency: the user's choice, the rates of the other currencies per US dollar, and
// the money formats. Every amount from the back end is in US dollars; until a currency's rate has
// arrived (and for good when it never does) amounts are shown in dollars.
class Currency {
 public:
  // Restores the saved choice, then fetches the rates. Start-up restores before the first frame
  // and fetches after it, waiting for neither.
  static QCoro::Task<> init();
  static void restore();
  // Fetches the rates once. Never throws; a failed fetch changes nothing.
  static QCoro::Task<> refreshRate();

  // A dollar amount as text in the display currency ("$1,234.50", "90,000 TMN", "€2.50M").
  static QString format(double usd, bool compact = false);
  // The same for a figure an answer may lack: "—" (kNoFigure) when there is none.
  static QString format(std::optional<double> usd, bool compact = false) {
    return usd ? format(*usd, compact) : NumberText::kNoFigure;
  }
  // A dollar amount in the display currency.
  static double convert(double usd);
  // "$", "TMN", "€" or "£" for the chosen currency, whether or not its rate has arrived.
  static QString symbol();
  static bool hasRate();
  static bool isForeign();
  static bool isToman();
  // usd, then toman, eur and gbp, each only once its rate has arrived.
  static QList<DisplayCurrency> available();
  // Selects the next entry of available(), wrapping round to usd.
  static void cycle();
  // Selects a currency and saves the choice; the chosen one again changes nothing.
  static void set(DisplayCurrency currency);
  // A plain number with at most `decimals` decimals, trailing zeros dropped, integer digits
  // grouped by "," ("1,234.5").
  static QString formatNumber(double value, int decimals);

  // The integer digits of a plain number text grouped in threes by "," ("1234567.5" →
  // "1,234,567.5"); a leading "-" stays in front of the groups.
  static QString group(const QString& number);

  static DisplayCurrency current();
  // Counts every change of the currency or of the rates; displays rebuild when it changes.
  static ValueNotifier<int>& notifier();

  // Tests: where the rates come from (empty: the market service), and a fresh start (dollars,
  // no rates) without notifying.
  using RatesLoader = std::function<QCoro::Task<QMap<QString, double>>()>;
  static void setRatesLoaderForTests(RatesLoader loader);
  static void resetForTests();

 private:
  static DisplayCurrency _currency;
  static QMap<DisplayCurrency, double> _rates;
};
