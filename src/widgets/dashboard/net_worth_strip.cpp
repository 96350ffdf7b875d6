#include "widgets/dashboard/net_worth_strip.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "services/currency.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "ui/tool_tip.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/chip.h"
#include "widgets/common/refresh_button.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/load_views.h"

namespace {
constexpr int kNameMaxWidth = 160;

// One part of the net worth: its name, faint, and its compact amount.
class NetWorthChip : public QWidget {
 public:
  NetWorthChip(const QString& name, const QString& amount, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    // An account's name is the user's own text, of any length: on one line, cut short, so that the
    // chips share a line and the band stays low over the page.
    auto* n = TextLabel::server(name, 12, QFont::Normal, 0.55, this);
    n->setObjectName("netWorthChipName");
    n->setMaximumWidth(kNameMaxWidth);
    auto* a = TextLabel::styled(amount, 12, QFont::DemiBold, 1, this);
    row->addWidget(n);
    row->addWidget(a);
    setProperty("chipText", name + "|" + amount);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(c.text(0.06));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

// A source that failed to load: its name and "unavailable" in the error colour, with a retry
// glyph; pressing it loads again.
Chip* netWorthFailedChip(const QString& name, QWidget* parent) {
  ChipStyle s;
  s.radius = 10;
  s.padX = 10;
  s.padY = 5;
  s.iconPx = 14;
  s.normal = {[](const AppColors& c) { return NetWorthStrip::signalText(c, AppColors::down()); },
              [](const AppColors&) { return AppColors::withAlpha(AppColors::down(), 0.1); },
              [](const AppColors&) { return AppColors::withAlpha(AppColors::down(), 0.35); }, QFont::DemiBold};
  s.selected = s.normal;
  // The name cut short as on a chip of figures; the chip draws its label whole.
  const QFontMetrics fm(Fonts::ui(s.fontPx, QFont::DemiBold));
  auto* chip = new Chip(TextLines::elided(name, fm, kNameMaxWidth) + QStringLiteral(" unavailable"), s, parent);
  chip->setObjectName("netWorthRetry");
  chip->setIcon(MI::refresh);
  setPlainToolTip(chip, QStringLiteral("Retry"));
  return chip;
}
}  // namespace

QColor NetWorthStrip::signalText(const AppColors& c, QColor hue) { return c.ink(hue); }

NetWorthStrip::NetWorthStrip(QWidget* parent) : QWidget(parent) {
  setObjectName("netWorthStrip");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 10, 16, 10 + 4);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(new GlyphView(MI::account_balance, 16, [](const AppColors&) { return AppColors::accent(); }, this));
  auto* title = new TextLabel(QStringLiteral("TOTAL NET WORTH"), this);
  QFont f = Fonts::ui(11, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  title->setFont(f);
  title->setTextAlpha(0.5);
  head->addWidget(title, 1);
  head->addWidget(new RefreshButton([this]() -> QCoro::Task<> { co_await _load(); }, 16, this));
  column->addLayout(head);
  const LoadViews::StaleLine stale = LoadViews::staleLine(this, "netWorth", [this] {
    if (!m_worth.isReading()) detachTask(this, [](NetWorthStrip* s) { return s->_load(true); });
  });
  m_staleLine = stale.view;
  m_staleText = stale.text;
  m_staleText->setText(kStale);
  column->addWidget(m_staleLine);
  m_placeholder = new QWidget(this);
  m_placeholder->setFixedSize(150, 24);
  m_placeholder->setObjectName("netWorthPlaceholder");
  column->addWidget(m_placeholder);
  m_value = TextLabel::styled({}, 24, QFont::Bold, 1, this);
  m_value->setObjectName("netWorthValue");
  column->addWidget(m_value);
  m_partial = TextLabel::styled({}, 12, QFont::Medium, 1, this);
  m_partial->setObjectName("netWorthPartial");
  m_partial->setColorFn([](const AppColors& c) { return signalText(c, AppColors::amber()); });
  column->addWidget(m_partial);
  m_chips = new WrapRow(8, this);
  column->addWidget(m_chips);
  Currency::notifier().listen(this, [this] { render(); });
  render();
  _load();
}

QList<NetWorth::Part> NetWorthStrip::chipParts(const NetWorth& worth) {
  QList<NetWorth::Part> parts;
  if (worth.onchain > 0) parts << NetWorth::Part{QStringLiteral("Wallets"), worth.onchain};
  for (const NetWorth::Part& p : worth.exchanges)
    if (p.usd > 0) parts << p;
  return parts;
}

QStringList NetWorthStrip::unavailableTexts() const {
  QStringList out;
  for (QWidget* w : m_chips->items())
    if (auto* chip = qobject_cast<Chip*>(w)) out << chip->label();
  return out;
}

QString NetWorthStrip::staleText() const { return m_staleLine->isVisibleTo(this) ? m_staleText->text() : QString(); }

QString NetWorthStrip::partialText() const { return m_partial->isVisibleTo(this) ? m_partial->text() : QString(); }

QString NetWorthStrip::valueText() const { return m_value->isVisible() ? m_value->text() : QString(); }

QStringList NetWorthStrip::chipTexts() const {
  QStringList out;
  for (QWidget* w : m_chips->items())
    if (!qobject_cast<Chip*>(w)) out << w->property("chipText").toString();
  return out;
}

void NetWorthStrip::refreshQuietly() {
  // A load still out answers for this one: another would outdate it, and a back end that hangs
  // would never be said.
  if (!m_worth.isReading()) _load();
}

QCoro::Task<> NetWorthStrip::_load(bool force) {
  QPointer<NetWorthStrip> self(this);
  const int load = m_worth.hasValue() ? m_worth.beginQuiet() : m_worth.begin();
  if (!m_worth.hasValue()) render();
  std::optional<NetWorth> worth;
  try {
    NetWorthService::SummaryLoader summary;
    if (force)
      summary = []() -> QCoro::Task<std::optional<WalletSummary>> {
        WalletService service;
        co_return co_await service.summary(true);
      };
    NetWorthService service(summary);
    worth = co_await service.load();
  } catch (...) {
  }
  if (!self) co_return;
  // A later load (a refresh, a new list of accounts) answers for what shows now: an older sum that
  // arrives after it would put back accounts or figures that have since changed.
  if (!m_worth.isCurrent(load)) co_return;
  if (!worth) {
    // A sum that could not be made read nothing.
    worth = NetWorth{};
    worth->known = false;
    worth->unavailable = {NetWorth::kWallets, NetWorth::kAccounts};
  }
  // A load that read nothing says nothing of the worth: the figure read before stays, marked.
  if (!worth->known && m_worth.hasValue() && m_worth.lastValue()->known) {
    m_unreadSources = worth->unavailable;
    m_worth.fail(kStale);
  } else {
    m_worth.succeed(std::move(*worth));
    m_unreadSources.clear();
  }
  render();
}

QString NetWorthStrip::totalText(const std::optional<NetWorth>& worth) {
  // Nothing read (offline, or every source failed) is not a worth of nothing.
  if (!worth || !worth->known) return QString::fromUtf8("\u2014");
  return Currency::format(std::round(worth->total * 100) / 100);
}

void NetWorthStrip::render() {
  const NetWorth* shown = m_worth.lastValue();
  const bool placeholder = m_worth.isLoading() && !shown;
  m_placeholder->setVisible(placeholder);
  m_value->setVisible(!placeholder);
  m_value->setText(totalText(worth()));
  // "Partial" when some source answered; when none did, the figure was not read at all.
  const bool unread = shown && !shown->known;
  m_partial->setText(unread ? kUnread : shown ? shown->partialText() : QString());
  m_partial->setVisible(!placeholder && !m_worth.isStale() && shown && shown->partial());
  m_chips->clearItems();
  if (shown) {
    for (const NetWorth::Part& p : chipParts(*shown))
      m_chips->addItem(new NetWorthChip(p.name, Currency::format(p.usd, true), m_chips));
    const QStringList& failed = m_worth.isStale() ? m_unreadSources : shown->unavailable;
    for (const QString& name : failed) {
      Chip* chip = netWorthFailedChip(name, m_chips);
      // Queued: the press must not delete the chip inside its own click (the load redraws).
      connect(chip, &QAbstractButton::clicked, this, [this] {
        if (!m_worth.isReading()) detachTask(this, [](NetWorthStrip* s) { return s->_load(true); });
      }, Qt::QueuedConnection);
      m_chips->addItem(chip);
    }
  }
  m_chips->setVisible(!m_chips->items().isEmpty());
  // After the chips: a line that goes hands the keyboard on to what stands under it, and the chips
  // it would find before are gone.
  m_staleLine->setVisible(m_worth.isStale());
  update();
}

void NetWorthStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF band = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -4.5);
  QLinearGradient g(band.topLeft(), band.bottomRight());
  g.setColorAt(0, AppColors::withAlpha(AppColors::accent(), 0.14));
  g.setColorAt(1, AppColors::withAlpha(AppColors::accent(), 0.03));
  p.setPen(QPen(AppColors::withAlpha(AppColors::accent(), 0.15), 1));
  p.setBrush(g);
  p.drawRoundedRect(band, 16, 16);
  if (m_placeholder->isVisible()) {
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::of(this).text(0.06));
    p.drawRoundedRect(QRectF(m_placeholder->geometry()), 6, 6);
  }
}
