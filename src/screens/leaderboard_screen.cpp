/*
 * Builds and runs the leaderboard tab: a header with 7D/30D/90D chips, a row of Live and Paper
 * chips, and a scrolling column of painted trader rows. A load captures the window, league and
 * read number from m_board, awaits ExchangeService, and applies the answer only if all three are
 * still current; render then updates the header and chips, the quiet, left-out and empty lines,
 * the rows and the load pane from m_board. A switch of window or league first forgets m_board so
 * the rows are cleared and the next ranking replays its entrance, while timer reloads and quiet
 * refreshes update the existing rows in place. Each LeaderboardRow paints everything but its
 * avatar widget, and it works out where the sparkline goes from the widths of its own result
 * texts.
 */
#include "screens/leaderboard_screen.h"

#include <QKeyEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "ui/shown_timer.h"
#include "screens/trader_profile_screen.h"
#include "services/currency.h"
#include "services/number_text.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/spinner.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page_column.h"
#include "widgets/common/page_header.h"
#include "widgets/common/profile_avatar.h"
#include "widgets/common/surface_card.h"
#include "ui/server_text.h"

namespace {
// Row geometry shared by the constructor, the avatar placement and the painting: rank column and
// avatar size in pixels.
constexpr int kBoardRowHeight = 68;
constexpr int kBoardRankWidth = 56;
constexpr double kBoardAvatar = 36;
const QString kBoardFailed = QStringLiteral("Could not load the leaderboard.");

// Medal colours for ranks 1 to 3; medalInk compares against these exact values to pick the
// light-theme text shade.
const QColor kGold(0xFFFFC94Du);
const QColor kSilver(0xFFB8C4D0u);
const QColor kBronze(0xFFCD8A4Eu);

// The window chips sit in one rounded frame.
class BoardWindowFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Paints only the card background; the chips laid out inside it draw themselves on top.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    SurfaceCard::paintCard(p, this, 9, 0.08);
  }
};

// The look of the Live and Paper chips: the selected one is tinted with the accent colour, the
// other stays on the surface colour with muted text.
ChipStyle boardLeagueStyle() {
  ChipStyle s;
  s.radius = 10;
  s.fontPx = 13;
  s.height = 36;
  s.padX = 14;
  s.iconPx = 16;
  s.wholePixelText = true;
  s.selected = {[](const AppColors& c) { return c.text(); },
                [](const AppColors&) { return AppColors::withAlpha(AppColors::accent(), 0.12); },
                [](const AppColors&) { return AppColors::accent(); }, QFont::Bold,
                [](const AppColors&) { return AppColors::accent(); }};
  s.normal = {[](const AppColors& c) { return c.text(0.6); }, [](const AppColors& c) { return c.surface(); },
              [](const AppColors& c) { return c.text(0.08); }, QFont::Normal};
  return s;
}
}  // namespace

// ---- the growth line

QList<QPointF> GrowthSparklinePainter::points(const QList<double>& series, double width, double height) {
  QList<QPointF> out;
  // An empty series gives no points, and paint then draws nothing.
  if (series.isEmpty()) return out;
  const auto [lo, hi] = std::minmax_element(series.begin(), series.end());
  const double range = *hi - *lo;
  const qsizetype n = series.size();
  for (qsizetype i = 0; i < n; ++i) {
    // A flat series (range 0) would divide by zero, so every point goes to mid-height instead.
    const double t = range == 0 ? 0.5 : (series[i] - *lo) / range;
    const double x = n > 1 ? double(i) / double(n - 1) * width : 0;
    // Y runs down, so the highest value lands 2 px from the top. For the series 1, 3, 5 in a
    // 100×30 box, t is 0, 0.5 and 1, x is 0, 50 and 100, and y is 28, 15 and 2.
    out.append(QPointF(x, height - t * (height - 4) - 2));
  }
  return out;
}

QColor GrowthSparklinePainter::colorFor(const QList<double>& series) {
  // An empty series counts as up, as does one that ends exactly where it started.
  return series.isEmpty() || series.last() >= series.first() ? AppColors::up() : AppColors::down();
}

void GrowthSparklinePainter::paint(QPainter& p, const QRectF& box, const QList<double>& series, const QColor& color) {
  const QList<QPointF> pts = points(series, box.width(), box.height());
  // A single value yields one point at x 0, and no line can be drawn from it.
  if (pts.size() < 2) return;
  QPainterPath path(pts.first() + box.topLeft());
  for (qsizetype i = 1; i < pts.size(); ++i) path.lineTo(pts[i] + box.topLeft());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(AppColors::withAlpha(color, 0.9), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  p.restore();
}

// ---- a row

LeaderboardRow::LeaderboardRow(const LeaderboardEntry& entry, QWidget* parent) : Pressable(parent) {
  setObjectName("leaderboardRow");
  setFocusPolicy(Qt::TabFocus);
  setFixedHeight(kBoardRowHeight);
  setEntry(entry);
}

void LeaderboardRow::setEntry(const LeaderboardEntry& entry) {
  // The avatar widget is rebuilt only the first time or when the picture or name changes; a reload
  // with the same trader keeps the existing one.
  const bool newAvatar = !m_avatar || entry.avatar != m_entry.avatar || entry.username != m_entry.username;
  m_entry = entry;
  setAccessibleName(isolatedRun(entry.username));
  if (newAvatar) {
    delete m_avatar;
    m_avatar = new TraderAvatar(entry.username, entry.avatar, kBoardAvatar, this);
    // Clicks pass through the avatar, so a press on it still reaches the row's Pressable handling.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->show();
    placeAvatar();
  }
  update();
}

bool LeaderboardRow::isCompact() const { return PageHeader::narrowWindow(this); }

int LeaderboardRow::pad() const { return isCompact() ? 10 : 14; }

std::optional<QColor> LeaderboardRow::medalColor(qint64 rank) {
  // Anything above 3 gets no medal; 1 and 2 are gold and silver, and any other rank of 3 or less
  // falls through to bronze.
  if (rank > 3) return std::nullopt;
  if (rank == 1) return kGold;
  if (rank == 2) return kSilver;
  return kBronze;
}

QString LeaderboardRow::pnlText(const LeaderboardEntry& e) {
  if (!e.pnl) return NumberText::kNoFigure;
  // The sign is written by hand and the magnitude formatted, so -3 becomes "-$3.00" and never
  // "$-3.00".
  return (*e.pnl >= 0 ? "+$" : "-$") + Currency::group(NumberText::fixed(std::abs(*e.pnl), 2));
}

QString LeaderboardRow::percentText(const LeaderboardEntry& e) {
  if (!e.pnlPercent) return NumberText::kNoFigure;
  // The result's sign is the P&L's; without one read, the percentage keeps its own.
  const bool gain = e.pnl ? *e.pnl >= 0 : *e.pnlPercent >= 0;
  return (gain ? "+" : "-") + Currency::group(NumberText::fixed(std::abs(*e.pnlPercent), 2)) + "%";
}

// The medal colours are too light for text on the light theme's white cards: there the rank is
// written in a darker shade of the same hue (the border keeps the medal's own colour).
QColor LeaderboardRow::medalInk(const AppColors& c, const QColor& medal) {
  if (c.isDark) return medal;
  if (medal == kGold) return QColor(0xFF8A6500u);
  if (medal == kSilver) return QColor(0xFF5B6672u);
  return QColor(0xFF8A4E1Cu);
}

std::optional<QColor> LeaderboardRow::resultColor(const LeaderboardEntry& e) {
  if (!e.pnl) return std::nullopt;
  return *e.pnl >= 0 ? AppColors::up() : AppColors::down();
}

QString LeaderboardRow::daysText(const LeaderboardEntry& e) {
  return QString("%1W · %2L · %3 days").arg(e.profitDays).arg(e.lossDays).arg(e.tradedDays);
}

QRectF LeaderboardRow::sparklineRect() const {
  if (m_entry.growth.size() < 2) return {};
  // Fewer than two points draws no line, so the rect is empty and paintEvent gives the name the
  // space instead.
  const double w = isCompact() ? 58 : 82;
  // Right of the name, left of the result column (which is sized by its texts).
  const QFont big = Fonts::ui(isCompact() ? 13 : 15, QFont::Bold);
  const QFont small = Fonts::ui(11.5);
  const double result = std::max(QFontMetricsF(big).horizontalAdvance(pnlText(m_entry)),
                                 QFontMetricsF(small).horizontalAdvance(percentText(m_entry)));
  // Works leftwards from the right edge past the padding, the 20 px chevron, an 8 px gap, the
  // wider of the two result texts and a 12 px gap. At width 480, pad 14 and a 70 px result, right
  // is 356 and the 82 px box starts at 274.
  const double right = width() - pad() - 20 - 8 - result - 12;
  // The box is 30 px tall and centred vertically: at the fixed 68 px height its top is 19.
  return QRectF(right - w, (height() - 30) / 2.0, w, 30);
}

QSize LeaderboardRow::sizeHint() const { return {480, kBoardRowHeight}; }

void LeaderboardRow::keyPressEvent(QKeyEvent* e) {
  const bool press = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  // std::exchange clears the hold on any key, but only Space, Return or Enter is swallowed. That
  // makes exactly one activation key press after a focus move a no-op.
  if (std::exchange(m_holdPress, false) && press) {
    e->accept();
    return;
  }
  Pressable::keyPressEvent(e);
}

void LeaderboardRow::focusOutEvent(QFocusEvent* e) {
  // Leaving the row or clicking it is a deliberate act, so a held press is dropped and the next
  // key press opens the profile as usual.
  m_holdPress = false;
  Pressable::focusOutEvent(e);
}

void LeaderboardRow::mousePressEvent(QMouseEvent* e) {
  m_holdPress = false;
  Pressable::mousePressEvent(e);
}

void LeaderboardRow::placeAvatar() {
  // The avatar sits right after the rank column, centred vertically; this reruns on resize because
  // pad() changes with compact mode.
  if (m_avatar) m_avatar->move(pad() + kBoardRankWidth, int((height() - kBoardAvatar) / 2));
}

void LeaderboardRow::resizeEvent(QResizeEvent* e) {
  Pressable::resizeEvent(e);
  placeAvatar();
}

void LeaderboardRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const std::optional<QColor> medal = medalColor(m_entry.rank);
  // Medal rows get a border in their medal colour at 35 %, while the others get a faint
  // text-coloured one.
  paintCard(p, rect(), 14, c.surface(), medal ? AppColors::withAlpha(*medal, 0.35) : c.text(0.06));
  paintHighlight(p, c, 14);

  const int x0 = pad();
  const double mid = height() / 2.0;
  // The rank column.
  const QRectF rankBox(x0, 0, kBoardRankWidth, height());
  p.setFont(Fonts::ui(14, QFont::Bold));
  if (medal) {
    const QColor ink = medalInk(c, *medal);
    Icons::paint(p, QRectF(x0, mid - 9, 18, 18), MI::emoji_events, ink, 18);
    p.setPen(c.ink(ink));
    p.drawText(QRectF(x0 + 21, 0, kBoardRankWidth - 21, height()), Qt::AlignVCenter | Qt::AlignLeft,
               rankText(m_entry.rank));
  } else {
    p.setPen(c.secondaryText(0.6));
    p.drawText(rankBox, Qt::AlignVCenter | Qt::AlignLeft, rankText(m_entry.rank));
  }

  // The result column, right-aligned before the chevron.
  const double chevronX = width() - pad() - 20;
  Icons::paint(p, QRectF(chevronX, mid - 10, 20, 20), MI::chevron_right, c.text(0.35), 20);
  // A row without its P&L is neither gain nor loss: its dashes take the plain text colour.
  const std::optional<QColor> result = resultColor(m_entry);
  const QColor ink = result ? c.ink(*result) : c.text();
  const QFont big = Fonts::ui(isCompact() ? 13 : 15, QFont::Bold);
  const QFont small = Fonts::ui(11.5);
  // The two result lines are drawn right-aligned up to this x, so their width never needs to be
  // measured here; sparklineRect measures the same texts to stay clear of them.
  const double resultRight = chevronX - 8;
  p.setFont(big);
  p.setPen(ink);
  p.drawText(QRectF(0, mid - 20, resultRight, 20), Qt::AlignRight | Qt::AlignBottom, pnlText(m_entry));
  p.setFont(small);
  p.setPen(ink);
  p.drawText(QRectF(0, mid + 2, resultRight, 18), Qt::AlignRight | Qt::AlignTop, percentText(m_entry));

  // The sparkline, then the name and days in what is left.
  const QRectF spark = sparklineRect();
  if (!spark.isEmpty()) GrowthSparklinePainter::paint(p, spark, m_entry.growth, c.graphic(GrowthSparklinePainter::colorFor(m_entry.growth)));
  const double textX = x0 + kBoardRankWidth + kBoardAvatar + 12;
  // Without a sparkline, the name column still stops 80 px short of the result right edge, which
  // leaves room for the result texts.
  const double textRight = (spark.isEmpty() ? resultRight - 80 : spark.left()) - 12;
  const double textW = std::max(0.0, textRight - textX);
  const QFont nameFont = Fonts::ui(14.5, QFont::Bold);
  p.setFont(nameFont);
  p.setPen(c.text());
  p.drawText(QRectF(textX, mid - 21, textW, 20), Qt::AlignLeft | Qt::AlignBottom,
             TextLines::elided(isolatedRun(m_entry.username), QFontMetricsF(nameFont), textW));
  p.setFont(small);
  p.setPen(c.secondaryText(0.6));
  p.drawText(QRectF(textX, mid + 2, textW, 18), Qt::AlignLeft | Qt::AlignTop,
             TextLines::elided(daysText(m_entry), QFontMetricsF(small), textW));
}

// ---- the screen

LeaderboardScreen::LeaderboardScreen(QWidget* parent) : Page(parent) {
  setObjectName("leaderboardScreen");

  auto* frame = new BoardWindowFrame;
  frame->setObjectName("leaderboardWindows");
  auto* frameRow = new QHBoxLayout(frame);
  frameRow->setContentsMargins(3, 3, 3, 3);
  frameRow->setSpacing(2);
  // The days value is copied into d so that each chip's lambda keeps its own window.
  for (const auto& [label, days] : QList<QPair<QString, int>>{{"7D", 7}, {"30D", 30}, {"90D", 90}}) {
    auto* chip = new Chip(label, Chip::range(), frame);
    chip->setObjectName("leaderboardWindow" + label);
    // m_days starts at 30, so 30D is the chip selected at first.
    chip->setSelected(days == m_days);
    const int d = days;
    connect(chip, &Chip::clicked, this, [this, d] { _setWindow(d); });
    frameRow->addWidget(chip);
    m_windowChips << chip;
  }
  PageHeader::Options options;
  options.subtitle = "Top traders by profit & loss";
  options.showBack = false;
  options.actions = {frame};
  m_header = new PageHeader("Leaderboard", options, this);
  m_header->setObjectName("leaderboardHeader");
  QVBoxLayout* lay = columnUnder(m_header);

  auto* leagues = new QWidget(this);
  auto* leagueRow = new QHBoxLayout(leagues);
  leagueRow->setContentsMargins(PageHeader::gutter(this), 4, PageHeader::gutter(this), 12);
  leagueRow->setSpacing(8);
  for (const bool paper : {false, true}) {
    auto* chip = new Chip(paper ? "Paper" : "Live", boardLeagueStyle(), leagues);
    chip->setObjectName(paper ? "leaderboardPaper" : "leaderboardLive");
    chip->setIcon(paper ? MI::school : MI::trending_up);
    chip->setSelected(paper == m_paper);
    connect(chip, &Chip::clicked, this, [this, paper] { _setLeague(paper); });
    leagueRow->addWidget(chip);
    m_leagueChips << chip;
  }
  leagueRow->addStretch(1);
  m_leagueRow = leagueRow;
  lay->addWidget(leagues);

  QScrollArea* scroll = PageColumn::scrollArea(this);
  scroll->setObjectName("leaderboardScroll");
  const auto [body, column, columnLay] = PageColumn::centred(PageHeader::gutter(this), kMaxWidth, 0, 0, 0);
  m_listView = new QWidget(column);
  m_list = new QVBoxLayout(m_listView);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->setSpacing(8);
  // The list's own quiet line; the LoadPane is given staleLine = false so it does not add a second
  // one. Its Retry runs a normal load.
  const LoadViews::StaleLine stale = LoadViews::staleLine(m_listView, "leaderboard", [this] { _load(); });
  stale.text->setText(kStale);
  m_staleLine = stale.view;
  m_list->addWidget(m_staleLine);
  m_leftOut = LoadViews::leftOutLine(m_listView, "leaderboard");
  m_list->addWidget(m_leftOut.view);
  m_emptyView = new QWidget(m_listView);
  auto* empty = new QVBoxLayout(m_emptyView);
  empty->setContentsMargins(0, 64, 0, 0);
  auto* none = new EmptyMessage(MI::emoji_events, "No trading history yet.",
                                "Connect an exchange and the rankings will appear here.", EmptyMessage::Look{}, m_emptyView);
  none->setObjectName("leaderboardEmpty");
  empty->addWidget(none);
  m_emptyView->hide();
  m_list->addWidget(m_emptyView);
  // Fixed order in m_list: quiet line (0), left-out line (1), empty view (2), then the rows from
  // index 3, then this stretch. renderRows relies on that offset of 3.
  m_list->addStretch(1);
  // The pane shows the spinner or failure in place of m_listView according to m_board's state.
  m_pane = new LoadPane(m_listView, [this] { _load(); }, {.margins = {0, 80, 0, 0}, .icon = MI::emoji_events, .prefix = "leaderboard", .staleLine = false}, column);
  // The failure stands a little higher than the spinner.
  m_pane->failureView().view->layout()->setContentsMargins(0, 64, 0, 0);
  columnLay->addWidget(m_pane);
  PageColumn::replace(scroll, body);
  m_bodyRow = body->layout();
  lay->addWidget(scroll, 1);

  // The timer polls through m_board, which is given to it here, and each turn runs a quiet _load.
  // render runs before the first load so the chips and subtitle match m_days and m_paper.
  m_timer = new ShownTimer(this, kReloadMs);
  m_timer->poll(m_board, [this] { _load(); });
  m_timer->start();
  render();
  _load();
}

// Stopped first so no reload fires while the screen is being torn down.
LeaderboardScreen::~LeaderboardScreen() { m_timer->stop(); }

void LeaderboardScreen::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  // The tab lives on while the window changes size: its margins follow the header's.
  const int gutter = PageHeader::gutter(this);
  m_leagueRow->setContentsMargins(gutter, 4, gutter, 12);
  m_bodyRow->setContentsMargins(gutter, 0, gutter, m_bodyRow->contentsMargins().bottom());
}

int LeaderboardScreen::entranceDelayMs(int index) {
  // Index is clamped to 0..12, so row 5 waits 225 ms and every row from 12 on waits 540 ms.
  return kEntranceStepMs * std::clamp(index, 0, kEntranceCap);
}

void LeaderboardScreen::_setWindow(int days) {
  // A tap on the chip already selected does nothing and does not restart the load.
  if (days == m_days) return;
  m_days = days;
  startOver();
}

void LeaderboardScreen::_setLeague(bool paper) {
  if (paper == m_paper) return;
  m_paper = paper;
  startOver();
}

std::optional<QList<LeaderboardEntry>> LeaderboardScreen::entries() const {
  // Whatever m_board last held, a stale ranking included; nothing only before any answer since the
  // last forget.
  return m_board.lastValue() ? std::optional(*m_board.lastValue()) : std::nullopt;
}

std::optional<QString> LeaderboardScreen::error() const {
  // A failure is reported only while no ranking is held; once one is shown, a failed reload shows
  // up through showsStale instead.
  return m_board.isFailed() && !m_board.hasValue() ? std::optional(m_board.error()) : std::nullopt;
}

void LeaderboardScreen::startOver() {
  // Whatever is on its way now answers for another window or league.
  m_board.forget();
  render();
  _load();
}

void LeaderboardScreen::_load() { detachTask(this, [](LeaderboardScreen* s) { return s->doLoad(); }); }

bool LeaderboardScreen::isCurrent(int days, bool paper, int sent) const {
  return days == m_days && paper == m_paper && m_board.isCurrent(sent);
}

QCoro::Task<> LeaderboardScreen::doLoad() {
  // The screen may be destroyed during the await; the QPointer tells afterwards, and no member is
  // touched if it is gone.
  QPointer<LeaderboardScreen> self(this);
  const int days = m_days;
  const bool paper = m_paper;
  // Window, league and read number are captured before the await, so the answer can be matched
  // against them later.
  const int sent = m_board.beginQuiet();
  ReadPair<JsonRead::Rows<LeaderboardEntry>> answer;
  bool failed = false;
  try {
    answer = co_await ExchangeService().leaderboard(days, paper);
  } catch (...) {
    failed = true;
  }
  // Only self is checked here; isCurrent then drops answers for another window or league, or ones
  // a newer read has overtaken.
  if (!self) co_return;
  // A window or league left since, or a newer read asked: this one is outdated.
  if (!isCurrent(days, paper, sent)) co_return;
  // A ranking on screen stays through a failed reload, under the quiet line.
  if (answer.first)
    m_board.succeed(*answer.first);
  else
    m_board.fail(failed ? kBoardFailed : answer.second.value_or(kBoardFailed));
  render();
}

void LeaderboardScreen::render() {
  m_header->setSubtitle(m_paper ? "Top practice accounts by profit & loss" : "Top traders by profit & loss");
  // The chip order is fixed at 7, 30 and 90 as in the constructor, and index 1 of the league chips
  // is Paper.
  for (int i = 0; i < m_windowChips.size(); ++i) m_windowChips[i]->setSelected(QList<int>{7, 30, 90}[i] == m_days);
  for (int i = 0; i < m_leagueChips.size(); ++i) m_leagueChips[i]->setSelected((i == 1) == m_paper);
  const JsonRead::Rows<LeaderboardEntry>* shown = m_board.lastValue();
  // Traders the answer gave that could not be read: the others stay, and the line says how many.
  const int leftOut = shown ? shown->leftOut : 0;
  m_leftOut.show(leftOut, QStringLiteral("trader"), QStringLiteral("traders"));
  m_emptyView->setVisible(shown && shown->isEmpty() && leftOut == 0);
  m_staleLine->setVisible(showsStale() && !shown->isEmpty());
  renderRows();
  m_pane->show(m_board);
}

void LeaderboardScreen::renderRows() {
  const QList<LeaderboardEntry> shown = entries().value_or(QList<LeaderboardEntry>());
  // Rows are deleted through their FadeSlideIn parent, which owns them; with m_replayEntrance set,
  // the next ranking animates in again.
  if (shown.isEmpty()) {
    // The next ranking enters afresh.
    for (LeaderboardRow* row : m_rows) row->parentWidget()->deleteLater();
    m_rows.clear();
    m_replayEntrance = true;
    return;
  }
  // The focus is on a trader, not on a place in the list: noted before the rows take the new ranking.
  qsizetype focusedAt = -1;
  // The focused trader's name and whether the focus came from the keyboard are saved before
  // setEntry overwrites the rows.
  for (qsizetype i = 0; i < m_rows.size(); ++i)
    if (m_rows[i]->hasFocus()) focusedAt = i;
  const QString focusedName = focusedAt >= 0 ? m_rows[focusedAt]->entry().username : QString();
  const bool keyboard = focusedAt >= 0 && m_rows[focusedAt]->keyboardFocused();
  // A reload updates the rows in place: no entrance again, the scroll offset and focus kept.
  for (qsizetype i = 0; i < m_rows.size() && i < shown.size(); ++i) m_rows[i]->setEntry(shown[i]);
  while (m_rows.size() > shown.size()) m_rows.takeLast()->parentWidget()->deleteLater();
  for (qsizetype i = m_rows.size(); i < shown.size(); ++i) {
    auto* row = new LeaderboardRow(shown[i]);
    connect(row, &QAbstractButton::clicked, this, [this, row] { openProfile(row->entry().username); });
    const int delay = m_replayEntrance ? entranceDelayMs(int(i)) : 0;
    // After the quiet line that heads the list, the line of traders left out and the empty view.
    m_list->insertWidget(int(i) + 3, new FadeSlideIn(row, delay, 380, 14, m_listView));
    m_rows << row;
  }
  m_replayEntrance = false;
  if (focusedAt < 0) return;
  // The focus moves with its trader (the nearest row of that name); where the trader left, it goes
  // to the row nearest to where it was, which holds its next press.
  qsizetype to = -1;
  // Searches outward from the old place, checking the lower index first at each distance. The
  // bound size + focusedAt reaches every index, so a trader who moved from 4 to 6 is found at
  // distance 2.
  for (qsizetype d = 0; to < 0 && d < m_rows.size() + focusedAt; ++d)
    for (const qsizetype i : {focusedAt - d, focusedAt + d})
      if (to < 0 && i >= 0 && i < m_rows.size() && m_rows[i]->entry().username == focusedName) to = i;
  // When the trader is gone, focus falls back to the same index or the last row (index 9 with 5
  // rows gives 4). Because shown was not empty, at least one row exists, and that row holds its
  // next press.
  if (to < 0) {
    to = std::min(focusedAt, m_rows.size() - 1);
    m_rows[to]->holdNextPress();
  }
  // The reason passed keeps a focus that came from the keyboard distinct from other focus.
  if (!m_rows[to]->hasFocus()) m_rows[to]->setFocus(keyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

void LeaderboardScreen::openProfile(const QString& username) {
  // The profile opens for the window and league currently shown; with no Navigator above the
  // screen, nothing happens.
  if (Navigator* nav = Navigator::of(this)) nav->push(new TraderProfileScreen(username, m_days, m_paper));
}

// The tab came back: read now, and the timer's next turn a whole period from now.
void LeaderboardScreen::refreshQuietly() {
  // A read already running is not doubled, but the timer restarts either way so its next turn is a
  // full period away.
  if (!m_board.isReading()) _load();
  m_timer->start();
}
