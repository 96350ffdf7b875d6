// The copy trader dialog over the development back end: the connection it picks for the user, the
// checks before a start, one start at a time, and what a refused or lost start shows.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPointer>
#include <QAbstractScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include "await_task.h"
#include "comma_rows.h"
#include "readable_labels.h"
#include "copy_test.h"
#include "services/copy_trading_service.h"
#include "services/number_text.h"
#include "test_main.h"
#include "ui/text_label.h"
#include "widgets/kit/button.h"
#include "widgets/kit/input_filter.h"
#include "widgets/kit/text_field.h"
#include "ui/anim.h"
#include "widgets/social/copy_trader_dialog.h"

namespace {
const QString kDialogCopy = "/api/3006/exchange/copy-trading";

QByteArray dialogConnections(int n) {
  QJsonArray list;
  for (int i = 1; i <= n; ++i)
    list.append(QJsonObject{{"id", "cx-" + QString::number(i)}, {"exchange", "kavosh"}, {"label", "Account " + QString::number(i)}});
  return QJsonDocument(QJsonObject{{"data", QJsonObject{{"connections", list}}}}).toJson(QJsonDocument::Compact);
}
}  // namespace

class TestCopyTraderDialog : public CopyTest {
  Q_OBJECT

 private:
  std::shared_ptr<TestAwait::Outcome<bool>> m_out;

  // Opens the dialog for a leader and waits until its connections are in.
  CopyTraderDialog* open(const QString& leader = "tara_dca") {
    m_out = TestAwait::start(showCopyTraderDialog(&m_s->window.root, leader));
    CopyTraderDialog* d = nullptr;
    TestWait::until([&] { return (d = qobject_cast<CopyTraderDialog*>(m_s->window.overlays->topContent())); }, 3000);
    if (d) TestWait::until([&] { return !d->isLoading(); }, 5000);
    return d;
  }
  static Button* button(CopyTraderDialog* d, const char* name) { return d->findChild<Button*>(name); }
  static QString errorShown(CopyTraderDialog* d) {
    auto* l = d->findChild<TextLabel*>("copyError");
    return l->isVisible() ? l->text() : QString();
  }
  int starts() const { return sent("POST", kDialogCopy); }

 private Q_SLOTS:
  void init() { setUp(); }
  void cleanup() {
    m_out.reset();
    tearDown();
  }

  // What stops a start, before anything is sent.
  void checks_data() {
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("error");  // empty: none
    QTest::newRow("no account chosen") << false << "1000" << CopyTraderDialog::kChooseAccount;
    QTest::newRow("no account chosen, no amount either") << false << "" << CopyTraderDialog::kChooseAccount;
    QTest::newRow("zero") << true << "0" << CopyTraderDialog::kEnterMaximum;
    QTest::newRow("negative") << true << "-5" << CopyTraderDialog::kEnterMaximum;
    QTest::newRow("empty") << true << "" << CopyTraderDialog::kEnterMaximum;
    QTest::newRow("blanks") << true << "   " << CopyTraderDialog::kEnterMaximum;
    QTest::newRow("not a number") << true << "abc" << CopyTraderDialog::kEnterMaximum;
    QTest::newRow("infinite") << true << "inf" << CopyTraderDialog::kEnterMaximum;
    QTest::newRow("not finite") << true << "nan" << CopyTraderDialog::kEnterMaximum;
    QTest::newRow("too large to be finite") << true << "1e999" << CopyTraderDialog::kEnterMaximum;
    QTest::newRow("thousands") << true << "1,000" << QString();
    QTest::newRow("blanks around") << true << " 250 " << QString();
    QTest::newRow("a fraction") << true << "0.5" << QString();
    QTest::newRow("large, written out") << true << "1000000000" << QString();
    // Only what the field could hold counts: no exponent, no sign.
    QTest::newRow("an exponent") << true << "1e3" << CopyTraderDialog::kEnterMaximum;
    QTest::newRow("a huge exponent") << true << "1e300" << CopyTraderDialog::kEnterMaximum;
    QTest::newRow("a plus sign") << true << "+250" << CopyTraderDialog::kEnterMaximum;
  }
  void checks() {
    QFETCH(bool, selected);
    QFETCH(QString, amount);
    QFETCH(QString, error);
    const auto id = selected ? std::optional<QString>("cx-1") : std::nullopt;
    QCOMPARE(CopyTraderDialog::_check(id, amount).value_or(QString()), error);
    // The field never holds what its filter drops (amountInput shows what it makes of it).
    if (error.isEmpty() || CopyTraderDialog::amountFilter().apply(amount) != amount) return;
    // In the dialog: the text shows and no start is sent.
    srv().scriptFault("GET", kDialogCopy + "/connections", DevFault{.status = 200, .body = dialogConnections(2)});
    CopyTraderDialog* d = open();
    QVERIFY(d);
    if (selected) d->_select("cx-2");
    d->findChild<TextField*>("copyAmount")->setText(amount);
    QTest::mouseClick(d->findChild<QAbstractButton*>("copyConsent"), Qt::LeftButton);
    QVERIFY(button(d, "copyStart")->isEnabled());
    button(d, "copyStart")->click();
    QTRY_COMPARE(errorShown(d), error);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(starts(), 0);
    QVERIFY(!m_out->done);
  }

  // The amount field goes through the kit's number filter: what the user types or pastes is what
  // shows, and what shows is what is sent (never an exponent read as a number).
  void amountInput_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("sent");  // 0: nothing sent, the form says to enter a maximum
    QTest::newRow("typed 1e3") << "1e3" << false << "13" << 13.0;
    QTest::newRow("typed 1e300") << "1e300" << false << "1300" << 1300.0;
    QTest::newRow("typed with a sign") << "-250" << false << "250" << 250.0;
    QTest::newRow("typed two points") << "12.5.3" << false << "12.53" << 12.53;
    QTest::newRow("typed letters") << "abc" << false << "" << 0.0;
    QTest::newRow("pasted 1e3") << "1e3" << true << "" << 0.0;
    QTest::newRow("pasted 1e300") << "1e300" << true << "" << 0.0;
    QTest::newRow("pasted inf") << "inf" << true << "" << 0.0;
    QTest::newRow("pasted with a sign and separators") << "$1,250.50" << true << "1250.50" << 1250.5;
    QTest::newRow("pasted with blanks") << " 250 " << true << "250" << 250.0;
    QTest::newRow("pasted too long") << "1234567890123456789012" << true << "" << 0.0;
  }
  void amountInput() {
    QFETCH(QString, input);
    QFETCH(bool, pasted);
    QFETCH(QString, shown);
    QFETCH(double, sent);
    srv().scriptFault("GET", kDialogCopy + "/connections", DevFault{.status = 200, .body = dialogConnections(1)});
    CopyTraderDialog* d = open();
    QVERIFY(d);
    QLineEdit* edit = d->findChild<TextField*>("copyAmount")->edit();
    edit->clear();
    if (pasted)
      InputFilter::paste(edit, input);
    else
      QTest::keyClicks(edit, input);
    QCOMPARE(edit->text(), shown);
    QTest::mouseClick(d->findChild<QAbstractButton*>("copyConsent"), Qt::LeftButton);
    button(d, "copyStart")->click();
    if (sent == 0) {
      QTRY_COMPARE(errorShown(d), CopyTraderDialog::kEnterMaximum);
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(starts(), 0);
      return;
    }
    QTRY_VERIFY(m_out->done);
    QCOMPARE(srv().lastRequest(kDialogCopy).jsonObject().value("maxPerTradeUsd").toDouble(), sent);
  }

  // A "," typed into the amount counts only as a thousands separator: one that separates none keeps
  // its text, is named and no start is sent ("1,5" is never 15); "70,000" starts with 70000.
  void amountReadsCommasAsThousandsOnly_data() { addCommaRows(); }
  void amountReadsCommasAsThousandsOnly() {
    QFETCH(QString, typed);
    QFETCH(double, sent);
    srv().scriptFault("GET", kDialogCopy + "/connections", DevFault{.status = 200, .body = dialogConnections(1)});
    CopyTraderDialog* d = open();
    QVERIFY(d);
    QLineEdit* edit = d->findChild<TextField*>("copyAmount")->edit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), typed);
    QTest::mouseClick(d->findChild<QAbstractButton*>("copyConsent"), Qt::LeftButton);
    QTest::mouseClick(button(d, "copyStart"), Qt::LeftButton);
    if (sent == 0) {
      QTRY_COMPARE(errorShown(d), NumberText::kCommaNotThousands);
      QCOMPARE(edit->text(), typed);
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(starts(), 0);
      QVERIFY(!m_out->done);
      return;
    }
    QTRY_VERIFY(m_out->done);
    QCOMPARE(srv().lastRequest(kDialogCopy).jsonObject().value("maxPerTradeUsd").toDouble(), sent);
  }

  // The amount goes as typed, trimmed, as a JSON number, with the chosen account.
  void startSendsTheForm() {
    CopyTraderDialog* d = open("mira_scalps");
    QVERIFY(d);
    QVERIFY(!d->selectedId());  // the demo has two live futures accounts
    auto tiles = d->findChildren<QAbstractButton*>(QRegularExpression("^copyConnection_"));
    QCOMPARE(tiles.size(), 2);
    QTest::mouseClick(tiles.last(), Qt::LeftButton);
    const QString chosen = *d->selectedId();
    d->findChild<TextField*>("copyAmount")->setText(" 250 ");
    QTest::mouseClick(d->findChild<QAbstractButton*>("copyConsent"), Qt::LeftButton);
    button(d, "copyStart")->click();
    QTRY_VERIFY(m_out->done);
    QCOMPARE(m_out->value, std::optional<bool>(true));
    const DevRequest r = srv().lastRequest(kDialogCopy);
    QCOMPARE(r.method, QString("POST"));
    QCOMPARE(r.jsonObject(), (QJsonObject{{"leaderUsername", "mira_scalps"}, {"connectionId", chosen}, {"maxPerTradeUsd", 250}}));
  }

  // Exactly one eligible connection is chosen at once; none shows the notice and Close alone.
  void autoSelection_data() {
    QTest::addColumn<int>("connections");
    QTest::addColumn<QString>("selected");  // empty: none
    QTest::addColumn<bool>("noAccount");
    QTest::newRow("none") << 0 << QString() << true;
    QTest::newRow("one") << 1 << "cx-1" << false;
    QTest::newRow("two") << 2 << QString() << false;
  }
  void autoSelection() {
    QFETCH(int, connections);
    QFETCH(QString, selected);
    QFETCH(bool, noAccount);
    srv().scriptFault("GET", kDialogCopy + "/connections", DevFault{.status = 200, .body = dialogConnections(connections)});
    CopyTraderDialog* d = open();
    QVERIFY(d);
    QCOMPARE(d->selectedId().value_or(QString()), selected);
    QCOMPARE(d->noAccount(), noAccount);
    QCOMPARE(d->findChild<QWidget*>("copyNoAccount")->isVisible(), noAccount);
    QCOMPARE(button(d, "copyStart")->isVisible(), !noAccount);
    QCOMPARE(button(d, "copyCancel")->label(), noAccount ? QString("Close") : QString("Cancel"));
    if (!noAccount) {
      // Consent alone enables the start; taking it back disables it again.
      QVERIFY(!button(d, "copyStart")->isEnabled());
      auto* consent = d->findChild<QAbstractButton*>("copyConsent");
      QTest::mouseClick(consent, Qt::LeftButton);
      QVERIFY(d->consent());
      QVERIFY(button(d, "copyStart")->isEnabled());
      QTest::mouseClick(consent, Qt::LeftButton);
      QVERIFY(!button(d, "copyStart")->isEnabled());
    }
    button(d, "copyCancel")->click();
    QTRY_VERIFY(m_out->done);
    QCOMPARE(m_out->value, std::optional<bool>(false));
  }

  // Every text of the form (an error shown) and of the notice reads on the dialog in both themes.
  void labelsRead_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("connections");
    for (bool dark : {true, false})
      for (int n : {0, 2}) QTest::addRow("%s, %d connections", dark ? "dark" : "light", n) << dark << n;
  }
  void labelsRead() {
    QFETCH(bool, dark);
    QFETCH(int, connections);
    const ThemeForTest theme(dark);
    srv().scriptFault("GET", kDialogCopy + "/connections", DevFault{.status = 200, .body = dialogConnections(connections)});
    CopyTraderDialog* d = open();
    QVERIFY(d);
    if (connections > 0) {
      QTest::mouseClick(d->findChild<QAbstractButton*>("copyConsent"), Qt::LeftButton);
      button(d, "copyStart")->click();
      QTRY_COMPARE(errorShown(d), CopyTraderDialog::kChooseAccount);
    }
    QCOMPARE(unreadableLabels(d, AppColors{dark}.surface()), QStringList{});
  }

  // Connections that arrive while the entrance still runs: once it ends the card holds the whole
  // dialog, title first, centred, rather than the height it opened with and a body scrolled inside it.
  void fastLoadDuringEntranceFits_data() {
    QTest::addColumn<int>("connections");
    QTest::newRow("no account") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
  }
  void fastLoadDuringEntranceFits() {
    QFETCH(int, connections);
    srv().scriptFault("GET", kDialogCopy + "/connections", DevFault{.status = 200, .body = dialogConnections(connections)});
    Anim::setEnabled(true);
    const auto off = qScopeGuard([] { Anim::setEnabled(false); });
    m_out = TestAwait::start(showCopyTraderDialog(&m_s->window.root, "tara_dca"));
    CopyTraderDialog* d = nullptr;
    QTRY_VERIFY((d = qobject_cast<CopyTraderDialog*>(m_s->window.overlays->topContent())));
    auto* body = qobject_cast<QAbstractScrollArea*>(d->parentWidget()->parentWidget());
    QVERIFY(body);
    QWidget* card = body->parentWidget();
    // Whether the connections had come when the card showed, and where it showed: a slowed build can
    // answer after the entrance, and then the card keeps the top it showed at.
    struct AtShow : QObject {
      CopyTraderDialog* dialog;
      std::optional<bool> loaded;
      int y = 0;
      explicit AtShow(CopyTraderDialog* d) : dialog(d) {}
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && !loaded) {
          loaded = !dialog->isLoading();
          y = static_cast<QWidget*>(o)->y();
        }
        return false;
      }
    } atShow(d);
    QVERIFY(!card->isVisible());
    card->installEventFilter(&atShow);
    // The card shows once its entrance has ended; the body then comes to fit the dialog and rests there.
    QTRY_VERIFY(d->isVisible());
    QTRY_VERIFY(!d->isLoading());
    QTRY_COMPARE(body->verticalScrollBar()->maximum(), 0);
    QVERIFY(TestWait::atRest(
        [&] {
          return std::optional<std::pair<int, int>>({d->height(), body->verticalScrollBar()->maximum()});
        },
        200));
    QCOMPARE(body->verticalScrollBar()->maximum(), 0);
    QVERIFY(d->findChild<QWidget*>("dialogTitle")->mapTo(body, QPoint(0, 0)).y() >= 0);
    QVERIFY(atShow.loaded.has_value());
    if (*atShow.loaded) {
      // What came during the entrance is placed with it: the card shows centred at its whole height,
      // not grown down from where its spinner stood.
      QCOMPARE(card->y(), (m_s->window.root.height() - card->height()) / 2);
    } else {
      // What came after it grows the card from the top it showed at, which stays.
      QCOMPARE(card->y(), atShow.y);
    }
    card->removeEventFilter(&atShow);
  }

  // Ticking the consent box, after the dialog's entrance, leaves it whole: the form keeps the
  // height its rows take at the dialog's width, so there is no scroll bar and the title and the
  // buttons show.
  void consentKeepsTheDialogWhole_data() {
    QTest::addColumn<int>("connections");
    QTest::addColumn<QSize>("window");
    QTest::newRow("one, 1400x900") << 1 << QSize(1400, 900);
    QTest::newRow("two, 1400x900") << 2 << QSize(1400, 900);
    QTest::newRow("two, 420x700") << 2 << QSize(420, 700);
  }
  void consentKeepsTheDialogWhole() {
    QFETCH(int, connections);
    QFETCH(QSize, window);
    m_s->window.resize(window.width(), window.height());
    srv().scriptFault("GET", kDialogCopy + "/connections",
                      DevFault{.status = 200, .body = dialogConnections(connections)});
    Anim::setEnabled(true);
    const auto off = qScopeGuard([] { Anim::setEnabled(false); });
    CopyTraderDialog* d = open();
    QVERIFY(d);
    auto* body = qobject_cast<QAbstractScrollArea*>(d->parentWidget()->parentWidget());
    QVERIFY(body);
    auto* consent = d->findChild<QAbstractButton*>("copyConsent");
    // What the dialog and its body measure, looked at until it rests.
    const auto place = [&] {
      return std::optional<std::pair<int, int>>({d->height(), body->verticalScrollBar()->maximum()});
    };
    // The card shows once its entrance has ended, and the body then fits the dialog. A loaded
    // machine can hold a frame of the entrance longer than a look's pause: what is checked is
    // that it comes to fit, then that it rests there.
    QTRY_VERIFY(consent->isVisible());
    QTRY_COMPARE(body->verticalScrollBar()->maximum(), 0);
    QVERIFY(TestWait::atRest(place, 200));
    QCOMPARE(body->verticalScrollBar()->maximum(), 0);
    QTest::mouseClick(consent, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(consent->isChecked());
    QTRY_COMPARE(body->verticalScrollBar()->maximum(), 0);
    QVERIFY(TestWait::atRest(place, 200));
    QCOMPARE(d->height(), body->viewport()->height());
    QCOMPARE(d->height(), d->heightForWidth(d->width()));
    QCOMPARE(body->verticalScrollBar()->maximum(), 0);
    QVERIFY(d->findChild<QWidget*>("dialogTitle")->mapTo(body, QPoint(0, 0)).y() >= 0);
    auto* start = button(d, "copyStart");
    QVERIFY(start->isEnabled());
    QVERIFY(start->mapTo(body, QPoint(0, start->height())).y() <= body->height());
  }

  // Connections that cannot be read are not "no account": the failure shows with Retry, which
  // brings the accounts.
  void connectionsFailing() {
    srv().scriptFault("GET", kDialogCopy + "/connections", DevFault{.status = 500, .body = R"({"message":"down"})"});
    CopyTraderDialog* d = open();
    QVERIFY(d);
    QTRY_VERIFY(d->loadFailed());
    QVERIFY(!d->noAccount());
    QVERIFY(!d->findChild<QWidget*>("copyNoAccount")->isVisible());
    QVERIFY(d->findChild<QWidget*>("copyConnectionsError")->isVisible());
    QVERIFY(!button(d, "copyStart")->isVisible());
    QTest::mouseClick(d->findChild<QAbstractButton*>("copyConnectionsRetry"), Qt::LeftButton);
    QTRY_VERIFY(!d->isLoading() && !d->loadFailed());
    QVERIFY(button(d, "copyStart")->isVisible());
  }

  // While a start runs the form is locked and a second press sends nothing; a refusal brings the
  // form back filled in with the server's text, and the dialog never answers true.
  void oneStartAtATimeAndRefusal() {
    srv().scriptFault("GET", kDialogCopy + "/connections", DevFault{.status = 200, .body = dialogConnections(1)});
    srv().scriptFault("POST", kDialogCopy,
                      DevFault{.status = 409, .body = R"({"message":"You already copy this trader."})", .gated = true});
    CopyTraderDialog* d = open();
    QVERIFY(d);
    d->findChild<TextField*>("copyAmount")->setText("750");
    QTest::mouseClick(d->findChild<QAbstractButton*>("copyConsent"), Qt::LeftButton);
    button(d, "copyStart")->click();
    QVERIFY(d->isBusy());
    QVERIFY(button(d, "copyStart")->isBusy());
    QVERIFY(!button(d, "copyCancel")->isEnabled());
    QVERIFY(!d->findChild<TextField*>("copyAmount")->isEnabled());
    TestAwait::finish(d->_start());  // ignored: one is running
    QTest::mouseClick(d->findChild<QAbstractButton*>("copyConsent"), Qt::LeftButton);
    QVERIFY(d->consent());
    QTRY_COMPARE(srv().heldAt("POST", kDialogCopy), 1);
    QVERIFY(d->isBusy());
    QCOMPARE(srv().release("POST", kDialogCopy), 1);
    QTRY_COMPARE(errorShown(d), QString("You already copy this trader."));
    QCOMPARE(starts(), 1);
    QVERIFY(!d->isBusy());
    QCOMPARE(d->findChild<TextField*>("copyAmount")->text(), QString("750"));
    QVERIFY(button(d, "copyStart")->isEnabled());
    QVERIFY(!m_out->done);
  }

  // Esc and the barrier leave the dialog open while a start runs, so the caller always hears
  // whether copying began; once the start is refused they close it again.
  void staysOpenWhileStarting_data() {
    QTest::addColumn<bool>("barrier");  // else Esc
    QTest::addColumn<bool>("refused");
    QTest::newRow("Esc, started") << false << false;
    QTest::newRow("barrier, started") << true << false;
    QTest::newRow("Esc, refused") << false << true;
    QTest::newRow("barrier, refused") << true << true;
  }
  void staysOpenWhileStarting() {
    QFETCH(bool, barrier);
    QFETCH(bool, refused);
    srv().scriptFault("POST", kDialogCopy,
                      refused ? DevFault{.status = 409, .body = R"({"message":"You already copy this trader."})", .gated = true}
                              : DevFault{.gated = true});
    CopyTraderDialog* d = open("mira_scalps");
    QVERIFY(d);
    QWidget* entry = d;
    while (entry && entry->parentWidget() != m_s->window.overlays) entry = entry->parentWidget();
    QVERIFY(entry);
    const auto dismiss = [&] {
      if (barrier)
        QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(4, 4));
      else
        QTest::keyClick(entry, Qt::Key_Escape);
    };
    QTest::mouseClick(d->findChildren<QAbstractButton*>(QRegularExpression("^copyConnection_")).first(),
                      Qt::LeftButton);
    QTest::mouseClick(d->findChild<QAbstractButton*>("copyConsent"), Qt::LeftButton);
    button(d, "copyStart")->click();
    QVERIFY(d->isBusy());
    dismiss();
    QVERIFY(!m_s->window.overlays->dismissTop());
    QCOMPARE(m_s->window.overlays->count(), 1);
    QVERIFY(!m_out->done);
    QTRY_COMPARE(srv().heldAt("POST", kDialogCopy), 1);
    dismiss();
    QCOMPARE(m_s->window.overlays->count(), 1);
    QCOMPARE(srv().release("POST", kDialogCopy), 1);
    if (!refused) {
      QTRY_VERIFY(m_out->done);
      QCOMPARE(m_out->value, std::optional<bool>(true));
      return;
    }
    QTRY_VERIFY(!d->isBusy());
    QVERIFY(!m_out->done);
    dismiss();
    QTRY_VERIFY(m_out->done);
    QCOMPARE(m_out->value, std::optional<bool>(false));
    QCOMPARE(starts(), 1);
  }

  // A lost answer: the copies are read again. A new one there means copying started; otherwise
  // the dialog says it may have, and nothing is shown as a success.
  void lostStart_data() {
    QTest::addColumn<QString>("leader");
    QTest::addColumn<bool>("started");
    QTest::newRow("the start went through") << "mira_scalps" << true;
    QTest::newRow("the back end refused it") << "nova_quant" << false;  // already copied: 409, then dropped
  }
  void lostStart() {
    QFETCH(QString, leader);
    QFETCH(bool, started);
    CopyTraderDialog* d = open(leader);
    QVERIFY(d);
    const auto tiles = d->findChildren<QAbstractButton*>(QRegularExpression("^copyConnection_"));
    QVERIFY(!tiles.isEmpty());
    QTest::mouseClick(tiles.first(), Qt::LeftButton);
    srv().clearRequests();
    srv().scriptFault("POST", kDialogCopy, DevFault{.times = -1, .drop = true});
    QTest::mouseClick(d->findChild<QAbstractButton*>("copyConsent"), Qt::LeftButton);
    button(d, "copyStart")->click();
    if (started) {
      QTRY_VERIFY(m_out->done);
      QCOMPARE(m_out->value, std::optional<bool>(true));
    } else {
      QTRY_COMPARE(errorShown(d), CopyTraderDialog::kMayHaveStarted);
      QVERIFY(!m_out->done);
    }
    QCOMPARE(starts(), 1);
    QCOMPARE(srv().requests().last().method + " " + srv().requests().last().path, "GET " + kDialogCopy);
  }

  // An account the list cannot read (no id, a label of another kind, not a record) is left out and
  // counted: the others are offered, none chosen for the user, a line says how many could not be
  // read, and a list of only such accounts is not "no account".
  void anAccountThatCannotBeReadIsLeftOutAndCounted_data() {
    QTest::addColumn<QByteArray>("second");  // the second account as sent
    QTest::addColumn<int>("tiles");
    QTest::newRow("no id") << QByteArray(R"({"exchange":"kavosh","label":"Two"})") << 1;
    QTest::newRow("not a record") << QByteArray("7") << 1;
    QTest::newRow("the only one, without its id") << QByteArray() << 0;
  }
  void anAccountThatCannotBeReadIsLeftOutAndCounted() {
    QFETCH(QByteArray, second);
    QFETCH(int, tiles);
    const QByteArray first = R"({"id":"cx-1","exchange":"kavosh","label":"One"})";
    const QByteArray list = tiles == 0 ? QByteArray(R"({"exchange":"kavosh"})") : first + "," + second;
    srv().scriptFault("GET", kDialogCopy + "/connections",
                      DevFault{.status = 200, .body = R"({"data":{"connections":[)" + list + "]}}"});
    CopyTraderDialog* d = open();
    QVERIFY(d);
    QCOMPARE(d->findChildren<QAbstractButton*>(QRegularExpression("^copyConnection_")).size(), tiles);
    QVERIFY(!d->noAccount());
    QVERIFY(!d->findChild<QWidget*>("copyNoAccount")->isVisible());
    QVERIFY(d->findChild<QWidget*>("copyConnectionsLeftOut")->isVisible());
    QCOMPARE(d->findChild<TextLabel*>("copyConnectionsLeftOutText")->text(), QString("1 account could not be read."));
    QVERIFY(!d->selectedId());
  }

  // A start whose answer is lost is checked against the copies read when the dialog opened. With a
  // copy left out of that list, one read later could be that old copy, not a new one: the outcome
  // stays unknown rather than taken as started.
  void aLostStartIsNotSettledAgainstCopiesLeftOut() {
    const auto copies = QCoro::waitFor(CopyTradingService().mine());
    QVERIFY(copies && !copies->isEmpty());
    const CopySubscription old = copies->first();
    QVERIFY(old.maxPerTradeUsd);
    // The copy already made of this leader is unreadable while the dialog reads what there was.
    srv().changeRow({kDialogCopy, "id", old.id, "symbols", QJsonValue("BTC")});
    CopyTraderDialog* d = open(old.leaderUsername);
    QVERIFY(d);
    QTest::mouseClick(d->findChild<QAbstractButton*>("copyConnection_" + old.connectionId), Qt::LeftButton);
    QLineEdit* amount = d->findChild<TextField*>("copyAmount")->edit();
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, QString::number(*old.maxPerTradeUsd));
    QTest::mouseClick(d->findChild<QAbstractButton*>("copyConsent"), Qt::LeftButton);
    // The start is refused (already copied) and its answer lost; the check then reads the old copy.
    srv().scriptFault("POST", kDialogCopy, DevFault{.times = -1, .drop = true});
    srv().clearRowChanges();
    const QPointer<CopyTraderDialog> dialog(d);
    button(d, "copyStart")->click();
    // Taken as started, the dialog would close.
    QTRY_VERIFY(!dialog || errorShown(dialog) == CopyTraderDialog::kMayHaveStarted);
    QVERIFY(dialog);
    QVERIFY(!m_out->done);
  }

  // User names and server texts are plain text.
  void plainText() {
    srv().scriptFault("POST", kDialogCopy, DevFault{.status = 400, .body = R"({"message":"<b>bold</b>"})"});
    srv().scriptFault("GET", kDialogCopy + "/connections", DevFault{.status = 200, .body = dialogConnections(1)});
    CopyTraderDialog* d = open("<i>x</i>");
    QVERIFY(d);
    QCOMPARE(d->findChild<TextLabel*>("dialogTitle")->textFormat(), Qt::PlainText);
    QTest::mouseClick(d->findChild<QAbstractButton*>("copyConsent"), Qt::LeftButton);
    button(d, "copyStart")->click();
    QTRY_COMPARE(errorShown(d), QString("<b>bold</b>"));
    QCOMPARE(d->findChild<TextLabel*>("copyError")->textFormat(), Qt::PlainText);
  }
};

TAVLEN_TEST(TestCopyTraderDialog);

#include "test_copy_trader_dialog.moc"
