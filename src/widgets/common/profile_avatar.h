#pragma once
#include <optional>

#include "services/user_service.h"
#include "widgets/common/network_image.h"

// The signed-in user's picture in a circle: the avatar image when the profile has one that loads,
// else an accent circle with the initials in white, or a person icon when there is no profile.
// A new profile means a new avatar widget.
class ProfileAvatar : public NetworkImage {
  Q_OBJECT
 public:
  ProfileAvatar(const std::optional<UserProfile>& profile, double size, QWidget* parent = nullptr);

  // What is drawn: "image", "initials" or "person".
  QString shows() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool m_hasProfile;
  double m_px;
};

// Another trader's picture in a circle: the avatar image when there is a token and it loads, else
// an accent circle with the first letter of the user name in capitals, in white ("?" without a
// name).
class TraderAvatar : public NetworkImage {
  Q_OBJECT
 public:
  TraderAvatar(const QString& username, const QString& avatarToken, double size, QWidget* parent = nullptr);

  // The letter of the fallback circle.
  static QString letterFor(const QString& username);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double m_px;
};
