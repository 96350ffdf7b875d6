#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QApplication>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTest>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "dev_fixture.h"
#include "fixture.h"
#include "services/api_call.h"
#include "services/auth_service.h"
#include "services/exchange_service.h"
#include "services/request_cache.h"
#include "test_main.h"
#include "signed_in_window.h"
#include "ui/anim.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "widgets/exchange/exchange_connect_dialog.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/toast.h"

namespace {

const QString kConnectApi = "/api/3006/exchange";

void connectClick(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A signed-in demo user with a window for the dialogs and their toasts.
struct ConnectBench : SignedInWindow {
  ConnectBench() : SignedInWindow(1100, 800) {}
  // The suite's next classes start signed out.
  ~ConnectBench() { QCoro::waitFor(AuthService::logout()); }
  QWidget* top() const { return window.overlays->topContent(); }
  int requests(const QString& method, const QString& path) {
    int n = 0;
    for (const DevRequest& r : dev.server().requests()) n += r.method == method && r.path == path;
    return n;
  }
};

}  // namespace

// The connect dialog: its catalogue, its checks and refusals, and the masked key and secret.
class TestExchangeConnectDialog : public QObject {
  Q_OBJECT

  std::unique_ptr<ConnectBench> m_bench;
  std::shared_ptr<TestAwait::Outcome<std::optional<bool>>> m_result;

  ExchangeConnectDialog* open() {
    m_result = TestAwait::start(ExchangeConnectDialog::show(&m_bench->window.root));
    return qobject_cast<ExchangeConnectDialog*>(m_bench->top());
  }
  static TextField* field(QWidget* d, const char* name) { return child<TextField>(d, name); }

 private Q_SLOTS:
  void init() { m_bench = std::make_unique<ConnectBench>(); }
  void cleanup() {
    m_bench->window.overlays->closeAll();
    m_bench.reset();
  }

  // The first exchange that is not the paper entry is chosen without a tap; the paper entry has
  // no chip.
  void firstExchangeChosen() {
    auto* d = open();
    QVERIFY(d);
    QTRY_VERIFY(!d->isLoading());
    QCOMPARE(d->selected(), std::optional<QString>("kavosh"));
    QVERIFY(!d->findChild<Chip*>("exchangeConnectChip_paper"));
    QVERIFY(child<Chip>(d, "exchangeConnectChip_kavosh")->isSelected());
    connectClick(child(d, "exchangeConnectChip_norvex"));
    QCOMPARE(d->selected(), std::optional<QString>("norvex"));
    QVERIFY(!child<Chip>(d, "exchangeConnectChip_kavosh")->isSelected());
    QVERIFY(child<Button>(d, "exchangeConnectSubmit")->isEnabled());
  }

  // Once the catalogue shows, the chips row is as tall as its chips at the dialog's own width and
  // the label's caption follows right under it: the pane that held the spinner keeps no room of
  // the failure view it never showed.
  void chipsRowFitsItsChips() {
    auto* d = open();
    QTRY_VERIFY(!d->isLoading());
    auto* chips = child<QWidget>(d, "exchangeConnectChips");
    QVERIFY(chips->isVisible());
    QCOMPARE(d->width(), 420);
    int needed = 0;
    for (Chip* chip : chips->findChildren<Chip*>()) {
      QVERIFY(chips->rect().contains(chip->geometry()));
      needed = std::max(needed, chip->geometry().bottom() + 1);
    }
    QVERIFY(needed > 0);
    QTRY_COMPARE(chips->height(), needed);
    QLabel* caption = nullptr;
    for (QLabel* l : d->findChildren<QLabel*>())
      if (l->text() == "LABEL (OPTIONAL)") caption = l;
    QVERIFY(caption);
    const int chipsBottom = chips->mapTo(d, QPoint(0, chips->height())).y();
    QCOMPARE(caption->mapTo(d, QPoint(0, 0)).y(), chipsBottom + 18);
  }

  // The catalogue that arrives while the dialog is still animating in is shown.
  void catalogueDuringEntrance() {
    Anim::setEnabled(true);
    auto* d = open();
    QTRY_VERIFY(!d->isLoading());
    QTRY_VERIFY(!Anim::anyEndingRunning());  // the entrance has ended
    Anim::setEnabled(false);
    QVERIFY(d->selected().has_value());
    QVERIFY(child<Chip>(d, "exchangeConnectChip_kavosh")->isVisible());
  }

  void catalogueStates_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("error");  // empty: none
    QTest::newRow("only the paper entry") << 200 << QByteArray(R"({"data":[{"slug":"paper","name":"Paper"}]})")
                                          << false << "";
    QTest::newRow("refused") << 500 << QByteArray(R"({"message":"down"})") << false
                             << "Could not load the available exchanges.";
    QTest::newRow("no answer") << 0 << QByteArray() << true << "Connection error. Check your server.";
  }
  // Without a usable catalogue Connect stays off and Enter in the secret asks for an exchange. An
  // empty catalogue shows the empty note; one that could not be read shows its text and Retry,
  // never the empty note, and Retry reads it again.
  void catalogueStates() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    QFETCH(QString, error);
    m_bench->dev->scriptFault("GET", kConnectApi + "/exchanges", DevFault{.status = status, .body = body, .times = drop ? -1 : 1, .drop = drop});
    auto* d = open();
    QTRY_VERIFY(!d->isLoading());
    auto* failure = child<QLabel>(d, "exchangeConnectCatalogueError");
    QCOMPARE(failure->isVisibleTo(d), !error.isEmpty());
    if (!error.isEmpty()) QCOMPARE(failure->text(), error);
    QCOMPARE(child<QWidget>(d, "exchangeConnectEmpty")->isVisibleTo(d), error.isEmpty());
    QVERIFY(!d->error());
    QVERIFY(!d->selected());
    QVERIFY(!child<Button>(d, "exchangeConnectSubmit")->isEnabled());
    auto* secret = field(d, "exchangeConnectSecret")->edit();
    secret->setFocus();
    QTest::keyClick(secret, Qt::Key_Return);
    QCOMPARE(d->error(), std::optional<QString>("Please select an exchange."));
    if (error.isEmpty()) return;
    m_bench->dev->clearFaults();
    connectClick(child(d, "exchangeConnectCatalogueRetry"));
    QTRY_COMPARE(d->selected(), std::optional<QString>("kavosh"));
    QVERIFY(!failure->isVisibleTo(d));
    QVERIFY(!d->error());
    QVERIFY(child<Chip>(d, "exchangeConnectChip_kavosh")->isVisibleTo(d));
  }

  // An exchange the catalogue cannot read (no slug, a name of another kind, not a record) is left out
  // and counted: the others are offered and a line says how many could not be read.
  void anExchangeThatCannotBeReadIsLeftOutAndCounted_data() {
    QTest::addColumn<QString>("member");    // empty: the whole row
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    QTest::newRow("no slug") << "slug" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("name a number") << "name" << QJsonValue(5);
    QTest::newRow("capabilities a list") << "capabilities" << QJsonValue(QJsonArray{});
    QTest::newRow("not a record") << "" << QJsonValue(3);
  }
  void anExchangeThatCannotBeReadIsLeftOutAndCounted() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    m_bench->dev->changeRow({kConnectApi + "/exchanges", "slug", "kavosh", member, value});
    auto* d = open();
    QTRY_VERIFY(!d->isLoading());
    QVERIFY(!d->findChild<QWidget*>("exchangeConnectCatalogueError") ||
            !child(d, "exchangeConnectCatalogueError")->isVisibleTo(d));
    QVERIFY(!d->findChild<Chip*>("exchangeConnectChip_kavosh"));
    QVERIFY(child<Chip>(d, "exchangeConnectChip_norvex")->isVisibleTo(d));
    QCOMPARE(d->selected(), std::optional<QString>("bitunix"));
    QVERIFY(child(d, "exchangeConnectCatalogueLeftOut")->isVisibleTo(d));
    QCOMPARE(child<TextLabel>(d, "exchangeConnectCatalogueLeftOutText")->text(),
             QString("1 exchange could not be read."));
    QVERIFY(!child(d, "exchangeConnectEmpty")->isVisibleTo(d));
  }

  // Blank key: refused before sending; a blank secret and label are left out of the request;
  // Enter in the secret submits, once, and the dialog answers true.
  void submitChecksAndSends() {
    auto* d = open();
    QTRY_VERIFY(!d->isLoading());
    field(d, "exchangeConnectKey")->setText("    ");
    connectClick(child(d, "exchangeConnectSubmit"));
    QCOMPARE(d->error(), std::optional<QString>("Please enter the API key."));
    QCOMPARE(m_bench->requests("POST", kConnectApi + "/connections"), 0);

    // Held until the further presses have been made.
    m_bench->dev->scriptFault("POST", kConnectApi + "/connections", DevFault{.gated = true});
    field(d, "exchangeConnectKey")->setText("  kv-new-key-1234 ");
    field(d, "exchangeConnectSecret")->setText("   ");
    field(d, "exchangeConnectLabel")->setText("   ");
    auto* secret = field(d, "exchangeConnectSecret")->edit();
    secret->setFocus();
    QTest::keyClick(secret, Qt::Key_Return);
    QVERIFY(d->isBusy());
    QCOMPARE(d->error(), std::nullopt);
    QTRY_COMPARE(m_bench->dev->heldAt("POST", kConnectApi + "/connections"), 1);
    QTest::keyClick(secret, Qt::Key_Return);
    connectClick(child(d, "exchangeConnectSubmit"));
    QVERIFY(d->isBusy());
    QCOMPARE(m_bench->dev->release("POST", kConnectApi + "/connections"), 1);
    QTRY_VERIFY(m_result->done);
    QCOMPARE(m_result->value, std::optional<std::optional<bool>>(true));
    QCOMPARE(m_bench->requests("POST", kConnectApi + "/connections"), 1);
    QCOMPARE(m_bench->dev->lastRequest(kConnectApi + "/connections").body,
             QByteArray(R"({"exchange":"kavosh","apiKey":"kv-new-key-1234"})"));
    QCOMPARE(AppToast::currentText(), QString("Exchange connected"));
  }

  // A refusal keeps the dialog open with every field as typed, and no message carries the key.
  void refusalKeepsFields() {
    auto* d = open();
    QTRY_VERIFY(!d->isLoading());
    field(d, "exchangeConnectLabel")->setText("Mine");
    field(d, "exchangeConnectKey")->setText("short");
    field(d, "exchangeConnectSecret")->setText("s3cret-value");
    connectClick(child(d, "exchangeConnectSubmit"));
    QTRY_VERIFY(d->error().has_value());
    QVERIFY(!d->isBusy());
    QCOMPARE(m_bench->top(), static_cast<QWidget*>(d));
    QCOMPARE(field(d, "exchangeConnectLabel")->text(), QString("Mine"));
    QCOMPARE(field(d, "exchangeConnectKey")->text(), QString("short"));
    QCOMPARE(field(d, "exchangeConnectSecret")->text(), QString("s3cret-value"));
    QVERIFY(!d->error()->contains("short") && !d->error()->contains("s3cret"));
    QVERIFY(!AppToast::currentText().contains("short"));
    QVERIFY(!m_result->done);

    // A connect whose answer is lost may have made the connection: the dialog answers true, so the
    // host reads its sources again, and the user is told to look before connecting again.
    m_bench->dev->scriptFault("POST", kConnectApi + "/connections", DevFault{.status = 500, .times = -1, .drop = true});
    const int sends = m_bench->requests("POST", kConnectApi + "/connections");
    field(d, "exchangeConnectKey")->setText("long-enough-key");
    connectClick(child(d, "exchangeConnectSubmit"));
    QTRY_VERIFY(m_result->done);
    QCOMPARE(m_result->value, std::optional<std::optional<bool>>(true));
    QCOMPARE(AppToast::currentText(),
             QString("The exchange may have been connected. Check your connections before connecting it again."));
    QVERIFY(!AppToast::currentIsSuccess());
    QCOMPARE(m_bench->requests("POST", kConnectApi + "/connections"), sends + 1);
    m_bench->dev->clearFaults();
  }

  // Key and secret are masked with dots, each with its own show/hide toggle; closing releases them.
  void maskedAndWipedOnClose() {
    auto* d = open();
    QTRY_VERIFY(!d->isLoading());
    for (const char* name : {"exchangeConnectKey", "exchangeConnectSecret"}) {
      TextField* f = field(d, name);
      QVERIFY(f->isObscured());
      QVERIFY(f->edit()->styleSheet().contains("lineedit-password-character: 8226"));
      connectClick(f->eye());
      QCOMPARE(f->edit()->echoMode(), QLineEdit::Normal);
      connectClick(f->eye());
      QCOMPARE(f->edit()->echoMode(), QLineEdit::Password);
    }
    QCOMPARE(field(d, "exchangeConnectLabel")->edit()->echoMode(), QLineEdit::Normal);
    QPointer<QLineEdit> key = field(d, "exchangeConnectKey")->edit();
    QTest::keyClicks(key, "typed-key");
    connectClick(child(d, "exchangeConnectClose"));
    QTRY_VERIFY(m_result->done);
    QCOMPARE(m_result->value, std::optional<std::optional<bool>>(std::optional<bool>()));
    QTRY_VERIFY(!key);  // released with the dialog
  }
};

// The manage dialog: its rows, removal and what it answers.
class TestExchangeManageDialog : public QObject {
  Q_OBJECT

  std::unique_ptr<ConnectBench> m_bench;
  std::shared_ptr<TestAwait::Outcome<std::optional<bool>>> m_result;
  QList<ExchangeConnection> m_list;

  ExchangeManageDialog* open(JsonRead::Rows<ExchangeConnection> list) {
    m_result = TestAwait::start(ExchangeManageDialog::show(&m_bench->window.root, std::move(list)));
    return qobject_cast<ExchangeManageDialog*>(m_bench->top());
  }
  QWidget* row(QWidget* d, const ExchangeConnection& c) { return d->findChild<QWidget*>("exchangeManageRow_" + c.id); }

 private Q_SLOTS:
  void init() {
    m_bench = std::make_unique<ConnectBench>();
    ExchangeService service;
    m_list = *QCoro::waitFor(service.list());
    QCOMPARE(m_list.size(), 3);
  }
  void cleanup() {
    m_bench->window.overlays->closeAll();
    m_bench.reset();
  }

  void rowTexts() {
    ExchangeConnection unnamed;
    unnamed.id = "cx-x";
    unnamed.exchange = "kavosh";
    unnamed.exchangeName = "Kavosh";
    unnamed.apiKeyHint = "7Q2M";
    QCOMPARE(ExchangeManageDialog::title(unnamed), QString("Kavosh"));
    QCOMPARE(ExchangeManageDialog::subtitle(unnamed), QString::fromUtf8("Kavosh \u00B7 key \u2022\u2022\u2022" "7Q2M"));
    unnamed.label = "Main";
    QCOMPARE(ExchangeManageDialog::title(unnamed), QString("Main"));
    // The label is the user's own text as the server keeps it: an override in it cannot reorder the row.
    unnamed.label = QString("Ma") + QChar(0x202E) + "in";
    unnamed.apiKeyHint = QString("7Q") + QChar(0x202E) + "2M";
    QVERIFY(!ExchangeManageDialog::title(unnamed).contains(QChar(0x202E)));
    QVERIFY(!ExchangeManageDialog::subtitle(unnamed).contains(QChar(0x202E)));
    unnamed.label = "Main";
    unnamed.apiKeyHint = "7Q2M";

    auto* d = open(m_list);
    QVERIFY(d);
    for (const ExchangeConnection& c : m_list) {
      QWidget* r = row(d, c);
      QVERIFY(r);
      QCOMPARE(bool(r->findChild<QWidget*>("exchangeManageDelete")), !c.isPaper());
      if (c.isPaper())
        QCOMPARE(child<TextLabel>(r, "exchangeManageSubtitle")->text(),
                 QString::fromUtf8("Simulated funds \u00B7 no API key"));
    }
  }

  // A removal takes its row away at once; a refusal shows its text and keeps the row; the close
  // icon then answers true, and the caller's list is untouched.
  void removeAndRefuse() {
    const QList<ExchangeConnection> given = m_list;
    auto* d = open(given);
    const ExchangeConnection first = m_list[0], second = m_list[1];
    m_bench->dev->scriptFault("DELETE", kConnectApi + "/connections/" + second.id,
                              DevFault{.status = 400, .body = R"({"message":"Connection busy"})"});
    connectClick(row(d, second)->findChild<QWidget*>("exchangeManageDelete"));
    QTRY_COMPARE(d->error(), std::optional<QString>("Connection busy"));
    QVERIFY(row(d, second));
    QVERIFY(!d->changed());

    connectClick(row(d, first)->findChild<QWidget*>("exchangeManageDelete"));
    QTRY_COMPARE(d->_connections().size(), 2);
    QTRY_VERIFY(!row(d, first));
    QCOMPARE(AppToast::currentText(), QString("Connection removed"));
    QCOMPARE(d->error(), std::nullopt);
    QCOMPARE(given.size(), 3);
    connectClick(child(d, "exchangeManageClose"));
    QTRY_VERIFY(m_result->done);
    QCOMPARE(m_result->value, std::optional<std::optional<bool>>(true));
  }

  // Rows change in place: Delete pressed by keyboard keeps the other rows as they were, the focus
  // waits in the row being removed while the request runs (not on a control elsewhere), and once
  // it is gone the others still stand, the same rows.
  void rowsChangeInPlace() {
    QApplication::setActiveWindow(&m_bench->window.root);
    QVERIFY(QTest::qWaitForWindowActive(&m_bench->window.root));
    auto* d = open(m_list);
    QVERIFY(d);
    QList<ExchangeConnection> real;
    for (const ExchangeConnection& c : m_list)
      if (!c.isPaper()) real << c;
    QVERIFY(real.size() >= 2);
    QList<QPointer<QWidget>> before;
    for (const ExchangeConnection& c : m_list) before << row(d, c);
    const QString path = kConnectApi + "/connections/" + real[0].id;
    // Held until the row has looked at the focus and the rows while it is out.
    m_bench->dev->scriptFault("DELETE", path, DevFault{.gated = true});
    auto* remove = row(d, real[0])->findChild<QAbstractButton*>("exchangeManageDelete");
    remove->setFocus(Qt::TabFocusReason);
    QTest::keyClick(remove, Qt::Key_Space);
    QTRY_COMPARE(m_bench->dev->heldAt("DELETE", path), 1);
    QWidget* now = QApplication::focusWidget();
    QVERIFY2(now && (now == row(d, real[0]) || row(d, real[0])->isAncestorOf(now)),
             qPrintable(now ? now->objectName() : QString("nothing")));
    for (int i = 0; i < m_list.size(); ++i) QCOMPARE(row(d, m_list[i]), before[i].data());
    QCOMPARE(m_bench->dev->release("DELETE", path), 1);
    QTRY_VERIFY(!row(d, real[0]));
    for (int i = 0; i < m_list.size(); ++i)
      if (m_list[i].id != real[0].id) QCOMPARE(row(d, m_list[i]), before[i].data());
  }

  // A delete whose answer is lost and that the back end did not carry out: the list read again
  // still holds the connection, so the row stays with the failure; removing the last row leaves
  // the note.
  void lostAnswerAndLastRow() {
    const ExchangeConnection kept = m_list[1];
    auto* d = open({kept});
    const QString path = kConnectApi + "/connections/" + kept.id;
    m_bench->dev->scriptFault("DELETE", path, DevFault{.status = 500, .times = -1, .drop = true});
    connectClick(row(d, kept)->findChild<QWidget*>("exchangeManageDelete"));
    QTRY_COMPARE(d->error(), std::optional<QString>("Could not remove the connection."));
    QCOMPARE(m_bench->requests("DELETE", path), 1);
    QVERIFY(row(d, kept));
    QVERIFY(!d->changed());
    m_bench->dev->clearFaults();
    m_bench->window.overlays->closeAll();
    QTRY_VERIFY(m_result->done);

    const ExchangeConnection real = m_list[0];
    d = open({real});
    connectClick(row(d, real)->findChild<QWidget*>("exchangeManageDelete"));
    QTRY_VERIFY(d->findChild<QWidget*>("exchangeManageEmpty"));
    QCOMPARE(child<TextLabel>(d, "exchangeManageEmpty")->text(), QString("No connections left"));
    connectClick(child(d, "exchangeManageClose"));
    QTRY_VERIFY(m_result->done);
    QCOMPARE(m_result->value, std::optional<std::optional<bool>>(true));
  }

  // A delete whose answer is lost and whose re-read of the list fails as well: nothing says
  // whether the connection went, so the row stays and the text says it may have gone. Its delete
  // asks before it sends again, and works again once the user confirms.
  void lostAnswerAndFailedReRead_data() {
    QTest::addColumn<bool>("readDropped");  // the re-read gets no answer, else the back end refuses it
    QTest::newRow("re-read gets no answer") << true;
    QTest::newRow("re-read refused") << false;
  }
  void lostAnswerAndFailedReRead() {
    QFETCH(bool, readDropped);
    const ExchangeConnection kept = m_list[1];
    auto* d = open({kept});
    const QString path = kConnectApi + "/connections/" + kept.id;
    m_bench->dev->scriptFault("DELETE", path, DevFault{.status = 500, .drop = true});
    ExchangeService::invalidateList();
    m_bench->dev->scriptFault("GET", kConnectApi + "/connections",
                              readDropped ? DevFault{.status = 500, .drop = true} : DevFault{.status = 500, .body = R"({"message":"down"})"});
    // The second press below is one of its own, never the second of a double press.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    const auto restore = qScopeGuard([] { QGuiApplication::styleHints()->setMouseDoubleClickInterval(-1); });
    connectClick(row(d, kept)->findChild<QWidget*>("exchangeManageDelete"));
    QTRY_COMPARE(d->error(), std::optional<QString>(ExchangeManageDialog::kMayHaveRemoved));
    QVERIFY(row(d, kept));
    QVERIFY(!d->changed());
    connectClick(row(d, kept)->findChild<QWidget*>("exchangeManageDelete"));
    QWidget* asked = nullptr;
    QTRY_VERIFY((asked = m_bench->window.overlays->topContent()) && asked->objectName() == "sendAgainDialog");
    QCOMPARE(m_bench->requests("DELETE", path), 1);
    QTest::mouseClick(asked->findChild<QAbstractButton*>("sendAgainConfirm"), Qt::LeftButton);
    QTRY_COMPARE(m_bench->requests("DELETE", path), 2);
    QTRY_VERIFY(!row(d, kept));
    QVERIFY(d->changed());
  }

  // The read that settles a removal whose wait ended before its answer asks the back end: the list
  // kept from when the dialog opened still holds the connection and would say it was never removed.
  void removalSettledPastTheKeptList() {
    ExchangeConnection real;
    for (const ExchangeConnection& c : m_list)
      if (!c.isPaper()) real = c;
    QVERIFY(!real.id.isEmpty());
    // Removed on the back end, its answer never heard: the program still keeps the list from before.
    const auto removed = QCoro::waitFor(ApiCall::send(
        ApiRequest::send("DELETE", QUrl(ExchangeService::_baseUrl() + "/exchange/connections/" + real.id))));
    QVERIFY(removed && removed->status == 200);
    QCOMPARE(QCoro::waitFor(ExchangeManageDialog::_gone(real.id)), std::optional<bool>(true));
  }

  // A connection the list cannot read (no id, a name of another kind, not a record) is left out and
  // counted: the dialog lists the others and says how many it could not list, never "No connections
  // left".
  void aConnectionThatCannotBeReadIsLeftOutAndCounted_data() {
    QTest::addColumn<QString>("member");    // empty: the whole row
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    QTest::newRow("no id") << "id" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("label a number") << "label" << QJsonValue(5);
    QTest::newRow("not a record") << "" << QJsonValue("cx");
  }
  void aConnectionThatCannotBeReadIsLeftOutAndCounted() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    const ExchangeConnection unread = m_list[0];
    m_bench->dev->changeRow({kConnectApi + "/connections", "id", unread.id, member, value});
    ExchangeService::invalidateList();
    const auto read = QCoro::waitFor(ExchangeService().list());
    QVERIFY(read);
    QCOMPARE(read->size(), m_list.size() - 1);
    auto* d = open(*read);
    QVERIFY(!row(d, unread));
    for (qsizetype i = 1; i < m_list.size(); ++i) QVERIFY(row(d, m_list[i]));
    QTRY_VERIFY(child(d, "exchangeManageLeftOut")->isVisibleTo(d));
    QCOMPARE(child<TextLabel>(d, "exchangeManageLeftOutText")->text(), QString("1 connection could not be read."));
    // Its last listed row removed, the dialog still does not say none is left.
    for (qsizetype i = 1; i < m_list.size(); ++i)
      if (!m_list[i].isPaper()) connectClick(row(d, m_list[i])->findChild<QWidget*>("exchangeManageDelete"));
    QTRY_VERIFY(std::all_of(d->_connections().begin(), d->_connections().end(),
                            [](const ExchangeConnection& c) { return c.isPaper(); }));
    QVERIFY(!d->findChild<QWidget*>("exchangeManageEmpty"));
  }

  // A removal whose answer is lost, checked against a list that leaves a connection out: the one
  // removed may be that one, so the removal is not taken as done; the row stays and the text says it
  // may have gone.
  void aLostRemovalIsNotSettledByAListWithConnectionsLeftOut() {
    const ExchangeConnection kept = m_list[1];
    auto* d = open({kept});
    const QString path = kConnectApi + "/connections/" + kept.id;
    m_bench->dev->scriptFault("DELETE", path, DevFault{.status = 500, .drop = true});
    m_bench->dev->changeRow({kConnectApi + "/connections", "id", kept.id, "exchange", QJsonValue(7)});
    ExchangeService::invalidateList();
    connectClick(row(d, kept)->findChild<QWidget*>("exchangeManageDelete"));
    QTRY_COMPARE(d->error(), std::optional<QString>(ExchangeManageDialog::kMayHaveRemoved));
    QVERIFY(row(d, kept));
    QVERIFY(!d->changed());
    QVERIFY(!AppToast::currentIsSuccess());
  }

  void answers_data() {
    QTest::addColumn<bool>("dismiss");
    QTest::newRow("close icon, nothing removed") << false;
    QTest::newRow("dismissed") << true;
  }
  void answers() {
    QFETCH(bool, dismiss);
    auto* d = open(m_list);
    if (dismiss)
      QVERIFY(m_bench->window.overlays->dismissTop());
    else
      connectClick(child(d, "exchangeManageClose"));
    QTRY_VERIFY(m_result->done);
    QCOMPARE(m_result->value,
             std::optional<std::optional<bool>>(dismiss ? std::optional<bool>() : std::optional<bool>(false)));
  }
};

TAVLEN_TEST(TestExchangeConnectDialog);
TAVLEN_TEST(TestExchangeManageDialog);

#include "test_exchange_connect_dialog.moc"
