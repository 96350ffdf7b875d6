#pragma once
#include <QString>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "widgets/common/surface_card.h"

class Button;
class ElidedLabel;
class TextField;
class WriteFlow;

// Opens the take-profit and stop-loss editor of one open futures position over a dark barrier.
// Answers true once the back end has taken the prices, false when the dialog was closed any other
// way (Cancel, a click outside it, Esc).
QCoro::Task<bool> showTpSlEditor(QWidget* context, const QString& connectionId, const ExchangePosition& position);

// The editor's dialog: two price fields checked against the position's price and side, then sent
// with ExchangeService::setPositionTpSl. One save at a time.
class TpSlEditor : public SurfaceCard {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 380;
  static constexpr double kBarrierAlpha = 0.55;

  TpSlEditor(QString connectionId, ExchangePosition position, QWidget* parent = nullptr);

  // A price as the fields show it: 2 decimals from 1000 up, 4 from 1 up, else 6, trailing zeros
  // kept (12.5 gives "12.5000").
  static QString _trim(double price);
  // A field's first text: the trimmed price when it is set (above 0), else empty.
  static QString _init(double price);
  // What the targets are checked against: the mark price when there is one, else the entry; 0 when
  // neither was read, and then nothing is checked against it.
  static double _ref(const ExchangePosition& position);
  // A field's number, its thousands separators gone ("70,000"): none for an empty field or text
  // that is not one number ("1.2.3", "1,5").
  static std::optional<double> _parse(const QString& text);
  // Why a field's text that is not empty is yet no price (`_parse` gives none): a "," that
  // separates no thousands, or text that is no number ("1.2.3", "."). Nothing for a price or an
  // empty field.
  static std::optional<QString> _unreadable(const QString& text, bool takeProfit);
  // The first rule the prices break, or nothing when they may be sent.
  static std::optional<QString> _validate(const ExchangePosition& position, std::optional<double> tp,
                                          std::optional<double> sl);
  // Whether a price read back is the one sent, for a market that keeps prices to `decimals`: the
  // exchange puts a price on its tick, rounding it up, down or to the nearest.
  static bool samePrice(double read, double sent, int decimals);
  // Set once a save may have landed without the editor knowing: closed any way after that, the
  // position is read again (showTpSlEditor answers true).
  std::shared_ptr<const bool> mayHaveChanged() const { return m_mayHaveChanged; }

  QString errorText() const { return m_error.value_or(QString()); }
  bool isBusy() const;
  TextField* tpField() const { return m_tp; }
  TextField* slField() const { return m_sl; }
  Button* saveButton() const { return m_save; }
  Button* cancelButton() const { return m_cancel; }

  QSize sizeHint() const override;

 private:
  void _save();
  // The form's checks on what the fields hold: the prices to send, or nothing with the refusal shown.
  std::optional<std::pair<std::optional<double>, std::optional<double>>> checked();
  QCoro::Task<> doSave(std::optional<double> tp, std::optional<double> sl);
  // Whether the position read back carries these prices (after a lost answer); nothing when the
  // read failed.
  static QCoro::Task<std::optional<bool>> _landed(QString connectionId, ExchangePosition position,
                                                  std::optional<double> tp, std::optional<double> sl);
  void render();
  TextField* _field(const QString& caption, QColor color, double price);

  QString m_connectionId;
  ExchangePosition m_position;
  // The save's item: a save held with its outcome unknown holds this position's editor only.
  QString writeItem() const { return m_connectionId + '/' + m_position.identity(); }
  WriteFlow* m_writes = nullptr;
  std::optional<QString> m_error;
  TextField* m_tp = nullptr;
  TextField* m_sl = nullptr;
  ElidedLabel* m_errorLabel = nullptr;
  Button* m_cancel = nullptr;
  Button* m_save = nullptr;
  std::shared_ptr<bool> m_mayHaveChanged = std::make_shared<bool>(false);
};
