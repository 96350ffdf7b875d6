#pragma once
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/user_service.h"
#include "ui/load_state.h"

class LoadPane;
class ProfileAvatar;
class QHBoxLayout;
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

  std::optional<UserProfile> profile() const;
  bool isLoading() const { return m_profile.isLoading(); }
  // What went wrong last: a photo change, or reading the profile.
  QString errorText() const { return m_error.isEmpty() ? m_profile.error() : m_error; }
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
  // The height of the profile once read, at its tallest.
  int loadedHeight();

  LoadState<UserProfile> m_profile;
  WriteFlow* m_writes = nullptr;
  bool m_picking = false;
  QString m_error;

  LoadPane* m_pane;
  QWidget* m_contentPage;
  TextLabel* m_errorLabel;
  QWidget* m_errorBanner;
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
  Button* m_signOut;
};
