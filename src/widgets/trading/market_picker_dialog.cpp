#include "widgets/trading/market_picker_dialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "services/number_text.h"
#include "ui/text_lines.h"
#include "ui/server_text.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "ui/grid_keys.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/load_views.h"

namespace {
constexpr int kPickerRowH = 54;
constexpr int kPickerSearchH = 46;
constexpr int kPickerPad = 12;
constexpr int kNoneMinHeight = 48;  // "No matching markets" alone
}  // namespace

// The result rows, painted, highlighted under the pointer.
class MarketPickerList : public QWidget {
 public:
  MarketPickerList(const QList<Market>* markets, QWidget* parent) : QWidget(parent), m_markets(markets) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // One Tab stop: the arrows go down the markets, Enter and Space choose the one with the ring.
    m_keys = new GridKeys(this, {[this] { return int(m_rows.size()); }, [] { return 1; },
                                 [this](GridKeys::Cell cell) { return cell.row < m_rows.size() && cell.col == 0; },
                                 [this](GridKeys::Cell cell) { return QRect(0, cell.row * kPickerRowH, width(), kPickerRowH); },
                                 [this](GridKeys::Cell cell) {
                                   if (onChoose) onChoose(cell.row);
                                 }});
    // A search narrows the rows under the ring: it stays on its market, not on its row number.
    m_keys->setRowKey([this](int row) { return row < m_rows.size() ? (*m_markets)[m_rows[row]].symbol : QString(); });
  }
  std::function<void(int)> onChoose;
  void setRows(QList<int> rows) {
    m_rows = std::move(rows);
    m_hover = -1;
    m_keys->revalidate();
    setFixedHeight(int(m_rows.size()) * kPickerRowH);
    update();
  }
  const QList<int>& rows() const { return m_rows; }

 protected:
  void mouseMoveEvent(QMouseEvent* e) override {
    const int r = int(e->position().y()) / kPickerRowH;
    if (r != m_hover) {
      m_hover = r;
      update();
    }
  }
  void leaveEvent(QEvent*) override {
    m_hover = -1;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const int r = int(e->position().y()) / kPickerRowH;
    if (e->button() == Qt::LeftButton && r >= 0 && r < m_rows.size() && onChoose) onChoose(r);
  }
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    const QFont sym = Fonts::ui(14, QFont::DemiBold), small = Fonts::ui(11.5), price = Fonts::ui(13.5, QFont::Medium);
    // A connection may list hundreds of markets: only the rows in the scrolled-to part are drawn.
    const int first = std::max(0, e->rect().top() / kPickerRowH);
    const int end = std::min(int(m_rows.size()), e->rect().bottom() / kPickerRowH + 1);
    for (int i = first; i < end; ++i) {
      const Market& m = (*m_markets)[m_rows[i]];
      const QRect r(0, i * kPickerRowH, width(), kPickerRowH);
      if (i == m_hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.text(0.05));
        p.drawRoundedRect(r.adjusted(4, 2, -4, -2), 8, 8);
      }
      const QRect inner = r.adjusted(14, 8, -14, -8);
      // A market's names are the exchange's: cut at the middle of the row, where the price starts.
      const int left = inner.width() / 2 - 8;
      p.setFont(sym);
      p.setPen(c.text());
      p.drawText(QRect(inner.x(), inner.y(), left, 20), Qt::AlignLeft | Qt::AlignVCenter,
                 isolatedRun(TextLines::elided(m.symbol, QFontMetrics(sym), left)));
      p.setFont(small);
      p.setPen(c.secondaryText(0.5));
      p.drawText(QRect(inner.x(), inner.y() + 20, left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                 isolatedRun(TextLines::elided(m.baseAsset + "/" + m.quoteAsset, QFontMetrics(small), left)));
      p.setFont(price);
      p.setPen(c.text());
      const QRect right(inner.x() + inner.width() / 2, inner.y(), inner.width() - inner.width() / 2, 20);
      p.drawText(right, Qt::AlignRight | Qt::AlignVCenter, NumberText::fixed(m.price, m.pricePrecision));
      p.setFont(small);
      // A change the answer lacked is neither up nor down.
      p.setPen(!m.change24h ? c.secondaryText(0.5) : *m.change24h >= 0 ? c.upText() : c.downText());
      p.drawText(right.translated(0, 20), Qt::AlignRight | Qt::AlignVCenter, MarketPickerDialog::changeText(m.change24h));
    }
    m_keys->paintRing(p, 8);
  }

 private:
  GridKeys* m_keys;
  const QList<Market>* m_markets;
  QList<int> m_rows;
  int m_hover = -1;
};

namespace {
LoadState<JsonRead::Rows<Market>> loadedMarkets(QList<Market> markets) {
  LoadState<JsonRead::Rows<Market>> state;
  state.succeed(JsonRead::Rows<Market>(std::move(markets)));
  return state;
}
}  // namespace

MarketPickerDialog::MarketPickerDialog(QList<Market> markets, QWidget* parent)
    : MarketPickerDialog(loadedMarkets(std::move(markets)), [] {}, parent) {}

MarketPickerDialog::MarketPickerDialog(const LoadState<JsonRead::Rows<Market>>& markets, std::function<void()> retry,
                                       QWidget* parent)
    : SurfaceCard(parent, 14) {
  setObjectName("marketPicker");
  setFixedWidth(kWidth);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(kPickerPad, kPickerPad, kPickerPad, kPickerPad);
  col->setSpacing(8);
  TextFieldStyle style = TextFieldStyle::picker();
  style.height = kPickerSearchH;
  m_search = new TextField(kUnreadHint, style, this);
  m_search->setObjectName("marketPickerSearch");
  m_search->setLeadingIcon(MI::search);
  connect(m_search->edit(), &QLineEdit::textChanged, this, [this] { apply(); });
  // Enter takes the only match, or the first of several. With nothing typed it takes nothing: the
  // first row is no choice of the user's, and the market shown stays.
  connect(m_search->edit(), &QLineEdit::returnPressed, this, [this] {
    if (!m_search->text().trimmed().isEmpty()) choose(0);
  });
  col->addWidget(m_search);
  m_leftOut = LoadViews::leftOutLine(this, "marketPicker");
  col->addWidget(m_leftOut.view);
  auto* body = new QWidget(this);
  auto* results = new QVBoxLayout(body);
  results->setContentsMargins(0, 0, 0, 0);
  results->setSpacing(8);
  m_none = ElidedLabel::styled(
      "No matching markets", 13, QFont::Normal, [](const AppColors& c) { return c.text(0.45); }, body);
  m_none->setObjectName("marketPickerNone");
  results->addWidget(m_none, 0, Qt::AlignCenter);
  m_scroll = new QScrollArea(body);
  m_scroll->setFocusPolicy(Qt::ClickFocus);  // a Tab stop that shows nothing otherwise
  m_scroll->setObjectName("marketPickerScroll");
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_list = new MarketPickerList(&m_markets, m_scroll);
  m_list->setAutoFillBackground(false);
  m_list->onChoose = [this](int row) { choose(row); };
  m_scroll->setWidget(m_list);
  results->addWidget(m_scroll);
  // The markets come from the trade panel, whose own line says when they are from before.
  m_pane = new LoadPane(body, std::move(retry),
                        {.margins = {0, 16, 0, 8}, .prefix = "marketPicker", .staleLine = false}, this);
  col->addWidget(m_pane);
  setMarkets(markets);
}

void MarketPickerDialog::setMarkets(const LoadState<JsonRead::Rows<Market>>& markets) {
  m_state = markets;
  m_markets = markets.lastValue() ? QList<Market>(*markets.lastValue()) : QList<Market>{};
  m_search->setEnabled(m_state.hasValue());
  m_search->setHint(m_state.hasValue() ? hint(m_markets.size()) : kUnreadHint);
  // Markets the list came with that could not be read are not offered: the line says how many.
  m_leftOut.show(markets.lastValue() ? markets.lastValue()->leftOut : 0, QStringLiteral("market"),
                 QStringLiteral("markets"));
  apply();
}

QList<int> MarketPickerDialog::filter(const QList<Market>& markets, const QString& query) {
  const QString q = query.trimmed().toUpper();
  QList<int> out;
  for (int i = 0; i < markets.size(); ++i)
    if (q.isEmpty() || markets[i].symbol.toUpper().contains(q) || markets[i].baseAsset.toUpper().contains(q))
      out.append(i);
  return out;
}

QString MarketPickerDialog::changeText(std::optional<double> change24h) {
  if (!change24h) return NumberText::kNoFigure;
  return (*change24h >= 0 ? "+" : "") + NumberText::fixed(*change24h, 2) + "%";
}

QList<int> MarketPickerDialog::shown() const { return m_list->rows(); }
bool MarketPickerDialog::showsNoMatch() const { return !m_none->isHidden(); }

void MarketPickerDialog::choose(int shownRow) {
  const QList<int>& rows = m_list->rows();
  if (shownRow < 0 || shownRow >= rows.size()) return;
  closeOverlay(this, QVariant::fromValue(m_markets[rows[shownRow]]));
}

void MarketPickerDialog::apply() {
  const bool listed = m_state.hasValue();
  m_pane->show(m_state);
  const QList<int> rows = listed ? filter(m_markets, m_search->text()) : QList<int>{};
  m_list->setRows(rows);
  // Nothing typed and nothing listed: the markets could not be read (the line says so), not none match.
  m_none->setVisible(listed && rows.isEmpty() &&
                     (!m_markets.isEmpty() || !m_search->text().trimmed().isEmpty() || m_state.lastValue()->whole()));
  m_scroll->setVisible(listed && !rows.isEmpty());
  // The results keep the height of the whole list: a dialog that shrank and grew with every
  // keystroke would move the field being typed in.
  const int room = kMaxHeight - 2 * kPickerPad - kPickerSearchH - 8;
  const int height = std::min(room, std::max(kNoneMinHeight, int(m_markets.size()) * kPickerRowH));
  m_scroll->setFixedHeight(height);
  m_none->setFixedHeight(height);
  // The pane's height is taken from the results now, not from a step between the two swaps.
  m_pane->updateGeometry();
}

void MarketPickerDialog::showEvent(QShowEvent* e) {
  SurfaceCard::showEvent(e);
  m_search->focusSoon();
}

QCoro::Task<std::optional<Market>> showMarketPicker(QWidget* context, QList<Market> markets) {
  return showMarketPicker(context, new MarketPickerDialog(std::move(markets)));
}

QCoro::Task<std::optional<Market>> showMarketPicker(QWidget* context, MarketPickerDialog* dialog) {
  return showAppDialog<Market>(context, dialog);
}
