#include "widgets/charts/chart_value_header.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QWidget>
#include <cmath>

#include "services/currency.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/kit/chip.h"

ChartValueHeader ChartValueHeader::make(QWidget* parent, const QString& title, const QString& subtitle,
                                        QWidget* titleIcon) {
  ChartValueHeader h{};
  h.box = new QWidget(parent);
  auto* column = new QVBoxLayout(h.box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* titleLabel = TextLabel::styled(title, 17, QFont::Bold, 1, h.box);
  if (titleIcon) {
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(titleIcon);
    titleRow->addWidget(titleLabel);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
  } else {
    column->addWidget(titleLabel);
  }
  // The figures and the subtitle share one place of a fixed height: the subtitle stands where the
  // value will be, and the value and its change keep their room while hidden, so the card below
  // neither jumps nor is drawn for a frame over squeezed figures when the series arrives.
  auto* figures = new QGridLayout;
  figures->setContentsMargins(0, 0, 0, 0);
  figures->setVerticalSpacing(4);
  h.value = TextLabel::styled({}, 24, QFont::Bold, 1, h.box);
  // The room a line of figures takes in this label, measured as the label measures its text (the
  // font's height alone is a pixel short of it).
  h.value->setMinimumHeight(h.value->fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), int(h.value->alignment()),
                                                                QStringLiteral("0")).height());
  figures->addWidget(h.value, 0, 0);
  h.changeRow = new QWidget(h.box);
  auto* changeRow = new QHBoxLayout(h.changeRow);
  changeRow->setContentsMargins(0, 0, 0, 0);
  changeRow->setSpacing(8);
  h.chip = Chip::change(h.changeRow);
  changeRow->addWidget(h.chip);
  h.caption = TextLabel::styled({}, 12, QFont::Normal, 0.4, h.changeRow);
  changeRow->addWidget(h.caption);
  changeRow->addStretch(1);
  figures->addWidget(h.changeRow, 1, 0);
  h.subtitle = TextLabel::styled(subtitle, 12, QFont::Normal, 0.4, h.box);
  figures->addWidget(h.subtitle, 0, 0, Qt::AlignTop);
  for (QWidget* w : {static_cast<QWidget*>(h.value), h.changeRow}) {
    QSizePolicy keep = w->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    w->setSizePolicy(keep);
  }
  column->addLayout(figures);
  return h;
}

void ChartValueHeader::show(const QList<WalletChartPoint>& points, const QString& rangeCaption) const {
  const bool hasPoints = !points.isEmpty();
  value->setVisible(hasPoints);
  changeRow->setVisible(hasPoints);
  subtitle->setVisible(!hasPoints);
  if (!hasPoints) return;
  const double first = points.first().usd;
  const double last = points.last().usd;
  const double change = last - first;
  const double pct = first > 0 ? change / first * 100 : 0;
  value->setText(Currency::format(last));
  chip->setChange(Currency::format(std::fabs(change), true) + " (" + QString::number(std::fabs(pct), 'f', 2) + "%)",
                  change >= 0);
  caption->setText(rangeCaption);
}

QBoxLayout* ChartValueHeader::topRow(QWidget* controls, Qt::Alignment controlsAlign) const {
  auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
  row->setSpacing(12);
  row->addWidget(box, 0, Qt::AlignTop);
  row->addStretch(1);
  row->addWidget(controls, 0, controlsAlign);
  return row;
}

void ChartValueHeader::stackTopRow(QBoxLayout* row, bool stacked) {
  row->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  row->setSpacing(stacked ? 10 : 12);
}

QList<Chip*> ChartValueHeader::addRangeChips(QBoxLayout* row, QWidget* parent,
                                             const QList<QPair<QString, QString>>& ranges, const QString& namePrefix,
                                             const std::function<void(const QString&)>& pick) {
  QList<Chip*> chips;
  for (const auto& [key, label] : ranges) {
    auto* chip = new Chip(label, Chip::range(), parent);
    chip->setObjectName(namePrefix + key);
    QObject::connect(chip, &QAbstractButton::clicked, chip, [pick, k = key] { pick(k); });
    row->addWidget(chip);
    chips << chip;
  }
  return chips;
}
