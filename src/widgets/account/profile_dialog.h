#pragma once
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/user_service.h"

class ProfileAvatar;
class QHBoxLayout;
class QStackedLayout;
class QAbstractButton;
class TextLabel;
class Button;
class Chip;
class WriteFlow;

// The signed-in user's profile, opened from the dock: avatar, name and user name, e-mail, and
// changing the photo, and signing out. Shown with showAppDialog; it closes itself.
class ProfileDialog : public QWidget {
  Q_OBJECT
 public:
  explicit ProfileDialog(QWidget* parent = nullptr);

  const std::optional<UserProfile>& profile() const { return m_profile; }
  bool isLoading() const { return m_loading; }
  QString errorText() const { return m_error; }
  bool isUploading() const;

  // Picks an image and makes it the avatar; ignored while a change runs.
  void changePhoto();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void load() { _load(); }
  QCoro::Task<> _load();
  QCoro::Task<> _signOut();
  QCoro::Task<> _changePhoto();
  void render();

  std::optional<UserProfile> m_profile;
  bool m_loading = true;
  WriteFlow* m_writes = nullptr;
  bool m_picking = false;
  QString m_error;

  QStackedLayout* m_pages;
  QWidget* m_spinnerPage;
  QWidget* m_contentPage;
  TextLabel* m_errorLabel;
  QWidget* m_errorBanner;
  Button* m_retry;
  QWidget* m_details;
  QHBoxLayout* m_avatarSlot;
  QWidget* m_avatarBox;
  ProfileAvatar* m_avatar = nullptr;
  QAbstractButton* m_cameraBadge;
  Button* m_changePhoto;
  TextLabel* m_name;
  TextLabel* m_handle;
  TextLabel* m_email;
  Chip* m_verified;
  Chip* m_unverified;
  TextLabel* m_fullName;
  QWidget* m_fullNameRow;
  Button* m_signOut;
};
