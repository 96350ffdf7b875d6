#pragma once
#include <QSet>
#include <QHash>
#include <QList>
#include <QPointer>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/user_service.h"
#include "widgets/common/account_dialog.h"

class Navigator;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class WriteFlow;

// The traders the user follows. Each row unfollows its trader without a question; a tap elsewhere
// on a row closes the dialog and opens that trader's profile (30 days, live league).
class FollowingDialog : public AccountDialog {
  Q_OBJECT
 public:
  explicit FollowingDialog(QPointer<Navigator> navigator, QWidget* parent = nullptr);

  void _load();
  // An unfollow whose answer was lost reads the list again: the row goes when the trader is no
  // longer there.
  void _unfollow(const QString& username);
  static inline const QString kMayHaveUnfollowed =
      QStringLiteral("The unfollow may have gone through. Check the list before trying again.");

  const QList<FollowedTrader>& traders() const { return m_traders; }
  bool isLoading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  // The one user name whose unfollow shows its spinner, if any.
  const std::optional<QString>& unfollowing() const { return m_unfollowing; }

 private:
  QCoro::Task<> doLoad();
  QCoro::Task<> doUnfollow(QString username);
  void render();
  void rebuildRows();
  void openProfile(const QString& username);

  QPointer<Navigator> m_navigator;
  QList<FollowedTrader> m_traders;
  bool m_loading = true;
  std::optional<QString> m_error;
  WriteFlow* m_writes;                   // the unfollows still out, by user name
  std::optional<QString> m_unfollowing;  // the row marked: the latest unfollow still out

  QStackedLayout* m_views;
  QWidget* m_spinnerView;
  QWidget* m_errorView;
  TextLabel* m_errorText;
  QWidget* m_emptyView;
  QScrollArea* m_listView;
  QVBoxLayout* m_rows;
  QList<QWidget*> m_rowWidgets;
};

// Opens the followed traders over context and completes when the dialog closes.
QCoro::Task<> showFollowingDialog(QWidget* context);
