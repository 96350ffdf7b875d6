#include "widgets/account/sessions_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "services/auth_service.h"
#include "ui/focus/reading_order.h"
#include "ui/date_text.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"
#include "ui/spinner.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/load_views.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/common/page_header.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/write_flow.h"
#include "services/device_name.h"
#include "ui/server_text.h"

namespace {
// The question before a session is ended.
class RevokeConfirm : public AccountDialog {
 public:
  explicit RevokeConfirm(bool current) : AccountDialog(380) {
    setObjectName("revokeConfirm");
    headRow(current ? "Log out this device?" : "Revoke this session?", {}, {});
    auto* text = TextLabel::styled(current ? "You will be signed out on this device and need to sign in again."
                                           : "The device will be signed out immediately.",
                                   13.5, QFont::Normal, 0.7, this, true);
    text->setElide(false);
    column()->addWidget(text);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new Button("Cancel", Button::Variant::Text, this);
    cancel->setObjectName("revokeCancel");
    connect(cancel, &QAbstractButton::clicked, this, [this] { dismissOverlay(this, false); });
    auto* revoke = Button::filled("Revoke", AppColors::down(), 38, this);
    revoke->setObjectName("revokeConfirmButton");
    revoke->setRole(Button::Role::Danger);
    connect(revoke, &QAbstractButton::clicked, this, [this] { closeOverlay(this, true); });
    actions->addWidget(cancel);
    actions->addWidget(revoke);
    column()->addLayout(actions);
  }
};

// Revokes the session, noting whether the answer ended it.
QCoro::Task<std::optional<QString>> revokeNoting(QString sessionId, std::shared_ptr<bool> ended) {
  const std::optional<QString> error = co_await UserService().revokeSession(sessionId);
  *ended = !error;
  co_return error;
}

void sessionsSnack(const QString& text) {
  if (SnackBarHost* host = SnackBarHost::root()) host->show(text, SnackKind::Notice, Style::kSnackMs);
}
}  // namespace

// A session's card, kept by its session id; this device's own has an accent border and a pill.
class SessionCard : public SurfaceCard {
 public:
  SessionCard(QString currentId, std::function<void(const QString&)> revoke, QWidget* parent)
      : SurfaceCard(parent, 12), m_currentId(std::move(currentId)) {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(14, 12, 10, 12);
    m_row->setSpacing(12);
    m_row->addWidget(new GlyphView(MI::devices, 22, 0.6, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_deviceRow = new QHBoxLayout;
    m_deviceRow->setSpacing(8);
    m_device = ElidedLabel::styled({}, 14, QFont::DemiBold, [](const AppColors& c) { return c.text(); }, this);
    m_device->setObjectName("sessionDevice");
    m_deviceRow->addWidget(m_device);
    m_deviceRow->addStretch(1);
    texts->addLayout(m_deviceRow);
    m_ip = new ElidedLabel({}, this);
    m_ip->setObjectName("sessionIp");
    m_ip->setFont(Fonts::mono(12.5));
    texts->addWidget(m_ip);
    m_time = TextLabel::styled({}, 11.5, QFont::Normal, 0.55, this);
    m_time->setObjectName("sessionTime");
    texts->addWidget(m_time);
    m_row->addLayout(texts, 1);
    m_spinner = new Spinner(this, 18, 2.2);
    m_spinner->setObjectName("sessionRevoking");
    m_row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_revoke = new Button("Revoke session", Button::Variant::Icon, this);
    m_revoke->setObjectName("sessionRevoke");
    m_revoke->setIcon(MI::logout);
    m_revoke->setColorFn([](const AppColors& c) { return c.ink(AppColors::down()); });
    QObject::connect(m_revoke, &QAbstractButton::clicked, this, [this, revoke = std::move(revoke)] { revoke(m_id); });
    m_row->addWidget(m_revoke, 0, Qt::AlignVCenter);
  }

  void set(const UserSession& s) {
    if (!m_set) {  // a card keeps its session: this happens once
      m_set = true;
      m_id = s.sessionId;
      // A session without an id names nothing to end: it is shown, but offers no revoke.
      m_revocable = !m_id.isEmpty();
      m_revoke->setVisible(m_revocable);
      m_current = !m_currentId.isEmpty() && m_id == m_currentId;
      setObjectName(m_current ? "sessionCardCurrent" : "sessionCard");
      setProperty("sessionId", m_id);
      if (m_current) {
        auto* pill = statusPill("Current", AppColors::accent(), this);
        pill->setObjectName("sessionCurrentPill");
        m_deviceRow->insertWidget(1, pill);
      }
    }
    // The back end names not every device, but the session this program signed in with is this
    // device, which the program can name itself.
    m_device->setText(m_current && !s.deviceNamed ? DeviceName::thisDevice() : isolatedRun(s.deviceInfo));
    m_ip->setText(s.ipAddress.isEmpty() ? QStringLiteral("Unknown IP") : isolatedRun(s.ipAddress));
    m_time->setText(SessionsDialog::timeText(s.createdAt, s.lastActiveAt, QDate::currentDate().year()));
  }
  const QString& sessionId() const { return m_id; }
  void setRevoking(bool revoking) {
    m_spinner->setVisible(revoking);
    m_revoke->setVisible(!revoking && m_revocable);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    SurfaceCard::paintEvent(e);
    if (!m_current) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::accent(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
  }

 private:
  QString m_currentId;
  bool m_set = false;
  bool m_revocable = false;
  QString m_id;
  bool m_current = false;
  QHBoxLayout* m_row;
  QHBoxLayout* m_deviceRow;
  ElidedLabel* m_device;
  ElidedLabel* m_ip;
  TextLabel* m_time;
  Spinner* m_spinner;
  Button* m_revoke;
};

QString SessionsDialog::timeText(const QDateTime& createdAt, const std::optional<QDateTime>& lastActiveAt,
                                 int currentYear) {
  const QDateTime t = lastActiveAt ? *lastActiveAt : createdAt;
  return QString(lastActiveAt ? "Last active " : "Created ") + DateText::monthDayTime(t, currentYear);
}

SessionsDialog::SessionsDialog(QWidget* parent) : AccountDialog(460, parent), m_currentId(AuthService::currentSessionId()) {
  setObjectName("sessionsDialog");
  m_writes = new WriteFlow(this);
  m_writes->checksWhenRead(m_sessions);
  connect(m_writes, &WriteFlow::changed, this, &SessionsDialog::render);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(new GlyphView(MI::devices, 24, [](const AppColors&) { return AppColors::accent(); }, this));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(TextLabel::styled("Active sessions", 17, QFont::Bold, 1, this));
  titles->addWidget(TextLabel::styled("Manage devices signed into your account", 12, QFont::Normal, 0.55, this));
  top->addLayout(titles, 1);
  auto* refresh = new PageHeaderAction(MI::refresh, "Refresh", [this] { load(); }, this);
  refresh->setObjectName("sessionsRefresh");
  top->addWidget(refresh);
  auto* close = new PageHeaderAction(MI::close, "Close", [this] { dismissOverlay(this); }, this);
  close->setObjectName("sessionsClose");
  FocusOrder::setCloseMark(close);
  top->addWidget(close);
  column()->addLayout(top);

  m_listView = new QWidget(this);
  m_cards = new QVBoxLayout(m_listView);
  m_cards->setContentsMargins(0, 4, 0, 0);
  m_cards->setSpacing(8);
  const LoadViews::StaleLine stale = LoadViews::staleLine(m_listView, "sessions", [this] { load(); });
  m_staleLine = stale.view;
  m_staleText = stale.text;
  m_cards->addWidget(m_staleLine);
  m_emptyView = new QWidget(m_listView);
  auto* empty = new QVBoxLayout(m_emptyView);
  empty->setContentsMargins(0, 20, 0, 16);
  empty->setSpacing(8);
  empty->addWidget(new GlyphView(MI::devices, 40, 0.3, m_emptyView), 0, Qt::AlignHCenter);
  auto* none = TextLabel::styled("No active sessions", 13.5, QFont::Normal, 0.6, m_emptyView);
  none->setObjectName("sessionsEmpty");
  none->setAlignment(Qt::AlignCenter);
  empty->addWidget(none);
  m_emptyView->hide();
  m_cards->addWidget(m_emptyView);
  m_pane = new LoadPane(m_listView, [this] { load(); }, {.margins = {0, 24, 0, 16}, .icon = MI::cloud_off, .prefix = "sessions", .staleLine = false}, this);
  column()->addWidget(m_pane);
  render();
  load();
}

bool SessionsDialog::isRevoking(const QString& sessionId) const { return m_writes->inFlight(sessionId); }

QList<UserSession> SessionsDialog::sessions() const {
  return m_sessions.lastValue() ? *m_sessions.lastValue() : QList<UserSession>();
}

void SessionsDialog::load() {
  // Once a list is shown, a refresh keeps it (and the focus in it) until the answer.
  const bool quiet = m_sessions.hasValue();
  if (quiet && m_sessions.isReading()) return;
  detachTask(this, [quiet](SessionsDialog* d) { return d->_load(quiet); });
}

QCoro::Task<> SessionsDialog::_load(bool quiet) {
  QPointer self(this);
  const int generation = quiet ? m_sessions.beginQuiet() : m_sessions.begin();
  render();
  std::optional<QList<UserSession>> list;
  std::optional<QString> error;
  try {
    list = co_await UserService().listSessions();
    if (!list) error = QStringLiteral("Could not load sessions.");
  } catch (...) {
    error = QStringLiteral("Connection error.");
  }
  if (!self || !m_sessions.isCurrent(generation)) co_return;
  if (list) {
    m_sessions.succeed(*list);
    showCards();
  } else {
    m_sessions.fail(*error);
  }
  render();
}

void SessionsDialog::showCards() {
  m_cardRows.sync(sessions(), m_cards, 2 /* after the stale line and the empty view */,
                  [](const UserSession& s) { return s.sessionId; }, [this] {
                    return new SessionCard(m_currentId,
                                           [this](const QString& id) { _revoke(QPointer<SessionsDialog>(this), id); },
                                           m_listView);
                  });
}

void SessionsDialog::render() {
  const QList<UserSession>* shown = m_sessions.lastValue();
  m_emptyView->setVisible(shown && shown->isEmpty());
  // A refresh that failed keeps the list under the line that says so.
  LoadViews::showStale(m_staleLine, m_staleText, m_sessions);
  m_pane->show(m_sessions);
  for (SessionCard* card : m_cardRows.rows()) card->setRevoking(m_writes->inFlight(card->sessionId()));
  adjustSize();
}

QCoro::Task<std::optional<bool>> SessionsDialog::_gone(QString sessionId, bool isCurrent, std::shared_ptr<bool> ended) {
  const UserService::SessionsRead read = co_await UserService().readSessions();
  // The read goes out under this device's session: when that is the one revoked, the back end no
  // longer knows it, and its refusal is the revoke landed.
  if (isCurrent && read.sessionUnknown) {
    *ended = true;
    co_return true;
  }
  if (!read.sessions) co_return std::nullopt;
  const QList<UserSession>& now = *read.sessions;
  *ended = std::none_of(now.begin(), now.end(), [&](const UserSession& s) { return s.sessionId == sessionId; });
  co_return *ended;
}

QCoro::Task<> SessionsDialog::_revoke(QPointer<SessionsDialog> self, QString sessionId) {
  if (!self || sessionId.isEmpty()) co_return;
  const bool isCurrent = !self->m_currentId.isEmpty() && sessionId == self->m_currentId;
  // A revoke that may have gone through asks whether to send it again before its own question.
  const bool again = co_await self->m_writes->askFirst(sessionId);
  if (!again || !self) co_return;
  const std::optional<bool> yes = co_await showAppDialog<bool>(self, new RevokeConfirm(isCurrent));
  if (yes != true || !self) co_return;
  const quint64 sentUnder = AuthService::sessionNumber();
  // Whether the session ended, from the answer or the sessions read again: known even when the
  // dialog went meanwhile.
  auto ended = std::make_shared<bool>(false);
  WriteFlow::Write<std::optional<QString>> w;
  // A session whose revoke is already out is not revoked twice.
  w.item = sessionId;
  w.send = [sessionId, ended] { return revokeNoting(sessionId, ended); };
  w.landed = [sessionId, isCurrent, ended] { return _gone(sessionId, isCurrent, ended); };
  w.texts = {
      .refused = QStringLiteral("Failed to revoke session."),
      .unknown = kMayHaveRevoked,
      .notLanded = kStillActive,
      .unreachable = QStringLiteral("Connection error."),
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto outcome = co_await self->m_writes->run(std::move(w));
  if (*ended && isCurrent) {
    // The server has ended this device's session: it ends here too, whether or not the dialog
    // is still open, as the sign-out the user asked for. A session installed meanwhile is not the
    // one revoked and stays; once this one is forgotten, a late refusal of one of its requests
    // ends nothing.
    if (AuthService::sessionNumber() != sentUnder) co_return;
    if (self) closeOverlay(self);
    if (OverlayHost* overlays = OverlayHost::root()) overlays->closeAll();
    signOutToLogin();
    co_return;
  }
  if (!self || !outcome) co_return;
  if (!*ended) {
    // The session stays listed, with its button back, until the sessions read again say otherwise:
    // a refusal may say it is not there (an earlier press whose answer was lost ended it), and a
    // read asked before it ended answers for nothing now.
    sessionsSnack(outcome->text);
    self->m_sessions.outdate();
    self->load();
    co_return;
  }
  // A read asked before the revoke ended may list the session still: its answer is dropped, and
  // one asked now answers in its place.
  const bool reading = self->m_sessions.isReading();
  self->m_sessions.outdate();
  if (QList<UserSession>* shown = self->m_sessions.lastValue()) {
    shown->removeIf([&](const UserSession& s) { return s.sessionId == sessionId; });
    self->showCards();
  }
  self->render();
  if (reading) self->load();
}

void signOutToLogin() {
  detachTask(qApp, [](QCoreApplication*) { return AuthService::logout(); });
  // Above every hold: each dialog and sheet goes at once, a write in it included, whose outcome is
  // then told nowhere (the session it was sent under has ended).
  if (OverlayHost* overlays = OverlayHost::root()) overlays->closeAll();
  if (Navigator* root = Navigator::root()) root->pushNamedAndRemoveUntil("/login", &Navigator::removeAll);
}

QCoro::Task<> showSessionsDialog(QWidget* context) {
  co_await showAppDialog<bool>(context, new SessionsDialog);
}
