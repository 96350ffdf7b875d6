/*
 * Builds the page that the sign-in and sign-up screens share: a logo row, a two-line hero with a
 * subtitle, a two-column statistics grid and the caller's form, all painted in theme colours read
 * at paint time. AuthFrame::fill creates the parts and the frame on a screen. After that, each
 * resize of the frame picks the desktop or the single-column arrangement and a padding, and
 * arrange rebuilds the widget tree only when that choice changes. The four parts outlive every
 * rebuild: they are reparented to the frame before the old tree is deleted, then placed into the
 * new one, so typed text and focus carry over.
 */
#include "widgets/auth/auth_frame.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/text_lines.h"
#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/text_label.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/common/page_column.h"

namespace {
constexpr int kGridGap = 12;
constexpr double kBoxBaseHeight = 84;
constexpr int kMobileMargin = 24;

// The logo decoded at the size it is drawn (its file is 256 px square, four times the most it is
// shown at), and read as PNG outright: a reader left to guess the format loads every image plugin.
QPixmap logoImage(int side) {
  // Each distinct pixel side is decoded once and kept for the life of the program; a 72-pixel logo
  // asks for side 108 at a device pixel ratio of 1.5 and 144 at a ratio of 2.
  static QHash<int, QPixmap> sized;
  auto it = sized.constFind(side);
  if (it == sized.constEnd()) {
    QImageReader reader(QStringLiteral(":/assets/logo.png"), "png");
    reader.setAutoDetectImageFormat(false);
    reader.setScaledSize(QSize(side, side));
    it = sized.insert(side, QPixmap::fromImage(reader.read()));
  }
  return *it;
}

// The left panel: the accent-tinted radial gradient behind logo, hero and statistics.
class LeftPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const AppColors c = AppColors::of(this);
    p.fillRect(rect(), c.background());
    // The glow is centred a fifth of the way across and a quarter of the way down, and reaches 0.9
    // of the longer side. On a 1000 by 800 panel it sits at (200, 200) with radius 900, so it has
    // faded out before the far corner, 1000 away.
    QRadialGradient glow(QPointF(width() * 0.2, height() * 0.25), std::max(width(), height()) * 0.9);
    glow.setColorAt(0, AppColors::withAlpha(AppColors::accent(), c.isDark ? 0.22 : 0.14));
    glow.setColorAt(0.55, AppColors::withAlpha(AppColors::accent(), c.isDark ? 0.06 : 0.04));
    glow.setColorAt(1, AppColors::withAlpha(AppColors::accent(), 0.0));
    p.fillRect(rect(), glow);
  }
};

// The thin line between the panels.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).text(0.08));
  }
};

QScrollArea* makeScroll(QWidget* parent) {
  QScrollArea* scroll = PageColumn::scrollArea(parent);
  scroll->setAutoFillBackground(false);
  // The scroll area paints no background of its own, so the frame's backdrop shows behind the
  // content.
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  return scroll;
}

// A row that centres w at most maxWidth wide.
QHBoxLayout* centred(QWidget* w, int maxWidth) {
  w->setMaximumWidth(maxWidth);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  // The widget's stretch of 1000 against 1 on each side lets it take nearly all the width until
  // maxWidth stops it; the two side stretches then split what remains equally, so a 600-wide row
  // with a 440 maximum leaves 80 on each side.
  row->addWidget(w, 1000);
  row->addStretch(1);
  return row;
}
}  // namespace

// Only two paddings exist, with the step at kWidePaddingWidth: a 1199-wide window gets 32 and a
// 1200-wide one gets 56.
int AuthLayout::panelPadding(int windowWidth) { return windowWidth >= kWidePaddingWidth ? 56 : 32; }

// ---- AuthLogo

AuthLogo::AuthLogo(Style style, QWidget* parent) : QWidget(parent), m_style(style) {
  // The fixed vertical policy pins the row to the height that sizeHint reports.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AuthLogo::setSmall(bool small) {
  // An unchanged size returns early; otherwise updateGeometry makes the layout ask sizeHint again
  // for the new square and name size.
  if (m_small == small) return;
  m_small = small;
  updateGeometry();
  update();
}

int AuthLogo::square() const {
  // The tile keeps 40 and 18 whether small or not; only the image style shrinks.
  if (m_style == Style::Tile) return 40;
  return m_small ? 56 : 72;
}

double AuthLogo::nameSize() const {
  if (m_style == Style::Tile) return 18;
  return m_small ? 25 : 32;
}

QSize AuthLogo::sizeHint() const {
  const QFontMetrics fm(Fonts::ui(nameSize(), QFont::Bold));
  // The width is the square, a 12-pixel gap, the name's advance and 4 pixels of slack, so a
  // full-size image logo is 72 + 12 + advance + 4 wide; the height is the larger of the square and
  // the font's line height.
  return {square() + 12 + fm.horizontalAdvance(QStringLiteral("Tavlen")) + 4, std::max(square(), fm.height())};
}

void AuthLogo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const AppColors c = AppColors::of(this);
  const int s = square();
  // The square is centred vertically and its corners round at 24% of its side, 17.28 for 72.
  const QRectF box(0, (height() - s) / 2.0, s, s);
  const double radius = s * 0.24;
  if (m_style == Style::Image) {
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip);
    // The pixmap is decoded at device pixels, rounded up, so it is not scaled up when drawn; the
    // rounded clip is dropped before the name is painted.
    p.drawPixmap(box.toRect(), logoImage(qCeil(s * devicePixelRatioF())));
    p.setClipping(false);
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::accent());
    p.drawRoundedRect(box, 10, 10);
    Icons::paint(p, box, MI::bar_chart, Qt::white, 22);
  }
  p.setFont(Fonts::ui(nameSize(), QFont::Bold));
  p.setPen(c.text());
  // The name starts 12 pixels after the square and takes the rest of the width.
  p.drawText(QRectF(s + 12, 0, width() - s - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tavlen"));
}

// ---- HeroText

HeroText::HeroText(const QString& first, const QString& second, const QStringList& subtitle, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* one = new TextLabel(first, this);
  auto* two = new TextLabel(second, this);
  // The colour function ignores the theme, so the second line stays the accent in both themes.
  two->setColorFn([](const AppColors&) { return AppColors::accent(); });
  for (TextLabel* t : {one, two}) {
    t->setElide(false);
    column->addWidget(t);
    m_titles.append(t);
  }
  // The subtitle lines arrive as a list and are shown in one label, one line each.
  auto* sub = new TextLabel(subtitle.join('\n'), this);
  sub->setTextAlpha(0.55);
  sub->setElide(false);
  column->addSpacing(16);
  column->addWidget(sub);
  m_subtitle = sub;
  // Sets the initial wide fonts; AuthFrame::arrange calls setCompact again for each arrangement.
  setCompact(false);
}

void HeroText::setCompact(bool compact) {
  // Compact (the single column) uses size 32 titles and a size 14 subtitle; otherwise 48 and 16.
  for (QWidget* t : m_titles) t->setFont(Fonts::ui(compact ? 32 : 48, QFont::Bold));
  QFont sub = Fonts::ui(compact ? 14 : 16);
  m_subtitle->setFont(sub);
}

// ---- StatsGrid

StatsGrid::StatsGrid(QList<StatPair> stats, QWidget* parent) : QWidget(parent), m_stats(std::move(stats)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Height-for-width lets a layout give the grid the height that heightForWidth computes for its
  // width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void StatsGrid::setStats(QList<StatPair> stats) {
  m_stats = std::move(stats);
  update();
}

double StatsGrid::boxHeight(int gridWidth) {
  // Width 400 gives a box width of 194 and a ratio of 194 ÷ 84 ≈ 2.31, inside the clamp, so the
  // height is 84. Width 600 gives 294, a ratio of 3.5 clamped to 2.4, height 122.5. Width 200
  // gives 94, a ratio of 1.12 raised to 1.3, height ≈ 72.3. So boxes from 109.2 to 201.6 wide are
  // exactly 84 high.
  const double boxWidth = std::max(0.0, (gridWidth - kGridGap) / 2.0);
  const double ratio = std::clamp(boxWidth / kBoxBaseHeight, 1.3, 2.4);
  return boxWidth / ratio;
}

int StatsGrid::heightForWidth(int w) const {
  // Rows are the number of statistics halved and rounded up, so four make two rows and five make
  // three; with none the height is 0. At width 400, four statistics need 2 × 84 + 12 = 180.
  const int rows = int((m_stats.size() + 1) / 2);
  return int(std::ceil(rows * boxHeight(w) + std::max(0, rows - 1) * kGridGap));
}

void StatsGrid::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int h = heightForWidth(e->size().width());
  // Comparing first skips setFixedHeight, and the relayout it would set off, when the height
  // already fits.
  if (minimumHeight() != h) setFixedHeight(h);
}

void StatsGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const double boxWidth = (width() - kGridGap) / 2.0;
  const double boxH = boxHeight(width());
  // Boxes under 60 high use a smaller value font so that the value and the label both fit.
  const QFont valueFont = Fonts::ui(boxH < 60 ? 18 : 22, QFont::Bold);
  const QFont labelFont = Fonts::ui(12);
  for (int i = 0; i < m_stats.size(); ++i) {
    // Statistics fill left to right, then down: index 3 sits in the right column of the second
    // row.
    const QRectF box((i % 2) * (boxWidth + kGridGap), (i / 2) * (boxH + kGridGap), boxWidth, boxH);
    p.setPen(QPen(c.text(0.08), 1));
    p.setBrush(c.text(0.03));
    // The half-pixel inset puts the 1-pixel border on whole pixels inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    const QRectF inner = box.adjusted(16, 0, -16, 0);
    const QFontMetrics vm(valueFont);
    const QFontMetrics lm(labelFont);
    const double block = vm.height() + 4 + lm.height();
    // The value, a 4-pixel gap and the label form one block, centred vertically in the box; both
    // lines are elided to the box width less 16 on each side.
    const double top = box.top() + (boxH - block) / 2.0;
    p.setFont(valueFont);
    p.setPen(c.accentText());
    p.drawText(QRectF(inner.left(), top, inner.width(), vm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(m_stats[i].value, vm, int(inner.width())));
    p.setFont(labelFont);
    p.setPen(c.secondaryText(0.5));
    p.drawText(QRectF(inner.left(), top + vm.height() + 4, inner.width(), lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(m_stats[i].label, lm, int(inner.width())));
  }
}

// ---- AuthFrame

AuthFrame::AuthFrame(AuthLogo* logo, HeroText* hero, StatsGrid* stats, QWidget* form, QWidget* parent)
    : Page(parent), m_logo(logo), m_hero(hero), m_stats(stats), m_form(form) {
  // The parts become the frame's children before any arrangement exists, so the frame owns them
  // even before the first resize.
  for (QWidget* w : {static_cast<QWidget*>(logo), static_cast<QWidget*>(hero), static_cast<QWidget*>(stats), form})
    w->setParent(this);
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
  // Builds the single column with the padding for width 0 (32); m_desktop starts at -1, so this
  // first call always builds. The first resize then picks the arrangement for the real width.
  arrange(false, AuthLayout::panelPadding(0));
}

StatsGrid* AuthFrame::fill(QWidget* screen, const QString& name, const AuthPitch& pitch, QWidget* form) {
  screen->setObjectName(name);
  Navigator::markSignedOutPage(screen);
  auto* stats = new StatsGrid(pitch.stats);
  auto* frame = new AuthFrame(new AuthLogo(pitch.logo), new HeroText(pitch.first, pitch.second, pitch.subtitle), stats,
                              form, screen);
  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(frame);
  return stats;
}

QVBoxLayout* AuthFrame::formColumn(QWidget** form, const QString& name) {
  *form = new QWidget;
  (*form)->setObjectName(name);
  // The form is created without a parent; AuthFrame's constructor adopts it once the caller passes
  // it to fill.
  auto* column = new QVBoxLayout(*form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

void AuthFrame::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int w = e->size().width();
  // Below kSmallLogoWidth (360) the logo shrinks; arrange decides everything else.
  m_logo->setSmall(w < AuthLayout::kSmallLogoWidth);
  arrange(w >= AuthLayout::kDesktopWidth, AuthLayout::panelPadding(w));
}

void AuthFrame::arrange(bool desktop, int padding) {
  // A rebuild happens when the mode flips, or on desktop when the padding changes. The single
  // column uses kMobileMargin and ignores padding, so resizing from 500 to 800 keeps the tree,
  // while going from 1100 to 1300 on desktop rebuilds it with 56 instead of 32.
  if (m_desktop == int(desktop) && (!desktop || m_padding == padding)) return;
  m_desktop = int(desktop);
  m_padding = padding;
  // The field being typed into keeps the keyboard through the move.
  QPointer<QWidget> focused = QApplication::focusWidget();
  // Focus is kept only when it lies inside the form; QPointer turns to null if that widget is
  // destroyed before focus is given back.
  if (!m_form->isAncestorOf(focused)) focused = nullptr;
  // The four parts move into the new arrangement; their state (typed text included) goes along.
  for (QWidget* w : {static_cast<QWidget*>(m_logo), static_cast<QWidget*>(m_hero), static_cast<QWidget*>(m_stats), m_form})
    w->setParent(this);
  // m_root is a QPointer and is null on the first call, so there is nothing to delete then.
  if (m_root) delete m_root;
  auto* root = new QWidget(this);
  m_root = root;
  // The desktop shows the full-size hero text, the single column the compact one.
  m_hero->setCompact(!desktop);

  if (desktop) {
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* left = new LeftPanel(root);
    left->setObjectName("authLeftPanel");
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(padding, 40, padding, 40);
    leftColumn->setSpacing(0);
    leftColumn->addWidget(m_logo, 0, Qt::AlignLeft);
    // The stretches above and below the hero centre it between the logo at the top and the
    // statistics at the bottom.
    leftColumn->addStretch(1);
    leftColumn->addWidget(m_hero);
    leftColumn->addStretch(1);
    leftColumn->addWidget(m_stats);
    // The grid may take the full width of the left column.
    m_stats->setMaximumWidth(QWIDGETSIZE_MAX);
    // The left panel and the scroll area both have stretch 1, with the 1-pixel divider between
    // them, so the two panels get equal widths.
    row->addWidget(left, 1);
    row->addWidget(new Divider(root));
    auto* scroll = makeScroll(root);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(padding, 32, padding, 32);
    // The stretches above and below the form centre it vertically when it is shorter than the
    // view.
    column->addStretch(1);
    column->addLayout(centred(m_form, AuthStyle::kFormMaxWidth));
    column->addStretch(1);
    scroll->setWidget(content);
    row->addWidget(scroll, 1);
  } else {
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = makeScroll(root);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The single column's order is logo, hero, form, then statistics last, with 28- and 32-pixel
    // gaps.
    column->addWidget(m_logo, 0, Qt::AlignLeft);
    column->addSpacing(28);
    column->addWidget(m_hero);
    column->addSpacing(32);
    column->addWidget(m_form);
    column->addSpacing(32);
    column->addWidget(m_stats);
    auto* holder = new QWidget;
    holder->setLayout(column);
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(kMobileMargin, kMobileMargin, kMobileMargin, kMobileMargin);
    // The whole stack, not only the form, is capped at the form's maximum width and centred; the
    // stretch below keeps it at the top.
    page->addLayout(centred(holder, AuthStyle::kFormMaxWidth));
    page->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
  }
  layout()->addWidget(root);
  // setParent hid the parts, so they are shown again together with the new root.
  for (QWidget* w : {static_cast<QWidget*>(m_logo), static_cast<QWidget*>(m_hero), static_cast<QWidget*>(m_stats), m_form})
    w->show();
  root->show();
  // Focus returns to the field that had it, now in its new place.
  if (focused) focused->setFocus(Qt::OtherFocusReason);
}
