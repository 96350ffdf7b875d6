/*
 * Registers the funding routes of the development exchange back end through onConn, whose handlers
 * get the request and the ExConnection it addresses and read or change that connection in place.
 * Crypto and toman withdrawals take the amount out of the free balance at once and answer 201. A
 * fast toman withdrawal becomes an ExFastOp whose status moves one step each time that single
 * operation is read, and a recovery can swap the rest of its step list. Ids and tracking codes
 * come from the shared ExState s.
 */
#include "exchange_sim.h"

// The exchange service's funding: deposit addresses, withdrawals, bank accounts and toman withdrawals.

namespace DevExchangeSim {

void installExchangeFundingRoutes(const ExRoutes& r) {
  // The lambdas capture s by value, copying the shared pointer, so the state stays alive as long
  // as the installed handlers do.
  const std::shared_ptr<ExState>& s = r.s;
  const auto& onConn = r.onConn;

  // ---- funding

  onConn("GET", "/deposit-assets", [](const DevRequest&, ExConnection& c) {
    // With deposits off, the answer is still a success carrying an empty asset list, not an error.
    if (!c.caps.deposits) return DevResponse::data(QJsonObject{{"assets", QJsonArray()}});
    QJsonArray out;
    for (const ExAssetDef& d : exAssetDefs())
      out.append(QJsonObject{{"asset", d.asset}, {"name", d.name}, {"iconUrl", ""}});
    return DevResponse::data(QJsonObject{{"assets", out}});
  });

  onConn("GET", "/deposit-address", [](const DevRequest& req, ExConnection&) {
    // Kept in a local because exAsset hands back a pointer into this list, so d must not be read
    // after defs is gone; a missing or unknown asset parameter leaves d null.
    const QList<ExAssetDef> defs = exAssetDefs();
    const ExAssetDef* d = exAsset(defs, req.query.queryItemValue("asset", QUrl::FullyDecoded));
    if (!d) return exBad("Unknown asset", "EXCHANGE_INVALID_ASSET_SYMBOL");
    QJsonArray nets;
    for (const QJsonObject& n : d->networks) nets.append(n);
    return DevResponse::data(QJsonObject{{"asset", d->asset}, {"name", d->name}, {"networks", nets}});
  });

  onConn("POST", "/withdraw", [s](const DevRequest& req, ExConnection& c) {
    if (!c.caps.withdrawals) return exBad("Withdrawals are not available here", "EXCHANGE_WITHDRAW_UNSUPPORTED");
    const QJsonObject b = req.jsonObject();
    const QList<ExAssetDef> defs = exAssetDefs();
    const ExAssetDef* d = exAsset(defs, b.value("asset").toString());
    if (!d) return exBad("Unknown asset", "EXCHANGE_INVALID_ASSET_SYMBOL");
    const QString network = b.value("network").toString();
    const QJsonObject* net = nullptr;
    // net points into d->networks, which lives inside defs. When names repeat, the last match
    // wins; an empty or unmatched network leaves net null.
    for (const QJsonObject& n : d->networks)
      if (n.value("network").toString() == network) net = &n;
    if (!net) return exBad("Choose a network", "EXCHANGE_NETWORK_REQUIRED");
    if (!net->value("withdrawEnabled").toBool()) return exBad("Withdrawals on this network are suspended", "EXCHANGE_WITHDRAW_REJECTED");
    // Surrounding spaces are dropped before both the empty check and the network's format check.
    const QString address = b.value("address").toString().trimmed();
    if (address.isEmpty()) return exBad("Enter the destination address", "EXCHANGE_DESTINATION_REQUIRED");
    if (!exAddressFits(network, address)) return exBad("Invalid destination address", "WALLET_INVALID_ADDRESS");
    const QJsonValue amountValue = b.value("amount");
    // Only a JSON number counts: a quoted "5" becomes 0 and fails the next check, whose negated
    // comparison also rejects NaN.
    const double amount = amountValue.isDouble() ? amountValue.toDouble() : 0;
    if (!(amount > 0) || !std::isfinite(amount)) return exBad("Amount must be positive", "EXCHANGE_AMOUNT_MUST_BE_POSITIVE");
    // Example: with minWithdraw 10 on a USDT network, an amount of 5 fails with "The minimum
    // withdrawal is 10 USDT" and carries no error code.
    if (amount < net->value("minWithdraw").toDouble())
      return exBad(QString("The minimum withdrawal is %1 %2").arg(net->value("minWithdraw").toDouble()).arg(d->asset));
    // The subscript adds an entry for an asset never held, so the balance check then runs against
    // that fresh hold.
    ExHold& h = c.holds[d->asset];
    if (h.free < amount) return exBad("Insufficient balance", "EXCHANGE_WITHDRAW_REJECTED");
    // Debited now; the transfer stays "pending", and nothing in these routes moves it on or pays
    // it back.
    h.free -= amount;
    // Prepended so the transfers list reads newest first; the id minted with the "0xw" prefix
    // serves as the transaction hash.
    c.transfers.prepend(ExTransfer{"withdrawal", d->asset, network, address, s->newId("0xw"), "pending", amount, exNow()});
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"status", "pending"}}}});
  });

  onConn("GET", "/bank-accounts", [](const DevRequest&, ExConnection& c) {
    if (!c.caps.fiatWithdrawals) return exBad("Toman withdrawals are not available here", "EXCHANGE_FIAT_WITHDRAW_UNSUPPORTED");
    QJsonArray accounts;
    for (const ExBank& b : c.banks) {
      QJsonObject o{{"id", b.id},      {"iban", b.iban},         {"bankName", b.bankName}, {"owner", b.owner},
                    {"isDefault", b.isDefault}, {"status", "verified"}};
      // A capped account reports its limit and what is left today as whole-number strings, e.g.
      // limit 50000000 with 12000000 used gives "38000000". An uncapped account reports the toman
      // free balance as a number instead.
      if (b.dailyLimit > 0) {
        o.insert("dailyLimit", QString::number(b.dailyLimit, 'f', 0));
        o.insert("availableToday", QString::number(b.dailyLimit - b.usedToday, 'f', 0));
      } else {
        // value() only reads, so an account with no TMN hold is not given one here, unlike the
        // subscript used by the withdrawal below.
        o.insert("availableToday", c.holds.value("TMN").free);
      }
      accounts.append(o);
    }
    return DevResponse::data(QJsonObject{{"accounts", accounts}, {"tomanBalance", c.holds.value("TMN").free}});
  });

  onConn("POST", "/fiat-withdraw", [s](const DevRequest& req, ExConnection& c) {
    if (!c.caps.fiatWithdrawals) return exBad("Toman withdrawals are not available here", "EXCHANGE_FIAT_WITHDRAW_UNSUPPORTED");
    const QJsonObject b = req.jsonObject();
    ExBank* bank = nullptr;
    // The id must be a JSON number; it is truncated to an integer before matching, and the last
    // matching account wins.
    for (ExBank& a : c.banks)
      if (b.value("bankAccountId").isDouble() && a.id == qint64(b.value("bankAccountId").toDouble())) bank = &a;
    if (!bank) return exBad("Choose a bank account", "EXCHANGE_BANK_ACCOUNT_REQUIRED");
    const double amount = b.value("amount").isDouble() ? b.value("amount").toDouble() : 0;
    if (!(amount > 0) || !std::isfinite(amount)) return exBad("Amount must be positive", "EXCHANGE_AMOUNT_MUST_BE_POSITIVE");
    if (c.holds["TMN"].free < amount) return exBad("Insufficient toman balance", "EXCHANGE_WITHDRAW_REJECTED");
    // The cap applies only when dailyLimit is positive: with a limit of 1000000 and 700000 already
    // used, 400000 is refused because 1100000 is over the limit.
    if (bank->dailyLimit > 0 && bank->usedToday + amount > bank->dailyLimit)
      return exBad("This amount is over today's limit for this account", "EXCHANGE_WITHDRAW_REJECTED");
    c.holds["TMN"].free -= amount;
    // usedToday only grows here; nothing in these routes sets it back.
    bank->usedToday += amount;
    // Reads the shared counter and then bumps it: with nextId at 7, the code is "TRK100007" and
    // nextId becomes 8.
    const QString code = "TRK" + QString::number(100000 + s->nextId++);
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"trackingCode", code},
                                                                   {"amount", amount},
                                                                   {"fee", 0},
                                                                   {"status", "submitted"},
                                                                   {"bankAccount", QJsonObject{{"iban", bank->iban},
                                                                                               {"bankName", bank->bankName}}}}}});
  });

  onConn("POST", "/fast-toman-withdraw/operations", [s](const DevRequest& req, ExConnection& c) {
    if (!c.caps.fiatWithdrawals) return exBad("Toman withdrawals are not available here", "EXCHANGE_FIAT_WITHDRAW_UNSUPPORTED");
    const QJsonObject b = req.jsonObject();
    const QJsonValue bankValue = b.value("bankAccountId");
    const ExBank* bank = nullptr;
    for (const ExBank& a : c.banks)
      if (bankValue.isDouble() && a.id == qint64(bankValue.toDouble())) bank = &a;
    if (!bank) return exBad("Choose a bank account", "EXCHANGE_BANK_ACCOUNT_REQUIRED");
    const double usdt = b.value("usdtAmount").isDouble() ? b.value("usdtAmount").toDouble() : 0;
    if (!(usdt > 0) || !std::isfinite(usdt)) return exBad("Amount must be positive", "EXCHANGE_AMOUNT_MUST_BE_POSITIVE");
    if (c.holds["USDT"].free < usdt) return exBad("Insufficient USDT balance", "EXCHANGE_WITHDRAW_REJECTED");
    // Checked before any debit, so a refused amount leaves the USDT balance untouched.
    if (usdt > kExTomanSellQty) return exBad("The market cannot absorb this amount now", "EXCHANGE_WITHDRAW_REJECTED");
    c.holds["USDT"].free -= usdt;
    ExFastOp op;
    op.id = s->newId("fw-");
    op.bankId = bank->id;
    op.usdt = usdt;
    // The toman payout is fixed at creation from the current sell price and rounded down, e.g. 10
    // USDT at 61234.56 gives 612345.
    op.toman = std::floor(usdt * exSellPrice("USDTTMN"));
    // Statuses scripted through scriptFastWithdraw take precedence. Otherwise the recovery account
    // gets the recovery sequence and every other account the normal one.
    op.steps = !exScriptedSteps().isEmpty() ? exScriptedSteps()
               : bank->id == kExRecoveryBank ? kExRecoverySteps
                                              : kExFastSteps;
    // Uses the same counter as the fiat codes, but offset by 200000 and prefixed "FTW".
    op.trackingCode = "FTW" + QString::number(200000 + s->nextId++);
    op.createdAt = exNow();
    c.fastOps.prepend(op);
    // The receipt's tracking code is empty at creation even though op.trackingCode is already set.
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"operationId", op.id},
                                                                   {"status", op.status()},
                                                                   {"executedToman", op.toman},
                                                                   {"receipt", QJsonObject{{"trackingCode", ""}}}}}});
  });

  onConn("GET", "/fast-toman-withdraw/operations", [](const DevRequest&, ExConnection& c) {
    QJsonArray out;
    // Listing does not advance any operation; only the single-operation read below does.
    for (const ExFastOp& op : c.fastOps) out.append(exFastOpJson(op, c));
    return DevResponse::data(QJsonObject{{"operations", out}});
  });

  // Each status read moves the operation one step on, up to its last.
  onConn("GET", "/fast-toman-withdraw/operations/:op", [](const DevRequest& req, ExConnection& c) {
    for (ExFastOp& op : c.fastOps)
      if (op.id == req.params.value("op")) {
        // The step moves before answering, so the first read already shows the second status. With
        // three statuses, successive reads show the second, then the third, then the third again.
        if (op.step + 1 < op.steps.size()) op.step += 1;
        return DevResponse::data(exFastOpJson(op, c));
      }
    return DevResponse::error(404, "Operation not found");
  });

  onConn("POST", "/fast-toman-withdraw/operations/:op/recover", [](const DevRequest& req, ExConnection& c) {
    const QJsonValue bankValue = req.jsonObject().value("bankAccountId");
    for (ExFastOp& op : c.fastOps) {
      if (op.id != req.params.value("op")) continue;
      // Only an operation currently at "recovery_required" and not yet recovered qualifies, so a
      // second recovery is refused.
      if (op.status() != "recovery_required" || op.recovered) return exBad("This withdrawal cannot be recovered");
      bool known = false;
      // Any bank account of the connection may receive the recovered funds, not only the one the
      // operation started with.
      for (const ExBank& a : c.banks) known = known || (bankValue.isDouble() && a.id == qint64(bankValue.toDouble()));
      if (!known) return exBad("Choose a bank account", "EXCHANGE_BANK_ACCOUNT_REQUIRED");
      op.recovered = true;
      op.bankId = qint64(bankValue.toDouble());
      // Keeps the statuses up to and including the current one and appends two more: steps [a,
      // recovery_required, b] at step 1 become [a, recovery_required, withdrawing, completed], so
      // the next read shows withdrawing.
      op.steps = op.steps.mid(0, op.step + 1) + QStringList{"withdrawing", "completed"};
      return DevResponse::json(201, QJsonObject{{"data", exFastOpJson(op, c)}});
    }
    return DevResponse::error(404, "Operation not found");
  });

}

}  // namespace DevExchangeSim
