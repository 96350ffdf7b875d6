/*
 * Builds the Notifications settings page, whose AlertPrefsBuilder is given a factory for one
 * PositionAlertsCard. A switch or step press builds a changed copy of the prefs last shown and
 * hands it to the save callback without touching the card's own copy. showPrefs then writes the
 * prefs into every control and hides the rows that the enabled and P&L switches turn off. The
 * static step helpers set how the P&L percentage moves and is printed.
 */
#include "screens/notification_settings_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/account/alert_prefs_builder.h"
#include "widgets/common/page_header.h"

namespace {

// The one card of position alerts; the rows under a switch that is off are hidden, keeping their
// stored values for when it is on again.
class PositionAlertsCard : public AlertPrefsView {
 public:
  PositionAlertsCard(QWidget* parent, AlertPrefsBuilder::Save save) : AlertPrefsView(parent), m_save(std::move(save)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Filled by prefCard through the out-pointer, and used below for every row.
    QVBoxLayout* rows = nullptr;
    outer->addWidget(prefCard(this, MI::notifications_active, "Position alerts",
                              "Server-side alerts that reach you even when the app is closed — in your bell, and as "
                              "native banners on desktop.",
                              &rows));
    // Takes a pointer to a Changes member; each handler sets only that field and reads m_prefs at
    // the time of the press, not when built.
    auto changed = [this](auto field) {
      return [this, field](bool on) {
        AlertPrefs::Changes c;
        c.*field = on;
        m_save(m_prefs.copyWith(c));
      };
    };
    // Built off; the stored value arrives with showPrefs.
    m_enabled = prefToggle(this, "🔔 Enable position alerts", "Turn this on to receive any of the alerts below",
                           false, changed(&AlertPrefs::Changes::enabled));
    m_enabled->setObjectName("prefEnabled");
    rows->addWidget(m_enabled);
    m_under = new QWidget(this);
    auto* under = new QVBoxLayout(m_under);
    under->setContentsMargins(0, 4, 0, 0);
    under->setSpacing(4);
    under->addWidget(TextLabel::styled("Deliver via", 12, QFont::DemiBold, 0.55, m_under));
    struct Row {
      const char* name;
      const char* title;
      const char* subtitle;
      std::optional<bool> AlertPrefs::Changes::*field;
    };
    // Must stay in the order of values[] in showPrefs, since rows and values are matched by
    // position.
    const Row list[] = {
        {"prefEmail", "📧 Email", "Sent to your account email", &AlertPrefs::Changes::notifyEmail},
        {"prefTelegram", "✈️ Telegram", "Sent to your linked Telegram chat — connect it in Settings",
         &AlertPrefs::Changes::notifyTelegram},
        {"prefOpened", "🟢 Position opened", "When a new position appears on any exchange",
         &AlertPrefs::Changes::positionOpen},
        {"prefClosed", "⚪ Position closed", "With the final P&L when a position is gone",
         &AlertPrefs::Changes::positionClose},
        {"prefPnl", "📈 P&L milestones", "Each time unrealized P&L crosses a step, up or down",
         &AlertPrefs::Changes::pnlMoves},
    };
    for (const Row& r : list) {
      PrefToggle* t = prefToggle(m_under, QString::fromUtf8(r.title), QString::fromUtf8(r.subtitle), false,
                                 changed(r.field));
      t->setObjectName(r.name);
      under->addWidget(t);
      m_toggles.append(t);
    }
    m_stepper = new QWidget(m_under);
    m_stepper->setObjectName("pnlStepper");
    auto* step = new QHBoxLayout(m_stepper);
    step->setContentsMargins(0, 6, 0, 0);
    step->setSpacing(8);
    m_stepLine = TextLabel::styled(QString(), 13, QFont::Medium, 0.8, m_stepper);
    m_stepLine->setObjectName("pnlStepLine");
    step->addWidget(m_stepLine, 1);
    // Saves the next step down from the one last shown; the shown step changes only when showPrefs
    // is called.
    auto* minus = prefStepBtn(m_stepper, MI::remove, [this] {
      m_save(m_prefs.copyWith({.pnlStepPct = NotificationSettingsScreen::stepDown(m_prefs.pnlStepPct)}));
    });
    minus->setObjectName("pnlStepMinus");
    minus->setAccessibleName("Smaller step");
    step->addWidget(minus);
    m_stepBox = TextLabel::styled(QString(), 14, QFont::Bold, 1.0, m_stepper);
    m_stepBox->setObjectName("pnlStepBox");
    m_stepBox->setAlignment(Qt::AlignCenter);
    m_stepBox->setMinimumWidth(52);
    step->addWidget(m_stepBox);
    auto* plus = prefStepBtn(m_stepper, MI::add, [this] {
      m_save(m_prefs.copyWith({.pnlStepPct = NotificationSettingsScreen::stepUp(m_prefs.pnlStepPct)}));
    });
    plus->setObjectName("pnlStepPlus");
    plus->setAccessibleName("Larger step");
    step->addWidget(plus);
    under->addWidget(m_stepper);
    rows->addWidget(m_under);
  }

  void showPrefs(const AlertPrefs& p) override {
    m_prefs = p;
    m_enabled->setValue(p.enabled);
    const bool values[] = {p.notifyEmail, p.notifyTelegram, p.positionOpen, p.positionClose, p.pnlMoves};
    for (int i = 0; i < m_toggles.size(); ++i) m_toggles[i]->setValue(values[i]);
    const QString shown = NotificationSettingsScreen::stepText(p.pnlStepPct);
    m_stepLine->setText("Alert every ±" + shown + "% on margin");
    m_stepBox->setText(shown + "%");
    // Hidden rows keep their stored values, so switching back on shows them as they were.
    m_stepper->setVisible(p.pnlMoves);
    m_under->setVisible(p.enabled);
  }

 private:
  AlertPrefsBuilder::Save m_save;
  AlertPrefs m_prefs;
  PrefToggle* m_enabled;
  QWidget* m_under;
  QList<PrefToggle*> m_toggles;
  QWidget* m_stepper;
  TextLabel* m_stepLine;
  TextLabel* m_stepBox;
};

}  // namespace

// From 5 up the step grows by 5, below it by 1: 4 gives 5, 5 gives 10, 48 gives 50, 50 stays 50.
double NotificationSettingsScreen::stepUp(double x) { return std::clamp(x + (x >= 5 ? 5.0 : 1.0), 1.0, 50.0); }
// Going down, 5 itself steps by 1, so 10 gives 5 and 5 gives 4, and the steps a plus reaches can
// be walked back; 1 stays 1.
double NotificationSettingsScreen::stepDown(double x) { return std::clamp(x - (x > 5 ? 5.0 : 1.0), 1.0, 50.0); }
// std::round takes halves away from zero, so 2.5 shows as "3"; 'f' with 0 prints no decimals.
QString NotificationSettingsScreen::stepText(double x) { return QString::number(std::round(x), 'f', 0); }

NotificationSettingsScreen::NotificationSettingsScreen(QWidget* parent) : Page(parent) {
  setObjectName("notificationSettingsScreen");
  auto* header = new PageHeader("Notifications", {}, this);
  QVBoxLayout* lay = columnUnder(header);
  // The builder calls this with its own save callback, which the card keeps for every press.
  m_frame = new AlertPrefsBuilder(
      [](QWidget* parent, AlertPrefsBuilder::Save save) { return new PositionAlertsCard(parent, std::move(save)); });
  lay->addWidget(alertPrefsBody(m_frame, this), 1);
}
