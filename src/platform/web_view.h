#pragma once
#include <QString>
#include <QUrl>
#include <QWidget>

// A view of one web page given as text (the provider's chart). The web engine lives in a separate
// module that is loaded when the first view is created, so a session that never shows a chart
// never starts it and pays nothing for it at start-up. Off the record; no page reads local files.
// A link, or a page's request for a new window, never navigates the view: it is reported through
// linkRequested for the caller to open in the user's browser.
class WebView : public QWidget {
  Q_OBJECT
 public:
  explicit WebView(QWidget* parent = nullptr);

  // False when this installation has no web engine module; the view then stays empty.
  bool isAvailable() const { return m_engine != nullptr; }
  // Loads the page; relative addresses in it resolve against baseUrl.
  void loadHtml(const QString& html, const QUrl& baseUrl);

  // Whether the engine module is in the process yet.
  static bool engineLoaded();
  // The engine refuses to run as root with its sandbox on and ends the whole process. The sandbox
  // is never switched off for the user: as root, unless the environment already switched it off,
  // no view is made and the chart opens in the browser instead.
  static bool engineCanStart(bool asRoot);

 Q_SIGNALS:
  void loadFinished(bool ok);
  void linkRequested(const QUrl& url);

 private:
  QWidget* m_engine = nullptr;
};
