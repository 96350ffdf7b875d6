/*
 * Loads a connection's position history for the recap pages and provides the small helpers they
 * share: the page argument map, its readers and the note about left-out trades. RecapLoadPage runs
 * each load with a generation so a late answer is ignored. On success it lets the subclass keep
 * the history through loaded(), then swaps in a new short note and new figures from
 * buildContent(). render() passes the load state to the pane, which shows the spinner, the failure
 * or the body.
 */
#include "widgets/history/recap_history.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QVariantMap>

#include "material_icons.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/load_views.h"
#include "widgets/history/history_widgets.h"
#include "widgets/history/trade_recap.h"
#include "widgets/kit/button.h"

QCoro::Task<ReadPair<JsonRead::Rows<PositionHistoryEntry>>> RecapHistory::load(QString connectionId) {
  try {
    ExchangeService service;
    ReadPair<JsonRead::Rows<PositionHistoryEntry>> answer = co_await service.positionHistory(connectionId);
    // An answer with neither a value nor an error still gets a message, so callers always have one
    // of the two.
    if (!answer.first && !answer.second) answer.second = kNoAnswer;
    co_return answer;
  } catch (...) {
    // An exception becomes the same failed pair, which is how load() never throws.
    co_return ApiCall::failed<JsonRead::Rows<PositionHistoryEntry>>(kNoAnswer);
  }
}

QVariant RecapHistory::args(const QString& connectionId, const QString& label) {
  // connectionIdOf() and labelOf() read these two keys back; a missing key reads as an empty
  // string.
  return QVariantMap{{"connectionId", connectionId}, {"label", label}};
}

QString RecapHistory::shortNote(int count, int leftOut) {
  QStringList lines;
  // Exactly one trade takes the singular sentence; zero or less adds nothing.
  if (count == 1)
    lines << QStringLiteral("1 trade came without all its figures and is left out of the totals it lacks.");
  else if (count > 1)
    lines << QString::number(count) +
                 " trades came without all their figures and are left out of the totals they lack.";
  // Trades that could not be read at all are in no figure here.
  if (leftOut > 0) lines << LoadViews::leftOutText(leftOut, QStringLiteral("trade"), QStringLiteral("trades"));
  // With count 3 and leftOut 2 the two sentences join with a space; with both zero the result is
  // empty and no line is shown.
  return lines.join(' ');
}

QString RecapHistory::connectionIdOf(const QVariant& args) { return args.toMap().value("connectionId").toString(); }

QString RecapHistory::labelOf(const QVariant& args) { return args.toMap().value("label").toString(); }

RecapLoadPage::RecapLoadPage(const QString& connectionId, QWidget* parent)
    : Page(parent), m_connectionId(connectionId) {
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  auto* holder = new QWidget(this);
  m_body = new QVBoxLayout(holder);
  m_body->setContentsMargins(0, 0, 0, 0);
  // Retry calls _load(), which starts a fresh doLoad().
  m_pane = new LoadPane(holder, [this] { _load(); }, {{16, 120, 16, 24}, MI::error_outline, "recap"}, this);
  m_column->addWidget(m_pane, 1);
}

void RecapLoadPage::_load() { doLoad(); }

QCoro::Task<> RecapLoadPage::doLoad() {
  // The previous history is dropped and a new generation begun, so a reload shows the spinner
  // rather than old figures.
  m_history.forget();
  const int generation = m_history.begin();
  render();
  QPointer<RecapLoadPage> self(this);
  const ReadPair<JsonRead::Rows<PositionHistoryEntry>> answer = co_await RecapHistory::load(m_connectionId);
  // An answer from a page that closed, or from a load that was superseded, is dropped.
  if (!self || !m_history.isCurrent(generation)) co_return;
  if (answer.first) {
    m_history.succeed(*answer.first);
    // loaded() runs before buildContent(), which builds from what loaded() kept.
    loaded(*answer.first);
    // The figures of a load before go at once, so the two never stand together.
    if (m_content) dropLater(m_body, m_content);
    if (m_short) dropLater(m_body, m_short);
    m_short = nullptr;
    // The count of trades without all their figures comes from the recap itself, and the count of
    // unreadable ones from the answer.
    if (const QString note = RecapHistory::shortNote(TradeRecap::from(*answer.first).unread, answer.first->leftOut);
        !note.isEmpty()) {
      auto* line = TextLabel::styled(note, 12, QFont::Normal, 0.45, m_body->parentWidget());
      line->setObjectName("recapShort");
      line->setWordWrap(true);
      line->setContentsMargins(16, 8, 16, 0);
      m_short = line;
      m_body->addWidget(m_short);
    }
    m_content = buildContent();
    m_body->addWidget(m_content, 1);
  } else {
    // On failure the old figures are not removed here; the pane shows the failure.
    m_history.fail(answer.second.value_or(RecapHistory::kNoAnswer));
  }
  render();
}

void RecapLoadPage::render() { m_pane->show(m_history); }
