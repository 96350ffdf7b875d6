/*
 * Builds the feed's filter controls: a compact button that paints a filter icon, its label and a
 * count of active filters, and a sheet that edits a working copy of the filters. Every chip group,
 * the slider, the switch and Reset change m_draft and then call render, which pushes the draft
 * back into every control, so the controls never read one another. The symbol box stays outside
 * the draft until applied() reads it in, on Apply or Enter, and either one closes the overlay with
 * that answer. show() places the sheet in an app sheet overlay and awaits the result.
 */
#include "widgets/signals/signal_filter_sheet.h"

#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/signals/signal_controls.h"
#include "widgets/kit/slider.h"

namespace {
// This is the filter button's fixed height, returned by its sizeHint. The button's width varies
// with the text and the badge.
constexpr int kFilterBoxHeight = 34;
constexpr int kFilterSheetWidth = 560;
constexpr int kSectionGap = 18;

// The sections' list takes the height the sheet leaves it, so it asks for little of its own:
// the sheet, not the list, scrolls away otherwise and takes "Apply" with it.
class FilterList : public QScrollArea {
 public:
  explicit FilterList(QWidget* parent) : QScrollArea(parent) { setFocusPolicy(Qt::ClickFocus); }  // the rows take the Tab stops
  // The width follows the contents. The 160-pixel height is only a request: the stretch factor the
  // sheet gives the list grows it to fill the space that Apply leaves.
  QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), 160}; }
};

// Section titles are 12-point demibold at 0.6 strength. section() adds letter spacing on top of
// this.
TextLabel* sheetCaption(const QString& text, QWidget* parent) {
  return TextLabel::styled(text, 12, QFont::DemiBold, 0.6, parent);
}
}  // namespace

// ---- the filter button

SignalFilterButton::SignalFilterButton(SignalFilters filters, std::function<void()> action, QWidget* parent)
    : Pressable(parent), m_filters(std::move(filters)) {
  setObjectName("signalFilterButton");
  setCursor(Qt::PointingHandCursor);
  // The action is captured by value and skipped when empty, so the button can be built without
  // one.
  connect(this, &QAbstractButton::clicked, this, [action] {
    if (action) action();
  });
}

// New filters can change the badge and therefore the width. updateGeometry makes the layout ask
// for sizeHint again, and update repaints the button.
void SignalFilterButton::setFilters(const SignalFilters& filters) {
  m_filters = filters;
  updateGeometry();
  update();
}

QSize SignalFilterButton::sizeHint() const {
  const QFontMetrics fm(Fonts::ui(13, QFont::DemiBold));
  // The widths mirror paintEvent: a 12-pixel pad, an 18-pixel icon, a 6-pixel gap, the text and a
  // 12-pixel pad. A badge adds a 6-pixel gap and an 18-pixel dot, so with a badge the width is the
  // text plus 72.
  int w = 12 + 18 + 6 + fm.horizontalAdvance("Filter") + 12;
  if (badge() > 0) w += 6 + 18;
  return {w, kFilterBoxHeight};
}

void SignalFilterButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors& c = AppColors::of(this);
  const bool active = badge() > 0;
  // The half-pixel inset keeps the 1-pixel pen inside the widget and on whole pixels.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(active ? AppColors::accent() : c.text(0.1), 1));
  p.setBrush(active ? AppColors::withAlpha(AppColors::accent(), 0.15) : c.surface());
  p.drawRoundedRect(box, 10, 10);
  double x = 12;
  Icons::paint(p, QRectF(x, 0, 18, height()), MI::filter_list, active ? AppColors::accent() : c.text(0.6), 18);
  x += 24;
  const QFont font = Fonts::ui(13, active ? QFont::DemiBold : QFont::Medium);
  p.setFont(font);
  p.setPen(active ? c.text() : c.secondaryText(0.6));
  const int tw = QFontMetrics(font).horizontalAdvance("Filter");
  p.drawText(QRectF(x, 0, tw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, "Filter");
  if (active) {
    // The dot sits 6 pixels after the text and is centred vertically. At the 34-pixel height its
    // top is at 8.
    const QRectF dot(x + tw + 6, (height() - 18) / 2.0, 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::labelFill(AppColors::accent()));
    p.drawEllipse(dot);
    p.setPen(AppColors::onFill(AppColors::labelFill(AppColors::accent())));
    p.setFont(Fonts::ui(11, QFont::Bold));
    p.drawText(dot, Qt::AlignCenter, QString::number(badge()));
  }
}

// ---- the sheet

SignalFilterSheet::SignalFilterSheet(SignalFilters current, QList<StrategyOption> options, QWidget* parent)
    : SurfaceCard(parent, 18), m_draft(std::move(current)), m_options(std::move(options)) {
  setObjectName("signalFilterSheet");
  setMinimumWidth(kFilterSheetWidth);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, 16, 20, 20);
  lay->setSpacing(12);

  // The header and the sections scroll; "Apply" stays below them.
  auto* scroll = new FilterList(this);
  scroll->setObjectName("filterList");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  // The inner widget holds the header and the sections. With widgetResizable, it is sized to the
  // viewport's width.
  auto* list = new QWidget;
  m_body = new QVBoxLayout(list);
  // Clear of the scroll bar.
  m_body->setContentsMargins(0, 0, 12, 0);
  m_body->setSpacing(kSectionGap);
  scroll->setWidget(list);
  list->setAutoFillBackground(false);
  // Stretch 1 gives the list all the height left after the margins and the Apply button.
  lay->addWidget(scroll, 1);

  // The header goes into the scrolling body. Its close callback dismisses the overlay without an
  // answer.
  QHBoxLayout* head = SignalControls::addSheetHeader(m_body, this, "Filter & sort", QString(), "filterClose",
                                                     [this] { dismissOverlay(this); });
  m_reset = Button::flat(std::nullopt, "Reset", [](const AppColors& c) { return c.accentText(); }, 14, this);
  m_reset->setObjectName("filterReset");
  // The header keeps its height whether "Reset" shows or not: the sections below stay put.
  QSizePolicy keep = m_reset->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  m_reset->setSizePolicy(keep);
  connect(m_reset, &QAbstractButton::clicked, this, [this] {
    // Reset returns the draft to defaults and also empties the symbol box, because that box is
    // read only by applied() and never by render.
    m_draft = SignalFilters{};
    m_symbol->clear();
    render();
  });
  // Reset is inserted before the header row's last item.
  head->insertWidget(head->count() - 1, m_reset);

  QStringList sortLabels;
  // Each chip's index i becomes SignalSort(i), so this list must follow the enum's order.
  for (SignalSort s : {SignalSort::newest, SignalSort::confidence, SignalSort::risk, SignalSort::result,
                       SignalSort::symbol})
    sortLabels.append(SignalSortX::label(s));
  QVBoxLayout* sort = section("Sort by");
  addGroup(sort, sortLabels, [](const SignalFilters& f, int i) { return f.copyWith({.sortBy = SignalSort(i)}); },
           [](const SignalFilters& f, int i) { return f.sortBy == SignalSort(i); });
  // The direction chips speak of the chosen key ("Best first", "A to Z"); render names them.
  addGroup(sort, {QString(), QString()},
           [](const SignalFilters& f, int i) { return f.copyWith({.descending = i == 0}); },
           [](const SignalFilters& f, int i) { return f.descending == (i == 0); }, true);
  // m_groups.last() is the direction group just added. render relabels these two chips whenever
  // the sort key changes.
  m_directionChips = m_groups.last().chips;
  m_resultNote = TextLabel::styled("Only a settled signal has a result, so the open ones gather at one end. Pair "
                                   "this with a status filter.",
                                   12, QFont::Normal, 0.55, this, true);
  m_resultNote->setObjectName("filterResultNote");
  sort->addWidget(m_resultNote);
  addGroup(section("Status"), {"Any", "Open", "Target hit", "Stopped out", "Expired"},
           [](const SignalFilters& f, int i) {
             // Index 0 ("Any") clears the status. Index i maps to SignalStatus(i - 1), so "Target
             // hit" at i = 2 becomes SignalStatus(1), and the labels must follow the enum's order.
             return i == 0 ? f.copyWith({.clearStatus = true}) : f.copyWith({.status = SignalStatus(i - 1)});
           },
           [](const SignalFilters& f, int i) { return i == 0 ? !f.status : f.status == SignalStatus(i - 1); });
  const QStringList sides{"long", "short"};
  addGroup(section("Direction"), {"Any", "Long", "Short"},
           [sides](const SignalFilters& f, int i) {
             // The chip labels are capitalised, but the stored values are the lower-case entries
             // of sides. For example, "Short" at i = 2 stores "short".
             return i == 0 ? f.copyWith({.clearSide = true}) : f.copyWith({.side = sides[i - 1]});
           },
           [sides](const SignalFilters& f, int i) { return i == 0 ? !f.side : f.side == sides[i - 1]; });

  m_symbol = SignalControls::makeTextField("BTC", "filterSymbol", this);
  m_symbol->edit()->setInputMethodHints(Qt::ImhPreferUppercase);
  m_symbol->addClearAction();
  // The box starts from the current symbol, or empty when there is none.
  m_symbol->setText(m_draft.symbol.value_or(QString()));
  // Enter applies, as "Apply" does.
  connect(m_symbol->edit(), &QLineEdit::returnPressed, this,
          [this] { closeOverlay(this, QVariant::fromValue(applied())); });
  section("Symbol")->addWidget(m_symbol);

  // The Strategy section appears only when options were given. values runs parallel to the labels,
  // shifted by one for the "Any" chip.
  if (!m_options.isEmpty()) {
    QStringList strategyLabels{"Any"};
    QStringList values;
    for (const StrategyOption& o : m_options) {
      strategyLabels.append(o.label);
      values.append(o.value);
    }
    QVBoxLayout* strategies = section("Strategy");
    // Item 0 is the caption that section() added first.
    strategies->itemAt(0)->widget()->setObjectName("filterStrategyTitle");
    addGroup(strategies, strategyLabels,
             [values](const SignalFilters& f, int i) {
               return i == 0 ? f.copyWith({.clearStrategy = true}) : f.copyWith({.strategy = values[i - 1]});
             },
             [values](const SignalFilters& f, int i) { return i == 0 ? !f.strategy : f.strategy == values[i - 1]; });
  }
  const QStringList frames{"15m", "1h"};
  addGroup(section("Timeframe"), {"Any", "15m", "1h"},
           [frames](const SignalFilters& f, int i) {
             return i == 0 ? f.copyWith({.clearTimeframe = true}) : f.copyWith({.timeframe = frames[i - 1]});
           },
           [frames](const SignalFilters& f, int i) { return i == 0 ? !f.timeframe : f.timeframe == frames[i - 1]; });

  QVBoxLayout* confidence = section("Minimum confidence");
  auto* confidenceRow = new QHBoxLayout;
  m_confidence = new Slider(this);
  m_confidence->setObjectName("filterConfidence");
  // There are 21 positions. A slider value v means a confidence of v / 20, so a minConfidence of
  // 0.35 starts the slider at 7.
  m_confidence->setRange(0, 20);  // steps of 0.05
  m_confidence->setValue(int(std::lround(m_draft.minConfidence * 20)));
  connect(m_confidence, &Slider::valueChanged, this, [this](int v) {
    m_draft = m_draft.copyWith({.minConfidence = v / 20.0});
    render();
  });
  confidenceRow->addWidget(m_confidence, 1);
  m_confidenceLabel = TextLabel::styled(QString(), 13, QFont::DemiBold, 1.0, this);
  m_confidenceLabel->setObjectName("filterConfidenceValue");
  // Wide enough for "100%", so the slider keeps its length as the label changes.
  m_confidenceLabel->setMinimumWidth(QFontMetrics(m_confidenceLabel->font()).horizontalAdvance("100%") + 2);
  m_confidenceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  confidenceRow->addWidget(m_confidenceLabel);
  confidence->addLayout(confidenceRow);
  confidence->addWidget(TextLabel::styled(QString::fromUtf8("How completely the strategy\u2019s own conditions were met "
                                                            "\u2014 a way to rank signals, not a probability of profit."),
                                          12, QFont::Normal, 0.55, this, true));

  auto* agreement = new QHBoxLayout;
  agreement->setSpacing(12);
  agreement->addWidget(TextLabel::styled(QString::fromUtf8("Only signals a second strategy independently agreed with "
                                                           "\u2014 same symbol, same side, same bar."),
                                         13, QFont::Normal, 0.8, this, true),
                       1);
  m_stacked = SignalControls::makeSwitch(m_draft.stackedOnly, this);
  m_stacked->setObjectName("filterStacked");
  connect(m_stacked, &QAbstractButton::clicked, this, [this](bool on) {
    m_draft = m_draft.copyWith({.stackedOnly = on});
    render();
  });
  agreement->addWidget(m_stacked, 0, Qt::AlignVCenter);
  section("Agreement")->addLayout(agreement);
  // The stretch at the end keeps the sections at the top when they are shorter than the list.
  m_body->addStretch(1);

  auto* apply = SignalControls::makePrimaryButton("Apply", 0, this);
  apply->setObjectName("filterApply");
  connect(apply, &QAbstractButton::clicked, this, [this] { closeOverlay(this, QVariant::fromValue(applied())); });
  lay->addWidget(apply);
  // The first render sets chip selection, the direction labels, the note, the slider label and
  // Reset's visibility from the starting draft.
  render();
}

// Sections are appended to m_body in call order, so they appear in the order the constructor
// builds them.
QVBoxLayout* SignalFilterSheet::section(const QString& title) {
  auto* box = new QVBoxLayout;
  box->setSpacing(8);
  TextLabel* caption = sheetCaption(title, this);
  QFont f = caption->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  caption->setFont(f);
  box->addWidget(caption);
  m_body->addLayout(box);
  return box;
}

// Each chip captures its own index and the group's pick. A click replaces the whole draft and
// re-renders every group, so the previously selected chip loses its selection through its group's
// selected test rather than through any link between chips.
void SignalFilterSheet::addGroup(QVBoxLayout* into, const QStringList& labels,
                                 std::function<SignalFilters(const SignalFilters&, int)> pick,
                                 std::function<bool(const SignalFilters&, int)> selected, bool equalWidths) {
  ChipGroup group;
  group.selected = selected;
  for (int i = 0; i < labels.size(); ++i) {
    Chip* chip = SignalControls::makeChip(labels[i], this);
    chip->setObjectName("filterChip");
    connect(chip, &QAbstractButton::clicked, this, [this, pick, i] {
      m_draft = pick(m_draft, i);
      render();
    });
    group.chips.append(chip);
  }
  if (equalWidths) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (Chip* chip : group.chips) {
      // The Ignored horizontal policy removes the chips' text widths from the layout, so stretch 1
      // gives each chip an equal share of the row.
      chip->setSizePolicy(QSizePolicy::Ignored, chip->sizePolicy().verticalPolicy());
      row->addWidget(chip, 1);
    }
    into->addLayout(row);
  } else {
    into->addLayout(SignalControls::chipRows(group.chips));
  }
  // The group is stored by value, with its chip pointers and selected test, for render to walk.
  m_groups.append(group);
}

SignalFilters SignalFilterSheet::applied() const {
  // The symbol is trimmed and upper-cased, so " btc " becomes "BTC". A blank box clears the symbol
  // filter instead of storing an empty string.
  const QString symbol = m_symbol->text().trimmed().toUpper();
  return symbol.isEmpty() ? m_draft.copyWith({.clearSymbol = true}) : m_draft.copyWith({.symbol = symbol});
}

// Draft to controls only: this function reads m_draft and never changes it.
void SignalFilterSheet::render() {
  for (const ChipGroup& g : m_groups)
    for (int i = 0; i < g.chips.size(); ++i) g.chips[i]->setSelected(g.selected(m_draft, i));
  // The slider shows the working copy too: Reset moves it back with its label.
  const int step = int(std::lround(m_draft.minConfidence * 20));
  // The slider is set only when it differs, and under a QSignalBlocker, so valueChanged does not
  // fire its slot and rewrite the draft from the slider while render is running.
  if (m_confidence->value() != step) {
    const QSignalBlocker quiet(m_confidence);
    m_confidence->setValue(step);
    m_confidence->update();
  }
  // The percentage is rounded, so 0.35 shows "35%", and zero shows "Any".
  const long confidence = std::lround(m_draft.minConfidence * 100);
  m_confidenceLabel->setText(confidence == 0 ? QStringLiteral("Any") : QString::number(confidence) + "%");
  // The two direction chips take texts that fit the current sort key, the descending text first,
  // matching index 0's descending = true.
  m_directionChips[0]->setLabel(SignalSortX::descendingText(m_draft.sortBy));
  m_directionChips[1]->setLabel(SignalSortX::ascendingText(m_draft.sortBy));
  m_resultNote->setVisible(m_draft.sortBy == SignalSort::result);
  // setChecked does not emit clicked, so syncing the switch does not loop back into the draft.
  m_stacked->setChecked(m_draft.stackedOnly);
  // The working copy decides; a symbol typed but not applied does not.
  m_reset->setVisible(!m_draft.isDefault());
}

// The awaited result is the applied filters from Apply or Enter, or nullopt when the sheet is
// closed without an answer.
QCoro::Task<std::optional<SignalFilters>> SignalFilterSheet::show(QWidget* context, SignalFilters current,
                                                                   QList<StrategyOption> options) {
  OverlayOptions o;
  o.barrierAlpha = 0.54;
  o.sheetHeight = 0.85;
  co_return co_await showAppSheet<SignalFilters>(context, new SignalFilterSheet(std::move(current), std::move(options)),
                                                 o);
}
