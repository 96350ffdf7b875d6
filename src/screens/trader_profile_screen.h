#pragma once
#include <optional>

#include <QMargins>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "ui/load_state.h"
#include "widgets/common/page.h"

class Button;
class LoadPane;
class PageHeader;
class QLayout;
class QVBoxLayout;
class TextLabel;
class WriteFlow;

// One trader's public profile over a window of days in one league: the header card with follow
// and copy, three figures, the daily calendar and the recent ideas.
class TraderProfileScreen : public Page {
  Q_OBJECT
 public:
  // Below this width of their area the three figure cards stand one under another.
  static constexpr int kCardsSideBySide = 640;

  TraderProfileScreen(QString username, int days, bool paper, QWidget* parent = nullptr);

  const QString username;
  const int days;
  const bool paper;

  void _load();
  // Follow or unfollow at once on screen; a refusal puts the old state back, and a lost answer
  // shows the state the profile read again holds.
  void _toggleFollow();
  // What a follow or unfollow says when its answer was lost and the profile cannot be read again.
  static inline const QString kMayHaveFollowed =
      QStringLiteral("The follow may have gone through. Check the profile before trying again.");
  static inline const QString kMayHaveUnfollowed =
      QStringLiteral("The unfollow may have gone through. Check the profile before trying again.");
  void _copy();

  // The profile with another follow state: the follower count moves by one when the state
  // changes and stays when it does not.
  static TraderProfile _withFollowState(const TraderProfile& profile, bool following);
  // "1 follower · 3 following", "0 followers · 0 following"
  static QString followText(qint64 followers, qint64 following);
  // Wins over traded days in percent; 0 without traded days.
  static double winRate(const TraderProfile& profile);

  std::optional<TraderProfile> profile() const {
    return m_profile.lastValue() ? std::optional(*m_profile.lastValue()) : std::nullopt;
  }
  std::optional<QString> error() const {
    return m_profile.isFailed() ? std::optional(m_profile.error()) : std::nullopt;
  }
  bool isBusy() const;
  // The body's side margins, which follow the window's width.
  QMargins bodyMargins() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QCoro::Task<> doLoad();
  QCoro::Task<> doToggleFollow();
  QCoro::Task<> doCopy();
  void render();
  // The profile's blocks, built when a loaded profile arrives.
  QWidget* buildProfile(const TraderProfile& p, QWidget* parent);
  QWidget* headerCard(const TraderProfile& p, QWidget* parent);
  QWidget* ideasCard(const TraderProfile& p, QWidget* parent);
  // The follow state and follower count, updated in place.
  void renderFollow();

  // Each read starts over from the spinner; a follow changes the profile shown in place.
  LoadState<TraderProfile> m_profile;
  WriteFlow* m_writes;

  PageHeader* m_header;
  QLayout* m_bodyRow;
  LoadPane* m_pane;
  QWidget* m_profileView;
  QVBoxLayout* m_profileLayout;
  QWidget* m_profileBody = nullptr;
  TextLabel* m_followers = nullptr;
  Button* m_follow = nullptr;
};
