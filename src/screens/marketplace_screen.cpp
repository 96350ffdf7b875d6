/*
 * Lists the strategy marketplace as cards ranked by record, inside a load pane with
 * pull-to-refresh, a stale line and an empty state. _load numbers each request on m_strategies,
 * awaits SignalService::marketplace, and stores the ranked answer or a failure only if that
 * request is still the latest. render then syncs the cards, keyed by strategy name, from the last
 * value that loaded and lets the pane and the stale line show the load state. Mouse releases on a
 * card reach this screen's eventFilter, and Enter or Space reach openCard directly. Both paths
 * open the detail sheet, and a sheet that reports a change triggers a reload.
 */
#include "screens/marketplace_screen.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "services/signal_service.h"
#include "ui/grid_keys.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page_column.h"
#include "widgets/common/page_header.h"
#include "widgets/common/pull_to_refresh.h"
#include "widgets/signals/signal_controls.h"
#include "widgets/signals/strategy_detail_sheet.h"
#include "widgets/signals/strategy_stars.h"
#include "widgets/common/surface_card.h"
#include "ui/server_text.h"

namespace {
// The card column never grows wider than this, however wide the window.
constexpr int kMarketMaxWidth = 820;

TextLabel* marketText(const QString& text, double px, int weight, double alpha, QWidget* parent) {
  return TextLabel::styled(text, px, weight, alpha, parent);
}

const QString kFailure = QStringLiteral("Could not load the marketplace.");
}  // namespace

// One strategy's card, kept by the strategy's name: its name, rating, description and record.
// The whole card is the tap target.
class MarketplaceCard : public SurfaceCard {
 public:
  // tapFilter is the screen: mouse releases on the card go to its eventFilter, which turns a left
  // click into openCard.
  MarketplaceCard(QObject* tapFilter, QWidget* parent) : SurfaceCard(parent, 14) {
    setObjectName("marketplaceCard");
    setCursor(Qt::PointingHandCursor);
    installEventFilter(tapFilter);
    // Enter and Space open it, as a click does.
    GridKeys::card(this, [this, tapFilter] {
      // The key path reads the same strategyName property as the click path; if tapFilter is not a
      // MarketplaceScreen nothing opens.
      if (auto* screen = qobject_cast<MarketplaceScreen*>(tapFilter)) screen->openCard(property("strategyName").toString());
    }, 14);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 14, 16, 14);
    lay->setSpacing(6);
    m_top = new QHBoxLayout;
    m_name = marketText({}, 15, QFont::Bold, 1.0, this);
    m_top->addWidget(m_name, 1);
    // set inserts the stars at index 1, between the name and this rating count.
    m_count = marketText({}, 11, QFont::Normal, 0.5, this);
    m_top->addWidget(m_count);
    lay->addLayout(m_top);
    m_description = ElidedLabel::styled({}, 12.5, QFont::Normal, [](const AppColors& c) { return c.text(0.6); }, this);
    m_description->setObjectName("marketplaceDescription");
    m_description->setMaxLines(2);
    lay->addWidget(m_description);

    auto* record = new QWidget(this);
    auto* recordLay = new QVBoxLayout(record);
    recordLay->setContentsMargins(0, 4, 0, 0);
    auto* grid = new QGridLayout;
    // The order fixes the m_values indices that set writes: 0 hit rate, 1 expectancy, 2 decided, 3
    // subscribers.
    const QStringList captions{"Hit rate", "Expectancy", "Decided", "Subscribers"};
    for (int i = 0; i < captions.size(); ++i) {
      grid->addWidget(marketText(captions[i], 11, QFont::Normal, 0.5, record), 0, i);
      auto* value = marketText({}, 14, QFont::Bold, 1.0, record);
      // Spaces are dropped, so "Hit rate" becomes the object name "recordHitRate".
      value->setObjectName("record" + QString(captions[i]).remove(' '));
      grid->addWidget(value, 1, i);
      grid->setColumnStretch(i, 1);
      m_values.append(value);
    }
    recordLay->addLayout(grid);
    // Shown by set only for strategies not marked reliable.
    m_unreliable = new QWidget(record);
    auto* row = new QHBoxLayout(m_unreliable);
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = marketText(QString(QChar(MI::info_outline)), 12, QFont::Normal, 0.35, m_unreliable);
    icon->setFont(Fonts::icons(12));
    row->addWidget(icon);
    auto* note = marketText("Too few decided trades to judge this yet — treat the numbers above as noise.", 11,
                            QFont::Normal, 0.5, m_unreliable);
    note->setWordWrap(true);
    row->addWidget(note, 1);
    recordLay->addWidget(m_unreliable);
    lay->addWidget(record);
  }

  void set(const MarketplaceStrategy& s) {
    // Both tap paths read this property to find the strategy again in the current list.
    setProperty("strategyName", s.strategy);
    m_name->setServerText(true);
    m_name->setText(isolatedRun(s.strategy));
    // Stars are rebuilt only when none exist yet or the rating changed, since they cannot be
    // re-rated after construction.
    if (!m_stars || m_rating != s.ratingAverage) {
      // The stars take their rating when made.
      auto* stars = new StrategyStars(s.ratingAverage, 14, {}, this);
      if (m_stars) {
        // replaceWidget hands back the layout item, which is deleted here; the old stars widget is
        // hidden and freed later.
        delete m_top->replaceWidget(m_stars, stars);
        m_stars->hide();
        m_stars->deleteLater();
      } else {
        m_top->insertWidget(1, stars);
      }
      m_stars = stars;
      m_rating = s.ratingAverage;
    }
    // A count of zero shows "unrated" instead of "0".
    m_count->setText(s.ratingCount == 0 ? QStringLiteral("unrated") : QString::number(s.ratingCount));
    m_description->setText(isolatedRun(s.description));
    // 0.456 gives "+0.46R" and -0.3 gives "-0.30R"; zero shows as "+0.00R", and no value shows the
    // dash.
    const QString expectancy =
        s.expectancy ? (*s.expectancy >= 0 ? "+" : "") + QString::number(*s.expectancy, 'f', 2) + "R" : QString("—");
    // The rate is a fraction: 0.58 shows "58%".
    m_values[0]->setText(s.hitRate ? QString::number(*s.hitRate * 100, 'f', 0) + "%" : QString("—"));
    m_values[1]->setText(expectancy);
    // Decided trades against all signals: 7 wins, 3 losses and 12 in total give "10 of 12".
    m_values[2]->setText(QString("%1 of %2").arg(s.wins + s.losses).arg(s.total));
    m_values[3]->setText(QString::number(s.subscribers));
    if (s.expectancy) {
      // Zero is coloured as a gain, in line with its plus sign.
      const QColor ink = *s.expectancy >= 0 ? AppColors::up() : AppColors::down();
      m_values[1]->setColorFn([ink](const AppColors&) { return ink; });
    } else {
      // Reset to the plain text colour so a card reused for a strategy without expectancy drops
      // the old colour.
      m_values[1]->setColorFn([](const AppColors& c) { return c.text(); });
    }
    m_unreliable->setVisible(!s.reliable);
  }

 private:
  QHBoxLayout* m_top;
  TextLabel* m_name;
  QPointer<StrategyStars> m_stars;
  std::optional<double> m_rating;
  TextLabel* m_count;
  ElidedLabel* m_description;
  QList<TextLabel*> m_values;
  QWidget* m_unreliable;
};

// Reliable strategies come first, then higher expectancy; a missing expectancy ranks as -999 and
// sinks within its group, and the stable sort keeps the server's order on ties.
QList<MarketplaceStrategy> rankStrategies(const QList<MarketplaceStrategy>& list) {
  QList<MarketplaceStrategy> out = list;
  std::stable_sort(out.begin(), out.end(), [](const MarketplaceStrategy& a, const MarketplaceStrategy& b) {
    if (a.reliable != b.reliable) return a.reliable;
    return a.expectancy.value_or(-999) > b.expectancy.value_or(-999);
  });
  return out;
}

MarketplaceScreen::MarketplaceScreen(QWidget* parent) : Page(parent) {
  setObjectName("marketplaceScreen");
  PageHeader::Options header;
  header.subtitle = "What each strategy has actually done, not what it promises";
  header.showBack = true;
  m_header = new PageHeader("Strategy marketplace", header, this);
  QVBoxLayout* lay = columnUnder(m_header);
  m_scroll = PageColumn::scrollArea();
  m_scroll->setWidget(buildBody());
  m_scroll->widget()->setAutoFillBackground(false);  // setWidget turns the fill on; the page shows through
  // The pull gets the task itself, so it can wait for the load to finish.
  m_pull = new PullToRefresh(m_scroll, [this]() -> QCoro::Task<> { return _load(); }, this);
  m_pane = new LoadPane(m_pull, [this] { _load(); }, {.margins = {0, 80, 0, 24}, .icon = MI::cloud_off, .prefix = "marketplace", .staleLine = false}, this);
  // Under the failure's heading, what to do about it.
  auto* detail = TextLabel::styled("Check your connection and retry.", 12.5, QFont::Normal, 0.5,
                                   m_pane->failureView().view, true);
  detail->setObjectName("marketplaceErrorDetail");
  detail->setAlignment(Qt::AlignCenter);
  // The detail goes right under the failure heading, and only when the failure view's layout is a
  // QVBoxLayout.
  if (auto* failureLay = qobject_cast<QVBoxLayout*>(m_pane->failureView().view->layout()))
    failureLay->insertWidget(failureLay->indexOf(m_pane->failureView().text) + 1, detail);
  lay->addWidget(m_pane, 1);
  _load();
}

std::optional<QString> MarketplaceScreen::error() const {
  // Reports an error only while the latest load has failed.
  return m_strategies.isFailed() ? std::optional<QString>(m_strategies.error()) : std::nullopt;
}

QCoro::Task<> MarketplaceScreen::_load() {
  QPointer<MarketplaceScreen> self(this);
  ++m_loads;
  // The first load, a pull, a Retry and the reload after a sheet's change overlap: the latest
  // answers for what shows. With strategies on screen a read goes on behind them; otherwise the
  // spinner waits for it.
  const int asked = m_strategies.hasValue() ? m_strategies.beginQuiet() : m_strategies.begin();
  render();
  SignalService service;
  std::optional<QList<MarketplaceStrategy>> answer;
  try {
    answer = co_await service.marketplace();
  } catch (...) {
  }
  // An answer to an older request is dropped, so a slow early read cannot overwrite a newer one.
  if (!self || !m_strategies.isCurrent(asked)) co_return;
  // A read that fails keeps the strategies shown, under the line that says so.
  if (answer) m_strategies.succeed(rankStrategies(*answer));
  else m_strategies.fail(kFailure);
  render();
}

QCoro::Task<> MarketplaceScreen::_open(MarketplaceStrategy strategy) {
  QPointer<MarketplaceScreen> self(this);
  // Only a sheet that reports a change causes a reload.
  const bool changed = co_await StrategyDetailSheet::show(this, strategy.strategy);
  // Awaiting the reload means _open finishes only after the list is fresh.
  if (changed && self) co_await _load();
}

QWidget* MarketplaceScreen::buildBody() {
  const auto [body, column, lay] = PageColumn::centred(PageHeader::gutter(this), kMarketMaxWidth, 0, 0, 12);
  m_column = column;
  m_list = lay;
  const LoadViews::StaleLine stale = LoadViews::staleLine(column, "marketplace", [this] { _load(); });
  m_stale = stale.view;
  m_staleText = stale.text;
  // The list starts with the stale line at 0 and the empty message at 1, which is why card sync
  // starts at index 2; the note and the stretch follow the cards.
  lay->addWidget(m_stale);
  m_empty = new QWidget(column);
  auto* emptyLay = new QVBoxLayout(m_empty);
  emptyLay->addSpacing(80);
  auto* message =
      new EmptyMessage(MI::inbox, "No strategies yet.", "The scanner runs none at the moment.", EmptyMessage::Look{}, m_empty);
  message->setObjectName("marketplaceMessage");
  emptyLay->addWidget(message);
  SignalControls::addRetry(emptyLay, m_empty, "marketplaceEmptyRetry", [this] { _load(); });
  m_empty->hide();
  lay->addWidget(m_empty);
  auto* note = marketText(
      "Records cover every signal the strategy has raised, decided by what the market did next. A record is not a "
      "forecast.",
      11, QFont::Normal, 0.35, column);
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignCenter);
  note->hide();
  m_note = note;
  lay->addWidget(note);
  lay->addStretch(1);
  return body;
}

void MarketplaceScreen::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  // The gutter depends on the page width, so it is worked out again on every resize.
  PageColumn::setGutter(m_scroll, PageHeader::gutter(this));
}

void MarketplaceScreen::render() {
  // Before any load has succeeded there is no last value, and the cards, empty message and note
  // stay as they were.
  if (const QList<MarketplaceStrategy>* shown = m_strategies.lastValue()) {
    // Cards are matched by strategy name, and new ones are parented to the column.
    m_cards.sync(*shown, m_list, 2 /* after the stale line and the empty message */,
                 [](const MarketplaceStrategy& s) { return s.strategy; },
                 [this] { return new MarketplaceCard(this, m_column); });
    // The empty message and the footnote are never shown together.
    m_empty->setVisible(shown->isEmpty());
    m_note->setVisible(!shown->isEmpty());
  }
  LoadViews::showStale(m_stale, m_staleText, m_strategies);
  m_pane->show(m_strategies);
}

bool MarketplaceScreen::eventFilter(QObject* watched, QEvent* e) {
  // No card opens before any strategies have loaded.
  if (e->type() == QEvent::MouseButtonRelease && strategies()) {
    auto* card = qobject_cast<QWidget*>(watched);
    const auto* me = static_cast<QMouseEvent*>(e);
    // The release must fall inside the card, so pressing and then dragging off it opens nothing.
    if (card && me->button() == Qt::LeftButton && card->rect().contains(me->position().toPoint())) {
      if (openCard(card->property("strategyName").toString())) return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

bool MarketplaceScreen::openCard(const QString& name) {
  if (!strategies()) return false;
  for (const MarketplaceStrategy& s : *strategies())
    if (s.strategy == name) {
      // _open takes the strategy by value, so its copy outlives a reload that replaces the list
      // while the sheet is open.
      _open(s);
      return true;
    }
  // A name no longer in the list opens nothing, and the event goes on to QWidget.
  return false;
}
