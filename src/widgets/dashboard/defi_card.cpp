/*
 * Builds and keeps current the DeFi positions card: the constructor lays out a header, a stale
 * line, a partial-total warning and a layout for protocol blocks, then starts a 60000 ms
 * ShownTimer poll and a first load. Each load runs the loader coroutine, drops answers that are
 * outdated or arrive after the card is gone, and records success or failure in m_summary before
 * calling render. render hides the whole card unless isShown holds and rebuilds protocol blocks
 * only when the protocol list differs from the one drawn. Every money label is registered in
 * m_money, so a currency change or a new answer rewrites texts without rebuilding widgets.
 */
#include "widgets/dashboard/defi_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "ui/server_text.h"
#include "ui/shown_timer.h"
#include "services/currency.h"
#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "widgets/common/network_image.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/dashboard/dashboard_onchain.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/load_views.h"
#include "widgets/common/dialog_controls.h"

namespace {
constexpr int kDefiTypeMaxWidth = 160;
// A protocol's icon: the image clipped to a circle once it has arrived; the hub symbol when
// there is no address, while it loads and when it fails.
class DefiProtocolIcon : public NetworkImage {
 public:
  DefiProtocolIcon(const QString& url, QWidget* parent) : NetworkImage(url, QString(), 16, parent) {
    setObjectName("defiProtocolIcon");
  }

 protected:
  // Until showsImage() is true (no address, still loading or failed), the hub glyph is drawn in
  // the accent colour instead of the image.
  void paintEvent(QPaintEvent* e) override {
    if (showsImage()) return NetworkImage::paintEvent(e);
    QPainter p(this);
    Icons::paint(p, QRectF(0, 0, 16, 16), MI::hub, AppColors::accent(), 16);
  }
};
}  // namespace

DefiCard::DefiCard(QWidget* parent, Loader loader) : QWidget(parent), m_loader(std::move(loader)) {
  setObjectName("defiCard");
  // With no injected loader the card reads from a fresh WalletService on each call.
  if (!m_loader)
    m_loader = []() -> QCoro::Task<std::optional<DefiSummary>> {
      WalletService service;
      co_return co_await service.defi();
    };
  auto* column = new QVBoxLayout(this);
  // The extra 24 bottom pixels match the strip that paintEvent leaves out of the card, so content
  // never reaches the gap.
  column->setContentsMargins(20, 20, 20, 20 + 24);
  column->setSpacing(8);
  auto* head = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(TextLabel::styled(QStringLiteral("DeFi Positions"), 16, QFont::Bold, 1, this));
  m_subtitle = TextLabel::styled({}, 12, QFont::Normal, 1, this);
  m_subtitle->setObjectName("defiSubtitle");
  m_subtitle->setTextAlpha(0.5);
  texts->addWidget(m_subtitle);
  head->addLayout(texts, 1);
  m_total = TextLabel::styled({}, 16, QFont::Bold, 1, this);
  head->addWidget(m_total, 0, Qt::AlignTop);
  column->addLayout(head);
  // The stale line's own retry runs the same quiet load as the timer.
  const LoadViews::StaleLine stale = LoadViews::staleLine(this, "defi", [this] { _load(); });
  stale.text->setText(QStringLiteral("The DeFi positions could not be refreshed. These are from before."));
  m_staleLine = stale.view;
  column->addWidget(m_staleLine);
  auto* partial =
      TextLabel::styled(QStringLiteral("Some wallets couldn\u2019t be read just now \u2014 this total may be partial."),
                        12, QFont::Normal, 1, this);
  partial->setWordWrap(true);
  partial->setColorFn([](const AppColors&) { return AppColors::down(); });
  partial->hide();
  m_partial = partial;
  column->addWidget(m_partial);
  m_blocks = new QVBoxLayout;
  m_blocks->setSpacing(8);
  column->addLayout(m_blocks);
  m_timer = new ShownTimer(this, 60000);
  m_timer->poll(m_summary, [this] { _load(); });
  m_timer->start();
  // A currency change only rewrites money texts from the summary already held; it does not reload.
  Currency::notifier().listen(this, [this] { m_money.refresh(); });
  // Rendering before the first answer hides the card, since isShown needs a value, so the card
  // takes no room until data arrives.
  render();
  _load();
}

bool DefiCard::isShown() const {
  const DefiSummary* s = m_summary.lastValue();
  return s && s->enabled && !s->isEmpty();
}

QCoro::Task<> DefiCard::_load() {
  // The QPointer tells whether the card was destroyed while the loader was awaited.
  QPointer<DefiCard> self(this);
  const int generation = m_summary.beginQuiet();
  std::optional<DefiSummary> answer;
  try {
    // A thrown exception leaves answer empty, so it is handled exactly like a loader that returned
    // nullopt.
    answer = co_await m_loader();
  } catch (...) {
  }
  // A newer load started meanwhile makes this generation outdated; its answer is dropped so only
  // the latest counts.
  if (!self || !m_summary.isCurrent(generation)) co_return;
  if (answer)
    m_summary.succeed(std::move(*answer));
  else
    m_summary.fail({});
  render();
}

QString DefiCard::_subtitle(const DefiSummary& s) {
  // For example, protocolCount 3 with totalDebtUsd 200 gives "3 protocols · net of " plus the
  // formatted 200 plus " borrowed"; with no debt the tail says the sum is not counted in wallet
  // balances.
  QString text = s.protocolCount == 1 ? QStringLiteral("1 protocol") : QStringLiteral("%1 protocols").arg(s.protocolCount);
  if (s.totalDebtUsd > 0)
    text += QStringLiteral(" \u00b7 net of ") + Currency::format(s.totalDebtUsd) + QStringLiteral(" borrowed");
  else
    text += QStringLiteral(" \u00b7 not counted in wallet balances");
  return text;
}

QString DefiCard::_chainLabel(const QString& chain) {
  static const QHash<QString, QString> names{{"ethereum", "Ethereum"}, {"binance-smart-chain", "BNB Chain"},
                                             {"polygon", "Polygon"},   {"arbitrum", "Arbitrum"},
                                             {"optimism", "Optimism"}, {"base", "Base"},
                                             {"solana", "Solana"},     {"avalanche", "Avalanche"}};
  // An empty slug yields an empty label rather than going through the table or the capitalising
  // fallback.
  if (chain.isEmpty()) return {};
  const auto it = names.find(chain);
  if (it != names.end()) return *it;
  // Unknown slugs only get their first letter capitalised, e.g. "fantom" becomes "Fantom" and
  // "zk-sync" becomes "Zk-sync".
  return chain.left(1).toUpper() + chain.mid(1);
}

QString DefiCard::quantityText(double q) { return DashboardOnchain::_fmtBalance(q); }

QWidget* DefiCard::_protocol(const DefiProtocol& protocol) {
  auto* block = new FramedBox(10, FramedBox::background(), this);
  auto* col = new QVBoxLayout(block);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(new DefiProtocolIcon(protocol.icon, block));
  QStringList chains;
  for (const QString& c : protocol.chains) chains << isolatedRun(_chainLabel(c));
  auto* name = ElidedLabel::styled(
      isolatedRun(protocol.protocol) + (protocol.chains.isEmpty() ? QString() : QStringLiteral(" \u00b7 ") + chains.join(", ")), 13,
      QFont::DemiBold, {}, block);
  head->addWidget(name, 1);
  head->addWidget(m_money.add(TextLabel::styled({}, 13, QFont::Bold, 1, block), [v = protocol.netUsd] { return Currency::format(v); }));
  col->addLayout(head);
  for (const DefiPosition& p : protocol.positions) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* type = TextLabel::server(p.typeLabel(), 11, QFont::Normal, 1, block);
    type->setObjectName("defiPositionType");
    type->setTextAlpha(0.5);
    // A type gives way before the amount: however long the server's word, the figure stays whole.
    type->setMaximumWidth(kDefiTypeMaxWidth);
    row->addWidget(type);
    // A position without a quantity shows NumberText::kNoFigure before its symbol instead of a
    // number.
    auto* amount = ElidedLabel::styled((p.quantity ? quantityText(*p.quantity) : NumberText::kNoFigure) + " " + isolatedRun(p.symbol),
                                       12.5, QFont::Normal, {}, block);
    amount->setObjectName("defiPositionAmount");
    if (p.isDebt) amount->setColor([](const AppColors&) { return AppColors::down(); });
    row->addWidget(amount, 1);
    auto* value = m_money.add(TextLabel::styled({}, 12.5, QFont::Normal, 1, block), [v = p.valueUsd, debt = p.isDebt] {
      // A position whose value the answer lacks shows a dash, never $0.00.
      return v ? (debt ? QStringLiteral("-") : QString()) + Currency::format(*v) : NumberText::kNoFigure;
    });
    value->setObjectName("defiPositionValue");
    if (p.isDebt)
      value->setColorFn([](const AppColors&) { return AppColors::down(); });
    else
      value->setTextAlpha(0.6);
    row->addWidget(value);
    col->addLayout(row);
  }
  return block;
}

QString DefiCard::totalText() const {
  const DefiSummary* s = m_summary.lastValue();
  return s ? Currency::format(s->totalUsd) : QString();
}

void DefiCard::render() {
  // Hidden whenever DeFi is disabled, empty or not yet read, so the card takes no room in the
  // column.
  setVisible(isShown());
  if (!isShown()) return;
  const DefiSummary& s = *m_summary.lastValue();
  m_subtitle->setText(_subtitle(s));
  m_staleLine->setVisible(m_summary.isStale());
  m_partial->setVisible(s.degraded);
  // m_drawn starts as nullopt, which never equals a list, so the first shown answer always builds
  // the blocks.
  if (m_drawn != s.protocols) {
    clearLayout(m_blocks);
    // The old blocks' labels are going away, so their entries are dropped and the total is
    // registered again first.
    m_money.clear();
    m_money.add(m_total, [this] { return totalText(); });
    for (const DefiProtocol& p : s.protocols) m_blocks->addWidget(_protocol(p));
    m_drawn = s.protocols;
  }
  // Runs even when blocks are kept, so the total and each figure follow the latest summary and
  // currency.
  m_money.refresh();
}

void DefiCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const AppColors c = AppColors::of(this);
  // The bottom 24 pixels are the gap to the next card.
  paintCard(p, QRectF(rect()).adjusted(0, 0, 0, -24), 14, c.surface(), c.text(0.08));
}

// The tab came back: read now, and the timer's next turn a whole period from now.
void DefiCard::refreshQuietly() {
  // A read still out is not doubled; the timer restarts either way, putting its next poll a full
  // period away.
  if (!m_summary.isReading()) _load();
  m_timer->start();
}
