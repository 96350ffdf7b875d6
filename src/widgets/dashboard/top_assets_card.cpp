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
#include "ui/focus/after_swap.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/coin_icon.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/button.h"
#include "ui/navigator.h"

// One asset's row, kept by the asset's id; all but the last are closed by a thin bottom border.
class TopAssetRow : public QWidget {
 public:
  explicit TopAssetRow(QWidget* parent) : QWidget(parent) {
    setObjectName("topAssetRow");
    m_line = new QHBoxLayout(this);
    m_line->setContentsMargins(0, 10, 0, 10);
    m_line->setSpacing(10);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    m_name = TextLabel::server({}, 13, QFont::Bold, 1, this);
    m_name->setObjectName("topAssetName");
    names->addWidget(m_name);
    m_symbol = ElidedLabel::styled({}, 11.5, QFont::Normal, [](const AppColors& c) { return c.text(0.5); }, this);
    names->addWidget(m_symbol);
    m_line->addLayout(names, 1);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(1);
    m_price = TextLabel::styled({}, 13, QFont::DemiBold, 1, this);
    m_price->setAlignment(Qt::AlignRight);
    figures->addWidget(m_price);
    m_change = TextLabel::styled({}, 11.5, QFont::Normal, 1, this);
    m_change->setAlignment(Qt::AlignRight);
    m_change->setColorFn([this](const AppColors&) { return m_up ? AppColors::up() : AppColors::down(); });
    figures->addWidget(m_change);
    m_line->addLayout(figures);
  }

  void set(const MarketAsset& a) {
    // The icon is made for its address and symbol: a new one only when they changed.
    if (!m_icon || a.icon != m_iconUrl || a.symbol != m_icon->symbol()) {
      delete m_icon;
      m_icon = new CoinIcon(a.icon, a.symbol, 30, this);
      m_iconUrl = a.icon;
      m_line->insertWidget(0, m_icon);
    }
    m_name->setText(isolatedRun(a.name));
    m_symbol->setText(isolatedRun(a.symbol));
    // A coin not quoted yet keeps its place with a dash.
    m_price->setText(a.price ? TopAssetsCard::_fmtPrice(*a.price) : QStringLiteral("\u2014"));
    const auto [text, up] = TopAssetsCard::changeText(a.change24h);
    m_up = up;
    m_change->setText(text);
    m_change->update();
  }
  void setDivider(bool divider) {
    if (divider == m_divider) return;
    m_divider = divider;
    setProperty("rowDivider", divider);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_divider) return;
    QPainter p(this);
    p.setPen(QPen(AppColors::of(this).text(0.06), 1));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
  }

 private:
  bool m_divider = false;
  bool m_up = true;
  QHBoxLayout* m_line;
  CoinIcon* m_icon = nullptr;
  QString m_iconUrl;
  TextLabel* m_name;
  ElidedLabel* m_symbol;
  TextLabel* m_price;
  TextLabel* m_change;
};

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
  auto* body = new QWidget(this);
  m_body = new QVBoxLayout(body);
  m_body->setContentsMargins(0, 0, 0, 0);
  m_body->setSpacing(0);
  m_stale = LoadViews::staleLine(body, "topAssets", [this] { _load(); });
  m_stale.text->setText(QStringLiteral("Couldn't load prices"));
  m_body->addWidget(m_stale.view);
  m_pane = new LoadPane(body, [this] { _load(); }, {.margins = {0, 40, 0, 24}, .prefix = "topAssets", .spinnerDiameter = 20, .spinnerStroke = 2.0, .staleLine = false}, this);
  column->addWidget(m_pane);
  m_timer = new ShownTimer(this, 20000);
  m_timer->poll(m_assets, [this] { _load(); });
  m_timer->start();
  Currency::notifier().listen(this, [this] { render(); });
  render();
  _load();
}

QString TopAssetsCard::_fmtPrice(double price) {
  const int decimals = price >= 1 ? 2 : (price >= 0.01 ? 4 : 6);
  return QStringLiteral("$") + Currency::formatNumber(price, decimals);
}

QPair<QString, bool> TopAssetsCard::changeText(std::optional<double> change) {
  if (!change) return {QStringLiteral("\u2014"), false};
  const bool up = *change >= 0;  // not a number counts as a fall
  return {(up ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(std::fabs(*change), 'f', 2) + "%", up};
}

QCoro::Task<> TopAssetsCard::_load() {
  QPointer<TopAssetsCard> self(this);
  // Rows read before stay while they are read again; before them, the spinner (also on Retry).
  const int generation = m_assets.hasValue() ? m_assets.beginQuiet() : m_assets.begin();
  render();
  std::optional<MarketPage> page;
  try {
    page = co_await m_loader();
  } catch (...) {
  }
  if (!self || !m_assets.isCurrent(generation)) co_return;
  if (page)
    m_assets.succeed(page->data);
  else
    m_assets.fail(QStringLiteral("Couldn't load prices"));
  render();
}

void TopAssetsCard::_openMarkets() {
  if (openInShell && openInShell(this)) return;
  if (Navigator* nav = Navigator::of(this)) nav->pushReplacementNamed(QStringLiteral("/markets"));
}

void TopAssetsCard::render() {
  // A focused Retry that goes would hand the focus on to another card and scroll the page there:
  // it goes on to the card's first control, its heading's "View all", as nothing under the line
  // takes the keyboard.
  if (!stale() && FocusHandOn::holds(m_stale.view, nullptr)) FocusHandOn::to(this, this);
  m_stale.view->setVisible(stale());
  const QList<MarketAsset> shown = assets();
  m_rows.sync(shown, m_body, 1 /* after the stale line */,
              [](const MarketAsset& a) { return a.id.isEmpty() ? a.symbol : a.id; },
              [this] { return new TopAssetRow(m_pane->content()); });
  const QList<TopAssetRow*>& rows = m_rows.rows();
  for (int i = 0; i < rows.size(); ++i) rows[i]->setDivider(i + 1 < rows.size());
  m_pane->show(m_assets);
}

// The tab came back: read now, and the timer's next turn a whole period from now.
void TopAssetsCard::refreshQuietly() {
  if (!m_assets.isReading()) _load();
  m_timer->start();
}
