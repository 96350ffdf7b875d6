// The Markets page's watchlist: its read, and a star's change, which is a write whose answer is the
// whole watchlist.
#include <QPointer>
#include <algorithm>
#include <memory>

#include "screens/markets_screen.h"
#include "services/api_call.h"
#include "widgets/common/write_flow.h"

QCoro::Task<> MarketsScreen::_loadWatchlist(bool quiet) {
  QPointer<MarketsScreen> self(this);
  const int number = quiet ? m_watchlist.beginQuiet() : m_watchlist.begin();
  std::optional<JsonRead::Rows<MarketAsset>> list;
  try {
    list = co_await _service.listWatchlist();
  } catch (...) {
  }
  if (!self || !m_watchlist.isCurrent(number)) co_return;
  if (list)
    m_watchlist.succeed(*list);
  else if (m_watchlist.isFailed())
    m_watchlist.endQuiet();  // what the line says already stays: a doubt about a star, or the failure
  else
    m_watchlist.fail(m_watchlist.hasValue() ? kWatchlistStale : ApiCall::kUnreachable);
  _applyWatchlist();
}

std::optional<QSet<QString>> MarketsScreen::watchIds() const {
  const QList<MarketAsset>* list = m_watchlist.lastValue();
  if (!list) return std::nullopt;
  QSet<QString> ids;
  for (const MarketAsset& a : *list) ids.insert(a.id);
  return ids;
}

void MarketsScreen::_applyWatchlist() {
  if (_watchOnly && watchAssets().isEmpty()) _watchOnly = false;
  render();
}

namespace {
// A star's change. Any answer but the watchlist may hide a change that landed, so it goes to the
// watchlist read again like a lost one: the change repeats safely, so reading it costs nothing.
QCoro::Task<std::optional<QList<MarketAsset>>> changeWatch(QString assetId, bool remove) {
  std::optional<QList<MarketAsset>> list =
      co_await (remove ? MarketService().removeWatchlist(assetId) : MarketService().addWatchlist(assetId));
  if (!list) throw ReplyParseError("no watchlist in the answer");
  co_return list;
}

// Whether a watchlist read shows the star moved; nothing when it cannot tell.
std::optional<bool> starMoved(const JsonRead::Rows<MarketAsset>& list, const QString& assetId, bool wasWatched) {
  const bool listed = std::any_of(list.begin(), list.end(), [&](const MarketAsset& a) { return a.id == assetId; });
  // Not among the stars read, with some left out: it may be one of those.
  if (!listed && !list.whole()) return std::nullopt;
  return listed != wasWatched;
}

// Whether the watchlist read again shows the star moved (seen takes the list); nothing when it
// cannot be read.
QCoro::Task<std::optional<bool>> watchMoved(QString assetId, bool wasWatched,
                                            std::shared_ptr<std::optional<QList<MarketAsset>>> seen) {
  const std::optional<JsonRead::Rows<MarketAsset>> now = co_await MarketService().listWatchlist();
  if (!now) co_return std::nullopt;
  *seen = now;
  co_return starMoved(*now, assetId, wasWatched);
}
}  // namespace

QCoro::Task<> MarketsScreen::_toggleWatch(MarketAsset asset) {
  // One change per star: a second press while one is out (a double-click) sends nothing, since it
  // would send the opposite change against a star that has not moved yet.
  if (m_watchWrites->inFlight(asset.id)) co_return;
  QPointer<MarketsScreen> self(this);
  const int change = m_watchlist.beginWrite();
  const std::optional<QSet<QString>> ids = watchIds();
  const bool watched = ids && ids->contains(asset.id);
  auto seen = std::make_shared<std::optional<QList<MarketAsset>>>();
  WriteFlow::Write<std::optional<QList<MarketAsset>>> w;
  w.item = asset.id;
  w.send = [id = asset.id, watched] { return changeWatch(id, watched); };
  w.landed = [id = asset.id, watched, seen] { return watchMoved(id, watched, seen); };
  // The page's own watchlist read (its poll) tells a change held in doubt, with nothing read for it.
  w.shownByRead = [self, id = asset.id, watched]() -> std::optional<bool> {
    const JsonRead::Rows<MarketAsset>* list = self ? self->m_watchlist.value() : nullptr;
    return list ? starMoved(*list, id, watched) : std::nullopt;
  };
  w.texts = {
      .refused = QStringLiteral("Could not update your watchlist"),
      .unknown = kWatchMayHaveChanged,
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_watchWrites->run(std::move(w));
  if (!self || !ended) co_return;
  // The answer, or the list read again, is the server's whole watchlist; an older change answering
  // late must not undo a newer one.
  const std::optional<QList<MarketAsset>> list = ended->answer ? *ended->answer : *seen;
  if (list && m_watchlist.succeedWrite(change, *list)) _applyWatchlist();
  if (ended->outcome == WriteFlow::Outcome::Unknown) {
    // The change may have landed: the stars shown may be from before it until the watchlist, read
    // again now, answers. Asked after the change ended, that read is newer than it.
    _snack(ended->text);
    m_watchlist.fail(ended->text);
    _loadWatchlist(true);
  } else if (!ended->done()) {
    _snack(ended->text, true);
  }
}
