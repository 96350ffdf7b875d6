/*
 * Shows one exchange account's trade recap as a swipeable pager once the base page has loaded its
 * history: loaded() turns the history into a recap, and buildContent() supplies the widget the
 * base page shows. With no closed trades, a centred note takes the pager's place. A row with a
 * close button and page dots floats over the pager, sized by the event filter and tinted with the
 * ink of the page nearest the scroll position.
 */
#include "screens/wrapped_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "material_icons.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/text_label.h"
#include "widgets/history/recap_pager.h"
#include "widgets/kit/button.h"
#include "widgets/common/page_header.h"
#include "ui/tool_tip.h"

WrappedScreen::WrappedScreen(const QString& connectionId, const QString& label, QWidget* parent)
    : RecapLoadPage(connectionId, parent), m_label(label) {
  setObjectName("wrappedScreen");
  // A back arrow over the spinner, a failure and the empty look; the pages have their own close.
  PageHeader::Options options;
  options.showBack = true;
  m_header = new PageHeader(QString(), options, this);
  column()->insertWidget(0, m_header);
  _load();
}

void WrappedScreen::leave() {
  if (Navigator* nav = Navigator::of(this)) nav->pop();
}

void WrappedScreen::loaded(const QList<PositionHistoryEntry>& history) { m_recap = TradeRecap::from(history); }

void WrappedScreen::render() {
  RecapLoadPage::render();
  // The header hides only when the pager is the content shown and nothing is loading or failed, so
  // the spinner, the error and the empty note keep it as their way back.
  m_header->setVisible(!(m_pager && content() == m_pager && !isLoading() && !error()));
}

QWidget* WrappedScreen::buildContent() {
  // Each build starts at page 0 with no pager widgets, so a build that ends in the empty note
  // leaves no stale pointers for render() or the filter.
  m_pager = nullptr;
  m_dots = nullptr;
  m_overlay = nullptr;
  m_page = 0;
  if (!m_recap || m_recap->trades == 0) {
    auto* empty =
        TextLabel::styled(QStringLiteral("No closed trades to wrap up yet."), 14, QFont::Normal, 0.5, this);
    empty->setObjectName("wrappedEmpty");
    empty->setAlignment(Qt::AlignCenter);
    return empty;
  }
  // The pager fills the page; the close button and the dots float over its top edge.
  m_pager = new RecapPager(RecapPage::build(*m_recap, m_label), this);
  m_overlay = new QWidget(m_pager);
  m_overlay->setObjectName("wrappedTopRow");
  auto* row = new QHBoxLayout(m_overlay);
  row->setContentsMargins(16, 16, 16, 0);
  auto* close = new Button(QString(), Button::Variant::Filled, m_overlay);
  close->setObjectName("wrappedClose");
  setPlainToolTip(close, QStringLiteral("Close"));
  close->setIcon(MI::close);
  close->setColor(QColor(255, 255, 255, 38));
  close->setFixedSize(40, 40);
  close->setRadius(10);
  connect(close, &QAbstractButton::clicked, this, [this] { leave(); });
  m_dots = new RecapDots(m_pager->count(), m_overlay);
  row->addWidget(close);
  row->addStretch(1);
  row->addWidget(m_dots);
  row->addStretch(1);
  // This 40-pixel space matches the close button's width, so the dots sit centred across the row.
  row->addSpacing(40);
  m_pager->installEventFilter(this);
  // The dots follow the page the position is nearest to; they and the close glyph take its ink.
  auto inkOf = [this](int page) {
    const QList<RecapPage>& pages = m_pager->pages();
    return page >= 0 && page < pages.size() ? pages[page].ink() : QColor(Qt::white);
  };
  close->setTextColor(inkOf(0));
  m_dots->setInk(inkOf(0));
  connect(m_pager, &RecapPager::positionChanged, this, [this, close, inkOf](double pos) {
    // Rounding picks the nearest page: a position of 1.4 stays on page 1 and 1.6 moves to page 2.
    // The inks change only when that page differs from m_page.
    const int page = int(std::lround(pos));
    if (page == m_page) return;
    m_page = page;
    close->setTextColor(inkOf(page));
    if (m_dots) {
      m_dots->setCurrent(page);
      m_dots->setInk(inkOf(page));
    }
  });
  m_pager->setFocus();
  return m_pager;
}

bool WrappedScreen::eventFilter(QObject* o, QEvent* e) {
  // The overlay is a child of the pager outside any layout, so it is sized by hand: the pager's
  // full width and 56 pixels, which is the 16-pixel top margin plus the 40-pixel button.
  if (o == m_pager && e->type() == QEvent::Resize && m_overlay) m_overlay->setGeometry(0, 0, m_pager->width(), 56);
  return RecapLoadPage::eventFilter(o, e);
}
