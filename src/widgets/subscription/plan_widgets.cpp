/*
 * Builds the subscription page's widgets: plan cards, the Monthly/Yearly switch, square icon
 * buttons and the referral card. Each widget lays itself out once in its constructor and is then
 * driven by one setter (setState, setYearly, setAction, setReferral) that its owner calls whenever
 * its data changes. Every constructor ends by calling that setter with defaults, so the first
 * frame is already consistent. The cards and buttons paint their own boxes with the theme's
 * colours, and what they show is read back through plain text getters.
 */
#include "widgets/subscription/plan_widgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/clipboard.h"
#include "ui/server_text.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tool_tip.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/common/toast.h"
#include "widgets/common/dialog_controls.h"

namespace {
// The glow of a highlighted card stays inside the margin every card keeps: one reaching further
// would be cut off at the card's edge into a box.
constexpr int kGlowBlur = 6;
// With kGlowRoom at 10, a blur of 6 plus a rise of 1 reaches 7 pixels past the box, which leaves
// room to spare inside the margin.
constexpr int kGlowRise = 1;
constexpr int kSegmentHeight = 36;
// Placeholder for the code while no referral summary is available; setReferral falls back to it.
const QString kNoCode = QString::fromUtf8("\u2022\u2022\u2022\u2022\u2022\u2022");


// One segment of the interval switch: the chosen one filled with the accent.
class IntervalSegment : public Pressable {
 public:
  // Checkable so that isChecked() picks the filled look; the toggle sets the checked state of both
  // segments together through setYearly.
  IntervalSegment(const QString& text, bool badge, QWidget* parent) : Pressable(parent), m_badge(badge) {
    setText(text);
    setCheckable(true);
    setFixedHeight(kSegmentHeight);
  }
  QSize sizeHint() const override {
    const int text = QFontMetrics(Fonts::ui(13, QFont::DemiBold)).horizontalAdvance(this->text());
    // The badge's width matches what paintEvent draws: a 6 pixel gap, then a pill 10 pixels wider
    // than "-17%" in the small bold font.
    const int badge = m_badge ? 6 + QFontMetrics(Fonts::ui(10, QFont::Bold)).horizontalAdvance("-17%") + 10 : 0;
    // 18 pixels of padding on each side of the text and the badge. For example, text 60 wide and a
    // badge of 6 + 30 + 10 give 18 + 60 + 46 + 18 = 142.
    return {18 + text + badge + 18, kSegmentHeight};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    // Inset by 2 so that the fill sits inside the frame's 2 pixel inner margin and does not touch
    // its border.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(AppColors::labelFill(AppColors::accent()));
      p.drawRoundedRect(box, 9, 9);
    } else {
      paintHighlight(p, c, 9);
    }
    const QFont font = Fonts::ui(13, QFont::DemiBold);
    const int tw = QFontMetrics(font).horizontalAdvance(text());
    p.setFont(font);
    p.setPen(isChecked() ? AppColors::onFill(AppColors::labelFill(AppColors::accent())) : c.secondaryText(0.7));
    // The text starts at the same 18 pixel padding that sizeHint counts; one extra pixel of width
    // keeps the last glyph from being clipped.
    QRectF r(18, 0, tw + 1, height());
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, text());
    if (!m_badge) return;
    const QFont small = Fonts::ui(10, QFont::Bold);
    // Vertically centred pill, 18 high, placed 6 pixels after the text's right edge; the radius of
    // 9 makes its ends round.
    const QRectF pill(r.right() + 6, (height() - 18) / 2.0, QFontMetrics(small).horizontalAdvance("-17%") + 10, 18);
    p.setPen(Qt::NoPen);
    // On the selected segment the badge is a deeper pill of the fill, so its white text reads.
    const QColor selectedPill = AppColors::labelFill(AppColors::accent()).darker(125);
    // On an unselected segment the pill is a faint wash of the "up" colour behind up-coloured
    // text.
    p.setBrush(isChecked() ? selectedPill : AppColors::withAlpha(AppColors::up(), 0.15));
    p.drawRoundedRect(pill, 9, 9);
    p.setFont(small);
    p.setPen(isChecked() ? AppColors::onFill(selectedPill) : c.upText());
    p.drawText(pill, Qt::AlignCenter, "-17%");
  }

 private:
  bool m_badge;
};
}  // namespace

// ---- PlanCard

PlanCard::PlanCard(Plan plan, std::function<void()> choose, QWidget* parent) : QWidget(parent), m_plan(std::move(plan)) {
  setObjectName("planCard_" + m_plan.id);
  auto* col = new QVBoxLayout(this);
  // kGlowRoom on every side holds the highlighted card's glow; the extra 20 is the real padding
  // inside the drawn box.
  col->setContentsMargins(PlanCard::kGlowRoom + 20, PlanCard::kGlowRoom + 20, PlanCard::kGlowRoom + 20, PlanCard::kGlowRoom + 20);
  col->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  // Server-sent names, taglines and features go through isolatedRun so that text in another
  // writing direction cannot reorder the surrounding layout.
  auto* name = TextLabel::server(isolatedRun(m_plan.name), 18, QFont::Bold, 1.0, this, true);
  name->setObjectName("planName");
  head->addWidget(name, 1);
  if (m_plan.highlighted) {
    auto* popular = Chip::status("POPULAR", AppColors::accent(), this);
    popular->setObjectName("planPopular");
    head->addWidget(popular, 0, Qt::AlignVCenter);
  }
  col->addLayout(head);
  auto* tagline = TextLabel::server(isolatedRun(m_plan.tagline), 13, QFont::Normal, 0.55, this, true);
  tagline->setObjectName("planTagline");
  col->addWidget(tagline);
  col->addSpacing(6);
  auto* priceRow = new QHBoxLayout;
  priceRow->setSpacing(2);
  m_price = TextLabel::styled(QString(), 30, QFont::Bold, 1.0, this);
  m_price->setObjectName("planPrice");
  priceRow->addWidget(m_price, 0, Qt::AlignBottom);
  m_suffix = TextLabel::styled(QString(), 14, QFont::Medium, 0.5, this);
  m_suffix->setObjectName("planPriceSuffix");
  priceRow->addWidget(m_suffix, 0, Qt::AlignBottom);
  priceRow->addStretch(1);
  col->addLayout(priceRow);
  col->addSpacing(8);
  for (const QString& feature : m_plan.features) {
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(new GlyphView(MI::check, 16, [](const AppColors& c) { return c.upText(); }, this), 0, Qt::AlignTop);
    auto* text = TextLabel::server(isolatedRun(feature), 13, QFont::Normal, 0.8, this, true);
    text->setObjectName("planFeature");
    line->addWidget(text, 1);
    col->addLayout(line);
  }
  // The stretch pushes the button to the foot, so that cards of different heights in one row still
  // line up their buttons.
  col->addStretch(1);
  col->addSpacing(12);
  m_button = new Button(QString(), Button::Variant::Filled, this);
  m_button->setObjectName("planButton_" + m_plan.id);
  m_button->setHeight(44);
  m_button->setElide(true);  // "Choose " and the plan's name, as long as the server sends it
  m_button->setSpinner(18, 2.0);
  if (m_plan.highlighted)
    m_button->setColor(AppColors::accent());
  else
    m_button->setVariant(Button::Variant::Tonal);
  // The clicked signal's argument is dropped; choose is called with none.
  connect(m_button, &QAbstractButton::clicked, this, [choose] { choose(); });
  col->addWidget(m_button);
  // Fills in the monthly price and a "Choose" label before the owner's first setState.
  setState({});
}

QPair<QString, QString> PlanCard::price(const Plan& plan, bool yearly) {
  if (!plan.isPaid()) return {QStringLiteral("Free"), QString()};
  // A year is charged as ten months: 9.99 monthly gives 99.90 a year, about 17% below twelve
  // months, which is the saving the Yearly badge names.
  const double amount = yearly ? plan.monthlyUsd * 10 : plan.monthlyUsd;
  return {"$" + QString::number(amount, 'f', 2), yearly ? QStringLiteral("/yr") : QStringLiteral("/mo")};
}

void PlanCard::setState(const State& s) {
  const auto [amount, suffix] = PlanCard::price(m_plan, s.yearly);
  m_price->setText(amount);
  m_suffix->setText(suffix);
  m_suffix->setVisible(!suffix.isEmpty());
  // While the account's plan is unknown nothing is offered as a change from it: no "Downgrade", and
  // no button takes a click.
  m_button->setLabel(s.current                       ? QStringLiteral("Current plan")
                     : m_plan.isPaid() || !s.planKnown ? "Choose " + isolatedRun(m_plan.name)
                                                       : QStringLiteral("Downgrade to Free"));
  m_button->setBusy(s.busy);
  // Enabled only when the plan is known, this is not the current plan, nothing locks the buttons
  // and no checkout runs on this card.
  m_button->setEnabled(s.planKnown && !s.current && !s.locked && !s.busy);
  // Off because it is the plan the account is on: the label says so and must be read.
  m_button->setReadableWhenDisabled(s.current);
}

QString PlanCard::priceText() const { return m_price->text(); }
// Empty for the free plan, whose suffix is hidden, rather than a stale "/mo".
QString PlanCard::suffixText() const { return m_suffix->isVisible() ? m_suffix->text() : QString(); }

void PlanCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  // The card's box excludes the glow margin, so the border and the glow never reach the widget's
  // edge.
  const QRectF box = QRectF(rect()).adjusted(PlanCard::kGlowRoom, PlanCard::kGlowRoom, -PlanCard::kGlowRoom, -PlanCard::kGlowRoom);
  if (m_plan.highlighted)
    m_glow.paint(p, box, 18, kGlowBlur, kGlowRise, AppColors::withAlpha(AppColors::accent(), c.isDark ? 0.30 : 0.22));
  p.setPen(m_plan.highlighted ? QPen(AppColors::accent(), 1.5) : QPen(c.text(0.08), 1));
  p.setBrush(c.surface());
  // The half pixel inset centres the border on whole pixels, keeping a 1 pixel line sharp.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

// ---- IntervalToggle

IntervalToggle::IntervalToggle(std::function<void(bool)> chosen, QWidget* parent) : QWidget(parent) {
  setObjectName("intervalToggle");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* frame = new FramedBox(11, [](const AppColors& c) { return c.surface(); }, this);
  auto* inner = new QHBoxLayout(frame);
  inner->setContentsMargins(2, 2, 2, 2);
  inner->setSpacing(0);
  m_monthlyButton = new IntervalSegment("Monthly", false, frame);
  m_monthlyButton->setObjectName("intervalMonthly");
  m_yearlyButton = new IntervalSegment("Yearly", true, frame);
  m_yearlyButton->setObjectName("intervalYearly");
  inner->addWidget(m_monthlyButton);
  inner->addWidget(m_yearlyButton);
  row->addWidget(frame, 0, Qt::AlignHCenter);
  connect(m_monthlyButton, &QAbstractButton::clicked, this, [chosen] { chosen(false); });
  connect(m_yearlyButton, &QAbstractButton::clicked, this, [chosen] { chosen(true); });
  // Starts on Monthly so that exactly one segment is checked from the start.
  setYearly(false);
}

void IntervalToggle::setYearly(bool yearly) {
  m_yearly = yearly;
  m_monthlyButton->setChecked(!yearly);
  m_yearlyButton->setChecked(yearly);
}

// ---- SquareIconButton

SquareIconButton::SquareIconButton(char16_t icon, const QString& tooltip, QWidget* parent)
    : Pressable(parent), m_icon(icon) {
  setFixedSize(44, 44);
  setPlainToolTip(this, tooltip);
  setAccessibleName(tooltip);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // The check matters because the connection outlives any action; with none the button is also
    // disabled by setAction.
    if (m_action) m_action();
  });
  setAction({});
}

void SquareIconButton::setAction(std::function<void()> action) {
  m_action = std::move(action);
  // An empty action disables the button and drops the hand cursor; paintEvent then greys the icon
  // and skips the hover highlight.
  setEnabled(bool(m_action));
  setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void SquareIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(c.text(0.1), 1));
  p.setBrush(c.background());
  p.drawRoundedRect(box, 12, 12);
  if (isEnabled()) paintHighlight(p, c, 12);
  Icons::paint(p, box, m_icon, isEnabled() ? c.text(0.8) : c.text(0.25), 20);
}

// ---- ReferralCard

ReferralCard::ReferralCard(std::function<void()> retry, QWidget* parent) : SurfaceCard(parent, 18) {
  setObjectName("referralCard");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  head->addWidget(new GlyphView(MI::card_giftcard, 24, [](const AppColors& c) { return c.accentText(); }, this), 0,
                  Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(TextLabel::styled("Refer friends, both get Pro", 16, QFont::Bold, 1.0, this, true));
  texts->addWidget(TextLabel::styled("Share your code. When a friend redeems it, you each get a free month of Pro.",
                                     13, QFont::Normal, 0.6, this, true));
  head->addLayout(texts, 1);
  col->addLayout(head);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* box = new FramedBox(12, FramedBox::background(), this);
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(14, 8, 14, 8);
  boxRow->setSpacing(12);
  auto* codeCol = new QVBoxLayout;
  codeCol->setSpacing(2);
  codeCol->addWidget(TextLabel::styled("YOUR CODE", 10.5, QFont::DemiBold, 0.5, box));
  m_code = TextLabel::server(kNoCode, 20, QFont::Bold, 1.0, box);
  m_code->setObjectName("referralCode");
  QFont spaced = m_code->font();
  // Three pixels of spacing between characters keep a short code readable at a glance.
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
  m_code->setFont(spaced);
  codeCol->addWidget(m_code);
  boxRow->addLayout(codeCol, 1);
  m_status = TextLabel::styled(QString(), 12.5, QFont::DemiBold, 0.5, box, true);
  m_status->setObjectName("referralStatus");
  m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  boxRow->addWidget(m_status, 0, Qt::AlignVCenter);
  row->addWidget(box, 1);
  m_copy = new SquareIconButton(MI::content_copy, "Copy code", this);
  m_copy->setObjectName("referralCopy");
  row->addWidget(m_copy, 0, Qt::AlignVCenter);
  m_share = new SquareIconButton(MI::share, "Share invite", this);
  m_share->setObjectName("referralShare");
  row->addWidget(m_share, 0, Qt::AlignVCenter);
  col->addLayout(row);

  m_redeemed = new QWidget(this);
  m_redeemed->setObjectName("referralRedeemed");
  auto* redeemedRow = new QHBoxLayout(m_redeemed);
  redeemedRow->setContentsMargins(0, 0, 0, 0);
  redeemedRow->setSpacing(6);
  redeemedRow->addWidget(new GlyphView(MI::check_circle, 16, [](const AppColors& c) { return c.upText(); }, m_redeemed));
  redeemedRow->addWidget(TextLabel::styled("You've already redeemed a friend's code.", 12.5, QFont::Medium, 0.7,
                                           m_redeemed, true),
                         1);
  col->addWidget(m_redeemed);
  // The failure view sits under the code row and calls retry when its button is pressed.
  m_failure = LoadViews::failure(this, std::nullopt, {0, 4, 0, 0}, "referral", std::move(retry));
  col->addWidget(m_failure.view);
  // An empty load state shows the placeholder code with inert buttons until the first summary
  // arrives.
  setReferral(LoadState<ReferralInfo>());
}

QString ReferralCard::inviteText(const ReferralInfo& r) {
  if (!r.inviteUrl.isEmpty())
    return "Join me on Tavlen and get a free month of Pro: " + r.inviteUrl + "\n(or enter code " + r.code +
           " at sign-up)";
  return QString::fromUtf8("Join me on Tavlen and get a free month of Pro \u2014 use my code ") + r.code;
}

QString ReferralCard::status(const ReferralInfo& r) {
  if (r.referrals == 0) return QStringLiteral("No one yet");
  // For example, 3 referrals and 1 month earned give "3 joined · 1 month earned"; any other count
  // of months takes the plural.
  return QString::number(r.referrals) + QString::fromUtf8(" joined \u00B7 ") + QString::number(r.monthsEarned) +
         " month" + (r.monthsEarned == 1 ? "" : "s") + " earned";
}

void ReferralCard::setReferral(const LoadState<ReferralInfo>& state) {
  const ReferralInfo* referral = state.lastValue();
  // The failure shows only when there is no referral to display; a failed read with a value still
  // in hand keeps showing that value.
  m_failure.view->setVisible(!referral && state.isFailed());
  // Set even while hidden, so the text is current whenever the view next appears.
  m_failure.text->setText(state.error());
  m_code->setText(referral ? isolatedRun(referral->code) : kNoCode);
  m_status->setVisible(referral != nullptr);
  m_redeemed->setVisible(referral && referral->redeemed);
  if (!referral) {
    m_copy->setAction({});
    m_share->setAction({});
    return;
  }
  // Copied so that the lambdas below hold their own code and invite text instead of pointing into
  // the load state.
  const ReferralInfo r = *referral;
  m_status->setText(status(r));
  const bool joined = r.referrals != 0;
  // Green once anyone has joined, muted while the count is zero.
  m_status->setColorFn([joined](const AppColors& c) { return joined ? c.upText() : c.text(0.5); });
  // The code and invite text are captured at this call; a later setReferral replaces both actions.
  m_copy->setAction([code = r.code] {
    Clipboard::copy(code);
    AppToast::success("Code copied");
  });
  m_share->setAction([text = inviteText(r)] {
    Clipboard::copy(text);
    AppToast::success("Invite link copied");
  });
}

QString ReferralCard::codeText() const { return m_code->text(); }
QString ReferralCard::statusText() const { return m_status->isVisible() ? m_status->text() : QString(); }
