#include "screens/wallet_transactions_screen.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/date_text.h"
#include "ui/layouts.h"
#include "ui/theme.h"
#include "platform/clipboard.h"
#include "services/currency.h"
#include "services/json_read.h"
#include "ui/icons.h"
#include "ui/snack_bar.h"
#include "ui/spinner.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "widgets/page_header.h"
#include "widgets/table_controls.h"
#include "widgets/wallets/wallet_controls.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "ui/tool_tip.h"

namespace {

const QString kUnreachable = QStringLiteral("Connection error. Check your server.");
const QString kExportIncomplete = QStringLiteral("Could not load every transaction. Try again.");
constexpr int kTransactionsMaxWidth = 900;
constexpr qint64 kMillisFrom = 100000000000LL;  // a block time from here up is in milliseconds


void snack(const QString& text, bool error) {
  SnackBarHost::showInRoot(text, error ? SnackKind::Error : SnackKind::Notice);
}

std::optional<QDateTime> blockTime(const WalletTransaction& t) {
  if (!t.blockTimestamp || *t.blockTimestamp < 1) return std::nullopt;
  return t.time();
}

}  // namespace

const QList<WalletTransactionsScreen::SortKey>& WalletTransactionsScreen::sortKeys() {
  static const QList<SortKey> keys{{"newest", "Newest first"},
                                   {"oldest", "Oldest first"},
                                   {"amount_desc", QString::fromUtf8("Amount: high \u2192 low")},
                                   {"amount_asc", QString::fromUtf8("Amount: low \u2192 high")}};
  return keys;
}

WalletTransactionsScreen::WalletTransactionsScreen(Wallet wallet, QWidget* parent)
    : Page(parent), m_wallet(std::move(wallet)) {
  setObjectName("walletTransactionsScreen");
  PageHeader::Options options;
  options.subtitle = m_wallet.network + QString::fromUtf8(" \u00b7 ") + m_wallet.shortAddress();
  options.monospaceSubtitle = true;
  m_header = new PageHeader(m_wallet.label && !m_wallet.label->isEmpty() ? *m_wallet.label
                                                                          : QStringLiteral("Wallet transactions"),
                            options, this);
  QVBoxLayout* column = columnUnder(m_header);

  m_scroll = new CenteredScroll(kTransactionsMaxWidth, 24, this);
  m_column = m_scroll->column();
  m_column->setSpacing(20);
  m_column->addStretch(1);
  column->addWidget(m_scroll, 1);

  m_search = new TextField(QString::fromUtf8("Search hash, address, token\u2026"), TextFieldStyle::compact());
  m_search->setObjectName("walletTxSearch");
  m_search->setLeadingIcon(MI::search);
  m_search->setFixedWidth(280);
  m_search->edit()->setObjectName("tableSearchInput");
  m_search->addClearAction()->setObjectName("tableSearchClear");
  connect(m_search->edit(), &QLineEdit::textEdited, this, [this](const QString& text) { setSearchText(text); });
  connect(m_search, &TextField::cleared, this, [this] { setSearchText(QString()); });

  renderHeader();
  render();
  _load();
  _loadBalances();
}

void WalletTransactionsScreen::setSortKey(const QString& key) {
  m_sortKey = key;
  render();
}

void WalletTransactionsScreen::setSearchText(const QString& text) {
  m_searchText = text;
  // Only the list follows the search, so the field keeps its focus while the user types.
  if (m_list) renderList();
  else render();
}

// ---- loading

void WalletTransactionsScreen::_load() { doLoad(); }

QCoro::Task<> WalletTransactionsScreen::doLoad() {
  // A reload (Retry, after a sync) supersedes a first page still on its way.
  const quint64 generation = ++m_generation;
  m_loading = true;
  m_error.reset();
  render();
  QPointer<WalletTransactionsScreen> self(this);
  try {
    const std::optional<WalletTransactionPage> answer = co_await m_service.transactions(m_wallet.id);
    if (!self || generation != m_generation) co_return;
    m_loading = false;
    if (!answer) {
      m_error = QStringLiteral("Could not load transactions.");
    } else {
      m_transactions = answer->data;
      m_page = answer->page;
      m_pages = answer->pages;
      m_total = answer->total;
    }
  } catch (...) {
    if (!self || generation != m_generation) co_return;
    m_loading = false;
    m_error = kUnreachable;
  }
  render();
}

void WalletTransactionsScreen::_loadMore() {
  if (m_loadingMore || m_page >= m_pages) return;
  doLoadMore();
}

QCoro::Task<> WalletTransactionsScreen::doLoadMore() {
  m_loadingMore = true;
  render();
  const quint64 generation = m_generation;
  QPointer<WalletTransactionsScreen> self(this);
  try {
    const std::optional<WalletTransactionPage> answer =
        co_await m_service.transactions(m_wallet.id, int(m_page + 1));
    if (!self) co_return;
    // A page of a list that has since been reloaded from the start would not follow on from it.
    if (answer && generation == m_generation) {
      m_transactions.append(answer->data);
      m_page = answer->page;
      m_pages = answer->pages;
      m_total = answer->total;
    }
  } catch (...) {
    if (!self) co_return;
  }
  m_loadingMore = false;
  render();
}

void WalletTransactionsScreen::_loadBalances() { doLoadBalances(); }

QCoro::Task<> WalletTransactionsScreen::doLoadBalances() {
  m_balancesLoading = true;
  render();
  QPointer<WalletTransactionsScreen> self(this);
  try {
    const std::optional<QList<AssetBalance>> answer = co_await m_service.walletBalances(m_wallet.id);
    if (!self) co_return;
    m_balances = answer;
  } catch (...) {
    if (!self) co_return;
  }
  m_balancesLoading = false;
  render();
}

void WalletTransactionsScreen::_sync() {
  if (m_syncing) return;
  doSync();
}

QCoro::Task<> WalletTransactionsScreen::doSync() {
  m_syncing = true;
  m_error.reset();
  renderHeader();
  render();
  QPointer<WalletTransactionsScreen> self(this);
  try {
    const WalletResult<QJsonObject> answer = co_await m_service.sync(m_wallet.id);
    if (!self) co_return;
    if (answer.first) {
      auto count = [&](const char* key) { return JsonRead::text(answer.first->value(key)); };
      const QString fetched = count("fetched").isEmpty() ? "0" : count("fetched");
      const QString inserted = count("inserted").isEmpty() ? "0" : count("inserted");
      snack(QString::fromUtf8("Synced \u2014 ") + fetched + " fetched, " + inserted + " new", false);
      co_await doLoad();
      if (!self) co_return;
      _loadBalances();
    } else {
      snack(answer.second.value_or(QStringLiteral("Sync failed. Please try again.")), true);
    }
  } catch (...) {
    if (!self) co_return;
    snack(kUnreachable, true);
  }
  m_syncing = false;
  renderHeader();
  render();
}

// ---- what is shown

double WalletTransactionsScreen::_amountOf(const WalletTransaction& t) {
  bool ok = false;
  const double v = (t.valueDecimal.isEmpty() ? t.value : t.valueDecimal).toDouble(&ok);
  return ok ? v : 0.0;
}

QList<WalletTransaction> WalletTransactionsScreen::visibleOf(const QList<WalletTransaction>& transactions) const {
  const QString q = m_searchText.trimmed().toLower();
  QList<WalletTransaction> out;
  for (const WalletTransaction& t : transactions)
    if (q.isEmpty() || t.txHash.toLower().contains(q) || t.from.toLower().contains(q) || t.to.toLower().contains(q) ||
        t.tokenSymbol.toLower().contains(q) || t.direction.toLower().contains(q))
      out.append(t);
  auto time = [](const WalletTransaction& t) { return t.blockTimestamp.value_or(0); };
  if (m_sortKey == "oldest")
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return time(a) < time(b); });
  else if (m_sortKey == "amount_desc")
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return _amountOf(a) > _amountOf(b); });
  else if (m_sortKey == "amount_asc")
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return _amountOf(a) < _amountOf(b); });
  else
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return time(a) > time(b); });
  return out;
}

QString WalletTransactionsScreen::_formatTime(const WalletTransaction& t) {
  const std::optional<QDateTime> time = t.time();
  if (!time) return t.blockNumber ? "Block " + QString::number(*t.blockNumber) : QString::fromUtf8("\u2014");
  const QDate d = time->date();
  QString text = DateText::monthDay(d);
  if (d.year() != QDate::currentDate().year()) text += " " + QString::number(d.year());
  return text + ", " + DateText::hourMinute(time->time());
}

QString WalletTransactionsScreen::_fmtUsd(double x) {
  const QString fixed = QString::number(x, 'f', 2);
  const qsizetype point = fixed.indexOf('.');
  return Currency::group(fixed.left(point)) + fixed.mid(point);
}

QString WalletTransactionsScreen::_fmtAmount(double x) {
  if (x == 0) return "0";
  if (x >= 1000) return _fmtUsd(x);
  QString s = QString::number(x, 'f', x >= 1 ? 4 : 6);
  if (s.contains('.')) {
    while (s.endsWith('0')) s.chop(1);
    if (s.endsWith('.')) s.chop(1);
  }
  return s;
}

void WalletTransactionsScreen::_copy(const QString& hash) {
  Clipboard::copySensitive(hash);
  snack("Transaction hash copied", false);
}

QList<QJsonObject> WalletTransactionsScreen::exportRows(const QList<WalletTransaction>& transactions) const {
  QList<QJsonObject> rows;
  for (const WalletTransaction& t : visibleOf(transactions)) {
    const std::optional<QDateTime> time = blockTime(t);
    rows.append(QJsonObject{
        {"time", time ? time->toString("yyyy-MM-ddTHH:mm:ss.zzz") : QString()},
        {"direction", t.direction == "in" ? "IN" : "OUT"},
        {"token", t.tokenSymbol},
        {"amount", _amountOf(t)},
        {"from", t.from},
        {"to", t.to},
        {"txHash", t.txHash},
        {"block", t.blockNumber ? QJsonValue(double(*t.blockNumber)) : QJsonValue(QString())},
    });
  }
  return rows;
}

QCoro::Task<ExportResult> WalletTransactionsScreen::_export() {
  const QList<ExportColumn> columns{{"time", "Time", "date"},     {"direction", "Direction", "text"},
                                    {"token", "Token", "text"},   {"amount", "Amount", "number"},
                                    {"from", "From", "text"},     {"to", "To", "text"},
                                    {"txHash", "Tx Hash", "text"}, {"block", "Block", "number"}};
  // The workbook holds every transfer, not only the pages read so far: the rest are read first.
  QPointer<WalletTransactionsScreen> self(this);
  QList<WalletTransaction> all = m_transactions;
  qint64 page = m_page, pages = m_pages;
  const QString walletId = m_wallet.id;
  const QString sheet = m_wallet.displayName() + " Transactions";
  WalletService service;
  while (!all.isEmpty() && page < pages) {
    std::optional<WalletTransactionPage> next;
    try {
      next = co_await service.transactions(walletId, int(page + 1));
    } catch (...) {
    }
    if (!self) co_return ExportResult::fail(kExportIncomplete);
    if (!next) co_return ExportResult::fail(kExportIncomplete);
    if (next->page <= page) break;  // a back end that repeats a page has no more to give
    all.append(next->data);
    page = next->page;
    pages = next->pages;
  }
  ExportService exporter;
  co_return co_await exporter.exportXlsx(columns, exportRows(all), sheet, "tavlen-wallet-transactions");
}

void WalletTransactionsScreen::renderHeader() {
  m_narrow = PageHeader::narrowWindow(this);
  m_syncButton = Button::filled("Sync", AppColors::accent(), 38);
  m_syncButton->setObjectName("walletTxSync");
  m_syncButton->setIcon(MI::sync);
  m_syncButton->setTextPx(m_narrow ? 13 : 14);
  m_syncButton->setSpinner(14);
  m_syncButton->setBusyLabel(QString::fromUtf8("Syncing\u2026"));
  m_syncButton->setFixedWidth(m_syncButton->sizeHint().width() + 24);
  m_syncButton->setBusy(m_syncing);
  connect(m_syncButton, &QAbstractButton::clicked, this, [this] { _sync(); });
  m_header->setActions({m_syncButton});
}

QWidget* WalletTransactionsScreen::_balanceRow(const AssetBalance& b) {
  auto* row = new QWidget;
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 8, 0, 8);
  lay->setSpacing(0);
  lay->addWidget(new TintBadge(32, -1, b.isNative ? AppColors::accent() : AppColors::up(), 0.14,
                               b.symbol.isEmpty() ? QStringLiteral("?") : b.symbol.left(1), 13, row));
  lay->addSpacing(12);
  auto* names = new QVBoxLayout;
  names->setSpacing(1);
  names->addWidget(TextLabel::styled(b.symbol, 13, QFont::DemiBold, 1, row));
  names->addWidget(TextLabel::styled(b.name, 11, QFont::Normal, 0.4, row));
  lay->addLayout(names, 1);
  auto* values = new QVBoxLayout;
  values->setSpacing(1);
  auto* amountRow = new QHBoxLayout;
  amountRow->setSpacing(5);
  amountRow->addStretch(1);
  auto* amount = TextLabel::styled(_fmtAmount(b.amount), 14, QFont::DemiBold, 1, row);
  amount->setObjectName("balanceAmount");
  amountRow->addWidget(amount);
  amountRow->addWidget(TextLabel::styled(b.symbol, 12, QFont::Normal, 0.4, row));
  values->addLayout(amountRow);
  if (b.valueUsd > 0) {
    auto* usd = TextLabel::styled("$" + _fmtUsd(b.valueUsd), 11, QFont::Normal, 0.45, row);
    usd->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    values->addWidget(usd);
  }
  lay->addLayout(values);
  return row;
}

QWidget* WalletTransactionsScreen::_buildBalancesCard() {
  auto* card = new SurfaceCard(nullptr, 14);
  card->setObjectName("walletTxBalances");
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  header->addWidget(TextLabel::styled("Balances", 17, QFont::Bold, 1, card));
  if (m_balances && !m_balances->isEmpty()) {
    double sum = 0;
    for (const AssetBalance& b : *m_balances) sum += b.valueUsd;
    auto* total = TextLabel::styled(QString::fromUtf8("\u2248 $") + _fmtUsd(sum), 13, QFont::Medium, 0.5, card);
    total->setObjectName("walletTxBalancesTotal");
    header->addWidget(total);
  }
  header->addStretch(1);
  auto* refresh = new IconButton(MI::refresh, 17, IconButton::faint(0.4), "Refresh", card);
  refresh->setObjectName("walletTxBalancesRefresh");
  refresh->setEnabled(!m_balancesLoading);
  connect(refresh, &QAbstractButton::clicked, this, [this] {
    if (!m_balancesLoading) _loadBalances();
  });
  header->addWidget(refresh);
  col->addLayout(header);
  col->addSpacing(14);
  const bool held = m_balances && !m_balances->isEmpty();
  if (!held && m_balancesLoading) {
    col->addSpacing(16);
    auto* spinner = new Spinner(card, 20, 2.0);
    col->addWidget(spinner, 0, Qt::AlignHCenter);
    col->addSpacing(16);
  } else if (!held) {
    auto* none = TextLabel::styled(m_balances ? QStringLiteral("No balances yet.") : QStringLiteral("Could not load balances."), 13,
                       QFont::Normal, 0.45, card);
    none->setObjectName("walletTxBalancesMessage");
    col->addWidget(none);
  } else {
    for (const AssetBalance& b : *m_balances) col->addWidget(_balanceRow(b));
  }
  return card;
}

QWidget* WalletTransactionsScreen::_sortMenu() {
  class SortButton : public Pressable {
   public:
    explicit SortButton(QWidget* parent) : Pressable(parent) {
      setPlainToolTip(this, "Sort");
      setFixedHeight(30);
    }
    QSize sizeHint() const override {
      return {6 + 16 + 5 + QFontMetrics(Fonts::ui(12.5)).horizontalAdvance(text()) + 2 + 18 + 6, 30};
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      const AppColors c = AppColors::of(this);
      paintHighlight(p, c, 8);
      Icons::paint(p, QRectF(6, 7, 16, 16), MI::sort, c.text(0.6), 16);
      p.setFont(Fonts::ui(12.5));
      p.setPen(c.text(0.7));
      p.drawText(QRect(6 + 16 + 5, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
      Icons::paint(p, QRectF(width() - 6 - 18, 6, 18, 18), MI::arrow_drop_down, c.text(0.5), 18);
    }
  };
  auto* button = new SortButton(nullptr);
  button->setObjectName("walletTxSort");
  for (const SortKey& k : sortKeys())
    if (k.key == m_sortKey) button->setText(k.label);
  connect(button, &QAbstractButton::clicked, this, [this, button] {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const AppColors c = AppColors::of(this);
    menu->setStyleSheet(QString("QMenu { background: %1; color: %2; } QMenu::item { padding: 10px 14px; }")
                            .arg(c.surface().name(), c.text().name()));
    for (const SortKey& k : sortKeys()) {
      QAction* a = menu->addAction(Icons::icon(MI::check, k.key == m_sortKey ? AppColors::accent() : Qt::transparent, 15),
                                   k.label);
      const QString key = k.key;
      connect(a, &QAction::triggered, this, [this, key] { setSortKey(key); });
    }
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
  });
  return button;
}

QWidget* WalletTransactionsScreen::_txCard(const WalletTransaction& t) {
  const bool in = t.direction == "in";
  const QColor color = in ? AppColors::up() : AppColors::down();
  auto* card = new SurfaceCard(nullptr, 12);
  card->setObjectName("walletTxCard");
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(14, 14, 14, 14);
  row->setSpacing(0);
  row->addWidget(new TintBadge(36, 10, color, 0.12, in ? MI::arrow_downward : MI::arrow_upward, 17, card));
  row->addSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  auto* title = TextLabel::styled((in ? "Received" : "Sent") + (t.tokenSymbol.isEmpty() ? QString() : " " + t.tokenSymbol), 13,
                      QFont::DemiBold, 1, card);
  title->setObjectName("walletTxTitle");
  texts->addWidget(title);
  auto* peer = new TextLabel((in ? "From " : "To ") + t.counterparty(), card);
  peer->setObjectName("walletTxPeer");
  peer->setFont(Fonts::mono(11));
  peer->setTextAlpha(0.4);
  texts->addWidget(peer);
  row->addLayout(texts, 1);
  row->addSpacing(10);
  auto* values = new QVBoxLayout;
  values->setSpacing(3);
  auto* amount = TextLabel::styled((in ? "+" : "-") + t.amount(), 13, QFont::DemiBold, 1, card);
  amount->setObjectName("walletTxAmount");
  amount->setColorFn([color](const AppColors&) { return color; });
  amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  values->addWidget(amount);
  auto* time = TextLabel::styled(_formatTime(t), 11, QFont::Normal, 0.35, card);
  time->setObjectName("walletTxTime");
  time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  values->addWidget(time);
  row->addLayout(values);
  row->addSpacing(6);
  auto* copy = new IconButton(MI::content_copy, 15, IconButton::faint(0.35), "Copy transaction hash", card);
  copy->setObjectName("walletTxCopy");
  const QString hash = t.txHash;
  connect(copy, &QAbstractButton::clicked, this, [this, hash] { _copy(hash); });
  row->addWidget(copy, 0, Qt::AlignVCenter);
  return card;
}

QWidget* WalletTransactionsScreen::_buildBody() {
  auto* body = new QWidget;
  body->setObjectName("walletTxBody");
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (m_loading) {
    addPageSpinner(col, body, "walletTxSpinner");
    return body;
  }
  if (m_error) {
    addPageError(col, body, *m_error, "walletTxError", "walletTxRetry", this, [this] { _load(); });
    return body;
  }
  if (m_transactions.isEmpty()) {
    addPageEmpty(col, body, MI::receipt, "No transactions yet",
                 "Press Sync to fetch this wallet's transfers\nfrom the " + m_wallet.network + " network.",
                 "walletTxEmpty");
    return body;
  }
  auto* header = new QHBoxLayout;
  header->setSpacing(2);
  auto* count = TextLabel::styled(QString::number(m_total) + " transaction" + (m_total == 1 ? "" : "s"), 12, QFont::Normal, 0.45,
                      body);
  count->setObjectName("walletTxCount");
  header->addWidget(count);
  header->addStretch(1);
  header->addWidget(_sortMenu());
  auto* exportButton = new ExportButton([this] { return _export(); }, 17);
  exportButton->setObjectName("walletTxExport");
  header->addWidget(exportButton);
  col->addLayout(header);
  col->addSpacing(10);
  m_search->setParent(body);
  m_search->show();
  col->addWidget(m_search, 0, Qt::AlignLeft);
  col->addSpacing(14);
  m_list = new QWidget(body);
  m_list->setObjectName("walletTxList");
  new QVBoxLayout(m_list);
  col->addWidget(m_list);
  renderList();
  return body;
}

void WalletTransactionsScreen::renderList() {
  auto* col = static_cast<QVBoxLayout*>(m_list->layout());
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  clearLayout(col);
  const QList<WalletTransaction> visible = _visibleTx();
  if (visible.isEmpty()) {
    col->addSpacing(30);
    auto* none = TextLabel::styled("No transactions match your search.", 13, QFont::Normal, 0.45, m_list);
    none->setObjectName("walletTxNoMatch");
    none->setAlignment(Qt::AlignCenter);
    col->addWidget(none);
    col->addSpacing(30);
  } else {
    for (const WalletTransaction& t : visible) {
      QWidget* card = _txCard(t);
      card->setParent(m_list);
      col->addWidget(card);
      col->addSpacing(10);
    }
  }
  if (m_searchText.isEmpty() && m_page < m_pages) {
    col->addSpacing(8);
    auto* more = Button::flat(m_loadingMore ? std::nullopt : std::optional<char16_t>(MI::expand_more),
                                m_loadingMore ? QString::fromUtf8("Loading\u2026") : QStringLiteral("Load more"),
                                [](const AppColors&) { return AppColors::accent(); }, 14, m_list);
    more->setObjectName("walletTxLoadMore");
    more->setEnabled(!m_loadingMore);
    connect(more, &QAbstractButton::clicked, this, [this] { _loadMore(); });
    col->addWidget(more, 0, Qt::AlignHCenter);
  }
}

void WalletTransactionsScreen::render() {
  // The search field outlives the rebuilt body so that typing keeps its focus.
  if (m_search->parentWidget()) {
    m_search->hide();
    m_search->setParent(this);
  }
  for (QWidget* old : {m_balancesCard, m_body})
    if (old) {
      m_column->removeWidget(old);
      old->deleteLater();
    }
  m_list = nullptr;
  m_balancesCard = _buildBalancesCard();
  m_body = _buildBody();
  m_column->insertWidget(0, m_balancesCard);
  m_column->insertWidget(1, m_body);
}

void WalletTransactionsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (PageHeader::narrowWindow(this) != m_narrow) {
    renderHeader();
    m_scroll->setNarrow(m_narrow);
    render();
  }
}
