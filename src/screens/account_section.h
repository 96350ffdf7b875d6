#pragma once

// The sections an exchange account's view (ExchangeOverview) is laid out as, one at a time. Every
// section but Trade ends in its table card (OverviewTableCard).
enum class AccountSection {
  Overview,   // the account's cards over its holdings
  Transfers,  // deposits and withdrawals, or the paper account's wallets
  Trade,      // the trade panel; no table
  Positions,
  Orders,
};

namespace AccountSections {
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
// Whether the enum names this value. The switch has no default, so a section added to the enum and
// not here stops the build: the count below is always taken over every section.
constexpr bool named(AccountSection s) {
  switch (s) {
    case AccountSection::Overview:
    case AccountSection::Transfers:
    case AccountSection::Trade:
    case AccountSection::Positions:
    case AccountSection::Orders: return true;
  }
  return false;
}
#pragma GCC diagnostic pop
constexpr int counted() {
  int n = 0;
  while (named(AccountSection(n))) ++n;
  return n;
}
}  // namespace AccountSections

// How many there are; the sections stand at 0 to one below it (a table indexed by section holds
// every one).
inline constexpr int kAccountSectionCount = AccountSections::counted();
