/*
 * Shows one account section's table card on the exchange overview. The card has a heading with the
 * title, the update time, export and refresh; a search field for the sortable sections; and a load
 * pane around a body of empty, no-match, left-out, exposure and chart views around a
 * sideways-scrolling table. The constructor builds all of this once. refresh reads the overview's
 * load state for the section and its sort settings, then syncs keyed rows in place, so it runs
 * after every data, search, sort or chart change. Sort and search state live on the overview, not
 * on the card, and a newly built card restores its search text from there.
 */
#include "screens/overview_tables.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "services/currency.h"
#include "ui/server_text.h"
#include "ui/grid_keys.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "widgets/common/network_image.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/coin_icon.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/exchange/overview_cards.h"
#include "widgets/common/load_views.h"
#include "widgets/common/empty_message.h"
#include "screens/exchange_overview.h"
#include "screens/overview_table_rows.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/markets/inline_symbol_chart.h"
#include "widgets/common/refresh_button.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/table_controls.h"
#include "widgets/common/table_search_field.h"
#include "ui/tool_tip.h"


// ---- drawing

namespace {
using namespace AccountTables;
using namespace OverviewTableRows;

// The Overview section's table holds its holdings; the orders table ends the Orders section (Trade has
// no table card).
const char* tablesTitle(AccountSection section) {
  // Trade and Orders break out of the switch and reach the "Orders" return below it, as does any
  // other value.
  switch (section) {
    case AccountSection::Overview:
      return "Holdings";
    case AccountSection::Transfers:
      return "Transfers";
    case AccountSection::Positions:
      return "Positions";
    case AccountSection::Trade:
    case AccountSection::Orders:
      break;
  }
  return "Orders";
}

// Headings for the positions table, which has no sort state and so no sortable headers.
TextLabel* tablesFaded(const QString& text, QWidget* parent, Qt::Alignment align) {
  auto* l = TextLabel::styled(text, 13, QFont::Normal, 1, parent);
  l->setAlignment(align | Qt::AlignVCenter);
  l->setTextAlpha(0.45);
  return l;
}

// A table at the full width when there is room for its minimum, else at the minimum inside a
// sideways scroller.
class TablesSideScroll : public QScrollArea {
 public:
  TablesSideScroll(QWidget* table, int minWidth, QWidget* parent) : QScrollArea(parent), m_minWidth(minWidth) {
    setFrameShape(QFrame::NoFrame);
    // The table's rows and actions take the Tab stops; a click still gives it the sideways keys.
    setFocusPolicy(Qt::ClickFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Vertical scrolling is off because fit sets the height to the table's own, so the scroller
    // only ever moves sideways.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    table->setMinimumWidth(minWidth);
    setWidget(table);
    // setWidget turns the widget's background on; the card's surface shows through instead.
    table->setAutoFillBackground(false);
    // The height is fixed; only the width follows the card.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    // The scroll bar's height is added only when the view is narrower than the table's minimum. At
    // a minimum of 680 and a width of 600, the bar shows without covering the last row.
    const int bar = width() < m_minWidth ? horizontalScrollBar()->sizeHint().height() : 0;
    return {m_minWidth, widget()->sizeHint().height() + bar};
  }
  // A zero minimum width lets the card shrink below the table's minimum; the scroller then takes
  // up the difference.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
  // Rows came or went: the height follows the table's.
  void fit() { setFixedHeight(sizeHint().height()); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QScrollArea::resizeEvent(e);
    // Crossing the minimum width adds or drops the bar's height, so every resize re-fits.
    fit();
  }

 private:
  int m_minWidth;
};

QWidget* tablesEmpty(char16_t icon, const QString& text, QWidget* parent) {
  EmptyMessage::Look look;
  // The message has an icon and a text but no title.
  auto* empty = new EmptyMessage(icon, QString(), text, look, parent);
  empty->setObjectName("tableEmpty");
  // The icon sits over its text, as far below the search row as the spinner and the failure sit
  // below the card's heading.
  empty->setContentsMargins(0, 24, 0, 24);
  return empty;
}

// The long/short exposure bar over the positions table.
class TablesExposureBar : public QWidget {
 public:
  TablesExposureBar(double share, QWidget* parent) : QWidget(parent), m_share(share) {
    setObjectName("exposureBar");
    // 34 pixels: an 18-pixel text line, then the 6-pixel bar starting at 24.
    setFixedHeight(34);
  }
  // A share weighed without every position says "(partial)" after the long side.
  void setShare(double share, bool partial) {
    // Repaints only when the share or the partial flag changes.
    if (share == m_share && partial == m_partial) return;
    m_share = share;
    m_partial = partial;
    update();
  }
  QString longText() const {
    // The long and short sides are each rounded from the share: 0.25 gives "Long 25%" and "Short
    // 75%".
    return "Long " + QString::number(std::lround(m_share * 100)) + "%" + (m_partial ? QStringLiteral(" (partial)") : QString());
  }
  QString shortText() const { return "Short " + QString::number(std::lround((1 - m_share) * 100)) + "%"; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(Fonts::ui(12, QFont::DemiBold));
    const AppColors c = AppColors::of(this);
    p.setPen(c.upText());
    p.drawText(QRectF(0, 0, width(), 18), Qt::AlignLeft | Qt::AlignVCenter, longText());
    p.setPen(c.downText());
    p.drawText(QRectF(0, 0, width(), 18), Qt::AlignRight | Qt::AlignVCenter, shortText());
    // The split point is the bar width times l/(l+s). Weights of 3 and 1 on a 400-pixel bar give
    // 300 pixels of up colour, then 100 of down.
    const auto [l, s] = exposureWeights(m_share);
    const QRectF bar(0, 24, width(), 6);
    QPainterPath clip;
    clip.addRoundedRect(bar, 3, 3);
    // Clipping to the rounded rectangle gives the two plain fills rounded outer ends.
    p.setClipPath(clip);
    const double split = bar.width() * l / double(l + s);
    p.fillRect(QRectF(bar.left(), bar.top(), split, bar.height()), AppColors::up());
    p.fillRect(QRectF(bar.left() + split, bar.top(), bar.width() - split, bar.height()), AppColors::down());
  }

 private:
  double m_share;
  bool m_partial = false;
};

class TablesLine : public QWidget {
 public:
  // The one-pixel divider under the header row, in text colour at 8% alpha.
  explicit TablesLine(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).text(0.08));
  }
};
}  // namespace

// The table of one section, made once: its header over its rows, which follow the records.
struct OverviewTableCard::Table {
  // The table widget inside the side scroller. Its column layout holds the header row, the divider
  // and then the rows.
  QWidget* box = nullptr;
  QVBoxLayout* rows = nullptr;
  // Only sortable headers are recorded, by their sort key, so refresh can update their arrows.
  QList<QPair<QString, SortableHeader*>> headers;
  TablesSideScroll* scroll = nullptr;
  // Made only for the positions section.
  TablesExposureBar* exposure = nullptr;
  // One set per table kind. Only the set for the card's section ever receives rows.
  KeyedRows<TablesHoldingRow> holdings;
  KeyedRows<TablesTransferRow> transfers;
  KeyedRows<TablesPositionRow> positions;
  KeyedRows<TablesOrderRow> orders;
};

// ---- the card

OverviewTableCard::OverviewTableCard(ExchangeOverview* overview, AccountSection section, QWidget* parent)
    : QWidget(parent), m_overview(overview), m_section(section), m_table(std::make_unique<Table>()) {
  setObjectName("overviewTableCard");
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(20, 16, 20, 16);
  m_column->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* title = ElidedLabel::styled(tablesTitle(section), 16,
                                    QFont::Bold, {}, this);
  title->setObjectName("tableCardTitle");
  header->addWidget(title, 1);
  // Only positions have a history button. It pushes the history route with the overview's
  // connection.
  if (section == AccountSection::Positions) {
    auto* history = Button::flat(MI::history, "History", [](const AppColors&) { return AppColors::accent(); }, 13, this);
    history->setObjectName("tableCardHistory");
    connect(history, &QAbstractButton::clicked, this, [this] {
      if (Navigator* nav = Navigator::of(this))
        nav->pushNamed("/position-history", QVariant::fromValue(m_overview->connection()));
    });
    header->addWidget(history);
  }
  m_updated = TextLabel::styled({}, 11.5, QFont::Normal, 1, this);
  m_updated->setObjectName("tableCardUpdated");
  m_updated->setTextAlpha(0.4);
  header->addWidget(m_updated);
  // Positions have no export; the other sections export what the table shows.
  if (section != AccountSection::Positions) {
    m_export = new ExportButton([this]() { return _export(); }, 17, this);
    m_export->setObjectName("tableCardExport");
    header->addWidget(m_export);
  }
  // The refresh coroutine can outlive the overview, so it awaits a load only while the overview
  // still exists.
  QPointer<ExchangeOverview> owner(overview);
  auto* refreshButton = new RefreshButton(
      [owner]() -> QCoro::Task<> {
        if (owner) co_await owner->_load();
      },
      18, this);
  refreshButton->setObjectName("tableCardRefresh");
  setPlainToolTip(refreshButton, "Refresh");
  header->addWidget(refreshButton);
  m_column->addLayout(header);

  if (section != AccountSection::Positions) {
    const bool transfers = section == AccountSection::Transfers;
    const bool holdings = section == AccountSection::Overview;
    // Holdings search only the asset; transfers and orders search more fields, so they get a
    // longer prompt and a wider field (240 against 180).
    m_search = new TableSearchField(holdings ? "Search assets"
                                             : (transfers ? QString::fromUtf8("Search asset, network, status\u2026")
                                                          : QString::fromUtf8("Search pair, type, status\u2026")),
                                    [this](const QString& text) {
                                      // Positions never build a search field, so the sort state is
                                      // present here. Only a changed query is stored and re-run.
                                      if (AccountTableSort* s = sortState(); s && s->query != text) {
                                        s->query = text;
                                        refresh();
                                      }
                                    },
                                    holdings ? 180 : 240, this);
    // The query is restored from the overview, so a rebuilt card shows the filter already in
    // force.
    m_search->setText(sortState()->query);
    // Hidden until refresh finds a list to search.
    m_search->hide();
    m_column->addWidget(m_search, 0, Qt::AlignLeft);
  }

  m_body = new QWidget(this);
  m_bodyColumn = new QVBoxLayout(m_body);
  m_bodyColumn->setContentsMargins(0, 0, 0, 0);
  m_bodyColumn->setSpacing(12);
  // The body is built before the load pane, which wraps it.
  buildBody();
  LoadPane::Look look;
  look.icon = MI::cloud_off;
  look.prefix = "table";
  // A refresh that fails keeps the rows read before; without a word they would pass for fresh.
  look.staleText =
      QString("The %1 could not be refreshed. These are from before.").arg(QString(tablesTitle(section)).toLower());
  QPointer<ExchangeOverview> retryOwner(overview);
  m_pane = new LoadPane(m_body, [retryOwner] {
    if (retryOwner) retryOwner->retryFailed();
  }, look, this);
  m_pane->setObjectName("tablePane");
  m_column->addWidget(m_pane);
  // The first refresh shows whatever the overview already holds: a spinner, a failure or rows.
  refresh();
}

OverviewTableCard::~OverviewTableCard() = default;

AccountTableSort* OverviewTableCard::sortState() {
  // Positions have no sort or search state. Trade and Orders fall through to the orders table's.
  switch (m_section) {
    case AccountSection::Overview:
      return &m_overview->m_holdingsTable;
    case AccountSection::Transfers:
      return &m_overview->m_transfersTable;
    case AccountSection::Positions:
      return nullptr;
    case AccountSection::Trade:
    case AccountSection::Orders:
      break;
  }
  return &m_overview->m_ordersTable;
}

void OverviewTableCard::sortBy(const QString& key) {
  AccountTableSort* s = sortState();
  if (!s) return;
  // Holdings and transfers start a new key highest or newest first; orders from A to Z.
  *s = tapped(*s, key, m_section != AccountSection::Overview && m_section != AccountSection::Transfers);
  refresh();
}

QString OverviewTableCard::updatedText() const { return m_updated->text(); }

bool OverviewTableCard::exportShown() const { return m_export && !m_export->isHidden(); }

// Collects the visible rows of all four sets; only the card's own section has any.
QList<QWidget*> OverviewTableCard::rows() const {
  QList<QWidget*> out;
  const auto shown = [&out](const auto& rows) {
    for (QWidget* r : rows.rows())
      if (!r->isHidden()) out << r;
  };
  shown(m_table->holdings);
  shown(m_table->transfers);
  shown(m_table->positions);
  shown(m_table->orders);
  return out;
}

void OverviewTableCard::buildBody() {
  const Qt::Alignment R = Qt::AlignRight, L = Qt::AlignLeft;
  // Each column is a label, a sort key, a flex share and an alignment. The flex shares match the
  // order in which each row class adds its cells: holdings use 3,2,2,2,2, the same as
  // TablesHoldingRow.
  QList<std::tuple<QString, QString, int, Qt::Alignment>> columns;
  char16_t emptyIcon;
  QString emptyText, noMatchText;
  switch (m_section) {
    case AccountSection::Overview:
      columns = {{"Asset", "asset", 3, L}, {"Available", "available", 2, R}, {"In orders", "orders", 2, R},
                 {"Price", "price", 2, R}, {"Value", "value", 2, R}};
      emptyIcon = MI::savings;
      emptyText = "No balances on this account";
      noMatchText = "No assets match your search";
      break;
    case AccountSection::Transfers:
      columns = {{"Asset", "asset", 3, L}, {"Network", "network", 2, L}, {"Amount", "amount", 2, R},
                 {"Time", "time", 3, R},   {"Status", "status", 2, R}};
      emptyIcon = MI::swap_vert;
      emptyText = "No deposits or withdrawals yet";
      noMatchText = "No transfers match your search";
      break;
    case AccountSection::Positions:
      // Empty sort keys and no no-match text: positions can be neither sorted nor searched.
      columns = {{"Pair", "", 3, L}, {"Size", "", 2, R}, {"Entry", "", 2, R}, {"Mark", "", 2, R}, {"PnL", "", 3, R}};
      emptyIcon = MI::candlestick_chart;
      emptyText = "No open positions";
      break;
    // Trade and Orders both get the orders table.
    default:
      columns = {{"Pair", "pair", 3, L}, {"Type", "type", 2, L}, {"Price", "price", 2, R},
                 {"Amount", "amount", 2, R}, {"Status", "status", 2, R}};
      emptyIcon = MI::receipt;
      emptyText = "No open orders";
      noMatchText = "No orders match your search";
      break;
  }
  m_leftOut = LoadViews::leftOutLine(m_body, "table");
  m_bodyColumn->addWidget(m_leftOut.view);
  m_empty = tablesEmpty(emptyIcon, emptyText, m_body);
  m_bodyColumn->addWidget(m_empty);
  if (!noMatchText.isEmpty()) {
    m_noMatch = tablesEmpty(MI::search_off, noMatchText, m_body);
    m_bodyColumn->addWidget(m_noMatch);
  }
  if (m_section == AccountSection::Positions) {
    m_table->exposure = new TablesExposureBar(0.5, m_body);
    m_bodyColumn->addWidget(m_table->exposure);
  }

  Table& t = *m_table;
  t.box = new QWidget;
  t.rows = new QVBoxLayout(t.box);
  t.rows->setContentsMargins(0, 0, 0, 0);
  t.rows->setSpacing(0);
  auto* headerRow = new QWidget(t.box);
  auto* lay = new QHBoxLayout(headerRow);
  lay->setContentsMargins(4, 0, 4, 6);
  lay->setSpacing(kTablesSpacing);
  // Without a sort state the headings are plain faded labels and t.headers stays empty. refresh
  // depends on that when it reads the sort state for each recorded header.
  const AccountTableSort* s = sortState();
  for (const auto& [label, key, flex, align] : columns) {
    QWidget* cell;
    if (s) {
      auto* sortable = new SortableHeader(label, flex, align, s->key == key, s->ascending,
                                          [this, key = key] { sortBy(key); }, headerRow);
      t.headers.append({key, sortable});
      cell = sortable;
    } else {
      cell = tablesFaded(label, headerRow, align);
      static_cast<TextLabel*>(cell)->setFont(Fonts::ui(12));
    }
    // The same Ignored policy and zero minimum as the row cells, so the header and the rows divide
    // the width by the same flex shares.
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    cell->setMinimumWidth(0);
    lay->addWidget(cell, flex);
  }
  t.rows->addWidget(headerRow);
  t.rows->addWidget(new TablesLine(t.box));
  // The holdings table needs less width before it scrolls sideways (620) than the others (680).
  t.scroll = new TablesSideScroll(t.box, m_section == AccountSection::Overview ? 620 : 680, m_body);
  m_bodyColumn->addWidget(t.scroll);
  // Until the first read the body shows nothing: its height would hold the loading and failure
  // views open below their own.
  m_empty->hide();
  if (m_noMatch) m_noMatch->hide();
  t.scroll->hide();
}

void OverviewTableCard::refresh() {
  std::optional<QDateTime> at;
  bool hasValue = false, hasList = false;
  // Nothing read yet: the spinner, or the failure with Retry; never the empty view.
  const auto from = [&](const auto& state) {
    hasValue = state.hasValue();
    m_pane->show(state);
  };
  switch (m_section) {
    case AccountSection::Overview:
      from(m_overview->balances());
      // The holdings time comes from the balances that produced them.
      if (const ExchangeBalances* b = m_overview->balances().lastValue()) at = b->fetchedAt;
      hasList = !m_overview->holdings().isEmpty();
      break;
    case AccountSection::Transfers:
      from(m_overview->transfers());
      at = m_overview->transfersAt();
      // A transfers list not yet read gives no list, the same as an empty one.
      hasList = m_overview->transfers().lastValue() && !m_overview->transfers().lastValue()->isEmpty();
      break;
    case AccountSection::Positions:
      from(m_overview->positions());
      if (const ExchangePositions* p = m_overview->positions().lastValue()) at = p->fetchedAt;
      break;
    default:
      from(m_overview->orders());
      if (const ExchangeOrders* o = m_overview->orders().lastValue()) at = o->fetchedAt;
      hasList = m_overview->orders().lastValue() && !m_overview->orders().lastValue()->orders.isEmpty();
      break;
  }
  // A section with no fetch time hides the label instead of showing an empty one.
  m_updated->setText(at ? "Updated " + ExchangeOverview::_clock(*at) : QString());
  m_updated->setVisible(at.has_value());
  // Shown for the whole list, also while the search leaves none of it.
  if (m_export) m_export->setVisible(hasList);
  if (m_search) m_search->setVisible(hasList);
  // With nothing read, the table is left as it was and the pane shows its spinner or its failure.
  if (!hasValue) return;

  Table& t = *m_table;
  // Only sortable sections have entries in t.headers, so sortState() is never null here.
  for (const auto& [key, header] : std::as_const(t.headers)) header->setState(sortState()->key == key, sortState()->ascending);
  int total = 0, shown = 0;
  // Rows of the answer that could not be read: the others stay, and the line says how many.
  int leftOut = 0;
  QString one, many;
  switch (m_section) {
    case AccountSection::Overview:
      leftOut = m_overview->balances().lastValue()->balances.leftOut;
      one = QStringLiteral("balance"), many = QStringLiteral("balances");
      break;
    case AccountSection::Positions:
      leftOut = m_overview->positionsLeftOut();
      one = QStringLiteral("position"), many = QStringLiteral("positions");
      break;
    case AccountSection::Transfers:
      leftOut = m_overview->transfers().lastValue()->leftOut;
      one = QStringLiteral("transfer"), many = QStringLiteral("transfers");
      break;
    default:
      leftOut = m_overview->orders().lastValue()->orders.leftOut;
      one = QStringLiteral("order"), many = QStringLiteral("orders");
      break;
  }
  // The line shows how many rows of the answer could not be read, with one or many chosen to match
  // the count.
  m_leftOut.show(leftOut, one, many);
  switch (m_section) {
    case AccountSection::Overview: {
      const QList<ExchangeHolding> all = m_overview->holdings();
      // The visible, sorted holdings come first and shown counts them; the search's rejects are
      // appended after. With five holdings and a query matching one, rows holds 1 then 4, shown is
      // 1 and total is 5.
      QList<ExchangeHolding> rows = visibleHoldings(all, m_overview->m_holdingsTable);
      shown = int(rows.size());
      total = int(all.size());
      // The rows the search hides stay, hidden, for when it lets them through again.
      for (const ExchangeHolding& h : all)
        if (!matches(m_overview->m_holdingsTable.query, {h.asset})) rows << h;
      // Holdings are matched to their rows by asset.
      t.holdings.sync(rows, t.rows, 2, [](const ExchangeHolding& h) { return h.asset; },
                      [&t] { return new TablesHoldingRow(t.box); }, shown);
      break;
    }
    case AccountSection::Transfers: {
      const QList<TransferEntry> all = *m_overview->transfers().lastValue();
      const AccountTableSort& sort = m_overview->m_transfersTable;
      QList<TransferEntry> rows = visibleTransfers(all, sort);
      shown = int(rows.size());
      total = int(all.size());
      for (const TransferEntry& e : all)
        if (!matches(sort.query, {e.asset, e.network, e.type, e.status})) rows << e;
      t.transfers.sync(rows, t.rows, 2, &tablesTransferKey, [&t] { return new TablesTransferRow(t.box); }, shown);
      break;
    }
    case AccountSection::Positions: {
      const QList<ExchangePosition> all = m_overview->openPositions();
      shown = total = int(all.size());
      // Positions are neither searched nor sorted, so every position is passed and shown equals
      // total.
      t.positions.sync(all, t.rows, 2, &OverviewFigures::positionKey, [this, &t] {
        auto* row = new TablesPositionRow(t.box);
        // Tapping the open symbol closes its chart, and tapping another switches to it. The guard
        // covers a tap on a row that sync has removed.
        QPointer<TablesPositionRow> guard(row);
        row->setOnTap([this, guard] {
          if (!guard) return;
          std::optional<QString>& open = m_overview->m_chartSymbol;
          if (open && *open == guard->symbol())
            open.reset();
          else
            open = guard->symbol();
          refresh();
        });
        return row;
      });
      // No position weighed: no bar, rather than an even split drawn from nothing.
      const AccountTables::Exposure weighed = AccountTables::exposure(all);
      t.exposure->setShare(weighed.longShare.value_or(0.5), weighed.partial);
      t.exposure->setVisible(weighed.longShare.has_value());
      const std::optional<QString>& chart = m_overview->m_chartSymbol;
      // Only the row whose symbol has the chart open is tinted.
      for (TablesPositionRow* row : t.positions.rows()) row->setTint(chart && *chart == row->symbol());
      // The chart stays while its symbol stays chosen; it goes with the table when no position is left.
      if (!chart || all.isEmpty()) {
        delete m_chart;
      } else if (!m_chart || m_chartFor != *chart) {
        delete m_chart;
        m_chart = new InlineSymbolChart(*chart, 320, m_body);
        m_chart->setObjectName("positionsChart");
        m_chartFor = *chart;
        m_bodyColumn->addWidget(m_chart);
        m_chart->show();
      }
      break;
    }
    default: {
      const QList<ExchangeOrder> all = m_overview->orders().lastValue()->orders;
      const AccountTableSort& sort = m_overview->m_ordersTable;
      QList<ExchangeOrder> rows = visibleOrders(all, sort);
      shown = int(rows.size());
      total = int(all.size());
      for (const ExchangeOrder& o : all)
        if (!matches(sort.query, {o.symbol, o.side, o.type, o.status})) rows << o;
      t.orders.sync(rows, t.rows, 2, &tablesOrderKey, [&t] { return new TablesOrderRow(t.box); }, shown);
      break;
    }
  }
  // Never "no …" for a list whose rows could not be read.
  m_empty->setVisible(total == 0 && leftOut == 0);
  // No-match shows only when there are records but the search hides all of them.
  if (m_noMatch) m_noMatch->setVisible(total > 0 && shown == 0);
  t.scroll->setVisible(shown > 0);
  // fit resizes the scroller to the new row count.
  t.scroll->fit();
}

QCoro::Task<ExportResult> OverviewTableCard::_export() {
  // The rows exactly as shown: the search applied, in the current order.
  const ExchangeConnection connection = m_overview->connection();
  QList<ExportColumn> columns;
  QList<QJsonObject> rows;
  QString sheetSuffix, fileSuffix;
  switch (m_section) {
    case AccountSection::Overview:
      columns = holdingColumns();
      for (const ExchangeHolding& h : visibleHoldings(m_overview->holdings(), m_overview->m_holdingsTable))
        rows << holdingRow(h);
      sheetSuffix = " Balances";
      fileSuffix = "-balances";
      break;
    case AccountSection::Transfers:
      columns = transferColumns();
      // A transfers list not yet read exports as an empty sheet.
      for (const TransferEntry& t : visibleTransfers(m_overview->transfers().lastValue()
                                                         ? QList<TransferEntry>(*m_overview->transfers().lastValue())
                                                         : QList<TransferEntry>{},
                                                     m_overview->m_transfersTable))
        rows << transferRow(t);
      sheetSuffix = " Transfers";
      fileSuffix = "-transfers";
      break;
    // Trade and Orders export the orders.
    default:
      columns = orderColumns();
      for (const ExchangeOrder& o : visibleOrders(m_overview->orders().lastValue()
                                                      ? QList<ExchangeOrder>(m_overview->orders().lastValue()->orders)
                                                      : QList<ExchangeOrder>{},
                                                  m_overview->m_ordersTable))
        rows << orderRow(o);
      sheetSuffix = " Orders";
      fileSuffix = "-orders";
      break;
  }
  ExportService service;
  // The sheet and file names come from the connection plus the section's suffix.
  co_return co_await service.exportXlsx(columns, rows, sheetName(connection, sheetSuffix),
                                        fileName(connection, fileSuffix));
}

void OverviewTableCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The card's surface, with a radius of 14, is drawn behind all of its child widgets.
  SurfaceCard::paintCard(p, this, 14);
}

