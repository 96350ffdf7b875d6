/*
 * Builds a placeholder Dashboard page that loads the user's exchange connections and shows one as
 * an ExchangeOverview under two chip rows. The constructor lays out the header, a scrolling
 * column, the chip rows and a status note, then starts loadConnections without awaiting it. When
 * the list arrives, pickConnection(0) selects the first connection. Each connection's overview is
 * made once, kept in m_overviews by id, and only hidden when another connection is picked.
 * m_section is shared by all connections, so switching connection keeps the chosen section, and
 * renderChips rebuilds both rows after every pick.
 */
#include "screens/dashboard_stand_in.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/text_label.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "widgets/exchange/exchange_overview.h"
#include "widgets/history/goal_banner.h"
#include "widgets/kit/chip.h"
#include "widgets/page_header.h"
#include "widgets/wallets/wallet_controls.h"

namespace {
constexpr int kStandInMaxWidth = 1400;
}

DashboardStandIn::DashboardStandIn(QWidget* parent) : QWidget(parent) {
  setObjectName("dashboardStandIn");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  PageHeader::Options options;
  options.subtitle = QStringLiteral("Stand-in \u2014 the full dashboard comes in a later update");
  column->addWidget(new PageHeader(QStringLiteral("Dashboard"), options, this));

  m_scroll = new CenteredScroll(kStandInMaxWidth, 24, this);
  m_column = m_scroll->column();
  m_column->setSpacing(12);
  m_connectionRow = new ChipRow(8, m_scroll->content());
  m_connectionRow->setObjectName("standInConnections");
  m_sectionRow = new ChipRow(8, m_scroll->content());
  m_sectionRow->setObjectName("standInSections");
  m_note = new TextLabel(QStringLiteral("Loading exchange connections\u2026"), m_scroll->content());
  m_note->setTextAlpha(0.5);
  m_note->setFont(Fonts::ui(13));
  m_column->addWidget(new GoalBanner(m_scroll->content()));
  m_column->addWidget(m_connectionRow);
  m_column->addWidget(m_sectionRow);
  m_column->addWidget(m_note);
  m_column->addStretch(1);
  column->addWidget(m_scroll, 1);
  // Fire and forget: the coroutine runs until its first await and then returns here.
  loadConnections();
}

void DashboardStandIn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppColors::of(this).background());
}

QStringList DashboardStandIn::sectionNames(const ExchangeConnection& connection) {
  return {QStringLiteral("Overview"),
          connection.capabilities.internalTransfers ? QStringLiteral("Wallets") : QStringLiteral("Transfers"),
          QStringLiteral("Trade"), QStringLiteral("Positions"), QStringLiteral("Orders")};
}

QCoro::Task<> DashboardStandIn::loadConnections() {
  // The await below can outlive this widget; the QPointer turns null if so, and the coroutine
  // stops before touching any member.
  QPointer<DashboardStandIn> self(this);
  std::optional<QList<ExchangeConnection>> list;
  try {
    ExchangeService service;
    list = co_await service.list();
  } catch (...) {
    list.reset();
  }
  if (!self) co_return;
  if (!list) {
    m_note->setText(QStringLiteral("Could not load your exchange connections."));
    co_return;
  }
  m_connections = *list;
  // With no connections the note stays visible, and renderChips, called while m_picked is still
  // -1, leaves both rows empty.
  if (m_connections.isEmpty()) {
    m_note->setText(QStringLiteral("No exchange connections yet."));
    renderChips();
    co_return;
  }
  m_note->hide();
  pickConnection(0);
}

ExchangeOverview* DashboardStandIn::currentOverview() const {
  // Returns null before any connection has been picked, because m_picked starts at -1.
  if (m_picked < 0 || m_picked >= m_connections.size()) return nullptr;
  return m_overviews.value(m_connections[m_picked].id);
}

void DashboardStandIn::renderChips() {
  QList<Chip*> connectionChips;
  for (int i = 0; i < m_connections.size(); ++i) {
    const ExchangeConnection& c = m_connections[i];
    // A connection labelled "Main" reads "Main · " followed by its exchange name; an empty label
    // shows the exchange name alone.
    auto* chip = new Chip(c.label.isEmpty() ? c.exchangeName : c.label + QString::fromUtf8(" \u00b7 ") + c.exchangeName,
                          Chip::toggle(34, 9, 13));
    chip->setSelected(i == m_picked);
    // The captured index matches m_connections because every render replaces all the chips.
    connect(chip, &Chip::clicked, this, [this, i] { pickConnection(i); });
    connectionChips << chip;
  }
  m_connectionRow->setChips(connectionChips);
  QList<Chip*> sectionChips;
  if (m_picked >= 0) {
    const QStringList names = sectionNames(m_connections[m_picked]);
    for (int s = 0; s < names.size(); ++s) {
      auto* chip = new Chip(names[s], Chip::range());
      chip->setSelected(s == m_section);
      connect(chip, &Chip::clicked, this, [this, s] { pickSection(s); });
      sectionChips << chip;
    }
  }
  m_sectionRow->setChips(sectionChips);
}

void DashboardStandIn::pickConnection(int index) {
  // An out-of-range index is ignored and keeps the current pick.
  if (index < 0 || index >= m_connections.size()) return;
  m_picked = index;
  const ExchangeConnection& c = m_connections[index];
  // One overview per connection id: another connection has its own state and timer.
  for (auto it = m_overviews.begin(); it != m_overviews.end(); ++it)
    if (*it) (*it)->hide();
  ExchangeOverview* overview = m_overviews.value(c.id);
  if (!overview) {
    overview = new ExchangeOverview(c, m_section, m_scroll->content());
    m_overviews.insert(c.id, overview);
    // Inserts before the last layout item, the stretch added in the constructor, so the overview
    // stays above it.
    m_column->insertWidget(m_column->count() - 1, overview);
  } else {
    // The section may have changed while this overview was hidden.
    overview->setSection(m_section);
  }
  overview->show();
  renderChips();
}

void DashboardStandIn::pickSection(int section) {
  m_section = section;
  // Only the visible overview is told now; a hidden one gets m_section when it is picked again.
  if (ExchangeOverview* overview = currentOverview()) overview->setSection(section);
  renderChips();
}
