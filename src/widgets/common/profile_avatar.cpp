/*
 * Paints circular user pictures on top of NetworkImage, which gets an image address (empty when
 * there is no token) and fallback letters. While no image is shown, both classes paint an accent
 * disc themselves. ProfileAvatar puts initials on it when there is a profile, or a person icon
 * when there is none. TraderAvatar puts the uppercased first letter from CoinIcon::letterFor on
 * it.
 */
#include "widgets/common/profile_avatar.h"

#include <QPainter>

#include "ui/theme.h"
#include "ui/icons.h"
#include "widgets/common/coin_icon.h"

namespace {
// At the dock's 30 pixels: initials 11 pixels bold, the person icon 16.
constexpr double kInitialsScale = 11.0 / 30.0;
// At 60 pixels, for example, the initials are 22 pixels and the person icon 32.
constexpr double kPersonScale = 16.0 / 30.0;

// An empty token yields an empty address instead of a service URL.
QString tokenAddress(const QString& token) { return token.isEmpty() ? QString() : UserService::avatarUrl(token); }

// A missing profile and a profile without an avatar both give an empty address.
QString avatarAddress(const std::optional<UserProfile>& profile) {
  return tokenAddress(profile && profile->avatar ? *profile->avatar : QString());
}

// The accent circle under a fallback letter or icon.
void paintAvatarDisc(QPainter& p, double px) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(AppColors::labelFill(AppColors::accent()));
  p.drawEllipse(QRectF(0, 0, px, px));
}

void paintAvatarLetters(QPainter& p, double px, const QString& letters, double scale = kInitialsScale) {
  p.setFont(Fonts::ui(px * scale, QFont::Bold));
  p.setPen(AppColors::onFill(AppColors::labelFill(AppColors::accent())));
  p.drawText(QRectF(0, 0, px, px), Qt::AlignCenter, letters);
}
}  // namespace

ProfileAvatar::ProfileAvatar(const std::optional<UserProfile>& profile, double size, QWidget* parent)
    : NetworkImage(avatarAddress(profile), profile ? profile->initials() : QString(), size, parent),
      m_hasProfile(profile.has_value()), m_px(size) {
  setObjectName("profileAvatar");
}

// An image that is showing wins over both fallbacks.
QString ProfileAvatar::shows() const {
  if (showsImage()) return "image";
  return m_hasProfile ? "initials" : "person";
}

void ProfileAvatar::paintEvent(QPaintEvent* e) {
  if (showsImage()) {
    NetworkImage::paintEvent(e);
    return;
  }
  QPainter p(this);
  paintAvatarDisc(p, m_px);
  if (m_hasProfile) {
    paintAvatarLetters(p, m_px, fallbackLetter());
  } else {
    // The icon is centred: at 30 pixels it is 16 wide, with 7 pixels on each side.
    const double px = m_px * kPersonScale;
    Icons::paint(p, QRectF((m_px - px) / 2, (m_px - px) / 2, px, px), MI::person, Qt::white, px);
  }
}

TraderAvatar::TraderAvatar(const QString& username, const QString& avatarToken, double size, QWidget* parent)
    : NetworkImage(tokenAddress(avatarToken), letterFor(username), size, parent), m_px(size) {
  setObjectName("traderAvatar");
}

QString TraderAvatar::letterFor(const QString& username) { return CoinIcon::letterFor(username).toUpper(); }

void TraderAvatar::paintEvent(QPaintEvent* e) {
  if (showsImage()) {
    NetworkImage::paintEvent(e);
    return;
  }
  QPainter p(this);
  paintAvatarDisc(p, m_px);
  // A single letter has room to be larger than two initials.
  paintAvatarLetters(p, m_px, fallbackLetter(), 0.42);
}
