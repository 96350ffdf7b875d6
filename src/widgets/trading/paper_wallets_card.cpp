#include "widgets/common/color_dot.h"
#include "widgets/trading/paper_wallets_card.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "services/api_call.h"
#include "services/number_text.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/server_text.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/load_views.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "widgets/common/dialog_controls.h"
#include "ui/tool_tip.h"

namespace {
constexpr int kWalletsSideBySide = 720;
constexpr int kWalletsFormBeside = 640;
constexpr int kWalletsPanelPad = 18;

// A segment's weight: half away from zero, held to 1..1000.
int walletsWeight(double share) { return std::clamp(int(std::round(share * 1000)), 1, 1000); }

}  // namespace

// The thin rounded bar of the split: the spot segment in the accent, the futures one in the
// lighter accent, dividing the width by their weights.
class PaperWalletsCard::SplitBar : public QWidget {
 public:
  explicit SplitBar(QWidget* parent) : QWidget(parent) {
    setObjectName("paperWalletsBar");
    setFixedHeight(8);
  }
  void setWeights(SplitWeights w) {
    if (w.spot == m_weights.spot && w.futures == m_weights.futures) return;
    m_weights = w;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QPainterPath clip;
    clip.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setClipPath(clip);
    p.fillRect(r, AppColors::of(this).text(0.06));
    const int spot = m_weights.spot.value_or(0);
    const int futures = m_weights.futures.value_or(0);
    const int sum = spot + futures;
    if (sum <= 0) return;
    const double spotWidth = r.width() * spot / sum;
    if (spot > 0) p.fillRect(QRectF(r.left(), r.top(), spotWidth, r.height()), AppColors::accent());
    if (futures > 0)
      p.fillRect(QRectF(r.left() + spotWidth, r.top(), r.width() - spotWidth, r.height()), AppColors::accentLight());
  }

 private:
  SplitWeights m_weights;
};

// ---- derived values

QList<ExchangeHolding> PaperWalletsCard::otherSpotAssets(const QList<ExchangeHolding>& holdings) {
  QList<ExchangeHolding> out;
  for (const ExchangeHolding& h : holdings)
    if (h.asset.toUpper() != QLatin1String("USDT") && h.total > 0) out.append(h);
  std::stable_sort(out.begin(), out.end(),
                   [](const ExchangeHolding& a, const ExchangeHolding& b) { return a.valueUsd > b.valueUsd; });
  return out;
}

QString PaperWalletsCard::moreText(int otherCount) {
  return otherCount > 5 ? "+" + QString::number(otherCount - 5) + " more" : QString();
}

double PaperWalletsCard::shownSum(const QList<double>& amounts) {
  // Each part as its row shows it (to the cent), so the total is the sum a reader makes.
  double cents = 0;
  for (const double a : amounts) cents += std::round(a * 100);
  return cents / 100;
}

QString PaperWalletsCard::partialTotal(double shown, bool partial) {
  return PaperAccountState::money(shown) + (partial ? QStringLiteral(" (partial)") : QString());
}

QString PaperWalletsCard::assetAmount(double total) { return QString::number(total, 'f', total >= 1 ? 4 : 6); }

QString PaperWalletsCard::maxAmountText(double free) {
  if (!(free > 0) || !std::isfinite(free)) return QStringLiteral("0.00");
  // The small allowance keeps 0.29 (stored as 0.28999…) from losing a cent; a value that would
  // then exceed what is free steps down one.
  double cents = std::floor(free * 100 + 1e-6);
  if (cents / 100 > free) cents -= 1;
  return QString::number(std::max(0.0, cents) / 100, 'f', 2);
}

std::optional<double> PaperWalletsCard::transferAmount(const QString& text) {
  const std::optional<QString> plain = NumberText::withoutThousands(text.trimmed());
  if (!plain) return std::nullopt;
  bool ok = false;
  const double amount = plain->toDouble(&ok);
  return ok ? amount : 0;
}

std::optional<QString> PaperWalletsCard::transferError(const QString& text, std::optional<double> free) {
  const std::optional<double> typed = transferAmount(text);
  if (!typed) return NumberText::kCommaNotThousands;
  double amount = *typed;
  if (std::isnan(amount)) amount = 0;
  if (!(amount > 0)) return QStringLiteral("Enter an amount to move.");
  if (!free) return kFreeNotRead;
  if (amount > *free) return "Only " + PaperAccountState::money(*free) + " is free in that wallet.";
  return std::nullopt;
}

QPair<int, int> PaperWalletsCard::splitShares(double spot, double futures) {
  const double total = spot + futures;
  if (!(total > 0)) return {0, 0};
  return {int(std::round(spot / total * 100)), int(std::round(futures / total * 100))};
}

PaperWalletsCard::SplitWeights PaperWalletsCard::splitWeights(double spot, double futures) {
  SplitWeights w;
  const double total = spot + futures;
  if (!(total > 0)) return w;
  const double share = spot / total;
  if (share > 0) w.spot = walletsWeight(share);
  if (share < 1) w.futures = walletsWeight(1 - share);
  return w;
}

std::optional<double> PaperWalletsCard::sourceFree() const {
  const PaperStats* stats = m_paper.figures().lastValue();
  if (!stats) return std::nullopt;
  return m_toFutures ? stats->spotUsdt : stats->futuresUsdt;
}

// ---- the card

PaperWalletsCard::PaperWalletsCard(const ExchangeConnection& connection, std::function<void()> onChanged,
                                   QWidget* parent)
    : PaperWalletsCard(connection, {}, std::move(onChanged), parent) {}

PaperWalletsCard::PaperWalletsCard(const ExchangeConnection& connection, QList<ExchangeHolding> holdings,
                                   std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), m_holdings(std::move(holdings)), m_onChanged(std::move(onChanged)), m_paper(connection) {
  setObjectName("paperWalletsCard");
  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, [this] { render(); });
  build();
  render();
  _load();
}

void PaperWalletsCard::refreshQuietly() {
  // A read still out answers for this return: another would outdate it, and a back end that hangs
  // would never be said.
  if (!m_paper.figures().isReading()) doLoad(true);
}

void PaperWalletsCard::setHoldings(QList<ExchangeHolding> holdings) {
  m_holdings = std::move(holdings);
  render();
}

QWidget* PaperWalletsCard::_walletShell(char16_t icon, const QString& title, TextLabel** total, QVBoxLayout** rows,
                                        const QString& name) {
  auto* shell = new SurfaceCard(m_body, 14);
  shell->setObjectName(name);
  auto* col = new QVBoxLayout(shell);
  col->setContentsMargins(kWalletsPanelPad, 16, kWalletsPanelPad, 16);
  col->setSpacing(0);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  head->addWidget(new GlyphView(icon, 20, [](const AppColors&) { return AppColors::accent(); }, shell));
  auto* titleLabel = TextLabel::styled(title, 13, QFont::DemiBold, 0.7, shell);
  titleLabel->setMinimumWidth(1);
  head->addWidget(titleLabel, 1);
  *total = new TextLabel({}, shell);
  (*total)->setObjectName(name + "Total");
  (*total)->setFont(Fonts::ui(20, QFont::Bold));
  head->addWidget(*total);
  col->addLayout(head);
  col->addSpacing(12);
  auto* line = new FramedBox(0, [](const AppColors& c) { return c.text(0.08); }, shell);
  line->setFixedHeight(1);
  col->addWidget(line);
  col->addSpacing(8);
  *rows = new QVBoxLayout;
  (*rows)->setSpacing(2);
  col->addLayout(*rows);
  col->addStretch(1);
  return shell;
}

// A line of a wallet, kept across reloads: its texts and weight change where it stands.
class PaperWalletsCard::WalletLineView : public QWidget {
 public:
  explicit WalletLineView(QWidget* parent) : QWidget(parent) {
    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(12);
    m_label = TextLabel::styled({}, 13, QFont::Normal, 0.55, this);
    m_label->setMinimumWidth(1);
    m_layout->addWidget(m_label, 1);
    m_value = TextLabel::styled({}, 13, QFont::Normal, 1, this);
    m_value->setObjectName("paperWalletsRowValue");
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_layout->addWidget(m_value);
    m_hint = ElidedLabel::styled({}, 12, QFont::Normal, [](const AppColors& c) { return c.text(0.4); }, this);
    m_hint->setObjectName("paperWalletsHint");
    m_hint->setMaxLines(2);
    m_layout->addWidget(m_hint, 1);
  }
  void set(const WalletLine& line) {
    for (QWidget* part : {static_cast<QWidget*>(m_label), static_cast<QWidget*>(m_value)})
      if (part->isHidden() == !line.hint) part->setVisible(!line.hint);
    if (m_hint->isHidden() == line.hint) m_hint->setVisible(line.hint);
    // A figure's line has room above and below; a hint sits close under the figures.
    const int pad = line.hint ? 0 : 5;
    m_layout->setContentsMargins(0, pad, 0, pad);
    if (line.hint) {
      m_hint->setText(line.label);
      return;
    }
    if (line.strong != m_strong) {
      m_strong = line.strong;
      const QFont font = Fonts::ui(13, line.strong ? QFont::DemiBold : QFont::Normal);
      m_label->setFont(font);
      m_label->setTextAlpha(line.strong ? 0.85 : 0.55);
      m_value->setFont(font);
    }
    m_label->setText(line.label);
    m_value->setText(line.value);
  }

 private:
  QHBoxLayout* m_layout;
  TextLabel* m_label;
  TextLabel* m_value;
  ElidedLabel* m_hint;
  std::optional<bool> m_strong;  // the weight drawn; none before the first line
};

void PaperWalletsCard::showLines(KeyedRows<WalletLineView>& rows, QVBoxLayout* layout, QWidget* shell,
                                 const QList<WalletLine>& lines) {
  rows.sync(lines, layout, 0, [](const WalletLine& l) { return l.key; }, [shell] { return new WalletLineView(shell); });
}

void PaperWalletsCard::build() {
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  m_body = new QWidget(this);
  auto* bodyCol = new QVBoxLayout(m_body);
  bodyCol->setContentsMargins(0, 0, 0, 0);
  bodyCol->setSpacing(14);
  m_walletsRow = new QBoxLayout(QBoxLayout::TopToBottom);
  m_walletsRow->setSpacing(14);
  m_spot = _walletShell(MI::account_balance_wallet, "Spot wallet", &m_spotTotal, &m_spotRows, "paperWalletsSpot");
  m_futures = _walletShell(MI::show_chart, "Futures wallet", &m_futuresTotal, &m_futuresRows, "paperWalletsFutures");
  m_walletsRow->addWidget(m_spot, 1);
  m_walletsRow->addWidget(m_futures, 1);
  bodyCol->addLayout(m_walletsRow);

  // The transfer panel: the form, and the split beside it or under it.
  m_transferPanel = new SurfaceCard(m_body, 14);
  m_transferPanel->setObjectName("paperWalletsTransfer");
  m_transferRow = new QBoxLayout(QBoxLayout::TopToBottom, m_transferPanel);
  m_transferRow->setContentsMargins(kWalletsPanelPad, 16, kWalletsPanelPad, 16);
  m_transferRow->setSpacing(16);

  m_form = new WrapRow(10, m_transferPanel);
  m_form->setObjectName("paperWalletsForm");
  m_direction = new Button({}, Button::Variant::Tonal, m_form);
  m_direction->setObjectName("paperWalletsDirection");
  setPlainToolTip(m_direction, "Tap to swap direction");
  m_direction->setHeight(34);
  m_direction->setRadius(17);
  m_direction->setTextPx(12.5);
  m_direction->setPaddingX(14);
  m_direction->setTrailingIcon(MI::swap_horiz);
  m_direction->setIconPx(15);
  connect(m_direction, &QAbstractButton::clicked, this, [this] { _flip(); });
  m_form->addItem(m_direction);

  TextFieldStyle fieldStyle = TextFieldStyle::compact();
  m_amount = new TextField("Amount", fieldStyle, m_form);
  m_amount->setObjectName("paperWalletsAmount");
  m_amount->setInputFilter(InputFilter::groupedDecimal(18));
  m_amount->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  m_amount->setFixedWidth(170);
  m_maxButton = Button::flat(std::nullopt, "MAX", [](const AppColors&) { return AppColors::accent(); }, 11.5);
  m_maxButton->setObjectName("paperWalletsMax");
  m_maxButton->setTextPx(11.5, QFont::Bold);
  m_maxButton->setHeight(26);
  m_maxButton->setPaddingX(8);
  m_maxButton->setFocusPolicy(Qt::NoFocus);
  m_amount->addSuffix(m_maxButton);
  connect(m_maxButton, &QAbstractButton::clicked, this, [this] { _max(); });
  connect(m_amount->edit(), &QLineEdit::textEdited, this, [this] { clearCheck(); });
  connect(m_amount->edit(), &QLineEdit::returnPressed, this, [this] { _transfer(); });
  m_form->addItem(m_amount);

  m_move = Button::filled("Move", AppColors::accent(), 34, m_form);
  m_move->setObjectName("paperWalletsMove");
  m_move->setPaddingX(18);
  m_move->setTextPx(13);
  m_move->setSpinner(14);
  connect(m_move, &QAbstractButton::clicked, this, [this] { _transfer(); });
  m_form->addItem(m_move);

  m_avail = TextLabel::styled({}, 11.5, QFont::Normal, 0.45, m_form);
  m_avail->setObjectName("paperWalletsAvail");
  m_avail->setFixedHeight(34);
  m_form->addItem(m_avail);

  // The form's message sits under it at the form's width and wraps: the warning after a lost
  // answer is a sentence or two and must be read whole.
  m_formColumn = new QWidget(m_transferPanel);
  auto* formCol = new QVBoxLayout(m_formColumn);
  formCol->setContentsMargins(0, 0, 0, 0);
  formCol->setSpacing(8);
  m_form->setParent(m_formColumn);
  formCol->addWidget(m_form);
  m_errorRow = new QWidget(m_formColumn);
  auto* errorLay = new QHBoxLayout(m_errorRow);
  errorLay->setContentsMargins(0, 0, 0, 0);
  errorLay->setSpacing(5);
  errorLay->addWidget(new GlyphView(MI::error_outline, 15, [](const AppColors&) { return AppColors::down(); }, m_errorRow),
                      0, Qt::AlignTop);
  m_errorLabel = TextLabel::styled({}, 12, QFont::Normal, 1, m_errorRow, true);
  m_errorLabel->setColorFn([](const AppColors& c) { return c.downText(); });
  m_errorLabel->setObjectName("paperWalletsError");
  // As wide as the form above it, however long the text.
  QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Preferred);
  wrapping.setHeightForWidth(true);
  m_errorLabel->setSizePolicy(wrapping);
  errorLay->addWidget(m_errorLabel, 1);
  formCol->addWidget(m_errorRow);
  m_transferRow->addWidget(m_formColumn, 0);

  m_split = new QWidget(m_transferPanel);
  m_split->setObjectName("paperWalletsSplit");
  auto* splitCol = new QVBoxLayout(m_split);
  splitCol->setContentsMargins(0, 0, 0, 0);
  splitCol->setSpacing(10);
  m_splitEmpty = TextLabel::styled("No USDT in either wallet.", 12.5, QFont::Normal, 0.4, m_split);
  m_splitEmpty->setObjectName("paperWalletsSplitEmpty");
  splitCol->addWidget(m_splitEmpty);
  // Two entries (swatch, label, amount, share) that wrap onto two lines when the split is narrow.
  auto* legend = new WrapRow(14, m_split);
  m_legend = legend;
  const auto entry = [legend](QColor color, TextLabel** label, const QString& name) {
    auto* box = new QWidget(legend);
    auto* lay = new QHBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    lay->addWidget(new ColorDot(color, 10, box, 3));
    *label = new TextLabel({}, box);
    (*label)->setObjectName(name);
    (*label)->setFont(Fonts::ui(12));
    (*label)->setTextAlpha(0.7);
    lay->addWidget(*label);
    legend->addItem(box);
  };
  entry(AppColors::accent(), &m_spotLegend, "paperWalletsSpotLegend");
  entry(AppColors::accentLight(), &m_futuresLegend, "paperWalletsFuturesLegend");
  splitCol->addWidget(m_legend);
  m_bar = new SplitBar(m_split);
  splitCol->addWidget(m_bar);
  m_split->setMinimumWidth(200);
  m_transferRow->addWidget(m_split, 1, Qt::AlignVCenter);

  bodyCol->addWidget(m_transferPanel);
  m_pane = new LoadPane(
      m_body, [this] { doLoad(false, true); },
      {.margins = {16, 32, 16, 32},
       .icon = MI::error_outline,
       .prefix = "paperWalletsRead",
       .spinnerDiameter = 26,
       .spinnerStroke = 3,
       .staleLine = false},
      this);
  const LoadViews::StaleLine stale = LoadViews::staleLine(this, "paperWallets", [this] { _load(); });
  stale.text->setText(kStale);
  m_stale = stale.view;
  m_stale->hide();
  frame->addWidget(m_stale);
  frame->addWidget(m_pane);
}

void PaperWalletsCard::paintEvent(QPaintEvent*) {
  // The wallets are cards of their own; the spinner and the failure stand in one card.
  if (m_pane->showsContent()) return;
  QPainter p(this);
  SurfaceCard::paintCard(p, this, 14);
}

void PaperWalletsCard::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  relayout();
}

void PaperWalletsCard::relayout() {
  const auto walletsDir = width() >= kWalletsSideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (m_walletsRow->direction() != walletsDir) m_walletsRow->setDirection(walletsDir);
  // The panel's own width is the card's: it fills the card's column.
  const bool beside = width() >= kWalletsFormBeside;
  const auto transferDir = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (m_transferRow->direction() != transferDir) {
    m_transferRow->setDirection(transferDir);
    m_transferRow->setAlignment(m_formColumn, beside ? Qt::Alignment() : Qt::AlignLeft);
  }
}

void PaperWalletsCard::render() {
  // The figures shown are read ones only: a read that failed before any answered shows the failure
  // with Retry, never wallets at $0.00.
  const bool framed = !m_pane->showsContent();
  m_pane->show(m_paper.figures());
  m_stale->setVisible(m_paper.figures().isStale());
  if (framed != !m_pane->showsContent()) update();
  const PaperStats* stats = m_paper.figures().lastValue();
  if (!stats) return;
  // A figure the answer lacked shows a dash on its line; a total it belongs to adds the rest and
  // says it is partial.
  const double spotUsdt = stats->spotUsdt.value_or(0);
  const double futuresUsdt = stats->futuresUsdt.value_or(0);
  const double futuresMargin = stats->futuresMargin.value_or(0);

  // Spot wallet.
  const QList<ExchangeHolding> others = otherSpotAssets(m_holdings);
  QList<double> spotParts{spotUsdt};
  bool spotPartial = !stats->spotUsdt;
  for (const ExchangeHolding& h : others) {
    spotParts << h.valueUsd.value_or(0);
    spotPartial = spotPartial || !h.valueUsd;
  }
  m_spotTotal->setText(partialTotal(shownSum(spotParts), spotPartial));
  QList<WalletLine> spotLines{{"usdt", "USDT", PaperAccountState::money(stats->spotUsdt), true}};
  for (int i = 0; i < std::min<qsizetype>(5, others.size()); ++i) {
    const ExchangeHolding& h = others[i];
    spotLines << WalletLine{"asset:" + h.asset, isolatedRun(h.asset),
                            (h.total ? assetAmount(*h.total) : NumberText::kNoFigure) + "  \u00B7  " +
                                (h.valueUsd ? PaperAccountState::money(*h.valueUsd) : NumberText::kNoFigure)};
  }
  if (others.isEmpty()) spotLines << WalletLine{"none", "No assets held yet.", {}, false, true};
  if (others.size() > 5) spotLines << WalletLine{"more", moreText(int(others.size())), {}, false, true};
  showLines(m_spotLines, m_spotRows, m_spot, spotLines);

  // Futures wallet.
  m_futuresTotal->setText(
      partialTotal(shownSum({futuresUsdt, futuresMargin}), !stats->futuresUsdt || !stats->futuresMargin));
  QList<WalletLine> futuresLines{{"free", "Free margin", PaperAccountState::money(stats->futuresUsdt), true},
                                 {"posted", "Posted as margin", PaperAccountState::money(stats->futuresMargin)}};
  if (stats->futuresUsdt && stats->futuresMargin && futuresUsdt <= 0 && futuresMargin <= 0)
    futuresLines << WalletLine{"empty", QString::fromUtf8("Empty \u2014 move USDT across to trade futures."), {}, false, true};
  showLines(m_futuresLines, m_futuresRows, m_futures, futuresLines);

  // Transfer form.
  const QString arrow = QStringLiteral("  \u2192  ");
  m_direction->setLabel(m_toFutures ? "Spot" + arrow + "Futures" : "Futures" + arrow + "Spot");
  // A free balance the answer lacked offers nothing to move, and shows as a dash, not $0.00.
  const std::optional<double> read = sourceFree();
  const double free = read.value_or(0);
  m_maxButton->setEnabled(free > 0);
  if (m_maxLive != (free > 0)) {
    m_maxLive = free > 0;
    m_maxButton->setColorFn(free > 0 ? Button::ColorFn([](const AppColors&) { return AppColors::accent(); })
                                     : Button::ColorFn([](const AppColors& c) { return c.text(0.25); }));
  }
  // A focused Move that turns disabled would hand focus on (and scroll the page there); the
  // amount field keeps it instead.
  const bool busy = isBusy();
  if (busy && m_move->hasFocus()) m_amount->edit()->setFocus(Qt::OtherFocusReason);
  m_move->setEnabled(!busy);
  m_move->setBusy(busy);
  m_avail->setText("avail " + PaperAccountState::money(read));
  m_errorLabel->setText(m_error.value_or(QString()));
  m_errorRow->setVisible(m_error.has_value());
  // The form is laid out again when what it holds changed width, not on every reload.
  const QString formShape = m_direction->text() + '\n' + m_avail->text() + '\n' + QString::number(busy);
  if (formShape != m_formShape) {
    m_formShape = formShape;
    m_form->relayout();
  }

  // Split.
  // A split of figures the answer lacked would be made up: it is left out until they are read.
  const bool known = stats->spotUsdt && stats->futuresUsdt && stats->futuresMargin;
  const double futures = futuresUsdt + futuresMargin;
  const bool any = known && spotUsdt + futures > 0;
  m_splitEmpty->setVisible(known && !any);
  m_legend->setVisible(any);
  m_bar->setVisible(any);
  if (any) {
    const QPair<int, int> shares = splitShares(spotUsdt, futures);
    // The split is of the USDT alone, the part a transfer moves; the spot wallet's total above also
    // counts its coins.
    const QString spotLegend =
        "Spot USDT  " + PaperAccountState::money(spotUsdt) + "  " + QString::number(shares.first) + "%";
    const QString futuresLegend =
        "Futures USDT  " + PaperAccountState::money(futures) + "  " + QString::number(shares.second) + "%";
    m_bar->setWeights(splitWeights(spotUsdt, futures));
    if (spotLegend != m_spotLegend->text() || futuresLegend != m_futuresLegend->text()) {
      m_spotLegend->setText(spotLegend);
      m_futuresLegend->setText(futuresLegend);
      for (QWidget* item : m_legend->items()) item->adjustSize();
      m_legend->relayout();
    }
  }
  relayout();
}

void PaperWalletsCard::setError(std::optional<QString> error) {
  if (m_error == error) return;
  m_error = std::move(error);
  render();
}

void PaperWalletsCard::clearCheck() {
  // The warning that a transfer may have gone through stays until the balances show the result.
  if (m_outcomeUnknown) return;
  setError(std::nullopt);
}

void PaperWalletsCard::_flip() {
  m_toFutures = !m_toFutures;
  clearCheck();
  render();
}

void PaperWalletsCard::_max() {
  const double free = sourceFree().value_or(0);
  if (!(free > 0)) return;
  m_amount->setText(maxAmountText(free));
  clearCheck();
  render();
}

void PaperWalletsCard::_load() { doLoad(); }

bool PaperWalletsCard::isBusy() const { return m_writes->isBusy(); }

QCoro::Task<bool> PaperWalletsCard::doLoad(bool quiet, bool afresh) {
  QPointer<PaperWalletsCard> self(this);
  const bool read = co_await m_paper.load(
      this, [this] { render(); }, quiet, afresh);
  // The balances now show what became of a transfer that may have gone through.
  if (read && self && m_outcomeUnknown) {
    m_outcomeUnknown = false;
    setError(std::nullopt);
  }
  co_return read;
}

void PaperWalletsCard::_transfer() {
  if (isBusy()) return;
  const QString text = m_amount->text();
  m_outcomeUnknown = false;
  if (auto refused = transferError(text, sourceFree())) {
    m_error = refused;
    render();
    return;
  }
  m_error = m_writes->lineOnPress({});
  doTransfer(transferAmount(text).value_or(0), m_toFutures);
}

QCoro::Task<> PaperWalletsCard::doTransfer(double amount, bool toFutures) {
  using End = PaperAccountState::WriteEnd;
  QPointer<PaperWalletsCard> self(this);
  // A refused or failed transfer keeps the amount; a lost one keeps it too, for a second look.
  const auto settled = co_await PaperAccountState::settle(
      {this, m_writes, &m_error, [this] { render(); }, [this] { return doLoad(); }},
      [connection = m_paper.connectionId(), toFutures, amount] {
        return ExchangeService().paperTransfer(connection, toFutures, amount);
      },
      QStringLiteral("The transfer may have gone through. Check both balances before moving funds again."),
      [this, amount, toFutures](End landed) {
        if (landed != End::Done) return;
        m_amount->clear();
        AppToast::success("Moved " + PaperAccountState::money(amount) + " to " + (toFutures ? "futures" : "spot"));
      });
  if (!self || !settled) co_return;
  if (settled->end == End::Lost) {
    // The balances read while the card was held show the result: the warning goes with it.
    if (settled->figuresRead) setError(std::nullopt);
    else m_outcomeUnknown = true;
  }
  // Last: the host may rebuild its sections, this card among them.
  if ((settled->end == End::Done || settled->end == End::Lost) && m_onChanged) m_onChanged();
}
