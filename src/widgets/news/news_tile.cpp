/*
 * Draws one news headline as a single pressable card. The top row holds the source, the age, an
 * optional sentiment badge and an arrow glyph; below come the title (up to three lines), an
 * optional summary (two lines) and the asset tags, which wrap. SentimentBadge measures and paints
 * a dot, the sentiment word and, for high impact, a bolt, and its sizeHint and paintEvent use the
 * same offsets, so a change to one needs the other. A click on the tile runs openLink, which hands
 * on only http and https addresses, and every server string passes through isolatedRun before it
 * is shown.
 */
#include "widgets/news/news_tile.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "ui/theme.h"
#include "services/open_url/open_url.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/surface_card.h"
#include "widgets/kit/chip.h"
#include "ui/server_text.h"

namespace {
constexpr int kTilePad = 14;
constexpr double kTileRadius = 12;
constexpr double kDot = 5;
constexpr double kBadgeFont = 9.5;
constexpr double kBoltPx = 11;
constexpr double kTagFont = 9.5;
constexpr int kTagGap = 5;
constexpr int kTagPadX = 7;
constexpr int kTagPadY = 3;
constexpr double kTagRadius = 5;

// The asset tags of a headline, wrapping onto as many lines as the width needs.
QWidget* assetTags(const QStringList& assets, QWidget* parent) {
  // One style for every tag, set before the loop so that each Chip is built from the same values.
  ChipStyle s = ChipStyle::oneLook({ChipLook::textAt(0.55), ChipLook::textAt(0.05), {}, QFont::Bold});
  s.wholePixelText = false;
  s.radius = kTagRadius;
  s.fontPx = kTagFont;
  s.padX = kTagPadX;
  s.padY = kTagPadY;
  auto* box = new QWidget(parent);
  box->setObjectName("assetTags");
  auto* flow = new FlowLayout(kTagGap, box);
  for (const QString& asset : assets) {
    auto* tag = new Chip(isolatedRun(asset), s, box);
    tag->setObjectName("assetTag");
    // Tags are labels only: the tile takes the press, and it later makes every child transparent
    // to the mouse as well.
    tag->setInteractive(false);
    flow->addWidget(tag);
  }
  return box;
}

}  // namespace

SentimentBadge::SentimentBadge(NewsClassification classification, QWidget* parent)
    : QWidget(parent), m_classification(std::move(classification)), m_shown(isolatedRun(m_classification.sentiment)) {
  setObjectName("sentimentBadge");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor SentimentBadge::colorFor(const NewsClassification& c, const AppColors& colors) {
  // Bullish is checked before bearish, so a classification that answers true to both takes the up
  // colour.
  if (c.isBullish()) return AppColors::up();
  if (c.isBearish()) return AppColors::down();
  return colors.text(0.3);
}

QColor SentimentBadge::color() const { return colorFor(m_classification, AppColors::of(this)); }

QSize SentimentBadge::sizeHint() const {
  const QFontMetricsF fm(Fonts::ui(kBadgeFont, QFont::Bold));
  // The width is the dot, a 5 px gap and the text, plus a 3 px gap and the 11 px bolt when one
  // shows. Example: text 40 px wide with a bolt gives 5 + 5 + 40 + 3 + 11 = 64. The height is the
  // taller of the font line and the bolt, rounded up.
  double w = kDot + 5 + fm.horizontalAdvance(m_shown);
  if (showsBolt()) w += 3 + kBoltPx;
  return QSize(int(std::ceil(w)), int(std::ceil(std::max(fm.height(), kBoltPx))));
}

void SentimentBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const QColor tone = colorFor(m_classification, c);
  const double mid = height() / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(tone);
  // The dot touches the left edge and is centred vertically: a circle of diameter kDot around
  // (2.5, mid).
  p.drawEllipse(QPointF(kDot / 2.0, mid), kDot / 2.0, kDot / 2.0);
  const QFont f = Fonts::ui(kBadgeFont, QFont::Bold);
  p.setFont(f);
  p.setPen(c.readable(c.ink(tone)));
  const double textX = kDot + 5;
  const double textW = QFontMetricsF(f).horizontalAdvance(m_shown);
  p.drawText(QRectF(textX, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_shown);
  if (showsBolt())
    Icons::paint(p, QRectF(textX + textW + 3, mid - kBoltPx / 2.0, kBoltPx, kBoltPx), MI::bolt, c.text(0.45), kBoltPx);
}

NewsTile::NewsTile(NewsItem item, QWidget* parent) : Pressable(parent), m_item(std::move(item)) {
  setObjectName("newsTile");
  setAccessibleName(isolatedRun(m_item.title));
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Height-for-width lets a layout give the tile the height that its wrapped title, summary and
  // tags need at a given width.
  sp.setHeightForWidth(true);
  setSizePolicy(sp);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(kTilePad, kTilePad - 2, kTilePad, kTilePad);
  lay->setSpacing(0);

  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  auto* source = ElidedLabel::styled(
      isolatedRun(m_item.source), 10, QFont::Bold, [](const AppColors&) { return AppColors::accent(); }, this);
  source->setObjectName("newsSource");
  source->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  row->addWidget(source);
  // The age label, with its leading dot, is added only when age() gives a value; otherwise the
  // source stands alone before the stretch.
  if (const auto age = m_item.age()) {
    auto* when = ElidedLabel::styled(
        "· " + *age, 10, QFont::Normal, [](const AppColors& c) { return c.text(0.35); }, this);
    when->setObjectName("newsAge");
    when->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(when);
  }
  // The stretch pushes the badge and the arrow glyph to the right edge of the row.
  row->addStretch(1);
  if (m_item.classification) {
    row->addWidget(new SentimentBadge(*m_item.classification, this));
    row->addSpacing(6);
  }
  row->addWidget(new GlyphView(MI::north_east, 12, 0.25, this));
  lay->addLayout(row);

  lay->addSpacing(8);
  auto* title = ElidedLabel::styled(isolatedRun(m_item.title), 13.5, QFont::DemiBold, {}, this);
  title->setObjectName("newsTitle");
  title->setMaxLines(3);
  title->setLineHeight(1.35);
  lay->addWidget(title);

  if (!m_item.summary.isEmpty()) {
    lay->addSpacing(5);
    auto* summary = ElidedLabel::styled(
        isolatedRun(m_item.summary), 12, QFont::Normal, [](const AppColors& c) { return c.text(0.5); }, this);
    summary->setObjectName("newsSummary");
    summary->setMaxLines(2);
    summary->setLineHeight(1.4);
    lay->addWidget(summary);
  }

  // Tags are added only when a classification exists and lists at least one asset, so no empty tag
  // box takes up space.
  if (m_item.classification && !m_item.classification->assets.isEmpty()) {
    lay->addSpacing(10);
    lay->addWidget(assetTags(m_item.classification->assets, this));
  }

  // The card is one tap target: its parts let the pointer through.
  for (QWidget* w : findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The click ignores openLink's answer: for a link that is not a web address, nothing happens.
  connect(this, &QAbstractButton::clicked, this, [this] { openLink(); });
}

bool NewsTile::openLink() const {
  const QUrl url(m_item.link);
  const QString scheme = url.scheme().toLower();
  // An invalid URL, or any scheme other than http or https, returns false without calling openUrl.
  // The scheme is lower-cased first, so "HTTPS" passes and "mailto:" is refused.
  if (!url.isValid() || (scheme != "http" && scheme != "https")) return false;
  return openUrl(url);
}

void NewsTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The card ground is painted first, then the press highlight on top, both with the same radius.
  SurfaceCard::paintCard(p, this, kTileRadius);
  paintHighlight(p, AppColors::of(this), kTileRadius);
}
