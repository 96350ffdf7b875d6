#pragma once
#include <QList>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/signal_filters.h"
#include "ui/pressable.h"
#include "widgets/common/surface_card.h"

class Chip;
class TextField;
class QAbstractButton;
class QLineEdit;
class Slider;
class QVBoxLayout;
class TextLabel;

// The "Filter" box of the feed: an icon, the label and, with active filters, their count.
class SignalFilterButton : public Pressable {
  Q_OBJECT
 public:
  SignalFilterButton(SignalFilters filters, std::function<void()> action, QWidget* parent = nullptr);
  void setFilters(const SignalFilters& filters);
  int badge() const { return m_filters.activeCount(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  SignalFilters m_filters;
};

// "Filter & sort": edits a copy of the filters; "Apply" answers it, the close icon nothing.
class SignalFilterSheet : public SurfaceCard {
  Q_OBJECT
 public:
  SignalFilterSheet(SignalFilters current, QList<StrategyOption> options, QWidget* parent = nullptr);
  static QCoro::Task<std::optional<SignalFilters>> show(QWidget* context, SignalFilters current,
                                                        QList<StrategyOption> options);
  const SignalFilters& draft() const { return m_draft; }
  // The draft with the symbol box read in: trimmed, upper case, an empty box clearing it.
  SignalFilters applied() const;

 private:
  struct ChipGroup {
    QList<Chip*> chips;
    std::function<bool(const SignalFilters&, int)> selected;
  };
  // A titled section at the end of the list; its controls go into the layout returned.
  QVBoxLayout* section(const QString& title);
  // Chips that pick from labels; equalWidths shares one row equally (the two directions).
  void addGroup(QVBoxLayout* into, const QStringList& labels, std::function<SignalFilters(const SignalFilters&, int)> pick,
                std::function<bool(const SignalFilters&, int)> selected, bool equalWidths = false);
  void render();

  SignalFilters m_draft;
  QList<StrategyOption> m_options;
  QVBoxLayout* m_body;
  QList<ChipGroup> m_groups;
  TextField* m_symbol;
  Slider* m_confidence;
  TextLabel* m_confidenceLabel;
  QAbstractButton* m_reset;
  QAbstractButton* m_stacked;
  QList<Chip*> m_directionChips;
  TextLabel* m_resultNote;
};
