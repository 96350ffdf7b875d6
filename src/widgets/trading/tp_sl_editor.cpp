#include "widgets/trading/tp_sl_editor.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "services/api_call.h"
#include "services/number_text.h"
#include "ui/server_text.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "widgets/charts/tp_sl_gauge.h"

namespace {
const QString kTpSlFailed = QStringLiteral("Could not update TP/SL.");
// A request that got no answer at all: the order tickets' wording for the same failure.
const QString kTpSlConnectionError = QStringLiteral("Connection error.");
const QString kTpSlMayHaveSaved =
    QStringLiteral("TP/SL may have been updated. Check the position before saving again.");
const QString kTpNotAPrice = QStringLiteral("Enter a valid take-profit price.");
const QString kSlNotAPrice = QStringLiteral("Enter a valid stop-loss price.");
}  // namespace

QCoro::Task<bool> showTpSlEditor(QWidget* context, const QString& connectionId, const ExchangePosition& position) {
  OverlayOptions options;
  options.barrierColor = Qt::black;
  options.barrierAlpha = TpSlEditor::kBarrierAlpha;
  auto* editor = new TpSlEditor(connectionId, position);
  const std::shared_ptr<const bool> mayHaveChanged = editor->mayHaveChanged();
  const std::optional<bool> saved = co_await showAppDialog<bool>(context, editor, options);
  co_return saved.value_or(false) || *mayHaveChanged;
}

TpSlEditor::TpSlEditor(QString connectionId, ExchangePosition position, QWidget* parent)
    : SurfaceCard(parent, 16), m_connectionId(std::move(connectionId)), m_position(std::move(position)) {
  setObjectName("tpSlEditor");
  setMaximumWidth(kMaxWidth);
  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, &TpSlEditor::render);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(22, 20, 22, 18);
  lay->setSpacing(0);

  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  titleRow->addWidget(new GlyphView(MI::track_changes, 20, [](const AppColors&) { return AppColors::accent(); }, this));
  auto* title =
      ElidedLabel::styled("TP / SL · " + isolatedRun(QString(m_position.symbol).remove("USDT")), 16, QFont::Bold, {}, this);
  title->setObjectName("tpSlTitle");
  titleRow->addWidget(title, 1);
  auto* side = Chip::side(m_position.isLong(), this);
  side->setObjectName("tpSlSide");
  titleRow->addWidget(side);
  lay->addLayout(titleRow);
  lay->addSpacing(6);

  // A mark price not read is no current price: the entry the checks fall back on shows as the entry.
  const QString mark = m_position.markPrice > 0 ? _trim(*m_position.markPrice) : NumberText::kNoFigure;
  auto* current = ElidedLabel::styled(
      "Current price " + mark + " · entry " +
          (m_position.entryPrice ? _trim(*m_position.entryPrice) : NumberText::kNoFigure),
      12, QFont::Normal, [](const AppColors& c) { return c.text(0.55); }, this);
  current->setObjectName("tpSlCurrent");
  lay->addWidget(current);
  lay->addSpacing(16);

  m_tp = _field("Take profit", AppColors::up(), m_position.tp);
  m_tp->setObjectName("tpSlTakeProfit");
  lay->addWidget(m_tp);
  lay->addSpacing(12);
  m_sl = _field("Stop loss", AppColors::down(), m_position.sl);
  m_sl->setObjectName("tpSlStopLoss");
  lay->addWidget(m_sl);
  lay->addSpacing(8);

  // The fields open on the levels the position has: Enter sends them only once one was changed, so
  // a first Enter cannot replace protective orders with the same levels.
  // Unchanged, Enter still says what is missing (an empty form) and sends nothing.
  saveOnEnterOnceChanged({m_tp, m_sl}, this, [this] { _save(); }, [this] {
    if (!isBusy()) checked();
  });

  const FormFoot foot = addFormFoot(lay, this, "tpSl", "Save", "tpSlSave", [this] { _save(); });
  m_errorLabel = foot.error;
  m_cancel = foot.cancel;
  m_save = foot.action;
  m_save->setSpinner(16);
  lay->addWidget(new CheckAgainRow(m_writes, writeItem(), this));
  // Levels held by a lost answer, told by a check: set, the editor closes as after an answer.
  m_writes->closeCardWhenTold(
      this,
      m_error, [this] { render(); },
      [this] { return writeItem(); });
  // Opened again on levels still held: it says so from the start.
  if (m_writes->held(writeItem())) m_error = m_writes->heldText(writeItem());
  render();
  m_tp->focusSoon();
}

QSize TpSlEditor::sizeHint() const { return {kMaxWidth, SurfaceCard::sizeHint().height()}; }

TextField* TpSlEditor::_field(const QString& caption, QColor color, double price) {
  TextFieldStyle style = TextFieldStyle::form();
  style.focusColor = color;
  auto* field = new TextField("Price (leave empty to skip)", style, this);
  // The caption in the field's own colour, inside the field so it moves and hides with it.
  auto* label = fieldCaption(caption.toUpper(), field);
  label->setColorFn([color](const AppColors&) { return color; });
  auto* column = static_cast<QVBoxLayout*>(field->layout());
  column->insertSpacing(0, 6);
  column->insertWidget(0, label);
  field->setPrefix("$ ");
  field->setInputFilter(InputFilter::chars("0123456789.,"));
  field->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  field->setText(_init(price));
  return field;
}

QString TpSlEditor::_trim(double price) { return tpSlPriceDigits(price); }

QString TpSlEditor::_init(double price) { return price > 0 ? _trim(price) : QString(); }

double TpSlEditor::_ref(const ExchangePosition& position) {
  return position.markPrice > 0 ? *position.markPrice : position.entryPrice.value_or(0);
}

std::optional<double> TpSlEditor::_parse(const QString& text) { return NumberText::readGrouped(text); }

std::optional<QString> TpSlEditor::_unreadable(const QString& text, bool takeProfit) {
  const QString t = text.trimmed();
  if (t.isEmpty() || _parse(t)) return std::nullopt;
  if (!NumberText::withoutThousands(t)) return NumberText::kCommaNotThousands;
  return takeProfit ? kTpNotAPrice : kSlNotAPrice;
}

std::optional<QString> TpSlEditor::_validate(const ExchangePosition& position, std::optional<double> tp,
                                             std::optional<double> sl) {
  const double ref = _ref(position);
  const bool isLong = position.isLong();
  const bool hasTp = tp && *tp > 0, hasSl = sl && *sl > 0;
  // Neither a mark nor an entry price read: there is no price to hold the levels against (a 0 would
  // refuse every stop of a long), so the exchange judges them.
  if (ref > 0 && hasTp) {
    if (isLong && *tp <= ref) return QStringLiteral("Take-profit must be above the price for a long.");
    if (!isLong && *tp >= ref) return QStringLiteral("Take-profit must be below the price for a short.");
  }
  if (ref > 0 && hasSl) {
    if (isLong && *sl >= ref) return QStringLiteral("Stop-loss must be below the price for a long.");
    if (!isLong && *sl <= ref) return QStringLiteral("Stop-loss must be above the price for a short.");
  }
  if (!hasTp && !hasSl) return QStringLiteral("Enter a take-profit or a stop-loss.");
  return std::nullopt;
}

bool TpSlEditor::samePrice(double read, double sent, int decimals) {
  if (read == sent) return true;
  const double scale = std::pow(10.0, std::clamp(decimals, 0, 12));
  const double r = read * scale, s = sent * scale;
  // Far below a tick: what is left of a decimal fraction written in binary.
  constexpr double kNoise = 1e-6;
  if (std::abs(r - std::round(r)) > kNoise) return false;  // not on a tick: not the exchange's rounding
  return std::abs(r - std::floor(s + kNoise)) <= kNoise || std::abs(r - std::ceil(s - kNoise)) <= kNoise;
}

QCoro::Task<std::optional<bool>> TpSlEditor::_landed(QString connectionId, ExchangePosition position,
                                                     std::optional<double> tp, std::optional<double> sl) {
  ExchangeService service;
  const ReadPair<ExchangePositions> now = co_await service.positions(connectionId);
  if (!now.first) co_return std::nullopt;
  const ExchangePosition* found = nullptr;
  for (const ExchangePosition& p : now.first->positions)
    if (p.id == position.id) found = &p;
  // The position is gone (closed meanwhile): its prices were not set on it.
  if (!found) co_return false;
  if (found->tp == tp.value_or(0) && found->sl == sl.value_or(0)) co_return true;
  // Prices read back otherwise may be the ones sent, put on the market's tick.
  const double readTp = found->tp, readSl = found->sl;
  const ReadPair<JsonRead::Rows<Market>> markets = co_await service.markets(connectionId);
  if (!markets.first) co_return std::nullopt;
  for (const Market& m : *markets.first)
    if (m.symbol == position.symbol)
      co_return samePrice(readTp, tp.value_or(0), m.pricePrecision) &&
          samePrice(readSl, sl.value_or(0), m.pricePrecision);
  // The market is not listed (or among those the list could not read): its tick is not known.
  co_return std::nullopt;
}

bool TpSlEditor::isBusy() const { return m_writes->isBusy(); }

void TpSlEditor::render() {
  m_errorLabel->setText(errorText());
  m_errorLabel->setVisible(m_error.has_value());
  const bool busy = isBusy();
  m_cancel->setEnabled(!busy);
  m_save->setEnabled(!busy);
  m_save->setBusy(busy);
}

void TpSlEditor::_save() {
  // Enter in a field reaches here too; a save already on its way is the only one.
  if (isBusy()) return;
  if (const auto prices = checked()) doSave(prices->first, prices->second);
}

std::optional<std::pair<std::optional<double>, std::optional<double>>> TpSlEditor::checked() {
  // A price that reads as none ("1.2.3", ".", "1,5") is refused and its field marked: sent as "no
  // level", the other price would go alone and the order the user meant to set would be dropped.
  // Only an empty field means no level. The line is the form's own, below the buttons, so Save
  // stays where it was pressed.
  std::optional<QString> unreadable;
  for (const auto& [field, takeProfit] : {std::pair{m_tp, true}, std::pair{m_sl, false}}) {
    const std::optional<QString> line = _unreadable(field->text(), takeProfit);
    field->setWarned(line.has_value());
    if (!unreadable) unreadable = line;
  }
  if (unreadable) {
    m_error = unreadable;
    render();
    return std::nullopt;
  }
  const std::optional<double> tp = _parse(m_tp->text());
  const std::optional<double> sl = _parse(m_sl->text());
  if (const auto refusal = _validate(m_position, tp, sl)) {
    m_error = refusal;
    render();
    return std::nullopt;
  }
  m_error = m_writes->lineOnPress(writeItem());
  render();
  return std::pair(tp, sl);
}

QCoro::Task<> TpSlEditor::doSave(std::optional<double> tp, std::optional<double> sl) {
  QPointer<TpSlEditor> self(this);
  WriteFlow::Write<TpSlResult> w;
  w.item = writeItem();
  w.send = [connection = m_connectionId, p = m_position, tp, sl] {
    return ExchangeService().setPositionTpSl(connection, p.id, sl, tp, p.symbol);
  };
  // The prices may have been set: the positions read back tell.
  w.landed = [connection = m_connectionId, p = m_position, tp, sl] { return _landed(connection, p, tp, sl); };
  w.texts = {
      .done = QStringLiteral("TP/SL updated — syncing…"),
      .refused = kTpSlFailed,
      .unknown = kTpSlMayHaveSaved,
      .notLanded = kTpSlFailed,
      .unreachable = kTpSlConnectionError,
  };
  w.tell = WriteFlow::Tell::Caller;
  std::optional<WriteFlow::Ended<TpSlResult>> ended;
  try {
    ended = co_await m_writes->run(std::move(w));
  } catch (...) {
  }
  // Closed meanwhile with every overlay (its entry is hidden at once, deleted a little later): the
  // answer is neither shown nor reported.
  if (!self || !ended || !isVisible()) co_return;
  if (ended->done()) {
    AppToast::success(ended->text);
    closeOverlay(this, true);
    co_return;
  }
  // The prices may be set: however the editor closes now, the overview reads the position again.
  if (ended->outcome == WriteFlow::Outcome::Unknown) *m_mayHaveChanged = true;
  m_error = ended->text;
  render();
}
