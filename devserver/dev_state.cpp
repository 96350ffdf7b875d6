#include "dev_state.h"

#include <QJsonValue>

QJsonObject DevUser::profileJson() const {
  return QJsonObject{
      {"id", id},
      {"username", username},
      {"email", email},
      {"firstName", firstName},
      {"lastName", lastName},
      {"emailVerified", emailVerified},
      {"avatar", avatar.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(avatar)},
  };
}

namespace {

// The account's history around the demo user: traders to follow, sign-ins, other devices and a
// referral code. Times count back from the start of the run so the lists read as recent.
void seedAccount(DevState& s) {
  struct Trader {
    const char* id;
    const char* username;
    const char* first;
    const char* last;
  };
  const Trader traders[] = {
      {"u-nova", "nova_quant", "Nova", "Rahimi"},   {"u-kian", "kian_swing", "Kian", "Farahani"},
      {"u-mira", "mira_scalps", "Mira", "Tehrani"}, {"u-orbit", "orbit_macro", "Omid", "Sadeghi"},
      {"u-tara", "tara_dca", "Tara", "Moradi"},
  };
  for (const Trader& t : traders) {
    DevUser u;
    u.id = t.id;
    u.username = t.username;
    u.email = QString("%1@tavlen.dev").arg(t.username);
    u.password = "trader1234";
    u.firstName = t.first;
    u.lastName = t.last;
    u.emailVerified = true;
    s.users.append(u);
  }
  s.following.insert("u-demo", {"nova_quant", "mira_scalps", "tara_dca"});
  s.following.insert("u-demo2fa", {"kian_swing", "orbit_macro"});
  s.referrals.insert("u-demo", DevReferral{"DARA-7K2Q", 3, false, 1});
  // The second account has its Telegram and WhatsApp linked already, so the linked dialogs can be
  // tried without linking first.
  s.telegram.insert("u-demo2fa", DevMessengerLink{true, "kian_swing", {}, 0, QDateTime::currentDateTimeUtc().addDays(-12)});
  s.whatsapp.insert("u-demo2fa", DevMessengerLink{true, "+44 7700 900456", {}, 0, QDateTime::currentDateTimeUtc().addDays(-12)});

  const QDateTime start = QDateTime::currentDateTimeUtc();
  const QDateTime now = start.addSecs(-(start.time().second()));

  // 46 attempts, every 11 hours, from three places; every seventh one a mistyped password.
  const char* places[][2] = {
      {"185.143.232.17", "Tavlen Desktop/1.0 (Windows 11; x64)"},
      {"5.160.44.201", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) Mobile/15E148"},
      {"91.98.12.240", "Tavlen Desktop/1.0 (Linux; Debian 12)"},
  };
  QList<DevLoginLog> logs;
  for (int i = 0; i < 46; ++i) {
    const auto& place = places[(i / 4) % 3];
    logs.append(DevLoginLog{now.addSecs(-qint64(i) * 11 * 3600 - 7 * 60), i % 7 != 3, place[0], place[1]});
  }
  // What the back end records when it knows less: an attempt whose time was not kept, one from a
  // client that sent neither address nor user agent, and a failed one from last year.
  logs.insert(5, DevLoginLog{QDateTime(), true, "185.143.232.17", "Tavlen Desktop/1.0 (Windows 11; x64)"});
  logs.insert(12, DevLoginLog{now.addSecs(-5 * 24 * 3600 - 3 * 3600), false, QString(), QString()});
  logs.append(DevLoginLog{now.addYears(-1).addDays(-16), false, "46.100.7.33", "Mozilla/5.0 (X11; Linux x86_64)"});
  s.loginLogs.insert("u-demo", logs);

  DevSession windows;
  windows.id = "7d1c2a4e-5b8f-4c3d-9e21-0a6b3f5c8d10";
  windows.userId = "u-demo";
  windows.createdAt = now.addDays(-9);
  windows.ipAddress = "185.143.232.17";
  windows.deviceInfo = "Windows 11 · Tavlen Desktop";
  // Not seen since it signed in: the back end sends no "lastActiveAt".
  DevSession phone;
  phone.id = "c4f0e8b2-91a7-4d6e-8b53-2f7e1d9a6c44";
  phone.userId = "u-demo";
  phone.createdAt = now.addDays(-23);
  phone.ipAddress = "5.160.44.201";
  // A client that did not describe itself: no device text.
  phone.lastActiveAt = now.addDays(-3);
  s.deviceSessions.insert(windows.id, windows);
  s.deviceSessions.insert(phone.id, phone);
}

// The demo user's inbox: position alerts, fills and account notices, the newest four unread; 72 items.
void seedNotifications(DevState& s) {
  struct Item {
    const char* type;
    const char* title;
    const char* body;
    int minutesAgo;
    bool read;
  };
  const Item items[] = {
      {"warning", "BTC/USDT near liquidation", "Your 5x long on BTC/USDT is 4.8% from its liquidation price.", 6, false},
      {"success", "Take-profit filled", "ETH/USDT take-profit 1 filled at 3,412.50 (+2.1R).", 42, false},
      {"info", "New signal: SOL/USDT", "Breakout long on the 4h timeframe, confidence 78%.", 95, false},
      {"error", "Order rejected", "Your limit sell for 0.5 BNB was rejected: insufficient balance.", 180, false},
      {"success", "Deposit received", "250 USDT arrived in your paper wallet.", 60 * 7, true},
      {"info", "New sign-in", "A new sign-in to your account from Windows 11 · Tavlen Desktop.", 60 * 20, true},
      {"warning", "Stop-loss moved to break-even", "The break-even rule moved your XRP/USDT stop to 0.6120.", 60 * 27, true},
      {"success", "Weekly goal reached", "You reached 104% of this month's investing goal.", 60 * 50, true},
      {"info", "Price alert: ETH above 3,400", "ETH crossed 3,400.00 (you asked to be told above 3,400).", 60 * 75, true},
      {"info", "Welcome to Tavlen", "Connect an exchange account or add a wallet to get started.", 60 * 24 * 9, true},
  };
  const QDateTime start = QDateTime::currentDateTimeUtc();
  const QDateTime now = start.addSecs(-(start.time().second()));
  QList<DevNotification> inbox;
  int n = 0;
  for (const Item& i : items) {
    inbox.append(DevNotification{QString("6650f1c2a9e4b7%1").arg(++n, 10, 10, QChar('0')), i.title, i.body, i.type,
                                 i.read, now.addSecs(-qint64(i.minutesAgo) * 60)});
  }
  // Older, read history so the inbox pages past three pages: a rotating run of the four kinds, a
  // day apart, then one from last year and one whose time was never recorded.
  struct Older {
    const char* type;
    const char* title;
    const char* body;
  };
  const Older older[] = {
      {"success", "Take-profit filled", "SOL/USDT take-profit filled at 148.20."},
      {"info", "Funding paid", "Your BTC/USDT perpetual paid 0.42 USDT in funding."},
      {"warning", "Margin ratio above 60%", "Your ETH/USDT position uses 61% of its margin."},
      {"error", "Withdrawal failed", "The withdrawal of 40 USDT could not be sent. Nothing left your account."},
  };
  const int olderCount = 60;
  for (int k = 0; k < olderCount; ++k) {
    const Older& o = older[k % 4];
    inbox.append(DevNotification{QString("6650f1c2a9e4b7%1").arg(++n, 10, 10, QChar('0')), o.title, o.body, o.type,
                                 true, now.addDays(-(10 + k))});
  }
  inbox.append(DevNotification{QString("6650f1c2a9e4b7%1").arg(++n, 10, 10, QChar('0')), "Year in review ready",
                               "Your trading year in review is ready to read.", "info", true,
                               now.addYears(-1).addDays(-20)});
  inbox.append(DevNotification{QString("6650f1c2a9e4b7%1").arg(++n, 10, 10, QChar('0')), "Account created",
                               "Welcome aboard. This notice predates recorded times.", "success", true, QDateTime()});
  s.notifications.insert("u-demo", inbox);
}

// The demo user's tickets: one in each status, a long conversation and one without messages,
// plus another user's ticket that the demo user may not read.
void seedTickets(DevState& s) {
  const QDateTime start = QDateTime::currentDateTimeUtc();
  const QDateTime now = start.addSecs(-(start.time().second()));
  auto ticket = [&](int n, const char* user, const char* name, const char* subject, const char* category,
                    const char* status) {
    DevTicket t;
    t.id = QString("6651a0d4c3b2e1%1").arg(n, 10, 10, QChar('0'));
    t.userId = user;
    t.username = name;
    t.subject = subject;
    t.category = category;
    t.status = status;
    return t;
  };
  auto say = [](DevTicket& t, const char* sender, const QString& body, const QDateTime& at) {
    const bool support = QLatin1String(sender) == QLatin1String("support");
    t.messages.append(DevTicketMessage{sender, support ? "Mina" : "Dara", body, at});
    t.lastMessageAt = at;
  };

  DevTicket withdrawal = ticket(1, "u-demo", "demo", "Withdrawal stuck in pending", "billing", "answered");
  say(withdrawal, "user", "My USDT withdrawal has been pending for two hours.", now.addSecs(-3 * 3600));
  say(withdrawal, "support", "Thanks for the details. The network is congested; it should clear within the hour.",
      now.addSecs(-2 * 3600));

  DevTicket keys = ticket(2, "u-demo", "demo", "Exchange API key rejected", "exchange", "open");
  for (int i = 0; i < 40; ++i) {
    const bool mine = i % 2 == 0;
    say(keys, mine ? "user" : "support",
        mine ? QString("Still failing after attempt %1: the key is refused with \"invalid signature\".").arg(i / 2 + 1)
             : QString("Please check that the key's IP allow-list includes our address (step %1).").arg(i / 2 + 1),
        now.addSecs(-qint64(2 * 24 * 3600) + qint64(i) * 15 * 60));
  }

  DevTicket twoFactor = ticket(3, "u-demo", "demo", "Lost my two-factor device", "account", "closed");
  say(twoFactor, "user", "I changed phones and lost my authenticator.", now.addDays(-12));
  say(twoFactor, "support", "Your backup codes still work; use one to sign in and set up the new phone.",
      now.addDays(-11));

  DevTicket empty = ticket(4, "u-demo", "demo", "Question about the Pro plan", "general", "open");

  DevTicket other = ticket(5, "u-demo2fa", "demo2fa", "Someone else's ticket", "technical", "open");
  say(other, "user", "Charts do not load.", now.addDays(-1));

  s.tickets = {keys, withdrawal, empty, twoFactor, other};
}

}  // namespace

DevState DevState::seeded() {
  DevState s;
  DevUser demo;
  demo.id = "u-demo";
  demo.username = "demo";
  demo.email = "demo@tavlen.dev";
  demo.password = "demo1234";
  demo.firstName = "Dara";
  demo.lastName = "Niknam";
  demo.emailVerified = true;
  s.users.append(demo);
  // The same account with the second factor switched on; see kDevTwoFactorCode.
  DevUser demo2fa;
  demo2fa.id = "u-demo2fa";
  demo2fa.username = "demo2fa";
  demo2fa.email = "demo2fa@tavlen.dev";
  demo2fa.password = "demo1234";
  demo2fa.firstName = "Sara";
  demo2fa.lastName = "Karimi";
  demo2fa.emailVerified = true;
  demo2fa.twoFactorEnabled = true;
  demo2fa.backupCodes = {"4F7K-9Q2M", "B8D3-L6XR", "T2HV-7N5P", "W9CJ-3E8Z"};
  s.users.append(demo2fa);
  seedAccount(s);
  seedNotifications(s);
  seedTickets(s);
  seedIdeas(s);
  return s;
}

DevUser* DevState::user(const QString& id) {
  for (DevUser& u : users)
    if (u.id == id) return &u;
  return nullptr;
}

DevUser* DevState::userByLogin(const QString& login) {
  for (DevUser& u : users)
    if (u.username == login || u.email.compare(login, Qt::CaseInsensitive) == 0) return &u;
  return nullptr;
}
