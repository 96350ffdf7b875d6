#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "services/browser_sign_in.h"
#include "test_main.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/dashboard/upgrade_banner.h"
#include "widgets/history/goal_banner.h"
#include "widgets/history/recap_pager.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/markets/fear_greed_card.h"
#include "widgets/trading/futures_ticket.h"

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
    {"secondary at its faintest", [](const AppColors& c) { return c.secondaryText(0); }, {}},
    {"readable faint text", [](const AppColors& c) { return c.readable(c.text(0.2)); }, {}},
    {"faint gain caption", [](const AppColors& c) { return c.faintInk(AppColors::up(), 0.5); }, {}},
    {"faint loss caption", [](const AppColors& c) { return c.faintInk(AppColors::down(), 0.5); }, {}},
    {"faint amber caption", [](const AppColors& c) { return c.faintInk(AppColors::amber(), 0.3); }, {}},
};

// What a translucent colour looks like over an opaque ground.
QColor over(QColor top, QColor ground) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(a * top.redF() + (1 - a) * ground.redF()),
                          float(a * top.greenF() + (1 - a) * ground.greenF()),
                          float(a * top.blueF() + (1 - a) * ground.blueF()));
}

// ---- The source scan: every text a painter draws takes its colour from a text role.

// The text of a balanced parenthesis group opening at `open` (just after the '(').
QString argumentAt(const QString& src, qsizetype open) {
  int depth = 1;
  qsizetype i = open;
  for (; i < src.size() && depth > 0; ++i) {
    if (src[i] == '(') ++depth;
    else if (src[i] == ')') --depth;
  }
  return src.mid(open, i - open - 1);
}

// Splits at the first `ch` outside brackets (a ':' of '::' does not count).
std::optional<std::pair<QString, QString>> splitTop(const QString& e, QChar ch) {
  int depth = 0;
  for (qsizetype k = 0; k < e.size(); ++k) {
    const QChar x = e[k];
    if (x == '(' || x == '[' || x == '{') ++depth;
    else if (x == ')' || x == ']' || x == '}') --depth;
    else if (x == ch && depth == 0) {
      if (ch == ':' && ((k + 1 < e.size() && e[k + 1] == ':') || (k > 0 && e[k - 1] == ':'))) continue;
      return std::make_pair(e.left(k), e.mid(k + 1));
    }
  }
  return std::nullopt;
}

// A pen colour is a text role when each branch of it is a call of a role (ink, secondaryText,
// readable, onFill, faintInk, the text shades of the meaning colours, the full text colour, or a text widget's
// current colour, which applies them), or a local colour set from one.
bool isTextRole(QString e, const QString& before, int depth = 0) {
  static const QRegularExpression role(
      R"(^[\w:.\->()]*?\b(ink|secondaryText|readable|onFill|upText|downText|amberText|accentText|currentColor|currentInk|captionInk|faintInk)\()");
  static const QRegularExpression fullText(R"(^((\w+(\(\))?)(\.|->))*text\(\)$)");
  static const QRegularExpression name(R"(^\w+$)");
  e = e.trimmed();
  while (e.startsWith('(') && e.endsWith(')') && argumentAt(e, 1).size() == e.size() - 2) e = e.mid(1, e.size() - 2).trimmed();
  if (const auto cond = splitTop(e, '?')) {
    const auto branches = splitTop(cond->second, ':');
    return branches && isTextRole(branches->first, before, depth) && isTextRole(branches->second, before, depth);
  }
  if (fullText.match(e).hasMatch() || role.match(e).hasMatch()) return true;
  if (name.match(e).hasMatch() && depth < 3) {
    const QRegularExpression init("\\b" + e + R"(\s*(=|\{)\s*([^;]+);)");
    QRegularExpressionMatch last;
    for (auto it = init.globalMatch(before); it.hasNext();) last = it.next();
    if (last.hasMatch()) {
      QString value = last.captured(2);
      if (last.captured(1) == "{" && value.endsWith('}')) value.chop(1);
      return isTextRole(value, before.left(last.capturedStart()), depth + 1);
    }
  }
  return false;
}

// Painted texts whose colour is meant to be something else, with the reason.
struct Exempt {
  const char* file;
  const char* pen;
};
const Exempt kExempt[] = {
    {"src/ui/icons.cpp", "color"},  // the icon font's glyphs are marks, not text to read
    {"src/widgets/common/auth_widgets.cpp", "c.text(0.2)"},  // a field's hint stays faint
    {"src/widgets/dashboard/dashboard_source_menu.cpp", "c.text(on ? 0.75 : 0.3)"},  // a disabled control stays faint
};

// file:line: pen, for every painted text whose pen is not a text role.
QStringList paintedTextsOutsideTheRoles(const QString& root) {
  QStringList found;
  static const QRegularExpression draw(R"((\b(drawText|drawStaticText)|\bFonts::drawHeldTail)\s*\()");
  static const QRegularExpression pen(R"(\bsetPen\s*\()");
  for (QDirIterator it(root + "/src", {"*.cpp"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString src = QString::fromUtf8(f.readAll());
    const QString rel = QDir(root).relativeFilePath(path);
    for (auto m = draw.globalMatch(src); m.hasNext();) {
      const auto d = m.next();
      const QString before = src.left(d.capturedStart());
      const int line = int(before.count('\n')) + 1;
      QRegularExpressionMatch last;
      for (auto p = pen.globalMatch(before); p.hasNext();) last = p.next();
      if (!last.hasMatch()) {
        found << QString("%1:%2: no pen").arg(rel).arg(line);
        continue;
      }
      const QString arg = argumentAt(src, last.capturedEnd());
      const bool exempt = std::any_of(std::begin(kExempt), std::end(kExempt), [&](const Exempt& x) {
        return rel == QLatin1String(x.file) && arg.trimmed() == QLatin1String(x.pen);
      });
      if (!exempt && !isTextRole(arg, src.left(last.capturedStart())))
        found << QString("%1:%2: %3").arg(rel).arg(line).arg(arg.simplified());
    }
  }
  return found;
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

  // The pages the browser shows during a sign-in through it: every text colour their style gives
  // reads on the page's ground.
  void browserSignInPagesRead_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::newRow("completing") << BrowserSignInListener::callbackPage("nonce");
    QTest::newRow("signed in") << BrowserSignInListener::successPage();
    QTest::newRow("failed") << BrowserSignInListener::failurePage();
  }
  void browserSignInPagesRead() {
    QFETCH(QByteArray, page);
    const QString html = QString::fromUtf8(page);
    const auto cssColor = [](const QString& v) {
      static const QRegularExpression rgba(R"(^rgba\((\d+),(\d+),(\d+),([\d.]+)\)$)");
      if (const auto m = rgba.match(v.trimmed()); m.hasMatch())
        return QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                      qRound(m.captured(4).toDouble() * 255));
      return QColor::fromString(v.trimmed());
    };
    const auto ground = QRegularExpression(R"(body\{[^}]*\bbackground:([^;}]+))").match(html);
    QVERIFY(ground.hasMatch());
    const QColor background = cssColor(ground.captured(1));
    QVERIFY(background.isValid() && background.alpha() == 255);
    int colours = 0;
    static const QRegularExpression color(R"((?<![\w-])color:([^;}]+))");
    for (auto it = color.globalMatch(html); it.hasNext(); ++colours) {
      const QString value = it.next().captured(1);
      const QColor text = cssColor(value);
      QVERIFY2(text.isValid(), qPrintable(value));
      const double ratio = AppColors::contrast(text, background);
      QVERIFY2(ratio >= kBodyText, qPrintable(QString("%1: %2").arg(value).arg(ratio, 0, 'f', 2)));
    }
    // The body's own colour, the paragraphs' and the accent's.
    QCOMPARE(colours, 3);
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

  // Labels on filled controls: the accent fill a label sits on is deepened to about 5:1 with white,
  // wherever the control is drawn; lines, marks and see-through tints keep the accent.
  void filledLabelsReadAtFive_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
  }
  void filledLabelsReadAtFive() {
    QFETCH(bool, dark);
    setLight(!dark);
    const QColor fill = AppColors::labelFill(AppColors::accent());
    QVERIFY(std::abs(fill.hslHueF() - AppColors::accent().hslHueF()) < 0.02);
    Button primary("Continue");
    QCOMPARE(primary.currentInk(), QColor(Qt::white));
    QVERIFY2(AppColors::contrast(primary.currentInk(), fill) >= 4.9,
             qPrintable(QString::number(AppColors::contrast(primary.currentInk(), fill), 'f', 2)));
    QVERIFY(AppColors::contrast(AppColors::onFill(fill), fill) >= 4.9);
    QCOMPARE(AppColors::labelFill(AppColors::withAlpha(AppColors::accent(), 0.15)),
             AppColors::withAlpha(AppColors::accent(), 0.15));
    QCOMPARE(AppColors::labelFill(AppColors::up()), AppColors::up());
    // The button paints the deeper fill under its label.
    primary.resize(160, 40);
    const QImage shot = primary.grab().toImage();
    QCOMPARE(QColor(shot.pixel(6, 20)).rgb(), fill.rgb());
  }

  // Any colour given to text reads on every ground of the theme, in its own hue: a screen's own
  // warning amber, the fear and greed bands, medals, brand colours.
  void anyHueInkReads_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("hue");
    QList<QPair<QString, QColor>> hues{{"futures amber", FuturesTicket::amber()},
                                       {"gold", QColor(0xFFFFC94Du)},
                                       {"silver", QColor(0xFFB8C4D0u)},
                                       {"bronze", QColor(0xFFCD8A4Eu)},
                                       {"brand teal", QColor(0xFF26A17Bu)},
                                       {"dark red fill", QColor(0xFFB33939u)},
                                       {"navy", QColor(0xFF1A237Eu)}};
    for (int v : {0, 10, 30, 50, 60, 80, 100}) hues.append({QString("fear and greed %1").arg(v), FearGreedCard::bandColor(v)});
    for (bool dark : {true, false})
      for (const auto& [name, hue] : hues) QTest::addRow("%s %s", dark ? "dark" : "light", qPrintable(name)) << dark << hue;
  }
  void anyHueInkReads() {
    QFETCH(bool, dark);
    QFETCH(QColor, hue);
    const AppColors c{dark};
    const QColor shade = c.ink(hue);
    for (const Surface& s : kSurfaces) {
      const double ratio = AppColors::contrast(shade, s.of(c));
      QVERIFY2(ratio >= kBodyText, qPrintable(QString("%1 on %2: %3").arg(shade.name(), s.name).arg(ratio, 0, 'f', 2)));
    }
    if (hue.hslSaturationF() > 0.15f) QVERIFY(std::abs(shade.hslHueF() - hue.hslHueF()) < 0.02);
    // A colour that already reads is left as it is.
    QCOMPARE(c.ink(shade), shade);
    // Text labels draw that shade.
    setLight(!dark);
    TextLabel label("62");
    label.setColorFn([hue](const AppColors&) { return hue; });
    QCOMPARE(label.currentColor(), shade);
  }

  // Lines of the meaning colours stand out from the cards at 3:1 (the gain curves on white).
  void graphicsStandOut_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("hue");
    for (bool dark : {true, false}) {
      const char* theme = dark ? "dark" : "light";
      QTest::addRow("%s up", theme) << dark << AppColors::up();
      QTest::addRow("%s down", theme) << dark << AppColors::down();
      QTest::addRow("%s amber", theme) << dark << AppColors::amber();
      QTest::addRow("%s accent", theme) << dark << AppColors::accent();
    }
  }
  void graphicsStandOut() {
    QFETCH(bool, dark);
    QFETCH(QColor, hue);
    const AppColors c{dark};
    const double ratio = AppColors::contrast(c.graphic(hue), c.surface());
    QVERIFY2(ratio >= kLargeText, qPrintable(QString::number(ratio, 'f', 2)));
    // Where the colour already stands out it stays (the dark theme's lines keep their colours).
    if (AppColors::contrast(hue, c.surface()) >= kLargeText) QCOMPARE(c.graphic(hue), hue);
    // The curves are drawn in it, their theme read from the zero line's text colour.
    QCOMPARE(AppColors::forText(c.text(0.12)).isDark, dark);
  }

  // The upgrade and goal banners: title, subtitle and action label over both ends of the gradient.
  void bannersRead_data() {
    QTest::addColumn<QColor>("from");
    QTest::addColumn<QColor>("to");
    QTest::addColumn<int>("lineAlpha");
    QTest::newRow("upgrade") << UpgradeBanner::gradientFrom() << UpgradeBanner::gradientTo() << UpgradeBanner::kLineAlpha;
    QTest::newRow("goal") << GoalBanner::gradientFrom() << GoalBanner::gradientTo() << GoalBanner::kLineAlpha;
  }
  void bannersRead() {
    QFETCH(QColor, from);
    QFETCH(QColor, to);
    QFETCH(int, lineAlpha);
    for (const QColor& ground : {from, to}) {
      QVERIFY(AppColors::contrast(Qt::white, ground) >= kBodyText);
      const double line = AppColors::contrast(QColor(255, 255, 255, lineAlpha), ground);
      QVERIFY2(line >= kBodyText, qPrintable(QString::number(line, 'f', 2)));
    }
    // The action is a white button labelled in the gradient's first colour.
    QVERIFY(AppColors::contrast(from, Qt::white) >= kBodyText);
  }

  // No painted text escapes the roles: every drawText's pen is a text role (or a marked exception).
  void paintedTextsUseTheRoles() {
    const QStringList outside = paintedTextsOutsideTheRoles(QStringLiteral(TAVLEN_SOURCE_DIR));
    QVERIFY2(outside.isEmpty(), qPrintable("\n" + outside.join('\n')));
  }

  // The scan itself: what it takes as a role and what it refuses.
  void scanTellsRoles_data() {
    QTest::addColumn<QString>("pen");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("role");
    QTest::newRow("full text") << "c.text()" << "" << true;
    QTest::newRow("text at an alpha") << "c.text(0.7)" << "" << false;
    QTest::newRow("secondary") << "c.secondaryText(0.45)" << "" << true;
    QTest::newRow("a meaning hue as such") << "AppColors::up()" << "" << false;
    QTest::newRow("its ink") << "c.ink(AppColors::up())" << "" << true;
    QTest::newRow("white") << "Qt::white" << "" << false;
    QTest::newRow("on a fill") << "AppColors::onFill(fill)" << "" << true;
    QTest::newRow("faded") << "AppColors::withAlpha(ink, 0.7)" << "" << false;
    QTest::newRow("both branches roles") << "on ? c.accentText() : c.secondaryText(0.6)" << "" << true;
    QTest::newRow("one branch not") << "on ? AppColors::accent() : c.text()" << "" << false;
    QTest::newRow("a local from a role") << "ink" << "const QColor ink = c.ink(hue);" << true;
    QTest::newRow("a local from elsewhere") << "ink" << "const QColor ink = c.text(0.6);" << false;
    QTest::newRow("a member") << "m_labelInk" << "" << false;
  }
  void scanTellsRoles() {
    QFETCH(QString, pen);
    QFETCH(QString, before);
    QFETCH(bool, role);
    QCOMPARE(isTextRole(pen, before), role);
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
