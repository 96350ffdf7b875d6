#pragma once
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include "widgets/common/page.h"
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/user_strategy.h"

class Chip;
class PageHeader;
class QAbstractButton;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class TextField;
class TextLabel;
class WriteFlow;

// The editable form of one condition. It keeps both kinds' settings, so switching a condition
// between indicator and pattern loses nothing typed or chosen.
struct ConditionDraft {
  ConditionKind kind = ConditionKind::indicator;
  UserIndicator indicator = UserIndicator::rsi;
  ConditionOperator operator_ = ConditionOperator::lt;
  UserPattern pattern = UserPattern::bullishOrderBlock;
  QString period = "14";
  QString value = "30";
  QString lookback;
  QString within;

  static ConditionDraft fromCondition(const StrategyCondition& c);
  // None when a field is missing or invalid. A lookback is read (and sent) even while its field is
  // hidden for a pattern that does not use it.
  std::optional<StrategyCondition> build() const;
};

// Creates a user strategy or edits one; pops with true after a successful save.
class StrategyBuilderScreen : public Page {
  Q_OBJECT
 public:
  static constexpr int kMaxConditions = 8;

  explicit StrategyBuilderScreen(std::optional<UserStrategy> existing = std::nullopt, QWidget* parent = nullptr);

  // An optional positive count: none when blank, the number from 1 to max, else -1 (invalid).
  static std::optional<int> _optionalCount(const QString& text, int max = 500);
  // 30.0 as "30", else the shortest text that reads back as the same double.
  static QString _trimNum(double v);

  bool _isEditing() const { return m_existing.has_value(); }
  // The strategy being edited: the one opened, or the new one once its create was confirmed.
  const std::optional<UserStrategy>& existing() const { return m_existing; }
  QCoro::Task<> _save();
  void _addCondition();
  void _removeCondition(int index);

  const QList<ConditionDraft>& drafts() const { return m_drafts; }
  double stopMultiple() const { return m_stop; }
  bool isSaving() const;
  const std::optional<QString>& errorText() const { return m_error; }

  // The strategy as listed carries every field the save sent, each condition in order.
  static bool sameAsSent(const UserStrategy& listed, const UserStrategy& sent);
  // After a create whose answer was lost: whether a strategy not listed before it (before) now reads
  // exactly as sent (then found holds it); nothing when the reads cannot tell.
  static QCoro::Task<std::optional<bool>> _createLanded(UserStrategy sent, std::optional<QSet<QString>> before,
                                                        std::shared_ptr<std::optional<UserStrategy>> found);
  // After an edit whose answer was lost: whether the strategy reads as sent.
  static QCoro::Task<std::optional<bool>> _updateLanded(QString id, UserStrategy sent);

 Q_SIGNALS:
  // A save was sent and its answer lost: it may have been stored, so the list behind reads again.
  void outcomeUnknown();

 public:
  // Its saves, which the list behind it shows.
  WriteFlow* writes() const { return m_writes; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The body is made once; a choice, an added or removed condition, an error or a save under way
  // update the controls in place, so the focus, the text being typed and the scroll offset stay.
  void build();
  void sync();
  // A save that landed: a new strategy found goes on being edited, an edit leaves the page.
  void landed(const std::shared_ptr<std::optional<UserStrategy>>& created);
  // What a check of a held save told: stored or not (the text a not-stored one says).
  void told(bool stored, const QString& text);
  QWidget* _basicsCard(QWidget* parent);
  QWidget* _conditionsCard(QWidget* parent);

  // One condition's controls. Both kinds' fields are made, the other kind's hidden, so switching
  // the kind or the pattern keeps the focus on the control that switched it.
  struct ConditionRow {
    QPointer<QWidget> block;  // the row with the "AND" above it
    TextLabel* andLabel = nullptr;
    Chip* kindIndicator = nullptr;
    Chip* kindPattern = nullptr;
    QAbstractButton* remove = nullptr;
    QWidget* indicatorFields = nullptr;
    QGridLayout* indicatorGrid = nullptr;
    QWidget* patternFields = nullptr;
    QGridLayout* patternGrid = nullptr;
    QComboBox* patternBox = nullptr;
    TextField* period = nullptr;
    TextField* value = nullptr;
    TextField* lookback = nullptr;
    TextField* within = nullptr;
    QComboBox* operatorBox = nullptr;
    TextLabel* preview = nullptr;
  };
  void addConditionRow();
  int rowIndexOf(const QWidget* block) const;
  void syncRow(int index);
  void placeFields(ConditionRow& row);
  bool wide() const;
  void updatePreview(int index);

  std::optional<UserStrategy> m_existing;
  QString m_name;
  QString m_timeframe = "15m";
  QString m_side = "long";
  double m_stop = 1.5;
  StopPlacement m_placement = StopPlacement::atr;
  bool m_enabled = false;
  QList<ConditionDraft> m_drafts;
  WriteFlow* m_writes = nullptr;
  // The new strategy a create's check found (nothing for an edit).
  std::shared_ptr<std::optional<UserStrategy>> m_created;
  std::optional<QString> m_error;

  PageHeader* m_header;
  QScrollArea* m_scroll;
  QList<QPair<QString, Chip*>> m_timeframeChips;
  QList<QPair<QString, Chip*>> m_sideChips;
  QList<QPair<StopPlacement, Chip*>> m_placementChips;
  TextLabel* m_placementNote = nullptr;
  QAbstractButton* m_enabledSwitch = nullptr;
  TextLabel* m_enabledNote = nullptr;
  TextLabel* m_conditionsTitle = nullptr;
  QAbstractButton* m_add = nullptr;
  QVBoxLayout* m_conditionsLayout = nullptr;
  QList<ConditionRow> m_rows;
  TextLabel* m_errorLabel = nullptr;
  QAbstractButton* m_save = nullptr;
  bool m_wide = false;
};
