/*
 * Shows a user's avatar as a network image once one is loaded. Otherwise it paints an accent
 * circle with the initials (when a profile is known) or a person icon (when none is). shows()
 * names which of these three is on screen, and paintEvent takes the same three branches in the
 * same order.
 */
#include "widgets/profile_avatar.h"

#include <QPainter>

#include "ui/theme.h"
#include "ui/icons.h"

namespace {
// At the dock's 30 pixels: initials 11 pixels bold, the person icon 16.
constexpr double kInitialsScale = 11.0 / 30.0;
constexpr double kPersonScale = 16.0 / 30.0;

// No profile, no avatar token or an empty token all give an empty address, so NetworkImage has
// nothing to fetch.
QString avatarAddress(const std::optional<UserProfile>& profile) {
  const QString token = profile && profile->avatar ? *profile->avatar : QString();
  return token.isEmpty() ? QString() : UserService::avatarUrl(token);
}
}  // namespace

ProfileAvatar::ProfileAvatar(const std::optional<UserProfile>& profile, double size, QWidget* parent)
    : NetworkImage(avatarAddress(profile), profile ? profile->initials() : QString(), size, parent),
      m_hasProfile(profile.has_value()), m_px(size) {
  setObjectName("profileAvatar");
}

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
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF square(0, 0, m_px, m_px);
  p.setPen(Qt::NoPen);
  p.setBrush(AppColors::accent());
  p.drawEllipse(square);
  // Sizes scale with the avatar: at 30 px the initials are 11 px, and the person icon is 16 px,
  // centred with 7 px on each side.
  if (m_hasProfile) {
    p.setFont(Fonts::ui(m_px * kInitialsScale, QFont::Bold));
    p.setPen(Qt::white);
    p.drawText(square, Qt::AlignCenter, fallbackLetter());
  } else {
    const double px = m_px * kPersonScale;
    Icons::paint(p, QRectF((m_px - px) / 2, (m_px - px) / 2, px, px), MI::person, Qt::white, px);
  }
}
