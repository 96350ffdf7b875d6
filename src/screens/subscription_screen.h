#pragma once
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/subscription_service.h"
#include "services/user_service.h"
#include "ui/load_state.h"
#include "widgets/common/page.h"

class QGridLayout;
class QScrollArea;
class QVBoxLayout;
class Button;
class LoadPane;
class PlanCard;
class TextLabel;
class IntervalToggle;
class ReferralCard;
class WriteFlow;

// The account's plan: the current one with a way to cancel it, Monthly or Yearly prices, the
// plans as cards, the referral code and a note on payment. A paid plan is paid with a crypto
// invoice in the payment sheet; the free plan is a plain checkout.
class SubscriptionScreen : public Page {
  Q_OBJECT
 public:
  explicit SubscriptionScreen(QWidget* parent = nullptr);

  QCoro::Task<> _load();
  QCoro::Task<> _refreshCurrent();
  QCoro::Task<> _subscribe(Plan plan);
  QCoro::Task<> _cancel();
  // "Mar 5, 2026", in local time.
  static QString _date(const QDateTime& when);
  // Plan cards to a row for a window this wide: 3 from 900 pixels, 2 from 600, else 1.
  static int columnsFor(int windowWidth);

  bool isLoading() const { return m_plans.isLoading(); }
  bool yearly() const { return m_yearly; }
  void setYearly(bool yearly);
  // The account's plan: loaded, being read, or unreadable (then nothing offered depends on it).
  const LoadState<Subscription>& current() const { return m_current; }
  static inline const QString kCurrentFailed = QStringLiteral("Could not read your current plan.");
  const std::optional<QString>& busyPlanId() const { return m_busyPlanId; }
  // Every plan button is held: a checkout or its sheet, or a write still out (a cancel, or the
  // check of the plan after an answer that was lost).
  bool plansLocked() const;
  bool isCancelling() const;
  static inline const QString kPaymentMayHaveStarted =
      QStringLiteral("The payment may have been started. Check your plan before choosing it again.");
  static inline const QString kChangeMayHaveGone =
      QStringLiteral("The change may have gone through. Check your plan before choosing it again.");
  static inline const QString kCancelMayHaveGone =
      QStringLiteral("The cancellation may have gone through. Check your plan before cancelling again.");
  std::optional<ReferralInfo> referral() const {
    return m_referral.lastValue() ? std::optional<ReferralInfo>(*m_referral.lastValue()) : std::nullopt;
  }
  const LoadState<ReferralInfo>& referralState() const { return m_referral; }
  QCoro::Task<> _loadReferral();
  int columns() const { return m_columns; }
  QList<PlanCard*> cards() const { return m_cards; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QCoro::Task<> _doCheckout(Plan plan);
  QCoro::Task<> _freeCheckout(Plan plan);
  // After a write: shows the plan read again while it was held; with no such read and an unknown
  // outcome, the plan shown may be stale and is dropped for the failure with its Retry.
  void showPlanAfter(const std::optional<Subscription>& read, bool unknown);
  // Stores the current plan and drops the answers of reads sent before it.
  void storeCurrent(Subscription current);
  // Reads the current plan; a read that fails forgets the plan shown, which may have changed.
  QCoro::Task<> readCurrent();
  // The page under the spinner and the failure, built once; the plan cards come with the plans.
  void buildBody();
  void makeCards();
  void renderBody();
  void renderCurrent();
  void renderCards();
  void placeCards();
  QWidget* _currentBanner(const Subscription& current, QWidget* parent);
  QString interval() const { return m_yearly ? QStringLiteral("year") : QStringLiteral("month"); }

  SubscriptionService m_service;
  // Plans none or empty fail, with the client's text (empty when it has none).
  LoadState<QList<Plan>> m_plans;
  // A read of it takes a number; a change stored from a checkout or a cancel takes one too, so a
  // read sent before it is dropped.
  LoadState<Subscription> m_current;
  bool m_yearly = false;
  std::optional<QString> m_busyPlanId;
  WriteFlow* m_writes = nullptr;
  // A failed read shows its failure with Retry on the card, never a code or "No one yet".
  LoadState<ReferralInfo> m_referral;

  QScrollArea* m_scroll = nullptr;
  LoadPane* m_pane = nullptr;
  TextLabel* m_failureDetail = nullptr;
  QWidget* m_gridHost = nullptr;
  QWidget* m_column = nullptr;
  QVBoxLayout* m_bannerSlot = nullptr;
  QPointer<Button> m_cancelButton;  // the banner's, while the plan can be cancelled
  IntervalToggle* m_toggle = nullptr;
  QGridLayout* m_grid = nullptr;
  QList<PlanCard*> m_cards;
  ReferralCard* m_referralCard = nullptr;
  int m_columns = 0;
};
