/*
 * Shared pieces that dialogs and pages are built from. DialogCard is a padded column on a rounded
 * card whose size hint is its height at its widest. WrapRow flows widgets into lines and keeps its
 * minimum height equal to the height those lines take at its current width, so a parent that never
 * asks for a height at a width still leaves room for them. NetworkChips, the form foot, the header
 * and the page messages assemble standard controls onto a caller's layout. CenteredScroll keeps
 * one column centred at a capped width and keeps room below it for whatever floats over the page.
 */
#include "widgets/common/dialog_controls.h"
#include "ui/dialog_body.h"
#include "ui/layouts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/focus/reading_order.h"
#include "ui/flow_layout.h"
#include "ui/server_text.h"
#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "services/wallet_service.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/tint_box.h"
#include "widgets/common/elided_label.h"
#include "ui/tool_tip.h"
#include "ui/floating_room.h"
#include <cmath>

namespace {
// The corner radius of every dialog card, and the padding on each of its four sides unless
// setPadding changes it.
constexpr double kControlCardRadius = 16;
constexpr int kControlCardPad = 24;
}  // namespace

// ---- DialogCard

DialogCard::DialogCard(int maxWidth, QWidget* parent) : SurfaceCard(parent, kControlCardRadius), m_maxWidth(maxWidth) {
  setBorderAlpha(0.08);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(kControlCardPad, kControlCardPad, kControlCardPad, kControlCardPad);
  m_column->setSpacing(0);
}

void DialogCard::setPadding(int px) { m_column->setContentsMargins(px, px, px, px); }

QSize DialogCard::sizeHint() const {
  // The height at the width it asks for: wrapped text is as many lines as it takes there.
  const int atWidth = hasHeightForWidth() ? heightForWidth(m_maxWidth) : -1;
  // A layout that reports no height for a width (-1) falls back to the plain hint's height; for
  // example, a max width of 420 at which the text wraps to 180 px gives 420x180.
  return {m_maxWidth, atWidth > 0 ? atWidth : QWidget::sizeHint().height()};
}

// A blank spacer of fixed height; its width is left to the layout.
QWidget* vspace(int h, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setFixedHeight(h);
  return w;
}

void showError(TintBox* box, QWidget* gap, const std::optional<QString>& error) {
  // Worked out before the box changes: afterwards it is always visible with this text, so the
  // comparison would never find anything new. An error counts as new when the box was hidden or
  // showed another text, so showing the same error again does not reveal it again.
  const bool news = error && (box->isHidden() || box->text() != *error);
  box->setVisible(error.has_value());
  if (gap) gap->setVisible(error.has_value());
  box->setText(error.value_or(QString()));
  if (news) DialogBody::reveal(box);
}

// ---- WrapRow

WrapRow::WrapRow(int spacing, QWidget* parent, int runSpacing) : QWidget(parent), m_flow(new FlowLayout(spacing, this)) {
  // A negative runSpacing leaves the flow layout's own spacing between lines.
  if (runSpacing >= 0) m_flow->setRunSpacing(runSpacing);
}

void WrapRow::addItem(QWidget* w) {
  m_flow->addWidget(w);
  // Shown explicitly, because a child added to a parent that is already visible stays hidden until
  // it is shown.
  w->show();
  m_items.append(w);
  relayout();
}

void WrapRow::clearItems() {
  // A deleted child leaves the layout by itself.
  qDeleteAll(m_items);
  m_items.clear();
  relayout();
}

void WrapRow::relayout() {
  // Placement happens now rather than on a later event, so the geometry and the held minimum
  // height already reflect the new number of lines when this returns.
  m_flow->invalidate();
  m_flow->activate();
  updateGeometry();
  holdHeight();
}

void WrapRow::setAlignBottom(bool on) {
  m_flow->setAlignBottom(on);
  relayout();
}

// Before the row has any width, its height is measured at 372 px.
QSize WrapRow::sizeHint() const { return {m_flow->sizeHint().width(), heightForWidth(width() > 0 ? width() : 372)}; }

bool WrapRow::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  // The layout has just placed the items again (one was shown, hidden or resized).
  if (e->type() == QEvent::LayoutRequest) holdHeight();
  return handled;
}

// Passes sized=true: the resize itself gives the row its width, so the height is held without
// waiting on WA_Resized.
void WrapRow::resizeEvent(QResizeEvent*) { holdHeight(true); }

void WrapRow::holdHeight(bool sized) {
  // Held as a minimum too: a parent that does not ask for the height at a width still leaves room
  // for every line, and no more than the lines take. Until something has given the row its width,
  // its height at the default width means nothing.
  if (!sized && !testAttribute(Qt::WA_Resized)) return;
  const int h = heightForWidth(width());
  // Set only when it changes, so repeated layout passes with the same line count leave the minimum
  // alone.
  if (minimumHeight() != h) setMinimumHeight(h);
}

// ---- IconButton, GlyphView

IconButton::IconButton(char16_t icon, double px, ColorFn color, const QString& tooltip, QWidget* parent, int hpad,
                       int vpad)
    : Pressable(parent), m_icon(icon), m_px(px), m_color(std::move(color)), m_hpad(hpad), m_vpad(vpad) {
  setPlainToolTip(this, tooltip);
  setAccessibleName(tooltip);
  setFocusPolicy(Qt::StrongFocus);
  // The icon square plus hpad on the left and right and vpad above and below; for example, px 20,
  // hpad 4, vpad 2 gives 28x24. The tooltip also serves as the accessible name.
  setFixedSize(int(px) + 2 * hpad, int(px) + 2 * vpad);
  FocusOrder::actsAtOnceFor(this, icon);
}

IconButton::ColorFn IconButton::faint(double alpha) {
  return [alpha](const AppColors& c) { return c.text(alpha); };
}
IconButton::ColorFn IconButton::fixed(QColor color) {
  return [color](const AppColors&) { return color; };
}

void IconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  // A disabled button draws its highlight and icon at 40% opacity.
  if (!isEnabled()) p.setOpacity(0.4);
  paintHighlight(p, c, 6);
  Icons::paint(p, QRectF(m_hpad, m_vpad, m_px, m_px), m_icon, m_color(c), m_px);
}

// ---- NetworkChips

NetworkChips::NetworkChips(const QString& namePrefix, ChipStyle style, std::function<QString(const QString&)> label,
                           std::function<void(const NetworkInfo&)> chosen, QWidget* parent)
    : WrapRow(8, parent),
      m_namePrefix(namePrefix),
      m_style(std::move(style)),
      m_label(std::move(label)),
      m_chosen(std::move(chosen)) {}

void NetworkChips::setNetworks(const QList<NetworkInfo>& networks, const QString& current) {
  QStringList wanted;
  for (const NetworkInfo& n : networks) wanted.append(n.network);
  QStringList shown;
  for (QWidget* w : items()) shown.append(w->property("network").toString());
  // Chips are rebuilt only when the ordered list of network names differs from the names the
  // current chips carry in their network property; otherwise the same chips stay, and only their
  // selection follows current.
  if (wanted != shown) {
    clearItems();
    for (const NetworkInfo& n : networks) {
      auto* chip = new Chip(m_label(isolatedRun(n.network)), m_style);
      chip->setObjectName(m_namePrefix + n.network);
      chip->setServerText(true);
      chip->setProperty("network", n.network);
      // n is captured by value, so each chip reports the network it was built from even after the
      // list passed in is gone.
      connect(chip, &QAbstractButton::clicked, this, [this, n] { m_chosen(n); });
      addItem(chip);
    }
  }
  // Every item is a chip added above; the one whose network equals current is selected, and if
  // nothing matches, none is.
  for (QWidget* w : items()) static_cast<Chip*>(w)->setSelected(w->property("network").toString() == current);
}

// ---- page states

namespace {
// The large faint icon over a page's message, and the message's text under it.
void addPageMessage(QVBoxLayout* col, QWidget* body, char16_t icon, TextLabel* text) {
  col->addSpacing(80);
  col->addWidget(new GlyphView(icon, 44, IconButton::faint(0.25), body), 0, Qt::AlignHCenter);
  col->addSpacing(12);
  text->setAlignment(Qt::AlignCenter);
  col->addWidget(text);
}
}  // namespace

void addPageEmpty(QVBoxLayout* col, QWidget* body, char16_t icon, const QString& title, const QString& hint,
                  const QString& titleName) {
  auto* heading = TextLabel::styled(title, 16, QFont::DemiBold, 1, body);
  heading->setObjectName(titleName);
  addPageMessage(col, body, icon, heading);
  col->addSpacing(6);
  auto* text = TextLabel::styled(hint, 13, QFont::Normal, 0.5, body);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  // Even a short hint takes the height of three lines of its font.
  text->setMinimumHeight(QFontMetrics(text->font()).lineSpacing() * 3);
  col->addWidget(text);
}

QHBoxLayout* dialogHeader(DialogCard* card, QWidget* title, const QString& closeName) {
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addWidget(title, 1);
  auto* close = new IconButton(MI::close, 20, IconButton::faint(0.4), "Close", card);
  close->setObjectName(closeName);
  FocusOrder::setCloseMark(close);
  // The close button dismisses the card's overlay; the title takes all the width it leaves.
  QObject::connect(close, &QAbstractButton::clicked, card, [card] { dismissOverlay(card); });
  row->addWidget(close, 0, Qt::AlignTop);
  return row;
}

// Cancel and the action share the row equally, with an error line below them in the down colour
// that wraps to at most three lines. The three widgets are returned so the caller can fill the
// error and enable the action. act runs on each click of the action, with the dialog as its
// context.
FormFoot addFormFoot(QVBoxLayout* column, QWidget* dialog, const QString& prefix, const QString& actionText,
                     const QString& actionName, std::function<void()> act) {
  FormFoot foot{};
  column->addSpacing(12);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  foot.cancel = Button::dialogAction("Cancel", false, dialog);
  foot.cancel->setObjectName(prefix + "Cancel");
  QObject::connect(foot.cancel, &QAbstractButton::clicked, dialog, [dialog] { dismissOverlay(dialog, false); });
  actions->addWidget(foot.cancel, 1);
  foot.action = Button::dialogAction(actionText, true, dialog);
  foot.action->setObjectName(actionName);
  QObject::connect(foot.action, &QAbstractButton::clicked, dialog, std::move(act));
  actions->addWidget(foot.action, 1);
  column->addLayout(actions);
  column->addSpacing(6);
  foot.error = ElidedLabel::styled(
      {}, 12, QFont::Normal, [](const AppColors&) { return AppColors::down(); }, dialog);
  foot.error->setObjectName(prefix + "Error");
  foot.error->setMaxLines(3);
  column->addWidget(foot.error);
  return foot;
}

void saveOnEnterOnceChanged(const QList<TextField*>& fields, QObject* context, std::function<void()> save,
                            std::function<void()> unchanged) {
  // Each field's text is snapshotted once, here; it is never taken again, so after a save the
  // fields are still compared with these first texts.
  QList<QPointer<TextField>> watched;
  QStringList opened;
  for (TextField* f : fields) {
    watched << f;
    opened << f->text();
  }
  const auto changed = [watched, opened] {
    for (int i = 0; i < watched.size(); ++i)
      if (watched[i] && watched[i]->text() != opened[i]) return true;
    return false;
  };
  for (TextField* f : fields)
    QObject::connect(f->edit(), &QLineEdit::returnPressed, context, [changed, save, unchanged] {
      if (changed())
        save();
      else if (unchanged)
        unchanged();
    });
}

// ---- FramedBox

FramedBox::FramedBox(double radius, IconButton::ColorFn fill, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_fill(std::move(fill)) {}

IconButton::ColorFn FramedBox::background() {
  return [](const AppColors& c) { return c.background(); };
}

void FramedBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  p.setBrush(m_fill(c));
  p.setPen(QPen(c.text(0.08), 1));
  // Inset by half a pixel so the one-pixel border is not cut off at the widget's edges.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

// ---- CenteredScroll

CenteredScroll::CenteredScroll(int maxWidth, QWidget* parent)
    : QScrollArea(parent), m_maxWidth(maxWidth), m_bottom(FloatingRoom::kOutsideHost) {
  setFrameShape(QFrame::NoFrame);
  // Its content takes the Tab stops; a click still gives it the keys that scroll it.
  setFocusPolicy(Qt::ClickFocus);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  auto* outer = new QWidget;
  auto* centre = new QHBoxLayout(outer);
  m_content = new QWidget(outer);
  m_content->setMaximumWidth(maxWidth);
  // The content column is capped at maxWidth inside an outer widget, and applyMargins centres it
  // there.
  m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  centre->addWidget(m_content, 1, Qt::AlignTop);
  m_column = new QVBoxLayout(m_content);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  setWidget(outer);
  followViewWidth(outer);
  // setWidget turns the fill on; the page background shows through instead.
  outer->setAutoFillBackground(false);
  // The room reported here becomes the content's bottom margin and is applied at once.
  FloatingRoom::keep(this, [this](int room) {
    m_bottom = room;
    applyMargins();
  });
}

void CenteredScroll::setNarrow(bool narrow) {
  m_narrow = narrow;
  applyMargins();
}

void CenteredScroll::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  applyMargins();
}

void CenteredScroll::applyMargins() {
  const int gutter = m_narrow ? 16 : 24;
  // Half the spare viewport width on each side, never less than the gutter (16 narrow, 24 wide);
  // for example, viewport 1000 with max width 720 gives 140, and viewport 700 gives 24. The gutter
  // is also the top margin, and the floating room is the bottom.
  const int side = std::max(gutter, (viewport()->width() - m_maxWidth) / 2);
  if (QWidget* outer = widget())
    static_cast<QHBoxLayout*>(outer->layout())->setContentsMargins(side, gutter, side, m_bottom);
}
