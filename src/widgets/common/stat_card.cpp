/*
 * Builds a card of three rows: a label with an optional eye glyph, a value row, and a trend arrow
 * before a subtitle. It keeps the card in step with a Fields value. The constructor lays out the
 * fixed parts, then hands the fields to render. setFields first works out whether the colours or
 * the arrow direction changed, and render then updates each part. The value row holds either an
 * AnimatedCount, for a numeric value with a format, or an ElidedLabel. render deletes whichever
 * one is not needed, so at most one exists. paintEvent draws the shared surface-card background
 * beneath.
 */
#include "widgets/common/stat_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/theme.h"
#include "ui/icons.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/surface_card.h"

namespace {
constexpr int kStatRadius = 14;
constexpr int kStatPadding = 20;
constexpr double kValuePx = 28;

QFont labelFont() {
  QFont f = Fonts::ui(11, QFont::Medium);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  return f;
}
}  // namespace

StatCard::StatCard(Fields fields, QWidget* parent) : QWidget(parent) {
  setObjectName("statCard");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(kStatPadding, kStatPadding, kStatPadding, kStatPadding);
  col->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  m_label = new ElidedLabel({}, this);
  m_label->setObjectName("statCardLabel");
  m_label->setFont(labelFont());
  m_label->setColor([](const AppColors& c) { return c.text(0.45); });
  top->addWidget(m_label, 1);
  m_eye = new GlyphView(MI::visibility, 16, [](const AppColors& c) { return c.text(0.3); }, this);
  m_eye->setObjectName("statCardEye");
  top->addWidget(m_eye);
  col->addLayout(top);

  col->addSpacing(10);
  m_valueRow = new QHBoxLayout;
  m_valueRow->setContentsMargins(0, 0, 0, 0);
  col->addLayout(m_valueRow);

  col->addSpacing(6);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(4);
  // The arrow's colour function reads m_fields when it paints, so it needs no rebuilding to follow
  // a new subtitle colour.
  m_trend = new GlyphView(
      MI::trending_up, 14,
      [this](const AppColors& c) { return m_fields.subtitleColor.value_or(c.text()); }, this);
  m_trend->setObjectName("statCardTrend");
  bottom->addWidget(m_trend);
  m_subtitle = ElidedLabel::styled({}, 14, QFont::Normal, {}, this);
  m_subtitle->setObjectName("statCardSubtitle");
  bottom->addWidget(m_subtitle, 1);
  col->addLayout(bottom);

  // The fields are stored only after every part exists, because render and the colour lambdas read
  // them.
  m_fields = std::move(fields);
  // Passing true makes a first render set the arrow's glyph; without it a falling trend would keep
  // the default rising glyph.
  render(true);
}

void StatCard::setFields(Fields fields) {
  // The same fields again (a reload that changed nothing) repaint nothing: each part is told only
  // what changed.
  const bool recolour = fields.valueColor != m_fields.valueColor || fields.subtitleColor != m_fields.subtitleColor;
  const bool turned = fields.rising != m_fields.rising;
  // The comparisons must come before the move, which leaves the argument emptied.
  m_fields = std::move(fields);
  render(recolour || turned);
}

void StatCard::render(bool recolour) {
  m_label->setText(m_fields.label);
  m_eye->setVisible(m_fields.showEye);

  const std::optional<QColor> valueColor = m_fields.valueColor;
  // Counting needs both a numeric value and a format that tests true; otherwise the text value is
  // shown.
  if (counts()) {
    if (m_valueText) {
      // Deleting the widget also takes it out of m_valueRow, so the row only ever holds the
      // current value widget.
      delete m_valueText;
      m_valueText = nullptr;
    }
    if (!m_count) {
      m_count = new AnimatedCount(*m_fields.numericValue, m_fields.format, Fonts::ui(kValuePx, QFont::Bold),
                                  valueColor, this);
      m_count->setObjectName("statCardValue");
      m_valueRow->addWidget(m_count);
    } else {
      m_count->setFormat(m_fields.format);
      m_count->setColor(valueColor);
      m_count->setValue(*m_fields.numericValue);
    }
  } else {
    if (m_count) {
      delete m_count;
      m_count = nullptr;
    }
    const bool made = !m_valueText;
    if (made) {
      m_valueText = ElidedLabel::styled({}, kValuePx, QFont::Bold, {}, this);
      m_valueText->setObjectName("statCardValue");
      m_valueRow->addWidget(m_valueText);
    }
    m_valueText->setText(m_fields.value);
    // The colour lambda captures valueColor by value, so a new colour takes effect only through a
    // new lambda. One is made when the label is created or when recolour is set.
    if (made || recolour)
      m_valueText->setColor([valueColor](const AppColors& c) { return valueColor.value_or(c.text()); });
  }

  // The arrow reads its colour from the fields when it paints.
  if (m_fields.rising && recolour)
    m_trend->set(*m_fields.rising ? MI::trending_up : MI::trending_down,
                 [this](const AppColors& c) { return m_fields.subtitleColor.value_or(c.text()); });
  // Visibility follows rising alone. A card with no trend hides the arrow but keeps its glyph for
  // when a trend returns.
  m_trend->setVisible(m_fields.rising.has_value());
  m_subtitle->setText(m_fields.subtitle);
}

QString StatCard::valueText() const {
  // The counting widget's text is the figure shown at this moment of its animation, not
  // necessarily the target value.
  if (m_count) return m_count->displayedText();
  return m_valueText ? m_valueText->text() : QString();
}

void StatCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The default border alpha of 0.06 applies here.
  SurfaceCard::paintCard(p, this, kStatRadius);
}
