#pragma once
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include <QCoro/QCoroTask>

#include "ui/soft_shadow.h"

class QLineEdit;
class QScrollArea;
class TextLabel;

// The keyboard-first launcher over the home shell (Ctrl+K or Meta+K): eight tab commands and the
// theme switch, filtered as the user types; the arrows move the highlight with wrap-around and
// Enter runs it. Each opening is fresh: empty query, first row highlighted.
class CommandPalette : public QWidget {
  Q_OBJECT
 public:
  struct Command {
    char16_t icon;
    QString title;
    QString subtitle;
    QString hint;  // the tab's shortcut in the platform's words ("Meta+1"); empty for the theme command
    std::function<void()> action;
  };

  // Opens the palette as a dialog over a dimmed window; completes when it closes. `select`
  // switches the shell's tab.
  static QCoro::Task<> show(QWidget* context, std::function<void(int)> select);

  explicit CommandPalette(std::function<void(int)> select, QWidget* parent = nullptr);

  // The commands in their fixed order.
  const QList<Command>& _all() const { return m_all; }
  // Indices into _all() of the commands matching the query, in that order.
  QList<int> _filtered() const;
  int highlight() const { return m_highlight; }
  void _moveHighlight(int delta, int count);
  // Runs the command in this row of the matches (closing the palette first).
  void runRow(int row);
  QLineEdit* queryField() const { return m_query; }
  // Where a row of the matches lies in the list ("commandList").
  QRect rowGeometry(int row) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  friend class CommandList;
  void _selectTab(int i);
  void queryChanged();
  void layoutList();

  std::function<void(int)> m_select;
  QList<Command> m_all;
  QList<int> m_matches;
  int m_highlight = 0;
  QLineEdit* m_query;
  QScrollArea* m_scroll;
  QWidget* m_list;
  TextLabel* m_empty;
  SoftShadow m_shadow;
};
