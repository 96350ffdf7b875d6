/*
 * Builds a card of this month's realized P&L against the goal: the amount made, what the month
 * needs, a progress bar, a pace icon with a sentence, and a note on what is counted. The static
 * text helpers turn a GoalProgress into the amount and the pace sentence and are also used
 * elsewhere. The card's border, bar and icon all take the same pace colour.
 */
#include "widgets/history/goal_progress_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/glyph_view.h"
#include "widgets/history/history_widgets.h"
#include "widgets/common/dialog_controls.h"

QString GoalProgressCard::_made(double realized) {
  // The sign goes before the dollar sign and the number is the absolute value with two decimals:
  // −50 gives "-$50.00", 800 gives "$800.00".
  return (realized < 0 ? "-$" : "$") + QString::number(std::fabs(realized), 'f', 2);
}

QString GoalProgressCard::_paceSentence(const GoalProgress& p) {
  // Days that came without their result are not counted in the pace: the sentence says how many.
  const QString unread = unreadDaysNote(p.daysWithoutFigure);
  // With no unread days the note is empty and the sentence ends without a trailing space.
  return unread.isEmpty() ? _paceOnly(p) : _paceOnly(p) + " " + unread;
}

QString GoalProgressCard::unreadDaysNote(int days) {
  // Zero or a negative count both give an empty note.
  if (days <= 0) return {};
  return days == 1 ? QStringLiteral("1 day of the month came without a figure and is not counted.")
                   : QString::number(days) + " days of the month came without a figure and are not counted.";
}

QString GoalProgressCard::_paceOnly(const GoalProgress& p) {
  const QString d = "day " + QString::number(p.day) + " of " + QString::number(p.daysInMonth);
  // A goal already met stops the sentence before any per-day figure.
  if (p.isMet()) return "The month's goal is made, on " + d + ".";
  // The per-day amount is rounded to whole dollars: 45.4 reads "$45".
  const QString per = "$" + QString::number(p.perDayToFinish(), 'f', 0);
  // One day left reads "the last day" rather than "each of the 1 days left".
  const QString tail =
      p.daysLeft() == 1 ? QStringLiteral("the last day") : "each of the " + QString::number(p.daysLeft()) + " days left";
  const QString dash = QString::fromUtf8(" \u2014 ");
  if (p.onPace())
    return "Ahead of pace by $" + QString::number(p.ahead(), 'f', 0) + " on " + d + dash + per + " a day over " + tail +
           " keeps it there.";
  // The gap is taken as an absolute value so it reads as a positive amount after "Behind pace by".
  return "Behind pace by $" + QString::number(std::fabs(p.realized - p.requiredSoFar()), 'f', 0) + " on " + d + dash +
         per + " a day over " + tail + " gets back on target.";
}

GoalProgressCard::GoalProgressCard(GoalProgress progress, QWidget* parent)
    : QWidget(parent), m_progress(std::move(progress)) {
  setObjectName("goalProgressCard");
  const GoalProgress& p = m_progress;
  // The pace colour is computed once and captured by value, so the bar and icon keep it for the
  // card's life.
  const QColor pace = paceColor();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(18, 16, 18, 16);
  col->setSpacing(10);
  col->addWidget(HistoryWidgets::text("THIS MONTH SO FAR", 11, QFont::Bold, 0.5, this));
  // The amount and "of … needed" share a bottom line; the second goes under the first when the
  // card is too narrow for both.
  auto* amountRow = new WrapRow(8, this, 2);
  amountRow->setObjectName("goalAmountRow");
  amountRow->setAlignBottom(true);
  auto* made = HistoryWidgets::text(_made(p.realized), 24, QFont::Bold, 1, this);
  made->setObjectName("goalMade");
  // The amount is green from zero up and red below zero, whatever the pace.
  const QColor madeColor = p.realized >= 0 ? AppColors::up() : AppColors::down();
  made->setColorFn([madeColor](const AppColors&) { return madeColor; });
  amountRow->addItem(made);
  auto* needed = HistoryWidgets::text("of " + GoalMoney::compact(p.requiredForMonth()) + " needed", 13, QFont::Normal,
                                      0.5, this);
  needed->setObjectName("goalNeeded");
  amountRow->addItem(needed);
  col->addWidget(amountRow);
  auto* bar = new GoalProgressBar(p.progress(), pace, this);
  bar->setObjectName("goalBar");
  col->addWidget(bar);
  auto* paceRow = new QHBoxLayout;
  paceRow->setSpacing(8);
  // Met takes precedence over on or behind pace when choosing the icon.
  const char16_t icon = p.isMet() ? MI::check_circle : p.onPace() ? MI::trending_up : MI::trending_down;
  auto* glyph = new GlyphView(icon, 18, [pace](const AppColors&) { return pace; }, this);
  glyph->setObjectName("goalPaceIcon");
  paceRow->addWidget(glyph, 0, Qt::AlignTop);
  auto* sentence = HistoryWidgets::text(_paceSentence(p), 13, QFont::Medium, 0.85, this);
  sentence->setObjectName("goalPaceSentence");
  sentence->setWordWrap(true);
  paceRow->addWidget(sentence, 1);
  col->addLayout(paceRow);
  auto* note = HistoryWidgets::text(
      QString::fromUtf8("Counts realized P&L from closed trades across every account \u2014 not deposits, withdrawals or "
                        "open positions."),
      11, QFont::Normal, 0.45, this);
  note->setWordWrap(true);
  col->addWidget(note);
}

QColor GoalProgressCard::paceColor() const {
  // Being exactly on pace (ahead() of 0) counts as the up colour.
  return m_progress.isMet() || m_progress.ahead() >= 0 ? AppColors::up() : AppColors::down();
}

void GoalProgressCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintCard(p, rect(), 14, AppColors::of(this).surface(), AppColors::withAlpha(paceColor(), 0.25));
}

GoalProgressBar::GoalProgressBar(double fraction, QColor color, QWidget* parent)
    : QWidget(parent), m_fraction(std::clamp(fraction, 0.0, 1.0)), m_color(color) {
  setFixedHeight(8);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GoalProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(AppColors::of(this).text(0.06));
  p.drawRoundedRect(QRectF(rect()), 4, 4);
  // An empty fraction leaves only the track, so no zero-width rounded rectangle is drawn.
  if (m_fraction <= 0) return;
  p.setBrush(m_color);
  p.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), 4, 4);
}
