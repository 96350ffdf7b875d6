#include "widgets/dashboard/top_assets_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "ui/server_text.h"
#include "ui/shown_timer.h"
#include "services/currency.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/coin_icon.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/button.h"
#include "ui/navigator.h"

namespace {
// One asset's row; all but the last are closed by a thin bottom border.
class TopAssetRow : public QWidget {
 public:
  TopAssetRow(bool divider, QWidget* parent) : QWidget(parent), m_divider(divider) {
    setObjectName("topAssetRow");
    setProperty("rowDivider", divider);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_divider) return;
    QPainter p(this);
    p.setPen(QPen(AppColors::of(this).text(0.06), 1));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
  }

 private:
  bool m_divider;
};
}  // namespace

TopAssetsCard::TopAssetsCard(QWidget* parent, Loader loader) : SurfaceCard(parent, 14), m_loader(std::move(loader)) {
  setObjectName("topAssetsCard");
  if (!m_loader)
    m_loader = []() -> QCoro::Task<std::optional<MarketPage>> {
      MarketService service;
      co_return co_await service.list(1, 5);
    };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->addWidget(TextLabel::styled(QStringLiteral("Top Assets"), 16, QFont::Bold, 1, this), 1);
  auto* all = Button::flat(std::nullopt, QStringLiteral("View all"), [](const AppColors&) { return AppColors::accent(); },
                           13, this);
  all->setObjectName("topAssetsViewAll");
  connect(all, &QAbstractButton::clicked, this, [this] { _openMarkets(); });
  head->addWidget(all);
  column->addLayout(head);
  auto* sub = TextLabel::styled(QStringLiteral("By market cap"), 12, QFont::Normal, 1, this);
  sub->setTextAlpha(0.5);
  column->addWidget(sub);
  column->addSpacing(8);
  m_body = new QVBoxLayout;
  m_body->setSpacing(0);
  column->addLayout(m_body);
  m_timer = new ShownTimer(this, 20000);
  // Not over a load still out: a stalled read would be replaced before its time limit, and its
  // failure never shown.
  connect(m_timer, &ShownTimer::timeout, this, [this] {
    if (!m_loading) _load();
  });
  m_timer->start();
  Currency::notifier().listen(this, [this] { render(); });
  render();
  _load();
}

QString TopAssetsCard::_fmtPrice(double price) {
  const int decimals = price >= 1 ? 2 : (price >= 0.01 ? 4 : 6);
  return QStringLiteral("$") + Currency::formatNumber(price, decimals);
}

QPair<QString, bool> TopAssetsCard::changeText(double change) {
  const bool up = change >= 0;  // not a number counts as a fall
  return {(up ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(std::fabs(change), 'f', 2) + "%", up};
}

QCoro::Task<> TopAssetsCard::_load() {
  QPointer<TopAssetsCard> self(this);
  const int generation = ++m_generation;
  std::optional<MarketPage> page;
  bool threw = false;
  try {
    page = co_await m_loader();
  } catch (...) {
    threw = true;
  }
  if (!self || generation != m_generation) co_return;
  m_loading = false;
  if (!threw && page) {
    m_assets = page->data;
    m_failed = false;
  } else if (m_assets.isEmpty()) {
    m_failed = true;
  }
  render();
}

void TopAssetsCard::_openMarkets() {
  if (openInShell && openInShell(this)) return;
  if (Navigator* nav = Navigator::of(this)) nav->pushReplacementNamed(QStringLiteral("/markets"));
}

void TopAssetsCard::render() {
  clearLayout(m_body);
  if (m_loading || m_failed) {
    auto* box = new QWidget(this);
    box->setFixedHeight(120);
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    if (m_loading) {
      col->addWidget(new Spinner(box, 20, 2.0), 0, Qt::AlignHCenter);
    } else {
      auto* msg = TextLabel::styled(QStringLiteral("Couldn't load prices"), 13, QFont::Normal, 1, box);
      msg->setTextAlpha(0.5);
      col->addWidget(msg, 0, Qt::AlignHCenter);
      auto* retry = Button::flat(std::nullopt, QStringLiteral("Retry"),
                                 [](const AppColors&) { return AppColors::accent(); }, 13, box);
      connect(retry, &QAbstractButton::clicked, this, [this] {
        m_loading = true;
        render();
        _load();
      });
      col->addWidget(retry, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
    m_body->addWidget(box);
    return;
  }
  for (int i = 0; i < m_assets.size(); ++i) {
    const MarketAsset& a = m_assets[i];
    auto* row = new TopAssetRow(i + 1 < m_assets.size(), this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(10);
    line->addWidget(new CoinIcon(a.icon, a.symbol, 30, row));
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(TextLabel::styled(isolatedRun(a.name), 13, QFont::Bold, 1, row));
    auto* sym = ElidedLabel::styled(
        isolatedRun(a.symbol), 11.5, QFont::Normal, [](const AppColors& c) { return c.text(0.5); }, row);
    names->addWidget(sym);
    line->addLayout(names, 1);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(1);
    auto* price = TextLabel::styled(_fmtPrice(a.price), 13, QFont::DemiBold, 1, row);
    price->setAlignment(Qt::AlignRight);
    figures->addWidget(price);
    const auto [text, up] = changeText(a.change24h);
    auto* change = TextLabel::styled(text, 11.5, QFont::Normal, 1, row);
    change->setAlignment(Qt::AlignRight);
    change->setColorFn([up = up](const AppColors&) { return up ? AppColors::up() : AppColors::down(); });
    figures->addWidget(change);
    line->addLayout(figures);
    m_body->addWidget(row);
  }
}

// The tab came back: read now, and the timer's next turn a whole period from now.
void TopAssetsCard::refreshQuietly() {
  _load();
  m_timer->start();
}
