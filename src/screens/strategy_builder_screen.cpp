#include "screens/strategy_builder_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "services/api_call.h"
#include "services/number_text.h"
#include "services/signal_service.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/pressable.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/slider.h"
#include "widgets/kit/text_field.h"
#include "widgets/page_column.h"
#include "widgets/page_header.h"
#include "widgets/signals/signal_controls.h"
#include "widgets/surface_card.h"
#include "widgets/toast.h"

namespace {
constexpr int kBuilderMaxWidth = 640;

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

QHBoxLayout* builderChoices(const QList<Chip*>& chips) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  for (Chip* c : chips) row->addWidget(c);
  row->addStretch(1);
  return row;
}
constexpr int kStrategyNameMax = 60;
const QString kBuilderNeedsName = QStringLiteral("Give the strategy a name.");
const QString kBuilderBadCondition = QStringLiteral("One of the conditions has a missing or invalid value.");
}  // namespace

// ---- drafts

ConditionDraft ConditionDraft::fromCondition(const StrategyCondition& c) {
  ConditionDraft d;
  d.kind = c.kind;
  d.indicator = c.indicator.value_or(UserIndicator::rsi);
  d.operator_ = c.operator_.value_or(ConditionOperator::lt);
  d.pattern = c.pattern.value_or(UserPattern::bullishOrderBlock);
  d.period = c.period ? QString::number(*c.period) : QStringLiteral("14");
  d.value = c.value ? StrategyBuilderScreen::_trimNum(*c.value) : QStringLiteral("30");
  d.lookback = c.lookback ? QString::number(*c.lookback) : QString();
  d.within = c.within ? QString::number(*c.within) : QString();
  return d;
}

std::optional<StrategyCondition> ConditionDraft::build() const {
  StrategyCondition c;
  c.kind = kind;
  if (kind == ConditionKind::pattern) {
    const auto look = StrategyBuilderScreen::_optionalCount(lookback, 500);
    const auto in = StrategyBuilderScreen::_optionalCount(within, 10);
    if (look == -1 || in == -1) return std::nullopt;
    c.pattern = pattern;
    c.lookback = look;
    c.within = in;
    return c;
  }
  bool periodOk = false, valueOk = false;
  const int p = period.trimmed().toInt(&periodOk);
  const double v = value.trimmed().toDouble(&valueOk);
  if (!periodOk || !valueOk || p < 1 || !std::isfinite(v)) return std::nullopt;
  c.indicator = indicator;
  c.period = p;
  c.operator_ = operator_;
  c.value = v;
  return c;
}

std::optional<int> StrategyBuilderScreen::_optionalCount(const QString& text, int max) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const int n = t.toInt(&ok);
  if (!ok || n < 1 || n > max) return -1;
  return n;
}

QString StrategyBuilderScreen::_trimNum(double v) {
  if (std::isfinite(v) && v == std::round(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
  return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// ---- the screen

StrategyBuilderScreen::StrategyBuilderScreen(std::optional<UserStrategy> existing, QWidget* parent)
    : Page(parent), m_existing(std::move(existing)) {
  setObjectName("strategyBuilderScreen");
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
    m_drafts.append(ConditionDraft{});
  }
  PageHeader::Options header;
  header.subtitle = "Every condition must hold on the same bar — no OR";
  header.showBack = true;
  m_header = new PageHeader(_isEditing() ? "Edit strategy" : "New strategy", header, this);
  QVBoxLayout* lay = columnUnder(m_header);
  m_scroll = PageColumn::scrollArea(this);
  lay->addWidget(m_scroll, 1);
  render();
}

void StrategyBuilderScreen::_addCondition() {
  if (m_drafts.size() >= kMaxConditions) return;
  m_drafts.append(ConditionDraft{});
  render();
}

void StrategyBuilderScreen::_removeCondition(int index) {
  if (index < 0 || index >= m_drafts.size()) return;
  m_drafts.removeAt(index);
  render();
}

QCoro::Task<> StrategyBuilderScreen::_save() {
  if (m_saving) co_return;
  const QString name = m_name.trimmed();
  QList<StrategyCondition> built;
  if (name.isEmpty()) m_error = kBuilderNeedsName;
  else if (m_drafts.isEmpty()) m_error = QStringLiteral("Add at least one condition.");
  else {
    for (const ConditionDraft& d : m_drafts) {
      const auto c = d.build();
      if (!c) {
        m_error = kBuilderBadCondition;
        built.clear();
        break;
      }
      built.append(*c);
    }
    if (built.size() == m_drafts.size()) m_error.reset();
  }
  if (m_error) {
    render();
    co_return;
  }
  QPointer<StrategyBuilderScreen> self(this);
  m_saving = true;
  render();
  UserStrategy s;
  s.name = name;
  s.timeframe = m_timeframe;
  s.side = m_side;
  s.conditions = built;
  s.stopAtrMultiple = m_stop;
  s.stopPlacement = m_placement;
  s.enabled = m_enabled;
  SignalService service;
  SignalService::Result<UserStrategy> answer;
  bool lost = false;
  try {
    if (m_existing)
      answer = co_await service.updateStrategy(m_existing->id, s);
    else
      answer = co_await service.createStrategy(s);
  } catch (const ApiCall::AnswerLost&) {
    lost = true;
  } catch (...) {
  }
  if (!self) co_return;
  m_saving = false;
  if (lost) {
    // A second save of a new strategy could store it twice; an edit saved again changes nothing.
    m_error = m_existing ? ApiCall::kUnreachable
                         : QStringLiteral("The strategy may have been saved. Reload to check before saving again.");
    render();
    Q_EMIT outcomeUnknown();
    co_return;
  }
  if (!answer.first) {
    m_error = answer.second.value_or(QStringLiteral("Could not save the strategy."));
    render();
    co_return;
  }
  AppToast::success(m_existing ? "Strategy updated" : "Strategy created");
  if (Navigator* nav = Navigator::of(this)) nav->pop(true);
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
  connect(name->edit(), &QLineEdit::textEdited, this, [this](const QString& t) { m_name = t; });
  name->onEditClears(this, [this] { clearFieldError(kBuilderNeedsName); });
  lay->addWidget(name);

  auto* grid = new QGridLayout;
  grid->addWidget(builderCaption("Timeframe", card), 0, 0);
  grid->addWidget(builderCaption("Side", card), 0, 1);
  QList<Chip*> frames;
  for (const QString& tf : QStringList{"15m", "1h"}) {
    Chip* c = SignalControls::makeChip(tf, card);
    c->setObjectName("timeframe_" + tf);
    c->setSelected(m_timeframe == tf);
    connect(c, &QAbstractButton::clicked, this, [this, tf] {
      m_timeframe = tf;
      render();
    });
    frames.append(c);
  }
  grid->addLayout(builderChoices(frames), 1, 0);
  QList<Chip*> sides;
  for (const QString& side : QStringList{"long", "short"}) {
    Chip* c = SignalControls::makeChip(side == "long" ? "Long" : "Short", card,
                                             side == "long" ? AppColors::up() : AppColors::down());
    c->setObjectName("side_" + side);
    c->setSelected(m_side == side);
    connect(c, &QAbstractButton::clicked, this, [this, side] {
      m_side = side;
      render();
    });
    sides.append(c);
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
  slider->setRange(1, 10);  // halves from 0.5 to 5.0
  slider->setValue(int(std::lround(m_stop * 2)));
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
    c->setSelected(m_placement == p);
    connect(c, &QAbstractButton::clicked, this, [this, p] {
      m_placement = p;
      render();
    });
    places.append(c);
  }
  lay->addLayout(builderChoices(places));
  lay->addWidget(builderNote(m_placement == StopPlacement::atr
                                 ? "The distance above, measured from entry."
                                 : "Behind the nearest level price has turned at more than once, with the distance "
                                   "above as cushion. No level, no signal.",
                             card));

  auto* enabledRow = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  auto* title = TextLabel::styled("Enabled", 14, QFont::DemiBold, 1, card);
  texts->addWidget(title);
  texts->addWidget(builderNote(m_enabled ? "Runs on every scan." : "Saved but inactive — turn on when ready.", card));
  enabledRow->addLayout(texts, 1);
  QAbstractButton* toggle = SignalControls::makeSwitch(m_enabled, card);
  toggle->setObjectName("enabledSwitch");
  connect(toggle, &QAbstractButton::clicked, this, [this](bool on) {
    m_enabled = on;
    render();
  });
  enabledRow->addWidget(toggle);
  lay->addLayout(enabledRow);
  return card;
}

QWidget* StrategyBuilderScreen::_conditionRow(int index, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName("conditionRow");
  auto* lay = new QVBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(8);
  ConditionDraft& d = m_drafts[index];
  auto* kinds = new QHBoxLayout;
  for (ConditionKind k : {ConditionKind::indicator, ConditionKind::pattern}) {
    Chip* c = SignalControls::makeChip(k == ConditionKind::indicator ? "Indicator" : "Pattern", row);
    c->setObjectName(k == ConditionKind::indicator ? "kindIndicator" : "kindPattern");
    c->setSelected(d.kind == k);
    connect(c, &QAbstractButton::clicked, this, [this, index, k] {
      m_drafts[index].kind = k;
      render();
    });
    kinds->addWidget(c);
  }
  kinds->addStretch(1);
  QAbstractButton* remove = SignalControls::makeTextButton(QString(), MI::close, row);
  remove->setObjectName("removeCondition");
  remove->setEnabled(m_drafts.size() >= 2);
  connect(remove, &QAbstractButton::clicked, this, [this, index] { _removeCondition(index); });
  kinds->addWidget(remove);
  lay->addLayout(kinds);

  auto field = [this, index, row](QString ConditionDraft::*member, const QString& hint) {
    TextField* f = SignalControls::makeTextField(hint, "field" + hint, row);
    f->setText(m_drafts[index].*member);
    connect(f->edit(), &QLineEdit::textEdited, this, [this, index, member](const QString& t) {
      m_drafts[index].*member = t;
      updatePreview(index);
    });
    f->onEditClears(this, [this] { clearFieldError(kBuilderBadCondition); });
    return f;
  };
  auto* fields = new QGridLayout;
  fields->setSpacing(8);
  const bool wide = width() >= 420 + 2 * PageHeader::gutter(this);
  if (d.kind == ConditionKind::indicator) {
    QStringList indicators, operators;
    for (UserIndicator i : {UserIndicator::rsi, UserIndicator::ema, UserIndicator::sma, UserIndicator::volumeRatio})
      indicators.append(UserIndicatorX::label(i));
    for (ConditionOperator o : {ConditionOperator::lt, ConditionOperator::gt, ConditionOperator::crossesAbove,
                                ConditionOperator::crossesBelow})
      operators.append(ConditionOperatorX::label(o));
    QComboBox* ind = SignalControls::makeDropdown(indicators, int(d.indicator), row);
    ind->setObjectName("indicatorBox");
    connect(ind, &QComboBox::activated, this, [this, index](int i) {
      if (i < 0) return;
      m_drafts[index].indicator = UserIndicator(i);
      render();
    });
    QComboBox* op = SignalControls::makeDropdown(operators, int(d.operator_), row);
    op->setObjectName("operatorBox");
    connect(op, &QComboBox::activated, this, [this, index](int i) {
      if (i < 0) return;
      m_drafts[index].operator_ = ConditionOperator(i);
      render();
    });
    TextField* period = field(&ConditionDraft::period, "Period");
    TextField* value = field(&ConditionDraft::value, "Value");
    fields->addWidget(ind, 0, 0);
    fields->addWidget(period, 0, 1);
    fields->addWidget(op, wide ? 0 : 1, wide ? 2 : 0);
    fields->addWidget(value, wide ? 0 : 1, wide ? 3 : 1);
  } else {
    QStringList patterns;
    for (UserPattern p : UserPatternX::values()) patterns.append(UserPatternX::label(p));
    QComboBox* pat = SignalControls::makeDropdown(patterns, int(d.pattern), row);
    pat->setObjectName("patternBox");
    connect(pat, &QComboBox::activated, this, [this, index](int i) {
      if (i < 0) return;
      m_drafts[index].pattern = UserPattern(i);
      render();
    });
    fields->addWidget(pat, 0, 0);
    int col = 1;
    if (UserPatternX::usesLookback(d.pattern)) fields->addWidget(field(&ConditionDraft::lookback, "Lookback"), 0, col++);
    fields->addWidget(field(&ConditionDraft::within, "Within"), 0, col);
    fields->setColumnStretch(0, 2);
  }
  lay->addLayout(fields);
  auto* preview = new TextLabel(QString(), row);
  preview->setObjectName("conditionPreview");
  QFont pf = Fonts::ui(12);
  pf.setItalic(true);
  preview->setFont(pf);
  lay->addWidget(preview);
  m_previews[index] = preview;
  updatePreview(index);
  return row;
}

void StrategyBuilderScreen::updatePreview(int index) {
  if (index < 0 || index >= m_previews.size() || !m_previews[index]) return;
  TextLabel* preview = m_previews[index];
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
  auto* title = TextLabel::styled(QString("Conditions · %1/%2").arg(m_drafts.size()).arg(kMaxConditions), 14,
                                  QFont::DemiBold, 1, card);
  title->setObjectName("conditionsTitle");
  head->addWidget(title, 1);
  QAbstractButton* add = SignalControls::makeTextButton("Add", MI::add, card);
  add->setObjectName("addCondition");
  add->setEnabled(m_drafts.size() < kMaxConditions);
  connect(add, &QAbstractButton::clicked, this, [this] { _addCondition(); });
  head->addWidget(add);
  lay->addLayout(head);
  m_previews = QList<TextLabel*>(m_drafts.size(), nullptr);
  for (int i = 0; i < m_drafts.size(); ++i) {
    if (i > 0) {
      auto* andLabel = TextLabel::styled("AND", 10, QFont::DemiBold, 0.45, card);
      andLabel->setAlignment(Qt::AlignCenter);
      lay->addWidget(andLabel);
    }
    lay->addWidget(_conditionRow(i, card));
  }
  return card;
}

void StrategyBuilderScreen::clearFieldError(const QString& error) {
  if (m_error != error) return;
  m_error.reset();
  // Hidden in place: drawing the page anew would take the field being typed in away.
  if (auto* line = findChild<QWidget*>("builderError")) line->hide();
}

namespace {
// Where the keyboard focus was in the builder's body, so the body made anew after a choice can
// hand it to the same control: the control's kind and name and which of the like-named ones it
// was (the second condition's Pattern chip), and whether it came from the keyboard.
struct BuilderFocus {
  QString key;
  int nth = -1;
  bool keyboard = false;

  static QString keyOf(const QWidget* w) { return QString(w->metaObject()->className()) + "/" + w->objectName(); }
  static QList<QWidget*> alike(QWidget* body, const QString& key) {
    QList<QWidget*> out;
    for (QWidget* w : body->findChildren<QWidget*>())
      if (keyOf(w) == key) out.append(w);
    return out;
  }
  static BuilderFocus take(QWidget* body) {
    BuilderFocus f;
    QWidget* focused = QApplication::focusWidget();
    if (!body || !focused || !body->isAncestorOf(focused)) return f;
    f.key = keyOf(focused);
    f.nth = int(alike(body, f.key).indexOf(focused));
    const auto* pressable = qobject_cast<const Pressable*>(focused);
    f.keyboard = pressable ? pressable->keyboardFocused() : focused->hasFocus();
    return f;
  }
  void give(QWidget* body) const {
    if (nth < 0) return;
    const QList<QWidget*> candidates = alike(body, key);
    if (candidates.isEmpty()) return;
    // A removed condition takes its controls with it: the nearest one left gets the focus.
    candidates.value(std::min<qsizetype>(nth, candidates.size() - 1))
        ->setFocus(keyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
  }
};
}  // namespace

void StrategyBuilderScreen::render() {
  const BuilderFocus focus = BuilderFocus::take(m_scroll->widget());
  const auto [body, column, lay] = PageColumn::centred(PageHeader::gutter(this), kBuilderMaxWidth, 8, 8, 0);
  lay->addWidget(_basicsCard(column));
  lay->addSpacing(16);
  lay->addWidget(_conditionsCard(column));
  lay->addSpacing(12);
  if (m_error) {
    auto* error = new TextLabel(*m_error, column);
    error->setObjectName("builderError");
    error->setFont(Fonts::ui(12.5));
    error->setWordWrap(true);
    error->setColorFn([](const AppColors&) { return AppColors::down(); });
    lay->addWidget(error);
    lay->addSpacing(10);
  }
  QAbstractButton* save = SignalControls::makePrimaryButton(_isEditing() ? "Save changes" : "Create strategy", 0, column);
  save->setObjectName("saveStrategy");
  save->setMinimumHeight(46);
  SignalControls::setBusy(save, m_saving);
  save->setEnabled(!m_saving);
  connect(save, &QAbstractButton::clicked, this, [this] { _save(); });
  lay->addWidget(save);
  lay->addSpacing(40);
  lay->addStretch(1);
  PageColumn::replace(m_scroll, body);
  focus.give(body);
}
