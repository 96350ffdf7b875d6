#include "widgets/social/copy_trader_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "services/api_call.h"
#include "services/number_text.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/pressable.h"
#include "ui/text_label.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/kit/input_filter.h"
#include "widgets/kit/text_field.h"
#include "ui/server_text.h"
#include "widgets/common/write_flow.h"

const QString CopyTraderDialog::kMayHaveStarted = QStringLiteral(
    "Copying may have started. Check Copy trading in Settings before starting again.");
const QString CopyTraderDialog::kChooseAccount = QStringLiteral("Choose which account should place the trades.");
const QString CopyTraderDialog::kEnterMaximum = QStringLiteral("Enter a maximum per trade.");

namespace {
constexpr int kCopyDialogWidth = 460;
constexpr int kTileHeight = 58;
const QString kDefaultAmount = QStringLiteral("1000");

// Small letter-spaced capitals over a part of the form.
TextLabel* copySectionLabel(const QString& text, QWidget* parent) { return fieldCaption(text, parent, 1.0, 0.6); }

// The notice shown when no connection can place copied trades.
class NoAccountNotice : public QWidget {
 public:
  explicit NoAccountNotice(QWidget* parent) : QWidget(parent) {
    setObjectName("copyNoAccount");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->addWidget(new GlyphView(MI::info_outline, 20, [](const AppColors&) { return AppColors::accent(); }, this), 0,
                   Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(TextLabel::styled("No account can place these trades", 14, QFont::DemiBold, 1, this, true));
    texts->addWidget(TextLabel::styled("Copying mirrors futures positions, so it needs a connected exchange with a "
                                       "futures account. Connect one, then come back.",
                                       13, QFont::Normal, 0.7, this, true));
    row->addLayout(texts, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintCard(p, rect(), 12, AppColors::withAlpha(AppColors::accent(), 0.08), AppColors::withAlpha(AppColors::accent(), 0.3));
  }
};
}  // namespace

// One eligible connection: a radio mark, the label in bold over the key's last characters, the
// exchange at the right.
class CopyTraderDialog::ConnectionTile : public Pressable {
 public:
  ConnectionTile(CopyConnection c, QWidget* parent)
      : Pressable(parent), m_connection(std::move(c)), m_exchange(isolatedRun(m_connection.exchange)),
        m_label(isolatedRun(m_connection.label)), m_hint(isolatedRun(m_connection.apiKeyHint)) {
    setObjectName("copyConnection_" + m_connection.id);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_label.isEmpty() ? m_exchange : m_label);
  }
  const CopyConnection& connection() const { return m_connection; }
  void setSelected(bool on) {
    m_selected = on;
    update();
  }
  bool isSelected() const { return m_selected; }
  QSize sizeHint() const override { return {300, kTileHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    const double border = m_selected ? 2.0 : 1.0;
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(m_selected ? AppColors::accent() : c.text(0.12), border));
    p.setBrush(m_selected ? AppColors::withAlpha(AppColors::accent(), 0.06) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 12, 12);
    paintHighlight(p, c, 12);
    if (!isEnabled()) p.setOpacity(0.5);

    const QRectF mark(14, (height() - 22) / 2.0, 22, 22);
    Icons::paint(p, mark, m_selected ? MI::radio_button_checked : MI::radio_button_unchecked,
                 m_selected ? AppColors::accent() : c.text(0.4), 22);

    const QString& exchange = m_exchange;
    p.setFont(Fonts::ui(12));
    const int exchangeWidth = p.fontMetrics().horizontalAdvance(exchange);
    const double right = width() - 14.0;
    p.setPen(c.secondaryText(0.6));
    p.drawText(QRectF(right - exchangeWidth, 0, exchangeWidth, height()), Qt::AlignVCenter | Qt::AlignRight, exchange);

    const double left = mark.right() + 12;
    const double textWidth = std::max(0.0, right - exchangeWidth - 12 - left);
    const bool hasHint = !m_connection.apiKeyHint.isEmpty();
    const QFont bold = Fonts::ui(14, QFont::DemiBold);
    p.setFont(bold);
    p.setPen(c.text());
    const QFontMetrics bm(bold);
    const double labelTop = hasHint ? height() / 2.0 - bm.height() : (height() - bm.height()) / 2.0;
    p.drawText(QRectF(left, labelTop, textWidth, bm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(m_label, bm, int(textWidth)));
    if (hasHint) {
      // The key's hint is compared with the exchange's: drawn as held.
      const QFont small = Fonts::mono(12);
      p.setFont(small);
      p.setPen(c.secondaryText(0.6));
      const QFontMetrics sm(small);
      p.drawText(QRectF(left, height() / 2.0 + 1, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 TextLines::elided(QStringLiteral("••••") + m_hint, sm, int(textWidth)));
    }
  }

 private:
  CopyConnection m_connection;
  // The server's texts as drawn: cleaned once, painted often.
  QString m_exchange;
  QString m_label;
  QString m_hint;
  bool m_selected = false;
};

InputFilter CopyTraderDialog::amountFilter() { return InputFilter::groupedDecimal(18); }

double CopyTraderDialog::_amount(const QString& text) {
  // Only what the field lets through counts: an exponent ("1e3") or a sign would be a number the
  // user never saw written. Thousands separators go; a "," that separates none reads as no amount.
  const QString t = text.trimmed();
  if (amountFilter().apply(t) != t) return 0.0;
  const std::optional<QString> plain = NumberText::withoutThousands(t);
  if (!plain) return 0.0;
  bool ok = false;
  const double v = plain->toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

std::optional<QString> CopyTraderDialog::_check(const std::optional<QString>& selectedId, const QString& amountText) {
  if (!selectedId) return kChooseAccount;
  if (!NumberText::withoutThousands(amountText.trimmed())) return NumberText::kCommaNotThousands;
  if (!(_amount(amountText) > 0)) return kEnterMaximum;
  return std::nullopt;
}

CopyTraderDialog::CopyTraderDialog(QString username, QWidget* parent)
    : AccountDialog(kCopyDialogWidth, parent), m_username(std::move(username)) {
  setObjectName("copyTraderDialog");
  m_writes = new WriteFlow(this);
  m_writes->checksWhenRead(m_connections);
  connect(m_writes, &WriteFlow::changed, this, &CopyTraderDialog::render);
  QVBoxLayout* col = column();
  col->setSpacing(14);
  auto* title = TextLabel::server("Copy @" + isolatedRun(m_username), 18, QFont::Bold, 1, this);
  title->setObjectName("dialogTitle");
  col->addWidget(title);
  col->addWidget(TextLabel::styled(
      "When they open a futures position, one opens on your account too. When they close it, yours closes.", 13.5,
      QFont::Normal, 0.7, this, true));

  auto* body = new QWidget(this);
  auto* bodyCol = new QVBoxLayout(body);
  bodyCol->setContentsMargins(0, 0, 0, 0);
  bodyCol->setSpacing(14);
  m_notice = new NoAccountNotice(body);
  bodyCol->addWidget(m_notice);

  m_form = new QWidget(body);
  auto* form = new QVBoxLayout(m_form);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(10);
  form->addWidget(copySectionLabel("WHICH ACCOUNT PLACES THE TRADES", m_form));
  m_tiles = new QVBoxLayout;
  m_tiles->setSpacing(8);
  form->addLayout(m_tiles);
  m_leftOut = LoadViews::leftOutLine(m_form, "copyConnections");
  form->addWidget(m_leftOut.view);
  form->addSpacing(4);
  form->addWidget(copySectionLabel("MOST TO USE ON ONE TRADE (USD)", m_form));
  m_amount = new TextField(kDefaultAmount, TextFieldStyle::dialog(), m_form);
  m_amount->setObjectName("copyAmount");
  m_amount->setText(kDefaultAmount);
  m_amount->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  m_amount->setInputFilter(amountFilter());
  form->addWidget(m_amount);
  form->addWidget(TextLabel::styled("Your size is scaled to your balance, so you take the same share of your account "
                                    "as they do of theirs. This caps it.",
                                    12, QFont::Normal, 0.6, m_form, true));
  m_consentRow = new CheckRow("I understand Tavlen will place real orders on my account, and that my entry and exit "
                              "prices will differ from theirs.",
                              m_form, CheckRow::Lines::Wrap);
  m_consentRow->setObjectName("copyConsent");
  connect(m_consentRow, &QAbstractButton::toggled, this, [this](bool on) { _setConsent(on); });
  form->addWidget(m_consentRow);
  bodyCol->addWidget(m_form);
  m_pane = new LoadPane(body, [this] { detachTask(this, [](CopyTraderDialog* d) { return d->_load(); }); },
                        {{0, 4, 0, 4}, std::nullopt, "copyConnections", 22, 2.5}, this);
  col->addWidget(m_pane);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  m_cancel = new Button("Cancel", Button::Variant::Text, this);
  m_cancel->setObjectName("copyCancel");
  connect(m_cancel, &QAbstractButton::clicked, this, [this] { dismissOverlay(this, false); });
  buttons->addWidget(m_cancel);
  m_startButton = Button::dialogAction("Start copying", true, this);
  m_startButton->setObjectName("copyStart");
  connect(m_startButton, &QAbstractButton::clicked, this,
          [this] { detachTask(this, [](CopyTraderDialog* d) { return d->_start(); }); });
  buttons->addWidget(m_startButton);
  col->addLayout(buttons);

  // A check of the form or a refusal shows here until the next press checks again or sends: below
  // the buttons, with a held start's way to check again, so Start copying never moves when they show.
  m_errorLabel = TextLabel::styled(QString(), 13, QFont::Normal, 1, this, true);
  m_errorLabel->setObjectName("copyError");
  m_errorLabel->setColorFn([](const AppColors& c) { return c.downText(); });
  col->addWidget(m_errorLabel);
  col->addWidget(new CheckAgainRow(m_writes, m_username, this));
  // A held start told by a check: it began, so the dialog closes as after an answer.
  m_writes->closeCardWhenTold(
      this,
      m_error, [this] { render(); },
      [this] { return m_username; });
  if (m_writes->held(m_username)) m_error = m_writes->heldText(m_username);

  render();
  detachTask(this, [](CopyTraderDialog* d) { return d->_load(); });
}

QCoro::Task<> CopyTraderDialog::_load() {
  QPointer<CopyTraderDialog> self(this);
  // Both at once: the copies so far are what a start whose answer is lost is checked against.
  QCoro::Task<std::optional<JsonRead::Rows<CopyConnection>>> connections = m_service.eligibleConnections();
  QCoro::Task<std::optional<JsonRead::Rows<CopySubscription>>> before = m_service.mine();
  const int generation = m_connections.begin();
  render();
  const std::optional<JsonRead::Rows<CopyConnection>> list = co_await std::move(connections);
  const std::optional<JsonRead::Rows<CopySubscription>> subs = co_await std::move(before);
  if (!self || !m_connections.isCurrent(generation)) co_return;
  if (!list) {
    m_connections.fail(kConnectionsFailed);
    render();
    co_return;
  }
  m_connections.succeed(*list);
  // The one account is chosen for the user only when it is the only one: with accounts left out, the
  // user picks.
  if (list->size() == 1 && list->whole()) m_selectedId = list->first().id;
  // Copies left out of the list then could be read later and taken for the one started here.
  if (subs && subs->whole()) {
    m_before = QSet<QString>{};
    for (const CopySubscription& s : *subs) m_before->insert(s.id);
  }
  buildTiles();
  render();
}

void CopyTraderDialog::buildTiles() {
  if (!m_connections.value()) return;
  for (const CopyConnection& c : *m_connections.value()) {
    auto* tile = new ConnectionTile(c, m_form);
    connect(tile, &QAbstractButton::clicked, this, [this, id = c.id] { _select(id); });
    m_tiles->addWidget(tile);
    m_tileList.append(tile);
  }
}

void CopyTraderDialog::_select(const QString& id) {
  if (isBusy()) return;
  m_selectedId = id;
  render();
}

void CopyTraderDialog::_setConsent(bool on) {
  if (!isBusy()) m_consent = on;
  render();
}

bool CopyTraderDialog::isBusy() const { return m_writes->isBusy(); }

QCoro::Task<std::optional<bool>> CopyTraderDialog::_started(QString leader, QString connectionId, double maxPerTradeUsd,
                                                            std::optional<QSet<QString>> before) {
  // Without the copies from before, an older copy of this leader could be taken for the new one.
  if (!before) co_return std::nullopt;
  const std::optional<JsonRead::Rows<CopySubscription>> after = co_await CopyTradingService().mine();
  if (!after) co_return std::nullopt;
  for (const CopySubscription& s : *after)
    if (!before->contains(s.id) && s.leaderUsername == leader && s.connectionId == connectionId &&
        s.maxPerTradeUsd == maxPerTradeUsd)
      co_return true;
  // Not there, or not told apart (a copy read back without its leader or account): the start may
  // still have gone through.
  co_return std::nullopt;
}

QCoro::Task<> CopyTraderDialog::_start() {
  if (isBusy() || isLoading()) co_return;
  if (const auto stop = _check(m_selectedId, m_amount->text())) {
    m_error = stop;
    render();
    co_return;
  }
  QPointer<CopyTraderDialog> self(this);
  // A start held with its outcome unknown holds this leader's dialog only.
  m_error = m_writes->lineOnPress(m_username);
  const double amount = _amount(m_amount->text());
  WriteFlow::Write<std::optional<QString>> w;
  w.item = m_username;
  w.send = [leader = m_username, id = *m_selectedId, amount] { return CopyTradingService().start(leader, id, amount); };
  // The copies read again: only a copy that was not there before, of this leader on this account
  // with this amount, is the one started here.
  w.landed = [leader = m_username, id = *m_selectedId, amount, before = m_before] {
    return _started(leader, id, amount, before);
  };
  w.texts = {.unknown = kMayHaveStarted};
  // While it runs the dialog cannot be dismissed: a start moves real money.
  const auto ended = co_await m_writes->runClosingOnDone(std::move(w));
  if (!self || !ended) co_return;
  m_error = ended->text;
  render();
}

void CopyTraderDialog::render() {
  const bool none = noAccount();
  m_notice->setVisible(none);
  // Without connections the form stays folded, so the spinner and the failure keep their own height.
  m_form->setVisible(m_connections.hasValue() && !none);
  m_pane->show(m_connections);
  m_leftOut.show(m_connections.value() ? m_connections.value()->leftOut : 0, QStringLiteral("account"),
                 QStringLiteral("accounts"));
  for (ConnectionTile* tile : m_tileList) {
    tile->setSelected(m_selectedId && *m_selectedId == tile->connection().id);
    tile->setEnabled(!isBusy());
  }
  m_amount->setEnabled(!isBusy());
  m_consentRow->setEnabled(!isBusy());
  if (m_consentRow->isChecked() != m_consent) {
    const QSignalBlocker quiet(m_consentRow);
    m_consentRow->setChecked(m_consent);
  }
  m_errorLabel->setText(m_error.value_or(QString()));
  m_errorLabel->setVisible(m_error.has_value());
  m_cancel->setLabel(none || loadFailed() ? "Close" : "Cancel");
  m_cancel->setEnabled(!isBusy());
  m_startButton->setVisible(!none && !loadFailed());
  m_startButton->setBusy(isBusy());
  m_startButton->setEnabled(!isBusy() && !isLoading() && m_consent);
  // Laid out at once, at the height its rows take at the width the scrolling body gives it, as the
  // body sizes it: a size from the rows' own hints (the wrapped consent measured narrower than it
  // lies) would be taller than the body and scroll.
  const int width = parentWidget() ? this->width() : sizeHint().width();
  resize(width, heightForWidth(width));
}

QCoro::Task<bool> showCopyTraderDialog(QWidget* context, QString username) {
  auto* dialog = new CopyTraderDialog(std::move(username));
  // A start moves real money: its busy Start button keeps the dialog up until the caller can hear
  // whether it began.
  const std::optional<bool> answer = co_await showAppDialog<bool>(context, dialog);
  co_return answer.value_or(false);
}
