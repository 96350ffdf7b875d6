#pragma once
#include <QCoro/QCoroTask>
#include <QImage>
#include <optional>

#include "services/exchange_service.h"
#include "services/signal_service.h"
#include "ui/load_state.h"
#include "widgets/common/load_views.h"
#include "widgets/common/surface_card.h"

class ClosesSent;

class Button;
class QVBoxLayout;
class Slider;
class Spinner;
class TextField;
class TextLabel;
class WriteFlow;

// The chart the back end drew for a signal, fitted into a rounded 45:26 frame: the card surface
// with a spinner while it loads, and an empty frame when it cannot be loaded.
class SignalChartFrame : public QWidget {
  Q_OBJECT
 public:
  explicit SignalChartFrame(QString url, QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w * 26 / 45; }
  QSize sizeHint() const override { return {450, 260}; }
  bool isLoading() const { return m_image.isLoading(); }
  // The chart; a null image while it loads and when it could not be loaded.
  QImage image() const { return m_image.value() ? *m_image.value() : QImage(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> load();
  QString m_url;
  LoadState<QImage> m_image;
  Spinner* m_spinner;
};

// One signal in full: its levels and chart, the paper position it opened (which can be closed
// here), its reasons, and the size of a trade on it for a balance and a risk.
class SignalDetailSheet : public SurfaceCard {
  Q_OBJECT
 public:
  explicit SignalDetailSheet(TradeSignal signal, QWidget* parent = nullptr);

  // Opens the sheet from the bottom of the window; completes when it is closed.
  static QCoro::Task<> show(QWidget* context, TradeSignal signal);

  const TradeSignal& signal() const { return m_signal; }

  // The risk as its label shows it: one decimal, halves rounded up ("0.3%" for 0.25).
  static QString riskLabel(double riskPercent);
  // The risk slider's steps: 0.25 to 5 in steps of 0.25.
  static double riskAt(int step) { return 0.25 * (step + 1); }

  TextField* balanceField() const { return m_balance; }
  Slider* riskSlider() const { return m_risk; }
  double riskPercent() const { return riskAt(m_riskStep); }
  // The figures shown: the last answer's, kept while a new one is asked for.
  const SignalSizing* sizing() const { return m_sizing.lastValue(); }
  bool sizingBusy() const { return m_sizing.isLoading(); }
  // What is said in place of the figures: a balance to enter, or why they could not be had.
  std::optional<QString> sizingMessage() const;
  const std::optional<SignalPositionLink>& link() const { return mine().link; }
  const std::optional<ExchangePosition>& position() const { return mine().position; }
  bool positionLoaded() const { return !m_mine.isLoading(); }
  bool closing() const;
  // Whether "Close position" can be pressed now.
  bool canClose() const;
  // What the position's card says about its last close.
  std::optional<QString> closeMessage() const;

  void _recalculate();
  QCoro::Task<> _loadPosition();
  QCoro::Task<> _closePosition();
  // Reads the positions again where the reads after a close failed.
  QCoro::Task<> _checkAgain();
  // A second close while a read still lists the position after the first, once the user confirms.
  QCoro::Task<> _closeAgain();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  // The paper position this signal opened, where it is still open.
  struct Mine {
    std::optional<SignalPositionLink> link;
    std::optional<ExchangePosition> position;
    bool positionsRead = true;  // false: the link's account's positions could not be read
  };
  const Mine& mine() const;
  // What the close left of the position.
  void setPosition(std::optional<ExchangePosition> position);
  QCoro::Task<> size(int request, double balance);
  // The link's position among the open positions of its account; nothing when it is not open or
  // the positions cannot be read.
  static QCoro::Task<std::optional<ExchangePosition>> _findPosition(SignalPositionLink link);
  // A close of position was accepted or lost and is held: reads the positions until they tell what
  // it left, and shows that.
  // holdSheet: the sheet stays open until the reads tell (a close's own outcome); Check again is
  // only a read, which never holds what shows it.
  QCoro::Task<> settleClose(SignalPositionLink link, ExchangePosition position, bool holdSheet = true);
  QCoro::Task<> sendClose(bool again);
  void renderSizing();
  void renderPosition();
  QWidget* levels();

  TradeSignal m_signal;
  int m_leverage = 1;
  int m_riskStep = 3;  // 1.0 %
  // Every attempt outdates the answer in flight: only the latest one may speak. A failure or a
  // balance refused before asking forgets the figures, which were for other inputs.
  LoadState<SignalSizing> m_sizing;
  LoadState<Mine> m_mine;
  // The position's close: the sheet stays until it has its outcome, read back positions included.
  // An accepted close holds the button until the positions read after it tell what it left.
  ClosesSent* m_closes = nullptr;
  bool m_settling = false;  // an accepted close waits for the reads that tell what it left
  bool m_started = false;

  TextField* m_balance = nullptr;
  Slider* m_risk = nullptr;
  TextLabel* m_riskText = nullptr;
  Button* m_sizeIt = nullptr;
  QVBoxLayout* m_sizingBody = nullptr;
  QVBoxLayout* m_positionSlot = nullptr;
  // The position's card, built when a position first shows and updated in place after.
  QWidget* m_positionCard = nullptr;
  TextLabel* m_positionEntry = nullptr;
  TextLabel* m_positionSize = nullptr;
  TextLabel* m_positionPnl = nullptr;
  Button* m_checkAgain = nullptr;
  Button* m_closeAgain = nullptr;
  TextLabel* m_closeMessageText = nullptr;
  Button* m_closeButton = nullptr;
  // In the position's place while its account's positions cannot be read, with Retry (Check again
  // where a close of it is held).
  LoadViews::StaleLine m_positionUnread{};
};
