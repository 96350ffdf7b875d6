/*
 * A quick-jump palette shown as an app dialog: a search field over a scrolling list of commands,
 * one per shell tab plus a theme toggle. Each edit of the field filters m_all into m_matches
 * (indices into m_all), resets the highlight and lays out the list again. CommandList reads the
 * palette's m_all, m_matches and m_highlight directly to paint the rows and to map the pointer to
 * a row. An event filter on the field handles Up, Down and Enter, so typing never leaves the
 * field. Every command closes the overlay before it acts. The widget keeps margins around the box
 * as room for the drop shadow painted in paintEvent.
 */
#include "widgets/shell/command_palette.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/text_lines.h"
#include "ui/theme.h"
#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"

namespace {
// The box's own width; sizeHint adds the shadow margins on both sides.
constexpr int kBoxWidth = 520;
constexpr int kBoxMaxHeight = 420;
constexpr double kBoxRadius = 16;
constexpr double kBarrierAlpha = 0.45;
constexpr double kAlignY = -0.5;  // halfway between the window's centre and its top
// Room around the box for its shadow (16 down, blur 40): the faint outer tail is cut.
constexpr int kShadowSide = 28;
constexpr int kShadowTop = 12;
constexpr int kShadowBottom = 44;
// Offset and blur of the box's drop shadow, passed to m_shadow.paint.
constexpr int kPaletteShadowDown = 16;
constexpr int kPaletteShadowBlur = 40;

// Empty space above the first row and below the last, also the list's side inset.
constexpr int kListPadding = 8;
constexpr int kRowPadX = 12;
constexpr int kRowPadY = 10;
constexpr double kRowRadius = 10;
constexpr int kRowIconPx = 18;
constexpr int kRowGap = 12;
constexpr double kTitlePx = 14;
constexpr double kSubtitlePx = 11;
constexpr double kChipPx = 11;
constexpr double kChipRadius = 6;
constexpr int kChipPadX = 6;
constexpr int kChipPadY = 3;
constexpr double kSearchIconPx = 20;
}  // namespace

// The matching rows, painted; the pointer highlights the row it is over, a click runs it.
class CommandList : public QWidget {
 public:
  // Mouse tracking gives move events without a pressed button, which lets the highlight follow the
  // hover.
  explicit CommandList(CommandPalette* palette) : QWidget(palette), m_palette(palette) {
    setObjectName("commandList");
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
  }

  // Recomputed from font metrics on each call: 20 px of padding, the title line, a 2 px gap and
  // the subtitle line, rounded up.
  static int rowHeight() {
    const QFontMetricsF title(Fonts::ui(kTitlePx, QFont::Medium));
    const QFontMetricsF sub(Fonts::ui(kSubtitlePx));
    return int(std::ceil(2 * kRowPadY + title.height() + 2 + sub.height()));
  }
  // The row count times the row height, plus padding at both ends; with no matches this is 16.
  int contentHeight() const { return int(m_palette->m_matches.size()) * rowHeight() + 2 * kListPadding; }
  QRect rowRect(int row) const {
    return QRect(kListPadding, kListPadding + row * rowHeight(), width() - 2 * kListPadding, rowHeight());
  }
  // A linear scan; it returns -1 over the padding or below the last row.
  int rowAt(const QPoint& pos) const {
    for (int i = 0; i < m_palette->m_matches.size(); ++i)
      if (rowRect(i).contains(pos)) return i;
    return -1;
  }

 protected:
  void mouseMoveEvent(QMouseEvent* e) override {
    const int row = rowAt(e->position().toPoint());
    // Only moving onto a row changes the highlight; over the padding the last one stays. The
    // keyboard uses the same m_highlight.
    if (row >= 0 && row != m_palette->m_highlight) {
      m_palette->m_highlight = row;
      update();
    }
  }
  // Runs on a left-button release over a row, wherever the press began.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    const int row = rowAt(e->position().toPoint());
    if (row >= 0) m_palette->runRow(row);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    const QFont titleFont = Fonts::ui(kTitlePx, QFont::Medium);
    const QFont subFont = Fonts::ui(kSubtitlePx);
    const QFont chipFont = Fonts::ui(kChipPx, QFont::DemiBold);
    const QFontMetricsF tm(titleFont), sm(subFont), cm(chipFont);
    for (int row = 0; row < m_palette->m_matches.size(); ++row) {
      // The row's index in m_matches selects the command in m_all.
      const CommandPalette::Command& cmd = m_palette->m_all[m_palette->m_matches[row]];
      const QRectF r = rowRect(row);
      const bool lit = row == m_palette->m_highlight;
      if (lit) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withAlpha(AppColors::accent(), 0.14));
        p.drawRoundedRect(r, kRowRadius, kRowRadius);
      }
      const QRectF inner = r.adjusted(kRowPadX, kRowPadY, -kRowPadX, -kRowPadY);
      Icons::paint(p, QRectF(inner.left(), inner.center().y() - kRowIconPx / 2.0, kRowIconPx, kRowIconPx), cmd.icon,
                   lit ? AppColors::accent() : c.text(0.55), kRowIconPx);
      // A hint chip is drawn flush right, and the text then ends 12 px to its left.
      double right = inner.right();
      if (!cmd.hint.isEmpty()) {
        const double w = cm.horizontalAdvance(cmd.hint) + 2 * kChipPadX;
        const double h = cm.height() + 2 * kChipPadY;
        const QRectF chip(right - w, inner.center().y() - h / 2, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(c.text(0.06));
        p.drawRoundedRect(chip, kChipRadius, kChipRadius);
        p.setFont(chipFont);
        p.setPen(c.secondaryText(0.5));
        p.drawText(chip, Qt::AlignCenter, cmd.hint);
        right = chip.left() - kRowGap;
      }
      const double textX = inner.left() + kRowIconPx + kRowGap;
      // Clamped at 0 so a narrow row elides to nothing instead of getting a negative width.
      const double textW = std::max(0.0, right - textX);
      // The title and subtitle form a block centred in the row, with the same 2 px gap that
      // rowHeight counts.
      const double top = inner.center().y() - (tm.height() + 2 + sm.height()) / 2;
      p.setFont(titleFont);
      p.setPen(c.text());
      p.drawText(QRectF(textX, top, textW, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 TextLines::elided(cmd.title, tm, textW));
      p.setFont(subFont);
      p.setPen(c.secondaryText(0.4));
      p.drawText(QRectF(textX, top + tm.height() + 2, textW, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 TextLines::elided(cmd.subtitle, sm, textW));
    }
  }

 private:
  CommandPalette* m_palette;
};

// The palette goes to showAppDialog with a darker barrier and set higher than centre; the
// coroutine awaits that call.
QCoro::Task<> CommandPalette::show(QWidget* context, std::function<void(int)> select) {
  OverlayOptions options;
  options.barrierAlpha = kBarrierAlpha;
  options.alignY = kAlignY;
  co_await showAppDialog<bool>(context, new CommandPalette(std::move(select)), options);
}

CommandPalette::CommandPalette(std::function<void(int)> select, QWidget* parent)
    : QWidget(parent), m_select(std::move(select)) {
  setObjectName("commandPalette");
  // A tab's position in this table is the number passed to select and sets its Meta+digit hint.
  struct Tab {
    char16_t icon;
    const char* label;
    const char* subtitle;
  };
  const Tab tabs[] = {
      {MI::bar_chart, "Dashboard", "Overview & balances"},
      {MI::account_balance_wallet, "Wallets", "On-chain wallets & transfers"},
      {MI::show_chart, "Markets", "Live prices & charts"},
      {MI::emoji_events, "Leaderboard", "Top traders by PnL"},
      {MI::radar, "Signals", "Strategy setups & performance"},
      {MI::lightbulb_outline, "Hub", "Post & upvote ideas"},
      {MI::notifications_none, "Notifications", "Your notification feed"},
      {MI::settings, "Settings", "Profile, security & support"},
  };
  // Qt::Key_1 + i gives the digits 1 to 8; the hint is shown in the platform's native text.
  for (int i = 0; i < int(std::size(tabs)); ++i)
    m_all.append(Command{tabs[i].icon, QString("Go to ") + tabs[i].label, tabs[i].subtitle,
                         QKeySequence(Qt::META | Qt::Key(Qt::Key_1 + i)).toString(QKeySequence::NativeText),
                         [this, i] { _selectTab(i); }});
  // Closes the overlay first, then flips the theme; its empty hint means no chip.
  m_all.append(Command{MI::dark_mode, "Toggle theme", "Switch between dark and light", QString(), [this] {
                         closeOverlay(this);
                         ThemeController::setDark(!ThemeController::isDark());
                       }});

  auto* lay = new QVBoxLayout(this);
  // The margins match the insets paintEvent uses for the box, so the field and list sit inside the
  // painted card.
  lay->setContentsMargins(kShadowSide, kShadowTop, kShadowSide, kShadowBottom);
  lay->setSpacing(0);
  auto* fieldRow = new QHBoxLayout;
  fieldRow->setContentsMargins(16, 12, 16, 8);
  fieldRow->setSpacing(10);
  auto* search = new TextLabel(QString(QChar(MI::search)), this);
  search->setFont(Fonts::icons(kSearchIconPx));
  search->setElide(false);
  search->setTextAlpha(0.4);
  fieldRow->addWidget(search);
  m_query = new QLineEdit(this);
  m_query->setObjectName("commandQuery");
  m_query->setFrame(false);
  m_query->setFont(Fonts::ui(15));
  m_query->setPlaceholderText(QString::fromUtf8("Type a command\u2026"));
  m_query->setAttribute(Qt::WA_MacShowFocusRect, false);
  m_query->setStyleSheet("QLineEdit { background: transparent; border: none; }");
  {
    // The colours are read once, when the palette is built.
    const AppColors c = AppColors::of(nullptr);
    QPalette pal = m_query->palette();
    pal.setColor(QPalette::Text, c.text());
    pal.setColor(QPalette::PlaceholderText, c.text(0.3));
    m_query->setPalette(pal);
  }
  // The filter sees arrows and Enter before QLineEdit does.
  m_query->installEventFilter(this);
  fieldRow->addWidget(m_query, 1);
  lay->addLayout(fieldRow);
  // The divider only takes up 1 px of layout height; paintEvent finds it by name and fills its
  // rect.
  auto* divider = new QWidget(this);
  divider->setObjectName("commandDivider");
  divider->setFixedHeight(1);
  lay->addWidget(divider);

  m_list = new CommandList(this);
  m_scroll = new QScrollArea(this);
  m_scroll->setFocusPolicy(Qt::ClickFocus);  // a Tab stop that shows nothing otherwise
  m_scroll->setObjectName("commandScroll");
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Resizable, so the list takes the viewport's width; the minimum height set in layoutList makes
  // it scroll.
  m_scroll->setWidgetResizable(true);
  m_scroll->setWidget(m_list);
  // The rows sit on the box's own surface, with a slim bar when they overflow.
  m_list->setAutoFillBackground(false);
  m_scroll->viewport()->setAutoFillBackground(false);
  {
    const QColor handle = AppColors::of(nullptr).text(0.2);
    m_scroll->setStyleSheet(QString("QScrollArea { background: transparent; }"
                                    "QScrollBar:vertical { background: transparent; width: 6px; margin: 8px 2px 8px 0; }"
                                    "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 24px; }"
                                    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                                .arg(handle.name(QColor::HexArgb)));
  }
  lay->addWidget(m_scroll);
  m_empty = TextLabel::styled("No matching commands", 13, QFont::Normal, 0.4, this);
  m_empty->setObjectName("commandEmpty");
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setContentsMargins(24, 24, 24, 24);
  // The label's own size leaves its margins out; the padding is part of the palette's height.
  m_empty->setFixedHeight(QFontMetrics(m_empty->font()).height() + 48);
  lay->addWidget(m_empty);

  connect(m_query, &QLineEdit::textChanged, this, [this] { queryChanged(); });
  queryChanged();
  // Focusing the palette puts the focus in the search field.
  setFocusProxy(m_query);
}

QSize CommandPalette::sizeHint() const {
  // The field row plus the 1 px divider.
  const int field = layout()->itemAt(0)->sizeHint().height() + 1;
  const int body = m_matches.isEmpty() ? m_empty->sizeHint().height()
                                       : static_cast<CommandList*>(m_list)->contentHeight();
  // Capped at 420. Example: with a 44 px field row and nine 50 px rows, 45 + 466 gives 420, and
  // the whole widget is 576×476.
  const int box = std::min(kBoxMaxHeight, field + body);
  return QSize(kBoxWidth + 2 * kShadowSide, box + kShadowTop + kShadowBottom);
}

QList<int> CommandPalette::_filtered() const {
  // A trimmed, case-insensitive substring match on the title or subtitle; for example "wal" keeps
  // "Go to Wallets". An empty query keeps every command, and hints are not searched.
  const QString q = m_query->text().trimmed().toLower();
  QList<int> out;
  for (int i = 0; i < m_all.size(); ++i)
    if (q.isEmpty() || m_all[i].title.toLower().contains(q) || m_all[i].subtitle.toLower().contains(q)) out << i;
  return out;
}

void CommandPalette::queryChanged() {
  m_matches = _filtered();
  // Reset to 0 even with no matches; the Enter handling checks the range.
  m_highlight = 0;
  layoutList();
}

void CommandPalette::layoutList() {
  const bool any = !m_matches.isEmpty();
  m_scroll->setVisible(any);
  m_empty->setVisible(!any);
  auto* list = static_cast<CommandList*>(m_list);
  // The full content height as a minimum makes the scroll area scroll instead of squeezing the
  // rows.
  list->setMinimumHeight(list->contentHeight());
  const int field = layout()->itemAt(0)->sizeHint().height() + 1;
  // The scroll area gets whatever height the 420 px box leaves below the field.
  m_scroll->setFixedHeight(std::min(list->contentHeight(), kBoxMaxHeight - field));
  m_scroll->verticalScrollBar()->setValue(0);
  list->update();
  updateGeometry();
  // Resizes the palette to its new sizeHint after each filter.
  adjustSize();
}

// In the list's coordinates, not the palette's.
QRect CommandPalette::rowGeometry(int row) const { return static_cast<CommandList*>(m_list)->rowRect(row); }

void CommandPalette::_moveHighlight(int delta, int count) {
  if (count <= 0) return;
  // Wraps at both ends, and the added count offsets C++'s negative remainder. Example: highlight
  // 0, delta -1, count 9 gives (-1 + 9) % 9 = 8.
  m_highlight = ((m_highlight + delta) % count + count) % count;
  auto* list = static_cast<CommandList*>(m_list);
  const QRect r = list->rowRect(m_highlight);
  // The margin of half a row plus the list padding keeps the whole row, and the padding at the
  // list's ends, in view.
  m_scroll->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2 + kListPadding);
  list->update();
}

void CommandPalette::runRow(int row) {
  // An out-of-range row does nothing.
  if (row < 0 || row >= m_matches.size()) return;
  // The action closes the palette first; copy it, since closing may delete this.
  const auto action = m_all[m_matches[row]].action;
  action();
}

void CommandPalette::_selectTab(int i) {
  // m_select is copied for the same reason as the action in runRow.
  const auto select = m_select;
  closeOverlay(this);
  if (select) select(i);
}

bool CommandPalette::eventFilter(QObject* o, QEvent* e) {
  // Only key presses on the field are intercepted; every other key goes on to the line edit.
  if (o == m_query && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    switch (k->key()) {
      case Qt::Key_Down:
        // Consumed even with no matches, where _moveHighlight returns at once.
        _moveHighlight(1, int(m_matches.size()));
        return true;
      case Qt::Key_Up:
        _moveHighlight(-1, int(m_matches.size()));
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Falls back to the first row when the highlight is out of range.
        if (m_highlight < 0 || m_highlight >= m_matches.size()) m_highlight = 0;
        if (!m_matches.isEmpty()) runRow(m_highlight);
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(o, e);
}

void CommandPalette::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  // The same insets as the layout margins, leaving the shadow room free.
  const QRectF box = QRectF(rect()).adjusted(kShadowSide, kShadowTop, -kShadowSide, -kShadowBottom);
  m_shadow.paint(p, box, kBoxRadius, kPaletteShadowBlur, kPaletteShadowDown,
                 QColor::fromRgbF(0, 0, 0, c.isDark ? 0.5f : 0.15f));
  paintCard(p, box, kBoxRadius, c.surface(), c.text(0.08));
  const QWidget* divider = findChild<QWidget*>("commandDivider");
  // Fills the divider's rect in palette coordinates, found by name on every paint.
  p.fillRect(QRect(divider->mapTo(this, QPoint(0, 0)), divider->size()), c.text(0.06));
}
