#include "widgets/history/recap_history.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QVariantMap>

#include "material_icons.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/glyph_view.h"
#include "widgets/history/history_widgets.h"
#include "widgets/kit/button.h"

QCoro::Task<ReadPair<QList<PositionHistoryEntry>>> RecapHistory::load(QString connectionId) {
  try {
    ExchangeService service;
    ReadPair<QList<PositionHistoryEntry>> answer = co_await service.positionHistory(connectionId);
    if (!answer.first && !answer.second) answer.second = kNoAnswer;
    co_return answer;
  } catch (...) {
    co_return ApiCall::failed<QList<PositionHistoryEntry>>(kNoAnswer);
  }
}

QVariant RecapHistory::args(const QString& connectionId, const QString& label) {
  return QVariantMap{{"connectionId", connectionId}, {"label", label}};
}

QString RecapHistory::connectionIdOf(const QVariant& args) { return args.toMap().value("connectionId").toString(); }

QString RecapHistory::labelOf(const QVariant& args) { return args.toMap().value("label").toString(); }

RecapErrorView::RecapErrorView(const QString& error, std::function<void()> retry, QWidget* parent)
    : QWidget(parent), m_error(error) {
  setObjectName("recapError");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 24, 16, 24);
  column->setSpacing(10);
  column->setAlignment(Qt::AlignCenter);
  column->addWidget(new GlyphView(MI::error_outline, 36, 0.3, this), 0, Qt::AlignHCenter);
  auto* text = HistoryWidgets::text(error, 13, QFont::Normal, 0.65, this);
  text->setObjectName("recapErrorText");
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  column->addWidget(HistoryWidgets::retry("recapRetry", std::move(retry), this), 0, Qt::AlignHCenter);
}

RecapLoadPage::RecapLoadPage(const QString& connectionId, QWidget* parent)
    : Page(parent), m_connectionId(connectionId) {
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  m_body = new QVBoxLayout;
  m_body->setContentsMargins(0, 0, 0, 0);
  m_column->addLayout(m_body, 1);
}

void RecapLoadPage::_load() { doLoad(); }

QCoro::Task<> RecapLoadPage::doLoad() {
  m_loading = true;
  m_error.reset();
  render();
  QPointer<RecapLoadPage> self(this);
  const ReadPair<QList<PositionHistoryEntry>> answer = co_await RecapHistory::load(m_connectionId);
  if (!self) co_return;
  m_loading = false;
  if (answer.first) loaded(*answer.first);
  else m_error = answer.second.value_or(RecapHistory::kNoAnswer);
  render();
}

QWidget* RecapLoadPage::buildFailure(const QString& error) {
  return new RecapErrorView(error, [this] { _load(); }, this);
}

void RecapLoadPage::render() {
  if (m_content) m_content->deleteLater();
  if (m_loading) {
    m_content = new QWidget(this);
    auto* l = new QVBoxLayout(m_content);
    l->addWidget(new Spinner(m_content), 0, Qt::AlignCenter);
  } else if (m_error) {
    m_content = buildFailure(*m_error);
  } else {
    m_content = buildContent();
  }
  m_body->addWidget(m_content, 1);
}
