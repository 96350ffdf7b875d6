/*
 * Declares the screen that loads one account's closed-trade history and pages through its recap,
 * with a close row floating over the pager.
 */
#pragma once
#include <optional>

#include "widgets/history/recap_history.h"
#include "widgets/history/trade_recap.h"

class PageHeader;
class RecapDots;
class RecapPager;

// The recap of one exchange account as nine full-window pages, turned sideways.
class WrappedScreen : public RecapLoadPage {
  Q_OBJECT
 public:
  WrappedScreen(const QString& connectionId, const QString& label, QWidget* parent = nullptr);

  const std::optional<TradeRecap>& recap() const { return m_recap; }
  int currentPage() const { return m_page; }
  RecapPager* pager() const { return m_pager; }
  RecapDots* dots() const { return m_dots; }

 protected:
  void loaded(const QList<PositionHistoryEntry>& history) override;
  QWidget* buildContent() override;
  void render() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void leave();

  QString m_label;
  std::optional<TradeRecap> m_recap;
  // The page whose ink the close button and the dots carry; each build resets it to 0.
  int m_page = 0;
  RecapPager* m_pager = nullptr;
  RecapDots* m_dots = nullptr;
  QWidget* m_overlay = nullptr;
  PageHeader* m_header;
};
