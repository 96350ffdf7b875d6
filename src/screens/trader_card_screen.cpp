/*
 * Shows the shareable trader card of one account and saves it as an image. The constructor puts
 * the header above the column and starts the load; loaded turns the position history into a
 * TradeRecap, and buildContent lays out the card from it, or from an empty TradeRecap when there
 * is none, with a Save image button under it. _save captures the card, encodes it as PNG in memory
 * and writes it into the export folder under a name made from the current time in milliseconds,
 * telling the outcome through a toast.
 */
#include "screens/trader_card_screen.h"

#include <QBuffer>
#include <QDateTime>
#include <QScopeGuard>
#include <QSaveFile>
#include <QVBoxLayout>

#include "material_icons.h"
#include "services/export_service.h"
#include "widgets/history/trader_card.h"
#include "widgets/kit/button.h"
#include "widgets/common/page_header.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/toast.h"

namespace {
const QString kTraderCardSaveFailed = QStringLiteral("Could not save the image.");
}  // namespace

QString TraderCardScreen::_suggestedPath(const QString& folder, qint64 epochMs) {
  // The stem carries the epoch milliseconds; _uniqueFile is given the folder, the stem and the png
  // extension.
  return ExportService::_uniqueFile(folder, "tavlen-trader-card-" + QString::number(epochMs), QStringLiteral("png"));
}

TraderCardScreen::TraderCardScreen(const QString& connectionId, const QString& label, QWidget* parent)
    : RecapLoadPage(connectionId, parent), m_label(label) {
  setObjectName("traderCardScreen");
  PageHeader::Options options;
  options.showBack = true;
  column()->insertWidget(0, new PageHeader(QStringLiteral("Trader card"), options, this));
  _load();
}

void TraderCardScreen::loaded(const QList<PositionHistoryEntry>& history) { m_recap = TradeRecap::from(history); }

QWidget* TraderCardScreen::buildContent() {
  auto* scroll = new CenteredScroll(TraderCard::kWidth, this);
  scroll->setObjectName("traderCardScroll");
  QWidget* inner = scroll->content();
  QVBoxLayout* l = scroll->column();
  l->addSpacing(8);
  m_card = new TraderCard(m_recap.value_or(TradeRecap{}), m_label, inner);
  l->addWidget(m_card, 0, Qt::AlignHCenter);
  l->addSpacing(24);
  m_save = new Button(QStringLiteral("Save image"), Button::Variant::Filled, inner);
  m_save->setObjectName("traderCardSave");
  m_save->setIcon(MI::download);
  m_save->setBusyLabel(QString::fromUtf8("Saving\u2026"));
  m_save->setFixedWidth(TraderCard::kWidth);
  // Content built again during a save shows the button busy from m_saving.
  m_save->setBusy(m_saving);
  connect(m_save, &QAbstractButton::clicked, this, [this] { _save(); });
  l->addWidget(m_save, 0, Qt::AlignHCenter);
  l->addStretch(1);
  return scroll;
}

void TraderCardScreen::_save() {
  // One save at a time, and nothing to save until the figures are there.
  if (m_saving || !m_card) return;
  m_saving = true;
  m_save->setBusy(true);
  // Clears the busy state on every return, the failure toasts included, and touches the button
  // only while it exists.
  const auto done = qScopeGuard([this] {
    m_saving = false;
    if (m_save) m_save->setBusy(false);
  });

  QByteArray png;
  {
    const QImage image = m_card->capture();
    QBuffer buffer(&png);
    // A null capture, a buffer that will not open or a failed encode all leave png empty, so the
    // single check below covers each of them.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) png.clear();
  }
  const ExportService::TargetFolder folder = ExportService::_targetFolder();
  if (png.isEmpty() || folder.path.isEmpty()) {
    AppToast::error(kTraderCardSaveFailed);
    return;
  }
  // Straight into the export folder: the name is new, so nothing there is replaced, and no
  // file dialog holds up the window.
  const QString path = _suggestedPath(folder.path, QDateTime::currentMSecsSinceEpoch());
  // Written whole or not at all: a failed write leaves no broken image behind.
  QSaveFile file(path);
  // Each step must succeed and every byte must be written; without commit the file is not kept, so
  // a short write leaves nothing in the folder.
  const bool saved = file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.commit();
  if (saved) AppToast::success("Saved to " + folder.name);
  else AppToast::error(kTraderCardSaveFailed);
}
