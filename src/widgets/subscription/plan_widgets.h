#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "services/subscription_service.h"
#include "services/user_service.h"
#include "ui/load_state.h"
#include "ui/pressable.h"
#include "ui/soft_shadow.h"
#include "widgets/common/load_views.h"
#include "widgets/common/surface_card.h"

class Button;
class TextLabel;
class QVBoxLayout;

// One plan on offer: name (with "POPULAR" on a highlighted plan), tagline, price, features and a
// button at its foot. A highlighted card has an accent border and a soft accent glow.
class PlanCard : public QWidget {
  Q_OBJECT
 public:
  struct State {
    bool yearly = false;
    bool current = false;  // the account's active plan
    bool busy = false;     // its checkout runs
    bool locked = false;   // every plan button is held
    bool planKnown = true; // the account's plan has been read
  };
  // The margin around the card's box that holds the glow; what lines up with the cards keeps it too.
  static constexpr int kGlowRoom = 10;

  PlanCard(Plan plan, std::function<void()> choose, QWidget* parent = nullptr);
  void setState(const State& state);
  // "$9.99" and "/mo", "$99.90" and "/yr" (a year is ten months), "Free" and no suffix.
  static QPair<QString, QString> price(const Plan& plan, bool yearly);

  const Plan& plan() const { return m_plan; }
  Button* button() const { return m_button; }
  QString priceText() const;
  QString suffixText() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Plan m_plan;
  TextLabel* m_price;
  TextLabel* m_suffix;
  Button* m_button;
  SoftShadow m_glow;
};

// Monthly or Yearly; the Yearly segment always carries its "-17%" badge.
class IntervalToggle : public QWidget {
  Q_OBJECT
 public:
  IntervalToggle(std::function<void(bool yearly)> chosen, QWidget* parent = nullptr);
  void setYearly(bool yearly);
  bool yearly() const { return m_yearly; }
  QAbstractButton* segment(bool yearly) const { return yearly ? m_yearlyButton : m_monthlyButton; }

 private:
  bool m_yearly = false;
  QAbstractButton* m_monthlyButton;
  QAbstractButton* m_yearlyButton;
};

// A 44 by 44 icon button with a tooltip; greyed out and inert without an action.
class SquareIconButton : public Pressable {
  Q_OBJECT
 public:
  SquareIconButton(char16_t icon, const QString& tooltip, QWidget* parent = nullptr);
  void setAction(std::function<void()> action);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char16_t m_icon;
  std::function<void()> m_action;
};

// The referral code with its copy and share buttons; "••••••" and inert buttons until the summary
// is known.
class ReferralCard : public SurfaceCard {
  Q_OBJECT
 public:
  // retry reads the summary again after a failed read.
  explicit ReferralCard(std::function<void()> retry, QWidget* parent = nullptr);
  // "••••••" and inert buttons while the summary loads, the failure with Retry when it could not be
  // read, else the code and the figures.
  void setReferral(const LoadState<ReferralInfo>& referral);
  static inline const QString kLoadFailed = QStringLiteral("Could not load your referral code.");
  // What "Share invite" copies.
  static QString inviteText(const ReferralInfo& referral);
  // "No one yet", or "3 joined · 2 months earned".
  static QString status(const ReferralInfo& referral);

  QString codeText() const;
  QString statusText() const;

 private:
  TextLabel* m_code;
  TextLabel* m_status;
  QWidget* m_redeemed;
  LoadViews::Failure m_failure;
  SquareIconButton* m_copy;
  SquareIconButton* m_share;
};
