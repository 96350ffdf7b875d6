#include "screens/position_history_screen.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/theme.h"
#include "widgets/page_header.h"
#include "widgets/placeholder_card.h"

PositionHistoryScreen::PositionHistoryScreen(const ExchangeConnection& connection, QWidget* parent) : QWidget(parent) {
  setObjectName("positionHistoryScreen");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  PageHeader::Options options;
  options.subtitle = connection.label.isEmpty() ? connection.exchangeName : connection.label;
  column->addWidget(new PageHeader(QStringLiteral("Position History"), options, this));
  auto* body = new QVBoxLayout;
  body->setContentsMargins(24, 24, 24, 24);
  body->addWidget(new PlaceholderCard(QStringLiteral("Position history"), this));
  body->addStretch(1);
  column->addLayout(body, 1);
}

void PositionHistoryScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppColors::of(this).background());
}
