#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "ui/load_state.h"
#include "ui/pressable.h"
#include "widgets/common/color_dot.h"
#include "widgets/common/load_views.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/write_flow.h"

class QBoxLayout;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QVBoxLayout;
class Spinner;
class TextLabel;
class GlyphView;

// What the funding cards (deposit, crypto withdrawal, toman withdrawal) share: the captioned
// select field, its placeholder, the round asset icon, the selected-network rule, the network
// picker, the confirmation dialog and the texts of a withdrawal whose outcome is not known.

// A withdrawal whose request left but whose answer was lost: the money may have moved.
extern const QString kFundingMayHaveGone;
// A withdrawal the back end accepted (2xx) but whose reply could not be read.
extern const QString kFundingSentUnreadable;
// A request that could not be sent at all.
extern const QString kFundingConnectionError;
// A withdrawal's words on the write path: its own for done and a refusal without text, the
// funding cards' for money that may have moved and a request that never left.
WriteFlow::Texts fundingWriteTexts(QString done, QString refused);

// A decimal number as typed (an optional sign, digits with an optional point, an optional
// exponent); anything else, or a value that is not finite, reads as 0.
double fundingReadNumber(const QString& text);

// The network at the selected index (limited to the list), or nothing without information, index
// or networks.
std::optional<DepositNetwork> fundingSelectedNetwork(const std::optional<DepositAddressInfo>& info,
                                                     std::optional<int> index);

// The round dot of a funding state.
using FundingDot = ColorDot;

// The select field: a small faded caption over a box on the page background with a faint border;
// the content at the left, a spinner (while loading) or a down chevron at the right. Taps count
// only while enabled; neither enabled nor loading, it is drawn dimmed.
class FundingSelectField : public QWidget {
  Q_OBJECT
 public:
  FundingSelectField(const QString& label, QWidget* parent = nullptr);
  // The field takes the content and deletes the previous one.
  void setContent(QWidget* content);
  QWidget* content() const { return m_content; }
  void setState(bool enabled, bool loading);
  // No chevron at all: a choice of one, which is shown as it is rather than as unavailable.
  void setChevronShown(bool shown);
  bool isTappable() const { return m_enabled; }
  bool isLoading() const { return m_loading; }
  bool isDimmed() const { return !m_enabled && !m_loading && m_chevronShown; }
  // The content's text (the placeholder or the shown value), for tests and accessibility.
  QString contentText() const;

 Q_SIGNALS:
  void tapped();

 private:
  class Box;
  void updateDim(bool wasDimmed);
  Box* m_box;
  QHBoxLayout* m_row;
  QWidget* m_content = nullptr;
  Spinner* m_spinner;
  GlyphView* m_chevron;
  QGraphicsOpacityEffect* m_dim;
  bool m_enabled = true;
  bool m_loading = false;
  bool m_chevronShown = true;
};

// A wrapping line in the loss colour, or in amber while *warning is true (the money may have
// moved: not a refusal).
TextLabel* fundingErrorLine(const QString& name, QWidget* parent, const bool* warning = nullptr);

// One option of a picker dialog: a pressable row with the soft highlight under the pointer.
class FundingOption : public Pressable {
  Q_OBJECT
 public:
  explicit FundingOption(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A dialog card titled `title` with the options in order; answers the chosen option's index.
QCoro::Task<std::optional<int>> fundingPickOption(QWidget* context, const QString& name, const QString& title,
                                                  QList<FundingOption*> options);

// The placeholder: faded text on one line, cut with an ellipsis.
TextLabel* fundingPlaceholder(const QString& text, QWidget* parent = nullptr);
// The asset's round icon (its image, else its first letter on the accent circle).
QWidget* fundingAssetIcon(const DepositAsset& asset, double size, QWidget* parent = nullptr);
// A dot and a name in semi-bold, for a chosen network.
QWidget* fundingNetworkContent(const QString& name, bool enabled, QWidget* parent = nullptr);

// The "Select network" dialog: one option per network in reply order, its dot by the deposit or
// withdrawal flag and its side text ("min 1.0" or "fee 0.3"). Every option can be chosen.
enum class FundingUse { Deposit, Withdraw };
QCoro::Task<std::optional<int>> fundingPickNetwork(QWidget* context, QList<DepositNetwork> networks, FundingUse use);

// The confirmation of a withdrawal: an optional sentence, label/value rows, an optional "To: "
// line in a faded monospace face, an optional warning box in the loss colour, "Cancel" and the
// action in the loss colour. True only for the action; dismissing answers false.
struct FundingConfirm {
  QString title;
  QString sentence;
  QList<QPair<QString, QString>> rows;
  QString to;
  QString warning;
  QString action;
};
QCoro::Task<bool> fundingConfirm(QWidget* context, FundingConfirm confirm);

// A card title row: a tinted tile with an icon, a bold title over a faded subtitle.
QHBoxLayout* fundingTitleRow(char16_t icon, QColor tint, const QString& title, const QString& subtitle,
                             QWidget* parent);

// The asset and network selection the deposit and crypto withdrawal cards share: the asset list
// (loaded once), the chosen asset, its networks and the chosen network, the selector row (side by
// side from a content width of 460) and the error text under it. A networks reply for an asset
// that is no longer the chosen one is dropped, so one asset's networks never appear (or get sent)
// under another.
class FundingSelectorCard : public SurfaceCard {
  Q_OBJECT
 public:
  static constexpr int kSideBySideWidth = 460;

  QString connectionId() const { return m_connectionId; }
  // The assets to pick from once their read has answered (none after it failed).
  std::optional<JsonRead::Rows<DepositAsset>> assetList() const;
  const std::optional<DepositAsset>& selectedAsset() const { return m_asset; }
  std::optional<DepositAddressInfo> addressInfo() const;
  std::optional<int> selectedIndex() const { return m_index; }
  bool isLoadingNetworks() const { return m_asset && m_networks.isLoading(); }
  const std::optional<QString>& errorText() const { return m_error; }
  bool errorIsWarning() const { return m_errorWarning; }
  std::optional<DepositNetwork> _selectedNetwork() const { return fundingSelectedNetwork(addressInfo(), m_index); }
  bool selectorsSideBySide() const;
  FundingSelectField* assetField() const { return m_assetField; }
  FundingSelectField* networkField() const { return m_networkField; }

  QCoro::Task<> _loadAssets();
  QCoro::Task<> _selectAsset(DepositAsset asset);
  QCoro::Task<> _openAssetPicker();
  QCoro::Task<> _openNetworkPicker();
  void selectNetwork(int index);

 protected:
  FundingSelectorCard(QString connectionId, FundingUse use, QWidget* parent);
  QVBoxLayout* column() const { return m_column; }
  // A warning (the money may have moved) is drawn in amber rather than as a refusal.
  void setError(std::optional<QString> error, bool warning = false);
  // The same for the card's own write (its checks, its refusal, its "may have"): said on the line
  // made by writeErrorLine, under the control that sends it, so that control never moves.
  void setWriteError(std::optional<QString> error, bool warning = false);
  TextLabel* writeErrorLine(const QString& name, QWidget* parent);
  // Redraws the selectors and the error; cards add their own part.
  virtual void render();
  void resizeEvent(QResizeEvent* e) override;

 private:
  void placeSelectors();

  QString m_connectionId;
  FundingUse m_use;
  LoadState<JsonRead::Rows<DepositAsset>> m_assets;
  std::optional<DepositAsset> m_asset;
  // The chosen asset's networks, read afresh for each choice: an answer for an asset no longer
  // chosen is not current.
  LoadState<DepositAddressInfo> m_networks;
  std::optional<int> m_index;
  // The line under the selectors: a read's failure, or the card's own word on its write.
  std::optional<QString> m_error;
  bool m_errorWarning = false;
  bool m_errorFromWrite = false;

  QVBoxLayout* m_column;
  QBoxLayout* m_selectorRow;
  FundingSelectField* m_assetField;
  FundingSelectField* m_networkField;
  TextLabel* m_errorLabel;
  TextLabel* m_writeErrorLabel = nullptr;
  LoadViews::LeftOutLine m_assetsLeftOut;  // the assets the list could not read
};
