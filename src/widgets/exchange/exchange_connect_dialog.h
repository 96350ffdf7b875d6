#pragma once
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "ui/load_state.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/load_views.h"

class Button;
class Chip;
class LoadPane;
class TintBox;
class QVBoxLayout;
class TextField;
class TextLabel;
class WriteFlow;
class ExchangeManageRow;

// Connects a live exchange account: an exchange from the service's catalogue (never the paper
// entry), its API key, an optional secret and an optional label. Answers true once connected,
// nothing when closed. The key and the secret are masked, never logged or shown in a message,
// and the fields are emptied when the dialog goes.
class ExchangeConnectDialog : public DialogCard {
  Q_OBJECT
 public:
  explicit ExchangeConnectDialog(QWidget* parent = nullptr);
  ~ExchangeConnectDialog() override;

  static QCoro::Task<std::optional<bool>> show(QWidget* context);

  bool isLoading() const { return m_catalogue.isLoading(); }
  bool isBusy() const;
  std::optional<QString> error() const { return m_error; }
  std::optional<QString> selected() const { return m_selected; }
  JsonRead::Rows<ExchangeInfo> catalogue() const {
    return m_catalogue.lastValue() ? *m_catalogue.lastValue() : JsonRead::Rows<ExchangeInfo>();
  }

 private:
  void _loadExchanges();
  QCoro::Task<> doLoadExchanges();
  void _submit();
  QCoro::Task<> doSubmit(QString key, QString secret, QString slug, QString label);
  void render();
  void renderPicker();
  void wipe();
  // A caption over a field, added to the column; masked names what a masked field hides (its eye
  // says so), empty for a plain field.
  TextField* _inputField(const QString& caption, const QString& hint, const QString& name, const QString& masked = {});

  ExchangeService m_service;
  // The live exchanges, the paper entry left out, with those that could not be read counted.
  LoadState<JsonRead::Rows<ExchangeInfo>> m_catalogue;
  std::optional<QString> m_selected;
  WriteFlow* m_writes = nullptr;
  std::optional<QString> m_error;

  TintBox* m_errorBox;
  QWidget* m_errorGap;
  LoadPane* m_picker;
  TextLabel* m_emptyNote;
  LoadViews::LeftOutLine m_leftOut;
  WrapRow* m_chips;
  TextField* m_label;
  TextField* m_key;
  TextField* m_secret;
  Button* m_connect;
};

// Lists the user's connections and removes any but the paper account, at once, without a
// confirmation. The close icon answers whether anything was removed; a dismissal answers nothing.
class ExchangeManageDialog : public DialogCard {
  Q_OBJECT
 public:
  // connections may count accounts left out: the dialog says how many it cannot list.
  explicit ExchangeManageDialog(JsonRead::Rows<ExchangeConnection> connections, QWidget* parent = nullptr);

  static QCoro::Task<std::optional<bool>> show(QWidget* context, JsonRead::Rows<ExchangeConnection> connections);

  // "Simulated funds · no API key" for the paper account, else the exchange and the key's hint.
  static QString subtitle(const ExchangeConnection& connection);
  // The label, or the exchange's name when there is none.
  static QString title(const ExchangeConnection& connection);

  // A removal whose answer was lost, with the list unreadable after it.
  static inline const QString kMayHaveRemoved =
      QStringLiteral("The account may have been removed. Check your connections before trying again.");

  const QList<ExchangeConnection>& _connections() const { return m_connections; }
  // Whether the connection is gone from the list read again; nothing when it cannot be read, or
  // does not list it with accounts left out (it may be among them).
  static QCoro::Task<std::optional<bool>> _gone(QString id);
  bool changed() const { return m_changed; }
  std::optional<QString> error() const { return m_error; }

 Q_SIGNALS:
  // A connection is gone from the back end: a host that lists connections reloads them however
  // the dialog then closes (a dismissal answers nothing, yet the removal happened).
  void removed(const QString& id);

 private:
  void _delete(const QString& id);
  QCoro::Task<> doDelete(QString id);
  void render();

  JsonRead::Rows<ExchangeConnection> m_connections;
  // Removals on their way, one per row: a second tap on the same row sends nothing.
  WriteFlow* m_writes = nullptr;
  bool m_changed = false;
  std::optional<QString> m_error;

  TextLabel* m_errorLabel;
  LoadViews::LeftOutLine m_leftOut;
  QVBoxLayout* m_rows;
  // One row per connection, changed in place: a removal keeps the other rows, and the focus.
  KeyedRows<ExchangeManageRow> m_rowsByConnection;
  TextLabel* m_none = nullptr;  // "No connections left", once none is
};
