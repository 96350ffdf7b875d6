#pragma once
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/signal_types.h"
#include "ui/load_state.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/write_flow.h"

class QHBoxLayout;
class QVBoxLayout;

// One marketplace strategy: its name, timeframe and description, and the user's own rating.
// Closing it answers whether a rating or a subscription changed.
class StrategyDetailSheet : public SurfaceCard {
  Q_OBJECT
 public:
  explicit StrategyDetailSheet(QString name, QWidget* parent = nullptr);
  static QCoro::Task<bool> show(QWidget* context, QString name);

  QCoro::Task<> _load();
  QCoro::Task<> _rate(int stars);
  QCoro::Task<> _toggleSubscription(bool subscribed);
  // "1 subscriber", "0 subscribers".
  static QString subscribersText(int count);
  // "4.3 from 3 people", "5.0 from 1 person", "Nobody has rated this yet".
  static QString ratingText(std::optional<double> average, int count);
  bool isLoading() const { return m_detail.isLoading(); }
  bool isBusy() const;
  // A rating or a subscription change whose answer never came and whose read after it could not tell.
  static inline const QString kMayHaveRated = QStringLiteral("Your rating may have been saved. Rate it again to be sure.");
  static inline const QString kMayHaveSubscribed =
      QStringLiteral("Your subscription may have changed. Check the switch before trying again.");
  bool changed() const { return m_changed; }
  // The strategy as last read; nothing while it loads and when the last read failed.
  std::optional<MarketplaceStrategyDetail> detail() const {
    return m_detail.value() ? std::optional(*m_detail.value()) : std::nullopt;
  }

 Q_SIGNALS:
  // A rating or subscription change succeeded.
  void changedNow();

 private:
  // Runs a save on the flow, the switch and the stars held until it and the strategy read after it
  // have answered; a lost answer is settled by whether the strategy read back holds what was asked.
  // True when it saved and the sheet is still open.
  // item: what the save changes (a save held with its outcome unknown asks before that change only).
  QCoro::Task<bool> _saveThenReload(QString item, std::function<QCoro::Task<std::optional<QString>>()> save,
                                    std::function<bool(const MarketplaceStrategyDetail&)> holds,
                                    WriteFlow::Texts texts);
  void render();
  // The switch and the stars take input only while nothing is being saved.
  void applyBusy();
  // A card of the body: a title over a line, names for both; its right-hand control goes into the row returned.
  QHBoxLayout* addCard(const QString& name, const QString& title, const QString& titleName, const QString& line,
                       const QString& lineName);

  QString m_name;
  // Read when the sheet opens, and again after each save; the read after a save is the newest.
  LoadState<MarketplaceStrategyDetail> m_detail;
  WriteFlow* m_writes = nullptr;
  bool m_changed = false;
  QVBoxLayout* m_body;
  QPointer<QWidget> m_switch;
  QPointer<QWidget> m_stars;
  bool m_refocusSwitch = false;
  bool m_switchRinged = false;  // the keyboard worked the switch: its ring comes back with it
  bool m_refocusStars = false;
  bool m_starsRinged = false;  // the stars had the keyboard's ring: it comes back with them
};
