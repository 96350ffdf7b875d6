/*
 * A combo box that paints its own closed face and its list entries, so that an entry's address
 * tail is held while the name before it is shaped. Per-entry state lives in item data:
 * kAddressFromRole gives where the address starts, and markCurrent sets the font and foreground
 * roles. Both EntryDelegate and paintEvent read these roles. Each time the list opens, showPopup
 * restyles it from the theme in force, calls markCurrent for the current entry and widens the list
 * to fit the widest entry.
 */
#include "widgets/kit/drop_down.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <cmath>

#include "ui/icons.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "ui/focus/after_disabled.h"

namespace {
// The light accent reads on a dark list only; a light list takes the full accent.
QColor markColor(const AppColors& c) { return c.isDark ? AppColors::accentLight() : AppColors::accent(); }

// Item data role that holds the index in an entry's text where its address begins; an entry
// without it reads as -1.
constexpr int kAddressFromRole = Qt::UserRole + 40;
constexpr int kEntryPadX = 10;  // as the list's style sheet pads an entry
constexpr int kListPad = 4;     // as the list's style sheet pads the list
// Reserved on every entry when check marks are on, so the texts line up whether or not they carry
// the mark.
constexpr int kCheckRoom = 24;  // the room a check mark takes before every entry
constexpr int kLeadingIcon = 18;

// The list's entries: the style draws the highlight, the text is drawn here, so that an address
// after a name is held while the name is shaped.
class EntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The parent() casts below hold because the constructor creates this delegate with the DropDown
  // as its parent.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // With the text cleared, the style draws only the background and highlight; the text is drawn
    // below, by drawHeldTail.
    opt.text.clear();
    const QWidget* w = opt.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
    p->save();
    const QVariant font = index.data(Qt::FontRole);
    // markCurrent sets FontRole on every entry; until it has run, entries fall back to the same 13
    // px UI font the box uses.
    p->setFont(font.isValid() ? font.value<QFont>() : Fonts::ui(13));
    const AppColors c = AppColors::of(static_cast<QWidget*>(parent()));
    // An entry counts as marked when it is highlighted or is the current one, so both take the
    // accent ink.
    const bool marked = (opt.state & QStyle::State_Selected) || index.row() == static_cast<QComboBox*>(parent())->currentIndex();
    p->setPen(marked ? c.ink(markColor(c)) : c.text());
    // Matches the style sheet's "padding: 0 10px" on each item, so the drawn text sits where the
    // style expects it.
    QRect r = opt.rect.adjusted(kEntryPadX, 0, -kEntryPadX, 0);
    auto* box = static_cast<const DropDown*>(parent());
    if (box->checkMarks()) {
      if (index.row() == box->currentIndex())
        Icons::paint(*p, QRectF(r.left(), r.center().y() - 9, 18, 18), MI::check, c.ink(markColor(c)), 18);
      r.setLeft(r.left() + kCheckRoom);
    }
    const QVariant from = index.data(kAddressFromRole);
    // The text is elided to the remaining width before drawing; the address start, or -1, tells
    // drawHeldTail which tail to hold.
    Fonts::drawHeldTail(*p, r, Qt::AlignVCenter | Qt::AlignLeft, TextLines::elided(text, QFontMetrics(p->font()), r.width()),
                        from.isValid() ? from.toInt() : -1);
    p->restore();
  }
};
}  // namespace

DropDown::DropDown(const QStringList& entries, int height, QWidget* parent) : QComboBox(parent), m_height(height) {
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // With minimumContentsLength 12, the box's minimum width comes from twelve characters rather
  // than from its longest entry.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(12);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  addItems(entries);
  setFont(Fonts::ui(13));
  view()->setTextElideMode(Qt::ElideRight);
  // The delegate's parent is this box, so it is deleted with the box.
  setItemDelegate(new EntryDelegate(this));
}

void DropDown::setLeadingIcon(char16_t glyph) {
  m_icon = glyph;
  update();
}

void DropDown::setCheckMarks(bool on) {
  m_checks = on;
  update();
}

void DropDown::setAddressFrom(int index, int from) { setItemData(index, from, kAddressFromRole); }

int DropDown::addressFrom(int index) const {
  const QVariant from = itemData(index, kAddressFromRole);
  return from.isValid() ? from.toInt() : -1;
}

// Every entry gets an explicit font and brush, not only the new current one, so the formerly
// current entry loses its bold and accent.
void DropDown::markCurrent(int index) {
  setCurrentIndex(index);
  const AppColors c = AppColors::of(this);
  for (int i = 0; i < count(); ++i) {
    const bool current = i == index;
    setItemData(i, Fonts::ui(13, current ? QFont::DemiBold : QFont::Normal), Qt::FontRole);
    setItemData(i, current ? QBrush(markColor(c)) : QBrush(c.text()), Qt::ForegroundRole);
  }
  update();
}

void DropDown::wheelEvent(QWheelEvent* e) {
  // Without focus the event is ignored and passes to the parent, such as a scroll area; the choice
  // stays as it is.
  if (!hasFocus()) {
    e->ignore();
    return;
  }
  QComboBox::wheelEvent(e);
}

void DropDown::showPopup() {
  // The list takes the theme in force now.
  const AppColors c = AppColors::of(this);
  auto rgba = [](const QColor& col) {
    return QString("rgba(%1,%2,%3,%4)").arg(col.red()).arg(col.green()).arg(col.blue()).arg(col.alphaF());
  };
  // "combobox-popup: 0" makes the list drop below the box instead of over it; the colours are read
  // from the theme each time the list opens.
  setStyleSheet(QString("QComboBox { combobox-popup: 0; }"
                        "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                        " outline: 0; padding: 4px; }"
                        "QComboBox QAbstractItemView::item { min-height: 36px; padding: 0 10px; border-radius: 8px; }"
                        "QComboBox QAbstractItemView::item:selected { background: %4; color: %5; }")
                    .arg(rgba(c.surface()), rgba(c.text()), rgba(c.text(0.08)),
                         rgba(AppColors::withAlpha(AppColors::accent(), 0.18)), rgba(markColor(c))));
  markCurrent(currentIndex());
  // Qt sizes the list by the entries' text alone: it is made as wide as an entry takes here, with
  // the pads, the check mark's room and the list's own padding and border.
  int widest = 0;
  for (int i = 0; i < count(); ++i) {
    const QVariant font = itemData(i, Qt::FontRole);
    const QFontMetricsF fm(font.isValid() ? font.value<QFont>() : Fonts::ui(13));
    widest = std::max(widest, int(std::ceil(fm.horizontalAdvance(itemText(i)))));
  }
  // The width adds both entry pads, the check room, the list padding and a 1 px border on each
  // side. For example, widest 100 with checks on gives 100 + 20 + 24 + 8 + 2 = 154.
  view()->setMinimumWidth(widest + 2 * kEntryPadX + (m_checks ? kCheckRoom : 0) + 2 * kListPad + 2);
  QComboBox::showPopup();
}

void DropDown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  p.setBrush(c.background());
  p.setPen(QPen(hasFocus() ? AppColors::withAlpha(AppColors::accent(), 0.6) : c.text(0.08), 1));
  // The half-pixel inset keeps the 1 px outline inside the widget and sharp.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  int left = 14;
  if (m_icon) {
    Icons::paint(p, QRectF(left, (height() - kLeadingIcon) / 2.0, kLeadingIcon, kLeadingIcon), m_icon, c.text(0.6),
                 kLeadingIcon);
    // The text starts 8 px after the icon.
    left += kLeadingIcon + 8;
  }
  // The right side keeps a 14 px pad and 24 px for the arrow. A 200 px box with no icon gives a
  // text width of 200 - 14 - 14 - 24 = 148.
  const QRect textRect(left, 0, width() - left - 14 - 24, height());
  p.setFont(font());
  p.setPen(c.text());
  Fonts::drawHeldTail(p, textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      TextLines::elided(currentText(), QFontMetrics(p.font()), textRect.width()),
                      addressFrom(currentIndex()));
  Icons::paint(p, QRectF(width() - 14 - 24, (height() - 24) / 2.0, 24, 24), MI::arrow_drop_down, c.text(0.5), 24);
}

bool DropDown::focusNextPrevChild(bool next) {
  // While FocusWhileDisabled holds the focus, Tab is consumed here and nothing moves.
  if (FocusWhileDisabled::holdInsteadOfTab()) return true;
  return QComboBox::focusNextPrevChild(next);
}
