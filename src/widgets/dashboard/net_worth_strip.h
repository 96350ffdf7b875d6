#pragma once
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/net_worth_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "ui/theme.h"

class TextLabel;
class WrapRow;
class QStackedLayout;

// The "TOTAL NET WORTH" band over the dashboard: the combined figure and one chip per part
// (the wallets, then each exchange account worth more than 0). A source that failed to load gets
// an error chip ("Wallets unavailable") that loads again when pressed, and the figure is marked
// partial while some source answered. A load that reads nothing keeps the figure read before
// under a stale line; "—" and "Could not be read" only while nothing was ever read. It loads when
// made and on its refresh button, and redraws in a new display currency without loading again.
// Loads are numbered: only the latest one's answer is shown; shown again while one is out, it
// waits for that one.
class NetWorthStrip : public QWidget, public QuietRefresh {
  Q_OBJECT
 public:
  explicit NetWorthStrip(QWidget* parent = nullptr);

  // The last figure read (or, while none was ever read, the last computation).
  std::optional<NetWorth> worth() const { return m_worth.hasValue() ? std::optional(*m_worth.lastValue()) : std::nullopt; }
  // The stale line's text over a figure kept from before; empty while it is hidden.
  QString staleText() const;
  static inline const QString kUnread = QStringLiteral("Could not be read");
  static inline const QString kStale = QStringLiteral("Could not be read. This is the last figure read.");
  bool loading() const { return m_worth.isLoading(); }
  QString valueText() const;
  // The total as shown: "—" while it is not known. The figures come in whole cents (the history's
  // snapshots are recorded so), and a sum's sub-cent remainder would show as thousands of toman.
  static QString totalText(const std::optional<NetWorth>& worth);
  // The chips as "name|amount".
  QStringList chipTexts() const;
  // The error chips' texts, and the partial mark under the figure (empty when whole).
  QStringList unavailableTexts() const;
  QString partialText() const;
  // Text in a signal colour (down, amber) readable on a light surface too: a darker shade of the
  // same hue there, the colour itself on a dark one.
  static QColor signalText(const AppColors& c, QColor hue);
  // The parts that get a chip, in order.
  static QList<NetWorth::Part> chipParts(const NetWorth& worth);

  // `force` reads the on-chain totals past the shared cache (a retry of what just failed).
  QCoro::Task<> _load(bool force = false);
  // Shown again: the same load, which keeps the figure shown until the new one comes.
  void refreshQuietly() override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void render();

  // What was read last; stale while the latest load read nothing over a figure read before.
  LoadState<NetWorth> m_worth;
  // The sources the latest load could not read, while it read nothing: their chips offer Retry.
  QStringList m_unreadSources;
  TextLabel* m_partial;
  QWidget* m_staleLine;
  TextLabel* m_staleText;
  QWidget* m_placeholder;
  TextLabel* m_value;
  WrapRow* m_chips;
};
