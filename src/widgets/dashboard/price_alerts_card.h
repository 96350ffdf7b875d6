#pragma once
#include <QList>
#include <QSet>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/market_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/surface_card.h"

class Button;
class ElidedLabel;
class LoadPane;
class TextField;
class WriteFlow;
class QVBoxLayout;

// The dialog behind the card's "New" button: an alert for any symbol, with an optional note.
// Closes with true once the alert exists, false on "Cancel".
class AddAlertDialog : public SurfaceCard {
  Q_OBJECT
 public:
  explicit AddAlertDialog(QWidget* parent = nullptr);

  QString errorText() const { return m_error; }
  bool isBusy() const;

 Q_SIGNALS:
  // A creation whose outcome could not be told: the alerts behind read again.
  void alertsChanged();

 private:
  void _save();
  QCoro::Task<> doSave(QString symbol, double target, QString note);
  void render();

  TextField* m_symbol;
  TextField* m_target;
  TextField* m_note;
  ElidedLabel* m_errorLabel;
  Button* m_cancel;
  Button* m_create;
  WriteFlow* m_writes = nullptr;
  QString m_pressed;  // the alert the last press wrote
  class CheckAgainRow* m_checkAgain;
  QString m_error;
};

// The user's price alerts, as the dashboard shows them: each with its target and state, a close
// icon that deletes it, and "New" to add one. Loads when created and after each add; a list that
// could not be read shows the failure with Retry, never "No alerts yet.". Rows are kept per alert
// and drawn again in place; a quiet read that fails keeps them under one quiet line.
class PriceAlertsCard : public SurfaceCard, public QuietRefresh {
  Q_OBJECT
 public:
  explicit PriceAlertsCard(QWidget* parent = nullptr);

  // A dollar amount as the card writes it: 0 decimals from 1000, 2 from 1, else 4; no grouping.
  static QString _fmt(double v);
  // The second line of a row.
  static QString _subtitle(const PriceAlert& alert);
  // "$70000", or "—" for a target the answer lacked.
  static QString _target(const PriceAlert& alert);

  static inline const QString kLoadFailed = QStringLiteral("Could not load your alerts.");
  static inline const QString kStale = QStringLiteral("The alerts could not be refreshed. These are from before.");

  bool isLoading() const { return m_alerts.isLoading(); }
  const LoadState<QList<PriceAlert>>& alerts() const { return m_alerts; }
  static inline const QString kRemoveFailed = QStringLiteral("Could not remove the alert");
  // A removal whose answer was lost, with the alerts unreadable after it.
  static inline const QString kMayHaveRemoved =
      QStringLiteral("The alert may have been removed. Check your alerts before removing it again.");

  // Whether the alert's removal is under way: a second press on it sends nothing.
  bool isDeleting(const QString& id) const;
  // Whether the alerts shown are from before a read that failed.
  bool showsStale() const { return m_alerts.isStale(); }

  void _load();
  // Shown again: the alerts read again behind the ones shown, which stay when the read fails.
  void refreshQuietly() override;
  void _delete(const PriceAlert& alert);
  void _add();

 private:
  QCoro::Task<> doLoad(bool quiet = false);
  QCoro::Task<> doDelete(QString id);
  QCoro::Task<> doAdd();
  void render();

  LoadState<QList<PriceAlert>> m_alerts;
  WriteFlow* m_writes = nullptr;  // removals, one per alert
  LoadPane* m_pane;
  QVBoxLayout* m_list;  // the quiet line, the empty view, then one row per alert
  QWidget* m_staleLine;
  QWidget* m_empty;
  KeyedRows<QWidget> m_rows;  // by alert id
};
