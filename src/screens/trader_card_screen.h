#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "widgets/history/recap_history.h"
#include "widgets/history/trade_recap.h"

class Button;
class TraderCard;

// The shareable trader card of one exchange account and its "Save image" action, which writes
// the card as a PNG into the folder the user confirms (the export folder is offered).
class TraderCardScreen : public RecapLoadPage {
  Q_OBJECT
 public:
  TraderCardScreen(const QString& connectionId, const QString& label, QWidget* parent = nullptr);

  bool isSaving() const { return m_saving; }
  const std::optional<TradeRecap>& recap() const { return m_recap; }
  TraderCard* card() const { return m_card; }
  Button* saveButton() const { return m_save; }

  void _save();

  // Asks where to save, offering `suggested`; an empty answer cancels. The dialog asks before
  // replacing a file that exists. Tests answer in its place.
  using SaveChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
  static void setSaveChooserForTests(SaveChooser chooser);
  // The file name offered in `folder`: "tavlen-trader-card-<epoch ms>.png", never one that exists.
  static QString _suggestedPath(const QString& folder, qint64 epochMs);

 protected:
  void loaded(const QList<PositionHistoryEntry>& history) override;
  QWidget* buildContent() override;
  void render() override;

 private:
  QString m_label;
  bool m_saving = false;
  std::optional<TradeRecap> m_recap;
  TraderCard* m_card = nullptr;
  Button* m_save = nullptr;
};
