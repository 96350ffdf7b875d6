#pragma once
#include <QString>
#include <optional>

#include "widgets/history/recap_history.h"
#include "widgets/history/trade_recap.h"

class Button;
class TraderCard;

// The shareable trader card of one exchange account and its "Save image" action, which writes
// the card as a PNG into the export folder (Downloads, else Documents) under a new name.
class TraderCardScreen : public RecapLoadPage {
  Q_OBJECT
 public:
  TraderCardScreen(const QString& connectionId, const QString& label, QWidget* parent = nullptr);

  bool isSaving() const { return m_saving; }
  const std::optional<TradeRecap>& recap() const { return m_recap; }
  TraderCard* card() const { return m_card; }
  Button* saveButton() const { return m_save; }

  void _save();

  // The file the card is saved to in `folder`: "tavlen-trader-card-<epoch ms>.png", never one
  // that exists.
  static QString _suggestedPath(const QString& folder, qint64 epochMs);

 protected:
  void loaded(const QList<PositionHistoryEntry>& history) override;
  QWidget* buildContent() override;

 private:
  QString m_label;
  bool m_saving = false;
  std::optional<TradeRecap> m_recap;
  TraderCard* m_card = nullptr;
  Button* m_save = nullptr;
};
