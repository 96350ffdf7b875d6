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
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/page_column.h"
#include "widgets/common/page_header.h"
#include "widgets/common/pull_to_refresh.h"
#include "widgets/signals/signal_controls.h"
#include "widgets/signals/strategy_detail_sheet.h"
#include "widgets/signals/strategy_stars.h"
#include "widgets/common/surface_card.h"
#include "ui/server_text.h"

namespace {
constexpr int kMarketMaxWidth = 820;

TextLabel* marketText(const QString& text, double px, int weight, double alpha, QWidget* parent) {
  return TextLabel::styled(text, px, weight, alpha, parent);
}
}  // namespace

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
  m_pull = new PullToRefresh(m_scroll, [this]() -> QCoro::Task<> { return _load(); }, this);
  lay->addWidget(m_pull, 1);
  render();
  _load();
}

QCoro::Task<> MarketplaceScreen::_load() {
  QPointer<MarketplaceScreen> self(this);
  ++m_loads;
  // The first load, a pull, a Retry and the reload after a sheet's change overlap.
  const int asked = m_answers.ask();
  SignalService service;
  std::optional<QList<MarketplaceStrategy>> answer;
  try {
    answer = co_await service.marketplace();
  } catch (...) {
  }
  if (!self || !m_answers.take(asked)) co_return;
  m_strategies = answer ? std::optional(rankStrategies(*answer)) : std::nullopt;
  m_loading = false;
  render();
}

QCoro::Task<> MarketplaceScreen::_open(MarketplaceStrategy strategy) {
  QPointer<MarketplaceScreen> self(this);
  const bool changed = co_await StrategyDetailSheet::show(this, strategy.strategy);
  if (changed && self) co_await _load();
}

QWidget* MarketplaceScreen::_record(const MarketplaceStrategy& s, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 4, 0, 0);
  auto* grid = new QGridLayout;
  const QString expectancy =
      s.expectancy ? (*s.expectancy >= 0 ? "+" : "") + QString::number(*s.expectancy, 'f', 2) + "R" : QString("—");
  const QList<QPair<QString, QString>> cells{
      {"Hit rate", s.hitRate ? QString::number(*s.hitRate * 100, 'f', 0) + "%" : QString("—")},
      {"Expectancy", expectancy},
      {"Decided", QString("%1 of %2").arg(s.wins + s.losses).arg(s.total)},
      {"Subscribers", QString::number(s.subscribers)}};
  for (int i = 0; i < cells.size(); ++i) {
    grid->addWidget(marketText(cells[i].first, 11, QFont::Normal, 0.5, box), 0, i);
    auto* value = marketText(cells[i].second, 14, QFont::Bold, 1.0, box);
    value->setObjectName("record" + QString(cells[i].first).remove(' '));
    if (i == 1 && s.expectancy) {
      const QColor ink = *s.expectancy >= 0 ? AppColors::up() : AppColors::down();
      value->setColorFn([ink](const AppColors&) { return ink; });
    }
    grid->addWidget(value, 1, i);
    grid->setColumnStretch(i, 1);
  }
  lay->addLayout(grid);
  if (!s.reliable) {
    auto* row = new QHBoxLayout;
    auto* icon = marketText(QString(QChar(MI::info_outline)), 12, QFont::Normal, 0.35, box);
    icon->setFont(Fonts::icons(12));
    row->addWidget(icon);
    auto* note = marketText("Too few decided trades to judge this yet — treat the numbers above as noise.", 11,
                            QFont::Normal, 0.5, box);
    note->setWordWrap(true);
    row->addWidget(note, 1);
    lay->addLayout(row);
  }
  return box;
}

QWidget* MarketplaceScreen::_card(const MarketplaceStrategy& s, QWidget* parent) {
  auto* card = new SurfaceCard(parent, 14);
  card->setObjectName("marketplaceCard");
  card->setCursor(Qt::PointingHandCursor);
  // The whole card is the tap target.
  card->setProperty("strategyName", s.strategy);
  card->installEventFilter(this);
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(16, 14, 16, 14);
  lay->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->addWidget(marketText(isolatedRun(s.strategy), 15, QFont::Bold, 1.0, card), 1);
  top->addWidget(new StrategyStars(s.ratingAverage, 14, {}, card));
  top->addWidget(marketText(s.ratingCount == 0 ? QStringLiteral("unrated") : QString::number(s.ratingCount), 11,
                            QFont::Normal, 0.5, card));
  lay->addLayout(top);
  auto* description = ElidedLabel::styled(isolatedRun(s.description), 12.5, QFont::Normal,
                                          [](const AppColors& c) { return c.text(0.6); }, card);
  description->setObjectName("marketplaceDescription");
  description->setMaxLines(2);
  lay->addWidget(description);
  lay->addWidget(_record(s, card));
  return card;
}

QWidget* MarketplaceScreen::_message(char16_t icon, const QString& title, const QString& text, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* lay = new QVBoxLayout(box);
  lay->addSpacing(80);
  auto* message = new EmptyMessage(icon, title, text, EmptyMessage::Look{}, box);
  message->setObjectName("marketplaceMessage");
  lay->addWidget(message);
  SignalControls::addRetry(lay, box, "marketplaceRetry", [this] { _load(); });
  lay->addStretch(1);
  return box;
}

void MarketplaceScreen::render() {
  const auto [body, column, lay] = PageColumn::centred(PageHeader::gutter(this), kMarketMaxWidth, 0, 0, 12);
  if (m_loading) {
    lay->addSpacing(120);
    lay->addWidget(new Spinner(column), 0, Qt::AlignHCenter);
  } else if (!m_strategies) {
    lay->addWidget(_message(MI::cloud_off, "Could not load the marketplace.", "Check your connection and retry.", column));
  } else if (m_strategies->isEmpty()) {
    lay->addWidget(_message(MI::inbox, "No strategies yet.", "The scanner runs none at the moment.", column));
  } else {
    for (const MarketplaceStrategy& s : *m_strategies) lay->addWidget(_card(s, column));
    auto* note = marketText(
        "Records cover every signal the strategy has raised, decided by what the market did next. A record is not a "
        "forecast.",
        11, QFont::Normal, 0.35, column);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    lay->addWidget(note);
  }
  lay->addStretch(1);
  PageColumn::replace(m_scroll, body);
}

bool MarketplaceScreen::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && m_strategies) {
    auto* card = qobject_cast<QWidget*>(watched);
    const auto* me = static_cast<QMouseEvent*>(e);
    if (card && me->button() == Qt::LeftButton && card->rect().contains(me->position().toPoint())) {
      const QString name = card->property("strategyName").toString();
      for (const MarketplaceStrategy& s : *m_strategies)
        if (s.strategy == name) {
          _open(s);
          return true;
        }
    }
  }
  return QWidget::eventFilter(watched, e);
}
