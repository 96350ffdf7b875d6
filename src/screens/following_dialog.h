#pragma once
#include <QSet>
#include <QHash>
#include <QList>
#include <QPointer>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/user_service.h"
#include "ui/load_state.h"
#include "widgets/common/account_dialog.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/load_views.h"

class FollowingRow;
class LoadPane;
class Navigator;
class QScrollArea;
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

  // The traders shown; empty until a list has been read.
  const QList<FollowedTrader>& traders() const;
  bool isLoading() const { return m_traders.isLoading(); }
  std::optional<QString> error() const {
    return m_traders.isFailed() ? std::optional<QString>(m_traders.error()) : std::nullopt;
  }
  // The one user name whose unfollow shows its spinner, if any.
  const std::optional<QString>& unfollowing() const { return m_unfollowing; }

 private:
  QCoro::Task<> doLoad();
  QCoro::Task<> doUnfollow(QString username);
  void render();
  // Brings the rows in line with the traders: a row per user name, kept where it stands.
  void syncRows();
  void openProfile(const QString& username);

  QPointer<Navigator> m_navigator;
  LoadState<JsonRead::Rows<FollowedTrader>> m_traders;  // with the traders that could not be read counted
  WriteFlow* m_writes;                   // the unfollows still out, by user name
  std::optional<QString> m_unfollowing;  // the row marked: the latest unfollow still out

  LoadPane* m_pane;
  QWidget* m_emptyView;
  LoadViews::LeftOutLine m_leftOut;
  QScrollArea* m_listView;
  QVBoxLayout* m_rows;
  KeyedRows<FollowingRow> m_rowWidgets;  // by user name
};

// Opens the followed traders over context and completes when the dialog closes.
QCoro::Task<> showFollowingDialog(QWidget* context);
