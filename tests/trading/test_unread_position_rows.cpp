// A positions answer with a row it cannot read shows the others and says how many it left out; a
// close held on the position of that row is never told as closed, since it may be the row left out.
#include <QAbstractButton>
#include <QTest>

#include <QCoro/QCoroTask>

#include "screens/exchange_overview.h"
#include "services/exchange_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "test_wait.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "widgets/common/closes_sent.h"
#include "widgets/kit/chip.h"

namespace {
const QString kUnreadConnections = "/api/3006/exchange/connections";

ExchangeConnection unreadRowsAccount() {
  const auto list = QCoro::waitFor(ExchangeService().list()).value_or(QList<ExchangeConnection>());
  for (const ExchangeConnection& c : list)
    if (c.exchange == "kavosh") return c;
  return {};
}
}  // namespace

class TestUnreadPositionRows : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void aHeldCloseOfAnUnreadRowStaysHeld_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    QTest::newRow("side a number") << "side" << QJsonValue(7);
    QTest::newRow("side a list") << "side" << QJsonValue(QJsonArray{"long"});
  }
  // Close all on the demo account's two positions, both answers lost; the positions read after it
  // cannot read the first one's row. The second is shown, the line counts one, and the first's
  // close is held and said unread: not told as closed, and Close all's outcome not told at all.
  void aHeldCloseOfAnUnreadRowStaysHeld() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    SignedInWindow s;
    DevFixture& dev = s.dev;
    ClosesSent::forgetHoldsForTests();
    const ExchangeConnection c = unreadRowsAccount();
    QVERIFY(!c.id.isEmpty());
    auto* o = new ExchangeOverview(c, AccountSection::Overview, &s.window.root);
    o->setGeometry(0, 0, 1100, 1600);
    o->show();
    QTRY_VERIFY_WITH_TIMEOUT(!o->isLoading() && o->openPositions().size() == 2, 5000);
    const ExchangePosition unread = o->openPositions().at(0);
    const ExchangePosition shown = o->openPositions().at(1);
    QVERIFY(unread.symbol != shown.symbol);
    auto* line = o->findChild<QWidget*>("overviewPositionsLeftOut");
    QVERIFY(line && !line->isVisible());

    const QString base = kUnreadConnections + "/" + c.id;
    // Each close's answer is lost and the back end did not carry it out: only reads can tell.
    dev->scriptFault("POST", base + "/futures/orders",
                     DevFault{.status = 200, .body = "{}", .times = -1, .drop = true});
    dev->changeRow({base + "/positions", "symbol", unread.symbol, member, value});
    auto* chip = o->findChild<Chip*>("pnlCardCloseAll");
    QVERIFY(chip && chip->isEnabled());
    QTest::mouseClick(chip, Qt::LeftButton);
    QAbstractButton* confirm = nullptr;
    QTRY_VERIFY((confirm = s.window.overlays->topContent()
                               ? s.window.overlays->topContent()->findChild<QAbstractButton*>("closeAllConfirm")
                               : nullptr));
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(o->isClosingAll(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!o->isClosingAll() && !o->isLoading(), 10000);
    QVERIFY(TestWait::noRequestOut());

    // The row it could read stays, and the line says one could not be read.
    QTRY_COMPARE(o->openPositions().size(), 1);
    QCOMPARE(o->openPositions().at(0).symbol, shown.symbol);
    QTRY_VERIFY(line->isVisible());
    QCOMPARE(o->findChild<TextLabel*>("overviewPositionsLeftOutText")->text(), "1 position could not be read.");
    // The close of the row left out: held, said unread, not gone.
    ClosesSent* closes = o->closes();
    QVERIFY(closes->settling(unread));
    QVERIFY(closes->unread(unread));
    QVERIFY(closes->has(unread));
    // The one listed unchanged: still listed.
    QVERIFY(closes->stillListed(shown));
    // Close all's notice stays: no read has told what became of the first.
    QVERIFY(o->findChild<QWidget*>("closeAllNotice")->isVisible());
    dev->clearFaults();
  }
};

TAVLEN_TEST(TestUnreadPositionRows);
#include "test_unread_position_rows.moc"
