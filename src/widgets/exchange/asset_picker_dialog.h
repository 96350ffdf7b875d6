#pragma once
#include <QList>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/load_views.h"

class QScrollArea;
class TextField;
class TextLabel;

// Chooses one asset of a connection's deposit list, with a search that narrows the list as it is
// typed. Makes no request of its own; closes with the chosen asset, or nothing when dismissed.
class AssetPickerDialog : public DialogCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 380;
  static constexpr int kMaxHeight = 480;

  // Assets the list could not read (assets.leftOut) are said in a line above the others.
  explicit AssetPickerDialog(JsonRead::Rows<DepositAsset> assets, QWidget* parent = nullptr);

  // Shows the dialog over context's window and answers the chosen asset.
  static QCoro::Task<std::optional<DepositAsset>> pick(QWidget* context, JsonRead::Rows<DepositAsset> assets);
  // The assets whose code or name, in lower case, contains the trimmed, lower-cased query; all for
  // an empty query; in their first order.
  static QList<DepositAsset> filter(const QList<DepositAsset>& assets, const QString& query);

  TextField* search() const { return m_search; }
  const QList<DepositAsset>& shown() const { return m_shown; }
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void rebuild();

  JsonRead::Rows<DepositAsset> m_assets;
  QList<DepositAsset> m_shown;
  TextField* m_search;
  TextLabel* m_empty;
  QScrollArea* m_scroll;
  QWidget* m_list;
  QList<QWidget*> m_rows;  // one per asset, in m_assets' order
};
