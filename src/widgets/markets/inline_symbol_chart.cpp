#include "widgets/markets/inline_symbol_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <cmath>

#include "ui/theme.h"
#include "services/chart_service.h"
#include "ui/icons.h"
#include "widgets/kit/button.h"
#include "widgets/elided_label.h"
#include "widgets/toast.h"

namespace {
constexpr int kBottomMargin = 10;
constexpr double kRadius = 12;

}  // namespace

InlineSymbolChart::InlineSymbolChart(QString symbol, double height, QWidget* parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_height(height) {
  setObjectName("inlineSymbolChart");
  setFixedHeight(int(std::ceil(height)) + kBottomMargin);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(16, 16, 16, 16 + kBottomMargin);
  lay->setSpacing(12);
  lay->addStretch(1);
  auto* note = new ElidedLabel(tvSymbol(m_symbol) + " · the interactive chart opens in your browser.", this);
  note->setObjectName("inlineChartNote");
  note->setFont(Fonts::ui(13));
  note->setColor([](const AppColors& c) { return c.text(0.6); });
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
}

QString InlineSymbolChart::tvSymbol(const QString& symbol) {
  QString clean;
  for (const QChar c : symbol.toUpper())
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) clean += c;
  return clean.contains("USD") ? clean : clean + "USDT";
}

QSize InlineSymbolChart::sizeHint() const { return QSize(400, int(std::ceil(m_height)) + kBottomMargin); }

void InlineSymbolChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const QRectF frame = QRectF(0, 0, width(), height() - kBottomMargin).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(c.text(0.08), 1));
  p.setBrush(c.isDark ? QColor(0xFF0D1117u) : QColor(0xFFF3F5F9u));
  p.drawRoundedRect(frame, kRadius, kRadius);
}

void InlineSymbolChart::openInBrowser() {
  if (m_opening) return;
  m_opening = true;
  [](QPointer<InlineSymbolChart> self, QString provider, bool dark) -> QCoro::Task<> {
    auto done = qScopeGuard([self] {
      if (self) self->m_opening = false;
    });
    try {
      co_await ChartService::openProviderChart(provider, dark);
    } catch (const ChartOpenError&) {
      if (self) AppToast::error("Could not open the chart");
    }
  }(QPointer(this), tvSymbol(m_symbol), AppColors::of(this).isDark);
}
