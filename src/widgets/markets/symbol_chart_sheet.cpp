/*
 * Builds a card that shows one symbol's chart inside the app and reports how the user left it. The
 * constructor stacks a header row (the symbol in upper case, then the name taking the spare
 * width), the chart, and two buttons of equal width. show() wraps a new card in a sheet overlay
 * and turns the overlay's answer into a plain bool.
 */
#include "widgets/markets/symbol_chart_sheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/focus/reading_order.h"
#include "ui/overlay_host.h"
#include "ui/server_text.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/common/elided_label.h"
#include "widgets/markets/inline_symbol_chart.h"

namespace {
constexpr double kSheetChartHeight = 320;
constexpr int kSheetMaxWidth = 900;
}  // namespace

SymbolChartSheet::SymbolChartSheet(QString symbol, QString name, QWidget* parent) : SurfaceCard(parent, 18) {
  setObjectName("symbolChartSheet");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(24, 20, 24, 20);
  lay->setSpacing(12);

  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  // The symbol is upper-cased before isolatedRun, so the title reads the same whatever case the
  // caller passed.
  auto* title = ElidedLabel::styled(isolatedRun(symbol.toUpper()), 20, QFont::Bold, {}, this);
  title->setObjectName("chartSheetSymbol");
  head->addWidget(title);
  auto* sub = ElidedLabel::styled(
      isolatedRun(name), 13, QFont::Normal, [](const AppColors& c) { return c.text(0.55); }, this);
  head->addWidget(sub, 1);
  lay->addLayout(head);

  // The chart is built with its own fixed height, so the sheet's height follows from it plus the
  // header and buttons.
  m_chart = new InlineSymbolChart(symbol, kSheetChartHeight, this);
  lay->addWidget(m_chart);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  auto* browser = Button::dialogAction("Open chart in browser", false, this);
  browser->setObjectName("chartSheetBrowser");
  browser->setIcon(MI::open_in_new);
  // Closing with true is the only way show() returns true, which its caller reads as a request for
  // the browser.
  connect(browser, &QAbstractButton::clicked, this, [this] { closeOverlay(this, true); });
  auto* close = Button::dialogAction("Close", true, this);
  close->setObjectName("chartSheetClose");
  FocusOrder::setCloseMark(close);
  // An explicit false. show() also turns a dismissal with no answer (an empty optional) into false
  // through value_or.
  connect(close, &QAbstractButton::clicked, this, [this] { dismissOverlay(this, false); });
  buttons->addWidget(browser, 1);
  buttons->addWidget(close, 1);
  lay->addLayout(buttons);
}

QCoro::Task<bool> SymbolChartSheet::show(QWidget* context, QString symbol, QString name) {
  OverlayOptions options;
  options.sheet = true;
  // The sheet grows with the window only up to 900 pixels wide.
  options.sheetMaxWidth = kSheetMaxWidth;
  options.barrierAlpha = 0.54;
  const std::optional<bool> answer =
      co_await showAppSheet<bool>(context, new SymbolChartSheet(std::move(symbol), std::move(name)), options);
  co_return answer.value_or(false);
}
