/*
 * Builds the News tab: a header, a row of publisher chips, a stale line and a pull-to-refresh
 * scroll area whose body is rebuilt whole on each render. _load sends the headline and accuracy
 * requests together and drops the answer if the screen is gone or a later read has begun. A quiet
 * read keeps the headlines shown when it fails or brings nothing new, while a pull or the first
 * read shows whatever its answer gives. render draws chips, stale line and body from m_items,
 * m_source and m_accuracy; a load, a chip press and a change of width class all lead into it.
 */
#include "screens/news_screen.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/server_text.h"
#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/focus/after_rebuild.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/load_views.h"
#include "widgets/kit/chip.h"
#include "widgets/news/news_tile.h"
#include "widgets/common/page_column.h"
#include "widgets/common/page_header.h"
#include "widgets/common/pull_to_refresh.h"

namespace {
// Cap on the centred column's width, passed with the gutter to PageColumn::centred.
constexpr int kMaxTileWidth = 820;
constexpr int kTileGap = 10;
constexpr int kMessageTop = 100;

const QString kCredit = QStringLiteral(
    "Headlines and summaries from their publishers, linked back to the original. Tap one to read it at the source.");

// The selected look uses the fixed accent at full, 15% and 40% alpha, whatever the palette; the
// normal look takes its shades from the palette it is given.
ChipStyle sourceChipStyle() {
  ChipStyle s;
  s.radius = 8;
  s.fontPx = 12;
  s.selected = {[](const AppColors&) { return AppColors::accent(); },
                [](const AppColors&) { return AppColors::withAlpha(AppColors::accent(), 0.15); },
                [](const AppColors&) { return AppColors::withAlpha(AppColors::accent(), 0.4); }, QFont::DemiBold};
  s.normal = {[](const AppColors& c) { return c.text(0.6); }, [](const AppColors& c) { return c.surface(); },
              [](const AppColors& c) { return c.text(0.08); }, QFont::Medium};
  return s;
}

TextLabel* footerLine(const QString& text, int weight, double alpha, QWidget* parent) {
  auto* l = TextLabel::styled(text, 11, weight, alpha, parent, true);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

}  // namespace

NewsScreen::NewsScreen(QWidget* parent) : Page(parent) {
  setObjectName("newsScreen");
  PageHeader::Options header;
  header.subtitle = "Crypto headlines, newest first";
  header.showBack = false;
  m_header = new PageHeader("News", header, this);
  QVBoxLayout* lay = columnUnder(m_header);

  m_chips = new ChipRow(8, this);
  m_chips->setObjectName("sourceChips");
  // Hidden until renderChips finds at least two publishers to choose between.
  m_chips->hide();
  lay->addWidget(m_chips);
  lay->addSpacing(0);

  // Retry on the stale line goes through refreshQuietly, so it sends nothing while a read is still
  // out.
  const LoadViews::StaleLine stale = LoadViews::staleLine(this, "news", [this] { refreshQuietly(); });
  m_stale = stale.view;
  m_staleText = stale.text;
  m_stale->hide();
  lay->addWidget(m_stale);

  m_scroll = PageColumn::scrollArea();
  m_scroll->setObjectName("newsList");
  // The pull gets a non-quiet load, so its answer replaces the headlines even when it failed.
  m_pull = new PullToRefresh(m_scroll, [this]() -> QCoro::Task<> { return _load(); }, this);
  lay->addWidget(m_pull, 1);

  // The body is built before the first read starts; the load is not awaited here and lands later
  // through its generation check.
  render();
  _load();
}

int NewsScreen::gutter() const { return PageHeader::gutter(this); }

// Empty source names are skipped and duplicates kept once: ["b","A","b",""] gives ["A","b"].
QStringList NewsScreen::sources() const {
  QStringList out;
  if (!items()) return out;
  for (const NewsItem& item : *items())
    if (!item.source.isEmpty() && !out.contains(item.source)) out.append(item.source);
  // QString's operator< compares code units, so upper case sorts before lower case.
  std::sort(out.begin(), out.end());
  return out;
}

QList<NewsItem> NewsScreen::visibleItems() const {
  if (!items()) return {};
  if (!m_source) return *items();
  QList<NewsItem> out;
  for (const NewsItem& item : *items())
    if (item.source == *m_source) out.append(item);
  return out;
}

void NewsScreen::selectSource(std::optional<QString> source) {
  // Choosing the source already chosen skips the rebuild, which would otherwise drop the scroll
  // place.
  if (source == m_source) return;
  m_source = std::move(source);
  render();
}

void NewsScreen::refreshQuietly() {
  // A read still out (the first, a pull, or the quiet read of an earlier visit) answers for this
  // one: another would outdate it, and a feed that hangs would be asked again for ever.
  if (m_items.isReading() || m_pull->isRefreshing()) return;
  _load(true);
}

QCoro::Task<> NewsScreen::_load(bool quiet) {
  QPointer<NewsScreen> self(this);
  // Each read takes a fresh generation; a read begun later makes this one's answer be dropped
  // after the awaits.
  const int generation = m_items.beginQuiet();
  // The client lives in this frame: the load may outlast the screen.
  NewsService service;
  std::optional<QList<NewsItem>> items;
  std::optional<NewsAccuracy> accuracy;
  try {
    // Both requests are under way before either is awaited.
    auto listing = service.list();
    auto measured = service.accuracy();
    items = co_await listing;
    accuracy = co_await measured;
  } catch (...) {
    items.reset();
    accuracy.reset();
  }
  // The screen may have been destroyed during the awaits; the QPointer going null stops any member
  // access.
  if (!self || !m_items.isCurrent(generation)) co_return;
  // A quiet read that got no accuracy keeps the old one, so a missing accuracy alone is not taken
  // for a change.
  if (quiet && !accuracy) accuracy = m_accuracy;
  if (quiet && !items && this->items()) {
    // The headlines stay as the reader left them, and the page says they could not be read again.
    m_items.fail(kRefreshFailed);
    LoadViews::showStale(m_stale, m_staleText, m_items);
    Q_EMIT loaded();
    co_return;
  }
  // Also covers a quiet failure with no headlines shown: endQuiet leaves the page as it was. Same
  // list and accuracy: stored without a rebuild, so scroll and focus stay.
  if (quiet && (!items || (this->items() && *items == *this->items() && accuracy == m_accuracy))) {
    // Nothing to show that is not shown: the headlines stay as the reader left them.
    if (items)
      m_items.succeed(std::move(*items));
    else
      m_items.endQuiet();
    LoadViews::showStale(m_stale, m_staleText, m_items);
    Q_EMIT loaded();
    co_return;
  }
  if (items) {
    m_items.succeed(std::move(*items));
  } else {
    // A pull shows what its answer gives: a failure replaces the headlines.
    m_items.failForgetting(QString());
  }
  m_accuracy = std::move(accuracy);
  // Must come after the headlines are stored, since sources() reads them; a publisher no longer
  // listed would filter out everything, so All is chosen.
  if (m_source && !sources().contains(*m_source)) m_source.reset();
  // The focus is noted before render deletes the focused widget and put back on its counterpart
  // after.
  const FocusThroughRebuild focus(this);
  render();
  focus.restore();
  Q_EMIT loaded();
}

void NewsScreen::render() {
  renderChips();
  const int g = gutter();
  m_stale->layout()->setContentsMargins(g + 4, 0, g, 10);
  LoadViews::showStale(m_stale, m_staleText, m_items);
  // The body is replaced whole; no tile survives a render.
  PageColumn::replace(m_scroll, buildBody());
}

void NewsScreen::renderChips() {
  const QStringList all = sources();
  // One publisher alone has nothing to filter by.
  m_chips->setVisible(all.size() >= 2);
  if (all.size() < 2) return;
  // Chips are rebuilt only when the publishers change, so a selection change keeps the pressed
  // chip and its focus.
  if (all != m_chipSources) {
    m_chipSources = all;
    QList<Chip*> chips;
    auto* everything = new Chip("All", sourceChipStyle());
    everything->setObjectName("sourceChip");
    connect(everything, &QAbstractButton::clicked, this, [this] { selectSource(std::nullopt); });
    chips.append(everything);
    for (const QString& s : all) {
      auto* chip = new Chip(isolatedRun(s), sourceChipStyle());
      chip->setObjectName("sourceChip");
      // A source's name is the feed's, of any length: cut within the chip's cap.
      chip->setServerText(true);
      // The name is captured by value, so the chip still selects its source after m_chipSources is
      // replaced.
      connect(chip, &QAbstractButton::clicked, this, [this, s] { selectSource(s); });
      chips.append(chip);
    }
    m_chips->setChips(chips);
  }
  const QList<Chip*> chips = m_chips->chips();
  for (int i = 0; i < chips.size(); ++i)
    chips[i]->setSelected(i == 0 ? !m_source : (m_source && *m_source == m_chipSources[i - 1]));
  const int g = gutter();
  m_chips->setMargins(QMargins(g, 2, g, 12));
}

QWidget* NewsScreen::buildBody() {
  const int g = gutter();
  if (m_items.isLoading()) {
    auto* body = new QWidget;
    body->setObjectName("newsBody");
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(g, 0, g, 0);
    auto* spinner = new Spinner(body);
    outer->addWidget(spinner, 0, Qt::AlignCenter);
    return body;
  }

  const auto [body, column, lay] = PageColumn::centred(g, kMaxTileWidth, 0, 0, 0);
  body->setObjectName("newsBody");
  column->setObjectName("newsColumn");

  const EmptyMessage::Look look;
  const QList<NewsItem> visible = visibleItems();
  // A null list after loading means the read failed; an empty one means the feeds sent nothing.
  if (!items() || visible.isEmpty()) {
    const bool failed = !items();
    auto* message = failed ? new EmptyMessage(MI::cloud_off, "Could not load news.",
                                              "Check your connection and pull to retry.", look, column)
                           : new EmptyMessage(MI::article, "Nothing here yet.",
                                              "The feeds had nothing new to say.", look, column);
    message->setObjectName("newsMessage");
    lay->addSpacing(kMessageTop);
    lay->addWidget(message);
    lay->addStretch(1);
    return body;
  }

  for (const NewsItem& item : visible) {
    lay->addWidget(new NewsTile(item, column));
    lay->addSpacing(kTileGap);
  }
  // The accuracy line shows only with an accuracy read and at least one shown headline that
  // carries a classification.
  const bool anyLabelled =
      std::any_of(visible.begin(), visible.end(), [](const NewsItem& i) { return i.classification.has_value(); });
  lay->addSpacing(8);
  if (m_accuracy && anyLabelled) {
    auto* accuracy = footerLine(m_accuracy->label(), QFont::DemiBold, 0.4, column);
    accuracy->setObjectName("accuracyLabel");
    lay->addWidget(accuracy);
    lay->addSpacing(6);
  }
  auto* credit = footerLine(kCredit, QFont::Normal, 0.3, column);
  credit->setObjectName("newsCredit");
  lay->addWidget(credit);
  lay->addStretch(1);
  return body;
}

void NewsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const bool narrow = PageHeader::narrowWindow(this);
  // Only crossing the width class rebuilds; any other resize leaves the body as it is.
  if (narrow == m_narrow) return;
  m_narrow = narrow;
  // The page margins follow the window's width class.
  render();
}
