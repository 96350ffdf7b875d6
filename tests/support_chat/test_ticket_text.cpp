// The texts of the support list and a ticket's page.
#include <QTest>
#include <memory>

#include "test_main.h"
#include "widgets/kit/chip.h"
#include "widgets/support/ticket_text.h"

class TestTicketText : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The rows sit on the unit boundaries: 90 s truncates to "1m", 59 minutes stay in minutes, 60
  // minutes turn into hours, 23 h 59 min stay "23h", 24 h turn into days, and days never roll up
  // further, as 400 days shows.
  void ago_data() {
    // Because -1 already means no time, the "future" row uses -3600 for a time an hour ahead,
    // which still reads "just now".
    QTest::addColumn<qint64>("secondsAgo");  // -1: no time at all
    QTest::addColumn<QString>("text");
    QTest::newRow("no time") << qint64(-1) << "";
    QTest::newRow("30 s") << qint64(30) << "just now";
    QTest::newRow("future") << qint64(-3600) << "just now";
    QTest::newRow("90 s") << qint64(90) << "1m ago";
    QTest::newRow("59 min") << qint64(59 * 60) << "59m ago";
    QTest::newRow("60 min") << qint64(60 * 60) << "1h ago";
    QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << "23h ago";
    QTest::newRow("24 h") << qint64(24 * 3600) << "1d ago";
    QTest::newRow("400 days") << qint64(400) * 24 * 3600 << "400d ago";
  }
  void ago() {
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);
    // One shared now builds the time and is passed to ago, so no clock tick can shift a boundary
    // row.
    const QDateTime now = QDateTime::currentDateTime();
    std::optional<QDateTime> time;
    if (secondsAgo != -1) time = now.addSecs(-secondsAgo);
    QCOMPARE(TicketText::ago(time, now), text);
  }

  void labels() {
    // An empty category falls back to "General"; otherwise only the first letter is raised, as
    // "newThing" becoming "NewThing" shows.
    QCOMPARE(TicketText::categoryLabel(""), QString("General"));
    QCOMPARE(TicketText::categoryLabel("billing"), QString("Billing"));
    QCOMPARE(TicketText::categoryLabel("newThing"), QString("NewThing"));
    // Only the last six characters are kept behind '#'; shorter ids like "ab12" stay whole.
    QCOMPARE(TicketText::shortId("6651a0d4c3b2e10000000002"), QString("#000002"));
    QCOMPARE(TicketText::shortId("ab12"), QString("#ab12"));
  }

  void statusChip_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::newRow("answered") << "answered" << "Answered";
    QTest::newRow("closed") << "closed" << "Closed";
    QTest::newRow("open") << "open" << "Open";
    // Any status besides answered and closed, empty included, shows as Open.
    QTest::newRow("empty") << "" << "Open";
    QTest::newRow("unknown") << "escalated" << "Open";
  }
  void statusChip() {
    QFETCH(QString, status);
    QFETCH(QString, label);
    std::unique_ptr<Chip> chip(TicketText::ticketStatusChip(status));
    QCOMPARE(chip->label(), label);
  }
};

TAVLEN_TEST(TestTicketText);
#include "test_ticket_text.moc"
