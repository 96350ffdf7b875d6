#pragma once
#include <QSet>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/user_service.h"
#include "ui/load_state.h"
#include "widgets/common/account_dialog.h"
#include "widgets/common/keyed_rows.h"

class LoadPane;
class QVBoxLayout;
class TextLabel;
class SessionCard;
class WriteFlow;

// Signs out of this device as the user asked: the session is forgotten at once (the stored copy is
// removed in the background), every dialog and sheet closes whatever it is doing, and the sign-in
// screen shows, with nothing to go back to. No word of an expired session: the user chose it.
void signOutToLogin();

// The devices signed into the account, each of which can be signed out. Signing out this very
// device ends the session here too, as a sign-out, and leads to the sign-in screen. The refresh icon reads the
// list again with the cards kept in place; a refresh that fails leaves them under a line saying so.
class SessionsDialog : public AccountDialog {
  Q_OBJECT
 public:
  explicit SessionsDialog(QWidget* parent = nullptr);

  // "Last active Mar 5, 09:07" when the device was seen, else "Created …"; the year only when it
  // is not currentYear.
  static QString timeText(const QDateTime& createdAt, const std::optional<QDateTime>& lastActiveAt, int currentYear);

  // The sessions shown: the last list read, kept through a refresh.
  QList<UserSession> sessions() const;
  bool isLoading() const { return m_sessions.isLoading() || m_sessions.isReading(); }
  const LoadState<QList<UserSession>>& state() const { return m_sessions; }
  QString currentId() const { return m_currentId; }
  bool isRevoking(const QString& sessionId) const;

  // What a revoke says when no answer came and the list read again cannot tell.
  static inline const QString kMayHaveRevoked =
      QStringLiteral("The session may have been revoked. Refresh the list before revoking it again.");
  // What it says when no answer came and the list read again still shows the session.
  static inline const QString kStillActive = QStringLiteral("The session is still active.");

 private:
  // Reads the list: afresh (the spinner) until one has been shown, then quietly.
  void load();
  QCoro::Task<> _load(bool quiet);
  // Runs to its end even when the dialog closes meanwhile: a revoked current session must always
  // end the session on this device.
  static QCoro::Task<> _revoke(QPointer<SessionsDialog> self, QString sessionId);
  // Whether the session is gone from the list read now (noted in ended too); nothing when the list
  // cannot be read. For this device's own session, a read refused as one of an unknown session
  // says it is gone.
  static QCoro::Task<std::optional<bool>> _gone(QString sessionId, bool isCurrent, std::shared_ptr<bool> ended);
  void render();
  // Brings the cards in line with m_sessions: a card per session id, updated where it stands.
  void showCards();

  LoadState<QList<UserSession>> m_sessions;
  WriteFlow* m_writes = nullptr;  // the revokes, one per session
  QString m_currentId;

  LoadPane* m_pane;
  QWidget* m_staleLine;
  TextLabel* m_staleText;
  QWidget* m_emptyView;
  QWidget* m_listView;
  QVBoxLayout* m_cards;
  KeyedRows<SessionCard> m_cardRows;
};

// Opens the sessions dialog over context and completes when it closes.
QCoro::Task<> showSessionsDialog(QWidget* context);
