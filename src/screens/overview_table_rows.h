#pragma once
#include <QString>
#include <QWidget>
#include <functional>

#include "services/exchange_service.h"

class Chip;
class CoinIcon;
class ElidedLabel;
class GridKeys;
class QHBoxLayout;
class TextLabel;

// The rows of the overview's table card, one kind per table: each keeps its cells and takes its
// record's new figures where it stands, so a reload moves no focus and replays nothing.
namespace OverviewTableRows {

// Between the cells of a row, and of the table's header.
inline constexpr int kTablesSpacing = 12;

// A table row: cells in flex shares, a thin line below, an optional tint and an optional tap.
class TablesRow : public QWidget {
 public:
  explicit TablesRow(QWidget* parent);
  void add(QWidget* cell, int flex);
  void add(QLayout* cell, int flex);
  void setTint(bool on);
  // Enter and Space open it, as a tap does.
  void setOnTap(std::function<void()> tap);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QHBoxLayout* m_lay;
  bool m_tint = false;
  std::function<void()> m_tap;
  GridKeys* m_keys = nullptr;
};

class TablesTransferIcon;

class TablesHoldingRow : public TablesRow {
 public:
  explicit TablesHoldingRow(QWidget* parent);
  void set(const ExchangeHolding& h);

 private:
  QHBoxLayout* m_asset;
  CoinIcon* m_icon = nullptr;
  QString m_iconUrl;
  TextLabel* m_name;
  TextLabel* m_cells[4];
};

class TablesTransferRow : public TablesRow {
 public:
  explicit TablesTransferRow(QWidget* parent);
  void set(const TransferEntry& t);

 private:
  QHBoxLayout* m_asset;
  TablesTransferIcon* m_icon = nullptr;
  QString m_iconKey;
  TextLabel* m_name;
  TextLabel* m_kind;
  ElidedLabel* m_network;
  TextLabel* m_amount;
  TextLabel* m_time;
  QHBoxLayout* m_status;
  Chip* m_chip = nullptr;
};

class TablesPositionRow : public TablesRow {
 public:
  explicit TablesPositionRow(QWidget* parent);
  void set(const ExchangePosition& p);
  const QString& symbol() const { return m_symbol; }

 private:
  QString m_symbol;
  QHBoxLayout* m_pair;
  Chip* m_side = nullptr;
  bool m_long = true;
  ElidedLabel* m_name;
  TextLabel* m_leverage;
  TextLabel* m_cells[3];
  TextLabel* m_money;
  TextLabel* m_pct;
};

class TablesOrderRow : public TablesRow {
 public:
  explicit TablesOrderRow(QWidget* parent);
  void set(const ExchangeOrder& o);

 private:
  QHBoxLayout* m_pair;
  Chip* m_side = nullptr;
  bool m_buy = true;
  TextLabel* m_name;
  TextLabel* m_type;
  TextLabel* m_price;
  TextLabel* m_qty;
  Chip* m_status;
};

// What a transfer's and an order's row is kept by through a reload.
QString tablesTransferKey(const TransferEntry& t);
QString tablesOrderKey(const ExchangeOrder& o);

}  // namespace OverviewTableRows
