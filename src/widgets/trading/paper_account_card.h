#pragma once
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/load_views.h"
#include "widgets/common/surface_card.h"
#include "widgets/trading/paper_account_state.h"
#include "widgets/common/dialog_controls.h"

class Button;
class ElidedLabel;
class QGridLayout;
class QWidget;
class TextLabel;
class WriteFlow;

// The paper (practice) account on the overview: equity, total P&L, return and fees, how often it
// was reset, and the reset behind a confirmation. After a reset it reloads its own figures and
// then calls onChanged, so the host reloads the account.
// The overview keeps it while another section shows; shown again, it reads its figures again
// quietly, since trades made there change them.
class PaperAccountCard : public SurfaceCard, public QuietRefresh {
  Q_OBJECT
 public:
  PaperAccountCard(const ExchangeConnection& connection, std::function<void()> onChanged, QWidget* parent = nullptr);
  // The figures read again, the old ones on screen meanwhile.
  void refreshQuietly() override;

  // The account counts as in gain at a total P&L of 0 or more (also -0).
  // A total the answer lacked is drawn in the gain's colour beside its dash.
  static bool isGain(std::optional<double> totalPnl) { return totalPnl.value_or(0) >= 0; }
  // "+$12.00" for a gain, "-$250.50" otherwise; "—" without the figure.
  static QString signedPnl(std::optional<double> totalPnl);
  // "+1.25%" for a gain; otherwise the percentage with its own sign; "—" without the percentage.
  static QString returnText(std::optional<double> totalPnl, std::optional<double> percent);
  // Under Total P&L: what it counts, so that it is not read as the closed trades' profit.
  static QString pnlNote(std::optional<double> startingUsd);
  // "reset 2×"; empty for a count of 0.
  static QString resetCountText(qint64 count);
  static inline const QString kLoadFailed = QStringLiteral("Could not load your paper account.");
  static inline const QString kStale =
      QStringLiteral("The paper account's figures could not be refreshed. These are from before.");

  bool isLoading() const { return m_paper.isLoading(); }
  bool isBusy() const;
  std::optional<PaperStats> stats() const { return m_paper.stats(); }
  std::optional<QString> error() const { return m_error; }

 private:
  void _load();
  QCoro::Task<bool> doLoad();
  void _confirmReset();
  QCoro::Task<> doReset();
  void render();
  QWidget* _statsGrid();

  std::function<void()> m_onChanged;
  PaperAccountState m_paper;
  WriteFlow* m_writes = nullptr;
  // From the press through the confirmation to the figures read after the answer: a second press
  // does nothing, and from the confirmation on the button shows the reset still running.
  enum class ResetStep { Idle, Asking, Sent };
  ResetStep m_reset = ResetStep::Idle;
  std::optional<QString> m_error;

  TextLabel* m_resetCount;
  Button* m_resetButton;
  LoadPane* m_pane;  // the figures' grid, or the spinner, or the failure with Retry
  QWidget* m_stale;  // over figures a refresh could not read again, with Retry
  TextLabel* m_pnlNote = nullptr;  // what Total P&L counts
  TextLabel* m_values[4];
  ElidedLabel* m_errorLabel;
};

// The confirmation before a reset, with the figures it will clear when they are known. Answers
// true for Reset, false for Cancel, nothing when dismissed.
class _ResetConfirmDialog : public DialogCard {
  Q_OBJECT
 public:
  explicit _ResetConfirmDialog(std::optional<PaperStats> stats, QWidget* parent = nullptr);
  static QString explanation(const std::optional<PaperStats>& stats);
};
