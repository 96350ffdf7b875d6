/*
 * The risk calculator reads six typed fields and a long/short side into RiskFigures::compute, and
 * recompute rebuilds the results card from those figures after each edit or side change. The
 * constructor lays out the close header, the side chips, three field pairs with a stop hint under
 * entry and stop, and the results card, then fills account, risk and entry and computes once.
 * recompute marks the fields it cannot use and shows either one message or the sizing rows.
 * m_lines records each shown line in order so resultLines can report the panel as text.
 */
#include "widgets/trading/risk_calculator_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "services/number_text.h"
#include "ui/focus/reading_order.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/trading/trade_card.h"
#include "ui/server_text.h"

namespace {
// Also bounds the minimum width: std::min(460, 320) gives 320.
constexpr int kRiskMaxWidth = 460;

// The selected chip takes the side's colour for text and border over a fill of that colour at 14%
// alpha, in bold; an unselected chip's text is faded to 45%.
ChipStyle riskSideStyle(QColor side) {
  ChipStyle s = Chip::toggle(38, 10, 13.5);
  s.selected.text = [side](const AppColors&) { return side; };
  s.selected.fill = [side](const AppColors&) { return AppColors::withAlpha(side, 0.14); };
  s.selected.border = [side](const AppColors&) { return side; };
  s.selected.weight = 700;
  s.normal.text = [](const AppColors& c) { return c.text(0.45); };
  return s;
}

QString riskFixed(double v, int decimals) { return NumberText::fixed(v, decimals); }
}  // namespace

// Worked case, long: A 10000, R 1, E 100, S 95, T 110, L 5 gives stopDistance 5, stopPercent 5,
// riskAmount 100, units 20, notional 2000, margin 400, rewardToRisk 2 and profit 200. A stop equal
// to the entry gives a distance of 0, so units stay 0 instead of dividing by zero.
RiskFigures RiskFigures::compute(double A, double R, double E, double S, double T, double L, bool isLong) {
  RiskFigures f;
  f.stopDistance = std::abs(E - S);
  f.stopPercent = E > 0 ? f.stopDistance / E * 100 : 0;
  f.riskAmount = A * R / 100;
  f.units = f.stopDistance > 0 ? f.riskAmount / f.stopDistance : 0;
  f.notional = f.units * E;
  if (L > 0) f.margin = f.units * E / L;
  if (T > 0 && f.stopDistance > 0) f.rewardToRisk = std::abs(T - E) / f.stopDistance;
  if (T > 0) f.profit = std::abs(T - E) * f.units;
  // Both warnings need the entry and that price above 0, so an empty stop or target never warns;
  // for a long, a stop at or above entry is wrong, for a short at or below.
  f.stopWarning = E > 0 && S > 0 && (isLong ? S >= E : S <= E);
  f.targetWarning = E > 0 && T > 0 && (isLong ? T <= E : T >= E);
  // recompute shows the prompt instead of figures until this holds.
  f.ready = A > 0 && R > 0 && E > 0 && f.stopDistance > 0;
  // False when no leverage was given, since margin is then empty.
  f.marginWarning = f.margin && *f.margin > A;
  return f;
}

// 1234.5678 gives "1234.57", 12.34567 gives "12.346", and 0.5 gives 6 decimals before the trailing
// zeros are dropped.
QString RiskCalculatorDialog::_fmtUnits(double u) {
  if (u == 0) return "0";
  if (u >= 1000) return riskFixed(u, 2);
  if (u >= 1) return riskFixed(u, 3);
  return NumberText::withoutTrailingZeros(riskFixed(u, 6));
}

// Trace: -1234567.891 becomes "-1234567.89"; the sign is taken off so it is not grouped as a
// digit; "," goes in at index 4 and then index 1, from the right so earlier indexes still hold,
// giving "-1,234,567.89".
QString RiskCalculatorDialog::money(double amount) {
  QString t = riskFixed(amount, 2);
  const bool negative = t.startsWith('-');
  if (negative) t.remove(0, 1);
  const qsizetype dot = t.indexOf('.');
  QString whole = t.left(dot);
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, ',');
  return (negative ? "-" : "") + whole + t.mid(dot);
}

// Why a number could not be read is not lost: recompute reads each field again and names it.
double RiskCalculatorDialog::_num(const QString& text) {
  return NumberText::readTyped(text, kMaxNumber).value.value_or(0);
}

RiskCalculatorDialog::RiskCalculatorDialog(std::optional<double> accountSize, std::optional<double> entryPrice,
                                           QString quoteAsset, QWidget* parent)
    : SurfaceCard(parent, 16), m_quote(std::move(quoteAsset)) {
  setObjectName("riskCalculator");
  setMaximumWidth(kRiskMaxWidth);
  setMinimumWidth(std::min(kRiskMaxWidth, 320));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 16, 20, 20);
  col->setSpacing(12);

  auto* head = new QHBoxLayout;
  head->addWidget(ElidedLabel::styled(
                      "Risk calculator", 17, QFont::Bold, [](const AppColors& c) { return c.text(); }, this),
                  1);
  auto* close = new Button("Close", Button::Variant::Icon, this);
  close->setObjectName("riskCalculatorClose");
  FocusOrder::setCloseMark(close);
  close->setIcon(MI::close);
  // Closing goes through the overlay host; the dialog has no other way out here.
  connect(close, &QAbstractButton::clicked, this, [this] { dismissOverlay(this); });
  head->addWidget(close);
  col->addLayout(head);

  auto* sides = new QHBoxLayout;
  sides->setSpacing(8);
  m_longButton = new Chip("Long", riskSideStyle(AppColors::up()), this);
  m_longButton->setObjectName("riskLong");
  m_shortButton = new Chip("Short", riskSideStyle(AppColors::down()), this);
  m_shortButton->setObjectName("riskShort");
  // Equal stretch splits the row evenly between the two sides.
  for (Chip* b : {m_longButton, m_shortButton}) {
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sides->addWidget(b, 1);
  }
  connect(m_longButton, &QAbstractButton::clicked, this, [this] { setLong(true); });
  connect(m_shortButton, &QAbstractButton::clicked, this, [this] { setLong(false); });
  col->addLayout(sides);

  // Every field recomputes on each text change, so the results follow each keystroke.
  auto makeField = [this](const QString& name, const QString& caption, const QString& suffix) {
    auto* f = new TextField("0", TextFieldStyle::form(), this);
    f->setObjectName("risk_" + name);
    f->setCaption(caption);
    // A "," is kept as typed, so that one which separates no thousands is refused rather than dropped
    // ("1,5" is never sized as 15).
    f->setInputFilter(InputFilter::chars("0123456789.,"));
    f->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (!suffix.isEmpty()) {
      auto* s = TextLabel::styled(suffix, 12.5, QFont::Medium, 0.45, f);
      f->addSuffix(s);
    }
    connect(f->edit(), &QLineEdit::textChanged, this, [this] { recompute(); });
    return f;
  };
  // Puts two fields side by side with equal stretch as one row of the column.
  auto pair = [col](TextField* a, TextField* b) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(a, 1);
    row->addWidget(b, 1);
    col->addLayout(row);
  };
  m_account = makeField("account", "ACCOUNT SIZE", m_quote);
  m_risk = makeField("risk", "RISK", "%");
  pair(m_account, m_risk);
  m_entry = makeField("entry", "ENTRY PRICE", {});
  m_stop = makeField("stop", "STOP LOSS", {});
  pair(m_entry, m_stop);
  // recompute shows or hides this whole row, icon included, and stopHint reads the row's hidden
  // state.
  auto* hintRow = new QWidget(this);
  auto* hr = new QHBoxLayout(hintRow);
  hr->setContentsMargins(0, 0, 0, 0);
  hr->setSpacing(6);
  hr->addWidget(new GlyphView(MI::info_outline, 15, [](const AppColors&) { return AppColors::down(); }, hintRow));
  m_stopHint = ElidedLabel::styled(
      {}, 12, QFont::Medium, [](const AppColors&) { return AppColors::down(); }, hintRow);
  m_stopHint->setObjectName("riskStopHint");
  hr->addWidget(m_stopHint, 1);
  col->addWidget(hintRow);
  m_target = makeField("target", "TARGET (OPTIONAL)", {});
  m_leverage = makeField("leverage", "LEVERAGE (OPT.)", "x");
  pair(m_target, m_leverage);

  m_results = new SurfaceCard(this, 12);
  m_results->setObjectName("riskResults");
  m_resultsLayout = new QVBoxLayout(m_results);
  m_resultsLayout->setContentsMargins(16, 14, 16, 14);
  m_resultsLayout->setSpacing(8);
  col->addWidget(m_results);

  // An account or entry given as 0 or less leaves its field empty; risk starts at 1%. The closing
  // recompute sets the chips and results even if no setText changed any text.
  m_account->setText(accountSize && *accountSize > 0 ? riskFixed(*accountSize, 2) : QString());
  m_risk->setText("1");
  m_entry->setText(entryPrice && *entryPrice > 0 ? NumberText::plain(*entryPrice) : QString());
  recompute();
}

// Any name not listed, an unknown one included, returns the leverage field.
TextField* RiskCalculatorDialog::field(const QString& name) const {
  if (name == "account") return m_account;
  if (name == "risk") return m_risk;
  if (name == "entry") return m_entry;
  if (name == "stop") return m_stop;
  if (name == "target") return m_target;
  return m_leverage;
}

void RiskCalculatorDialog::setLong(bool isLong) {
  m_isLong = isLong;
  recompute();
}

// Empty or unreadable fields enter compute as 0.
RiskFigures RiskCalculatorDialog::figures() const {
  return RiskFigures::compute(_num(m_account->text()), _num(m_risk->text()), _num(m_entry->text()),
                              _num(m_stop->text()), _num(m_target->text()), _num(m_leverage->text()), m_isLong);
}

QStringList RiskCalculatorDialog::resultLines() const { return m_lines; }
QString RiskCalculatorDialog::stopHint() const { return m_stopHint->parentWidget()->isHidden() ? QString() : m_stopHint->text(); }

void RiskCalculatorDialog::recompute() {
  const RiskFigures f = figures();
  m_longButton->setSelected(m_isLong);
  m_shortButton->setSelected(!m_isLong);
  // A number beyond what the sizes can hold, one whose "," is no thousands separator, or text that
  // is no number at all ("1.2.3") is named and its field marked: nothing is sized from a figure read
  // as nothing or as another one (a target or leverage typed wrong is not an empty one).
  bool tooLarge = false;
  bool commaSlip = false;
  bool notANumber = false;
  // Each field is marked when it sits on the wrong side, is too large, holds a misplaced "," or
  // cannot be read at all.
  for (TextField* field : {m_account, m_risk, m_entry, m_stop, m_target, m_leverage}) {
    const NumberText::Typed typed = NumberText::readTyped(field->text(), kMaxNumber);
    // Text such as "1.2.3": not empty, no value, and no other reason given.
    const bool unread =
        !typed.value && !typed.tooLarge && !typed.commaNotThousands && !field->text().trimmed().isEmpty();
    tooLarge = tooLarge || typed.tooLarge;
    commaSlip = commaSlip || typed.commaNotThousands;
    notANumber = notANumber || unread;
    const bool wrongSide = (field == m_stop && f.stopWarning) || (field == m_target && f.targetWarning);
    field->setWarned(wrongSide || typed.tooLarge || typed.commaNotThousands || unread);
  }
  m_stopHint->parentWidget()->setVisible(f.stopWarning);
  // The text follows the side each time, so it is right when the row shows again.
  m_stopHint->setText(QString("Stop should be ") + (m_isLong ? "below" : "above") + " entry for a " +
                      (m_isLong ? "long" : "short") + ".");

  // The panel is rebuilt from nothing on each call, and m_lines is emptied with it so both stay in
  // step.
  clearLayout(m_resultsLayout);
  m_lines.clear();
  const QString q = " " + isolatedRun(m_quote);
  auto faded = [](const AppColors& c) { return c.text(0.5); };
  auto plainInk = [](const AppColors& c) { return c.text(); };
  // One message wins, in this order: a "," slip, then no number, then too large, then the prompt.
  // A field holding "1,5" beside one holding "abc" shows the comma message.
  if (!f.ready || tooLarge || commaSlip || notANumber) {
    const QString t = commaSlip    ? NumberText::kCommaNotThousands
                      : notANumber ? kNotANumber
                      : tooLarge   ? kTooLarge
                                   : QStringLiteral("Enter account, risk %, entry and stop to size the trade.");
    auto* l = ElidedLabel::styled(t, 12.5, QFont::Normal, faded, m_results);
    l->setMaxLines(3);
    m_resultsLayout->addWidget(l, 0, Qt::AlignHCenter);
    m_lines << t;
    return;
  }
  auto line = [this](const QString& text, double px, int weight, ElidedLabel::ColorFn color) {
    m_resultsLayout->addWidget(ElidedLabel::styled(text, px, weight, std::move(color), m_results));
    m_lines << text;
  };
  // A row is stored in m_lines as "label\tvalue".
  auto row = [this](const QString& label, const QString& value, ElidedLabel::ColorFn color) {
    auto* w = new QWidget(m_results);
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->addWidget(ElidedLabel::styled(
                     label, 12.5, QFont::Normal, [](const AppColors& c) { return c.text(0.6); }, w),
                 1);
    r->addWidget(ElidedLabel::styled(value, 13, QFont::DemiBold, std::move(color), w));
    m_resultsLayout->addWidget(w);
    m_lines << label + "\t" + value;
  };
  auto down = [](const AppColors&) { return AppColors::down(); };
  auto up = [](const AppColors&) { return AppColors::up(); };
  line("POSITION SIZE", 11, QFont::DemiBold, faded);
  line(_fmtUnits(f.units), 26, QFont::Bold, plainInk);
  line(money(f.notional) + q + " notional", 12.5, QFont::Normal, faded);
  auto* divider = new QWidget(m_results);
  divider->setFixedHeight(1);
  divider->setAttribute(Qt::WA_StyledBackground, true);
  // The divider's colour is taken from the theme when the panel is built.
  divider->setStyleSheet(QString("background:%1;").arg(AppColors::of(this).text(0.08).name(QColor::HexArgb)));
  m_resultsLayout->addWidget(divider);
  row("You risk", money(f.riskAmount) + q, down);
  row("Stop distance", riskFixed(f.stopPercent, 2) + "%", plainInk);
  // Leverage is read again only for the labels, where it is shown with no decimals.
  const double lev = _num(m_leverage->text());
  if (f.margin)
    row("Required margin @ " + riskFixed(lev, 0) + "x", money(*f.margin) + q,
        f.marginWarning ? ElidedLabel::ColorFn(down) : ElidedLabel::ColorFn(plainInk));
  if (f.rewardToRisk)
    row("Reward : Risk", riskFixed(*f.rewardToRisk, 2) + " : 1",
        *f.rewardToRisk >= 1 ? ElidedLabel::ColorFn(up) : ElidedLabel::ColorFn(down));
  if (f.profit) row("Potential profit", "+" + money(*f.profit) + q, up);
  // Added last, under the rows, and kept to three lines.
  if (f.marginWarning) {
    auto* l = ElidedLabel::styled(
        "Required margin exceeds your account at " + riskFixed(lev, 0) + "x — raise leverage or cut risk.", 12,
        QFont::Medium, down, m_results);
    l->setMaxLines(3);
    m_resultsLayout->addWidget(l);
    m_lines << l->text();
  }
}

// Waits for the dialog to close; the value it closes with is not used.
QCoro::Task<> showRiskCalculator(QWidget* context, std::optional<double> accountSize, std::optional<double> entryPrice,
                                 QString quoteAsset) {
  co_await showAppDialog<QVariant>(context, new RiskCalculatorDialog(accountSize, entryPrice, std::move(quoteAsset)));
}
