#include "widgets/common/closes_sent.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <algorithm>

#include "services/auth_service.h"
#include "services/number_text.h"
#include "ui/detach.h"
#include "ui/overlay_host.h"
#include "ui/server_text.h"
#include "ui/time_limit.h"
#include "widgets/common/confirm_dialog.h"

bool ClosesSent::sameSize(double a, double b) { return NumberText::sameFigure(a, b); }

QString ClosesSent::marketOf(const ExchangePosition& p) {
  return p.symbol.toUpper() + (p.isLong() ? QStringLiteral("|long") : QStringLiteral("|short"));
}

QString ClosesSent::closeSide(const ExchangePosition& p) {
  return p.isLong() ? QStringLiteral("SELL") : QStringLiteral("BUY");
}

ClosesSent::ClosesSent(QWidget* host, QString connectionId)
    : QObject(host), m_flow(new WriteFlow(host)), m_connectionId(std::move(connectionId)) {
  live().insert(this);
  connect(m_flow, &WriteFlow::changed, this, &ClosesSent::changed);
}

ClosesSent::~ClosesSent() {
  live().remove(this);
  if (m_connectionId.isEmpty()) return;
  // A close still out when its place goes is told nowhere, and a run of closes whose host goes
  // sends the rest untold: each may be carried out, so the account's other places hold it as a
  // close whose answer was lost.
  Store& s = store();
  QHash<QString, Entry> untold;
  if (m_flow)
    for (const QString& identity : m_flow->items())
      if (const auto out = s.out.constFind(identity); out != s.out.cend()) untold.insert(identity, *out);
  if (m_queuedSession == AuthService::sessionNumber())
    for (auto it = m_queued.cbegin(); it != m_queued.cend(); ++it) {
      const auto held = s.held.constFind(it.key());
      if (held != s.held.cend() && held->how == Held::Queued) untold.insert(it.key(), *it);
    }
  for (auto it = untold.cbegin(); it != untold.cend(); ++it) {
    Entry e = *it;
    e.how = Held::Lost;
    e.after = e.lastRead = s.reads;
    s.held.insert(it.key(), e);
    s.notes.insert(it.key(), kMayHaveClosed);
  }
  // Told once the host is down: the places that follow redraw outside its teardown.
  if (!untold.isEmpty())
    QMetaObject::invokeMethod(qApp, [id = m_connectionId] { tellAll(id); }, Qt::QueuedConnection);
}

QSet<ClosesSent*>& ClosesSent::live() {
  static QSet<ClosesSent*> all;
  return all;
}

QHash<QString, std::shared_ptr<ClosesSent::Store>>& ClosesSent::stores() {
  static QHash<QString, std::shared_ptr<Store>> all;
  // The positions are the signed-in user's: a session that ends, or another that starts, forgets
  // every hold of the last one.
  static const bool forgetting = [] {
    QObject::connect(&AuthService::sessionChanged(), &NotifierBase::changed, qApp, [] {
      all.clear();
      tellAll({});
    });
    return true;
  }();
  (void)forgetting;
  return all;
}

ClosesSent::Store& ClosesSent::store() const { return m_connectionId.isEmpty() ? *m_own : storeOf(m_connectionId); }

ClosesSent::Store& ClosesSent::storeOf(const QString& connectionId) {
  std::shared_ptr<Store>& s = stores()[QString::number(AuthService::sessionNumber()) + '/' + connectionId];
  if (!s) s = std::make_shared<Store>();
  return *s;
}

void ClosesSent::forgetHoldsForTests() {
  stores().clear();
  tellAll({});
}

void ClosesSent::storeChanged() {
  if (m_connectionId.isEmpty()) {
    Q_EMIT changed();
    return;
  }
  tellAll(m_connectionId);
}

void ClosesSent::tellAll(const QString& connectionId) {
  // A place that follows may build or drop places of its own meanwhile.
  QList<QPointer<ClosesSent>> told;
  for (ClosesSent* c : live())
    if (connectionId.isEmpty() || c->m_connectionId == connectionId) told << c;
  for (const QPointer<ClosesSent>& c : told)
    if (c) Q_EMIT c->changed();
}

void ClosesSent::setConnection(const QString& connectionId) {
  if (connectionId == m_connectionId) return;
  const Store own = *m_own;
  *m_own = Store();
  m_connectionId = connectionId;
  Store& s = store();
  // What it held on its own so far stays held: the account's own holds come first.
  for (auto it = own.held.cbegin(); it != own.held.cend(); ++it) {
    if (s.held.contains(it.key())) continue;
    Entry e = *it;
    e.after = e.lastRead = s.reads;
    s.held.insert(it.key(), e);
    if (own.notes.contains(it.key())) s.notes.insert(it.key(), own.notes.value(it.key()));
  }
  storeChanged();
}

bool ClosesSent::has(const ExchangePosition& p) const {
  const QHash<QString, Entry>& held = store().held;
  if (m_flow->inFlight(p.identity()) || held.contains(p.identity())) return true;
  // Another position's close that is not told yet names this one's market and side as well.
  const QString market = marketOf(p);
  return std::any_of(held.cbegin(), held.cend(),
                     [&market](const Entry& e) { return e.how != Held::Gone && e.market == market; });
}

bool ClosesSent::settling(const QString& identity) const {
  const QHash<QString, Entry>& held = store().held;
  const auto it = held.constFind(identity);
  return it != held.constEnd() && (it->how == Held::Accepted || it->how == Held::Lost);
}

bool ClosesSent::unread(const ExchangePosition& p) const {
  const QHash<QString, Entry>& held = store().held;
  const auto it = held.constFind(p.identity());
  return it != held.constEnd() && (it->how == Held::Accepted || it->how == Held::Lost) && it->unread;
}

bool ClosesSent::stillListed(const ExchangePosition& p) const {
  const QHash<QString, Entry>& held = store().held;
  const auto it = held.constFind(p.identity());
  return it != held.constEnd() && (it->how == Held::Accepted || it->how == Held::Lost) && it->stillListed;
}

bool ClosesSent::isEmpty() const { return !m_flow->isBusy() && store().held.isEmpty(); }

void ClosesSent::queue(const ExchangePosition& p) {
  Entry e;
  e.size = p.size.value_or(0);
  e.market = marketOf(p);
  Store& s = store();
  s.held.insert(p.identity(), e);
  s.notes.remove(p.identity());
  if (m_queuedSession != AuthService::sessionNumber()) m_queued.clear();
  m_queuedSession = AuthService::sessionNumber();
  m_queued.insert(p.identity(), e);
  storeChanged();
}

void ClosesSent::hold(const ExchangePosition& p, Held how) {
  Store& s = store();
  Entry e;
  e.how = how;
  e.after = s.reads;
  e.size = p.size.value_or(0);
  e.market = marketOf(p);
  e.lastRead = s.reads;
  s.held.insert(p.identity(), e);
  // Its own outcome is in: a run that ends now leaves it as held here.
  m_queued.remove(p.identity());
  if (how == Held::Lost)
    s.notes.insert(p.identity(), kMayHaveClosed);
  else
    s.notes.remove(p.identity());
  storeChanged();
}

void ClosesSent::setNote(const ExchangePosition& p, const QString& text) {
  QHash<QString, QString>& notes = store().notes;
  if (notes.value(p.identity()) == text) return;
  if (text.isEmpty())
    notes.remove(p.identity());
  else
    notes.insert(p.identity(), text);
  storeChanged();
}

QStringList ClosesSent::lines(const ExchangePosition& p) const {
  QStringList out;
  if (const QString n = note(p); !n.isEmpty()) out << n;
  if (stillListed(p)) out << kStillListed;
  if (unread(p)) out << kNotRead;
  if (!sizeKnown(p)) out << kSizeNotRead;
  return out;
}

void ClosesSent::release(const ExchangePosition& p) {
  if (store().held.remove(p.identity())) storeChanged();
}

QList<ExchangePosition> ClosesSent::readEnded(int read, const std::optional<JsonRead::Rows<ExchangePosition>>& list) {
  const auto listedIn = [&list](const QString& identity) {
    return std::find_if(list->begin(), list->end(), [&](const ExchangePosition& p) { return p.identity() == identity; });
  };
  Store& s = store();
  QHash<QString, Entry>& held = s.held;
  QHash<QString, QString>& notes = s.notes;
  QList<ExchangePosition> stillOpen;
  bool any = false;
  for (auto it = held.begin(); it != held.end();) {
    // A queued close has not been answered.
    if (it->how == Held::Queued) {
      ++it;
      continue;
    }
    if (it->how == Held::Gone) {
      // Listed again by a read that started after the one that found it gone: it is there.
      if (list && read > it->after && listedIn(it.key()) != list->end()) {
        it = held.erase(it);
        any = true;
      } else {
        ++it;
      }
      continue;
    }
    // A read older than the answer tells nothing; nor does one older than a read that has ended.
    if (read <= it->after || read < it->lastRead) {
      ++it;
      continue;
    }
    it->lastRead = read;
    if (it->unread != !list) {
      it->unread = !list;
      any = true;
    }
    // A read that failed tells nothing, however long the failures last: held on.
    if (!list) {
      ++it;
      continue;
    }
    const auto listed = listedIn(it.key());
    if (listed == list->end() && !list->whole()) {
      // Not listed, but the read left rows out: it may be one of them. Held, and said as unread.
      if (!it->unread) {
        it->unread = true;
        any = true;
      }
      ++it;
      continue;
    }
    if (listed == list->end()) {
      // Gone from the read: held until the positions shown lose it too (keepOnly), so no row of
      // older figures offers it again.
      it->how = Held::Gone;
      it->after = s.reads;
      notes.remove(it.key());
      any = true;
      ++it;
      continue;
    }
    // Another size is what the close left (or a fill added): it is open, and may be closed again.
    if (!sameSize(listed->size, std::optional<double>(it->size))) {
      stillOpen << *listed;
      notes.insert(it.key(), kStillOpen);
      it = held.erase(it);
      any = true;
      continue;
    }
    // Unchanged: the exchange may still be carrying it out, or may have dropped it; no read tells
    // which. Held, and said, until a read tells or the user asks for a second close.
    if (!it->stillListed) {
      it->stillListed = true;
      notes.remove(it.key());
      any = true;
    }
    ++it;
  }
  if (any) storeChanged();
  return stillOpen;
}

void ClosesSent::keepOnly(const QList<ExchangePosition>& shown) {
  QSet<QString> listed;
  for (const ExchangePosition& p : shown) listed.insert(p.identity());
  // Every place of the account shares the holds, and one may show positions older than the close,
  // or none yet: a close whose outcome no read has told stays held, with its lines, whatever a
  // place shows; only a read tells it (readEnded).
  Store& s = store();
  bool any = false;
  for (auto it = s.notes.begin(); it != s.notes.end();) {
    if (!listed.contains(it.key()) && !settling(it.key())) {
      it = s.notes.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  for (auto it = s.held.begin(); it != s.held.end();) {
    if (it->how == Held::Gone && !listed.contains(it.key())) {
      it = s.held.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  if (any) storeChanged();
}

void ClosesSent::checkAgain(const QString& connectionId, const ExchangePosition& p) {
  if (checking(p) || !settling(p)) return;
  if (m_check) {
    m_check();
    return;
  }
  detachTask(this, [connectionId, p](ClosesSent* closes) -> QCoro::Task<> {
    co_await ClosesSent::settle(closes, connectionId, p);
  });
}

QCoro::Task<std::optional<bool>> ClosesSent::gone(QString connectionId, ExchangePosition position) {
  const ReadPair<ExchangePositions> now = co_await ExchangeService().positions(connectionId);
  if (!now.first) co_return std::nullopt;
  for (const ExchangePosition& p : now.first->positions)
    if (p.identity() == position.identity()) {
      if (sameSize(p.size, position.size)) co_return std::nullopt;
      co_return false;
    }
  // Not listed among the rows read, with some left out: it may be one of those.
  if (!now.first->positions.whole()) co_return std::nullopt;
  co_return true;
}

QCoro::Task<std::optional<JsonRead::Rows<ExchangePosition>>> ClosesSent::settle(QPointer<ClosesSent> closes,
                                                                                QString connectionId,
                                                                                ExchangePosition position) {
  std::optional<JsonRead::Rows<ExchangePosition>> listed;
  if (!closes || !closes->settling(position)) co_return listed;
  const QString identity = position.identity();
  closes->readingFor(identity);
  auto done = qScopeGuard([closes, identity] {
    if (closes) closes->readDoneFor(identity);
  });
  const int read = closes->readStarted();
  try {
    const auto answer = co_await withinTime(ExchangeService().positions(connectionId), WriteFlow::confirmTimeLimitMs());
    if (answer && answer->first) listed = answer->first->positions;
  } catch (...) {
  }
  if (!closes) co_return listed;
  closes->readEnded(read, listed);
  co_return listed;
}

QCoro::Task<> ClosesSent::readTelling(QPointer<ClosesSent> closes, QList<ExchangePosition> positions,
                                      std::function<QCoro::Task<>()> read) {
  if (!closes) co_return;
  QStringList waiting;
  for (const ExchangePosition& p : positions) {
    if (!closes->settling(p)) continue;
    waiting << p.identity();
    closes->readingFor(p.identity());
  }
  auto done = qScopeGuard([closes, waiting] {
    if (closes)
      for (const QString& identity : waiting) closes->readDoneFor(identity);
  });
  co_await read();
}

WriteFlow::Write<std::optional<QString>> ClosesSent::closeWrite(Order order, CloseSend send) {
  const ExchangePosition p = order.position;
  const QString symbol = order.symbol.isEmpty() ? p.symbol : order.symbol;
  const QString side = order.side.isEmpty() ? closeSide(p) : order.side;
  if (!send)
    send = [](QString id, QString qty, QString sideText, QString market) {
      return ExchangeService().placeFuturesOrder(std::move(id), std::move(qty), std::move(sideText), std::move(market),
                                                 QStringLiteral("CLOSE"));
    };
  WriteFlow::Write<std::optional<QString>> w;
  w.item = p.identity();
  Entry sent;
  sent.size = p.size.value_or(0);
  sent.market = marketOf(p);
  w.send = [send, id = order.connectionId, qty = NumberText::plain(p.size.value_or(0)), side, symbol,
            identity = p.identity(), sent] {
    // What is out, should the place that sent it go before it is told (~ClosesSent).
    if (!id.isEmpty()) storeOf(id).out.insert(identity, sent);
    return send(id, qty, side, symbol);
  };
  // The close may have been carried out though no answer came: the positions read again tell.
  w.landed = [id = order.connectionId, p] { return ClosesSent::gone(id, p); };
  // A refusal is told in its code's text from the error table (ApiError) when the code is known,
  // else in the server's own words (or the order's fallback); the connection's sentence when it
  // never left.
  w.texts = {
      .done = "Closed " + isolatedRun(symbol),
      .refused = kConnectionError,
      .unknown = kMayHaveClosed,
      .notLanded = kStillOpen,
      .unreachable = kConnectionError,
  };
  w.tell = WriteFlow::Tell::Caller;
  return w;
}

QString ClosesSent::closeAgainText(const ExchangePosition& p, const QString& symbol) {
  const QString market = isolatedRun(symbol.isEmpty() ? p.symbol : symbol);
  const QString size = NumberText::plain(p.size.value_or(0));
  const QString side = p.isLong() ? QStringLiteral("long") : QStringLiteral("short");
  return "The exchange may still carry out the first close. This sends a second market close of " + size + " " +
         market + " (" + side + "); if the first goes through as well, the second can close " + size +
         " of another " + market + " " + side + " position.";
}

QCoro::Task<bool> ClosesSent::confirmCloseAgain(QWidget* context, ExchangePosition p, QString symbol) {
  std::optional<bool> answer;
  try {
    auto* dialog = new ConfirmDialog(QStringLiteral("closeAgain"), 380,
                                     {.title = QStringLiteral("Close again?"), .text = closeAgainText(p, symbol),
                                      .action = kCloseAgain},
                                     Button::Role::ClosesPosition);
    answer = co_await showAppDialog<bool>(context, dialog);
  } catch (...) {
  }
  co_return answer == true;
}

void ClosesSent::readingFor(const QString& identity) {
  if (++m_checks[identity] == 1) Q_EMIT changed();
}

void ClosesSent::readDoneFor(const QString& identity) {
  auto it = m_checks.find(identity);
  if (it != m_checks.end() && --*it <= 0) {
    m_checks.erase(it);
    Q_EMIT changed();
  }
}
