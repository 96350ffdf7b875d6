/*
 * Shows one account's achievements in a grid under a header with a back button. loaded keeps only
 * the achievement list derived from the history through TradeRecap. render sets the header's
 * subtitle from that list before handing on to RecapLoadPage::render, and buildContent lays the
 * grid out from the kept list.
 */
#include "screens/achievements_screen.h"

#include <QVBoxLayout>

#include "widgets/history/achievement_grid.h"
#include "widgets/common/page_header.h"
#include "widgets/common/dialog_controls.h"

AchievementsScreen::AchievementsScreen(const QString& connectionId, const QString& label, QWidget* parent)
    : RecapLoadPage(connectionId, parent) {
  setObjectName("achievementsScreen");
  PageHeader::Options options;
  options.showBack = true;
  m_header = new PageHeader(label, options, this);
  // Index 0 puts the header above everything the base's column already holds, and it exists before
  // _load starts.
  column()->insertWidget(0, m_header);
  _load();
}

QString AchievementsScreen::subtitle() const {
  if (isLoading() || error()) return {};
  int unlocked = 0;
  for (const Achievement& a : m_achievements) unlocked += a.unlocked ? 1 : 0;
  return QString::number(unlocked) + " of " + QString::number(m_achievements.size()) + " unlocked";
}

void AchievementsScreen::loaded(const QList<PositionHistoryEntry>& history) {
  m_achievements = TradeRecap::from(history).achievements();
}

void AchievementsScreen::render() {
  m_header->setSubtitle(subtitle());
  RecapLoadPage::render();
}

QWidget* AchievementsScreen::buildContent() {
  auto* scroll = new CenteredScroll(1200, this);
  scroll->setObjectName("achievementsScroll");
  scroll->column()->addWidget(new AchievementGrid(m_achievements, scroll->content()));
  scroll->column()->addStretch(1);
  return scroll;
}
