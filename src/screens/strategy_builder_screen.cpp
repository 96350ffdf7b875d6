/*
 * Edits one strategy (a name, timeframe, side, stop distance and placement, the enabled switch,
 * and a list of conditions) held in the screen's members. The widgets are built once, and sync()
 * pushes those members onto the chips, notes, rows and save button after each change. Each
 * condition row keeps its fields as text in a ConditionDraft; build() turns a draft into a
 * StrategyCondition or into nothing, which drives both the live preview and the save. _save checks
 * the drafts, then hands a WriteFlow a send plus a landed check that reads the strategies list
 * when the answer is lost. A create that is found in the list turns the screen into an editor of
 * that strategy.
 */
#include "screens/strategy_builder_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "services/api_call.h"
#include "services/number_text.h"
#include "services/signal_service.h"
#include "services/user_text.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/focus/after_rebuild.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/slider.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/page_column.h"
#include "widgets/common/page_header.h"
#include "widgets/signals/signal_controls.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"

namespace {
// Width cap of the centred column that build() passes to PageColumn::centred.
constexpr int kBuilderMaxWidth = 640;

// Only the text given here is upper-cased; a later setText keeps its case, which the stop caption
// relies on.
TextLabel* builderCaption(const QString& text, QWidget* parent) {
  auto* l = new TextLabel(text.toUpper(), parent);
  QFont f = Fonts::ui(10, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  l->setFont(f);
  l->setTextAlpha(0.45);
  return l;
}

TextLabel* builderNote(const QString& text, QWidget* parent) {
  return TextLabel::styled(text, 12, QFont::Normal, 0.55, parent, true);
}

// The trailing stretch packs the chips to the left instead of spreading them across the row.
QHBoxLayout* builderChoices(const QList<Chip*>& chips) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  for (Chip* c : chips) row->addWidget(c);
  row->addStretch(1);
  return row;
}
constexpr int kStrategyNameMax = 60;
const QString kBuilderNeedsName = QStringLiteral("Give the strategy a name.");
const QString kBuilderMayHaveCreated =
    QStringLiteral("The strategy may have been created. Check My strategies before creating it again.");
const QString kBuilderSaveFailed = QStringLiteral("Could not save the strategy.");
// An edit whose answer was lost and whose read after it could not tell: saving again is safe.
const QString kBuilderMayHaveSaved =
    QStringLiteral("Your changes may have been saved. Check My strategies, or save again.");
const QString kBuilderBadCondition = QStringLiteral("One of the conditions has a missing or invalid value.");
}  // namespace

// ---- drafts

ConditionDraft ConditionDraft::fromCondition(const StrategyCondition& c) {
  // Fields the stored condition lacks fall back to these values: RSI, less-than, period "14",
  // value "30". An unset lookback or window stays empty text, which build() reads as unset.
  ConditionDraft d;
  d.kind = c.kind;
  d.indicator = c.indicator.value_or(UserIndicator::rsi);
  d.operator_ = c.operator_.value_or(ConditionOperator::lt);
  d.pattern = c.pattern.value_or(UserPattern::bullishOrderBlock);
  d.period = c.period ? QString::number(*c.period) : QStringLiteral("14");
  // _trimNum drops a whole value's decimals, so a stored 30.0 shows as "30".
  d.value = c.value ? StrategyBuilderScreen::_trimNum(*c.value) : QStringLiteral("30");
  d.lookback = c.lookback ? QString::number(*c.lookback) : QString();
  d.within = c.within ? QString::number(*c.within) : QString();
  return d;
}

// Only the fields of the chosen kind are read and set; those of the other kind stay unset in the
// result. Any invalid field gives nothing.
std::optional<StrategyCondition> ConditionDraft::build() const {
  StrategyCondition c;
  c.kind = kind;
  if (kind == ConditionKind::pattern) {
    // _optionalCount gives -1 as its failure mark and nothing for a blank field. Lookback is
    // limited to 1..500 and the window to 1..10, so "600" in lookback fails the whole condition.
    const auto look = StrategyBuilderScreen::_optionalCount(lookback, 500);
    const auto in = StrategyBuilderScreen::_optionalCount(within, 10);
    if (look == -1 || in == -1) return std::nullopt;
    c.pattern = pattern;
    // An empty field leaves these optionals unset rather than zero.
    c.lookback = look;
    c.within = in;
    return c;
  }
  bool periodOk = false, valueOk = false;
  const int p = period.trimmed().toInt(&periodOk);
  const double v = value.trimmed().toDouble(&valueOk);
  // The period must be a whole number of at least 1. The value may be any number, but one that
  // parses and is not finite is still refused.
  if (!periodOk || !valueOk || p < 1 || !std::isfinite(v)) return std::nullopt;
  c.indicator = indicator;
  c.period = p;
  c.operator_ = operator_;
  c.value = v;
  return c;
}

// Three outcomes: nothing for blank text, -1 for text that is not a whole number in 1..max,
// otherwise the number. With max 10, " 7 " gives 7, while "0" and "11" give -1.
std::optional<int> StrategyBuilderScreen::_optionalCount(const QString& text, int max) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const int n = t.toInt(&ok);
  if (!ok || n < 1 || n > max) return -1;
  return n;
}

QString StrategyBuilderScreen::_trimNum(double v) {
  // Whole finite values below 1e15 print through qint64, so 30.0 gives "30". The bound keeps the
  // cast within range; 1e20 and 0.25 fall to the shortest form.
  if (std::isfinite(v) && v == std::round(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
  return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// ---- the screen

StrategyBuilderScreen::StrategyBuilderScreen(std::optional<UserStrategy> existing, QWidget* parent)
    : Page(parent), m_existing(std::move(existing)) {
  setObjectName("strategyBuilderScreen");
  // A save holds the page: Esc and the back arrow wait for its outcome, which is told here.
  m_writes = new WriteFlow(this);
  // The save button's busy state follows the flow's state through sync().
  connect(m_writes, &WriteFlow::changed, this, [this] { sync(); });
  // A held save settled by a later check arrives here rather than through _save's await.
  connect(m_writes, &WriteFlow::resolved, this,
          [this](const QString&, WriteFlow::Outcome outcome, const QString& text) {
            told(outcome == WriteFlow::Outcome::Done, text);
          });
  // When editing, the members copy the stored strategy; otherwise they keep their declared
  // defaults.
  if (m_existing) {
    m_name = m_existing->name;
    m_timeframe = m_existing->timeframe;
    m_side = m_existing->side;
    m_placement = m_existing->stopPlacement;
    m_enabled = m_existing->enabled;
    // Clamped only when opening: the slider cannot show a stored multiple out of its range.
    m_stop = std::clamp(m_existing->stopAtrMultiple, 0.5, 5.0);
    for (const StrategyCondition& c : m_existing->conditions) m_drafts.append(ConditionDraft::fromCondition(c));
  } else {
    // A new strategy starts with one blank condition, so the list is not empty at first.
    m_drafts.append(ConditionDraft{});
  }
  PageHeader::Options header;
  header.subtitle = "Every condition must hold on the same bar — no OR";
  header.showBack = true;
  m_header = new PageHeader(_isEditing() ? "Edit strategy" : "New strategy", header, this);
  QVBoxLayout* lay = columnUnder(m_header);
  m_scroll = PageColumn::scrollArea(this);
  lay->addWidget(m_scroll, 1);
  // Runs after the members are set, because build() reads them to fill its widgets.
  build();
}

void StrategyBuilderScreen::_addCondition() {
  // sync() also disables Add at the limit; this guard covers any call that comes anyway.
  if (m_drafts.size() >= kMaxConditions) return;
  // The draft goes in first: addConditionRow reads m_drafts at index m_rows.size(), so the two
  // lists stay the same length.
  m_drafts.append(ConditionDraft{});
  addConditionRow();
  sync();
}

void StrategyBuilderScreen::_removeCondition(int index) {
  // An index out of range, including the -1 that rowIndexOf gives for a block already removed,
  // does nothing.
  if (index < 0 || index >= m_drafts.size()) return;
  m_drafts.removeAt(index);
  // Taking the draft and the row at the same index keeps m_drafts and m_rows parallel.
  const ConditionRow row = m_rows.takeAt(index);
  // The focus was on the removed row (its close button, most often): the same control of the row
  // that takes its place gets it, else that row's kind. It waits on the list meanwhile.
  QWidget* list = m_conditionsLayout->parentWidget();
  const FocusThroughRebuild focus(row.block && row.block->isAncestorOf(QApplication::focusWidget()) ? list : nullptr);
  focus.park();
  if (row.block) {
    m_conditionsLayout->removeWidget(row.block);
    row.block->hide();
    row.block->setParent(nullptr);
    // Not deleted now: the close button that asked for this may still be inside its click.
    row.block->deleteLater();
  }
  sync();  // first: a control it disables cannot take the focus
  // With no rows left there is no control to take the focus.
  if (m_rows.isEmpty()) return;
  // The index is clamped to the last row. Removing row 2 of 3 leaves two rows, so the focus goes
  // to row 1.
  focus.restore(m_rows[std::min<qsizetype>(index, m_rows.size() - 1)].kindIndicator);
}

QCoro::Task<> StrategyBuilderScreen::_save() {
  // A press while a save runs is ignored; sync() also disables the button then.
  if (isSaving()) co_return;
  // The name is checked as it would be sent, so a name of only spaces counts as missing.
  const QString name = UserText::sendable(m_name).trimmed();
  QList<StrategyCondition> built;
  if (name.isEmpty()) m_error = kBuilderNeedsName;
  else if (m_drafts.isEmpty()) m_error = QStringLiteral("Add at least one condition.");
  else {
    // The first invalid draft stops the loop, and built is cleared, so a partial list is never
    // sent.
    for (const ConditionDraft& d : m_drafts) {
      const auto c = d.build();
      if (!c) {
        m_error = kBuilderBadCondition;
        built.clear();
        break;
      }
      built.append(*c);
    }
    // Reached only when every draft built; it clears an error left by an earlier press.
    if (built.size() == m_drafts.size()) m_error.reset();
  }
  if (m_error) {
    sync();
    co_return;
  }
  // A held save keeps its words while the press asks whether to send it again.
  m_error = m_writes->lineOnPress({});
  // Guards against the screen being deleted during the awaits below.
  QPointer<StrategyBuilderScreen> self(this);
  UserStrategy s;
  s.name = name;
  s.timeframe = m_timeframe;
  s.side = m_side;
  s.conditions = built;
  s.stopAtrMultiple = m_stop;
  s.stopPlacement = m_placement;
  s.enabled = m_enabled;
  // Having an id picks an update; otherwise the save is a create.
  const std::optional<QString> editedId = m_existing ? std::optional(m_existing->id) : std::nullopt;
  // What the confirming read (or a check after it) found, when it found the new strategy.
  std::shared_ptr<std::optional<UserStrategy>> created;
  // Cleared so that a later told() for an update finds nothing and closes the page.
  m_created.reset();

  WriteFlow::Write<SignalService::Result<UserStrategy>> w;
  if (editedId) {
    // The strategy is a copy captured by value, so edits made during the save change neither what
    // is sent nor what is compared.
    w.send = [id = *editedId, s] { return SignalService().updateStrategy(id, s); };
    w.landed = [id = *editedId, s] { return _updateLanded(id, s); };
    w.texts = {
        .done = QStringLiteral("Strategy updated"),
        .refused = kBuilderSaveFailed,
        .unknown = kBuilderMayHaveSaved,
    };
  } else {
    // The strategies listed before the create: only one that was not among them can be the new one.
    auto before = std::make_shared<std::optional<QSet<QString>>>();
    // Shared between this save's landed check, which fills it, and m_created, which told() reads
    // if a later check settles the save.
    created = std::make_shared<std::optional<UserStrategy>>();
    m_created = created;
    // The list is read before the create's limit starts, with its own: a slow list never eats the
    // create's time.
    w.before = [before]() -> QCoro::Task<> {
      if (const auto listed = co_await SignalService().myStrategies()) {
        QSet<QString> ids;
        for (const UserStrategy& k : *listed) ids.insert(k.id);
        *before = std::move(ids);
      }
    };
    w.send = [s] { return SignalService().createStrategy(s); };
    // *before is read when the check runs, not when the lambda is made, so it sees the list that
    // w.before stored.
    w.landed = [s, before, created] { return _createLanded(s, *before, created); };
    w.texts = {
        .done = QStringLiteral("Strategy created"),
        .refused = kBuilderSaveFailed,
        .unknown = kBuilderMayHaveCreated,
    };
  }
  w.tell = WriteFlow::Tell::Caller;
  sync();
  // With no ending, or with the screen gone, nothing more is done here.
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  if (ended->confirmed || ended->outcome == WriteFlow::Outcome::Unknown) {
    // The answer was lost and it may have been stored: the list behind reads again.
    Q_EMIT outcomeUnknown();
  }
  // A refusal or an unknown outcome keeps the page open, with the flow's text shown under the
  // button.
  if (!ended->done()) {
    m_error = ended->text;
    sync();
    co_return;
  }
  // On success, landed() either closes the page or switches to editing the created strategy.
  landed(created);
  AppToast::success(ended->text);
}

void StrategyBuilderScreen::landed(const std::shared_ptr<std::optional<UserStrategy>>& created) {
  // The pointer is null for an update and empty when no check found the new strategy; in both
  // cases the page closes.
  if (!created || !*created) {
    if (Navigator* nav = Navigator::of(this)) nav->pop(true);
    return;
  }
  // A new strategy found in the list read again: the builder goes on editing it, so a second save
  // changes it rather than storing it twice.
  m_existing = **created;
  m_header->setTitle("Edit strategy");
  m_save->setText("Save changes");
  m_error.reset();
  sync();
}

void StrategyBuilderScreen::told(bool stored, const QString& text) {
  // A held save told by a check (its outcome toasted already): the list behind reads again.
  Q_EMIT outcomeUnknown();
  // A stored outcome uses m_created, which this save's landed check filled if it found the
  // strategy.
  if (stored) {
    landed(m_created);
    return;
  }
  m_error = text;
  sync();
}

bool StrategyBuilderScreen::isSaving() const { return m_writes->isBusy(); }

bool StrategyBuilderScreen::sameAsSent(const UserStrategy& listed, const UserStrategy& sent) {
  // Every field the save sends, each condition in order; the id and creation time are the back end's.
  // The name is compared as the reader cleans it.
  UserStrategy a = listed;
  UserStrategy b = sent;
  // Only the names are normalised; every other field must serialise identically, conditions
  // included and in order.
  a.name = UserText::comparable(a.name);
  b.name = UserText::comparable(b.name);
  return a.toJson() == b.toJson();
}

// Resolves to true when the new strategy is found and matches, false when nothing new was stored,
// and nothing when the outcome cannot be told.
QCoro::Task<std::optional<bool>> StrategyBuilderScreen::_createLanded(
    UserStrategy sent, std::optional<QSet<QString>> before, std::shared_ptr<std::optional<UserStrategy>> found) {
  // Without the list from before the create, an older strategy written the same way could be taken
  // for the new one: nothing can be told.
  if (!before) co_return std::nullopt;
  // A failed list read leaves the outcome unknown.
  const std::optional<QList<UserStrategy>> now = co_await SignalService().myStrategies();
  if (!now) co_return std::nullopt;
  bool anyNew = false;
  for (const UserStrategy& k : *now) {
    // Ids listed before the create are skipped. With {a, b} before and {a, b, c} now, only c is
    // checked.
    if (before->contains(k.id)) continue;
    anyNew = true;
    if (sameAsSent(k, sent)) {
      *found = k;
      co_return true;
    }
  }
  // A new strategy that reads otherwise than what was sent (stored in another form, or made
  // elsewhere meanwhile) cannot be told apart: the outcome stays unknown.
  if (anyNew) co_return std::nullopt;
  // No new id at all: the create did not land.
  co_return false;
}

// Resolves to true when the strategy with this id reads as sent, false when it differs or is
// absent, and nothing when the list cannot be read.
QCoro::Task<std::optional<bool>> StrategyBuilderScreen::_updateLanded(QString id, UserStrategy sent) {
  const std::optional<QList<UserStrategy>> now = co_await SignalService().myStrategies();
  if (!now) co_return std::nullopt;
  for (const UserStrategy& k : *now)
    if (k.id == id) co_return sameAsSent(k, sent);
  co_return false;
}

QWidget* StrategyBuilderScreen::_basicsCard(QWidget* parent) {
  auto* card = new SurfaceCard(parent, 14);
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(16, 16, 16, 16);
  lay->setSpacing(8);
  lay->addWidget(builderCaption("Name", card));
  TextField* name = SignalControls::makeTextField("e.g. Bullish FVG reclaim", "strategyName", card);
  // The back end's limit: a longer name would only come back refused.
  name->edit()->setMaxLength(kStrategyNameMax);
  name->setText(m_name);
  // textEdited fires only on typing, so the setText above does not write back; m_name follows the
  // user only.
  connect(name->edit(), &QLineEdit::textEdited, this, [this](const QString& t) { m_name = t; });
  lay->addWidget(name);

  auto* grid = new QGridLayout;
  grid->addWidget(builderCaption("Timeframe", card), 0, 0);
  grid->addWidget(builderCaption("Side", card), 0, 1);
  QList<Chip*> frames;
  // Each chip is kept with its value, so sync() can select the one equal to m_timeframe.
  for (const QString& tf : QStringList{"15m", "1h"}) {
    Chip* c = SignalControls::makeChip(tf, card);
    c->setObjectName("timeframe_" + tf);
    connect(c, &QAbstractButton::clicked, this, [this, tf] {
      m_timeframe = tf;
      sync();
    });
    frames.append(c);
    m_timeframeChips.append({tf, c});
  }
  grid->addLayout(builderChoices(frames), 1, 0);
  QList<Chip*> sides;
  for (const QString& side : QStringList{"long", "short"}) {
    Chip* c = SignalControls::makeChip(side == "long" ? "Long" : "Short", card,
                                             side == "long" ? AppColors::up() : AppColors::down());
    c->setObjectName("side_" + side);
    connect(c, &QAbstractButton::clicked, this, [this, side] {
      m_side = side;
      sync();
    });
    sides.append(c);
    m_sideChips.append({side, c});
  }
  grid->addLayout(builderChoices(sides), 1, 1);
  lay->addLayout(grid);

  // Set after the caption is made: the caption's capitals would turn the multiple's "x" into "X".
  const auto stopText = [](double stop) { return QString("STOP DISTANCE · %1x ATR").arg(QString::number(stop, 'f', 1)); };
  auto* stopCaption = builderCaption({}, card);
  stopCaption->setText(stopText(m_stop));
  stopCaption->setObjectName("stopCaption");
  lay->addWidget(stopCaption);
  auto* slider = new Slider(card);
  slider->setObjectName("stopSlider");
  // The slider holds twice the multiple: 1..10 stands for 0.5..5.0, and a value of 3 stands for
  // 1.5.
  slider->setRange(1, 10);  // halves from 0.5 to 5.0
  // A stored 1.3 becomes lround(2.6) = 3, so the slider sits at 1.5. m_stop keeps 1.3, and the
  // caption shows "1.3x", until the slider moves.
  slider->setValue(int(std::lround(m_stop * 2)));
  // Only the caption follows the slider; no sync() is needed because no other widget depends on
  // the stop.
  connect(slider, &Slider::valueChanged, this, [this, stopCaption, stopText](int v) {
    m_stop = v / 2.0;
    stopCaption->setText(stopText(m_stop));
  });
  lay->addWidget(slider);

  lay->addWidget(builderCaption("Stop placement", card));
  QList<Chip*> places;
  for (StopPlacement p : {StopPlacement::atr, StopPlacement::level}) {
    Chip* c = SignalControls::makeChip(StopPlacementX::label(p), card);
    c->setObjectName(p == StopPlacement::atr ? "placement_atr" : "placement_level");
    connect(c, &QAbstractButton::clicked, this, [this, p] {
      m_placement = p;
      sync();
    });
    places.append(c);
    m_placementChips.append({p, c});
  }
  lay->addLayout(builderChoices(places));
  // Its text depends on the placement and is set in sync().
  m_placementNote = builderNote(QString(), card);
  m_placementNote->setObjectName("placementNote");
  lay->addWidget(m_placementNote);

  auto* enabledRow = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  auto* title = TextLabel::styled("Enabled", 14, QFont::DemiBold, 1, card);
  texts->addWidget(title);
  m_enabledNote = builderNote(QString(), card);
  m_enabledNote->setObjectName("enabledNote");
  texts->addWidget(m_enabledNote);
  enabledRow->addLayout(texts, 1);
  m_enabledSwitch = SignalControls::makeSwitch(m_enabled, card);
  m_enabledSwitch->setObjectName("enabledSwitch");
  connect(m_enabledSwitch, &QAbstractButton::clicked, this, [this](bool on) {
    m_enabled = on;
    sync();
  });
  enabledRow->addWidget(m_enabledSwitch);
  lay->addLayout(enabledRow);
  return card;
}

// A linear search by block. It gives -1 once a block is removed, so a late signal from a removed
// row does nothing.
int StrategyBuilderScreen::rowIndexOf(const QWidget* block) const {
  for (int i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].block == block) return i;
  return -1;
}

void StrategyBuilderScreen::addConditionRow() {
  // The new row's index is m_rows.size(); the matching draft must already sit at that index in
  // m_drafts.
  const int index = int(m_rows.size());
  const ConditionDraft& d = m_drafts[index];
  ConditionRow r;
  // Created without a parent; it gets one when it is added to the conditions layout below.
  auto* block = new QWidget;
  block->setObjectName("conditionBlock");
  r.block = block;
  auto* blockLay = new QVBoxLayout(block);
  blockLay->setContentsMargins(0, 0, 0, 0);
  blockLay->setSpacing(10);
  // Shown only from the second row on, by syncRow.
  r.andLabel = TextLabel::styled("AND", 10, QFont::DemiBold, 0.45, block);
  r.andLabel->setAlignment(Qt::AlignCenter);
  blockLay->addWidget(r.andLabel);
  auto* row = new QWidget(block);
  row->setObjectName("conditionRow");
  blockLay->addWidget(row);
  auto* lay = new QVBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(8);
  // The lambdas find their condition by its block: removing an earlier one moves the index.
  auto at = [this, block] { return rowIndexOf(block); };
  auto* kinds = new QHBoxLayout;
  for (ConditionKind k : {ConditionKind::indicator, ConditionKind::pattern}) {
    Chip* c = SignalControls::makeChip(k == ConditionKind::indicator ? "Indicator" : "Pattern", row);
    c->setObjectName(k == ConditionKind::indicator ? "kindIndicator" : "kindPattern");
    // A kind change re-syncs only this row: it swaps which group of fields is visible.
    connect(c, &QAbstractButton::clicked, this, [this, at, k] {
      const int i = at();
      if (i < 0) return;
      m_drafts[i].kind = k;
      syncRow(i);
    });
    kinds->addWidget(c);
    (k == ConditionKind::indicator ? r.kindIndicator : r.kindPattern) = c;
  }
  kinds->addStretch(1);
  auto* remove = new Button("Remove condition", Button::Variant::Icon, row);
  remove->setIcon(MI::close);
  r.remove = remove;
  r.remove->setObjectName("removeCondition");
  // The index is looked up at click time, so the row removed is always this one.
  connect(r.remove, &QAbstractButton::clicked, this, [this, at] { _removeCondition(at()); });
  kinds->addWidget(r.remove);
  lay->addLayout(kinds);

  // The member pointer picks which draft string the edit writes. Typing updates only the preview,
  // so the layout does not shift under the caret.
  auto field = [this, at](QWidget* parent, QString ConditionDraft::*member, const QString& hint, const QString& text) {
    TextField* f = SignalControls::makeTextField(hint, "field" + hint, parent);
    f->setText(text);
    connect(f->edit(), &QLineEdit::textEdited, this, [this, at, member](const QString& t) {
      const int i = at();
      if (i < 0) return;
      m_drafts[i].*member = t;
      updatePreview(i);
    });
    return f;
  };
  // A choice that only changes what the condition says: the preview follows.
  auto choice = [this, at](QComboBox* box, auto apply) {
    connect(box, &QComboBox::activated, this, [this, at, apply](int v) {
      const int i = at();
      // Both a negative choice and a row no longer listed are ignored.
      if (v < 0 || i < 0) return;
      apply(m_drafts[i], v);
      syncRow(i);
    });
  };

  r.indicatorFields = new QWidget(row);
  r.indicatorGrid = new QGridLayout(r.indicatorFields);
  r.indicatorGrid->setContentsMargins(0, 0, 0, 0);
  r.indicatorGrid->setSpacing(8);
  QStringList indicators, operators;
  // The dropdown's index is cast straight to the enum and back, so this order must follow the
  // enum's numbering.
  for (UserIndicator i : {UserIndicator::rsi, UserIndicator::ema, UserIndicator::sma, UserIndicator::volumeRatio})
    indicators.append(UserIndicatorX::label(i));
  for (ConditionOperator o : {ConditionOperator::lt, ConditionOperator::gt, ConditionOperator::crossesAbove,
                              ConditionOperator::crossesBelow})
    operators.append(ConditionOperatorX::label(o));
  QComboBox* ind = SignalControls::makeDropdown(indicators, int(d.indicator), r.indicatorFields);
  ind->setObjectName("indicatorBox");
  choice(ind, [](ConditionDraft& draft, int v) { draft.indicator = UserIndicator(v); });
  r.operatorBox = SignalControls::makeDropdown(operators, int(d.operator_), r.indicatorFields);
  r.operatorBox->setObjectName("operatorBox");
  choice(r.operatorBox, [](ConditionDraft& draft, int v) { draft.operator_ = ConditionOperator(v); });
  r.period = field(r.indicatorFields, &ConditionDraft::period, "Period", d.period);
  r.value = field(r.indicatorFields, &ConditionDraft::value, "Value", d.value);
  // The operator box and the value are placed by placeFields, according to the width class.
  r.indicatorGrid->addWidget(ind, 0, 0);
  r.indicatorGrid->addWidget(r.period, 0, 1);
  lay->addWidget(r.indicatorFields);

  r.patternFields = new QWidget(row);
  r.patternGrid = new QGridLayout(r.patternFields);
  r.patternGrid->setContentsMargins(0, 0, 0, 0);
  r.patternGrid->setSpacing(8);
  QStringList patterns;
  // The same rule applies here: the order of UserPatternX::values() must match the enum, because
  // the index maps to UserPattern(v).
  for (UserPattern p : UserPatternX::values()) patterns.append(UserPatternX::label(p));
  r.patternBox = SignalControls::makeDropdown(patterns, int(d.pattern), r.patternFields);
  r.patternBox->setObjectName("patternBox");
  choice(r.patternBox, [](ConditionDraft& draft, int v) { draft.pattern = UserPattern(v); });
  r.lookback = field(r.patternFields, &ConditionDraft::lookback, "Lookback", d.lookback);
  r.within = field(r.patternFields, &ConditionDraft::within, "Within", d.within);
  r.patternGrid->addWidget(r.patternBox, 0, 0);
  // The pattern box gets twice the share of width of each field beside it.
  r.patternGrid->setColumnStretch(0, 2);
  lay->addWidget(r.patternFields);

  r.preview = new TextLabel(QString(), row);
  r.preview->setObjectName("conditionPreview");
  QFont pf = Fonts::ui(12);
  pf.setItalic(true);
  r.preview->setFont(pf);
  lay->addWidget(r.preview);

  // Rows follow the head row in the card's layout, in the same order as m_rows.
  m_conditionsLayout->addWidget(block);
  m_rows.append(r);
  // Sets the visibility, the positions and the preview for the new row.
  syncRow(index);
}

// Wide needs 420 plus a gutter on each side: with a 16-pixel gutter, 452 or more.
bool StrategyBuilderScreen::wide() const { return width() >= 420 + 2 * PageHeader::gutter(this); }

// Wide puts indicator, period, operator and value in columns 0..3 of one row; narrow splits them
// into two rows of two. Each widget is removed before it is added again, so it never holds two
// cells.
void StrategyBuilderScreen::placeFields(ConditionRow& r) {
  const bool w = m_wide;
  r.indicatorGrid->removeWidget(r.operatorBox);
  r.indicatorGrid->removeWidget(r.value);
  r.indicatorGrid->addWidget(r.operatorBox, w ? 0 : 1, w ? 2 : 0);
  r.indicatorGrid->addWidget(r.value, w ? 0 : 1, w ? 3 : 1);
  // A pattern that reads no lookback hides its field; the window moves up beside the pattern.
  const int i = rowIndexOf(r.block);
  // A row no longer listed is treated as having no lookback, so the field hides.
  const bool lookback = i >= 0 && UserPatternX::usesLookback(m_drafts[i].pattern);
  r.patternGrid->removeWidget(r.lookback);
  r.patternGrid->removeWidget(r.within);
  if (lookback) r.patternGrid->addWidget(r.lookback, 0, 1);
  r.patternGrid->addWidget(r.within, 0, lookback ? 2 : 1);
  r.lookback->setVisible(lookback);
}

void StrategyBuilderScreen::syncRow(int index) {
  if (index < 0 || index >= m_rows.size()) return;
  ConditionRow& r = m_rows[index];
  const ConditionDraft& d = m_drafts[index];
  r.andLabel->setVisible(index > 0);
  r.kindIndicator->setSelected(d.kind == ConditionKind::indicator);
  r.kindPattern->setSelected(d.kind == ConditionKind::pattern);
  // Removing is allowed only with two or more conditions, so the button can never empty the list.
  r.remove->setEnabled(m_drafts.size() >= 2);
  r.indicatorFields->setVisible(d.kind == ConditionKind::indicator);
  r.patternFields->setVisible(d.kind == ConditionKind::pattern);
  // Placement is redone on every sync because the pattern choice decides whether the lookback
  // field shows.
  placeFields(r);
  updatePreview(index);
}

void StrategyBuilderScreen::updatePreview(int index) {
  if (index < 0 || index >= m_rows.size()) return;
  TextLabel* preview = m_rows[index].preview;
  // The preview uses the same validation as the save, so "Fill in every field" marks exactly the
  // drafts that would block it.
  if (const auto c = m_drafts[index].build()) {
    preview->setText(c->describe());
    preview->setColorFn([](const AppColors& c) { return c.text(0.5); });
  } else {
    preview->setText("Fill in every field above.");
    preview->setColorFn([](const AppColors&) { return AppColors::withAlpha(AppColors::down(), 0.7); });
  }
}

QWidget* StrategyBuilderScreen::_conditionsCard(QWidget* parent) {
  auto* card = new SurfaceCard(parent, 14);
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(16, 16, 16, 16);
  lay->setSpacing(10);
  auto* head = new QHBoxLayout;
  m_conditionsTitle = TextLabel::styled(QString(), 14, QFont::DemiBold, 1, card);
  m_conditionsTitle->setObjectName("conditionsTitle");
  head->addWidget(m_conditionsTitle, 1);
  m_add = SignalControls::makeTextButton("Add", MI::add, card);
  m_add->setObjectName("addCondition");
  connect(m_add, &QAbstractButton::clicked, this, [this] { _addCondition(); });
  head->addWidget(m_add);
  lay->addLayout(head);
  // Kept so that condition rows are appended to this card, after its head row.
  m_conditionsLayout = lay;
  return card;
}

void StrategyBuilderScreen::build() {
  m_wide = wide();
  const auto [body, column, lay] = PageColumn::centred(PageHeader::gutter(this), kBuilderMaxWidth, 8, 8, 0);
  lay->addWidget(_basicsCard(column));
  lay->addSpacing(16);
  lay->addWidget(_conditionsCard(column));
  // One row per draft, in order; each call reads the draft at index m_rows.size().
  for (int i = 0; i < m_drafts.size(); ++i) addConditionRow();
  lay->addSpacing(12);
  m_save = SignalControls::makePrimaryButton(_isEditing() ? "Save changes" : "Create strategy", 0, column);
  m_save->setObjectName("saveStrategy");
  m_save->setMinimumHeight(46);
  connect(m_save, &QAbstractButton::clicked, this, [this] { _save(); });
  lay->addWidget(m_save);
  // What a save brought, and a held save's way to check again, come below the button, so it never
  // moves under the pointer when they show.
  m_errorLabel = new TextLabel(QString(), column);
  m_errorLabel->setObjectName("builderError");
  m_errorLabel->setFont(Fonts::ui(12.5));
  m_errorLabel->setWordWrap(true);
  m_errorLabel->setServerText(true);
  m_errorLabel->setColorFn([](const AppColors&) { return AppColors::down(); });
  // The space over the error goes with it: a layout whose widgets are all hidden takes none.
  auto* errorBox = new QVBoxLayout;
  errorBox->setContentsMargins(0, 10, 0, 0);
  errorBox->setSpacing(4);
  errorBox->addWidget(m_errorLabel);
  errorBox->addWidget(new CheckAgainRow(m_writes, QString(), column));
  lay->addLayout(errorBox);
  lay->addSpacing(40);
  lay->addStretch(1);
  // The finished body replaces whatever the scroll area held.
  PageColumn::replace(m_scroll, body);
  sync();
}

// Pushes all member state onto the widgets; it only sets values, so repeated calls are harmless.
void StrategyBuilderScreen::sync() {
  for (const auto& [tf, chip] : m_timeframeChips) chip->setSelected(m_timeframe == tf);
  for (const auto& [side, chip] : m_sideChips) chip->setSelected(m_side == side);
  for (const auto& [p, chip] : m_placementChips) chip->setSelected(m_placement == p);
  m_placementNote->setText(m_placement == StopPlacement::atr
                               ? "The distance above, measured from entry."
                               : "Behind the nearest level price has turned at more than once, with the distance "
                                 "above as cushion. No level, no signal.");
  m_enabledSwitch->setChecked(m_enabled);
  m_enabledNote->setText(m_enabled ? "Runs on every scan." : "Saved but inactive — turn on when ready.");
  m_conditionsTitle->setText(QString("Conditions · %1/%2").arg(m_drafts.size()).arg(kMaxConditions));
  m_add->setEnabled(m_drafts.size() < kMaxConditions);
  // Every row is re-synced because each remove button's state depends on the count.
  for (int i = 0; i < m_rows.size(); ++i) syncRow(i);
  // An empty error hides the label, and with it the space above it.
  m_errorLabel->setText(m_error.value_or(QString()));
  m_errorLabel->setVisible(m_error.has_value());
  SignalControls::setBusy(m_save, isSaving());
  m_save->setEnabled(!isSaving());
}

void StrategyBuilderScreen::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  const bool now = wide();
  // Rows are re-placed only when the width class flips; they are moved, never rebuilt, so the text
  // in them stays.
  if (now == m_wide || m_rows.isEmpty()) return;
  m_wide = now;
  for (ConditionRow& r : m_rows) placeFields(r);
}
