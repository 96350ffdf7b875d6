#pragma once
#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/wallet_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/dashboard/money_texts.h"
#include "widgets/common/surface_card.h"

class QFont;

class QBoxLayout;
class QVBoxLayout;
class TextLabel;

// The ring of the allocation card: slices of the given sweeps (radians) from twelve o'clock,
// clockwise, 0.05 apart, over a faint track.
struct _DonutPainter {
  QList<double> sweeps;
  QList<QColor> colors;
  QColor track;
  void paint(QPainter& p, const QSizeF& size) const;
};

// The "Allocation" card: how the value of the on-chain wallets splits across assets, as a ring
// with the total in its middle and one legend row per asset. Loads when made and on refresh.
class AllocationChart : public SurfaceCard, public QuietRefresh {
  Q_OBJECT
 public:
  using Loader = std::function<QCoro::Task<WalletResult<WalletAllocation>>()>;
  explicit AllocationChart(QWidget* parent = nullptr, Loader loader = {});

  // The allocation shown: the last one read, null while none has been.
  const WalletAllocation* allocation() const { return m_state.lastValue(); }
  // What the body shows: "loading", "error", "chart", "dust" or "empty".
  QString bodyKind() const;
  QString _subtitle() const;

  // `quiet` (shown again) keeps the allocation shown when the read fails.
  QCoro::Task<> _load(bool quiet = false);
  // Not over a read still out: it answers for what is shown, and outdating it would hide a back end
  // that hangs.
  void refreshQuietly() override {
    if (!m_state.isReading()) _load(true);
  }
  static QList<double> _sweeps(const QList<AllocationSegment>& segments);
  static QColor _colorFor(const AllocationSegment& segment, int position);
  // The line under the list for segments that came without their share (empty: none did).
  static QString unsharedNote(const QList<AllocationSegment>& segments);
  static QString _pct(double percent);
  // Where the total is drawn in the ring's middle (on its 130 px canvas), and the font it takes:
  // shrunk, and at the smallest size cut, so that it stays clear of the ring.
  static QRectF _centreAmountRect(const QString& amount, QFont* font = nullptr);
  static QString dustLine(qint64 count);
  static QString onlyDustMessage(qint64 count);
  // The ring stands beside the legend from a body width of 340, above it when narrower.
  static bool ringBeside(int bodyWidth);
  bool ringShownBeside() const;
  // The widgets of the body now (the body is rebuilt after a load, not on a currency change).
  QWidget* bodyWidget() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render();
  void applyFrame();
  QPointer<QWidget> m_host;

  Loader m_loader;
  LoadState<WalletAllocation> m_state;
  QWidget* m_staleLine;
  TextLabel* m_subtitle;
  QWidget* m_bodyHost;
  QVBoxLayout* m_body;
  QPointer<QBoxLayout> m_frame;
  QPointer<QWidget> m_ring;
  MoneyTexts m_money;  // the legend's values
};
