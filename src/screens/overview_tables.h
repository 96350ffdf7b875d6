#pragma once
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "services/export_service.h"
#include "screens/account_section.h"
#include "screens/account_tables.h"
#include "widgets/common/load_views.h"

class ExchangeOverview;
class ExportButton;
class LoadPane;
class QHBoxLayout;
class QVBoxLayout;
class TableSearchField;
class TextLabel;

// The table card that ends every section of the overview but Trade: a title, the time of the
// data, export and refresh, and the section's table (holdings, transfers, positions or orders).
class OverviewTableCard : public QWidget {
  Q_OBJECT
 public:
  OverviewTableCard(ExchangeOverview* overview, AccountSection section, QWidget* parent = nullptr);
  ~OverviewTableCard() override;

  AccountSection section() const { return m_section; }
  // Shows the overview's data and the table's settings again. The rows stay where they are and
  // take their records' new figures; only records that came or went add or remove a row.
  void refresh();

  QString updatedText() const;
  bool exportShown() const;
  TableSearchField* searchField() const { return m_search; }
  // The spinner, the failure with Retry, or the table (tests).
  LoadPane* pane() const { return m_pane; }
  // The rows on screen, in order (tests).
  QList<QWidget*> rows() const;
  QCoro::Task<ExportResult> _export();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  struct Table;
  AccountTableSort* sortState();
  void sortBy(const QString& key);
  void buildBody();

  ExchangeOverview* m_overview;
  AccountSection m_section;
  TextLabel* m_updated;
  ExportButton* m_export = nullptr;
  TableSearchField* m_search = nullptr;
  QVBoxLayout* m_column;
  LoadPane* m_pane = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_bodyColumn = nullptr;
  QWidget* m_empty = nullptr;
  // How many rows of the section's list could not be read.
  LoadViews::LeftOutLine m_leftOut;
  QWidget* m_noMatch = nullptr;
  std::unique_ptr<Table> m_table;
  // The open chart stays while its symbol stays chosen, so a reload does not load its page again.
  QPointer<QWidget> m_chart;
  QString m_chartFor;
};
