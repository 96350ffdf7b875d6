/*
 * Holds two small pressable controls for tables. ExportButton runs an asynchronous export action
 * at most once at a time. While busy it hides its download icon behind a centred spinner, and it
 * then turns the returned ExportResult into a success or error toast. SortableHeader draws a
 * column label followed by a sort glyph. Its active and ascending flags come only from setState; a
 * click just calls the supplied callback, so the table decides the new order and sets the state
 * back.
 */
#include "widgets/common/table_controls.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "ui/text_lines.h"
#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "widgets/common/toast.h"
#include "ui/tool_tip.h"

namespace {
constexpr int kExportPadding = 5;
constexpr double kExportRadius = 8.0;
constexpr int kHeaderIcon = 12;
constexpr int kHeaderGap = 2;
constexpr int kHeaderVPad = 2;


}  // namespace

// ---------------------------------------------------------------- ExportButton

ExportButton::ExportButton(Action action, int iconSize, QWidget* parent)
    : Pressable(parent), m_action(std::move(action)), m_iconSize(iconSize) {
  setObjectName("exportButton");
  setPlainToolTip(this, "Export to Excel");
  setAccessibleName("Export to Excel");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The spinner is a child widget iconSize pixels square; resizeEvent keeps it centred over where
  // the icon would be.
  m_spinner = new Spinner(this, m_iconSize, 2.0);
  m_spinner->setColor(AppColors::accent());
  m_spinner->hide();
  connect(this, &QAbstractButton::clicked, this, &ExportButton::onTap);
}

QSize ExportButton::sizeHint() const {
  // The default icon size of 17 gives a 27 px square.
  return QSize(m_iconSize + 2 * kExportPadding, m_iconSize + 2 * kExportPadding);
}

void ExportButton::resizeEvent(QResizeEvent*) {
  // Integer centring: a 27 px button with a 17 px spinner puts it at (5, 5).
  m_spinner->move((width() - m_iconSize) / 2, (height() - m_iconSize) / 2);
}

void ExportButton::onTap() {
  if (m_busy) return;
  // The task is not awaited; the coroutine runs on by itself.
  _run();
}

QCoro::Task<> ExportButton::_run() {
  // This guard tells whether the button still exists once the action, which may outlive it,
  // finishes.
  QPointer<ExportButton> self(this);
  m_busy = true;
  m_spinner->show();
  update();
  // Copied into this frame: the action must outlive the button when the button goes first.
  const Action action = m_action;
  // The result stays empty when there is no action or the action throws; the button then recovers
  // without a toast.
  std::optional<ExportResult> result;
  try {
    if (action) result = co_await action();
  } catch (...) {
    // A failing action is a programming error in the table; the button only recovers.
  }
  if (!self) co_return;
  m_busy = false;
  m_spinner->hide();
  update();
  if (!result) co_return;
  if (!result->error) {
    // A success without a path passes an empty string to savedText.
    AppToast::success(ExportService::savedText(result->path.value_or(QString())));
  } else {
    AppToast::error(*result->error);
  }
}

void ExportButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  paintHighlight(p, c, kExportRadius);
  // While busy only the highlight is drawn; the spinner child paints over it.
  if (m_busy) return;
  const QRectF icon(kExportPadding, kExportPadding, m_iconSize, m_iconSize);
  // The icon rectangle is moved to the button's centre, so it stays centred at any size the layout
  // gives.
  Icons::paint(p, icon.translated(QRectF(rect()).center() - icon.center()), MI::file_download, c.text(0.55),
               m_iconSize);
}

// ---------------------------------------------------------------- SortableHeader

SortableHeader::SortableHeader(const QString& label, int flex, Qt::Alignment align, bool active, bool ascending,
                               std::function<void()> onTap, QWidget* parent)
    : Pressable(parent), m_label(label), m_flex(flex), m_align(align), m_active(active), m_ascending(ascending) {
  setObjectName("sortHeader_" + label);
  setAccessibleName(label);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The callback is copied into the lambda; a null onTap leaves clicks doing nothing.
  if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

void SortableHeader::setState(bool active, bool ascending) {
  // An unchanged state returns early, so a table pushing the same state to every header repaints
  // none of them.
  if (active == m_active && ascending == m_ascending) return;
  m_active = active;
  m_ascending = ascending;
  update();
}

QSize SortableHeader::sizeHint() const {
  // The hint uses the current weight because an active header's DemiBold label is wider than a
  // normal one.
  QFont f = Fonts::ui(12, m_active ? QFont::DemiBold : QFont::Normal);
  const int w = QFontMetrics(f).horizontalAdvance(m_label) + kHeaderGap + kHeaderIcon;
  // For example, a 16 px line height against the 12 px icon gives 16 + 2 * 2 = 20 px.
  return QSize(w, qMax(QFontMetrics(f).height(), kHeaderIcon) + 2 * kHeaderVPad);
}

// The minimum width only fits the icon, since paintEvent can elide the label down to nothing.
QSize SortableHeader::minimumSizeHint() const { return QSize(kHeaderIcon, sizeHint().height()); }

void SortableHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  paintHighlight(p, c, 4.0);
  const QColor labelColor = m_active ? c.accentText() : c.secondaryText(0.4);
  QColor iconColor = labelColor;
  // An inactive glyph is fainter than its label, at 0.6 of the label's alpha.
  if (!m_active) iconColor.setAlphaF(labelColor.alphaF() * 0.6);
  const QFont f = Fonts::ui(12, m_active ? QFont::DemiBold : QFont::Normal);
  const QFontMetrics fm(f);
  const QRect inner = rect().adjusted(0, kHeaderVPad, 0, -kHeaderVPad);
  // The label gets what is left after the gap and icon, never below 0, and is elided to fit.
  const int labelRoom = qMax(0, inner.width() - kHeaderGap - kHeaderIcon);
  const QString text = TextLines::elided(m_label, fm, labelRoom);
  const int contentW = fm.horizontalAdvance(text) + kHeaderGap + kHeaderIcon;
  int x = inner.left();
  // QRect::right() is inclusive, hence the + 1. With inner.left() at 0, a 100 px width and 60 px
  // of content, x is 99 + 1 - 60 = 40.
  if (m_align & Qt::AlignRight) x = inner.right() + 1 - contentW;
  else if (m_align & Qt::AlignHCenter) x = inner.left() + (inner.width() - contentW) / 2;
  p.setFont(f);
  p.setPen(labelColor);
  // The text rectangle is exactly as wide as the elided text, so the glyph placed after it sits
  // just kHeaderGap past the label.
  const QRect textRect(x, inner.top(), fm.horizontalAdvance(text), inner.height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
  const char16_t glyph = m_active ? (m_ascending ? MI::arrow_upward : MI::arrow_downward) : MI::unfold_more;
  // The glyph is centred vertically in the inner area, whatever the row height.
  const QRectF icon(textRect.right() + 1 + kHeaderGap, inner.top() + (inner.height() - kHeaderIcon) / 2.0,
                    kHeaderIcon, kHeaderIcon);
  Icons::paint(p, icon, glyph, iconColor, kHeaderIcon);
}

