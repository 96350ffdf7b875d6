/*
 * Supplies the parts shared by the deposit and withdraw cards: a select field with spinner,
 * chevron and fading dim, option and network pickers, a confirmation dialog and
 * FundingSelectorCard. The card reads the asset list, then the networks of the asset picked; each
 * read takes a generation from its LoadState, and an answer from a read that is no longer current
 * changes nothing. render rebuilds both fields' contents from the chosen asset, the chosen index
 * and the network list, and shows the current error under the selectors or, when a write set it,
 * under that write's own line. A network index answered by the picker is used only if the list
 * shown is still the one that was offered.
 */
#include "widgets/exchange/funding_selectors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "services/number_text.h"
#include "ui/server_text.h"
#include "ui/anim.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/address_text.h"
#include "widgets/common/badge_heading.h"
#include "widgets/common/coin_icon.h"
#include "widgets/exchange/asset_picker_dialog.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/tint_box.h"

// The unknown text of every funding write: the answer was lost, so the user is sent to the history
// rather than told the withdrawal failed.
const QString kFundingMayHaveGone =
    QStringLiteral("The withdrawal may have gone through. Check your withdrawal history before trying again.");
const QString kFundingSentUnreadable = QStringLiteral(
    "Withdrawal sent, but the reply could not be read. Check your withdrawal history before trying again.");
const QString kFundingConnectionError = QStringLiteral("Connection error. Try again.");

// done and refused vary per card; unknown and unreachable are the same for every funding write.
WriteFlow::Texts fundingWriteTexts(QString done, QString refused) {
  return {.done = std::move(done),
          .refused = std::move(refused),
          .unknown = kFundingMayHaveGone,
          .unreachable = kFundingConnectionError};
}

// Text that is not a plain decimal or exponent number, or that parses to an infinite or NaN value,
// reads as 0: "1.5", ".5" and "2e3" parse, while "1,5", " 1", "" and "abc" give 0.
double fundingReadNumber(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  if (!number.match(text).hasMatch()) return 0;
  bool ok = false;
  const double v = text.toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0;
}

std::optional<DepositNetwork> fundingSelectedNetwork(const std::optional<DepositAddressInfo>& info,
                                                     std::optional<int> index) {
  // An index past either end is clamped: with three networks, 5 gives the third and -1 the first.
  // Nothing when there is no info, no index or an empty list.
  if (!info || !index || info->networks.isEmpty()) return std::nullopt;
  return info->networks[std::clamp(*index, 0, int(info->networks.size()) - 1)];
}

// ---- small parts

TextLabel* fundingErrorLine(const QString& name, QWidget* parent, const bool* warning) {
  auto* label = new TextLabel({}, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setFont(Fonts::ui(12.5));
  // The colour is chosen each time it is asked for, from *warning: amber when set, the down colour
  // when clear or when warning is null. The lambda keeps the pointer, so the flag has to outlive
  // the label.
  label->setColorFn([warning](const AppColors&) { return warning && *warning ? AppColors::amber() : AppColors::down(); });
  return label;
}

FundingOption::FundingOption(QWidget* parent) : Pressable(parent) { setMinimumHeight(44); }

void FundingOption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintHighlight(p, AppColors::of(this), 10);
}

QCoro::Task<std::optional<int>> fundingPickOption(QWidget* context, const QString& name, const QString& title,
                                                  QList<FundingOption*> options) {
  auto* card = new DialogCard(380);
  card->setObjectName(name);
  card->setPadding(18);
  auto* col = card->column();
  col->setSpacing(4);
  auto* head = TextLabel::styled(title, 16, QFont::Bold, 1, card);
  col->addWidget(head);
  col->addSpacing(8);
  for (int i = 0; i < options.size(); ++i) {
    // Each option is reparented to the card and named after the dialog with its index; a click
    // closes the dialog with that index as the answer.
    options[i]->setParent(card);
    options[i]->setObjectName(name + "Option" + QString::number(i));
    QObject::connect(options[i], &QAbstractButton::clicked, card, [card, i] { closeOverlay(card, i); });
    col->addWidget(options[i]);
  }
  co_return co_await showAppDialog<int>(context, card);
}

TextLabel* fundingPlaceholder(const QString& text, QWidget* parent) {
  auto* label = TextLabel::styled(text, 13.5, QFont::Normal, 0.4, parent);
  label->setObjectName("fundingPlaceholder");
  label->setElide(true);
  return label;
}

QWidget* fundingAssetIcon(const DepositAsset& asset, double size, QWidget* parent) {
  auto* icon = new CoinIcon(asset.iconUrl, asset.asset, size, parent);
  // The icon is fixed to the size truncated to whole pixels, e.g. 22.5 gives 22.
  icon->setFixedSize(int(size), int(size));
  return icon;
}

namespace {
// A row of an icon-or-dot widget and a semi-bold one-line name.
QWidget* fundingValueRow(QWidget* lead, const QString& name, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  lead->setParent(w);
  row->addWidget(lead, 0, Qt::AlignVCenter);
  auto* label = TextLabel::server(isolatedRun(name), 13.5, QFont::DemiBold, 1, w);
  // contentText finds the shown value by this object name.
  label->setObjectName("fundingValue");
  label->setElide(true);
  row->addWidget(label, 1);
  return w;
}
}  // namespace

QWidget* fundingNetworkContent(const QString& name, bool enabled, QWidget* parent) {
  // The dot takes the up colour when enabled and the down colour otherwise.
  return fundingValueRow(new FundingDot(enabled ? AppColors::up() : AppColors::down(), 8), name, parent);
}

QHBoxLayout* fundingTitleRow(char16_t icon, QColor tint, const QString& title, const QString& subtitle,
                             QWidget* parent) {
  return badgeHeading(new TintBadge(36, 10, tint, 0.14, icon, 18, parent), title, 16, subtitle, 0.45, parent).row;
}

// ---- the select field

class FundingSelectField::Box : public Pressable {
 public:
  explicit Box(QWidget* parent) : Pressable(parent) { setFixedHeight(46); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    // The half-pixel inset puts the 1px border on whole pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.text(0.1), 1));
    p.setBrush(c.background());
    p.drawRoundedRect(r, 10, 10);
    // The press highlight is drawn only while enabled.
    if (isEnabled()) paintHighlight(p, c, 10);
  }
};

FundingSelectField::FundingSelectField(const QString& label, QWidget* parent) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  col->addWidget(fieldCaption(label, this));
  m_box = new Box(this);
  m_box->setObjectName("fundingSelectBox");
  // Slot 0 of the row starts as a stretch, which setContent replaces; the spinner and chevron stay
  // at the right end.
  m_row = new QHBoxLayout(m_box);
  m_row->setContentsMargins(12, 0, 12, 0);
  m_row->setSpacing(8);
  m_spinner = new Spinner(m_box, 16, 2);
  m_chevron = new GlyphView(MI::expand_more, 20, 0.5, m_box);
  m_row->addStretch(1);
  m_row->addWidget(m_spinner, 0, Qt::AlignVCenter);
  m_row->addWidget(m_chevron, 0, Qt::AlignVCenter);
  col->addWidget(m_box);
  // The effect is set on the whole field, so the caption dims with the box.
  m_dim = new QGraphicsOpacityEffect(this);
  m_dim->setOpacity(1.0);
  setGraphicsEffect(m_dim);
  // A disabled field ignores the tap: tapped is emitted only while m_enabled.
  connect(m_box, &QAbstractButton::clicked, this, [this] {
    if (m_enabled) emit tapped();
  });
  // Starts enabled and not loading.
  setState(true, false);
}

void FundingSelectField::setContent(QWidget* content) {
  // The old content is deleted later, not at once.
  if (m_content) m_content->deleteLater();
  m_content = content;
  content->setParent(m_box);
  // Slot 0 always holds the starting stretch or the last content, so taking it removes exactly
  // that.
  delete m_row->takeAt(0);  // the stretch or the previous content
  m_row->insertWidget(0, content, 1, Qt::AlignVCenter);
  content->show();
}

// The shown text: the content itself when it is a label (the placeholder), else a value row's
// "fundingValue" label; empty with no content or neither.
QString FundingSelectField::contentText() const {
  if (!m_content) return {};
  if (auto* l = qobject_cast<TextLabel*>(m_content)) return l->text();
  if (auto* l = m_content->findChild<TextLabel*>("fundingValue")) return l->text();
  return {};
}

void FundingSelectField::setState(bool enabled, bool loading) {
  const bool wasDimmed = isDimmed();
  m_enabled = enabled;
  m_loading = loading;
  m_spinner->setVisible(loading);
  // While loading the spinner takes the chevron's place; the chevron also stays hidden after
  // setChevronShown(false).
  m_chevron->setVisible(!loading && m_chevronShown);
  m_box->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A disabled box takes no focus and shows the plain arrow cursor.
  m_box->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
  updateDim(wasDimmed);
}

void FundingSelectField::updateDim(bool wasDimmed) {
  // Returns early only when the dim state is unchanged and the opacity already sits at its target
  // (0.45 dimmed, 1.0 otherwise); else fades from the current opacity to the target over 150 ms.
  if (wasDimmed == isDimmed() && m_dim->opacity() == (isDimmed() ? 0.45 : 1.0)) return;
  // The dimming fades in and out.
  auto* fade = new Anim(this, m_dim->opacity());
  fade->onTick = [this, fade] { m_dim->setOpacity(fade->value()); };
  fade->onFinished = [fade] { fade->deleteLater(); };
  fade->start(m_dim->opacity(), isDimmed() ? 0.45 : 1.0, 150);
  // With animations off the target opacity is set at once.
  if (!Anim::enabled()) m_dim->setOpacity(isDimmed() ? 0.45 : 1.0);
}

void FundingSelectField::setChevronShown(bool shown) {
  const bool wasDimmed = isDimmed();
  m_chevronShown = shown;
  m_chevron->setVisible(!m_loading && shown);
  updateDim(wasDimmed);
}

// ---- the network picker

namespace {
class FundingNetworkOption : public FundingOption {
 public:
  FundingNetworkOption(const DepositNetwork& n, FundingUse use) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    // use chooses which flag colours the dot and which figure shows: the minimum deposit for
    // deposits, the fee for withdrawals.
    const bool on = use == FundingUse::Deposit ? n.depositEnabled : n.withdrawEnabled;
    row->addWidget(new FundingDot(on ? AppColors::up() : AppColors::down(), 8, this), 0, Qt::AlignVCenter);
    auto* name = TextLabel::server(isolatedRun(n.network), 14, QFont::DemiBold, 1, this);
    row->addWidget(name, 1);
    const double side = use == FundingUse::Deposit ? n.minDeposit : n.fee;
    // A figure of 0 or less is left out.
    if (side > 0) {
      auto* extra = TextLabel::styled((use == FundingUse::Deposit ? "min " : "fee ") + NumberText::plain(side), 12,
                                      QFont::Normal, 0.45, this);
      extra->setObjectName("fundingNetworkSide");
      row->addWidget(extra);
    }
  }
};
}  // namespace

QCoro::Task<std::optional<int>> fundingPickNetwork(QWidget* context, QList<DepositNetwork> networks, FundingUse use) {
  QList<FundingOption*> options;
  for (const DepositNetwork& n : networks) options.append(new FundingNetworkOption(n, use));
  // The answer is a position in networks as passed in.
  co_return co_await fundingPickOption(context, "fundingNetworkPicker", "Select network", options);
}

// ---- the confirmation dialog

QCoro::Task<bool> fundingConfirm(QWidget* context, FundingConfirm confirm) {
  auto* card = new DialogCard(420);
  card->setObjectName("fundingConfirmDialog");
  auto* col = card->column();
  col->setSpacing(0);
  auto* title = TextLabel::styled(confirm.title, 17, QFont::Bold, 1, card);
  title->setObjectName("fundingConfirmTitle");
  col->addWidget(title);
  col->addSpacing(16);
  // An empty sentence, address or warning leaves its part out entirely.
  if (!confirm.sentence.isEmpty()) {
    // Sentences and values name the asset, network and account as the server holds them.
    auto* sentence = TextLabel::server(confirm.sentence, 13.5, QFont::Normal, 0.8, card, true);
    sentence->setObjectName("fundingConfirmSentence");
    col->addWidget(sentence);
    col->addSpacing(14);
  }
  for (int i = 0; i < confirm.rows.size(); ++i) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Each row is a label on the left and the server's value on the right, elided when too long.
    auto* label = TextLabel::styled(confirm.rows[i].first, 13, QFont::Normal, 0.5, card);
    label->setObjectName("fundingConfirmLabel" + QString::number(i));
    row->addWidget(label);
    auto* value = TextLabel::server(confirm.rows[i].second, 13.5, QFont::DemiBold, 1, card);
    value->setObjectName("fundingConfirmValue" + QString::number(i));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setElide(true);
    row->addWidget(value, 1);
    col->addLayout(row);
    col->addSpacing(10);
  }
  if (!confirm.to.isEmpty()) {
    auto* to = new TextLabel({}, card);
    to->setObjectName("fundingConfirmTo");
    to->setWordWrap(true);
    to->setTextInteractionFlags(Qt::TextSelectableByMouse);
    showAddress(to, confirm.to, 12, QStringLiteral("To: "));
    to->setTextAlpha(0.5);
    col->addWidget(to);
    col->addSpacing(10);
  }
  if (!confirm.warning.isEmpty()) {
    col->addSpacing(4);
    auto* warning = new TintBox(MI::warning, AppColors::down(), 0.10, 0.35, card);
    warning->setObjectName("fundingConfirmWarning");
    warning->setText(confirm.warning);
    warning->setTextPx(12.5);
    col->addWidget(warning);
    col->addSpacing(10);
  }
  col->addSpacing(10);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  auto* cancel = Button::dialogAction("Cancel", false, card);
  cancel->setObjectName("fundingConfirmCancel");
  // Cancel answers false and the action answers true.
  QObject::connect(cancel, &QAbstractButton::clicked, card, [card] { dismissOverlay(card, false); });
  auto* go = Button::dialogAction(confirm.action, true, card);
  go->setObjectName("fundingConfirmAction");
  go->setRole(Button::Role::Sends);
  go->setColor(AppColors::down());
  QObject::connect(go, &QAbstractButton::clicked, card, [card] { closeOverlay(card, true); });
  actions->addWidget(cancel, 1);
  actions->addWidget(go, 1);
  col->addLayout(actions);
  const std::optional<bool> answer = co_await showAppDialog<bool>(context, card);
  // A dialog closed without an answer counts as cancelled.
  co_return answer.value_or(false);
}

// ---- the selector card

FundingSelectorCard::FundingSelectorCard(QString connectionId, FundingUse use, QWidget* parent)
    : SurfaceCard(parent, 16), m_connectionId(std::move(connectionId)), m_use(use) {
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(20, 20, 20, 20);
  m_column->setSpacing(0);
  const bool deposit = use == FundingUse::Deposit;
  // The use chooses the icon, tint, title and subtitle: south-west and up colour for deposits,
  // north-east and down colour for withdrawals.
  m_column->addLayout(fundingTitleRow(deposit ? MI::south_west : MI::north_east,
                                      deposit ? AppColors::up() : AppColors::down(), deposit ? "Deposit" : "Withdraw",
                                      deposit ? "Receive crypto into this exchange account"
                                              : "Send crypto out of this exchange account",
                                      this));
  m_column->addSpacing(18);
  // placeSelectors turns this row side by side or stacked on each resize.
  m_selectorRow = new QBoxLayout(QBoxLayout::LeftToRight);
  m_selectorRow->setSpacing(12);
  m_assetField = new FundingSelectField("ASSET", this);
  m_assetField->setObjectName("fundingAssetField");
  m_networkField = new FundingSelectField("NETWORK", this);
  m_networkField->setObjectName("fundingNetworkField");
  m_selectorRow->addWidget(m_assetField, 1);
  m_selectorRow->addWidget(m_networkField, 1);
  m_column->addLayout(m_selectorRow);
  m_assetsLeftOut = LoadViews::leftOutLine(this, "fundingAssets");
  m_assetsLeftOut.view->layout()->setContentsMargins(0, 10, 0, 0);
  m_column->addWidget(m_assetsLeftOut.view);
  // The main error line reads m_errorWarning through a pointer for its colour, as does any write
  // line.
  m_errorLabel = fundingErrorLine("fundingError", this, &m_errorWarning);
  m_errorLabel->setContentsMargins(0, 10, 0, 0);
  m_column->addWidget(m_errorLabel);
  connect(m_assetField, &FundingSelectField::tapped, this, [this] { _openAssetPicker(); });
  connect(m_networkField, &FundingSelectField::tapped, this, [this] { _openNetworkPicker(); });
}

bool FundingSelectorCard::selectorsSideBySide() const {
  return m_selectorRow->direction() == QBoxLayout::LeftToRight;
}

void FundingSelectorCard::placeSelectors() {
  const QMargins m = m_column->contentsMargins();
  // The width inside the column margins, e.g. 400 px wide gives 360; the fields sit side by side
  // only when that is at least kSideBySideWidth.
  const int content = width() - m.left() - m.right();
  m_selectorRow->setDirection(content >= kSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void FundingSelectorCard::resizeEvent(QResizeEvent* e) {
  // The direction is set before the base class handles the resize.
  placeSelectors();
  SurfaceCard::resizeEvent(e);
}

void FundingSelectorCard::setError(std::optional<QString> error, bool warning) {
  m_error = std::move(error);
  // The warning flag holds only while an error is set; clearing the error clears it. setError
  // sends the error back to the selector line and does not render.
  m_errorWarning = warning && m_error;
  m_errorFromWrite = false;
}

void FundingSelectorCard::setWriteError(std::optional<QString> error, bool warning) {
  setError(std::move(error), warning);
  // The error goes under the write's line only once writeErrorLine has made one; without it, it
  // stays under the selectors.
  m_errorFromWrite = m_writeErrorLabel != nullptr;
}

TextLabel* FundingSelectorCard::writeErrorLine(const QString& name, QWidget* parent) {
  m_writeErrorLabel = fundingErrorLine(name, parent, &m_errorWarning);
  // Hidden until render has an error from a write to show.
  m_writeErrorLabel->hide();
  return m_writeErrorLabel;
}

std::optional<JsonRead::Rows<DepositAsset>> FundingSelectorCard::assetList() const {
  // Nothing while the list is loading; an empty list when no list is held.
  if (m_assets.isLoading()) return std::nullopt;
  return m_assets.lastValue() ? *m_assets.lastValue() : JsonRead::Rows<DepositAsset>{};
}

std::optional<DepositAddressInfo> FundingSelectorCard::addressInfo() const {
  if (const DepositAddressInfo* info = m_networks.lastValue()) return *info;
  return std::nullopt;
}

QCoro::Task<> FundingSelectorCard::_loadAssets() {
  QPointer<FundingSelectorCard> self(this);
  // The generation marks this read; if another read began meanwhile, this answer is dropped.
  const int generation = m_assets.beginQuiet();
  ReadPair<JsonRead::Rows<DepositAsset>> answer;
  try {
    answer = co_await ExchangeService().depositAssets(m_connectionId);
  } catch (...) {
    // A throw becomes the same failure as an answer without a value.
    answer = {std::nullopt, QStringLiteral("Could not fetch the asset list.")};
  }
  if (!self || !m_assets.isCurrent(generation)) co_return;
  if (answer.first)
    m_assets.succeed(*answer.first);
  else
    m_assets.fail(answer.second.value_or(QString()));
  // The read's message is shown on failure and cleared on success.
  setError(answer.first ? std::nullopt : answer.second);
  render();
}

QCoro::Task<> FundingSelectorCard::_selectAsset(DepositAsset asset) {
  QPointer<FundingSelectorCard> self(this);
  // The previous asset's networks and chosen network are dropped before the read, so the fields
  // show the new asset with no network while it loads.
  m_networks.forget();
  const int generation = m_networks.begin();
  m_asset = asset;
  m_index.reset();
  setError(std::nullopt);
  render();
  ReadPair<DepositAddressInfo> answer;
  try {
    answer = co_await ExchangeService().depositAddress(m_connectionId, asset.asset);
  } catch (...) {
    answer = {std::nullopt, m_use == FundingUse::Deposit ? QStringLiteral("Could not fetch the deposit networks.")
                                                         : QStringLiteral("Could not fetch the networks.")};
  }
  // A reply for an asset that is no longer the chosen one changes nothing.
  if (!self || !m_networks.isCurrent(generation)) co_return;
  if (answer.first)
    m_networks.succeed(*answer.first);
  else
    m_networks.fail(answer.second.value_or(QString()));
  // The answer's message is shown whether or not the read brought networks; with none, the error
  // is cleared.
  setError(answer.second);
  // A lone network is chosen at once: one network gives index 0, more leave the choice to the
  // user.
  if (answer.first && answer.first->networks.size() == 1) m_index = 0;
  render();
}

QCoro::Task<> FundingSelectorCard::_openAssetPicker() {
  // A tap while the list loads does nothing.
  if (m_assets.isLoading()) co_return;
  // The list could not be read: a tap reads it again rather than open a picker with no assets.
  if (!m_assets.hasValue()) {
    co_await _loadAssets();
    co_return;
  }
  QPointer<FundingSelectorCard> self(this);
  const std::optional<DepositAsset> chosen = co_await AssetPickerDialog::pick(this, *m_assets.lastValue());
  // A picker closed without a choice, or a card destroyed meanwhile, changes nothing.
  if (!self || !chosen) co_return;
  co_await _selectAsset(*chosen);
}

namespace {
// The network names in order: what an index picked from a list points at.
QStringList networkNames(const DepositAddressInfo* info) {
  QStringList names;
  if (info)
    for (const DepositNetwork& n : info->networks) names << n.network;
  return names;
}
}  // namespace

QCoro::Task<> FundingSelectorCard::_openNetworkPicker() {
  const DepositAddressInfo* info = m_networks.lastValue();
  // Nothing to pick until networks have been read and there is at least one.
  if (!info || info->networks.isEmpty()) co_return;
  QPointer<FundingSelectorCard> self(this);
  // The asset and the names offered are kept so the answer can be checked against what is shown
  // once the picker closes.
  const QString asset = m_asset ? m_asset->asset : QString();
  const QStringList offered = networkNames(info);
  const std::optional<int> index = co_await fundingPickNetwork(this, info->networks, m_use);
  // The asset may have changed while the picker was open; an index of the old list is dropped.
  if (!self || !index || !m_asset || m_asset->asset != asset || networkNames(m_networks.lastValue()) != offered)
    co_return;
  selectNetwork(*index);
}

void FundingSelectorCard::selectNetwork(int index) {
  // Ignored with no network list; otherwise the index is stored as given.
  if (!m_networks.lastValue() || m_networks.lastValue()->networks.isEmpty()) return;
  m_index = index;
  render();
}

void FundingSelectorCard::render() {
  // The asset field is disabled and shows the spinner while the asset list loads.
  m_assetField->setState(!m_assets.isLoading(), m_assets.isLoading());
  // Assets the list came with that could not be read are not offered: the line says how many.
  m_assetsLeftOut.show(m_assets.lastValue() ? m_assets.lastValue()->leftOut : 0, QStringLiteral("asset"),
                       QStringLiteral("assets"));
  // Each render builds new content for both fields; setContent deletes what it replaces.
  if (m_asset) {
    m_assetField->setContent(
        fundingValueRow(fundingAssetIcon(*m_asset, 22, nullptr), m_asset->asset, nullptr));
  } else {
    m_assetField->setContent(fundingPlaceholder("Select asset"));
  }
  // The network field is enabled once a network list is held.
  m_networkField->setState(m_networks.hasValue(), isLoadingNetworks());
  if (const std::optional<DepositNetwork> n = _selectedNetwork()) {
    const bool on = m_use == FundingUse::Deposit ? n->depositEnabled : n->withdrawEnabled;
    m_networkField->setContent(fundingNetworkContent(n->network, on));
  } else {
    // The placeholder tells the user to choose an asset before a network.
    m_networkField->setContent(fundingPlaceholder(m_asset ? "Select network" : "Select asset first"));
  }
  // One word at a time: a read's under the selectors, the write's under the control that sent it.
  const bool said = m_error.has_value() && !m_error->isEmpty();
  // One word at a time: only the chosen line gets the text; the other is emptied and hidden, and
  // both hide when the error is missing or empty.
  TextLabel* line = m_errorFromWrite ? m_writeErrorLabel : m_errorLabel;
  for (TextLabel* l : {m_errorLabel, m_writeErrorLabel}) {
    if (!l) continue;
    l->setText(l == line ? m_error.value_or(QString()) : QString());
    l->setVisible(said && l == line);
  }
}
