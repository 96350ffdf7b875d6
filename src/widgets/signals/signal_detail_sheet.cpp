#include "widgets/signals/signal_detail_sheet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/elided_label.h"
#include "widgets/signals/signal_card.h"

SignalDetailSheet::SignalDetailSheet(TradeSignal signal, QWidget* parent)
    : SurfaceCard(parent, 18), m_signal(std::move(signal)) {
  setObjectName("signalDetailSheet");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(24, 20, 24, 24);
  lay->setSpacing(14);

  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* symbol = ElidedLabel::styled(m_signal.symbol, 20, QFont::Bold, nullptr, this);
  symbol->setObjectName("signalSheetSymbol");
  head->addWidget(symbol);
  head->addWidget(Chip::side(m_signal.isLong(), this));
  head->addStretch(1);
  auto* status = ElidedLabel::styled(SignalStatusX::label(m_signal.status), 12.5, QFont::DemiBold,
                      [](const AppColors&) { return AppColors::accent(); }, this);
  status->setObjectName("signalSheetStatus");
  head->addWidget(status);
  lay->addLayout(head);
  QStringList about;
  if (!m_signal.timeframe.isEmpty()) about << m_signal.timeframe;
  if (!m_signal.strategyLabel().isEmpty()) about << m_signal.strategyLabel();
  about << QString::number(std::lround(m_signal.confidence * 100)) + "% confidence";
  lay->addWidget(ElidedLabel::styled(
      about.join(" · "), 12.5, QFont::Normal, [](const AppColors& c) { return c.text(0.55); }, this));

  QStringList targets;
  for (double tp : m_signal.takeProfits) targets << SignalCardPrice::format(tp);
  const QList<QPair<QString, QString>> rows = {
      {"Entry", SignalCardPrice::format(m_signal.entry)},
      {"Stop loss", SignalCardPrice::format(m_signal.stopLoss)},
      {"Targets", targets.isEmpty() ? QStringLiteral("—") : targets.join("  ·  ")},
      {"Risk : reward", m_signal.riskReward > 0 ? "1 : " + QString::number(m_signal.riskReward, 'f', 2) : "—"},
  };
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(10);
  for (int i = 0; i < rows.size(); ++i) {
    grid->addWidget(ElidedLabel::styled(
                        rows[i].first, 13, QFont::Normal, [](const AppColors& c) { return c.text(0.5); }, this),
                    i, 0);
    auto* value = ElidedLabel::styled(rows[i].second, 13.5, QFont::DemiBold, nullptr, this);
    value->setObjectName("signalSheet" + QString(rows[i].first).remove(' ').remove(':'));
    grid->addWidget(value, i, 1);
  }
  grid->setColumnStretch(1, 1);
  lay->addLayout(grid);
  if (!m_signal.reason.isEmpty()) {
    auto* reason = ElidedLabel::styled(
        m_signal.reason, 12.5, QFont::Normal, [](const AppColors& c) { return c.text(0.7); }, this);
    reason->setMaxLines(4);
    lay->addWidget(reason);
  }
  auto* close = Button::dialogAction("Close", false, this);
  close->setObjectName("signalSheetClose");
  connect(close, &QAbstractButton::clicked, this, [this] { closeOverlay(this); });
  lay->addWidget(close);
}

QCoro::Task<> SignalDetailSheet::show(QWidget* context, TradeSignal signal) {
  OverlayOptions options;
  options.barrierAlpha = 0.54;
  co_await showAppSheet<bool>(context, new SignalDetailSheet(std::move(signal)), options);
}
