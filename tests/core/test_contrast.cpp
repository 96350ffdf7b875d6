#include <QTest>
#include <memory>

#include "test_main.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/history/recap_pager.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"

namespace {
// Body text needs 4.5:1 against its ground; large text and glyphs 3:1.
constexpr double kBodyText = 4.5;
constexpr double kLargeText = 3.0;

struct Surface {
  const char* name;
  QColor (*of)(const AppColors&);
};
const Surface kSurfaces[] = {
    {"background", [](const AppColors& c) { return c.background(); }},
    {"surface", [](const AppColors& c) { return c.surface(); }},
    {"raised", [](const AppColors& c) { return c.surfaceRaised(); }},
};

struct TextRole {
  const char* name;
  QColor (*of)(const AppColors&);
  // The hue whose faint tint a chip of this role sits on (invalid: none).
  QColor tint;
};
const TextRole kTextRoles[] = {
    {"text", [](const AppColors& c) { return c.text(); }, {}},
    {"up", [](const AppColors& c) { return c.upText(); }, AppColors::up()},
    {"down", [](const AppColors& c) { return c.downText(); }, AppColors::down()},
    {"amber", [](const AppColors& c) { return c.amberText(); }, AppColors::amber()},
    {"accent", [](const AppColors& c) { return c.accentText(); }, AppColors::accent()},
};

// What a translucent colour looks like over an opaque ground.
QColor over(QColor top, QColor ground) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(a * top.redF() + (1 - a) * ground.redF()),
                          float(a * top.greenF() + (1 - a) * ground.greenF()),
                          float(a * top.blueF() + (1 - a) * ground.blueF()));
}

void setLight(bool light) { ThemeController::mode().setValue(light ? ThemeMode::Light : ThemeMode::Dark); }
}  // namespace

// Every text colour on every ground it is drawn on, in both themes.
class ContrastTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() { setLight(false); }

  void ratioFormula_data() {
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor(0xFF6C63FFu) << QColor(0xFF6C63FFu) << 1.0;
    // The faults the light theme showed: the gain hue as text on white.
    QTest::newRow("gain hue on white") << AppColors::up() << QColor(Qt::white) << 1.65;
    QTest::newRow("white on the gain hue") << QColor(Qt::white) << AppColors::up() << 1.65;
    QTest::newRow("half-transparent black on white")
        << QColor(0, 0, 0, 128) << QColor(Qt::white) << 4.0;
  }
  void ratioFormula() {
    QFETCH(QColor, text);
    QFETCH(QColor, ground);
    QFETCH(double, ratio);
    QVERIFY2(std::abs(AppColors::contrast(text, ground) - ratio) < 0.02,
             qPrintable(QString::number(AppColors::contrast(text, ground))));
  }

  void textRolesReadOnEveryGround_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("surface");
    QTest::addColumn<bool>("tinted");
    for (bool dark : {true, false})
      for (int r = 0; r < int(std::size(kTextRoles)); ++r)
        for (int s = 0; s < int(std::size(kSurfaces)); ++s)
          for (bool tinted : {false, true}) {
            // Chips sit on cards and pages, not on raised controls.
            if (tinted && (!kTextRoles[r].tint.isValid() || s == 2)) continue;
            QTest::addRow("%s %s on %s%s", dark ? "dark" : "light", kTextRoles[r].name, kSurfaces[s].name,
                          tinted ? " under its chip tint" : "")
                << dark << r << s << tinted;
          }
  }
  void textRolesReadOnEveryGround() {
    QFETCH(bool, dark);
    QFETCH(int, role);
    QFETCH(int, surface);
    QFETCH(bool, tinted);
    const AppColors c{dark};
    QColor ground = kSurfaces[surface].of(c);
    // Chips of a colour sit on its tint at up to 0.15.
    if (tinted) ground = over(AppColors::withAlpha(kTextRoles[role].tint, 0.15), ground);
    const double ratio = AppColors::contrast(kTextRoles[role].of(c), ground);
    QVERIFY2(ratio >= kBodyText, qPrintable(QString::number(ratio, 'f', 2)));
  }

  // The meaning hues keep their exact colours wherever they are fills or marks; only text moves.
  void textShadesKeepTheHue_data() {
    QTest::addColumn<QColor>("hue");
    QTest::addColumn<QColor>("lightText");
    QTest::newRow("up") << AppColors::up() << AppColors{false}.upText();
    QTest::newRow("down") << AppColors::down() << AppColors{false}.downText();
    QTest::newRow("amber") << AppColors::amber() << AppColors{false}.amberText();
    QTest::newRow("accent") << AppColors::accent() << AppColors{false}.accentText();
    QTest::newRow("light accent") << AppColors::accentLight() << AppColors{false}.accentText();
  }
  void textShadesKeepTheHue() {
    QFETCH(QColor, hue);
    QFETCH(QColor, lightText);
    QVERIFY(std::abs(hue.hslHueF() - lightText.hslHueF()) < 0.01);
    QVERIFY(lightText.lightnessF() < hue.lightnessF());
    QCOMPARE(AppColors{true}.ink(hue), hue == AppColors::accent() ? AppColors::accentLight() : hue);
    QCOMPARE(AppColors{false}.ink(hue), lightText);
    // The alpha a caller asked for stays.
    QVERIFY(std::abs(AppColors{false}.ink(AppColors::withAlpha(hue, 0.5)).alphaF() - 0.5) < 0.01);
    QCOMPARE(AppColors{false}.ink(QColor(0xFF123456u)), QColor(0xFF123456u));
  }

  // The labels a user reads on filled buttons, through the button that draws them.
  void buttonLabelsReadOnTheirFill_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<bool>("dark");
    for (bool dark : {true, false}) {
      const char* theme = dark ? "dark" : "light";
      QTest::addRow("%s Buy BTC on gain", theme) << "Buy BTC" << AppColors::up() << dark;
      QTest::addRow("%s LONG BTC on gain", theme) << "LONG BTC" << AppColors::up() << dark;
      QTest::addRow("%s Sell BTC on loss", theme) << "Sell BTC" << AppColors::down() << dark;
      QTest::addRow("%s SHORT BTC on loss", theme) << "SHORT BTC" << AppColors::down() << dark;
      QTest::addRow("%s on amber", theme) << "Upgrade" << AppColors::amber() << dark;
      QTest::addRow("%s on a dark fill", theme) << "Close" << QColor(0xFFB33939u) << dark;
    }
  }
  void buttonLabelsReadOnTheirFill() {
    QFETCH(QString, label);
    QFETCH(QColor, fill);
    QFETCH(bool, dark);
    setLight(!dark);
    Button button(label);
    button.setColor(fill);
    const double ratio = AppColors::contrast(button.currentInk(), fill);
    QVERIFY2(ratio >= kBodyText, qPrintable(QString::number(ratio, 'f', 2)));
    // Tonal buttons of a meaning colour draw its text shade on its tint.
    if (fill == QColor(0xFFB33939u)) return;
    button.setVariant(Button::Variant::Tonal);
    const AppColors c{dark};
    const QColor ground = over(AppColors::withAlpha(fill, 0.15), c.surface());
    QVERIFY(AppColors::contrast(button.currentInk(), ground) >= kBodyText);
  }

  // The primary action keeps its white label; an explicit label colour wins.
  void accentAndChosenLabelsStay() {
    Button primary("Continue");
    QCOMPARE(primary.currentInk(), QColor(Qt::white));
    Button chosen("Renew", Button::Variant::Filled);
    chosen.setColor(AppColors::up());
    chosen.setTextColor(QColor(0xFF222222u));
    QCOMPARE(chosen.currentInk(), QColor(0xFF222222u));
  }

  // Text widgets given a meaning hue draw its text shade.
  void labelsDrawTheTextShade_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
  }
  void labelsDrawTheTextShade() {
    QFETCH(bool, dark);
    setLight(!dark);
    const AppColors c{dark};
    TextLabel gain("+$12.00");
    gain.setColorFn([](const AppColors&) { return AppColors::up(); });
    QCOMPARE(gain.currentColor(), c.upText());
    TextLabel loss("-$3.00");
    loss.setColorFn([](const AppColors&) { return AppColors::down(); });
    QCOMPARE(loss.currentColor(), c.downText());
    TextLabel secondary("note");
    secondary.setTextAlpha(0.5);
    QCOMPARE(secondary.currentColor(), c.secondaryText(0.5));
    // A glyph of the icon font is a mark and keeps the alpha it asked for.
    TextLabel glyph{QString(QChar(MI::search))};
    glyph.setFont(Fonts::icons(20));
    glyph.setTextAlpha(0.3);
    QCOMPARE(glyph.currentColor(), c.text(0.3));
  }

  // Secondary text at the faint alphas the screens ask for reads on every ground of both themes,
  // whether drawn by a label, a text button or a section caption; alphas that already read stay as asked.
  void secondaryTextReads_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<int>("surface");
    for (bool dark : {true, false})
      for (double alpha : {0.3, 0.4, 0.45, 0.5, 0.55, 0.6})
        for (int s = 0; s < int(std::size(kSurfaces)); ++s)
          QTest::addRow("%s %.2f on %s", dark ? "dark" : "light", alpha, kSurfaces[s].name) << dark << alpha << s;
  }
  void secondaryTextReads() {
    QFETCH(bool, dark);
    QFETCH(double, alpha);
    QFETCH(int, surface);
    setLight(!dark);
    const AppColors c{dark};
    const QColor ground = kSurfaces[surface].of(c);
    QCOMPARE(c.readable(c.text(alpha)), c.secondaryText(alpha));
    const double ratio = AppColors::contrast(c.secondaryText(alpha), ground);
    QVERIFY2(ratio >= kBodyText, qPrintable(QString::number(ratio, 'f', 2)));
    const std::unique_ptr<TextLabel> caption(fieldCaption("NETWORK", nullptr, 0.9, alpha));
    Button link("Skip", Button::Variant::Text);
    link.setColorFn([alpha](const AppColors& c) { return c.text(alpha); });
    for (const QColor& shown : {caption->currentColor(), link.currentInk()}) {
      const double r = AppColors::contrast(shown, ground);
      QVERIFY2(r >= kBodyText, qPrintable(QString::number(r, 'f', 2)));
    }
    // Where the asked alpha already reads, it is kept: the dark theme keeps its look.
    if (alpha >= c.readableAlpha()) QCOMPARE(c.secondaryText(alpha), c.text(alpha));
  }

  // Only the text colour moves: other colours and alphas that read are left as they are.
  void readableLeavesOtherColours_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("color");
    for (bool dark : {true, false}) {
      const char* theme = dark ? "dark" : "light";
      const AppColors c{dark};
      QTest::addRow("%s full text", theme) << dark << c.text();
      QTest::addRow("%s text at 0.7", theme) << dark << c.text(0.7);
      QTest::addRow("%s faint gain", theme) << dark << AppColors::withAlpha(c.upText(), 0.3);
      QTest::addRow("%s faint other grey", theme) << dark << QColor(0x80, 0x80, 0x80, 80);
    }
  }
  void readableLeavesOtherColours() {
    QFETCH(bool, dark);
    QFETCH(QColor, color);
    QCOMPARE(AppColors{dark}.readable(color), color);
  }

  // The recap pages: the big value (large text) and the caption under it on every page's gradient,
  // measured under the middle of the text; both outcomes of the pages that change with the result.
  void recapPagesRead_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("good");
    TradeRecap sample;
    const int pages = int(RecapPage::build(sample, "x").size());
    for (int i = 0; i < pages; ++i)
      for (bool good : {true, false}) QTest::addRow("page %d, %s", i, good ? "gains" : "losses") << i << good;
  }
  void recapPagesRead() {
    QFETCH(int, page);
    QFETCH(bool, good);
    TradeRecap r;
    r.trades = 4;
    r.wins = good ? 3 : 1;
    r.losses = good ? 1 : 3;
    r.net = good ? 120 : -80;
    const RecapPage p = RecapPage::build(r, "your account")[page];
    const double value = AppColors::contrast(p.ink(), p.middle());
    const double caption = AppColors::contrast(p.captionInk(), p.middle());
    QVERIFY2(value >= kLargeText, qPrintable(QString::number(value, 'f', 2)));
    QVERIFY2(caption >= kBodyText, qPrintable(p.caption + ": " + QString::number(caption, 'f', 2)));
  }
};

TAVLEN_TEST(ContrastTest);
#include "test_contrast.moc"
