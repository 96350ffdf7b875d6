#pragma once
#include <QList>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "widgets/surface_card.h"

class TextField;
class QScrollArea;
class ElidedLabel;
class MarketPickerList;

// The searchable list of a connection's markets. It answers the chosen market's index in the
// list it was given, or nothing when it is dismissed.
class MarketPickerDialog : public SurfaceCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 380;
  static constexpr int kMaxHeight = 480;

  explicit MarketPickerDialog(QList<Market> markets, QWidget* parent = nullptr);
  TextField* search() const { return m_search; }
  // The indexes of the markets the query keeps, in the given order.
  static QList<int> filter(const QList<Market>& markets, const QString& query);
  static QString hint(qsizetype count) { return "Search " + QString::number(count) + " markets…"; }
  // "+0.00%" from 0 up, the number's own minus below.
  static QString changeText(double change24h);
  QList<int> shown() const;
  bool showsNoMatch() const;
  void choose(int shownRow);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void apply();
  QList<Market> m_markets;
  TextField* m_search;
  QScrollArea* m_scroll;
  MarketPickerList* m_list;
  ElidedLabel* m_none;
};

QCoro::Task<std::optional<Market>> showMarketPicker(QWidget* context, QList<Market> markets);
