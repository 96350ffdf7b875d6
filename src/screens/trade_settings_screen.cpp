/*
 * Builds the trade settings page: a card with one toggle for automatic break-even and, under it,
 * the trigger controls (preset chips, a minus and plus fine tuner, and an explanation line). Every
 * control only calls the Save callback with a copy of the last shown prefs changed in one field.
 * The widgets change only in showPrefs, which sets the toggle, the chip selection, the trigger
 * text and whether the trigger controls are visible. The static helpers _bump, _fmt and
 * presetSelected hold the trigger's step, text and matching rules, and the card uses them for both
 * saving and showing.
 */
#include "screens/trade_settings_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/account/alert_prefs_builder.h"
#include "widgets/kit/chip.h"
#include "widgets/common/page_header.h"

namespace {

// The preset chips: the range chip look with a smaller radius, a fixed 34px height, a faint
// text-tinted fill and text at 0.75 opacity in the normal state.
ChipStyle presetChipStyle() {
  ChipStyle s = Chip::range();
  s.radius = 10;
  s.height = 34;
  s.padX = 14;
  s.fontPx = 13;
  s.normal.fill = [](const AppColors& c) { return c.text(0.06); };
  s.normal.text = [](const AppColors& c) { return c.text(0.75); };
  return s;
}

// Each handler builds the next prefs from m_prefs, the prefs last passed to showPrefs, so a save
// keeps every field it does not set; before the first showPrefs that is a default AlertPrefs.
class AutomationCard : public AlertPrefsView {
 public:
  AutomationCard(QWidget* parent, AlertPrefsBuilder::Save save) : AlertPrefsView(parent), m_save(std::move(save)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* rows = nullptr;
    // prefCard hands back its row layout through the last argument, and rows must be set by it
    // before the rows->addWidget calls below.
    outer->addWidget(prefCard(this, MI::motion_photos_auto, "Automation",
                              "Rules Tavlen runs on your open positions server-side, even when the app is closed. "
                              "Bitunix futures.",
                              &rows));
    // Starts off; the real value arrives with showPrefs, and a flip saves only autoBreakeven.
    m_rule = prefToggle(this, "🛡️ Auto break-even", "Move the stop-loss to entry once the trade is safely in profit",
                        false, [this](bool on) { m_save(m_prefs.copyWith({.autoBreakeven = on})); });
    m_rule->setObjectName("prefAutoBreakeven");
    rows->addWidget(m_rule);

    m_under = new QWidget(this);
    auto* under = new QVBoxLayout(m_under);
    under->setContentsMargins(0, 6, 0, 0);
    under->setSpacing(10);
    under->addWidget(TextLabel::styled("Become risk-free when profit reaches", 13, QFont::Medium, 0.8, m_under, true));
    auto* chips = new ChipRow(8, m_under);
    QList<Chip*> list;
    // One chip per preset, in kPresets order; showPrefs relies on m_chips[i] belonging to
    // kPresets[i]. The object names follow _fmt, so 0.5 gives "preset0.5" and 1 gives "preset1".
    for (double v : TradeSettingsScreen::kPresets) {
      auto* chip = new Chip("+" + TradeSettingsScreen::_fmt(v) + "%", presetChipStyle());
      chip->setObjectName("preset" + TradeSettingsScreen::_fmt(v));
      QObject::connect(chip, &Chip::clicked, this,
                       [this, v] { m_save(m_prefs.copyWith({.breakevenTriggerPct = v})); });
      list.append(chip);
    }
    chips->setChips(list);
    m_chips = list;
    under->addWidget(chips);

    auto* fine = new QHBoxLayout;
    fine->setSpacing(8);
    fine->addWidget(TextLabel::styled("Fine tune", 13, QFont::Medium, 0.8, m_under), 1);
    auto* minus = prefStepBtn(m_under, MI::remove, [this] {
      m_save(m_prefs.copyWith({.breakevenTriggerPct = TradeSettingsScreen::_bump(-1, m_prefs.breakevenTriggerPct)}));
    });
    minus->setObjectName("triggerMinus");
    minus->setAccessibleName("Lower trigger");
    fine->addWidget(minus);
    m_box = TextLabel::styled(QString(), 14, QFont::Bold, 1.0, m_under);
    m_box->setObjectName("triggerBox");
    m_box->setColorFn([](const AppColors& c) { return c.accentText(); });
    m_box->setAlignment(Qt::AlignCenter);
    m_box->setMinimumWidth(64);
    fine->addWidget(m_box);
    auto* plus = prefStepBtn(m_under, MI::add, [this] {
      m_save(m_prefs.copyWith({.breakevenTriggerPct = TradeSettingsScreen::_bump(+1, m_prefs.breakevenTriggerPct)}));
    });
    plus->setObjectName("triggerPlus");
    plus->setAccessibleName("Raise trigger");
    fine->addWidget(plus);
    under->addLayout(fine);
    m_explain = TextLabel::styled(QString(), 12.5, QFont::Normal, 0.65, m_under, true);
    m_explain->setObjectName("triggerExplain");
    under->addWidget(m_explain);
    rows->addWidget(m_under);
  }

  void showPrefs(const AlertPrefs& p) override {
    m_prefs = p;
    m_rule->setValue(p.autoBreakeven);
    // A chip is selected when the trigger lies within 0.01 of its preset; the presets are at least
    // 0.5 apart, so at most one is, and a fine-tuned 1.5 selects none.
    for (int i = 0; i < m_chips.size(); ++i)
      m_chips[i]->setSelected(TradeSettingsScreen::presetSelected(TradeSettingsScreen::kPresets[i], p.breakevenTriggerPct));
    const QString shown = TradeSettingsScreen::_fmt(p.breakevenTriggerPct);
    m_box->setText("+" + shown + "%");
    m_explain->setText("When your position is +" + shown +
                       "% in profit, Tavlen moves your stop-loss to the entry price — from then on the trade can't "
                       "lose.");
    // The trigger controls show only while auto break-even is on.
    m_under->setVisible(p.autoBreakeven);
  }

 private:
  AlertPrefsBuilder::Save m_save;
  AlertPrefs m_prefs;
  PrefToggle* m_rule;
  QWidget* m_under;
  QList<Chip*> m_chips;
  TextLabel* m_box;
  TextLabel* m_explain;
};

}  // namespace

double TradeSettingsScreen::_bump(int direction, double x) {
  // The step is 0.5 below 1 and 1 above it; at exactly 1, going up uses 1 and going down uses 0.5,
  // so 1 moves to 2 or to 0.5. For 2.3 up: step 1, snapped 2, result 3. For 0.7 down: step 0.5,
  // snapped 0.5, result 0, which the clamp raises to 0.1.
  const double step = direction > 0 ? (x >= 1 ? 1.0 : 0.5) : (x > 1 ? 1.0 : 0.5);
  const double snapped = std::round(x / step) * step;
  const double moved = QString::number(snapped + direction * step, 'f', 1).toDouble();
  // From the floor 0.1: down snaps to 0, moves to -0.5 and is clamped back to 0.1; up snaps to 0
  // and moves to 0.5.
  return std::clamp(moved, 0.1, 50.0);
}

QString TradeSettingsScreen::_fmt(double x) {
  // Exact comparison with the floor: 2.0 gives "2", 0.5 gives "0.5", and 2.26 gives "2.3".
  return x == std::floor(x) ? QString::number(x, 'f', 0) : QString::number(x, 'f', 1);
}

bool TradeSettingsScreen::presetSelected(double preset, double trigger) { return std::abs(trigger - preset) < 0.01; }

TradeSettingsScreen::TradeSettingsScreen(QWidget* parent) : Page(parent) {
  setObjectName("tradeSettingsScreen");
  auto* header = new PageHeader("Trade settings", {}, this);
  QVBoxLayout* lay = columnUnder(header);
  // The builder is handed a factory that makes the automation card with the parent and save
  // callback the builder supplies.
  m_frame = new AlertPrefsBuilder(
      [](QWidget* parent, AlertPrefsBuilder::Save save) { return new AutomationCard(parent, std::move(save)); });
  lay->addWidget(alertPrefsBody(m_frame, this), 1);
}
