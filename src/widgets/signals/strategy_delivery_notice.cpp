/*
 * Turns a StrategyDelivery into a one-line status row below a strategy: a live message when
 * nothing blocks delivery, otherwise the message for its primary blocker. It may add an action
 * button that hands that blocker to the caller's onFix. text and action both switch on the same
 * primary blocker. The constructor colours the row green when live, muted when signals still
 * arrive, and amber otherwise, and it collapses to zero height for a disabled strategy.
 */
#include "widgets/signals/strategy_delivery_notice.h"

#include <QHBoxLayout>
#include <cmath>

#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/signals/signal_controls.h"

// A disabled strategy gives an empty text, and the constructor shows no row in that case.
QString StrategyDeliveryNotice::text(const StrategyDelivery& d) {
  const std::optional<DeliveryBlocker> b = d.primary();
  if (!b)
    return d.opensPaper ? QStringLiteral("Live · signals open a position in your paper account")
                        : QStringLiteral("Live · signals are being delivered");
  switch (*b) {
    case DeliveryBlocker::strategyDisabled:
      return {};
    case DeliveryBlocker::signalsDisabled:
      return QStringLiteral("Signal delivery is off, so nothing from this strategy reaches you.");
    case DeliveryBlocker::belowConfidenceFloor:
      // A confidence of 0.655 gives lround(65.5) = 66 and reads "66%".
      return QStringLiteral("Your confidence filter is above the %1% these signals score, so they are filtered out.")
          .arg(std::lround(d.confidence * 100));
    case DeliveryBlocker::excludedByFilter:
      return QStringLiteral("Your delivery filter lists specific strategies and this is not one of them.");
    case DeliveryBlocker::paperMirrorOff:
      return QStringLiteral(
          "Signals arrive, but \"open them in my paper account\" is off, so no position is taken.");
    case DeliveryBlocker::noPaperAccount:
      return QStringLiteral(
          "Signals arrive, but you have no paper account for them to open a position in. Add one from your exchange "
          "connections.");
    case DeliveryBlocker::paperAccountEmpty:
      return QStringLiteral("Signals arrive, but your paper account has no balance to size a position against.");
    case DeliveryBlocker::unknown:
      return QStringLiteral("Something is stopping these signals reaching you.");
  }
  // Reached only for a blocker value outside the cases listed above.
  return {};
}

// Five blocker kinds get an action label; disabled strategies, a missing paper account and an
// empty paper account get none, so their rows have no button.
std::optional<QString> StrategyDeliveryNotice::action(const StrategyDelivery& d) {
  const std::optional<DeliveryBlocker> b = d.primary();
  if (!b) return std::nullopt;
  switch (*b) {
    case DeliveryBlocker::signalsDisabled:
    case DeliveryBlocker::paperMirrorOff:
      return QStringLiteral("Turn on");
    case DeliveryBlocker::belowConfidenceFloor:
    case DeliveryBlocker::excludedByFilter:
      return QStringLiteral("Adjust");
    case DeliveryBlocker::unknown:
      return QStringLiteral("Check");
    default:
      return std::nullopt;
  }
}

StrategyDeliveryNotice::StrategyDeliveryNotice(StrategyDelivery delivery, std::function<void(DeliveryBlocker)> onFix,
                                               QWidget* parent)
    : QWidget(parent), m_delivery(std::move(delivery)) {
  setObjectName("deliveryNotice");
  auto* row = new QHBoxLayout(this);
  const std::optional<DeliveryBlocker> b = m_delivery.primary();
  // Comparing the optional with the enum is false when there is no blocker, so a live strategy
  // still gets its row.
  if (b == DeliveryBlocker::strategyDisabled) {
    row->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(0);
    return;
  }
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(6);
  TextLabel::ColorFn ink;
  // Green when nothing blocks, muted when signals still arrive despite the blocker, amber when
  // they do not.
  if (!b) ink = [](const AppColors&) { return AppColors::up(); };
  else if (m_delivery.delivers) ink = [](const AppColors& c) { return c.text(0.5); };
  else ink = [](const AppColors&) { return AppColors::amber(); };
  auto* icon = new TextLabel(QString(QChar(b ? MI::info_outline : MI::check_circle)), this);
  icon->setFont(Fonts::icons(13));
  icon->setColorFn(ink);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* line = new TextLabel(text(m_delivery), this);
  line->setObjectName("deliveryText");
  line->setFont(Fonts::ui(11));
  line->setWordWrap(true);
  line->setColorFn(ink);
  row->addWidget(line, 1, Qt::AlignTop);
  if (const auto label = action(m_delivery)) {
    QAbstractButton* fix = SignalControls::makeActionText(*label, this);
    fix->setObjectName("deliveryFix");
    m_fix = fix;
    // Dereferencing is sound here because action returns a label only when there is a blocker.
    const DeliveryBlocker blocker = *b;
    connect(fix, &QAbstractButton::clicked, this, [onFix, blocker] {
      // An empty onFix makes the button do nothing when clicked.
      if (onFix) onFix(blocker);
    });
    row->addWidget(fix, 0, Qt::AlignTop);
  }
}

void StrategyDeliveryNotice::setBusy(bool busy) {
  // Rows without an action have no button, so this does nothing for them.
  if (m_fix) SignalControls::setBusy(m_fix, busy);
}
