#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

#include <QCoro/QCoroTask>

#include "services/api_call.h"
#include "services/exchange_service.h"
#include "ui/load_state.h"
#include "widgets/common/page.h"

// What the statistics card and the three recap pages share: loading the position history,
// showing a failed load, and the routes of the pages.
namespace RecapHistory {
inline const QString kNoAnswer = QStringLiteral("Could not load position history.");

// The whole history of a connection, or the text to show: the answered error, or kNoAnswer when
// the request got no answer at all. Never throws. Positions it could not read are left out and
// counted.
QCoro::Task<ReadPair<JsonRead::Rows<PositionHistoryEntry>>> load(QString connectionId);

// The pages the statistics card opens; their argument is args(connectionId, label).
inline const QString kAchievementsRoute = QStringLiteral("/achievements");
inline const QString kWrappedRoute = QStringLiteral("/wrapped");
inline const QString kTraderCardRoute = QStringLiteral("/trader-card");
QVariant args(const QString& connectionId, const QString& label);
// The line under figures that left out trades the answer gave without a figure they needed (count),
// and trades the answer gave that could not be read at all (leftOut); empty for none.
QString shortNote(int count, int leftOut = 0);
QString connectionIdOf(const QVariant& args);
QString labelOf(const QVariant& args);
}  // namespace RecapHistory

class LoadPane;
class QVBoxLayout;

// The frame of the recap pages: each loads the whole position history when it opens and shows a
// spinner, the failure with "Retry", or its own figures. A subclass adds its header to column()
// and calls _load() at the end of its constructor. The figures are built once the history has
// arrived and take the place of what stood before at once, never beside it.
class RecapLoadPage : public Page {
  Q_OBJECT
 public:
  explicit RecapLoadPage(const QString& connectionId, QWidget* parent = nullptr);

  bool isLoading() const { return m_history.isLoading(); }
  std::optional<QString> error() const {
    return m_history.isFailed() ? std::optional<QString>(m_history.error()) : std::nullopt;
  }
  void _load();
  // The figures shown, once loaded; null before.
  QWidget* content() const { return m_content; }

 protected:
  QVBoxLayout* column() const { return m_column; }
  // The history arrived; the page keeps what it needs of it.
  virtual void loaded(const QList<PositionHistoryEntry>& history) = 0;
  // The figures, built once each time the history arrives.
  virtual QWidget* buildContent() = 0;
  // Shows the current state again.
  virtual void render();

 private:
  QCoro::Task<> doLoad();

  QString m_connectionId;
  LoadState<QList<PositionHistoryEntry>> m_history;
  QVBoxLayout* m_column;
  LoadPane* m_pane;
  QVBoxLayout* m_body;
  QWidget* m_content = nullptr;
  QWidget* m_short = nullptr;
};
