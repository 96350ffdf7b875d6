#include "widgets/assistant/ai_assistant_chat.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/theme.h"
#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "widgets/page_header.h"

namespace {
constexpr double kChatRadius = 16;
constexpr int kPadding = 16;
}  // namespace

AiAssistantChat::AiAssistantChat(std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_onClose(std::move(onClose)) {
  setObjectName("aiAssistantChat");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(kPadding, 12, 8, kPadding);
  lay->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* sparkle = new TextLabel(QString(QChar(MI::auto_awesome)), this);
  sparkle->setFont(Fonts::icons(18));
  sparkle->setElide(false);
  sparkle->setColorFn([](const AppColors&) { return AppColors::accent(); });
  header->addWidget(sparkle);
  auto* title = TextLabel::styled("Ask Tavlen", 15, QFont::Bold, 1, this);
  header->addWidget(title, 1);
  auto* close = new PageHeaderAction(MI::close, "Close chat", [this] {
    if (m_onClose) m_onClose();
  }, this);
  close->setObjectName("aiChatClose");
  header->addWidget(close);
  lay->addLayout(header);

  auto* intro = TextLabel::styled("Ask about Tavlen, your portfolio, markets, or supported integrations.", 12.5,
                                  QFont::Normal, 0.6, this, true);
  intro->setElide(false);
  intro->setContentsMargins(0, 0, 8, 0);
  lay->addWidget(intro);

  lay->addStretch(1);
  auto* interim =
      TextLabel::styled("PLACEHOLDER · The assistant arrives with its own build.", 12, QFont::Normal, 0.4, this, true);
  interim->setObjectName("aiChatInterim");
  interim->setAlignment(Qt::AlignCenter);
  interim->setElide(false);
  lay->addWidget(interim);
  lay->addStretch(1);
}

void AiAssistantChat::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const AppColors c = AppColors::of(this);
  paintCard(p, rect(), kChatRadius, c.surface(), c.text(0.08));
}
