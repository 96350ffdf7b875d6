#pragma once
#include <QList>

#include "widgets/history/recap_history.h"
#include "widgets/history/trade_recap.h"

class PageHeader;

// The eleven achievements of one exchange account, worked out from its whole position history
// each time the page opens; nothing is stored.
class AchievementsScreen : public RecapLoadPage {
  Q_OBJECT
 public:
  AchievementsScreen(const QString& connectionId, const QString& label, QWidget* parent = nullptr);

  const QList<Achievement>& achievements() const { return m_achievements; }
  // "4 of 11 unlocked" once loaded; empty before and after a failure.
  QString subtitle() const;

 protected:
  void loaded(const QList<PositionHistoryEntry>& history) override;
  QWidget* buildContent() override;
  void render() override;

 private:
  QList<Achievement> m_achievements;
  PageHeader* m_header;
};
