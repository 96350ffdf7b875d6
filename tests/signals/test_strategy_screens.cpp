#include <cmath>
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "dev_fixture.h"
#include "screens/my_strategies_screen.h"
#include "screens/strategy_builder_screen.h"
#include "services/signal_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/slider.h"
#include "ui/pressable.h"
#include "ui/text_label.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/signals/strategy_delivery_notice.h"
#include "widgets/common/toast.h"

namespace {
const QString kMine = "/api/3011/signals/user-strategies";

StrategyCondition rsiBelow(int period, double value) {
  StrategyCondition c;
  c.indicator = UserIndicator::rsi;
  c.period = period;
  c.operator_ = ConditionOperator::lt;
  c.value = value;
  return c;
}

UserStrategy storedStrategy(double stop, int conditions) {
  UserStrategy s;
  s.id = "us-1";
  s.name = "Oversold bounce";
  s.timeframe = "1h";
  s.stopAtrMultiple = stop;
  for (int i = 0; i < conditions; ++i) s.conditions.append(rsiBelow(14 + i, 30));
  return s;
}

// Shown and active, so keys and focus reach it as they would in the program.
bool shownActive(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  return QTest::qWaitForWindowActive(&w);
}

QString labelText(QWidget* root, const char* name) {
  auto* l = root->findChild<TextLabel*>(name);
  return l ? l->text() : QString();
}
}  // namespace

// The builder's readings and checks.
class TestStrategyBuilder : public QObject {
  Q_OBJECT
  std::unique_ptr<SignedInWindow> m_s;

 private Q_SLOTS:
  void init() { m_s = std::make_unique<SignedInWindow>(); }
  void cleanup() { m_s.reset(); }

  void optionalCount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("expected");  // 0: none
    QTest::newRow("empty") << "" << 500 << 0;
    QTest::newRow("spaces") << "   " << 500 << 0;
    QTest::newRow("1") << "1" << 500 << 1;
    QTest::newRow("500") << " 500 " << 500 << 500;
    QTest::newRow("0") << "0" << 500 << -1;
    QTest::newRow("501") << "501" << 500 << -1;
    QTest::newRow("-3") << "-3" << 500 << -1;
    QTest::newRow("2.5") << "2.5" << 500 << -1;
    QTest::newRow("word") << "ten" << 500 << -1;
    QTest::newRow("within 10") << "10" << 10 << 10;
    QTest::newRow("within 11") << "11" << 10 << -1;
  }
  void optionalCount() {
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(int, expected);
    QCOMPARE(StrategyBuilderScreen::_optionalCount(text, max).value_or(0), expected);
  }

  void indicatorDraft_data() {
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");
    QTest::newRow("default") << "14" << "30" << true;
    QTest::newRow("period 0") << "0" << "30" << false;
    QTest::newRow("period -1") << "-1" << "30" << false;
    QTest::newRow("period 1.5") << "1.5" << "30" << false;
    QTest::newRow("no period") << "" << "30" << false;
    QTest::newRow("value -5") << "14" << "-5" << true;
    QTest::newRow("value 0.25") << "14" << " 0.25 " << true;
    QTest::newRow("value 1e3") << "14" << "1e3" << true;
    QTest::newRow("no value") << "14" << "" << false;
  }
  void indicatorDraft() {
    QFETCH(QString, period);
    QFETCH(QString, value);
    ConditionDraft d;
    d.period = period;
    d.value = value;
    QFETCH(bool, valid);
    QCOMPARE(d.build().has_value(), valid);
  }

  void hiddenLookbackStillCounts() {
    ConditionDraft d;
    d.kind = ConditionKind::pattern;
    d.pattern = UserPattern::bearishFairValueGap;
    QVERIFY(!UserPatternX::usesLookback(d.pattern));
    d.lookback = "0";
    QVERIFY(!d.build());
    d.lookback = "40";
    QCOMPARE(d.build()->lookback, std::optional<int>(40));
    // Switching kinds keeps the other kind's settings.
    d.kind = ConditionKind::indicator;
    d.period = "21";
    d.kind = ConditionKind::pattern;
    d.kind = ConditionKind::indicator;
    QCOMPARE(d.build()->period, std::optional<int>(21));
    QCOMPARE(StrategyBuilderScreen::_trimNum(30.0), QString("30"));
    QCOMPARE(StrategyBuilderScreen::_trimNum(12.25), QString("12.25"));
    QCOMPARE(ConditionDraft::fromCondition(rsiBelow(9, 0.5)).value, QString("0.5"));
  }

  // A stored condition becomes a draft carrying the other kind's defaults, ready for the kind switch.
  void draftFromCondition_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("fields");  // period, value, lookback, within
    QTest::addColumn<int>("indicator");
    QTest::addColumn<int>("operator");
    QTest::addColumn<int>("pattern");
    const int rsi = int(UserIndicator::rsi), lt = int(ConditionOperator::lt),
              block = int(UserPattern::bullishOrderBlock);
    QTest::newRow("whole value") << QByteArray(R"({"indicator":"ema","period":50,"operator":"gt","value":70.0})")
                                 << QStringList{"50", "70", "", ""} << int(UserIndicator::ema)
                                 << int(ConditionOperator::gt) << block;
    QTest::newRow("fraction") << QByteArray(R"({"indicator":"rsi","period":9,"operator":"lt","value":0.25})")
                              << QStringList{"9", "0.25", "", ""} << rsi << lt << block;
    QTest::newRow("negative whole") << QByteArray(R"({"indicator":"sma","period":20,"operator":"lt","value":-5.0})")
                                    << QStringList{"20", "-5", "", ""} << int(UserIndicator::sma) << lt << block;
    QTest::newRow("pattern bare") << QByteArray(R"({"kind":"pattern","pattern":"hammer"})")
                                  << QStringList{"14", "30", "", ""} << rsi << lt << int(UserPattern::hammer);
    QTest::newRow("pattern with counts")
        << QByteArray(R"({"kind":"pattern","pattern":"nearSupport","lookback":50,"within":3})")
        << QStringList{"14", "30", "50", "3"} << rsi << lt << int(UserPattern::nearSupport);
  }
  void draftFromCondition() {
    QFETCH(QByteArray, json);
    QFETCH(QStringList, fields);
    const StrategyCondition c = StrategyCondition::fromJson(QJsonDocument::fromJson(json).object());
    const ConditionDraft d = ConditionDraft::fromCondition(c);
    QCOMPARE((QStringList{d.period, d.value, d.lookback, d.within}), fields);
    QTEST(int(d.indicator), "indicator");
    QTEST(int(d.operator_), "operator");
    QTEST(int(d.pattern), "pattern");
    QCOMPARE(d.kind, c.kind);
    // Switched to the other kind, the draft builds from the defaults it carries.
    ConditionDraft other = d;
    other.kind = c.kind == ConditionKind::pattern ? ConditionKind::indicator : ConditionKind::pattern;
    QVERIFY(other.build().has_value());
  }

  void stopOpensWithinItsRange_data() {
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("shown");
    QTest::newRow("0.2") << 0.2 << 0.5;
    QTest::newRow("0.3") << 0.3 << 0.5;
    QTest::newRow("0.5") << 0.5 << 0.5;
    QTest::newRow("2.25") << 2.25 << 2.25;
    QTest::newRow("5") << 5.0 << 5.0;
    QTest::newRow("6") << 6.0 << 5.0;
    QTest::newRow("8") << 8.0 << 5.0;
  }
  void stopOpensWithinItsRange() {
    QFETCH(double, stored);
    StrategyBuilderScreen b(storedStrategy(stored, 1));
    QTEST(b.stopMultiple(), "shown");
  }

  // A new strategy: one RSI(14) < 30 condition, 15m, long, 1.5 ATR from entry, off; what a save sends.
  void newStrategyStartsFromTheDefaults() {
    StrategyBuilderScreen b;
    b.resize(900, 900);
    QCOMPARE(b.drafts().size(), 1);
    QCOMPARE(b.findChild<QLineEdit*>("fieldPeriod")->text(), QString("14"));
    QCOMPARE(b.findChild<QLineEdit*>("fieldValue")->text(), QString("30"));
    auto* name = b.findChild<QLineEdit*>("strategyName");
    name->setText("Dip");
    Q_EMIT name->textEdited("Dip");
    b._save();
    QTRY_VERIFY(!b.isSaving());
    const QJsonObject sent = m_s->dev.server().lastRequest(kMine).json.toObject();
    QCOMPARE(m_s->dev.server().lastRequest(kMine).method, QString("POST"));
    QCOMPARE(sent.value("timeframe").toString(), QString("15m"));
    QCOMPARE(sent.value("side").toString(), QString("long"));
    QCOMPARE(sent.value("stopAtrMultiple").toDouble(), 1.5);
    QCOMPARE(sent.value("stopPlacement").toString(), QString("atr"));
    QCOMPARE(sent.value("enabled").toBool(true), false);
    QCOMPARE(QJsonDocument(sent.value("conditions").toArray()).toJson(QJsonDocument::Compact),
             QByteArray(R"([{"indicator":"rsi","kind":"indicator","operator":"lt","period":14,"value":30}])"));
  }

  void checksInOrder() {
    StrategyBuilderScreen b;
    b.resize(900, 900);
    ConditionDraft broken;
    broken.period = "";
    b._removeCondition(0);
    QVERIFY(b.drafts().isEmpty());
    b._save();
    QCOMPARE(b.errorText(), std::optional<QString>("Give the strategy a name."));
    b.findChild<QLineEdit*>("strategyName")->setText("  x ");
    Q_EMIT b.findChild<QLineEdit*>("strategyName")->textEdited("  x ");
    b._save();
    QCOMPARE(b.errorText(), std::optional<QString>("Add at least one condition."));
    b._addCondition();
    auto* period = b.findChild<QLineEdit*>("fieldPeriod");
    period->setText("");
    Q_EMIT period->textEdited("");
    QCOMPARE(labelText(&b, "conditionPreview"), QString("Fill in every field above."));
    b._save();
    QCOMPARE(b.errorText(), std::optional<QString>("One of the conditions has a missing or invalid value."));
    QCOMPARE(m_s->dev.server().lastRequest(kMine).method, QString());
    for (int i = 0; i < 9; ++i) b._addCondition();
    QCOMPARE(b.drafts().size(), 8);
  }

  void editsStoredStrategy() {
    StrategyBuilderScreen high(storedStrategy(7, 9));
    QCOMPARE(high.stopMultiple(), 5.0);
    QCOMPARE(labelText(&high, "conditionsTitle"), QString("Conditions · 9/8"));
    QVERIFY(!high.findChild<QAbstractButton*>("addCondition")->isEnabled());
    high._save();
    // The client sends all nine; this back end holds strategies to eight and says so.
    QTRY_VERIFY(!high.isSaving());
    QVERIFY(high.errorText() && !high.errorText()->isEmpty());
    const DevRequest r = m_s->dev.server().lastRequest(kMine + "/us-1");
    QCOMPARE(r.method, QString("PATCH"));
    QCOMPARE(r.json.toObject().value("stopAtrMultiple").toDouble(), 5.0);
    QCOMPARE(r.json.toObject().value("conditions").toArray().size(), 9);
    StrategyBuilderScreen odd(storedStrategy(1.3, 1));
    QCOMPARE(odd.stopMultiple(), 1.3);
    // The caption shows the multiple the same way before and after the slider moves.
    QCOMPARE(labelText(&high, "stopCaption"), QString("STOP DISTANCE · 5.0x ATR"));
    QCOMPARE(labelText(&odd, "stopCaption"), QString("STOP DISTANCE · 1.3x ATR"));
    odd.findChild<Slider*>("stopSlider")->setValue(6);
    QCOMPARE(labelText(&odd, "stopCaption"), QString("STOP DISTANCE · 3.0x ATR"));
  }

  void nameStopsAtTheBackEndsLimit() {
    StrategyBuilderScreen b;
    b.show();
    auto* name = b.findChild<QLineEdit*>("strategyName");
    QTest::keyClicks(name, QString(70, 'n'));
    QCOMPARE(name->text(), QString(60, 'n'));
    b._save();
    QTRY_VERIFY(!b.isSaving());
    QCOMPARE(b.errorText(), std::nullopt);
    QCOMPARE(m_s->dev.server().lastRequest(kMine).json.toObject().value("name").toString(), QString(60, 'n'));
  }

  // A choice made from the keyboard leaves the focus on the control that made it (the body is
  // laid out again around it), so the next key goes on from there.
  void choiceKeepsFocus_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("nth");  // which of the like-named controls
    QTest::newRow("timeframe") << "timeframe_1h" << 0;
    QTest::newRow("side") << "side_short" << 0;
    QTest::newRow("stop placement") << "placement_level" << 0;
    QTest::newRow("enabled") << "enabledSwitch" << 0;
    QTest::newRow("second condition's kind") << "kindPattern" << 1;
    QTest::newRow("add a condition") << "addCondition" << 0;
  }
  void choiceKeepsFocus() {
    QFETCH(QString, control);
    QFETCH(int, nth);
    StrategyBuilderScreen b;
    b.resize(900, 1400);
    b._addCondition();
    QVERIFY(shownActive(b));
    auto named = [&] { return b.findChildren<QAbstractButton*>(control); };
    QVERIFY(named().size() > nth);
    const int drafts = int(b.drafts().size());
    named()[nth]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(named()[nth], Qt::Key_Space);
    if (control == "addCondition") QCOMPARE(int(b.drafts().size()), drafts + 1);
    QApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), control);
    QCOMPARE(named().indexOf(static_cast<QAbstractButton*>(focused)), nth);
    // Still shown as focused from the keyboard.
    if (auto* p = qobject_cast<Pressable*>(focused)) QVERIFY(p->keyboardFocused());
  }

  // Every choice updates the controls where they stand: the field being typed in keeps its
  // widget, its text and the focus, the page keeps its scroll offset, and the field still edits
  // its own condition after an earlier one is removed.
  void choiceKeepsTheFormInPlace_data() {
    QTest::addColumn<QString>("control");  // the first of that name
    QTest::newRow("timeframe") << "timeframe_1h";
    QTest::newRow("side") << "side_short";
    QTest::newRow("stop placement") << "placement_level";
    QTest::newRow("enabled") << "enabledSwitch";
    QTest::newRow("first condition's kind") << "kindPattern";
    QTest::newRow("indicator") << "indicatorBox";
    QTest::newRow("operator") << "operatorBox";
    QTest::newRow("add a condition") << "addCondition";
    QTest::newRow("remove the first condition") << "removeCondition";
    QTest::newRow("save refused") << "saveStrategy";
  }
  void choiceKeepsTheFormInPlace() {
    QFETCH(QString, control);
    StrategyBuilderScreen b;
    b.resize(900, 420);
    b._addCondition();
    QVERIFY(shownActive(b));
    QPointer<QLineEdit> period = b.findChildren<QLineEdit*>("fieldPeriod").value(1);
    QVERIFY(period);
    period->setFocus();
    period->selectAll();
    QTest::keyClicks(period, "21");
    auto* scroll = b.findChild<QScrollArea*>();
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 60);
    scroll->verticalScrollBar()->setValue(60);

    if (auto boxes = b.findChildren<QComboBox*>(control); !boxes.isEmpty()) {
      boxes[0]->setCurrentIndex(1);
      Q_EMIT boxes[0]->activated(1);
    } else {
      b.findChildren<QAbstractButton*>(control)[0]->click();
    }
    QTRY_VERIFY(!b.isSaving());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(period);
    QCOMPARE(QApplication::focusWidget(), period.data());
    QCOMPARE(period->text(), QString("21"));
    QCOMPARE(scroll->verticalScrollBar()->value(), 60);
    QTest::keyClicks(period, "5");
    const int own = control == "removeCondition" ? 0 : 1;
    QCOMPARE(b.drafts()[own].period, QString("215"));
    QCOMPARE(b.findChildren<TextLabel*>("conditionPreview")[own]->text(), b.drafts()[own].build()->describe());
  }

  // Removing a condition from the keyboard hands the focus to the same control of the row that
  // takes its place; a pattern shows its lookback field only while it reads one.
  void removeAndPatternKeepTheRows() {
    StrategyBuilderScreen b;
    b.resize(900, 1400);
    b._addCondition();
    b._addCondition();
    QVERIFY(shownActive(b));
    auto removes = [&] { return b.findChildren<QAbstractButton*>("removeCondition"); };
    QPointer<QAbstractButton> next = removes()[1];
    removes()[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(removes()[0], Qt::Key_Space);
    QCOMPARE(b.drafts().size(), 2);
    QCOMPARE(QApplication::focusWidget(), next.data());
    QVERIFY(qobject_cast<Pressable*>(next.data())->showsFocusRing());
    // With one left it cannot be removed: its kind takes the focus.
    QTest::keyClick(next, Qt::Key_Space);
    QCOMPARE(b.drafts().size(), 1);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("kindIndicator"));
    QVERIFY(qobject_cast<Pressable*>(QApplication::focusWidget())->showsFocusRing());

    b.findChild<QAbstractButton*>("kindPattern")->click();
    auto* patterns = b.findChild<QComboBox*>("patternBox");
    QVERIFY(patterns->isVisible());
    QVERIFY(!b.findChild<QLineEdit*>("fieldPeriod")->isVisible());
    for (int i = 0; i < patterns->count(); ++i) {
      patterns->setCurrentIndex(i);
      Q_EMIT patterns->activated(i);
      QCOMPARE(b.findChild<QLineEdit*>("fieldLookback")->isVisible(),
               UserPatternX::usesLookback(UserPatternX::values()[i]));
      QVERIFY(b.findChild<QLineEdit*>("fieldWithin")->isVisible());
    }
  }

  void oneSavePerPress() {
    StrategyBuilderScreen b;
    b.show();
    auto* name = b.findChild<QLineEdit*>("strategyName");
    QTest::keyClicks(name, "Dip buyer");
    // The save is held until the second press has been made.
    m_s->dev.server().scriptFault("POST", kMine, DevFault{.gated = true});
    b._save();
    QTRY_COMPARE(m_s->dev.server().heldAt("POST", kMine), 1);
    b._save();
    QVERIFY(b.isSaving());
    QCOMPARE(m_s->dev.server().release("POST", kMine), 1);
    QTRY_VERIFY(!b.isSaving());
    int posts = 0;
    for (const DevRequest& r : m_s->dev.server().requests()) posts += r.method == "POST" && r.path == kMine;
    QCOMPARE(posts, 1);
    QCOMPARE(AppToast::currentText(), QString("Strategy created"));  // once, and no refusal of the second press
    QVERIFY(AppToast::currentIsSuccess());
  }
};

// The list of the user's strategies: the limit, optimistic changes and delivery notices.
class TestMyStrategies : public QObject {
  Q_OBJECT
  std::unique_ptr<SignedInWindow> m_s;

  MyStrategiesScreen* open() {
    auto* s = new MyStrategiesScreen;
    m_s->window.nav->push(s);
    [&] { QTRY_VERIFY(s->strategies()); }();
    return s;
  }
  // The cards on screen, top to bottom (the order of strategies()).
  static QList<QPointer<QWidget>> cardsOf(MyStrategiesScreen* s) {
    QList<QWidget*> cards;
    for (QWidget* c : s->findChildren<QWidget*>("strategyCard"))
      if (c->isVisibleTo(s)) cards.append(c);
    std::sort(cards.begin(), cards.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return {cards.begin(), cards.end()};
  }
  static QAbstractButton* switchOf(QWidget* card) { return card->findChild<QAbstractButton*>("strategySwitch"); }
  qsizetype patchesTo(const QString& id) const {
    qsizetype n = 0;
    for (const DevRequest& r : m_s->dev.server().requests())
      if (r.method == "PATCH" && r.path == kMine + "/" + id) ++n;
    return n;
  }
  static bool enabledOf(MyStrategiesScreen* s, const QString& id) {
    for (const UserStrategy& u : *s->strategies())
      if (u.id == id) return u.enabled;
    return false;
  }

 private Q_SLOTS:
  void init() { m_s = std::make_unique<SignedInWindow>(); }
  void cleanup() { m_s.reset(); }

  // A list that could not be read says so with Retry, never "No custom strategies yet"; Retry
  // reads again and shows the cards.
  void failedReadOffersRetry() {
    m_s->dev.server().scriptFault("GET", kMine, DevFault{.status = 500, .body = R"({"message":"down"})"});
    auto* s = new MyStrategiesScreen;
    m_s->window.nav->push(s);
    auto* error = s->findChild<QLabel*>("strategiesError");
    QVERIFY(error);
    QTRY_VERIFY(error->isVisibleTo(s));
    QCOMPARE(error->text(), QString("Could not load your strategies."));
    QVERIFY(!s->strategies());
    QVERIFY(!s->findChild<QWidget*>("strategiesEmpty")->isVisibleTo(s));
    s->findChild<QAbstractButton*>("strategiesRetry")->click();
    QTRY_VERIFY(s->strategies());
    QVERIFY(!error->isVisibleTo(s));
    QCOMPARE(cardsOf(s).size(), s->strategies()->size());
  }

  // Two reads overlap (a pull while the first is still out): the older answer, arriving last,
  // is not shown over the newer one.
  void olderReadDropped() {
    MyStrategiesScreen* s = open();
    const qsizetype before = s->strategies()->size();
    // The first read is held until the second has been answered.
    m_s->dev.server().scriptFault("GET", kMine, DevFault{.status = 200, .body = R"({"data":[]})", .gated = true});
    auto slow = TestAwait::start(TestAwait::asInt(s->_load()));
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", kMine), 1);
    SignalService api;
    QVERIFY(QCoro::waitFor(api.createStrategy(storedStrategy(1.5, 1))).first);
    auto fast = TestAwait::start(TestAwait::asInt(s->_load()));
    QTRY_VERIFY(fast->done);
    QVERIFY(!slow->done);
    QCOMPARE(m_s->dev.server().release("GET", kMine), 1);
    QTRY_VERIFY(slow->done);
    QCOMPARE(s->strategies()->size(), before + 1);
  }

  void atMostTenOnNew() {
    SignalService api;
    UserStrategy extra = storedStrategy(1.5, 1);
    for (int i = 0; i < 8; ++i) QVERIFY(QCoro::waitFor(api.createStrategy(extra)).first);
    MyStrategiesScreen* s = open();
    QCOMPARE(s->strategies()->size(), 10);
    const int depth = m_s->window.nav->depth();
    s->_openBuilder();
    QCOMPARE(AppToast::currentText(), QString("You can have at most 10 strategies."));
    QCOMPARE(m_s->window.nav->depth(), depth);
    s->_openBuilder(s->strategies()->first());
    QTRY_COMPARE(m_s->window.nav->depth(), depth + 1);
    QVERIFY(qobject_cast<StrategyBuilderScreen*>(m_s->window.nav->currentPage()));
  }

  // The window goes while the builder is on top of the list: the route ends as the navigator is
  // destroyed, with the list still inside it.
  void closingTheWindowOnTheBuilder_data() {
    QTest::addColumn<bool>("editing");
    QTest::newRow("new") << false;
    QTest::newRow("edit") << true;
  }
  void closingTheWindowOnTheBuilder() {
    QFETCH(bool, editing);
    auto window = std::make_unique<TestWindow>();
    auto* s = new MyStrategiesScreen;
    window->nav->push(s);
    QTRY_VERIFY(s->strategies());
    const int depth = window->nav->depth();
    if (editing)
      s->_openBuilder(s->strategies()->first());
    else
      s->_openBuilder();
    QTRY_COMPARE(window->nav->depth(), depth + 1);
    QVERIFY(qobject_cast<StrategyBuilderScreen*>(window->nav->currentPage()));
    window.reset();
    QTest::qWait(30);  // anything queued by the closing window runs now
  }

  // A long conditions line stops after two whole lines and says it goes on.
  void conditionsLineCapsAtTwoLines() {
    SignalService api;
    QVERIFY(QCoro::waitFor(api.createStrategy(storedStrategy(1.5, 8))).first);
    MyStrategiesScreen* s = open();
    ElidedLabel* longest = nullptr;
    QTRY_VERIFY(!s->findChildren<ElidedLabel*>("strategyConditions").isEmpty());
    for (ElidedLabel* l : s->findChildren<ElidedLabel*>("strategyConditions"))
      if (!longest || l->text().size() > longest->text().size()) longest = l;
    QTRY_VERIFY(longest->width() > 0);
    // At a width that needs three lines for all eight conditions.
    const QStringList lines = longest->linesFor(260);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.last().endsWith(QChar(0x2026)));
    QVERIFY(longest->height() >= longest->heightForWidth(longest->width()));  // no line cut through
  }

  void optimisticSwitchAndDelete() {
    MyStrategiesScreen* s = open();
    QVERIFY(enabledOf(s, "us-1"));
    m_s->dev.server().scriptFault("PATCH", kMine + "/us-1",
                                  DevFault{.status = 403, .body = R"({"message":"Not yours"})", .gated = true});
    s->_toggleEnabled(s->strategies()->first());
    QVERIFY(!enabledOf(s, "us-1"));
    QTRY_COMPARE(m_s->dev.server().heldAt("PATCH", kMine + "/us-1"), 1);
    QVERIFY(!enabledOf(s, "us-1"));
    QCOMPARE(m_s->dev.server().release("PATCH", kMine + "/us-1"), 1);
    QTRY_VERIFY(enabledOf(s, "us-1"));
    QCOMPARE(AppToast::currentText(), QString("Not yours"));
    s->_toggleEnabled(s->strategies()->first());
    QTRY_VERIFY(s->report() && s->report()->strategies.value("us-1").primary() == DeliveryBlocker::strategyDisabled);
    QVERIFY(!enabledOf(s, "us-1"));

    m_s->dev.server().scriptFault("DELETE", kMine + "/us-1", DevFault{.status = 500, .gated = true});
    s->_delete(s->strategies()->first());
    QCOMPARE(s->strategies()->size(), 1);
    QTRY_COMPARE(m_s->dev.server().heldAt("DELETE", kMine + "/us-1"), 1);
    QCOMPARE(s->strategies()->size(), 1);
    QCOMPARE(m_s->dev.server().release("DELETE", kMine + "/us-1"), 1);
    QTRY_COMPARE(s->strategies()->size(), 2);
    QCOMPARE(s->strategies()->last().id, QString("us-1"));
    QCOMPARE(AppToast::currentText(), QString("Could not delete the strategy"));
    s->_delete(s->strategies()->last());
    QTRY_COMPARE(AppToast::currentText(), QString("Strategy deleted"));
    QCOMPARE(s->strategies()->size(), 1);
  }

  // A switch, a reload and a delete change the cards where they stand: every card that stays is
  // the same widget, the keyboard focus stays on the switch it was on, which keeps its place.
  void cardsChangeInPlace() {
    m_s->window.resize(800, 600);
    QVERIFY(shownActive(m_s->window.root));
    SignalService api;
    for (int i = 0; i < 6; ++i) QVERIFY(QCoro::waitFor(api.createStrategy(storedStrategy(1.5, 2))).first);
    MyStrategiesScreen* s = open();
    QCOMPARE(s->strategies()->size(), 8);
    QList<QPointer<QWidget>> cards;
    QTRY_COMPARE((cards = cardsOf(s)).size(), 8);
    auto* scroll = s->findChild<QScrollArea*>("strategyList");
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 200);
    scroll->verticalScrollBar()->setValue(200);
    QAbstractButton* focused = switchOf(cards[6]);
    focused->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), focused);
    // The focused switch is scrolled into view; its place on screen is what the save and the reload
    // keep, whatever comes and goes above it meanwhile.
    QVERIFY(scroll->verticalScrollBar()->value() >= 200);
    const auto placeOf = [&focused] { return focused->mapTo(focused->window(), QPoint()).y(); };
    const int place = placeOf();
    const bool was = focused->isChecked();
    const QString focusedId = s->strategies()->at(6).id;

    // Space on the focused switch: the switch answers at once and its save goes.
    QTest::keyClick(focused, Qt::Key_Space);
    QCOMPARE(focused->isChecked(), !was);
    QCOMPARE(enabledOf(s, focusedId), !was);
    QTRY_VERIFY(!s->isSwitching(focusedId));
    QTRY_VERIFY(s->report().has_value());
    QCOMPARE(patchesTo(focusedId), 1);
    QCOMPARE(cardsOf(s), cards);
    QCOMPARE(QApplication::focusWidget(), focused);
    QTRY_COMPARE(placeOf(), place);

    // A reload (a pull, the builder's save) takes the answer into the same cards.
    QSignalSpy loaded(s, &MyStrategiesScreen::loaded);
    s->_load();
    QTRY_COMPARE(loaded.size(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(cardsOf(s), cards);
    QCOMPARE(QApplication::focusWidget(), focused);
    QTRY_COMPARE(placeOf(), place);

    // A delete takes out that card alone.
    s->_delete(s->strategies()->at(7));
    QTRY_COMPARE(AppToast::currentText(), QString("Strategy deleted"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!cards[7]);
    cards.removeLast();
    QCOMPARE(cardsOf(s), cards);
    QCOMPARE(QApplication::focusWidget(), focused);
  }

  // While a switch's save is out, another press on it sends nothing and the switch keeps showing
  // the change on its way; other strategies' switches work meanwhile. A refusal sets it back.
  void switchSendsOnceWhileItsSaveIsOut() {
    MyStrategiesScreen* s = open();
    QList<QPointer<QWidget>> cards;
    QTRY_COMPARE((cards = cardsOf(s)).size(), 2);
    QCOMPARE(s->strategies()->at(0).id, QString("us-1"));
    const QString other = s->strategies()->at(1).id;
    QAbstractButton* first = switchOf(cards[0]);
    QAbstractButton* second = switchOf(cards[1]);
    QVERIFY(first->isChecked());
    m_s->dev.server().clearRequests();
    // The save is held until the second press and the other switch have been tried.
    m_s->dev.server().scriptFault("PATCH", kMine + "/us-1", DevFault{.gated = true});

    QTest::mouseClick(first, Qt::LeftButton);
    QVERIFY(!first->isChecked());
    QVERIFY(s->isSwitching("us-1"));
    QTRY_COMPARE(m_s->dev.server().heldAt("PATCH", kMine + "/us-1"), 1);
    QTest::mouseClick(first, Qt::LeftButton);
    QVERIFY(!first->isChecked());
    const bool otherWas = second->isChecked();
    QTest::mouseClick(second, Qt::LeftButton);
    QCOMPARE(second->isChecked(), !otherWas);
    QTRY_COMPARE(patchesTo(other), 1);
    QTRY_VERIFY(!s->isSwitching(other));
    QVERIFY(s->isSwitching("us-1"));
    QCOMPARE(m_s->dev.server().release("PATCH", kMine + "/us-1"), 1);
    QTRY_VERIFY(!s->isSwitching("us-1"));
    QCOMPARE(patchesTo("us-1"), 1);
    QVERIFY(!enabledOf(s, "us-1"));
    QVERIFY(!first->isChecked());

    // Its save answered: the next press sends again; refused, the switch goes back.
    m_s->dev.server().scriptFault("PATCH", kMine + "/us-1",
                                  DevFault{.status = 403, .body = R"({"message":"Not yours"})", .gated = true});
    QTest::mouseClick(first, Qt::LeftButton);
    QVERIFY(first->isChecked());
    QTRY_COMPARE(m_s->dev.server().heldAt("PATCH", kMine + "/us-1"), 1);
    QVERIFY(first->isChecked());
    QCOMPARE(m_s->dev.server().release("PATCH", kMine + "/us-1"), 1);
    QTRY_COMPARE(AppToast::currentText(), QString("Not yours"));
    QVERIFY(!first->isChecked());
    QVERIFY(!enabledOf(s, "us-1"));
    QCOMPARE(patchesTo("us-1"), 2);
    QVERIFY(!s->isSwitching("us-1"));
  }

  void noticeTexts_data() {
    QTest::addColumn<QList<DeliveryBlocker>>("blockers");
    QTest::addColumn<bool>("paper");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("action");
    using B = DeliveryBlocker;
    QTest::newRow("live, paper") << QList<B>{} << true << "Live · signals open a position in your paper account" << "";
    QTest::newRow("live") << QList<B>{} << false << "Live · signals are being delivered" << "";
    QTest::newRow("disabled first") << QList<B>{B::strategyDisabled, B::signalsDisabled} << false << "" << "";
    QTest::newRow("signals off") << QList<B>{B::signalsDisabled} << false
                                 << "Signal delivery is off, so nothing from this strategy reaches you." << "Turn on";
    QTest::newRow("floor") << QList<B>{B::belowConfidenceFloor} << false
                           << "Your confidence filter is above the 63% these signals score, so they are filtered out."
                           << "Adjust";
    QTest::newRow("filter") << QList<B>{B::excludedByFilter} << false
                            << "Your delivery filter lists specific strategies and this is not one of them." << "Adjust";
    QTest::newRow("mirror") << QList<B>{B::paperMirrorOff} << false
                            << "Signals arrive, but \"open them in my paper account\" is off, so no position is taken."
                            << "Turn on";
    QTest::newRow("no paper") << QList<B>{B::noPaperAccount} << false
                              << "Signals arrive, but you have no paper account for them to open a position in. Add "
                                 "one from your exchange connections."
                              << "";
    QTest::newRow("empty paper") << QList<B>{B::paperAccountEmpty} << false
                                 << "Signals arrive, but your paper account has no balance to size a position against."
                                 << "";
    QTest::newRow("unknown") << QList<B>{B::unknown} << false << "Something is stopping these signals reaching you."
                             << "Check";
  }
  void noticeTexts() {
    QFETCH(QList<DeliveryBlocker>, blockers);
    QFETCH(bool, paper);
    QFETCH(QString, text);
    QFETCH(QString, action);
    StrategyDelivery d;
    d.confidence = 0.625;
    d.opensPaper = paper;
    d.blockers = blockers;
    QCOMPARE(StrategyDeliveryNotice::text(d), text);
    QCOMPARE(StrategyDeliveryNotice::action(d).value_or(QString()), action);
    StrategyDeliveryNotice notice(d, {});
    auto* fix = notice.findChild<Button*>("deliveryFix");
    QCOMPARE(fix != nullptr, !action.isEmpty());
    if (!fix) return;
    // Accent text that ends the notice's 11-pixel line: no box, no taller than a line of it.
    QCOMPARE(fix->variant(), Button::Variant::Text);
    QVERIFY2(fix->sizeHint().height() <= QFontMetrics(Fonts::ui(11, QFont::DemiBold)).height() + 6,
             qPrintable(QString::number(fix->sizeHint().height())));
    QVERIFY(std::abs(fix->currentInk().hslHue() - AppColors::accent().hslHue()) <= 12);
  }

  void turnOnKeepsOtherPreferences() {
    SignalService api;
    SignalSubscription prefs;
    prefs.enabled = false;
    prefs.symbols = {"BTCUSDT", "ETHUSDT"};
    prefs.strategies = {"user:us-1"};
    prefs.minConfidence = 0.45;
    prefs.mirrorToMyPaper = true;
    QCOMPARE(QCoro::waitFor(api.saveSubscription(prefs)), std::nullopt);
    MyStrategiesScreen* s = open();
    QCOMPARE(s->report()->strategies.value("us-1").primary(), std::optional(DeliveryBlocker::signalsDisabled));
    s->_clearBlocker(DeliveryBlocker::signalsDisabled);
    QTRY_COMPARE(AppToast::currentText(), QString("Signal delivery updated"));
    const DevRequest put = m_s->dev.server().lastRequest("/api/3011/signals/subscription");
    QCOMPARE(put.method, QString("PUT"));
    QCOMPARE(put.body, prefs.copyWith(true).toJson());
    QTRY_VERIFY(s->report()->strategies.value("us-1").primary() != DeliveryBlocker::signalsDisabled);
  }

  // "Turn on" waits on the card it was pressed on, and only there, while the preferences are
  // saved and the notices read again; the page is not left meanwhile, and says why, then goes
  // once the save has ended.
  void turnOnWaitsOnItsCard() {
    SignalService api;
    SignalSubscription prefs;
    prefs.enabled = false;
    QCOMPARE(QCoro::waitFor(api.saveSubscription(prefs)), std::nullopt);
    // Every strategy switched on, so each card says delivery is off.
    for (UserStrategy u : QCoro::waitFor(api.myStrategies()).value_or(QList<UserStrategy>())) {
      if (u.enabled) continue;
      u.enabled = true;
      QVERIFY(QCoro::waitFor(api.updateStrategy(u.id, u)).first);
    }
    m_s->window.nav->push(new QWidget);  // a page to go back to
    QPointer<MyStrategiesScreen> s = open();
    QList<Button*> fixes;
    for (QWidget* card : cardsOf(s))
      if (auto* fix = card->findChild<Button*>("deliveryFix")) fixes << fix;
    QVERIFY2(fixes.size() >= 2, "two strategies whose signals are off");
    // The save is held until Esc has been tried.
    m_s->dev.server().scriptFault("PUT", "/api/3011/signals/subscription", DevFault{.gated = true});
    const int depth = m_s->window.nav->depth();
    QTest::mouseClick(fixes[1], Qt::LeftButton, {}, fixes[1]->rect().center());
    QTRY_VERIFY(fixes[1]->isBusy());
    QVERIFY(!fixes[0]->isBusy());
    QTest::keyClick(s, Qt::Key_Escape);
    QVERIFY(s && m_s->window.nav->isCurrent(s));
    QCOMPARE(AppToast::currentText(), AppToast::kBackWaits);
    QTRY_COMPARE(m_s->dev.server().heldAt("PUT", "/api/3011/signals/subscription"), 1);
    QCOMPARE(m_s->dev.server().release("PUT", "/api/3011/signals/subscription"), 1);
    // Saved and read again: the notices say delivery is on, and nothing waits.
    QTRY_COMPARE_WITH_TIMEOUT(AppToast::currentText(), QString("Signal delivery updated"), TestTiming::held(10000));
    QTRY_VERIFY(s->report() && s->report()->strategies.value("us-1").primary() != DeliveryBlocker::signalsDisabled);
    for (Button* fix : s->findChildren<Button*>("deliveryFix")) QVERIFY(!fix->isBusy());
    QTest::keyClick(s, Qt::Key_Escape);
    QCOMPARE(m_s->window.nav->depth(), depth - 1);
  }
};

TAVLEN_TEST(TestStrategyBuilder);
TAVLEN_TEST(TestMyStrategies);

#include "test_strategy_screens.moc"
