/*
 * Shows a paper trading account's figures and resets the account. PaperAccountCard loads
 * PaperStats through m_paper, and render() redraws everything from that state, the WriteFlow and
 * m_error; it runs after loads and after each WriteFlow change. A reset goes from _confirmReset to
 * doReset, then through the WriteFlow's question about a reset that may already have gone through,
 * then _ResetConfirmDialog. Last comes PaperAccountState::settle, which sends the reset and
 * reloads through doLoad. m_reset stops a second reset from starting meanwhile, and the static
 * text helpers format figures for both render() and the dialog.
 */
#include "widgets/trading/paper_account_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "services/number_text.h"
#include "services/api_call.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/badge_heading.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/button.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "ui/tool_tip.h"

namespace {
// Padding around the card's content on the left, right and bottom.
constexpr int kPaperCardPad = 20;
// The reset dialog's width, which is also its maximum.
constexpr int kPaperDialogWidth = 380;

// A caption over a bold one-line value, on a faint tint.
class PaperStatCell : public FramedBox {
 public:
  // The value label is created inside and handed back through the pointer, so the card can fill it
  // in render(); its minimum width of 1 lets the grid shrink the cell below the text.
  PaperStatCell(const QString& caption, TextLabel** value, QWidget* parent)
      : FramedBox(10, [](const AppColors& c) { return c.text(0.025); }, parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 10, 14, 11);
    col->setSpacing(4);
    auto* cap = TextLabel::styled(caption, 11.5, QFont::Medium, 0.5, this);
    col->addWidget(cap);
    *value = new TextLabel({}, this);
    (*value)->setFont(Fonts::ui(16, QFont::Bold));
    (*value)->setMinimumWidth(1);
    col->addWidget(*value);
  }
};
}  // namespace

QString PaperAccountCard::signedPnl(std::optional<double> totalPnl) {
  // No figure gives the placeholder rather than a signed zero.
  if (!totalPnl) return NumberText::kNoFigure;
  // The sign comes from isGain and the amount from the absolute value, so a loss carries exactly
  // one minus.
  return (isGain(totalPnl) ? "+" : "-") + PaperAccountState::money(std::abs(*totalPnl));
}

QString PaperAccountCard::pnlNote(std::optional<double> startingUsd) {
  return "Equity against the " + PaperAccountState::money(startingUsd) + " start: fees and open positions count";
}

QString PaperAccountCard::returnText(std::optional<double> totalPnl, std::optional<double> percent) {
  if (!percent) return NumberText::kNoFigure;
  QString pct = QString::number(*percent, 'f', 2);
  // A percentage that rounds to zero has no sign of its own ("-0.00" would read "+-0.00%").
  if (pct == QLatin1String("-0.00")) pct = QStringLiteral("0.00");
  // A negative percentage brings its own minus; a "+" before it would read "+-1.00%".
  const bool plus = isGain(totalPnl) && !pct.startsWith(QLatin1Char('-'));
  // With a gain, 1.234 gives "+1.23%". A value of -1.234 gives "-1.23%" with no plus, and -0.004
  // gives "0.00%", or "+0.00%" when isGain holds.
  return (plus ? "+" : "") + pct + "%";
}

QString PaperAccountCard::resetCountText(qint64 count) {
  // A count of 0 or less gives an empty string, which render() turns into a hidden label; 3 gives
  // "reset 3×".
  if (count <= 0) return {};
  return "reset " + QString::number(count) + QChar(0x00D7);
}

PaperAccountCard::PaperAccountCard(const ExchangeConnection& connection, std::function<void()> onChanged,
                                   QWidget* parent)
    : SurfaceCard(parent, 14), m_onChanged(std::move(onChanged)), m_paper(connection, kLoadFailed) {
  setObjectName("paperAccountCard");
  m_writes = new WriteFlow(this);
  // Every WriteFlow change redraws, so the button's busy state and the error line follow the
  // write.
  connect(m_writes, &WriteFlow::changed, this, [this] { render(); });
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(kPaperCardPad, 18, kPaperCardPad, kPaperCardPad);
  col->setSpacing(0);

  const BadgeHeading heading = badgeHeading(new TintBadge(38, 11, AppColors::accent(), 0.14, MI::school, 20, this),
                                            "Paper account", 15.5, "simulated funds, live prices", 0.5, this);
  heading.subtitle->setObjectName("paperAccountSubtitle");
  heading.subtitle->setMinimumWidth(1);
  QHBoxLayout* header = heading.row;
  m_resetCount = TextLabel::styled({}, 11.5, QFont::Medium, 0.45, this);
  m_resetCount->setObjectName("paperAccountResetCount");
  header->addWidget(m_resetCount);
  m_resetButton = new Button("Reset", Button::Variant::Outlined, this);
  m_resetButton->setObjectName("paperAccountReset");
  setPlainToolTip(m_resetButton, "Reset account");
  m_resetButton->setIcon(MI::restart_alt);
  m_resetButton->setColor(AppColors::down());
  m_resetButton->setCompact(true);
  m_resetButton->setHeight(32);
  m_resetButton->setTextPx(12.5);
  // The button carries its own spinner, shown while isBusy() holds.
  m_resetButton->setSpinner(14);
  connect(m_resetButton, &QAbstractButton::clicked, this, [this] { _confirmReset(); });
  header->addWidget(m_resetButton);
  col->addLayout(header);

  // Nothing read yet and the read failed: say so, never an empty card that looks like no account.
  col->addSpacing(18);
  // The pane wraps the stats grid, and its retry reloads through _load.
  m_pane = new LoadPane(_statsGrid(), [this] { _load(); }, {.margins = {0, 0, 0, 0}, .prefix = "paperAccountRead", .staleLine = false}, this);
  const LoadViews::StaleLine stale = LoadViews::staleLine(this, "paperAccount", [this] { _load(); });
  // The stale line is built here but shown only by render() while the figures are stale; its retry
  // also loads again.
  stale.text->setText(kStale);
  m_stale = stale.view;
  col->addWidget(m_stale);
  col->addSpacing(6);
  col->addWidget(m_pane);

  m_errorLabel = ElidedLabel::styled(
      {}, 12.5, QFont::Normal, [](const AppColors&) { return AppColors::down(); }, this);
  m_errorLabel->setObjectName("paperAccountError");
  m_errorLabel->setMaxLines(3);
  col->addSpacing(10);
  col->addWidget(m_errorLabel);
  // render() runs first so the card shows its starting phase, and _load() runs last, once every
  // widget it redraws exists.
  render();
  _load();
}

void PaperAccountCard::refreshQuietly() {
  // A read still out answers for this return: another would outdate it, and a back end that hangs
  // would never be said.
  if (m_paper.figures().isReading()) return;
  const auto draw = [this] { render(); };
  m_paper.load(this, draw, true);
}

QWidget* PaperAccountCard::_statsGrid() {
  auto* grid = new QWidget(this);
  grid->setObjectName("paperAccountGrid");
  auto* lay = new QGridLayout(grid);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setHorizontalSpacing(10);
  lay->setVerticalSpacing(10);
  // Captions and object names pair by index with m_values: 0 equity, 1 P&L, 2 return, 3 fees.
  const char* captions[4] = {"Equity", "Total P&L", "Return", "Fees paid"};
  const char* names[4] = {"paperAccountEquity", "paperAccountPnl", "paperAccountReturn", "paperAccountFees"};
  for (int i = 0; i < 4; ++i) {
    auto* cell = new PaperStatCell(captions[i], &m_values[i], grid);
    m_values[i]->setObjectName(names[i]);
    if (i == 1) {
      // The whole account against its start, unlike the closed trades the history counts.
      m_pnlNote = TextLabel::styled({}, 10.5, QFont::Normal, 0.5, cell, true);
      m_pnlNote->setObjectName("paperAccountPnlNote");
      cell->layout()->addWidget(m_pnlNote);
    }
    // The note makes its row taller: every cell keeps its caption and value at the top.
    static_cast<QVBoxLayout*>(cell->layout())->addStretch(1);
    // The cells fill two per row: index 2 goes to row 1, column 0.
    lay->addWidget(cell, i / 2, i % 2);
  }
  // Equal stretch keeps both columns the same width.
  lay->setColumnStretch(0, 1);
  lay->setColumnStretch(1, 1);
  return grid;
}

void PaperAccountCard::render() {
  const PaperStats* stats = m_paper.figures().lastValue();
  // Before any figures are read, the count is cleared and hidden.
  m_resetCount->setText(stats ? resetCountText(stats->resetCount) : QString());
  m_resetCount->setVisible(!m_resetCount->text().isEmpty());
  // Turned off while focused, the button's focus waits in the card and comes back after (the kit's
  // button holds it so), never moving on to a control further down the page.
  const bool busy = isBusy();
  m_resetButton->setEnabled(!busy);
  m_resetButton->setBusy(busy);
  // A reload that is not quiet (after a reset) shows the spinner in place of the old figures.
  m_pane->showPhase(stats && !m_paper.isLoading(), m_paper.figures().isFailed(), m_paper.figures().error());
  m_stale->setVisible(m_paper.figures().isStale());
  // Without stats the cells keep the text they had, which before the first read is empty behind
  // the pane.
  if (stats) {
    const PaperStats& s = *stats;
    const bool gain = isGain(s.totalPnl);
    // P&L and return share one colour, chosen by isGain on the total P&L.
    const auto tone = [gain](const AppColors&) { return gain ? AppColors::up() : AppColors::down(); };
    m_values[0]->setText(PaperAccountState::money(s.equityUsd));
    m_values[0]->setTextAlpha(1.0);
    m_values[1]->setText(signedPnl(s.totalPnl));
    m_values[1]->setColorFn(tone);
    m_pnlNote->setText(pnlNote(s.startingUsd));
    m_values[2]->setText(returnText(s.totalPnl, s.totalPnlPercent));
    m_values[2]->setColorFn(tone);
    m_values[3]->setText(PaperAccountState::money(s.feesPaid));
    m_values[3]->setTextAlpha(1.0);
  }
  m_errorLabel->setText(m_error.value_or(QString()));
  // The error line shows whenever m_error holds a value, even an empty one.
  m_errorLabel->setVisible(m_error.has_value());
  // The note and the error line change the card's height, so the layout is asked to recompute.
  updateGeometry();
}

void PaperAccountCard::_load() { doLoad(); }

// A reset counts as busy from the moment it is sent until it settles, not while the dialog is
// open.
bool PaperAccountCard::isBusy() const { return m_writes->isBusy() || m_reset == ResetStep::Sent; }

// doLoad returns the load task so settle can await it; _load starts it without awaiting.
QCoro::Task<bool> PaperAccountCard::doLoad() {
  return m_paper.load(
      this, [this] { render(); }, false, true);
}

void PaperAccountCard::_confirmReset() {
  // A press while busy, or while a reset is already asking, is ignored, so at most one dialog is
  // open.
  if (isBusy() || m_reset != ResetStep::Idle) return;
  m_reset = ResetStep::Asking;
  doReset();
}

QCoro::Task<> PaperAccountCard::doReset() {
  using End = PaperAccountState::WriteEnd;
  // The card can be destroyed while a step is awaited, so self is checked after each co_await
  // before any member is touched.
  QPointer<PaperAccountCard> self(this);
  // A reset that may have gone through asks whether to send it again before "Reset?".
  if (const std::optional<QString> line = m_writes->lineOnPress({})) {
    m_error = line;
    render();
  }
  // A refusal here puts m_reset back to Idle so Reset can be pressed again.
  const bool again = co_await m_writes->askFirst({});
  if (!self) co_return;
  if (!again) {
    m_reset = ResetStep::Idle;
    co_return;
  }
  std::optional<bool> confirmed;
  try {
    // An exception from the dialog leaves confirmed empty, which the check below reads as a
    // refusal.
    confirmed = co_await showAppDialog<bool>(this, new _ResetConfirmDialog(m_paper.stats()));
  } catch (...) {
  }
  if (!self) co_return;
  if (!confirmed.value_or(false)) {
    m_reset = ResetStep::Idle;
    co_return;
  }
  // Sent makes isBusy true, so render() disables the button and shows its spinner during the send.
  m_reset = ResetStep::Sent;
  m_error = m_writes->lineOnPress({});
  // settle is given the card, the WriteFlow, the error slot, the redraw and the reload, along with
  // a call that sends the reset for this connection and the line shown when the outcome is
  // unknown. Its last argument toasts only when the reset ends as Done.
  const auto settled = co_await PaperAccountState::settle(
      {this, m_writes, &m_error, [this] { render(); }, [this] { return doLoad(); }},
      [connection = m_paper.connectionId()] { return ExchangeService().resetPaper(connection); },
      QStringLiteral("The reset may have gone through. Check the balance before resetting again."), [](End landed) {
        if (landed == End::Done) AppToast::success("Paper account reset");
      });
  if (!self) co_return;
  // m_reset goes back to Idle whatever the result, so render() re-enables the button.
  m_reset = ResetStep::Idle;
  render();
  // An empty result skips m_onChanged.
  if (!settled) co_return;
  // Last: the host may rebuild its sections, this card among them.
  if ((settled->end == End::Done || settled->end == End::Lost) && m_onChanged) m_onChanged();
}

// ---- _ResetConfirmDialog

QString _ResetConfirmDialog::explanation(const std::optional<PaperStats>& stats) {
  // A missing stats value, starting amount or P&L falls back to the general sentence below.
  const QString opening = QStringLiteral("Every open position will be closed and every order cancelled. ");
  // Without the figures to name, the sentence says what they stand for.
  if (!stats || !stats->startingUsd || !stats->totalPnl)
    return opening + "The balance goes back to the starting amount and the P&L history is cleared.";
  // With a start of 10000 the balance reads "$10000", with no decimals or digit grouping.
  return opening + "The balance goes back to $" + QString::number(*stats->startingUsd, 'f', 0) + ", and the " +
         PaperAccountCard::signedPnl(stats->totalPnl) +
         " this account has made is cleared from your record and the paper leaderboard.";
}

_ResetConfirmDialog::_ResetConfirmDialog(std::optional<PaperStats> stats, QWidget* parent)
    : DialogCard(kPaperDialogWidth, parent) {
  setObjectName("resetConfirmDialog");
  setMaximumWidth(kPaperDialogWidth);
  auto* col = column();
  auto* title = TextLabel::styled("Reset paper account?", 17, QFont::Bold, 1, this);
  col->addWidget(title);
  col->addSpacing(12);
  // The text is built from the stats passed in, as they stood when the dialog opened.
  auto* text = TextLabel::styled(explanation(stats), 13.5, QFont::Normal, 0.75, this, true);
  text->setObjectName("resetConfirmText");
  // Plain text keeps the figures from being read as markup, and with elision off the whole
  // sentence wraps.
  text->setTextFormat(Qt::PlainText);
  text->setElide(false);
  col->addWidget(text);
  col->addSpacing(10);
  auto* warning = TextLabel::styled("This cannot be undone.", 13.5, QFont::DemiBold, 1, this);
  col->addWidget(warning);
  col->addSpacing(20);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  auto* cancel = Button::dialogAction("Cancel", false, this);
  cancel->setObjectName("resetConfirmCancel");
  // Cancel yields false and Reset yields true, which is the bool doReset awaits from
  // showAppDialog.
  connect(cancel, &QAbstractButton::clicked, this, [this] { dismissOverlay(this, false); });
  actions->addWidget(cancel, 1);
  auto* reset = Button::dialogAction("Reset", true, this);
  reset->setColor(AppColors::down());
  reset->setObjectName("resetConfirmReset");
  reset->setRole(Button::Role::Danger);
  connect(reset, &QAbstractButton::clicked, this, [this] { closeOverlay(this, true); });
  actions->addWidget(reset, 1);
  col->addLayout(actions);
}
