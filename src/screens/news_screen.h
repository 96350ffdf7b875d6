#pragma once
#include <QList>
#include <QStringList>
#include "widgets/common/page.h"
#include <optional>

#include <QCoro/QCoroTask>

#include "services/news_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"

class TextLabel;

class ChipRow;
class PageHeader;
class PullToRefresh;
class QScrollArea;
class QVBoxLayout;

// The News tab: headlines with their sentiment, filtered by publisher, refreshed by pulling.
// It loads once when built; a pull loads again and shows whatever that answer gives, so a failed
// refresh replaces the headlines with the error message.
class NewsScreen : public Page, public QuietRefresh {
  Q_OBJECT
 public:
  explicit NewsScreen(QWidget* parent = nullptr);

  bool isLoading() const { return m_items.isLoading(); }
  // The headlines shown: null until read, and after a read that failed.
  const QList<NewsItem>* items() const { return m_items.lastValue(); }
  const std::optional<NewsAccuracy>& accuracy() const { return m_accuracy; }
  std::optional<QString> selectedSource() const { return m_source; }
  // The distinct publishers, in code-unit order.
  QStringList sources() const;
  QList<NewsItem> visibleItems() const;
  // Nothing selects all sources.
  void selectSource(std::optional<QString> source);
  // Coming back to the tab: the headlines read again behind the ones shown, which stay when the
  // read fails (a line over them says so, with Retry) or brings nothing new; the list keeps its
  // place and the focus.
  void refreshQuietly() override;
  static inline const QString kRefreshFailed =
      QStringLiteral("Could not refresh the news. The headlines shown are from before.");

 Q_SIGNALS:
  // After each answer has been stored and shown.
  void loaded();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> _load(bool quiet = false);
  void render();
  void renderChips();
  QWidget* buildBody();
  int gutter() const;

  // Every read is without the spinner but the first (a pull shows its own); only the latest lands.
  LoadState<QList<NewsItem>> m_items;
  std::optional<NewsAccuracy> m_accuracy;  // read with the headlines; none hides its line
  std::optional<QString> m_source;
  bool m_narrow = false;

  PageHeader* m_header;
  ChipRow* m_chips;
  QStringList m_chipSources;
  QScrollArea* m_scroll;
  PullToRefresh* m_pull;
  // Over headlines kept from before, when reading them again failed.
  QWidget* m_stale = nullptr;
  TextLabel* m_staleText = nullptr;
};
