#include "widgets/exchange/asset_picker_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/server_text.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/exchange/funding_selectors.h"
#include "widgets/kit/text_field.h"

namespace {
constexpr int kPickerRowHeight = 48;

// One asset: its icon, its code in semi-bold, its name right-aligned and faded.
class AssetPickerRow : public FundingOption {
 public:
  AssetPickerRow(const DepositAsset& a, QWidget* parent) : FundingOption(parent) {
    setFixedHeight(kPickerRowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    row->addWidget(fundingAssetIcon(a, 28, this), 0, Qt::AlignVCenter);
    auto* code = TextLabel::server(isolatedRun(a.asset), 14, QFont::DemiBold, 1, this);
    code->setObjectName("assetPickerCode");
    code->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(code);
    auto* name = TextLabel::server(isolatedRun(a.name), 12.5, QFont::Normal, 0.45, this);
    name->setObjectName("assetPickerName");
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    name->setElide(true);
    name->setMinimumWidth(0);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name, 1);
  }
};

// q is the trimmed, lower-cased query.
bool assetPickerMatches(const DepositAsset& a, const QString& q) {
  return q.isEmpty() || a.asset.toLower().contains(q) || a.name.toLower().contains(q);
}
}  // namespace

AssetPickerDialog::AssetPickerDialog(JsonRead::Rows<DepositAsset> assets, QWidget* parent)
    : DialogCard(kWidth, parent), m_assets(std::move(assets)) {
  setObjectName("assetPicker");
  setPadding(16);
  setMaximumHeight(kMaxHeight);
  auto* col = column();
  col->setSpacing(10);
  m_search = new TextField("Search " + QString::number(m_assets.size()) + QString::fromUtf8(" assets\u2026"),
                           TextFieldStyle::picker(), this);
  m_search->setObjectName("assetPickerSearch");
  m_search->setLeadingIcon(MI::search);
  col->addWidget(m_search);
  const LoadViews::LeftOutLine leftOut = LoadViews::leftOutLine(this, "assetPicker");
  leftOut.show(m_assets.leftOut, QStringLiteral("asset"), QStringLiteral("assets"));
  col->addWidget(leftOut.view);

  m_empty = TextLabel::styled("No matching assets", 13, QFont::Normal, 0.45, this);
  m_empty->setObjectName("assetPickerEmpty");
  m_empty->setAlignment(Qt::AlignCenter);
  col->addWidget(m_empty);

  m_scroll = new QScrollArea(this);
  m_scroll->setFocusPolicy(Qt::ClickFocus);  // a Tab stop that shows nothing otherwise
  m_scroll->setObjectName("assetPickerScroll");
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
  m_list = new QWidget;
  auto* list = new QVBoxLayout(m_list);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(2);
  m_scroll->setWidget(m_list);
  col->addWidget(m_scroll, 1);
  // The rows are made once; the search only shows and hides them.
  for (const DepositAsset& asset : m_assets) {
    auto* row = new AssetPickerRow(asset, m_list);
    connect(row, &QAbstractButton::clicked, this, [this, asset] { closeOverlay(this, QVariant::fromValue(asset)); });
    list->addWidget(row);
    m_rows.append(row);
  }
  list->addStretch(1);

  // The list takes the height the whole list needs, up to the dialog's limit, and keeps it while
  // filtering, so that the search field stays where the user is typing.
  const int needed = int(m_assets.size()) * (kPickerRowHeight + 2);
  const int listHeight = std::min(needed, kMaxHeight - 16 * 2 - 44 - 10);
  m_scroll->setFixedHeight(listHeight);
  m_empty->setMinimumHeight(std::max(60, listHeight));
  connect(m_search->edit(), &QLineEdit::textChanged, this, [this] { rebuild(); });
  // Enter takes the only match, or the first of several; with nothing typed, nothing (the first row
  // is no choice of the user's).
  connect(m_search->edit(), &QLineEdit::returnPressed, this, [this] {
    if (!m_search->text().trimmed().isEmpty() && !m_shown.isEmpty())
      closeOverlay(this, QVariant::fromValue(m_shown.first()));
  });
  rebuild();
}

QList<DepositAsset> AssetPickerDialog::filter(const QList<DepositAsset>& assets, const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return assets;
  QList<DepositAsset> out;
  for (const DepositAsset& a : assets)
    if (assetPickerMatches(a, q)) out.append(a);
  return out;
}

void AssetPickerDialog::rebuild() {
  const QString q = m_search->text().trimmed().toLower();
  m_shown.clear();
  for (int i = 0; i < m_assets.size(); ++i) {
    const bool keep = assetPickerMatches(m_assets[i], q);
    // Numbered in the order shown, so the first match is always row 0.
    m_rows[i]->setObjectName(keep ? "assetPickerRow" + QString::number(m_shown.size()) : QString());
    m_rows[i]->setVisible(keep);
    if (keep) m_shown.append(m_assets[i]);
  }
  m_empty->setVisible(m_shown.isEmpty());
  m_scroll->setVisible(!m_shown.isEmpty());
  adjustSize();
  updateGeometry();
}

QSize AssetPickerDialog::sizeHint() const {
  const QSize hint = DialogCard::sizeHint();
  return {hint.width(), std::min(hint.height(), kMaxHeight)};
}

void AssetPickerDialog::showEvent(QShowEvent* e) {
  DialogCard::showEvent(e);
  m_search->focusSoon();
}

QCoro::Task<std::optional<DepositAsset>> AssetPickerDialog::pick(QWidget* context,
                                                                 JsonRead::Rows<DepositAsset> assets) {
  co_return co_await showAppDialog<DepositAsset>(context, new AssetPickerDialog(std::move(assets)));
}
