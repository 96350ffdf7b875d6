/*
 * Shows one wallet's transfers and asset balances, reading them from WalletService and keeping the
 * whole page in step through a single render pass. Two read states drive it. m_read holds the
 * transaction pages, covering the first page, further pages appended to it, and quiet reloads.
 * m_balances holds the balance rows. Each request takes a generation or number from its state, and
 * its answer is dropped if a newer request began in the meantime or the screen is gone. render
 * shows the balances, the stale and left-out lines, the empty or list view and the load pane from
 * those states. renderList filters and sorts the loaded transfers and reuses their cards by key.
 * Sync asks the back end to fetch new transfers, then reloads both reads; export first reads the
 * pages not yet loaded, then writes the workbook.
 */
#include "screens/wallet_transactions_screen.h"
#include "services/number_text.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

#include "services/address_check.h"
#include "services/api_call.h"
#include "ui/card_paint.h"
#include "ui/write_hold.h"
#include "ui/server_text.h"
#include "ui/date_text.h"
#include "ui/layouts.h"
#include "ui/theme.h"
#include "platform/clipboard.h"
#include "services/currency.h"
#include "services/json_read.h"
#include "services/paging.h"
#include "ui/icons.h"
#include "ui/snack_bar.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "widgets/common/coin_icon.h"
#include "widgets/common/page_header.h"
#include "widgets/common/table_controls.h"
#include "widgets/common/table_search_field.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/load_views.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "ui/tool_tip.h"

namespace {

// _export returns this when a remaining page cannot be read or the screen closes while pages are
// being read, so the workbook is never written from a partial list.
const QString kExportIncomplete = QStringLiteral("Could not load every transaction. Try again.");
constexpr int kTransactionsMaxWidth = 900;
constexpr qint64 kMillisFrom = 100000000000LL;  // a block time from here up is in milliseconds


// Every notice on this screen goes to the root snack bar; error selects the error style instead of
// a plain notice.
void snack(const QString& text, bool error) {
  SnackBarHost::showInRoot(text, error ? SnackKind::Error : SnackKind::Notice);
}

// A missing timestamp or one below 1 gives no time, so the export leaves the cell empty instead of
// asking t.time() for one.
std::optional<QDateTime> blockTime(const WalletTransaction& t) {
  if (!t.blockTimestamp || *t.blockTimestamp < 1) return std::nullopt;
  return t.time();
}

}  // namespace

const QList<WalletTransactionsScreen::SortKey>& WalletTransactionsScreen::sortKeys() {
  // The order of this list is the order of the menu. visibleOrder compares m_sortKey against these
  // key strings, and any key other than the last three sorts newest first.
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
  options.subtitle = isolatedRun(m_wallet.network) + QString::fromUtf8(" \u00b7 ") + m_wallet.shortAddress();
  options.monospaceSubtitle = true;
  // The wallet's label becomes the title only when it is present and non-empty; otherwise a
  // generic title is used.
  m_header = new PageHeader(m_wallet.label && !m_wallet.label->isEmpty() ? isolatedRun(*m_wallet.label)
                                                                          : QStringLiteral("Wallet transactions"),
                            options, this);
  QVBoxLayout* column = columnUnder(m_header);

  m_scroll = new CenteredScroll(kTransactionsMaxWidth, this);
  m_column = m_scroll->column();
  m_column->setSpacing(20);
  m_column->addStretch(1);
  column->addWidget(m_scroll, 1);

  m_syncButton = Button::filled("Sync", AppColors::accent(), 38);
  m_syncButton->setObjectName("walletTxSync");
  // A sync is a request the back end carries out at once: a page never opens on it.
  m_syncButton->setRole(Button::Role::Sends);
  m_syncButton->setIcon(MI::sync);
  m_syncButton->setSpinner(14);
  m_syncButton->setBusyLabel(QString::fromUtf8("Syncing\u2026"));
  connect(m_syncButton, &QAbstractButton::clicked, this, [this] { _sync(); });
  m_header->setActions({m_syncButton});

  m_balancesCard = _buildBalancesCard();
  QWidget* body = _buildBody();
  // The pane covers the body with a spinner or an error whose retry calls _load. Its own stale
  // line is off because _buildBody adds m_stale above the list.
  m_body = new LoadPane(body, [this] { _load(); }, {.margins = {0, 80, 0, 24}, .icon = MI::cloud_off, .prefix = "walletTx", .spinnerDiameter = 36, .spinnerStroke = 2.0, .staleLine = false});
  m_body->setObjectName("walletTxBody");
  // Both widgets are inserted ahead of the stretch added above, so the content packs to the top of
  // the column.
  m_column->insertWidget(0, m_balancesCard);
  m_column->insertWidget(1, m_body);

  renderHeader();
  render();
  // The two reads start together and are independent: each one renders when its own answer
  // arrives.
  _load();
  _loadBalances();
}

void WalletTransactionsScreen::setSortKey(const QString& key) {
  m_sortKey = key;
  render();
}

void WalletTransactionsScreen::setSearchText(const QString& text) {
  // This early return ends the loop that begins when the text is written back into the search
  // field below.
  if (text == m_searchText) return;
  m_searchText = text;
  m_search->edit()->setText(text);  // unchanged when typed there; else it comes back here and stops above
  render();
}

// ---- loading

void WalletTransactionsScreen::_load() { doLoad(); }

const WalletTransactionPage& WalletTransactionsScreen::shownPage() const {
  static const WalletTransactionPage none;
  // Before any page arrives, callers get an empty static page, so they can read its fields without
  // checking for null.
  return m_read.lastValue() ? *m_read.lastValue() : none;
}

std::optional<QString> WalletTransactionsScreen::error() const {
  return m_read.isFailed() ? std::optional<QString>(m_read.error()) : std::nullopt;
}

QCoro::Task<> WalletTransactionsScreen::doLoad() {
  // A reload (Retry, after a sync) supersedes a first page still on its way. A list on screen
  // stays until the new first page takes its place, so the reader keeps the search being typed
  // and the place in the list; a reload that fails keeps it under the line that says so.
  const bool quiet = listShown();
  // When no list is on screen, the last result is dropped so the pane shows a spinner rather than
  // an older error; a quiet reload keeps it.
  if (!quiet) m_read.forget();
  const int generation = quiet ? m_read.beginQuiet() : m_read.begin();
  // A further page asked for until now answers to the list being replaced.
  m_read.forgetMore();
  render();
  QPointer<WalletTransactionsScreen> self(this);
  std::optional<WalletTransactionPage> answer;
  bool unreachable = false;
  try {
    answer = co_await m_service.transactions(m_wallet.id);
  } catch (...) {
    unreachable = true;
  }
  // An answer to a read that has since been superseded is dropped. For example, if Retry is
  // pressed twice, the first answer's generation is no longer current.
  if (!self || !m_read.isCurrent(generation)) co_return;
  if (unreachable)
    m_read.fail(ApiCall::kUnreachable);
  else if (!answer)
    m_read.fail(QStringLiteral("Could not load transactions."));
  else
    m_read.succeed(*answer);
  render();
}

void WalletTransactionsScreen::_loadMore() {
  // Only one further page is read at a time, and none past the last; both page() and pages() come
  // from the page on screen.
  if (m_read.isReadingMore() || page() >= pages()) return;
  doLoadMore();
}

QCoro::Task<> WalletTransactionsScreen::doLoadMore() {
  const int number = m_read.beginMore();
  render();
  // The number of the following page is computed after beginMore, from the page currently shown.
  const int next = int(page() + 1);
  QPointer<WalletTransactionsScreen> self(this);
  std::optional<WalletTransactionPage> answer;
  bool unreachable = false;
  try {
    answer = co_await m_service.transactions(m_wallet.id, next);
  } catch (...) {
    unreachable = true;
  }
  if (!self) co_return;
  // A page of a list that has since been reloaded from the start would not follow on from it.
  WalletTransactionPage* shown = m_read.lastValue();
  if (shown && m_read.isMoreCurrent(number)) {
    if (answer) {
      // The next page is merged into the shown page in place, so page() advances and the next
      // _loadMore asks for the page after it.
      appendNextPage(*shown, *answer);
      m_read.moreLoaded();
    } else {
      // The transactions shown stay; the line says the next ones could not be read, so a failure
      // does not read as the end of the history.
      m_read.moreFailed(unreachable ? ApiCall::kUnreachable : QStringLiteral("Could not load more transactions."));
    }
  }
  render();
}

void WalletTransactionsScreen::_loadBalances() { doLoadBalances(); }

QCoro::Task<> WalletTransactionsScreen::doLoadBalances() {
  // The rows shown stay while they are read again; a refresh that fails keeps them and says so.
  const int generation = m_balances.begin();
  render();
  QPointer<WalletTransactionsScreen> self(this);
  std::optional<JsonRead::Rows<AssetBalance>> answer;
  try {
    answer = co_await m_service.walletBalances(m_wallet.id);
  } catch (...) {
  }
  if (!self || !m_balances.isCurrent(generation)) co_return;
  if (answer)
    m_balances.succeed(*answer);
  else
    m_balances.fail(QStringLiteral("Could not load balances."));
  render();
}

void WalletTransactionsScreen::_sync() {
  // A sync is ignored while another is running; the button also shows busy through renderHeader.
  if (m_syncing) return;
  doSync();
}

QCoro::Task<> WalletTransactionsScreen::doSync() {
  m_syncing = true;
  renderHeader();
  render();
  QPointer<WalletTransactionsScreen> self(this);
  try {
    // The sync writes on the back end: the page stays until it answers, so its outcome is told
    // here. The reads after it hold nothing.
    auto hold = std::make_optional<WritingScope>(this);
    const WalletResult<QJsonObject> answer = co_await m_service.sync(m_wallet.id);
    if (!self) co_return;
    hold.reset();
    if (answer.first) {
      // Missing counts show as 0. For example, {"fetched": 12} with no "inserted" gives "Synced —
      // 12 fetched, 0 new".
      auto count = [&](const char* key) { return JsonRead::text(answer.first->value(key)); };
      const QString fetched = count("fetched").isEmpty() ? "0" : count("fetched");
      const QString inserted = count("inserted").isEmpty() ? "0" : count("inserted");
      snack(QString::fromUtf8("Synced \u2014 ") + fetched + " fetched, " + inserted + " new", false);
      // The transaction reload is awaited, so m_syncing and the busy button last until the new
      // first page is handled; the balance read is then started without waiting.
      co_await doLoad();
      if (!self) co_return;
      _loadBalances();
    } else {
      snack(answer.second.value_or(QStringLiteral("Sync failed. Please try again.")), true);
    }
  } catch (...) {
    if (!self) co_return;
    snack(ApiCall::kUnreachable, true);
  }
  // Reached after success, refusal and exception alike. A destroyed screen has already returned
  // above, so nothing here touches a deleted widget.
  m_syncing = false;
  renderHeader();
  render();
}

// ---- what is shown

double WalletTransactionsScreen::_amountOf(const WalletTransaction& t) {
  bool ok = false;
  // valueDecimal is preferred and value is the fallback. Text that does not parse counts as 0, so
  // such a transfer sorts and exports as zero.
  const double v = (t.valueDecimal.isEmpty() ? t.value : t.valueDecimal).toDouble(&ok);
  return ok ? v : 0.0;
}

QList<int> WalletTransactionsScreen::visibleOrder(const QList<WalletTransaction>& transactions) const {
  // The search is a case-insensitive substring match on the trimmed text across hash, addresses,
  // token and direction; for example, "usd" matches the token "USDC". An empty query keeps every
  // transfer.
  const QString q = m_searchText.trimmed().toLower();
  QList<int> out;
  for (int i = 0; i < transactions.size(); ++i) {
    const WalletTransaction& t = transactions[i];
    if (q.isEmpty() || t.txHash.toLower().contains(q) || t.from.toLower().contains(q) || t.to.toLower().contains(q) ||
        t.tokenSymbol.toLower().contains(q) || t.direction.toLower().contains(q))
      out.append(i);
  }
  // A missing timestamp counts as 0, so an undated transfer sorts as the oldest.
  auto time = [&](int i) { return transactions[i].blockTimestamp.value_or(0); };
  auto amount = [&](int i) { return _amountOf(transactions[i]); };
  // stable_sort keeps the loaded order among equal keys, so transfers with the same time or amount
  // do not swap between renders.
  if (m_sortKey == "oldest")
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) { return time(a) < time(b); });
  else if (m_sortKey == "amount_desc")
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) { return amount(a) > amount(b); });
  else if (m_sortKey == "amount_asc")
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) { return amount(a) < amount(b); });
  else
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) { return time(a) > time(b); });
  return out;
}

QList<WalletTransaction> WalletTransactionsScreen::visibleOf(const QList<WalletTransaction>& transactions) const {
  QList<WalletTransaction> out;
  for (int i : visibleOrder(transactions)) out.append(transactions[i]);
  return out;
}

QString WalletTransactionsScreen::rowKey(const WalletTransaction& t) {
  // Joins every field a card shows with the 0x1F separator, and missing block fields add -1. Two
  // transfers share a key only when everything they display matches, which the card reuse in
  // renderList relies on.
  return QStringList{t.txHash, t.direction, t.tokenSymbol, t.from, t.to, t.value, t.valueDecimal,
                     QString::number(t.blockNumber.value_or(-1)), QString::number(t.blockTimestamp.value_or(-1))}
      .join(QChar(0x1F));
}

QString WalletTransactionsScreen::_formatTime(const WalletTransaction& t) {
  const std::optional<QDateTime> time = t.time();
  // Without a usable time, the block number is shown if there is one, and a dash otherwise.
  if (!time) return t.blockNumber ? "Block " + QString::number(*t.blockNumber) : QString::fromUtf8("\u2014");
  const QDate d = time->date();
  QString text = DateText::monthDay(d);
  // The year is added only for dates outside the current year.
  if (d.year() != QDate::currentDate().year()) text += " " + QString::number(d.year());
  return text + ", " + DateText::hourMinute(time->time());
}

QString WalletTransactionsScreen::_fmtUsd(double x) {
  // Two decimals, then only the integer part is grouped. For example, 1234567.891 becomes
  // "1234567.89", split at the point into the grouped "1234567" and ".89".
  const QString fixed = QString::number(x, 'f', 2);
  const qsizetype point = fixed.indexOf('.');
  return Currency::group(fixed.left(point)) + fixed.mid(point);
}

QString WalletTransactionsScreen::_fmtAmount(double x) {
  // Zero prints as "0" and 1000 or more uses the two-decimal grouped form. Amounts from 1 up get
  // four places and smaller ones six, both trimmed by fixedTrimmed; for example, 2.5 uses four
  // places and 0.0012 uses six.
  if (x == 0) return "0";
  if (x >= 1000) return _fmtUsd(x);
  return NumberText::fixedTrimmed(x, x >= 1 ? 4 : 6);
}

void WalletTransactionsScreen::_copy(const QString& hash) {
  Clipboard::copySensitive(hash);
  snack("Transaction hash copied", false);
}

QList<QJsonObject> WalletTransactionsScreen::exportRows(const QList<WalletTransaction>& transactions) const {
  QList<QJsonObject> rows;
  // The rows follow the current search and sort, so the workbook matches the list's filter and
  // order.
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
  // The loaded transfers and page counters are copied, so reading the remaining pages never
  // changes what the screen shows.
  QList<WalletTransaction> all = transactions();
  qint64 page = this->page(), pages = this->pages();
  const QString walletId = m_wallet.id;
  const QString sheet = m_wallet.displayName() + " Transactions";
  WalletService service;
  // Nothing is read further when no transfer is loaded, and the loop stops once the last page has
  // been read.
  while (!all.isEmpty() && page < pages) {
    std::optional<WalletTransactionPage> next;
    try {
      next = co_await service.transactions(walletId, int(page + 1));
    } catch (...) {
    }
    // Losing the screen or any single page fails the whole export, rather than writing fewer rows
    // than the list holds.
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
  m_syncButton->setTextPx(m_narrow ? 13 : 14);
  m_syncButton->setBusy(false);  // measured with its own label
  // The width is fixed from the normal label plus 24 px, so the busy label does not change the
  // button's width or shift the header.
  m_syncButton->setFixedWidth(m_syncButton->sizeHint().width() + 24);
  m_syncButton->setBusy(m_syncing);
}

QWidget* WalletTransactionsScreen::_balanceRow(const AssetBalance& b) {
  auto* row = new QWidget;
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 8, 0, 8);
  lay->setSpacing(0);
  // A native coin gets the accent tint and other tokens get the up color; the badge shows a letter
  // taken from the symbol.
  lay->addWidget(new TintBadge(32, -1, b.isNative ? AppColors::accent() : AppColors::up(), 0.14,
                               CoinIcon::letterFor(b.symbol), 13, row));
  lay->addSpacing(12);
  auto* names = new QVBoxLayout;
  names->setSpacing(1);
  names->addWidget(TextLabel::server(isolatedRun(b.symbol), 13, QFont::DemiBold, 1, row));
  names->addWidget(TextLabel::server(isolatedRun(b.name), 11, QFont::Normal, 0.4, row));
  lay->addLayout(names, 1);
  auto* values = new QVBoxLayout;
  values->setSpacing(1);
  auto* amountRow = new QHBoxLayout;
  amountRow->setSpacing(5);
  amountRow->addStretch(1);
  auto* amount = TextLabel::styled(b.amount ? _fmtAmount(*b.amount) : NumberText::kNoFigure, 14, QFont::DemiBold, 1, row);
  amount->setObjectName("balanceAmount");
  amountRow->addWidget(amount);
  amountRow->addWidget(TextLabel::server(isolatedRun(b.symbol), 12, QFont::Normal, 0.4, row));
  values->addLayout(amountRow);
  // The USD line is hidden only when a value is known and not positive; a missing value shows the
  // no-figure mark.
  if (!b.valueUsd || *b.valueUsd > 0) {
    auto* usd = TextLabel::styled(b.valueUsd ? "$" + _fmtUsd(*b.valueUsd) : NumberText::kNoFigure, 11, QFont::Normal, 0.45, row);
    usd->setObjectName("balanceValue");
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
  m_balancesTotal = TextLabel::styled(QString(), 13, QFont::Medium, 0.5, card);
  m_balancesTotal->setObjectName("walletTxBalancesTotal");
  header->addWidget(m_balancesTotal);
  header->addStretch(1);
  m_balancesRefresh = new IconButton(MI::refresh, 17, IconButton::faint(0.4), "Refresh", card);
  m_balancesRefresh->setObjectName("walletTxBalancesRefresh");
  connect(m_balancesRefresh, &QAbstractButton::clicked, this, [this] {
    // A click during a read is ignored, so only one balance read runs at a time.
    if (!m_balances.isLoading()) _loadBalances();
  });
  header->addWidget(m_balancesRefresh);
  col->addLayout(header);
  col->addSpacing(14);
  const LoadViews::StaleLine stale = LoadViews::staleLine(card, "walletTxBalances", [this] {
    if (!m_balances.isLoading()) _loadBalances();
  });
  stale.text->setText(QStringLiteral("Could not load balances."));
  m_balancesStale = stale.view;
  col->addWidget(m_balancesStale);
  m_balancesLeftOut = LoadViews::leftOutLine(card, "walletTxBalances");
  col->addWidget(m_balancesLeftOut.view);
  m_balancesBody = new QWidget(card);
  auto* body = new QVBoxLayout(m_balancesBody);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  // The card's own stale line above the pane replaces the pane's, so it is turned off here.
  LoadPane::Look look{.margins = {0, 16, 0, 16}, .prefix = "walletTxBalances", .spinnerDiameter = 20, .spinnerStroke = 2.0, .staleLine = false};
  m_balancesPane = new LoadPane(m_balancesBody, [this] { _loadBalances(); }, look, card);
  col->addWidget(m_balancesPane);
  return card;
}

void WalletTransactionsScreen::renderBalances() {
  const JsonRead::Rows<AssetBalance>* shown = m_balances.lastValue();
  // held means at least one readable balance exists; only then is the total shown.
  const bool held = shown && !shown->isEmpty();
  m_balancesTotal->setVisible(held);
  if (held) {
    double sum = 0;
    int unvalued = 0;
    for (const AssetBalance& b : *shown) {
      if (b.valueUsd)
        sum += *b.valueUsd;
      else
        ++unvalued;
    }
    // A balance without a value is not in the sum, and the sum says so; so is one that could not
    // be read, and the sum says it is partial.
    m_balancesTotal->setText(QString::fromUtf8("\u2248 $") + _fmtUsd(sum) +
                             (shown->whole() ? QString() : QString::fromUtf8(" \u00b7 partial")) +
                             (unvalued == 0 ? QString()
                              : unvalued == 1
                                  ? QStringLiteral(" \u00b7 1 balance without a value left out")
                                  : " \u00b7 " + QString::number(unvalued) + " balances without a value left out"));
  }
  m_balancesRefresh->setEnabled(!m_balances.isLoading());
  m_balancesStale->setVisible(m_balances.isStale());
  // Balances the answer sent that could not be read: the others stay, and the line says how many.
  m_balancesLeftOut.show(shown ? shown->leftOut : 0, QStringLiteral("balance"), QStringLiteral("balances"));
  m_balancesPane->show(m_balances);
  // Until a first answer arrives, the pane shows the spinner or error and no rows are built.
  if (!shown) return;

  // The rows change only when what they show does: a refresh keeps those on screen meanwhile.
  const bool none = !held && shown->whole();
  // The look string records everything the rows display: fields are joined by 0x1F and rows end
  // with 0x1E, with a "none" or "all left out" prefix when no row is held. An unchanged refresh
  // therefore returns before the layout is cleared.
  QString look = held ? QString() : none ? QStringLiteral("none") : QStringLiteral("all left out");
  for (const AssetBalance& b : *shown)
    look += QStringList{b.symbol, b.name, QString::number(b.isNative), NumberText::fixed(b.amount, 17),
                        NumberText::fixed(b.valueUsd, 17)}
                .join(QChar(0x1F)) +
            QChar(0x1E);
  if (look == m_balancesLook) return;
  m_balancesLook = look;
  auto* col = static_cast<QVBoxLayout*>(m_balancesBody->layout());
  clearLayout(col);
  if (!held) {
    // Every balance sent left out is not "none": the line says it.
    if (!none) return;
    auto* message = TextLabel::styled(QStringLiteral("No balances yet."), 13, QFont::Normal, 0.45, m_balancesBody);
    message->setObjectName("walletTxBalancesMessage");
    col->addWidget(message);
    return;
  }
  for (const AssetBalance& b : *shown) {
    QWidget* row = _balanceRow(b);
    row->setParent(m_balancesBody);
    col->addWidget(row);
  }
}

QWidget* WalletTransactionsScreen::_sortMenu() {
  // The size hint adds the same offsets that paintEvent draws with: a 6 px margin, 16 px icon, 5
  // px gap, the label, 2 px, an 18 px arrow and a 6 px margin.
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
      SmoothPainter p(this);
      const AppColors c = AppColors::of(this);
      paintHighlight(p, c, 8);
      Icons::paint(p, QRectF(6, 7, 16, 16), MI::sort, c.text(0.6), 16);
      p.setFont(Fonts::ui(12.5));
      p.setPen(c.secondaryText(0.7));
      p.drawText(QRect(6 + 16 + 5, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
      Icons::paint(p, QRectF(width() - 6 - 18, 6, 18, 18), MI::arrow_drop_down, c.text(0.5), 18);
    }
  };
  auto* button = new SortButton(nullptr);
  button->setObjectName("walletTxSort");
  connect(button, &QAbstractButton::clicked, this, [this, button] {
    // A new menu is built on every click, so its check mark follows the current m_sortKey; it
    // deletes itself when closed.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const AppColors c = AppColors::of(this);
    menu->setStyleSheet(QString("QMenu { background: %1; color: %2; } QMenu::item { padding: 10px 14px; }")
                            .arg(c.surface().name(), c.text().name()));
    for (const SortKey& k : sortKeys()) {
      // Keys that are not current get a transparent check icon, so every label lines up in the
      // same column.
      QAction* a = menu->addAction(Icons::icon(MI::check, k.key == m_sortKey ? AppColors::accent() : Qt::transparent, 15),
                                   k.label);
      const QString key = k.key;
      connect(a, &QAction::triggered, this, [this, key] { setSortKey(key); });
    }
    // The menu opens just below the button's bottom-left corner.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
  });
  return button;
}

QWidget* WalletTransactionsScreen::_txCard(const WalletTransaction& t) {
  // Any direction other than "in" is drawn as sent, with the down color, an upward arrow and a
  // minus sign.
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
  auto* title = TextLabel::server((in ? "Received" : "Sent") + (t.tokenSymbol.isEmpty() ? QString() : " " + isolatedRun(t.tokenSymbol)), 13,
                      QFont::DemiBold, 1, card);
  title->setObjectName("walletTxTitle");
  texts->addWidget(title);
  auto* peer = new TextLabel((in ? "From " : "To ") + visibleAddress(t.counterparty()), card);
  peer->setObjectName("walletTxPeer");
  peer->setFont(Fonts::mono(11));
  peer->setTextAlpha(0.4);
  texts->addWidget(peer);
  row->addLayout(texts, 1);
  row->addSpacing(10);
  auto* values = new QVBoxLayout;
  values->setSpacing(3);
  auto* amount = TextLabel::server((in ? "+" : "-") + isolatedRun(t.amount()), 13, QFont::DemiBold, 1, card);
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
  // The hash is copied into the lambda so the button does not depend on t after this call returns.
  const QString hash = t.txHash;
  connect(copy, &QAbstractButton::clicked, this, [this, hash] { _copy(hash); });
  row->addWidget(copy, 0, Qt::AlignVCenter);
  return card;
}

QWidget* WalletTransactionsScreen::_buildBody() {
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // Creates a child widget in the body's column, stores it through the reference and returns its
  // zero-margin layout for filling.
  auto view = [&](QWidget*& into) {
    into = new QWidget(body);
    col->addWidget(into);
    auto* lay = new QVBoxLayout(into);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    return lay;
  };
  const LoadViews::StaleLine stale = LoadViews::staleLine(body, "walletTx", [this] { _load(); });
  m_stale = stale.view;
  m_staleText = stale.text;
  col->addWidget(m_stale);
  // Transfers the pages read sent that could not be read: the others stay, and the line says how
  // many.
  m_leftOut = LoadViews::leftOutLine(body, "walletTx");
  m_leftOut.view->setContentsMargins(0, 0, 0, 10);
  col->addWidget(m_leftOut.view);
  addPageEmpty(view(m_emptyView), m_emptyView, MI::receipt, "No transactions yet",
               "Press Sync to fetch this wallet's transfers\nfrom the " + isolatedRun(m_wallet.network) + " network.",
               "walletTxEmpty");

  QVBoxLayout* list = view(m_listView);
  auto* header = new QHBoxLayout;
  header->setSpacing(2);
  m_count = TextLabel::styled(QString(), 12, QFont::Normal, 0.45, m_listView);
  m_count->setObjectName("walletTxCount");
  header->addWidget(m_count);
  header->addStretch(1);
  m_sortButton = static_cast<QAbstractButton*>(_sortMenu());
  m_sortButton->setParent(m_listView);
  header->addWidget(m_sortButton);
  // Kept as long as the page: a sync or a new sort must not drop an export under way.
  auto* exportButton = new ExportButton([this] { return _export(); }, 17, m_listView);
  exportButton->setObjectName("walletTxExport");
  header->addWidget(exportButton);
  list->addLayout(header);
  list->addSpacing(10);

  m_search = new TableSearchField(QString::fromUtf8("Search hash, address, token\u2026"),
                                  [this](const QString& text) { setSearchText(text); }, 280, m_listView);
  m_search->setObjectName("walletTxSearch");
  list->addWidget(m_search, 0, Qt::AlignLeft);
  list->addSpacing(14);

  m_cardsBox = new QWidget(m_listView);
  m_cardsBox->setObjectName("walletTxList");
  auto* cards = new QVBoxLayout(m_cardsBox);
  cards->setContentsMargins(0, 0, 0, 10);
  cards->setSpacing(10);
  list->addWidget(m_cardsBox);
  auto* none = TextLabel::styled("No transactions match your search.", 13, QFont::Normal, 0.45, m_listView);
  none->setObjectName("walletTxNoMatch");
  none->setAlignment(Qt::AlignCenter);
  none->setContentsMargins(0, 30, 0, 30);
  m_noMatch = none;
  list->addWidget(m_noMatch);
  m_moreRow = new LoadMoreRow("walletTx", [this] { _loadMore(); }, m_listView);
  m_moreRow->setContentsMargins(0, 8, 0, 0);
  list->addWidget(m_moreRow);
  return body;
}

// A page whose transfers were all left out unread is not "No transactions yet": the list shows,
// with its count, its next page and the line.
bool WalletTransactionsScreen::listShown() const { return !transactions().isEmpty() || !shownPage().data.whole(); }

void WalletTransactionsScreen::renderList() {
  // The count comes from total() rather than from the number of transfers loaded so far.
  const qint64 count = total();
  const QList<WalletTransaction>& loaded = transactions();
  m_count->setText(QString::number(count) + " transaction" + (count == 1 ? "" : "s"));
  for (const SortKey& k : sortKeys())
    if (k.key == m_sortKey) m_sortButton->setText(k.label);

  // Each transfer keeps its card while it is loaded: the search hides and shows cards, a sort or a
  // reload moves them, and only a transfer that is new gets a card.
  // The cards the search keeps come first, in the sort's order; the others follow, hidden.
  const QList<int> visible = visibleOrder(loaded);
  QList<WalletTransaction> ordered;
  for (int i : visible) ordered.append(loaded[i]);
  // The indices the search keeps; every transfer outside this set is appended after them, hidden.
  const QSet<int> kept(visible.begin(), visible.end());
  for (qsizetype i = 0; i < loaded.size(); ++i)
    if (!kept.contains(int(i))) ordered.append(loaded[i]);
  m_cards.syncWith(
      ordered, static_cast<QVBoxLayout*>(m_cardsBox->layout()), 0, &WalletTransactionsScreen::rowKey,
      [this](const WalletTransaction& t) {
        QWidget* card = _txCard(t);
        card->setParent(m_cardsBox);
        return card;
      },
      // A card draws its transfer once: a transfer with the same key is the same transfer.
      [](QWidget*, const WalletTransaction&) {}, int(visible.size()));
  m_cardsBox->setVisible(!visible.isEmpty());
  // The no-match line appears only when something is loaded but the search hides all of it.
  m_noMatch->setVisible(visible.isEmpty() && !loaded.isEmpty());
  // The next-page row is hidden while a search is typed and after the last page.
  m_moreRow->showState(m_searchText.isEmpty() && page() < pages(), m_read);
}

void WalletTransactionsScreen::render() {
  renderBalances();
  LoadViews::showStale(m_stale, m_staleText, m_read);
  m_leftOut.show(shownPage().data.leftOut, QStringLiteral("transaction"), QStringLiteral("transactions"));
  // The empty view waits for a first value, so it does not flash while the first page is still
  // loading.
  m_emptyView->setVisible(m_read.hasValue() && !listShown());
  m_listView->setVisible(listShown());
  if (listShown()) renderList();
  // The load pane is updated last, from the same m_read, so its spinner or error matches the views
  // set above.
  m_body->show(m_read);
}

void WalletTransactionsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The header is laid out again only when the window crosses the narrow threshold, not on every
  // resize.
  if (PageHeader::narrowWindow(this) != m_narrow) {
    renderHeader();
    m_scroll->setNarrow(m_narrow);
  }
}
