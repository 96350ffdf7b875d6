#include "widgets/trading/tp_sl_editor.h"

QCoro::Task<bool> showTpSlEditor(QWidget*, const QString&, const ExchangePosition&) { co_return false; }
