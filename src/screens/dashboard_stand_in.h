#pragma once
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"

class ChipRow;
class CenteredScroll;
class ExchangeOverview;
class QStackedLayout;
class QVBoxLayout;
class TextLabel;

// Stand-in for the Dashboard tab until the dashboard itself is built: lists the user's exchange
// connections and shows the picked one's account overview with its section tabs.
class DashboardStandIn : public QWidget {
  Q_OBJECT
 public:
  explicit DashboardStandIn(QWidget* parent = nullptr);

  const QList<ExchangeConnection>& connections() const { return m_connections; }
  void pickConnection(int index);
  void pickSection(int section);
  ExchangeOverview* currentOverview() const;
  // The section tabs of a connection: Transfers becomes Wallets for an internal-transfer account.
  static QStringList sectionNames(const ExchangeConnection& connection);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QCoro::Task<> loadConnections();
  void renderChips();

  QList<ExchangeConnection> m_connections;
  int m_picked = -1;
  int m_section = 0;
  QHash<QString, QPointer<ExchangeOverview>> m_overviews;
  ChipRow* m_connectionRow;
  ChipRow* m_sectionRow;
  TextLabel* m_note;
  CenteredScroll* m_scroll;
  QVBoxLayout* m_column;
};
