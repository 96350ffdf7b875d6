/*
 * Seeds the dev server's state with sample product ideas and answers a user's recent ideas as
 * JSON. seedIdeas turns each row of a fixed table into a DevIdea in s.ideas, dates it back from
 * the current UTC time and gives it votes from a fixed voter list that leaves out the author. A
 * row with a screenshot seed also gets a PNG chart, registered in s.files under a token that the
 * idea keeps; sampleChart draws that chart as raw RGB bytes, and rgbPng encodes them. recentIdeas
 * reads back the ideas that seedIdeas appended.
 */
#include <QtMath>
#include <algorithm>

#include "dev_qr.h"
#include "dev_state.h"

namespace {
// A colour whose channels each need to fit in 0..255, since put stores every channel as one byte.
struct Rgb {
  int r, g, b;
};

// A picture of a price chart for a sample idea: a dark ground, a faint grid and a line in the
// idea's colour, so that each screenshot looks different.
QByteArray sampleChart(int seed, Rgb line) {
  constexpr int w = 480;
  constexpr int h = 270;
  // Row-major RGB with three bytes per pixel: 480 × 270 × 3 = 388,800 bytes, all zero to start.
  QByteArray px(w * h * 3, '\0');
  auto put = [&](int x, int y, Rgb c) {
    // Points off the image are dropped, so the line's extra rows at y−1 and y+1 can fall past an
    // edge without writing outside the buffer.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    char* p = px.data() + (y * w + x) * 3;
    p[0] = char(c.r);
    p[1] = char(c.g);
    p[2] = char(c.b);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Grid lines fall every 60 px across and every 45 px down, at x = 0..420 and y = 0..225.
      const bool grid = x % 60 == 0 || y % 45 == 0;
      // The ground lightens one step every 30 rows, from 18 on the top row to 26 on the bottom row
      // (18 + 269 / 30).
      const int shade = 18 + y / 30;
      put(x, y, grid ? Rgb{40, 46, 56} : Rgb{shade, shade + 4, shade + 12});
    }
  int lastY = -1;
  for (int x = 0; x < w; ++x) {
    const double t = x / double(w);
    // Two sines shifted by the seed, plus a slope whose sign follows the seed's parity. An odd
    // seed adds −0.1 at the left edge and +0.1 at the right, so its line rises across the picture,
    // because y = h·(1 − v) puts a larger v higher up.
    const double v = 0.5 + 0.25 * std::sin(t * 6.3 + seed) + 0.12 * std::sin(t * 23.0 + seed * 2.1) +
                     (seed % 2 ? 0.2 : -0.2) * (t - 0.5);
    const int y = int(h * (1.0 - v));
    // Fills from the previous column's y to this one, so a steep move draws an unbroken run
    // instead of two separate dots. The first column has no previous y and draws a single point.
    const int from = lastY < 0 ? y : std::min(y, lastY);
    const int to = lastY < 0 ? y : std::max(y, lastY);
    for (int yy = from; yy <= to; ++yy)
      for (int d = -1; d <= 1; ++d) put(x, yy + d, line);
    lastY = y;
  }
  return rgbPng(px, w, h);
}

struct SampleIdea {
  const char* userId;
  const char* title;
  const char* description;
  const char* category;
  const char* status;
  const char* asset;
  double hoursAgo;
  int screenshot;  // 0: none, else the chart's seed
  int up;          // how many of the voters up-vote, counted from the start of the list
  int down;        // how many of the rest down-vote
};
}  // namespace

// Ids follow table order, and all ten screenshot seeds (1..10) differ, so each image token maps to
// its own file.
void DevState::seedIdeas(DevState& s) {
  const SampleIdea samples[] = {
      {"u-nova", "Dark mode for the trade panel", "The order ticket stays bright at night. Follow the app theme there too.",
       "improvement", "done", "", 2400, 1, 5, 0},
      {"u-kian", "Trailing stop on futures", "Let a stop follow the price by a percentage, so winners run without babysitting.",
       "feature", "in_progress", "BTC", 310, 2, 5, 1},
      {"u-mira", "One-tap close on scalps", "Closing a position takes three taps. A single confirm would save seconds that matter.",
       "feature", "planned", "ETH", 96, 0, 4, 1},
      {"u-orbit", "Macro calendar in the dashboard", "Show CPI, FOMC and payrolls dates next to the net worth chart.",
       "feature", "open", "", 52, 3, 3, 2},
      {"u-tara", "Recurring buys for DCA", "Buy a fixed amount every week without opening the app.", "feature",
       "planned", "BTC", 720, 4, 6, 0},
      {"u-demo", "Alerts when funding flips", "Tell me when funding on a pair I hold turns negative.", "feature", "open",
       "SOL", 30, 5, 2, 1},
      {"u-nova", "Chart crosshair shows volume", "Hovering the chart should show the candle's volume, not just the price.",
       "improvement", "open", "", 8, 0, 2, 0},
      {"u-kian", "Leaderboard by win rate", "Ranking by profit favours big accounts. A win-rate view would be fairer.",
       "feature", "declined", "", 1900, 0, 1, 4},
      {"u-mira", "Order book jumps when scrolling", "The book re-sorts while I scroll it and the row under my pointer moves.",
       "bug", "in_progress", "ETH", 20, 6, 3, 0},
      {"u-orbit", "Export journal to spreadsheet", "I review trades on the weekend; an export of journal notes with tags would help.",
       "feature", "done", "", 4000, 0, 4, 0},
      {"u-tara", "Show average entry in holdings", "Holdings show the value but not what I paid on average.", "improvement",
       "open", "ADA", 3, 0, 0, 0},
      {"u-demo", "Paper account reset keeps history", "Resetting the paper account wipes my practice trades; keep them as a separate run.",
       "improvement", "planned", "", 160, 0, 3, 1},
      {"u-nova", "Signal confidence explained", "A short note on why a signal scored 80 % would build trust.", "improvement",
       "open", "BNB", 75, 7, 2, 2},
      {"u-kian", "Sparkline colours ignore theme", "In the light theme the sparklines are hard to see on white.", "bug",
       "done", "", 9000, 0, 3, 0},
      {"u-mira", "Hotkeys for buy and sell", "Keyboard shortcuts for the ticket: B for buy, S for sell, Enter to confirm.",
       "feature", "open", "", 1.5, 0, 1, 0},
      {"u-orbit", "Stablecoin depeg warning", "Warn when a stablecoin I hold trades below 0.99.", "feature", "open",
       "USDT", 200, 8, 4, 0},
      {"u-tara", "Goal planner in toman", "Let me set the monthly goal in toman rather than dollars.", "improvement",
       "open", "", 410, 0, 2, 1},
      {"u-demo", "Copy trading pause reason", "When a copy pauses itself, say why on the copy trading screen.",
       "improvement", "in_progress", "", 55, 0, 2, 0},
      {"u-nova", "Multiple take-profit targets", "Split a position into three take-profits with their own sizes.",
       "feature", "planned", "XRP", 1100, 9, 5, 0},
      {"u-kian", "Wallet labels", "Name my on-chain wallets so I know which is the cold one.", "feature", "done", "",
       6000, 0, 3, 1},
      {"u-mira", "Idea search misses coin tags", "Searching for a coin should find ideas tagged with it.", "bug",
       "open", "DOGE", 0.2, 0, 0, 0},
      {"u-orbit", "Weekly recap by e-mail", "A short summary of the week's trades every Monday.", "feature",
       "declined", "", 3000, 0, 1, 3},
      {"u-tara", "Fear and greed history", "Show the index over the last year, not just today.", "feature", "open",
       "", 140, 10, 3, 1},
      {"u-demo", "Fee totals per month", "Show how much I paid in fees each month across exchanges.", "feature",
       "open", "", 12, 0, 1, 0},
  };
  const QStringList voters = {"u-nova", "u-kian", "u-mira", "u-orbit", "u-tara", "u-demo", "u-demo2fa"};
  // A seed picks its colour by seed % 4, so seeds 4 and 8 share the first colour.
  const Rgb colours[] = {{108, 99, 255}, {0, 229, 160}, {255, 176, 32}, {255, 92, 92}};
  // Ages count back from the start of the run, so the board reads as recent in every run.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  int n = 0;
  for (const SampleIdea& sample : samples) {
    DevIdea idea;
    // Zero-padded to two digits, so the 24 rows get idea-01 through idea-24.
    idea.id = QString("idea-%1").arg(++n, 2, 10, QChar('0'));
    idea.userId = sample.userId;
    idea.title = sample.title;
    idea.description = sample.description;
    idea.category = sample.category;
    idea.status = sample.status;
    idea.assetSymbol = sample.asset;
    // Fractional hours are allowed: 0.2 h is 720 s, and the product is truncated to whole seconds.
    idea.createdAt = now.addSecs(-qint64(sample.hoursAgo * 3600));
    if (sample.screenshot > 0) {
      idea.imageToken = QString("idea-shot-%1").arg(sample.screenshot);
      s.files.insert(idea.imageToken, DevFile{idea.userId, idea.imageToken + ".png", "image/png",
                                              drawnOnce("idea-chart-" + QString::number(sample.screenshot), [&] {
                                                return sampleChart(sample.screenshot, colours[sample.screenshot % 4]);
                                              })});
    }
    // The author's own vote is never counted; the rest vote from the start of the list.
    QStringList others = voters;
    // Up-voters take the first `up` names of what remains and down-voters take the next `down`.
    // For u-kian with 5 and 1, the six others are nova, mira, orbit, tara, demo and demo2fa: the
    // first five vote up and demo2fa votes down. mid stops at the list's end, so at most six
    // people vote on any idea.
    others.removeAll(idea.userId);
    idea.upvoters = others.mid(0, sample.up);
    idea.downvoters = others.mid(sample.up, sample.down);
    s.ideas.append(idea);
  }
}

// Only the given user's ideas, newest first, at most max of them. stable_sort keeps table order
// among ideas with equal creation times.
QJsonArray DevState::recentIdeas(const QString& userId, int max) const {
  QList<const DevIdea*> mine;
  for (const DevIdea& i : ideas)
    if (i.userId == userId) mine.append(&i);
  std::stable_sort(mine.begin(), mine.end(),
                   [](const DevIdea* a, const DevIdea* b) { return a->createdAt > b->createdAt; });
  QJsonArray out;
  for (const DevIdea* i : mine.mid(0, max)) {
    QJsonObject o{{"id", i->id},
                  {"title", i->title},
                  {"category", i->category},
                  {"upvotes", int(i->upvoters.size())},
                  {"downvotes", int(i->downvoters.size())},
                  {"createdAt", i->createdAt.toString(Qt::ISODateWithMs)}};
    // An idea without an asset has no assetSymbol key at all, rather than an empty string.
    if (!i->assetSymbol.isEmpty()) o.insert("assetSymbol", i->assetSymbol);
    out.append(o);
  }
  return out;
}
