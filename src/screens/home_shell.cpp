#include "screens/home_shell.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/app_routes.h"
#include "screens/home_tabs.h"

HomeShell::HomeShell(int tab, QWidget* parent) : QWidget(parent) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 6, 8, 6);
  const QStringList& names = AppRoutes::names();
  for (int i = 0; i < 9; ++i) {
    QString label = names.value(i).mid(1);
    if (!label.isEmpty()) label[0] = label[0].toUpper();
    auto* b = new QPushButton(label, this);
    b->setObjectName("tabButton" + QString::number(i));
    b->setFlat(true);
    connect(b, &QPushButton::clicked, this, [this, i] { select(i); });
    bar->addWidget(b);
  }
  bar->addStretch(1);
  lay->addLayout(bar);
  m_stack = new QStackedWidget(this);
  lay->addWidget(m_stack, 1);
  select(tab);
}

void HomeShell::select(int tab) {
  tab = qBound(0, tab, 8);
  if (!m_pages[tab]) {
    m_pages[tab] = createHomeTab(tab, m_stack);
    m_stack->addWidget(m_pages[tab]);
  }
  m_tab = tab;
  m_stack->setCurrentWidget(m_pages[tab]);
}
