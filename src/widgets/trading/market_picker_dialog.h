#pragma once
#include <QList>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "ui/load_state.h"
#include "widgets/common/load_views.h"
#include "widgets/common/surface_card.h"

class TextField;
class QScrollArea;
class ElidedLabel;
class MarketPickerList;

// The searchable list of a connection's markets. It answers the chosen market, or nothing when it
// is dismissed. Opened before the panel's list has loaded, it shows the spinner, or the failure
// with Retry (which asks the panel to read the list again), until the panel hands it a list: a
// list that could not be read never shows as "no markets".
class MarketPickerDialog : public SurfaceCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 380;
  static constexpr int kMaxHeight = 480;
  static inline const QString kUnreadHint = QStringLiteral("Search markets…");

  explicit MarketPickerDialog(QList<Market> markets, QWidget* parent = nullptr);
  MarketPickerDialog(const LoadState<JsonRead::Rows<Market>>& markets, std::function<void()> retry,
                     QWidget* parent = nullptr);
  // The panel's list as it now stands (a load it started has ended).
  void setMarkets(const LoadState<JsonRead::Rows<Market>>& markets);
  bool showsFailure() const { return m_pane->showsFailure(); }
  TextField* search() const { return m_search; }
  // The indexes of the markets the query keeps, in the given order.
  static QList<int> filter(const QList<Market>& markets, const QString& query);
  static QString hint(qsizetype count) { return "Search " + QString::number(count) + " markets…"; }
  // "+0.00%" from 0 up, the number's own minus below; "—" for a change the answer lacked.
  static QString changeText(std::optional<double> change24h);
  QList<int> shown() const;
  bool showsNoMatch() const;
  void choose(int shownRow);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void apply();
  LoadState<JsonRead::Rows<Market>> m_state;
  QList<Market> m_markets;  // the loaded list; empty until one has come
  LoadPane* m_pane;
  TextField* m_search;
  QScrollArea* m_scroll;
  MarketPickerList* m_list;
  ElidedLabel* m_none;
  LoadViews::LeftOutLine m_leftOut;  // the markets the list could not read
};

QCoro::Task<std::optional<Market>> showMarketPicker(QWidget* context, QList<Market> markets);
QCoro::Task<std::optional<Market>> showMarketPicker(QWidget* context, MarketPickerDialog* dialog);
