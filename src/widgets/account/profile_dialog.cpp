#include "widgets/account/profile_dialog.h"
#include "widgets/account/sessions_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <algorithm>

#include "services/api_call.h"
#include "ui/focus/reading_order.h"
#include "ui/theme.h"
#include "ui/card_paint.h"
#include "platform/open_file_dialog.h"
#include "services/auth_service.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/pressable.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page_header.h"
#include "widgets/common/profile_avatar.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "ui/detach.h"
#include "ui/dialog_body.h"
#include "services/request_cache.h"
#include "ui/server_text.h"

namespace {
constexpr int kProfileMaxWidth = 380;
constexpr int kPadding = 24;
constexpr double kRadius = 16;
constexpr double kAvatarPx = 72;
const QString kNoProfile =
    QStringLiteral("Could not load your profile. If this keeps happening, sign out and sign in again.");
const QString kPhotoMayHaveChanged =
    QStringLiteral("The new photo may have been saved. Check your profile before changing it again.");

const QString kUploadFailed = QStringLiteral("Photo upload failed.");

// Uploads the file and makes it the avatar: nothing when both were taken, else the refusal. The
// uploaded file's token goes to token, and set notes an answer that took it. An upload whose answer
// was lost or cannot be read goes to the write path like the change's own; once the path has said
// that nothing was set (abandoned), a late upload sets nothing. Nor does one that answers after a
// sign-out: the photo was the ended session's, and another account signed in since is not asked.
QCoro::Task<std::optional<QString>> uploadAndSet(QString file, std::shared_ptr<QString> token,
                                                 std::shared_ptr<bool> set, std::shared_ptr<bool> abandoned) {
  const quint64 session = AuthService::sessionNumber();
  UserService users;
  std::optional<QString> uploaded;
  try {
    uploaded = co_await users.uploadAvatar(file);
  } catch (const LocalFileTooLarge&) {
    co_return UserService::kUploadTooLarge;
  }
  if (!uploaded) co_return kUploadFailed;
  if (*abandoned || AuthService::sessionNumber() != session) co_return kUploadFailed;
  *token = *uploaded;
  if (!co_await users.setAvatar(*uploaded)) co_return QStringLiteral("Could not save the new photo.");
  *set = true;
  co_return std::nullopt;
}

// Whether the profile read again has token as its avatar; the profile read goes to read. Without a
// token the upload brought nothing back, so the avatar was never asked to change: not set, with no
// read, and the upload is abandoned.
QCoro::Task<std::optional<bool>> avatarIs(std::shared_ptr<QString> token,
                                          std::shared_ptr<std::optional<UserProfile>> read,
                                          std::shared_ptr<bool> abandoned) {
  if (token->isEmpty()) {
    *abandoned = true;
    co_return false;
  }
  // Past the cache: a profile read before the change would answer for it.
  RequestCache::invalidate(QStringLiteral("user/me"));
  const std::optional<UserProfile> now = co_await UserService().fetchMe();
  if (!now) co_return std::nullopt;
  *read = now;
  co_return now->avatar == *token;
}

// An icon from the icon font, coloured at paint time like any text.
TextLabel* glyphLabel(char16_t glyph, double px, TextLabel::ColorFn color, QWidget* parent) {
  auto* l = new TextLabel(QString(QChar(glyph)), parent);
  l->setFont(Fonts::icons(px));
  l->setElide(false);
  l->setColorFn(std::move(color));
  return l;
}

// One line of the details: an icon, the text, and an optional trailing view.
QWidget* infoRow(char16_t glyph, TextLabel* text, QWidget* trailing, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 6, 0, 6);
  lay->setSpacing(10);
  lay->addWidget(glyphLabel(glyph, 18, [](const AppColors& c) { return c.text(0.5); }, row));
  text->setParent(row);
  text->setFont(Fonts::ui(13));
  lay->addWidget(text, 1);
  if (trailing) lay->addWidget(trailing);
  return row;
}
// The round camera badge on the avatar's lower right, a small spinner while a photo uploads.
class CameraBadge : public Pressable {
 public:
  explicit CameraBadge(QWidget* parent) : Pressable(parent) {
    setFixedSize(26, 26);
    setAccessibleName("Change photo");
    m_spinner = new Spinner(this, 14, 2);
    m_spinner->move(6, 6);
    m_spinner->hide();
  }
  void setBusy(bool busy) {
    m_spinner->setVisible(busy);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    SmoothPainter p(this);
    const AppColors c = AppColors::of(this);
    p.setPen(QPen(c.surface(), 2));
    p.setBrush(AppColors::accent());
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (!m_spinner->isVisible()) Icons::paint(p, QRectF(rect()), MI::photo_camera, AppColors::onFill(AppColors::accent()), 14);
  }

 private:
  Spinner* m_spinner;
};
}  // namespace

ProfileDialog::ProfileDialog(QWidget* parent) : QWidget(parent) {
  setObjectName("profileDialog");
  m_writes = new WriteFlow(this);
  m_writes->checksWhenRead(m_profile);
  connect(m_writes, &WriteFlow::changed, this, &ProfileDialog::render);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kPadding, 18, kPadding, kPadding);
  outer->setSpacing(12);

  auto* header = new QHBoxLayout;
  auto* title = TextLabel::styled("Profile", 18, QFont::Bold, 1, this);
  header->addWidget(title, 1);
  auto* close = new PageHeaderAction(MI::close, "Close", [this] { dismissOverlay(this); }, this);
  close->setObjectName("profileClose");
  FocusOrder::setCloseMark(close);
  header->addWidget(close);
  outer->addLayout(header);

  m_contentPage = new QWidget(this);
  auto* content = new QVBoxLayout(m_contentPage);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(10);

  // What a photo change, or a read after it, could not do: under Sign out (below), the lowest
  // control, so neither Change photo nor Sign out moves when it shows or goes.
  m_errorBanner = new QWidget(this);
  m_errorBanner->setObjectName("profileNotice");
  auto* bannerLay = new QHBoxLayout(m_errorBanner);
  bannerLay->setContentsMargins(12, 10, 12, 10);
  bannerLay->addWidget(glyphLabel(MI::error_outline, 18, [](const AppColors&) { return AppColors::down(); },
                                  m_errorBanner),
                       0, Qt::AlignTop);
  m_errorLabel = new TextLabel({}, m_errorBanner);
  m_errorLabel->setWordWrap(true);
  m_errorLabel->setServerText(true);
  m_errorLabel->setFont(Fonts::ui(13));
  m_errorLabel->setColorFn([](const AppColors&) { return AppColors::down(); });
  bannerLay->addWidget(m_errorLabel, 1);
  m_errorBanner->setStyleSheet("#profileNotice { background: rgba(255, 92, 92, 0.12); border-radius: 10px; }");
  m_errorBanner->hide();

  m_details = new QWidget(m_contentPage);
  auto* details = new QVBoxLayout(m_details);
  details->setContentsMargins(0, 0, 0, 0);
  details->setSpacing(4);
  m_avatarSlot = new QHBoxLayout;
  m_avatarSlot->setContentsMargins(0, 0, 0, 0);
  m_avatarBox = new QWidget(m_details);
  m_avatarBox->setFixedSize(int(kAvatarPx) + 4, int(kAvatarPx) + 4);
  m_avatarSlot->addWidget(m_avatarBox, 0, Qt::AlignHCenter);
  m_cameraBadge = new CameraBadge(m_avatarBox);
  m_cameraBadge->setObjectName("profileCameraBadge");
  m_cameraBadge->move(m_avatarBox->width() - m_cameraBadge->width(), m_avatarBox->height() - m_cameraBadge->height());
  connect(m_cameraBadge, &QAbstractButton::clicked, this, [this] { changePhoto(); });
  details->addLayout(m_avatarSlot);
  details->addSpacing(8);
  m_name = TextLabel::server({}, 18, QFont::Bold, 1, m_details);
  m_name->setObjectName("profileName");
  m_name->setAlignment(Qt::AlignCenter);
  details->addWidget(m_name);
  m_handle = TextLabel::server({}, 13, QFont::Normal, 0.55, m_details);
  m_handle->setObjectName("profileHandle");
  m_handle->setAlignment(Qt::AlignCenter);
  details->addWidget(m_handle);
  details->addSpacing(10);
  auto* divider = new QWidget(m_details);
  divider->setFixedHeight(1);
  divider->setObjectName("profileDivider");
  details->addWidget(divider);
  m_email = new TextLabel({}, this);
  m_email->setServerText(true);
  // The address's state: its word on a pill tinted with its colour.
  auto* emailState = new QWidget(m_details);
  auto* stateLay = new QHBoxLayout(emailState);
  stateLay->setContentsMargins(0, 0, 0, 0);
  m_verified = Chip::status("Verified", AppColors::up(), emailState);
  m_verified->setObjectName("profileEmailVerified");
  m_unverified = Chip::status("Unverified", AppColors::down(), emailState);
  m_unverified->setObjectName("profileEmailUnverified");
  stateLay->addWidget(m_verified);
  stateLay->addWidget(m_unverified);
  details->addWidget(infoRow(MI::mail_outline, m_email, emailState, m_details));
  m_fullName = new TextLabel({}, this);
  m_fullName->setObjectName("profileFullName");
  m_fullName->setServerText(true);
  QWidget* fullNameRow = infoRow(MI::badge, m_fullName, nullptr, m_details);
  details->addWidget(fullNameRow);
  details->addSpacing(6);
  m_changePhoto = new Button("Change photo", Button::Variant::Tonal, m_details);
  m_changePhoto->setObjectName("profileChangePhoto");
  m_changePhoto->setIcon(MI::photo_camera);
  connect(m_changePhoto, &QAbstractButton::clicked, this, [this] { changePhoto(); });
  details->addWidget(m_changePhoto);
  // A photo held by a lost answer is checked again from under the button that sent it. Its place
  // is kept while it is hidden, so Sign out below it stays where it is when it shows.
  auto* checkAgain = new CheckAgainRow(m_writes, QString(), m_details);
  QSizePolicy kept = checkAgain->sizePolicy();
  kept.setRetainSizeWhenHidden(true);
  checkAgain->setSizePolicy(kept);
  details->addWidget(checkAgain);
  connect(m_writes, &WriteFlow::resolved, this,
          [this](const QString&, WriteFlow::Outcome outcome, const QString& text) {
            if (outcome == WriteFlow::Outcome::Done) {
              // Told set: the profile read again shows the new photo.
              m_error.clear();
              load();
              return;
            }
            m_error = text;
            render();
          });
  content->addWidget(m_details);
  // A shorter profile (one line less under the name) leaves its spare room below Change photo.
  content->addStretch(1);

  m_pane = new LoadPane(m_contentPage, [this] { load(); }, {{0, 32, 0, 32}, MI::error_outline, "profile"}, this);
  outer->addWidget(m_pane);
  // Below whatever the profile read shows, so that signing out needs no read: while it loads, when
  // it failed ("sign out and sign in again") and when it never answers.
  m_signOut = new Button("Sign out", Button::Variant::Text, this);
  m_signOut->setObjectName("profileSignOut");
  m_signOut->setIcon(MI::logout);
  m_signOut->setDanger(true);
  connect(m_signOut, &QAbstractButton::clicked, this, [this] { _signOut(); });
  outer->addWidget(m_signOut);
  outer->addWidget(m_errorBanner);
  // The place the profile fills once read is kept from the first frame (the card is centred, so a
  // card that grew would move everything on it): Sign out stands where it stays, and Change photo
  // comes into a place of its own, never under the pointer aimed at Sign out.
  m_pane->setMinimumHeight(loadedHeight());
  // Opened again while a photo is held: it says so from the start.
  if (m_writes->held({})) m_error = m_writes->heldText({});
  render();
  load();
}

int ProfileDialog::loadedHeight() {
  // Every line the profile fills is one line high whatever its text.
  for (TextLabel* line : {m_name, m_handle, m_email, m_fullName}) line->setText(QStringLiteral("—"));
  return m_details->sizeHint().height();
}

QSize ProfileDialog::sizeHint() const { return QSize(kProfileMaxWidth, QWidget::sizeHint().height()); }

std::optional<UserProfile> ProfileDialog::profile() const {
  return m_profile.lastValue() ? std::optional<UserProfile>(*m_profile.lastValue()) : std::nullopt;
}

void ProfileDialog::render() {
  m_pane->show(m_profile);
  const QString notice = m_profile.hasValue() ? errorText() : m_error;
  const bool news = !notice.isEmpty() && (m_errorBanner->isHidden() || m_errorLabel->text() != notice);
  m_errorBanner->setVisible(!notice.isEmpty());
  m_errorLabel->setText(notice);
  if (news) DialogBody::reveal(m_errorBanner);
  m_details->setVisible(m_profile.hasValue());
  const bool uploading = isUploading();
  static_cast<CameraBadge*>(m_cameraBadge)->setBusy(uploading);
  m_changePhoto->setLabel(uploading ? QStringLiteral("Uploading…") : QStringLiteral("Change photo"));
  m_changePhoto->setEnabled(!uploading);
  if (const UserProfile* shown = m_profile.lastValue()) {
    const UserProfile& p = *shown;
    delete m_avatar;
    m_avatar = new ProfileAvatar(p, kAvatarPx, m_avatarBox);
    m_avatar->move(2, 2);
    m_avatar->show();
    m_cameraBadge->raise();
    // The full name heads the card, else the user name; the "@" handle is always under it, and the
    // full-name row says when none is set.
    const bool hasFullName = !p.fullName().isEmpty();
    m_name->setText(isolatedRun(hasFullName ? p.fullName() : p.username));
    m_handle->setText("@" + isolatedRun(p.username));
    m_email->setText(isolatedRun(p.email));
    m_verified->setVisible(p.emailVerified);
    m_unverified->setVisible(!p.emailVerified);
    m_fullName->setText(hasFullName ? isolatedRun(p.fullName()) : QStringLiteral("—"));
  }
  adjustSize();
}

QCoro::Task<> ProfileDialog::_load() {
  QPointer self(this);
  // Read again after a photo change, the profile stays shown until the answer.
  const int generation = m_profile.begin();
  render();
  std::optional<UserProfile> profile;
  QString failure = kNoProfile;
  try {
    profile = co_await UserService().fetchMe();
  } catch (...) {
    failure = ApiCall::kUnreachable;
  }
  if (!self || !m_profile.isCurrent(generation)) co_return;
  if (profile) m_profile.succeed(std::move(*profile));
  else m_profile.fail(failure);
  render();
}

bool ProfileDialog::isUploading() const { return m_writes->isBusy(); }

void ProfileDialog::changePhoto() {
  if (isUploading() || m_picking) return;
  _changePhoto();
}

QCoro::Task<> ProfileDialog::_changePhoto() {
  QPointer self(this);
  // Held while the file dialog is open, so a second tap meanwhile opens no second dialog.
  m_picking = true;
  std::optional<QString> path;
  try {
    path = co_await OpenFileDialog::pickImage(this);
  } catch (...) {
  }
  if (!self) co_return;
  m_picking = false;
  if (!path) co_return;
  m_error = m_writes->lineOnPress({}).value_or(QString());
  // The token of the uploaded file, and the profile the confirming read found: both outlive the
  // dialog if it goes meanwhile.
  auto token = std::make_shared<QString>();
  auto read = std::make_shared<std::optional<UserProfile>>();
  auto set = std::make_shared<bool>(false);  // the answer said the new photo is the avatar
  auto abandoned = std::make_shared<bool>(false);
  WriteFlow::Write<std::optional<QString>> w;
  w.send = [file = *path, token, set, abandoned] { return uploadAndSet(file, token, set, abandoned); };
  // The change of avatar may have landed: the profile read again carries the new token or not.
  w.landed = [token, read, abandoned] { return avatarIs(token, read, abandoned); };
  w.texts = {
      .done = QStringLiteral("Profile photo updated"),
      .refused = ApiCall::kUnreachable,
      .unknown = kPhotoMayHaveChanged,
      .unreachable = ApiCall::kUnreachable,
  };
  w.tell = WriteFlow::Tell::Caller;
  const quint64 session = AuthService::sessionNumber();
  // Once the photo is chosen the upload and the change of avatar run to their end, even if the
  // dialog goes meanwhile: the dialog is looked at only after both.
  const auto ended = co_await m_writes->run(std::move(w));
  // Signed out meanwhile: the dialog went with the session (it may not be deleted yet), and the
  // outcome is told nowhere.
  if (AuthService::sessionNumber() != session) co_return;
  // Closed meanwhile: a photo the answer says was set is still told.
  if (!ended) {
    if (!self && !token->isEmpty() && *set) AppToast::success(QStringLiteral("Profile photo updated"));
    co_return;
  }
  if (ended->done()) AppToast::success(ended->text);
  if (!self) co_return;
  if (*read) {
    m_profile.succeed(**read);
  } else if (ended->done()) {
    // The answer came: the profile read again shows the new photo (the set dropped the cached one).
    load();
  }
  if (!ended->done()) m_error = *abandoned ? kUploadFailed : ended->text;
  render();
}

QCoro::Task<> ProfileDialog::_signOut() {
  // The removal of the stored copy goes on alone, so a slow credential store never keeps this
  // dialog open; nor does a photo still uploading.
  signOutToLogin();
  co_return;
}

void ProfileDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  paintCard(p, rect(), kRadius, c.surface(), c.text(0.08));
  if (m_details->isVisible()) {
    const QWidget* divider = m_details->findChild<QWidget*>("profileDivider");
    const QRect r(divider->mapTo(this, QPoint(0, 0)), divider->size());
    p.fillRect(r, c.text(0.08));
  }
}
