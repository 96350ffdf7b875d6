/*
 * Builds a two-step monthly goal planner: pick a goal, then a starting balance, which saves the
 * plan; once saved, the page shows the plan with its growth rates and contributions. The saved
 * goal is read into m_existing and the profit figures for the progress card into m_progress, each
 * guarded by a generation so a stale answer is dropped. Saves and deletions go through one
 * WriteFlow, and while it is busy every pick and edit is ignored. render deletes and rebuilds the
 * whole content on each change; the two custom amount fields are kept across rebuilds and the
 * keyboard focus is put back where it was. Which of the three views is built follows from m_plan
 * and m_askingBalance alone.
 */
#include "screens/goal_planner_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "services/api_call.h"
#include "services/currency.h"
#include "services/exchange_service.h"
#include "services/number_text.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "ui/focus/reading_order.h"
#include "ui/icons.h"
#include "ui/pressable.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/focus/on_open.h"
#include "widgets/common/glyph_view.h"
#include "widgets/history/goal_progress_card.h"
#include "widgets/history/history_widgets.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/input_filter.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page_header.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "widgets/common/dialog_controls.h"

namespace {

// Width cap of the centred column that holds every step and the plan.
constexpr int kPlannerMaxWidth = 620;
// Each step offers one card per amount in its array, followed by a custom field.
const double kPlannerGoalPresets[] = {10000, 20000, 100000};
const double kPlannerBalancePresets[] = {1000, 10000, 100000};

// The plan's headline card: a dark accent gradient.
constexpr QRgb kHeadlineDark = 0xFF2A2566u;
constexpr QRgb kHeadlineLight = 0xFF5A52E0u;

class PlannerHeadline : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // A diagonal gradient from the top-left corner to the bottom-right fills the whole widget, with
  // 16 px corners and no border.
  void paintEvent(QPaintEvent*) override {
    SmoothPainter p(this);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(kHeadlineDark));
    g.setColorAt(1, QColor(kHeadlineLight));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
  }
};

// The plan's verdict: a pill in its colour at 15 % with a 40 % border. Its text is the shade of that
// colour that reads on the pill wherever the gradient puts it, in either theme.
Chip* plannerVerdict(const QString& text, QColor color, QWidget* parent) {
  // The ground is the gradient's light end mixed 15% toward the verdict colour per channel: a
  // channel at 0 in the light end and 1 in the colour comes out at 0.15. shadeOn then picks the
  // ink readable on that ground.
  QColor ground = QColor(kHeadlineLight);
  const double tint = 0.15;
  ground = QColor::fromRgbF(ground.redF() * (1 - tint) + color.redF() * tint, ground.greenF() * (1 - tint) + color.greenF() * tint,
                            ground.blueF() * (1 - tint) + color.blueF() * tint);
  const QColor ink = AppColors::shadeOn(color, ground);
  ChipStyle s = ChipStyle::oneLook(
      {ChipLook::fixed(ink), ChipLook::tint(color, tint), ChipLook::tint(color, 0.4), QFont::DemiBold});
  s.radius = -1;
  s.fontPx = 12;
  s.height = 26;
  s.padX = 12;
  auto* chip = new Chip(text, s, parent);
  chip->setObjectName("plannerVerdict");
  // The verdict is a label only; it takes no presses.
  chip->setInteractive(false);
  return chip;
}

TextLabel* plannerWhite(const QString& text, double px, int weight, int alpha, QWidget* parent) {
  auto* l = HistoryWidgets::text(text, px, weight, 1, parent);
  // The text stays white in either theme; only its alpha, 0 to 255, changes.
  l->setColorFn([alpha](const AppColors&) { return QColor(255, 255, 255, alpha); });
  return l;
}

}  // namespace

// Precision falls as the figure grows: 1.234 gives "123%", 0.5 gives "50.0%", 0.0123 gives
// "1.23%". Every negative figure falls to the last branch, so -1 gives "-100.00%".
QString GoalPlannerScreen::_percent(double fraction) {
  const double v = fraction * 100;
  if (v >= 100) return QString::number(std::round(v), 'f', 0) + "%";
  if (v >= 10) return QString::number(v, 'f', 1) + "%";
  return QString::number(v, 'f', 2) + "%";
}

std::optional<double> GoalPlannerScreen::_parseCustom(const QString& text) {
  // The kMaxAmount cap is passed to readTyped; the typed value is read a second time here after
  // _refused has read it.
  const std::optional<double> v = NumberText::readTyped(text, kMaxAmount).value;
  // Missing, zero, negative and NaN values all give nullopt, since NaN fails the comparison with
  // 0.
  if (!v || !(*v > 0)) return std::nullopt;
  return v;
}

GoalPlannerScreen::GoalPlannerScreen(QWidget* parent) : Page(parent) {
  setObjectName("goalPlannerScreen");
  // A save or a deletion holds the page: Esc and the back arrow wait for its outcome.
  m_writes = new WriteFlow(this);
  m_writes->checksWhenRead(m_existing);
  connect(m_writes, &WriteFlow::changed, this, [this] { render(); });
  PageHeader::Options options;
  options.subtitle = "Build your investing plan step by step";
  QVBoxLayout* column = columnUnder(new PageHeader("Goal planner", options, this));
  m_scroll = new CenteredScroll(kPlannerMaxWidth, this);
  m_column = m_scroll->column();
  m_column->setContentsMargins(0, 8, 0, 0);
  column->addWidget(m_scroll, 1);

  auto makeField = [this](const QString& hint, const char* name) {
    auto* f = new TextField(hint, TextFieldStyle::form());
    // No cap on the digits: an amount beyond the plan's reach is refused in words when it is sent,
    // rather than cut to its first digits.
    f->setInputFilter(InputFilter::groupedDigits(0));
    f->setMonospace(true);
    f->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    f->edit()->setObjectName(name);
    // The messages here say the amount is too large or its comma is out of place: an edit answers
    // either.
    f->onEditClears(f, [f] { f->setError({}); });
    // The page owns both fields while no step holds them; _customCard puts one in its row and
    // shows it.
    f->setParent(this);
    f->hide();
    return f;
  };
  m_goalField = makeField("Custom amount", "plannerCustomGoal");
  m_balanceField = makeField("Custom balance", "plannerCustomBalance");
  connect(m_goalField->edit(), &QLineEdit::returnPressed, this, [this] { _submitCustomGoal(); });
  connect(m_balanceField->edit(), &QLineEdit::returnPressed, this, [this] { _submitCustomBalance(); });
  // At construction the width is usually still 0, which must not count as narrow; resizeEvent sets
  // the real value later.
  m_scroll->setNarrow(width() > 0 && width() < Style::kNarrowWidth);
  render();
  // The first read runs detached, so the constructor returns at once with step 1 already drawn.
  detachTask(this, [](GoalPlannerScreen* s) { return s->start(); });
}

void GoalPlannerScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  m_scroll->setNarrow(width() < Style::kNarrowWidth);
}

QCoro::Task<> GoalPlannerScreen::start() {
  QPointer<GoalPlannerScreen> self(this);
  // setExisting outdates this generation, so a plan saved or deleted during the read makes its
  // answer be dropped.
  const int generation = m_existing.begin();
  render();
  const auto answer = co_await GoalPlannerService::read();
  // A plan saved or deleted meanwhile is newer than what the load brought.
  if (!self || !m_existing.isCurrent(generation)) co_return;
  if (!answer.first) {
    // A read without a result fails with the service's text, or kReadFailed when it gives none.
    m_existing.fail(answer.second.value_or(GoalPlannerService::kReadFailed));
    render();
    co_return;
  }
  m_existing.succeed(*answer.first);
  // Progress belongs to the goal it was computed for, so a newly read goal drops it before any
  // reload.
  m_progress.forget();
  render();
  const std::optional<InvestmentGoal> goal = *answer.first;
  // Progress is fetched only while the goal is above the balance; a goal already reached gets no
  // progress card.
  if (goal && goal->goalUsd > goal->startingBalanceUsd) co_await _loadProgress(*goal);
}

void GoalPlannerScreen::setExisting(std::optional<InvestmentGoal> goal) {
  // Outdating first cancels a load in flight, so its later answer cannot overwrite the goal set
  // here.
  m_existing.outdate();
  m_existing.succeed(goal);
  // The caller decides whether to reload progress for the new goal.
  m_progress.forget();
}

void GoalPlannerScreen::reloadProgress() {
  const std::optional<InvestmentGoal> goal = existing();
  if (goal && goal->goalUsd > goal->startingBalanceUsd)
    detachTask(this, [g = *goal](GoalPlannerScreen* s) { return s->_loadProgress(g); });
}

QCoro::Task<> GoalPlannerScreen::_loadProgress(InvestmentGoal goal) {
  const int generation = m_progress.begin();
  QPointer<GoalPlannerScreen> self(this);
  render();
  ReadPair<PnlDays> answer;
  // An exception leaves the answer without a result, which is reported as kProgressFailed just as
  // a failed read is.
  try {
    ExchangeService service;
    answer = co_await service.pnlCalendarAll(62);
  } catch (...) {
  }
  // A newer progress load, or the screen's deletion, drops this answer.
  if (!self || !m_progress.isCurrent(generation)) co_return;
  if (!answer.first) {
    m_progress.fail(kProgressFailed);
    render();
    co_return;
  }
  QList<GoalDayPnl> pairs;
  for (const PnlDay& d : *answer.first) pairs.append({d.date, d.pnl});
  const GoalProgress p = GoalProgress::from(goal, pairs);
  // Progress that is not meaningful still ends the load, with no value, so no card is drawn and no
  // error shows.
  m_progress.succeed(p.isMeaningful() ? std::optional<GoalProgress>(p) : std::nullopt);
  render();
}

void GoalPlannerScreen::_pickGoal(double amount) {
  if (isBusy()) return;
  // The balance of 0 only fills the struct until step 2 supplies one; m_askingBalance shows step
  // 2.
  m_plan = InvestmentGoal{amount, 0};
  m_askingBalance = true;
  render();
}

void GoalPlannerScreen::_submitCustomGoal() {
  if (isBusy()) return;
  // A refused field shows its error; a value that parses to nothing, such as empty text or 0, does
  // nothing at all.
  if (_refused(m_goalField)) return;
  if (const auto v = _parseCustom(m_goalField->text())) _pickGoal(*v);
}

void GoalPlannerScreen::_submitCustomBalance() {
  if (isBusy()) return;
  if (_refused(m_balanceField)) return;
  if (const auto v = _parseCustom(m_balanceField->text()))
    detachTask(this, [b = *v](GoalPlannerScreen* s) { return s->_pickBalance(b); });
}

bool GoalPlannerScreen::_refused(TextField* field) {
  const NumberText::Typed typed = NumberText::readTyped(field->text(), kMaxAmount);
  // Only a misplaced comma or a value over kMaxAmount refuses; the comma message wins when both
  // apply.
  if (!typed.commaNotThousands && !typed.tooLarge) return false;
  field->setError(typed.commaNotThousands ? NumberText::kCommaNotThousands : kTooLarge);
  return true;
}

bool GoalPlannerScreen::isBusy() const { return m_writes->isBusy(); }

// Yields nullopt when the read fails, so the outcome stays unknown, and otherwise whether the
// stored goal equals the given one; nullopt compared with no goal is true.
QCoro::Task<std::optional<bool>> GoalPlannerScreen::_goalReads(std::optional<InvestmentGoal> goal) {
  const auto now = (co_await GoalPlannerService::read()).first;
  if (!now) co_return std::nullopt;
  co_return *now == goal;
}

QCoro::Task<> GoalPlannerScreen::_pickBalance(double balance) {
  // Without a picked goal there is nothing to save.
  if (isBusy() || !m_plan) co_return;
  const InvestmentGoal wanted{m_plan->goalUsd, balance};
  QPointer<GoalPlannerScreen> self(this);
  WriteFlow::Write<std::optional<InvestmentGoal>> w;
  w.send = [wanted] { return GoalPlannerService::save(wanted); };
  // The save may have landed: the goal read back tells.
  w.landed = [wanted] { return _goalReads(wanted); };
  w.texts = {.refused = kSaveFailed, .unknown = kMayHaveSaved};
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  // Not saved: step 2 stays as it was, the typed balance included, so the user can try again.
  if (!ended->done()) co_return;
  // The goal the server returns is preferred; with none, such as a save confirmed by the read
  // back, the wanted goal stands in.
  const InvestmentGoal saved = ended->answer && *ended->answer ? **ended->answer : wanted;
  m_plan = saved;
  // The saved goal becomes the existing one too, so Edit shows it above step 1.
  setExisting(saved);
  m_askingBalance = false;
  render();
  // Progress is loaded only for a goal above its balance, the same rule start uses.
  if (saved.goalUsd > saved.startingBalanceUsd) co_await _loadProgress(saved);
}

void GoalPlannerScreen::_startOver() {
  if (isBusy()) return;
  m_plan.reset();
  m_askingBalance = false;
  // Edit clears what was typed in both custom fields and any error under them.
  for (TextField* field : {m_goalField, m_balanceField}) {
    field->clear();
    field->setError({});
  }
  render();
}

void GoalPlannerScreen::_viewExisting() {
  // Without a known goal the button does nothing.
  if (isBusy() || !existing()) return;
  m_plan = existing();
  m_askingBalance = false;
  render();
}

QCoro::Task<> GoalPlannerScreen::_delete() {
  if (isBusy()) co_return;
  QPointer<GoalPlannerScreen> self(this);
  WriteFlow::Write<bool> w;
  w.send = [] { return GoalPlannerService::clear(); };
  // The deletion may have landed: a read that answers "no goal" shows it did, a goal read back
  // that it did not.
  w.landed = [] { return _goalReads(std::nullopt); };
  w.texts = {.refused = kDeleteFailed, .unknown = kMayHaveDeleted};
  const auto ended = co_await m_writes->run(std::move(w));
  // A deletion that did not end done leaves the plan on screen.
  if (!self || !ended || !ended->done()) co_return;
  // The goal goes and the plan resets, so render shows step 1 with no current plan card.
  setExisting(std::nullopt);
  m_plan.reset();
  render();
}

// ---- building

void GoalPlannerScreen::render() {
  // The focus stays on the page when what held it goes with the old content, so Esc and the keys
  // still reach the page (and the navigator's Esc goes back at the first press).
  const QPointer<QWidget> focused = QApplication::focusWidget();
  // The focus is handled only when it was somewhere on this page.
  const bool focusInside = focused && isAncestorOf(focused);
  // A control of the step rebuilt in its place (a read answered) takes the focus back as it had it.
  QString focusedName;
  int focusedAt = -1;
  bool focusedRinged = false;
  // The focused control is recorded by object name, by its place among same-named widgets and by
  // whether it had keyboard focus. Three goal presets share one name, so focus on the second gives
  // a focusedAt of 1 and lands on the second preset of the rebuilt content.
  if (focusInside && m_content && m_content->isAncestorOf(focused) && !focused->objectName().isEmpty()) {
    focusedName = focused->objectName();
    focusedAt = int(m_content->findChildren<QWidget*>(focusedName).indexOf(focused.data()));
    const auto* pressable = qobject_cast<const Pressable*>(focused.data());
    focusedRinged = pressable && pressable->keyboardFocused();
  }
  // The two custom fields live across renders, so what was typed survives.
  m_goalField->setParent(this);
  m_goalField->hide();
  m_balanceField->setParent(this);
  m_balanceField->hide();
  if (m_content) {
    m_column->removeWidget(m_content);
    // deleteLater defers deletion, so a button of the old content whose click led here survives
    // until its signal returns.
    m_content->deleteLater();
  }
  m_content = _buildContent();
  // Inserted at 0, so the content stays above anything else in the column.
  m_column->insertWidget(0, m_content);
  // Shown now rather than at the layout's next pass, so the new step can take the focus at once.
  m_content->show();
  // A new step (the balance after the goal, the plan after both) opens as the page did, ringed
  // where the next key sends nothing: the user pressing on after a pick must not land on a balance
  // that saves the plan at once.
  const int step = m_plan && !m_askingBalance ? 3 : m_askingBalance ? 2 : 1;
  const bool newStep = step != m_shownStep;
  m_shownStep = step;
  if (newStep && focusInside) {
    // The plan has no step box, so its opening focus is placed over the whole content.
    QWidget* stepBox = step == 3 ? nullptr : m_content->findChild<QWidget*>(step == 2 ? "plannerStep2" : "plannerStep1");
    (new OpeningFocus(stepBox ? stepBox : m_content.data(), this, OpeningFocus::Kind::Page, m_content))->open();
    return;
  }
  // On the same step the recorded control is refocused; when it no longer exists or cannot take
  // focus, the fallback below applies.
  if (!newStep && focusedAt >= 0) {
    const QList<QWidget*> same = m_content->findChildren<QWidget*>(focusedName);
    if (focusedAt < same.size()) {
      same[focusedAt]->setFocus(focusedRinged ? Qt::TabFocusReason : Qt::OtherFocusReason);
      if (same[focusedAt]->hasFocus()) return;
    }
  }
  QWidget* now = QApplication::focusWidget();
  // A focus left outside the page, hidden, or outside the new content goes to the page itself.
  if (focusInside && (!now || !isAncestorOf(now) || !now->isVisibleTo(this) || !m_content->isAncestorOf(now)))
    setFocus(Qt::OtherFocusReason);
}

QWidget* GoalPlannerScreen::_buildContent() {
  // The plan view replaces both steps once a plan is set and no balance is being asked for.
  if (m_plan && !m_askingBalance) return _buildPlan(*m_plan);
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  // Step 1 shows at once; above it the current goal once it is known, or why it is not.
  m_existing.draw([] {},
                  [&](const QString& error) {
                    col->addWidget(failureView(error, "plannerGoal",
                                               [this] { detachTask(this, [](GoalPlannerScreen* s) { return s->start(); }); }));
                    col->addSpacing(6);
                  },
                  [&](const std::optional<InvestmentGoal>& goal) {
                    // With no goal saved nothing shows above step 1.
                    if (!goal) return;
                    col->addWidget(_existingGoalCard(*goal));
                    m_progress.draw([] {},
                                    [&](const QString& error) {
                                      col->addWidget(failureView(error, "plannerProgress", [this] { reloadProgress(); }));
                                    },
                                    [&](const std::optional<GoalProgress>& progress) {
                                      // Only meaningful progress carries a value, so no card shows
                                      // when there is none.
                                      if (progress) col->addWidget(new GoalProgressCard(*progress, content));
                                    });
                    col->addSpacing(6);
                  });
  // Step 2 replaces step 1 here while a balance is asked for.
  col->addWidget(_buildStep(m_askingBalance));
  return content;
}

QWidget* GoalPlannerScreen::failureView(const QString& error, const QString& prefix, std::function<void()> retry) {
  auto* card = new SurfaceCard(nullptr, 14);
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(18, 0, 18, 0);
  const LoadViews::Failure failure = LoadViews::failure(card, std::nullopt, {0, 14, 0, 8}, prefix, std::move(retry));
  failure.text->setText(error);
  lay->addWidget(failure.view);
  return card;
}

QWidget* GoalPlannerScreen::_existingGoalCard(const InvestmentGoal& goal) {
  auto* card = new SurfaceCard(nullptr, 14);
  card->setObjectName("plannerExisting");
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(18, 14, 12, 14);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(HistoryWidgets::text("Your current plan", 11.5, QFont::DemiBold, 0.5, card));
  auto* plan = HistoryWidgets::text(_money(goal.goalUsd) + "/mo from " + _money(goal.startingBalanceUsd),
                                    17, QFont::Bold, 1, card);
  plan->setObjectName("plannerExistingText");
  texts->addWidget(plan);
  row->addLayout(texts, 1);
  auto* view = Button::flat(std::nullopt, "View plan", [](const AppColors&) { return AppColors::accent(); }, 14, card);
  view->setObjectName("plannerViewPlan");
  connect(view, &QAbstractButton::clicked, this, [this] { _viewExisting(); });
  row->addWidget(view);
  return card;
}

QWidget* GoalPlannerScreen::_buildStep(bool balance) {
  auto* step = new QWidget;
  step->setObjectName(balance ? "plannerStep2" : "plannerStep1");
  auto* col = new QVBoxLayout(step);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto* caption = HistoryWidgets::text(balance ? "STEP 2 OF 2" : "STEP 1 OF 2", 11, QFont::Bold, 1, step);
  caption->setColorFn([](const AppColors&) { return AppColors::accent(); });
  col->addWidget(caption);
  col->addWidget(HistoryWidgets::text(balance ? "What is your starting balance?" : "What is your monthly goal?", 20,
                                      QFont::Bold, 1, step));
  col->addSpacing(4);
  // The preset array is chosen by the step, and each amount gets its own card.
  for (double amount : balance ? kPlannerBalancePresets : kPlannerGoalPresets) col->addWidget(_presetCard(amount, balance, step));
  col->addWidget(_customCard(balance, step));
  return step;
}

QWidget* GoalPlannerScreen::_presetCard(double amount, bool balance, QWidget* parent) {
  auto* card = new HistoryWidgets::Tile([](const AppColors& c) { return c.surface(); },
                                        [](const AppColors& c) { return c.text(0.08); }, parent);
  card->setObjectName(balance ? "plannerBalancePreset" : "plannerGoalPreset");
  // A goal is picked and the next step asks for the balance; a balance saves the plan at once.
  if (balance)
    FocusOrder::setActsAtOnce(card);
  else
    FocusOrder::setPicks(card);
  card->setText(_money(amount));
  // Presets are disabled while a save or a deletion is out.
  card->setEnabled(!isBusy());
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 14, 14, 14);
  row->setSpacing(12);
  row->addWidget(new GlyphView(MI::trending_up, 20, [](const AppColors&) { return AppColors::accent(); }, card));
  row->addWidget(HistoryWidgets::text(_money(amount), 16, QFont::Bold, 1, card), 1);
  row->addWidget(new GlyphView(MI::chevron_right, 20, 0.35, card));
  connect(card, &QAbstractButton::clicked, this, [this, amount, balance] {
    // A balance card saves at once as a detached task; a goal card only moves on to step 2.
    if (balance) detachTask(this, [amount](GoalPlannerScreen* s) { return s->_pickBalance(amount); });
    else _pickGoal(amount);
  });
  return card;
}

QWidget* GoalPlannerScreen::_customCard(bool balance, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 4, 0, 0);
  lay->setSpacing(10);
  // The persistent field for this step moves into the row and is shown; render takes it back
  // before the row is deleted.
  TextField* field = balance ? m_balanceField : m_goalField;
  field->setParent(row);
  field->show();
  lay->addWidget(field, 1);
  auto* next = Button::filled("Next", AppColors::accent(), 50, row);
  next->setObjectName(balance ? "plannerBalanceNext" : "plannerGoalNext");
  next->setFixedWidth(96);
  // Only the balance step can be saving, so its Next alone shows the spinner.
  next->setBusy(isBusy() && balance);
  connect(next, &QAbstractButton::clicked, this, [this, balance] {
    if (balance) _submitCustomBalance();
    else _submitCustomGoal();
  });
  lay->addWidget(next);
  return row;
}

bool GoalPlannerScreen::_alreadyReached(const InvestmentGoal& g) {
  // A balance of 0 never counts as reached: goal 10000 from 10000 is reached, while any goal from
  // 0 is not.
  return g.startingBalanceUsd > 0 && g.goalUsd <= g.startingBalanceUsd;
}

QString GoalPlannerScreen::_growthText(double fraction) {
  // Only non-negative figures get a "+"; negative ones already carry their "-": 0.5 gives "+50.0%
  // growth".
  return (fraction >= 0 ? "+" : "") + _percent(fraction) + " growth";
}

void GoalPlannerScreen::addPlanCards(QWidget* view, QVBoxLayout* col, const InvestmentGoal& g) {
  const double m = g.multiple();
  struct PlanRow {
    const char* title;
    double fraction;
    QString caption;
    char16_t icon;
  };
  // Each card's fraction is its rate minus 1, so a rate of 1.2 reads as 20% growth.
  const QList<PlanRow> plans{
      {"Monthly plan", m - 1, "Grow " + _money(g.startingBalanceUsd) + " to " + _money(g.goalUsd) + " in one month",
       MI::calendar_month},
      {"Weekly plan", g.weeklyGrowthRate() - 1, "Compounded growth every week for a month", MI::date_range},
      {"Daily plan", g.dailyGrowthRate() - 1, "Compounded growth every day for a month", MI::today}};
  for (const PlanRow& r : plans) {
    auto* card = new SurfaceCard(view, 14);
    card->setObjectName("plannerPlanCard");
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(new TintBadge(38, 10, AppColors::accent(), 0.14, r.icon, 19, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(HistoryWidgets::text(r.title, 13, QFont::DemiBold, 0.6, card));
    auto* line = HistoryWidgets::text(_growthText(r.fraction), 18, QFont::Bold, 1, card);
    line->setObjectName("plannerGrowth");
    // A shrinking figure (a plan from a balance of 0 reads -100%) is drawn as the loss it is.
    line->setColorFn([up = r.fraction >= 0](const AppColors&) { return up ? AppColors::up() : AppColors::down(); });
    texts->addWidget(line);
    auto* cap = HistoryWidgets::text(r.caption, 12, QFont::Normal, 0.5, card);
    cap->setWordWrap(true);
    texts->addWidget(cap);
    row->addLayout(texts, 1);
    col->addWidget(card);
  }
}

namespace {
// A negative amount is floored to 0, then written with no decimals and grouped.
QString wholeDollars(double amount) { return "$" + Currency::group(NumberText::fixed(std::max(0.0, amount), 0)); }
}  // namespace

QString GoalPlannerScreen::contributionText(double amount, const QString& period) {
  return wholeDollars(amount) + " a " + period;
}

QString GoalPlannerScreen::contributionsCaption(double monthlyGap) {
  return "Any one of these adds the month's " + wholeDollars(monthlyGap) + " by its end.";
}

void GoalPlannerScreen::addContributions(QWidget* view, QVBoxLayout* col, const InvestmentGoal& g) {
  auto* contrib = new SurfaceCard(view, 14);
  contrib->setObjectName("plannerContributions");
  auto* cc = new QVBoxLayout(contrib);
  cc->setContentsMargins(16, 14, 16, 14);
  cc->setSpacing(10);
  auto* ch = new QHBoxLayout;
  ch->setSpacing(10);
  ch->addWidget(new GlyphView(MI::savings, 20, [](const AppColors&) { return AppColors::amber(); }, contrib));
  ch->addWidget(HistoryWidgets::text("Or add contributions instead", 14, QFont::DemiBold, 1, contrib), 1);
  cc->addLayout(ch);
  // The month's gap is the goal minus the balance, floored at 0: a goal of 20000 from 1000 gives
  // 19000.
  const double monthly = g.goalUsd - g.startingBalanceUsd > 0 ? g.goalUsd - g.startingBalanceUsd : 0;
  // Each line is one way to close the month's gap: its amount every day, every week or once.
  auto* why = HistoryWidgets::text(_alreadyReached(g) ? kNothingToAdd : contributionsCaption(monthly), 12,
                                   QFont::Normal, 0.5, contrib);
  why->setObjectName("plannerContributionsCaption");
  why->setWordWrap(true);
  cc->addWidget(why);
  const QList<QPair<QString, double>> rows{
      {"Daily", g.dailyContributionUsd()}, {"Weekly", g.weeklyContributionUsd()}, {"Monthly", monthly}};
  // The periods line up with the rows by index: day, week, month.
  const char* periods[3] = {"day", "week", "month"};
  for (int i = 0; i < rows.size(); ++i) {
    const auto& [label, value] = rows[i];
    auto* r = new QHBoxLayout;
    r->addWidget(HistoryWidgets::text(label, 13, QFont::Normal, 0.6, contrib), 1);
    auto* v = HistoryWidgets::text(contributionText(value, periods[i]), 13, QFont::DemiBold, 1, contrib);
    v->setObjectName("plannerContribution");
    r->addWidget(v);
    cc->addLayout(r);
  }
  col->addWidget(contrib);
}

QWidget* GoalPlannerScreen::_buildPlan(const InvestmentGoal& g) {
  auto* view = new QWidget;
  view->setObjectName("plannerPlan");
  auto* col = new QVBoxLayout(view);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  const double m = g.multiple();

  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(HistoryWidgets::text("Your plan", 20, QFont::Bold, 1, view), 1);
  auto* edit = Button::flat(MI::edit, "Edit", [](const AppColors&) { return AppColors::accent(); }, 14, view);
  edit->setObjectName("plannerEdit");
  edit->setEnabled(!isBusy());
  connect(edit, &QAbstractButton::clicked, this, [this] { _startOver(); });
  titleRow->addWidget(edit);
  col->addLayout(titleRow);

  auto* head = new PlannerHeadline(view);
  head->setObjectName("plannerHeadline");
  // The headline is dark in both themes: what it holds takes the dark theme's shades, since the
  // light theme's are made for white and would sink into the gradient.
  AppColors::setOverride(head, ThemeMode::Dark);
  auto* headCol = new QVBoxLayout(head);
  headCol->setContentsMargins(22, 20, 22, 20);
  headCol->setSpacing(6);
  headCol->addWidget(plannerWhite("MONTHLY GOAL", 11, QFont::Bold, 190, head));
  auto* amount = plannerWhite(_money(g.goalUsd), 34, QFont::Bold, 255, head);
  amount->setObjectName("plannerGoalAmount");
  headCol->addWidget(amount);
  auto* from = plannerWhite("from a starting balance of " + _money(g.startingBalanceUsd), 13.5, QFont::Normal, 215, head);
  from->setObjectName("plannerFrom");
  headCol->addWidget(from);
  headCol->addSpacing(4);
  // A balance at or above the goal (m of 1 or less) is reachable too: its plan asks for no growth
  // and its contributions are 0.
  const bool reachable = m - 1 <= 0.25;
  headCol->addWidget(plannerVerdict(reachable ? QStringLiteral("Reachable with consistent growth")
                                              : QString::fromUtf8("Aggressive \u2014 requires high returns"),
                                    reachable ? AppColors::up() : AppColors::down(), head),
                     0, Qt::AlignLeft);
  col->addWidget(head);
  addPlanCards(view, col, g);
  addContributions(view, col, g);

  auto* del = Button::flat(MI::delete_outline, "Delete this plan", [](const AppColors&) { return AppColors::down(); }, 14,
                           view);
  del->setObjectName("plannerDelete");
  // The delete button shows busy while any write is out, a save included.
  del->setBusy(isBusy());
  connect(del, &QAbstractButton::clicked, this,
          [this] { detachTask(this, [](GoalPlannerScreen* s) { return s->_delete(); }); });
  col->addWidget(del, 0, Qt::AlignHCenter);
  return view;
}
