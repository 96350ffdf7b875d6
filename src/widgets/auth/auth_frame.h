#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "widgets/common/page.h"

class QScrollArea;
class QVBoxLayout;

// The design that the sign-in and sign-up screens share: two panels of equal width from 900
// pixels of window width (a left panel with logo, hero text and statistics on an accent-tinted
// gradient; the form on the right, at most 440 wide, centred and scrolling), one scrolling column
// at most 440 wide below it.
namespace AuthLayout {
inline constexpr int kDesktopWidth = 900;
inline constexpr int kWidePaddingWidth = 1200;
inline constexpr int kSmallLogoWidth = 360;
// The side margins of the panels: 56 from 1200 pixels of window width, else 32.
int panelPadding(int windowWidth);
}  // namespace AuthLayout

// The logo row: the application's logo image in a rounded square, or an accent tile with a
// white bar chart, then "Tavlen" in bold.
class AuthLogo : public QWidget {
 public:
  enum class Style { Image, Tile };
  explicit AuthLogo(Style style, QWidget* parent = nullptr);
  // Below 360 pixels of window width the image logo is 56 with a name of 25 (else 72 and 32).
  void setSmall(bool small);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int square() const;
  double nameSize() const;
  Style m_style;
  bool m_small = false;
};

// Two bold title lines (the second in the accent) over a subtitle in secondary ink.
class HeroText : public QWidget {
 public:
  HeroText(const QString& first, const QString& second, const QStringList& subtitle, QWidget* parent = nullptr);
  void setCompact(bool compact);

 private:
  QList<QWidget*> m_titles;
  QWidget* m_subtitle;
};

struct StatPair {
  QString value;
  QString label;
};

// Two columns of statistic boxes, 12 apart; each box's width-to-height ratio is
// ((width − 12) ÷ 2) ÷ 84, held between 1.3 and 2.4.
class StatsGrid : public QWidget {
 public:
  explicit StatsGrid(QList<StatPair> stats, QWidget* parent = nullptr);
  void setStats(QList<StatPair> stats);
  const QList<StatPair>& stats() const { return m_stats; }
  static double boxHeight(int gridWidth);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override { return {400, heightForWidth(400)}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  // The grid takes exactly the height its rows need at the width it is given.
  void resizeEvent(QResizeEvent*) override;

 private:
  QList<StatPair> m_stats;
};

// What a sign-in or sign-up screen says beside its form: the logo's style, the hero's two lines and
// the lines under them, and the four statistics.
struct AuthPitch {
  AuthLogo::Style logo;
  QString first;
  QString second;
  QStringList subtitle;
  QList<StatPair> stats;
};

// Arranges the four parts by the width it is given, rebuilding only when the layout changes.
class AuthFrame : public Page {
  Q_OBJECT
 public:
  AuthFrame(AuthLogo* logo, HeroText* hero, StatsGrid* stats, QWidget* form, QWidget* parent = nullptr);
  // The whole of a sign-in or sign-up screen: names it, keeps it out of the signed-in history, and
  // fills it edge to edge with the pitch and the form. Answers the statistics, for a screen that
  // updates them.
  static StatsGrid* fill(QWidget* screen, const QString& name, const AuthPitch& pitch, QWidget* form);
  // An empty form named name with its column (no margins, no spacing) for the right-hand panel.
  static QVBoxLayout* formColumn(QWidget** form, const QString& name);
  bool isDesktop() const { return m_desktop == 1; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void arrange(bool desktop, int padding);

  AuthLogo* m_logo;
  HeroText* m_hero;
  StatsGrid* m_stats;
  QWidget* m_form;
  QPointer<QWidget> m_root;
  int m_desktop = -1;  // not arranged yet
  int m_padding = -1;
};
