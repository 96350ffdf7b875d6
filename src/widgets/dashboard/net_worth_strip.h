#pragma once
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/net_worth_service.h"

class TextLabel;
class WrapRow;
class QStackedLayout;

// The "TOTAL NET WORTH" band over the dashboard: the combined figure and one chip per part
// (the wallets, then each exchange account worth more than 0). It loads when made and on its
// refresh button, and redraws in a new display currency without loading again.
class NetWorthStrip : public QWidget {
  Q_OBJECT
 public:
  explicit NetWorthStrip(QWidget* parent = nullptr);

  const std::optional<NetWorth>& worth() const { return _worth; }
  bool loading() const { return _loading; }
  QString valueText() const;
  // The chips as "name|amount".
  QStringList chipTexts() const;
  // The parts that get a chip, in order.
  static QList<NetWorth::Part> chipParts(const NetWorth& worth);

  QCoro::Task<> _load();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void render();

  std::optional<NetWorth> _worth;
  bool _loading = true;
  QWidget* m_placeholder;
  TextLabel* m_value;
  WrapRow* m_chips;
};
