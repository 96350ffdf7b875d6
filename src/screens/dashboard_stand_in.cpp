#include "screens/dashboard_stand_in.h"

#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/text_label.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "widgets/exchange/exchange_connect_dialog.h"
#include "widgets/exchange/exchange_overview.h"
#include "widgets/kit/button.h"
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
  // Stand-in for the source menu's last two entries.
  auto* actions = new QWidget(m_scroll->content());
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(4);
  const auto accent = [](const AppColors&) { return AppColors::accent(); };
  m_connectAction = Button::flat(MI::add, QString::fromUtf8("Connect exchange\u2026"), accent, 13, actions);
  m_connectAction->setObjectName("standInConnect");
  connect(m_connectAction, &QAbstractButton::clicked, this, [this] { openConnect(); });
  actionRow->addWidget(m_connectAction);
  m_manageAction = Button::flat(MI::settings, QStringLiteral("Manage"), accent, 13, actions);
  m_manageAction->setObjectName("standInManage");
  m_manageAction->hide();
  connect(m_manageAction, &QAbstractButton::clicked, this, [this] { openManage(); });
  actionRow->addWidget(m_manageAction);
  actionRow->addStretch(1);
  m_column->addWidget(actions);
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

QCoro::Task<> DashboardStandIn::loadConnections(bool pickFirst) {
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
    m_note->show();
    co_return;
  }
  const QString shownId =
      !pickFirst && m_picked >= 0 && m_picked < m_connections.size() ? m_connections[m_picked].id : QString();
  m_connections = *list;
  // A removed connection takes its overview (and its timer) with it.
  for (auto it = m_overviews.begin(); it != m_overviews.end();) {
    const QString id = it.key();
    const bool kept = std::any_of(m_connections.begin(), m_connections.end(),
                                  [&id](const ExchangeConnection& c) { return c.id == id; });
    if (kept) {
      ++it;
      continue;
    }
    if (*it) (*it)->deleteLater();
    it = m_overviews.erase(it);
  }
  m_manageAction->setVisible(!m_connections.isEmpty());
  if (m_connections.isEmpty()) {
    m_picked = -1;
    m_note->setText(QStringLiteral("No exchange connections yet."));
    m_note->show();
    renderChips();
    co_return;
  }
  m_note->hide();
  int index = 0;
  for (int i = 0; i < m_connections.size(); ++i)
    if (m_connections[i].id == shownId) index = i;
  pickConnection(index);
}

QCoro::Task<> DashboardStandIn::openConnect() {
  QPointer<DashboardStandIn> self(this);
  try {
    const std::optional<bool> connected = co_await ExchangeConnectDialog::show(this);
    if (!self || !connected.value_or(false)) co_return;
    co_await loadConnections(true);
  } catch (...) {
    // The dialog and the reload report their own failures; nothing may escape this task.
  }
}

QCoro::Task<> DashboardStandIn::openManage() {
  QPointer<DashboardStandIn> self(this);
  try {
    const std::optional<bool> changed = co_await ExchangeManageDialog::show(this, m_connections);
    if (!self || !changed.value_or(false)) co_return;
    co_await loadConnections();
  } catch (...) {
  }
}

ExchangeOverview* DashboardStandIn::currentOverview() const {
  if (m_picked < 0 || m_picked >= m_connections.size()) return nullptr;
  return m_overviews.value(m_connections[m_picked].id);
}

void DashboardStandIn::renderChips() {
  QList<Chip*> connectionChips;
  for (int i = 0; i < m_connections.size(); ++i) {
    const ExchangeConnection& c = m_connections[i];
    auto* chip = new Chip(c.label.isEmpty() ? c.exchangeName : c.label + QString::fromUtf8(" \u00b7 ") + c.exchangeName,
                          Chip::toggle(34, 9, 13));
    chip->setSelected(i == m_picked);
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
    m_column->insertWidget(m_column->count() - 1, overview);
  } else {
    overview->setSection(m_section);
  }
  overview->show();
  renderChips();
}

void DashboardStandIn::pickSection(int section) {
  m_section = section;
  if (ExchangeOverview* overview = currentOverview()) overview->setSection(section);
  renderChips();
}
