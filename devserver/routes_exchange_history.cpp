/*
 * Registers the history routes in two kinds. Per-connection routes go through onConn and read the
 * addressed connection's positions, closed trades and journal. User-wide routes go through
 * server.routeAuth under kExBase; of these, the calendar and net-worth routes run exSettle on each
 * of the user's connections before reading them. Leaderboard rows are computed afresh on every
 * request from a hash of each username and the window length, and the trader profile builds a
 * daily series that agrees with its row. Net-worth history is synthesized from 64 spaced snapshots
 * ending at the current total.
 */
#include "exchange_sim.h"

// The exchange service's history, P&L calendar, leaderboard, alert preferences and net worth.

namespace DevExchangeSim {

void installExchangeHistoryRoutes(const ExRoutes& r) {
  DevServer& server = r.server;
  // This raw pointer is captured by the leaderboard lambdas, so the server must outlive them.
  DevServer* srv = &server;
  const auto& userOf = r.userOf;
  const auto& onConn = r.onConn;

  // ---- history, calendar, leaderboard, preferences, net worth

  onConn("GET", "/position-history", [](const DevRequest&, ExConnection& c) {
    QJsonArray out;
    for (const ExPosition& p : c.positions) {
      // An open position is reshaped into a history row: status "open", its unrealized result as
      // pnl, zero fee and funding, and the live-only fields removed.
      QJsonObject o = exPositionJson(p);
      o.insert("status", "open");
      o.insert("pnl", exUnrealized(p));
      o.insert("fee", 0);
      o.insert("funding", 0);
      o.insert("openedAt", exIso(p.openedAt));
      o.insert("exchange", c.exchange);
      o.insert("connectionId", c.id);
      o.insert("side", p.isLong ? "long" : "short");
      for (const char* key : {"unrealizedPnl", "liqPrice", "tp", "sl"}) o.remove(key);
      out.append(o);
    }
    // Closed trades follow the open ones, in c.closed's own order.
    for (const ExClosed& p : c.closed) out.append(exClosedJson(c, p));
    return DevResponse::data(QJsonObject{{"positions", out}});
  });

  // The trade journal: one entry per trade id; a PUT creates, replaces, or (empty note and no
  // tags) clears it.
  onConn("GET", "/journal", [](const DevRequest&, ExConnection& c) {
    QJsonArray out;
    for (const QJsonObject& e : c.journal) out.append(e);
    return DevResponse::data(QJsonObject{{"entries", out}});
  });

  onConn("PUT", "/journal", [](const DevRequest& req, ExConnection& c) {
    const QJsonObject b = req.jsonObject();
    const QJsonValue tradeId = b.value("tradeId");
    const QJsonValue note = b.value("note");
    const QJsonValue tags = b.value("tags");
    // Every check runs before any change, so a rejected PUT leaves the journal as it was.
    if (!tradeId.isString() || tradeId.toString().isEmpty()) return exBad("tradeId is required");
    // The length limit counts QString units, at most 8000.
    if (!note.isString() || note.toString().size() > 8000) return exBad("note must be text");
    if (!tags.isArray() || tags.toArray().size() > 12) return exBad("tags must be a list of at most 12");
    for (const QJsonValue& t : tags.toArray())
      if (!t.isString() || t.toString().isEmpty() || t.toString().size() > 24) return exBad("tags must be 1-24 characters");
    // The note is stored trimmed; the tags are stored exactly as sent.
    const QJsonObject entry{{"tradeId", tradeId}, {"note", note.toString().trimmed()}, {"tags", tags}};
    bool replaced = false;
    // The loop stops at the first entry with this trade id.
    for (qsizetype i = 0; i < c.journal.size() && !replaced; ++i)
      if (c.journal[i].value("tradeId") == tradeId) {
        replaced = true;
        // An entry emptied of both text and tags is removed rather than kept blank.
        if (note.toString().trimmed().isEmpty() && tags.toArray().isEmpty())
          c.journal.removeAt(i);
        else
          c.journal[i] = entry;
      }
    // Clearing an unknown trade id stores nothing, yet the route still answers 201 with the empty
    // entry.
    if (!replaced && !(note.toString().trimmed().isEmpty() && tags.toArray().isEmpty())) c.journal.append(entry);
    // Answers 200 whenever an entry already existed, whether it was replaced or removed, and 201
    // otherwise.
    return DevResponse::json(replaced ? 200 : 201, QJsonObject{{"data", entry}});
  });

  // tzOffset defaults to 0 and must lie in -840..840; when queryInt yields nothing, the callers
  // reject the request.
  auto tzOf = [](const DevRequest& req) -> std::optional<int> { return req.queryInt("tzOffset", 0, -840, 840); };

  onConn("GET", "/pnl-calendar", [tzOf](const DevRequest& req, ExConnection& c) {
    // days defaults to 182 and may range from 1 to 366.
    const auto days = req.queryInt("days", 182, 1, 366);
    const auto tz = tzOf(req);
    if (!days || !tz) return exBad("days and tzOffset must be whole numbers");
    return DevResponse::data(QJsonObject{{"days", exCalendar({&c}, *days, *tz)}});
  });

  onConn("GET", "/pnl-calendar/:date", [tzOf](const DevRequest& req, ExConnection& c) {
    const auto tz = tzOf(req);
    const QString date = req.params.value("date");
    // The date must parse as ISO year-month-day text.
    if (!tz || !QDate::fromString(date, Qt::ISODate).isValid()) return exBad("Give a date as year-month-day");
    return DevResponse::data(exDayDetail({&c}, date, *tz));
  });

  // Settles each connection first so the calendar reads current figures. The pointers refer into
  // the user's connection list and are used only within the same request.
  auto allConns = [userOf](const DevRequest& req) {
    QList<const ExConnection*> out;
    for (ExConnection& c : userOf(req).connections) {
      exSettle(c);
      out.append(&c);
    }
    return out;
  };

  server.routeAuth("GET", kExBase + "/connections/pnl-calendar", [allConns, tzOf](const DevRequest& req) {
    const auto days = req.queryInt("days", 182, 1, 366);
    const auto tz = tzOf(req);
    if (!days || !tz) return exBad("days and tzOffset must be whole numbers");
    return DevResponse::data(QJsonObject{{"days", exCalendar(allConns(req), *days, *tz)}});
  });

  server.routeAuth("GET", kExBase + "/connections/pnl-calendar/:date", [allConns, tzOf](const DevRequest& req) {
    const auto tz = tzOf(req);
    const QString date = req.params.value("date");
    if (!tz || !QDate::fromString(date, Qt::ISODate).isValid()) return exBad("Give a date as year-month-day");
    return DevResponse::data(exDayDetail(allConns(req), date, *tz));
  });

  // The leaderboard: the sample traders and the demo user, each with a deterministic record.
  auto board = [srv](bool paper, int days) {
    QList<QJsonObject> rows;
    for (const DevUser& u : srv->state().users) {
      const int seed = int(qHash(u.username) % 97) + (paper ? 13 : 0);
      // Example: a seed of 60 in the real league over 30 days gives pnl (60-40)*37.5*30/30 = 750
      // and pnlPercent 15; paper rows add 13 to the seed, so one user gets different figures in
      // each league.
      const double pnl = exRound((seed - 40) * 37.5 * days / 30.0, 2);
      // The growth line wanders around a straight climb (or fall) to the window's result.
      QJsonArray growth;
      // The last point need not equal pnl: for seed 60 and pnl 750, point 13 adds
      // ((60+143)%9-4)*750*0.02 = 15, giving 765.
      for (int i = 0; i < 14; ++i)
        growth.append(exRound(pnl * (i + 1) / 14.0 + (((seed + i * 11) % 9) - 4) * std::abs(pnl) * 0.02, 2));
      // For seed 60 over 30 days, tradedDays is min(30, 5+0) = 5, profitDays 5*6/10 = 3 and
      // lossDays 2.
      const int traded = std::min(days, 5 + seed % 20);
      rows.append(QJsonObject{{"username", u.username}, {"avatar", u.avatar},          {"pnl", pnl},
                              {"pnlPercent", exRound(pnl / 50.0, 2)}, {"profitDays", traded * 6 / 10},
                              {"lossDays", traded - traded * 6 / 10}, {"tradedDays", traded}, {"growth", growth}});
    }
    // std::sort is not stable, so rows with equal pnl may come in either order; ranks are numbered
    // from 1 after sorting.
    std::sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
      return a.value("pnl").toDouble() > b.value("pnl").toDouble();
    });
    for (int i = 0; i < rows.size(); ++i) rows[i].insert("rank", i + 1);
    return rows;
  };
  // Only the exact strings "paper" and "real" pass; a missing league is refused.
  auto leagueOf = [](const DevRequest& req) -> std::optional<bool> {
    const QString league = req.query.queryItemValue("league");
    if (league != "paper" && league != "real") return std::nullopt;
    return league == "paper";
  };

  server.routeAuth("GET", kExBase + "/leaderboard", [board, leagueOf](const DevRequest& req) {
    const auto days = req.queryInt("days", 30, 1, 365);
    const auto paper = leagueOf(req);
    if (!days || !paper) return exBad("days must be 1 to 365 and league paper or real");
    QJsonArray out;
    for (const QJsonObject& o : board(*paper, *days)) out.append(o);
    return DevResponse::data(QJsonObject{{"entries", out}});
  });

  server.routeAuth("GET", kExBase + "/leaderboard/user/:username", [srv, board, leagueOf](const DevRequest& req) {
    const auto days = req.queryInt("days", 30, 1, 365);
    const auto paper = leagueOf(req);
    if (!days || !paper) return exBad("days must be 1 to 365 and league paper or real");
    const QString name = req.params.value("username");
    const DevUser* target = srv->state().userByLogin(name);
    // The login lookup's result counts only when its username equals the path text exactly.
    if (!target || target->username != name) return DevResponse::error(404, "Trader not found", "USER_NOT_FOUND");
    QJsonObject row;
    // If no row matches, row stays empty and the counts below read as 0.
    for (const QJsonObject& o : board(*paper, *days))
      if (o.value("username").toString() == name) row = o;
    int followers = 0;
    // Counts the users whose follow list holds this name.
    for (auto it = srv->state().following.begin(); it != srv->state().following.end(); ++it)
      if (it->contains(name)) ++followers;
    // One entry per day of the window. The ranking's trading days are the days that traded, its
    // wins the days in profit and its losses the days in loss, and together they add up to the
    // window's result to the cent.
    const int span = std::min(*days, 182);
    const auto whole = [&row](const char* key) { return row.value(key).toInt(); };
    // Traded days are capped at the span, which is itself at most 182 days whatever the window,
    // and wins are capped at the traded days.
    const int traded = std::min(whole("tradedDays"), span);
    const int wins = std::min(whole("profitDays"), traded);
    const int losses = traded - wins;
    const qint64 resultCents = qRound64(row.value("pnl").toDouble() * 100);
    // Wins carry the result plus a margin the losses give back, so both sides stay on their side.
    const qint64 margin = 4000LL * std::max(losses, 1);
    const qint64 winCents = wins > 0 ? std::max<qint64>(resultCents, 0) + margin : 0;
    const qint64 lossCents = resultCents - winCents;
    // Which days traded: spread through the window, nudged by the name.
    QList<int> kind(span, 0);  // 0 no trade, 1 win, -1 loss
    const uint nameSeed = qHash(name);
    for (int k = 0; k < traded; ++k) {
      // Trade k lands near k*span/traded, shifted by the name, and a taken day moves on to the
      // next free one. With span 30, traded 5 and nameSeed%3 = 1, the days are 1, 7, 13, 19 and
      // 25. When traded is 0 the loop is empty, so no modulo by zero runs.
      int at = int((qint64(k) * span / std::max(traded, 1) + nameSeed % 3) % span);
      while (kind[at] != 0) at = (at + 1) % span;
      // (7k + c) % traded is not a permutation when traded shares a factor with 7. At traded 7,
      // every k gets the same value, so all days fall on one side and the pass below must fix the
      // count.
      kind[at] = ((k * 7 + int(nameSeed % 5)) % traded) < wins ? 1 : -1;
    }
    // The sides' counts are exact whatever the spread chose.
    int shownWins = int(std::count(kind.begin(), kind.end(), 1));
    // Flips days from the start of the window until the number of winning days equals wins
    // exactly.
    for (int k = 0; k < span && shownWins != wins; ++k) {
      if (shownWins < wins && kind[k] == -1) kind[k] = 1, ++shownWins;
      else if (shownWins > wins && kind[k] == 1) kind[k] = -1, --shownWins;
    }
    // Each side's total split over its days by small weights; the last day takes the remainder.
    const auto split = [&](int side, qint64 total) {
      QList<qint64> cents(span, 0);
      qint64 weights = 0;
      for (int k = 0; k < span; ++k)
        if (kind[k] == side) weights += 1 + (nameSeed + k * 13) % 5;
      qint64 given = 0;
      int last = -1;
      for (int k = 0; k < span; ++k) {
        if (kind[k] != side) continue;
        cents[k] = total * qint64(1 + (nameSeed + k * 13) % 5) / weights;
        given += cents[k];
        last = k;
      }
      // A side with no days leaves last at -1 and returns all zeros, and it never divides by its
      // zero weight total.
      if (last >= 0) cents[last] += total - given;
      return cents;
    };
    const QList<qint64> winSplit = split(1, winCents);
    const QList<qint64> lossSplit = split(-1, lossCents);
    QJsonArray daily;
    const qint64 day = 86400000;
    for (int k = 0; k < span; ++k) {
      const qint64 cents = kind[k] == 1 ? winSplit[k] : kind[k] == -1 ? lossSplit[k] : 0;
      const int trades = kind[k] == 0 ? 0 : 1 + int((nameSeed + k) % 3);
      // The last entry is today and each earlier one is a further day back, all dated at offset 0.
      daily.append(QJsonObject{{"date", exDay(exNow() - (span - 1 - k) * day, 0)}, {"pnl", double(cents) / 100.0},
                               {"trades", trades}});
    }
    // The daily series replaces the growth line in the profile.
    row.remove("growth");
    row.insert("daily", daily);
    row.insert("followersCount", followers);
    row.insert("followingCount", srv->state().following.value(target->id).size());
    // True when the requester's own follow list holds this name.
    row.insert("isFollowing", srv->state().following.value(req.userId).contains(name));
    row.insert("isSelf", target->id == req.userId);
    row.insert("recentIdeas", srv->state().recentIdeas(target->id));
    return DevResponse::data(row);
  });

  server.routeAuth("GET", kExBase + "/connections/alert-prefs",
                   [userOf](const DevRequest& req) { return DevResponse::data(userOf(req).alertPrefs); });

  server.routeAuth("PUT", kExBase + "/connections/alert-prefs", [userOf](const DevRequest& req) {
    const QJsonObject b = req.jsonObject();
    QJsonObject& prefs = userOf(req).alertPrefs;
    // Changes go into a copy and reach prefs only after every key has passed, so one bad key
    // leaves all settings unchanged.
    QJsonObject next = prefs;
    for (const char* key : {"enabled", "positionOpen", "positionClose", "pnlMoves", "notifyEmail", "notifyTelegram",
                            "autoBreakeven"}) {
      // Keys left out keep their stored values.
      if (!b.contains(key)) continue;
      if (!b.value(key).isBool()) return exBad(QString("%1 must be true or false").arg(key));
      next.insert(key, b.value(key));
    }
    for (const char* key : {"pnlStepPct", "breakevenTriggerPct"}) {
      if (!b.contains(key)) continue;
      // The value must be a JSON number above 0 and at most 100; a quoted number such as "5" is
      // refused.
      const double v = b.value(key).toDouble(-1);
      if (!b.value(key).isDouble() || v <= 0 || v > 100) return exBad(QString("%1 must be above 0 and at most 100").arg(key));
      next.insert(key, v);
    }
    prefs = next;
    return DevResponse::data(prefs);
  });

  server.routeAuth("GET", kExBase + "/networth/history", [userOf, &server](const DevRequest& req) {
    const QString range = req.query.queryItemValue("type");
    if (!exKnownRange(range)) return exBad("type must be one of 1d, 24h, 1w, 1m, 3m, 1y, all");
    // Net worth is the on-chain wallets plus every exchange account but the paper one.
    double total = server.walletsValueUsd(req.userId);
    for (ExConnection& c : userOf(req).connections) {
      exSettle(c);
      if (!c.isPaper()) total += exTotalUsd(c);
    }
    // Unknown ranges were already refused above, so the final branch is "all", covering 730 days.
    const qint64 span = range == "24h" || range == "1d" ? 86400000LL : range == "1w" ? 7 * 86400000LL
                        : range == "1m" ? 30 * 86400000LL : range == "3m" ? 90 * 86400000LL
                        : range == "1y" ? 365 * 86400000LL : 730 * 86400000LL;
    // Snapshots come when the back end records them: unevenly spaced, with a stretch of none
    // (the recorder was down) so that candles carry their opens across the gap.
    const int points = 64;
    QJsonArray out;
    for (int i = 0; i < points; ++i) {
      const double f = double(i) / (points - 1);
      // Skips i from 27 to 34 (f between 0.42 and 0.55), leaving 56 of the 64 points, and never
      // skips the last one.
      if (i != points - 1 && f > 0.42 && f < 0.55) continue;
      // The ends carry no jitter, so the first point sits exactly one span ago and the last at
      // now. Neighbouring jitters differ by at most 0.7/63 of the span, less than the 1/63 step,
      // so the times keep increasing.
      const double jitter = i == 0 || i == points - 1 ? 0 : 0.35 * std::sin(i * 2.7) / (points - 1);
      const qint64 t = exNow() - span + qint64(span * std::clamp(f + jitter, 0.0, 1.0));
      // The last term pulls early points down by about 10% at the start: at i 0 the factor is 1 -
      // 0.1*63/64 ≈ 0.902. The final point uses the exact total.
      const double wave = 1 + 0.05 * std::sin(i * 0.45) + 0.02 * std::sin(i * 1.9) - 0.1 * (points - 1 - i) / points;
      out.append(QJsonObject{{"t", double(t)}, {"usd", exRound(i == points - 1 ? total : total * wave, 2)}});
    }
    return DevResponse::data(QJsonObject{{"syncing", false}, {"type", range}, {"points", out}});
  });
}

}  // namespace DevExchangeSim
