/*
 * Draws the Fear & Greed card: a header with the index's age, a semicircle gauge of the value,
 * three columns comparing it with yesterday, last week and last month, and a history sparkline
 * when there is more than one point. render removes and rebuilds every child from m_index, so
 * setIndex just stores the new index and calls it. GaugePainter holds the arc and marker geometry
 * for the local Gauge widget, and resizeEvent stacks the gauge above the side column when the card
 * is narrow.
 */
#include "widgets/markets/fear_greed_card.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "ui/layouts.h"
#include "ui/theme.h"
#include "services/chart_service.h"
#include "ui/icons.h"
#include "ui/server_text.h"
#include "widgets/common/elided_label.h"
#include "widgets/charts/sparkline.h"

namespace {
// The arc's pen width, the gap that keeps its round caps inside the widget, the gauge's fixed
// size, and the body width from which gauge and columns sit side by side inside the 16-pixel
// padding.
constexpr double kArcWidth = 9;
constexpr double kInset = 4.5;
constexpr int kGaugeWidth = 148;
constexpr int kGaugeHeight = 96;
constexpr int kSideBySideFrom = 460;
constexpr int kPad = 16;

class Gauge : public QWidget {
 public:
  // Value and label are copied here; a new index gets a new Gauge from render.
  Gauge(const FearGreedIndex& index, QWidget* parent) : QWidget(parent), m_value(index.value), m_label(isolatedRun(index.label)) {
    setObjectName("fearGreedGauge");
    setFixedSize(kGaugeWidth, kGaugeHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    const QColor band = FearGreedCard::bandColor(m_value);
    GaugePainter{m_value, band, c.text(0.08)}.paint(p, size());
    const QFont number = Fonts::ui(30, QFont::Bold);
    QFont label = Fonts::ui(9.5, QFont::DemiBold);
    label.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    const QFontMetricsF lm(label);
    // The label takes the bottom line; the number sits in a 30-pixel band just above it,
    // bottom-aligned inside the arc's hollow.
    const double labelTop = height() - lm.height();
    p.setFont(label);
    p.setPen(c.secondaryText(0.5));
    p.drawText(QRectF(0, labelTop, width(), lm.height()), Qt::AlignCenter, m_label.toUpper());
    p.setFont(number);
    p.setPen(c.ink(band));
    p.drawText(QRectF(0, labelTop - 30, width(), 30), Qt::AlignHCenter | Qt::AlignBottom, QString::number(m_value));
  }

 private:
  int m_value;
  QString m_label;
};

QWidget* deltaColumn(const QString& title, int current, std::optional<int> past, QWidget* parent) {
  auto* col = new QWidget(parent);
  auto* lay = new QVBoxLayout(col);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(3);
  auto* label = ElidedLabel::styled(title, 11.5, QFont::Normal, [](const AppColors& c) { return c.text(0.5); }, col);
  lay->addWidget(label);
  // The past value in the text colour; after it the move in the up or down colour, or "flat" dimmed.
  auto* value = new QWidget(col);
  // Example: "Last week" gives the object name fearGreedDeltaLastweek.
  value->setObjectName("fearGreedDelta" + QString(title).remove(' '));
  auto* row = new QHBoxLayout(value);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // Without a past value the column shows a dash at half strength and no move after it.
  auto* pastText = ElidedLabel::styled(
      past ? QString::number(*past) : QStringLiteral("—"), 14, QFont::Bold,
      [known = past.has_value()](const AppColors& c) { return known ? c.text() : c.text(0.5); }, value);
  pastText->setObjectName("fearGreedPast");
  row->addWidget(pastText);
  if (past) {
    // Example: current 60 and past 45 give diff 15, shown as an up arrow, a space and 15 in the up
    // colour; a diff of 0 shows "flat", smaller and dimmed.
    const int diff = current - *past;
    const QString move = diff == 0 ? QStringLiteral("flat")
                                   : QString(diff > 0 ? u'\u2191' : u'\u2193') + " " + QString::number(std::abs(diff));
    auto* moveText = ElidedLabel::styled(
        move, diff == 0 ? 12 : 13, diff == 0 ? QFont::Normal : QFont::DemiBold,
        [diff](const AppColors& c) {
          if (diff > 0) return AppColors::up();
          if (diff < 0) return AppColors::down();
          return c.text(0.5);
        },
        value);
    moveText->setObjectName("fearGreedMove");
    row->addWidget(moveText);
  }
  row->addStretch(1);
  lay->addWidget(value);
  return col;
}
}  // namespace

// ---- the gauge

void GaugePainter::paint(QPainter& p, const QSizeF& size) const {
  // The centre sits kInset above the bottom middle, and the radius fits both half the width and
  // the full height. Example: 148 by 96 gives centre (74, 91.5) and radius min(74, 96) - 4.5 =
  // 69.5.
  const double W = size.width(), H = size.height();
  const QPointF centre(W / 2, H - kInset);
  const double r = std::min(W / 2, H) - kInset;
  const QRectF square(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  QPen pen(trackColor, kArcWidth, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  // Qt counts angles counter-clockwise in sixteenths of a degree: the track runs from 180° to 0°.
  p.drawArc(square, 180 * 16, -180 * 16);
  // Values outside 0..100 are clamped, and the fill sweeps that share of half a turn. Example: 25
  // gives pi/4, drawn as 45 degrees times 16 = 720, negated to run clockwise from the left end.
  const double sweep = std::clamp(value, 0, 100) / 100.0 * std::numbers::pi;
  // A value of 0 draws no coloured arc, only the track and the marker.
  if (sweep > 0) {
    pen.setColor(color);
    p.setPen(pen);
    p.drawArc(square, 180 * 16, -int(std::lround(sweep * 180 / std::numbers::pi * 16)));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  // Drawn last, so the marker sits over both arcs.
  p.drawEllipse(markerCentre(size), 3, 3);
  p.restore();
}

QPointF GaugePainter::markerCentre(const QSizeF& size) const {
  const QPointF centre(size.width() / 2, size.height() - kInset);
  const double r = std::min(size.width() / 2, size.height()) - kInset;
  const double sweep = std::clamp(value, 0, 100) / 100.0 * std::numbers::pi;
  // Starting at pi, the left end, and adding the sweep carries the point over the top because Qt's
  // y axis points down: 0 lands at the left end, 50 at 3pi/2 straight above the centre, 100 at the
  // right end.
  const double a = std::numbers::pi + sweep;
  return centre + QPointF(r * std::cos(a), r * std::sin(a));
}

// ---- the card

FearGreedCard::FearGreedCard(FearGreedIndex index, QWidget* parent) : SurfaceCard(parent), m_index(std::move(index)) {
  setObjectName("fearGreedCard");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(kPad, 14, kPad, 14);
  lay->setSpacing(12);
  render();
}

// Bands by value: up to 24, 25 to 44, 45 to 55, 56 to 74, and 75 up; values below 0 or above 100
// fall in the first or last band.
QColor FearGreedCard::bandColor(int value) {
  if (value <= 24) return QColor(0xFFFF5C5Cu);
  if (value <= 44) return QColor(0xFFFF9F43u);
  if (value <= 55) return QColor(0xFFFFC94Du);
  if (value <= 74) return QColor(0xFF7BD389u);
  return QColor(0xFF00E5A0u);
}

QString FearGreedCard::ageText(const std::optional<QDateTime>& updatedAt, const QDateTime& now) {
  if (!updatedAt) return {};
  // Whole days by truncating division: 47 hours gives 1, "yesterday"; an updatedAt in the future
  // gives 0 or less, "today". A missing updatedAt gives an empty text.
  const qint64 days = updatedAt->secsTo(now) / 86400;
  if (days < 1) return "today";
  if (days == 1) return "yesterday";
  return QString::number(days) + " days ago";
}

// Example: 30 points give "30 days · " followed by the source's name and the daily schedule.
QString FearGreedCard::historyCaption(int points) {
  return QString::number(points) + " days · " + ChartService::fearGreedSource() + ", daily at 00:00 UTC";
}

void FearGreedCard::setIndex(FearGreedIndex index) {
  m_index = std::move(index);
  render();
}

void FearGreedCard::render() {
  auto* lay = static_cast<QVBoxLayout*>(layout());
  // Every child is removed and rebuilt, so m_body and m_bodyLayout point to new objects after each
  // call.
  clearLayout(lay);

  // Header: icon, title, and the index's age at the right end.
  auto* header = new QWidget(this);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->setSpacing(8);
  auto* icon = new ElidedLabel(QString(QChar(MI::speed)), header);
  icon->setFont(Fonts::icons(18));
  icon->setColor([](const AppColors&) { return AppColors::accent(); });
  hl->addWidget(icon);
  auto* title = ElidedLabel::styled("Fear & Greed", 15, QFont::Bold, {}, header);
  hl->addWidget(title, 1);
  auto* age = ElidedLabel::styled(
      ageText(m_index.updatedAt, QDateTime::currentDateTime()), 11.5, QFont::Normal,
      [](const AppColors& c) { return c.text(0.45); }, header);
  age->setObjectName("fearGreedAge");
  hl->addWidget(age);
  lay->addWidget(header);

  m_body = new QWidget(this);
  m_bodyLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  m_bodyLayout->setSpacing(20);
  // The gauge keeps its fixed size, centred when the body stacks.
  m_bodyLayout->addWidget(new Gauge(m_index, m_body), 0, Qt::AlignHCenter | Qt::AlignTop);

  auto* side = new QWidget(m_body);
  auto* sl = new QVBoxLayout(side);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->setSpacing(10);
  auto* deltas = new QHBoxLayout;
  deltas->setSpacing(8);
  deltas->addWidget(deltaColumn("Yesterday", m_index.value, m_index.yesterday, side), 1);
  deltas->addWidget(deltaColumn("Last week", m_index.value, m_index.lastWeek, side), 1);
  deltas->addWidget(deltaColumn("Last month", m_index.value, m_index.lastMonth, side), 1);
  sl->addLayout(deltas);
  // A sparkline needs at least two points; with one or none, neither the line nor its caption is
  // shown.
  if (m_index.history.size() > 1) {
    QList<double> values;
    for (const FearGreedPoint& pt : m_index.history) values.append(pt.value);
    auto* line = new Sparkline({values, bandColor(m_index.value), true, true, 1.6, 10}, side);
    line->setObjectName("fearGreedHistory");
    line->setFixedHeight(34);
    sl->addWidget(line);
    auto* caption = ElidedLabel::styled(
        historyCaption(int(m_index.history.size())), 11, QFont::Normal, [](const AppColors& c) { return c.text(0.45); },
        side);
    caption->setObjectName("fearGreedCaption");
    sl->addWidget(caption);
  }
  sl->addStretch(1);
  m_bodyLayout->addWidget(side, 1);
  lay->addWidget(m_body);
  // Called directly so the new body gets its direction at once, without waiting for a resize.
  resizeEvent(nullptr);
}

void FearGreedCard::resizeEvent(QResizeEvent*) {
  // Nothing to turn until render has built the body layout.
  if (!m_bodyLayout) return;
  const int bodyWidth = width() - 2 * kPad;
  // Example: a card 492 wide leaves 460 for the body, enough for side by side; anything narrower
  // stacks the gauge over the columns.
  const auto direction = bodyWidth >= kSideBySideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // Set only on a change, so a resize that keeps the direction causes no relayout.
  if (m_bodyLayout->direction() != direction) m_bodyLayout->setDirection(direction);
}
