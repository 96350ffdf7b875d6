#pragma once
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "ui/load_state.h"
#include "ui/pressable.h"

class LoadPane;
class QVBoxLayout;
class Switch;
class TextLabel;
class WriteFlow;

// What a preferences screen draws inside the frame. It is made once, on the first record, and
// then shown each new record in place, so a toggle never rebuilds the rows under the pointer.
class AlertPrefsView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual void showPrefs(const AlertPrefs& prefs) = 0;
};

// Loads the alert preferences record, shows a spinner or the load error with "Retry", and hands
// the record and a save action to the screen's own view. Saving is optimistic: the new record
// shows at once and is saved whole through the write path, one save at a time; a change made while
// one runs goes once it ends (only the newest record), so the last choice always reaches the back
// end and no older save lands after it. A save that is not done says so and shows what the back
// end holds; one whose outcome cannot be known says so and reads the record again.
class AlertPrefsBuilder : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kSaveFailed = QStringLiteral("Could not save settings");
  static inline const QString kMayHaveSaved =
      QStringLiteral("Your settings may have been saved. Check them before changing them again.");

  using Save = std::function<void(AlertPrefs)>;
  using Builder = std::function<AlertPrefsView*(QWidget* parent, Save save)>;

  explicit AlertPrefsBuilder(Builder builder, QWidget* parent = nullptr);

  // The record shown; null while it is read.
  const AlertPrefs* prefs() const { return m_prefs.lastValue(); }
  bool loading() const { return m_prefs.isLoading(); }
  bool failed() const { return m_prefs.isFailed(); }
  AlertPrefsView* view() const { return m_view; }
  // Whether a save is out (the page waits for it before it can be left).
  bool isSaving() const;

  void _load();
  void _save(AlertPrefs record);

 private:
  QCoro::Task<> doLoad(int generation);
  QCoro::Task<> doSave();
  void render();

  Builder m_builder;
  // Quick refusals each start a read; only the latest one's answer is shown.
  LoadState<AlertPrefs> m_prefs;
  LoadPane* m_pane;
  QWidget* m_holder;
  AlertPrefsView* m_view = nullptr;
  WriteFlow* m_writes;
  // The newest record chosen while a save runs; sent once it ends.
  std::optional<AlertPrefs> m_next;
};

// A toggle row: the title over the subtitle, a switch at the right.
class PrefToggle : public QWidget {
  Q_OBJECT
 public:
  PrefToggle(const QString& title, const QString& subtitle, std::function<void(bool)> onChanged,
             QWidget* parent = nullptr);
  void setValue(bool on);
  bool value() const;
  Switch* control() const { return m_switch; }
  QString title() const;

 private:
  Switch* m_switch;
  TextLabel* m_title;
};

// A preferences card: the icon in the accent colour and the title, the subtitle below; rows go
// into the returned card's layout in order.
QWidget* prefCard(QWidget* parent, char16_t icon, const QString& title, const QString& subtitle,
                  QVBoxLayout** rows);
PrefToggle* prefToggle(QWidget* parent, const QString& title, const QString& subtitle, bool value,
                       std::function<void(bool)> onChanged);
// The small square minus and plus buttons of the steppers.
Pressable* prefStepBtn(QWidget* parent, char16_t icon, std::function<void()> onTap);

// The page body both preferences screens share: the frame in a scrolling column at most 640
// pixels wide, centred.
QWidget* alertPrefsBody(AlertPrefsBuilder* frame, QWidget* parent);
