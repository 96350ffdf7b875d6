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
// How many there are: Orders is the last section.
inline constexpr int kAccountSectionCount = int(AccountSection::Orders) + 1;
