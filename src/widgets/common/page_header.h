#pragma once
#include <QAbstractButton>

#include "ui/pressable.h"
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class ElidedLabel;
class Navigator;
class QHBoxLayout;

// A compact icon button for a header's action row: a 20-pixel icon and a tooltip.
class PageHeaderAction : public Pressable {
  Q_OBJECT
 public:
  PageHeaderAction(char16_t icon, const QString& tooltip, std::function<void()> action,
                   QWidget* parent = nullptr);

  char16_t icon() const { return m_icon; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
 private:
  char16_t m_icon;
  std::function<void()> m_action;
};

struct PageHeaderOptions {
  QString subtitle;
  std::optional<char16_t> icon;
  // Not given: the back arrow shows exactly when the navigator can go back.
  std::optional<bool> showBack;
  // Action controls (usually PageHeaderAction); the header takes ownership.
  QList<QWidget*> actions;
  bool monospaceSubtitle = false;
};

// The heading of a screen: an optional back arrow, the title (with an optional icon) over an
// optional subtitle, and a row of actions. It is compact while the window is narrower than 700
// pixels, and its horizontal padding is the page margin (gutter) of the screen below it.
class PageHeader : public QWidget {
  Q_OBJECT
 public:
  using Options = PageHeaderOptions;

  explicit PageHeader(const QString& title, Options options = {}, QWidget* parent = nullptr);

  // Whether w's window is narrower than 700 pixels, where the header is compact.
  static bool narrowWindow(const QWidget* w);
  // The page margin that matches the header in w's window: 24, or 16 when it is narrow.
  static int gutter(const QWidget* w);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  void setShowBack(std::optional<bool> show);
  // The header takes ownership of the action widgets.
  void setActions(const QList<QWidget*>& actions);

  QString title() const;
  QString subtitle() const;
  bool isCompact() const { return m_compact; }
  bool backShown() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void watchWindow();
  void watchNavigator();
  void applySize();
  void updateBack();

  Options m_options;
  bool m_compact = false;
  QPointer<QWidget> m_window;
  QPointer<Navigator> m_navigator;
  QHBoxLayout* m_row;
  QAbstractButton* m_back;
  QWidget* m_backGap;
  QWidget* m_icon;
  ElidedLabel* m_title;
  QWidget* m_subtitleGap;
  ElidedLabel* m_subtitle;
  QWidget* m_actionsGap;
  QHBoxLayout* m_actionRow;
};
