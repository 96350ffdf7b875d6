/*
 * Shows one symbol's chart inside the app, built lazily the first time the widget is shown rather
 * than at construction. With a usable web engine it creates a web view masked to the painted
 * rounded frame, loads the provider's embed page and keeps a spinner over it until the page
 * reports it has loaded. Without one it lays out a note and a button that open the chart through
 * ChartService instead. `m_opening` blocks a second open while one is in flight. The widget's
 * height is the chart height plus a fixed bottom margin that stays unpainted.
 */
#include "widgets/markets/inline_symbol_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <cmath>

#include "platform/web_view.h"
#include "services/chart_service.h"
#include "services/open_url/open_url.h"
#include "ui/icons.h"
#include "widgets/kit/button.h"
#include "ui/spinner.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/toast.h"
#include "ui/server_text.h"

namespace {
// Space kept below the frame; the frame and all child geometry use the height minus this.
constexpr int kChartBottomMargin = 10;
constexpr double kChartRadius = 12;
constexpr int kChartSpinner = 22;
}  // namespace

InlineSymbolChart::InlineSymbolChart(QString symbol, double height, QWidget* parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_height(height) {
  setObjectName("inlineSymbolChart");
  // Height rounds up before the margin is added, so 300.2 gives 301 + 10 = 311 pixels.
  setFixedHeight(int(std::ceil(height)) + kChartBottomMargin);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Anything other than ASCII letters and digits is dropped, so "eth/usd" becomes "ETHUSD" and an
// empty symbol becomes "USDT".
QString InlineSymbolChart::tvSymbol(const QString& symbol) {
  QString clean;
  for (const QChar c : symbol.toUpper())
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) clean += c;
  // "USD" anywhere counts as a dollar quote, so "usdc" stays "USDC" rather than getting "USDT"
  // appended.
  return clean.contains("USD") ? clean : clean + "USDT";
}

QSize InlineSymbolChart::sizeHint() const { return QSize(400, int(std::ceil(m_height)) + kChartBottomMargin); }

void InlineSymbolChart::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Later show events do nothing, so the chart keeps the theme that was in force on its first
  // show.
  if (!m_initialised) initialise();
}

void InlineSymbolChart::initialise() {
  // Set before the engine check, so the browser fallback also runs only once.
  m_initialised = true;
  const bool dark = AppColors::of(this).isDark;
  // The engine starts here, with the first chart, never at start-up.
  m_view = new WebView(this);
  // An unusable view is deleted straight away and `m_view` is cleared, so `layoutChildren` never
  // touches it and no spinner is created.
  if (!m_view->isAvailable()) {
    delete m_view;
    m_view = nullptr;
    buildBrowserFallback();
    return;
  }
  m_view->setObjectName("inlineChartView");
  connect(m_view, &WebView::linkRequested, this, [](const QUrl& url) { openUrl(url); });
  // The success flag is ignored: any finished load counts as loaded and removes the spinner.
  connect(m_view, &WebView::loadFinished, this, [this](bool) {
    m_loaded = true;
    if (m_spinner) m_spinner->hide();
    update();
  });
  m_spinner = new Spinner(this, kChartSpinner, 2.0);
  m_spinner->setObjectName("inlineChartSpinner");
  m_view->show();
  m_spinner->show();
  // The view was created first, so the spinner must be raised to sit above it.
  m_spinner->raise();
  // Gives the view its geometry and mask before the page starts loading.
  layoutChildren();
  m_view->loadHtml(ChartService::embedHtml(tvSymbol(m_symbol), dark), QUrl(ChartService::providerHome()));
}

void InlineSymbolChart::buildBrowserFallback() {
  auto* lay = new QVBoxLayout(this);
  // The bottom margin includes the unpainted strip, so the content centres inside the frame.
  lay->setContentsMargins(16, 16, 16, 16 + kChartBottomMargin);
  lay->setSpacing(12);
  lay->addStretch(1);
  auto* note = ElidedLabel::styled(
      isolatedRun(tvSymbol(m_symbol)) + " · the interactive chart opens in your browser.", 13, QFont::Normal,
      [](const AppColors& c) { return c.text(0.6); }, this);
  note->setObjectName("inlineChartNote");
  note->setMaxLines(2);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(note);
  row->addStretch(1);
  lay->addLayout(row);
  auto* button = Button::dialogAction("Open chart in browser", true, this);
  button->setObjectName("inlineChartOpen");
  button->setIcon(MI::open_in_new);
  connect(button, &QAbstractButton::clicked, this, [this] { openInBrowser(); });
  lay->addWidget(button, 0, Qt::AlignHCenter);
  lay->addStretch(1);
  // These children are added while the widget is already visible (this runs from `showEvent`), so
  // they have to be shown explicitly.
  for (QWidget* w : {static_cast<QWidget*>(note), static_cast<QWidget*>(button)}) w->show();
}

void InlineSymbolChart::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutChildren();
}

void InlineSymbolChart::layoutChildren() {
  const QRect frame(0, 0, width(), height() - kChartBottomMargin);
  if (m_view) {
    // Inside the 1-pixel border, clipped to the frame's rounded corners.
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    m_view->setGeometry(inner);
    QPainterPath path;
    // The radius is one less than the frame's because the view is inset by the one-pixel border.
    path.addRoundedRect(QRectF(0, 0, inner.width(), inner.height()), kChartRadius - 1, kChartRadius - 1);
    m_view->setMask(QRegion(path.toFillPolygon().toPolygon()));
  }
  // Centres the 22-pixel spinner by moving its top-left corner 11 pixels up and left of the
  // frame's centre.
  if (m_spinner) m_spinner->move(frame.center() - QPoint(kChartSpinner / 2, kChartSpinner / 2));
}

void InlineSymbolChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  // A half-pixel inset puts the one-pixel pen on whole pixels.
  const QRectF frame = QRectF(0, 0, width(), height() - kChartBottomMargin).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(c.text(0.08), 1));
  p.setBrush(c.isDark ? QColor(0xFF0D1117u) : QColor(0xFFF3F5F9u));
  p.drawRoundedRect(frame, kChartRadius, kChartRadius);
}

void InlineSymbolChart::openInBrowser() {
  // A click while an open is still running is ignored.
  if (m_opening) return;
  m_opening = true;
  // The symbol and theme are captured by value before any suspension. The QPointer tells whether
  // the widget still exists when the coroutine resumes.
  [](QPointer<InlineSymbolChart> self, QString provider, bool dark) -> QCoro::Task<> {
    // Clears the flag on every exit from the coroutine, including the caught failure, but only if
    // the widget is still alive.
    auto done = qScopeGuard([self] {
      if (self) self->m_opening = false;
    });
    try {
      co_await ChartService::openProviderChart(provider, dark);
    } catch (const ChartOpenError&) {
      // The error toast is shown only while the widget still exists.
      if (self) AppToast::error("Could not open the chart");
    }
  }(QPointer(this), tvSymbol(m_symbol), AppColors::of(this).isDark);
}
