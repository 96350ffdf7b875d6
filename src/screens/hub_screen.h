#pragma once
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QList>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/hub_service.h"
#include "ui/answer_order.h"
#include "ui/load_state.h"
#include "ui/pressable.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page.h"
#include "widgets/common/surface_card.h"
#include "widgets/kit/chip.h"

class Button;
class ElidedLabel;
class ChipRow;
class CoverImage;
class EmptyMessage;
class PageHeader;
class QGridLayout;
class QScrollArea;
class LoadPane;
class TextField;
class TextLabel;
class WriteFlow;

// A vote button of an idea card: a thumb and the count, tinted in its colour when the user has
// voted on that side. It never disables, and every press is a tap of its own: the two presses of a
// double click are two votes, the second taking the first back.
class IdeaVoteButton : public Chip {
  Q_OBJECT
 public:
  IdeaVoteButton(bool up, QWidget* parent = nullptr);
  void setState(std::optional<int> count, bool active);
  std::optional<int> count() const { return m_count; }  // nothing: drawn "—"
  bool isActive() const { return isSelected(); }

 private:
  bool m_up;
  std::optional<int> m_count = 0;
};

// One idea of the board. setIdea updates the card in place (a vote, an answer).
class IdeaCard : public SurfaceCard {
  Q_OBJECT
 public:
  explicit IdeaCard(const Idea& idea, QWidget* parent = nullptr);
  void setIdea(const Idea& idea);
  const Idea& idea() const { return m_idea; }
  QString authorLine() const;
  // The status chip's label colour; its fill is the status colour at 12 %.
  static QColor statusInk(IdeaStatus status, const AppColors& c);
  static QColor statusHue(IdeaStatus status);
  static QColor authorInk(const AppColors& c);
  IdeaVoteButton* upvote() const { return m_up; }
  IdeaVoteButton* downvote() const { return m_down; }
  QWidget* authorButton() const { return m_author; }
  CoverImage* image() const { return m_image; }
  ChipRow* chips() const { return m_chips; }
  bool hasPicture() const;

 Q_SIGNALS:
  void upvoteTapped(const Idea& idea);
  void downvoteTapped(const Idea& idea);
  void editTapped(const Idea& idea);
  void deleteTapped(const Idea& idea);
  void authorTapped(const QString& username);

 private:
  Idea m_idea;
  ElidedLabel* m_title;
  Button* m_edit;
  Button* m_delete;
  ElidedLabel* m_description;
  CoverImage* m_image;
  ChipRow* m_chips;
  QWidget* m_author;
  IdeaVoteButton* m_up;
  IdeaVoteButton* m_down;
};

// The cards in rows of as many columns as the width allows; every card of a row takes the height
// of the tallest, and a last row that is not full is padded, so all cards share one width.
class IdeaGrid : public QWidget {
  Q_OBJECT
 public:
  explicit IdeaGrid(QWidget* parent = nullptr);
  // 4 from 1000 pixels, 3 from 720, 2 from 460, else 1.
  static int columnsFor(int width);
  void setCards(const QList<IdeaCard*>& cards);
  void removeCard(IdeaCard* card);
  const QList<IdeaCard*>& cards() const { return m_cards; }
  int columns() const { return m_columns; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void arrange(int columns);
  QList<IdeaCard*> m_cards;
  QList<QWidget*> m_pads;
  QGridLayout* m_grid;
  int m_columns = 0;
};

// The Hub tab: the idea board as a grid of cards, all ideas or the user's own, sorted by top or
// new and searched on Enter; votes, a composer for new and own ideas, and authors' profiles.
class HubScreen : public Page, public QuietRefresh {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 1280;

  explicit HubScreen(QWidget* parent = nullptr);

  // The age of an idea: "" without a date, "just now", "5m ago", "3h ago", "6d ago", "Mar 5",
  // "Mar 5 2025".
  static QString _timeAgo(const std::optional<QDateTime>& createdAt,
                          const QDateTime& now = QDateTime::currentDateTime());
  // The optimistic version of an idea after a tap on one side.
  static Idea optimisticVote(const Idea& previous, bool up);

  void _load();
  void _setScope(bool mine);
  void _setSort(const QString& sort);
  void _toggleUpvote(const Idea& idea) { _vote(idea, true); }
  void _toggleDownvote(const Idea& idea) { _vote(idea, false); }
  void _delete(const Idea& idea);
  void _openComposer(std::optional<Idea> editing = std::nullopt);
  void _openAuthor(const QString& username);

  // The ideas shown: null while a load runs or when it failed.
  std::optional<QList<Idea>> ideas() const;
  // The failure shown in place of the board.
  std::optional<QString> error() const;
  bool loading() const { return m_ideas.isLoading(); }
  // A quiet refresh failed: the board stays as it was, with one quiet line saying so.
  bool showsStale() const { return m_ideas.isStale(); }
  static inline const QString kStale = QStringLiteral("The ideas could not be refreshed. These are from before.");
  // Whether a vote on the idea (or the read after a lost one) is still out.
  bool isVoting(const QString& id) const;
  // Whether a delete of the idea (or the read after a lost one) is still out.
  bool isDeleting(const QString& id) const;
  QString sort() const { return m_sort; }
  bool mine() const { return m_mine; }
  TextField* searchField() const { return m_search; }
  IdeaGrid* grid() const { return m_grid; }
  QList<IdeaCard*> cardsFor(const QString& id) const;
  EmptyMessage* emptyMessage() const { return m_empty; }
  TextLabel* errorLabel() const;

  // The board read again without the spinner; the cards shown stay and take the new figures.
  void refreshQuietly() override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void _vote(const Idea& tapped, bool up);
  QCoro::Task<> doLoad(int generation);
  QCoro::Task<> doRefresh(int generation);
  // A tap as sent: its direction, what the card showed before it and after it, its number.
  struct VoteTap {
    bool up = true;
    Idea previous;
    Idea expected;
    int number = 0;
  };
  QCoro::Task<> sendVotes(QString id);
  QCoro::Task<> doVote(QString id, VoteTap tap);
  QCoro::Task<> doDelete(Idea idea);
  // Whether the board read again holds the idea with the vote expected; the idea found goes to
  // stored. Nothing when the board cannot be read or the idea is not found.
  static QCoro::Task<std::optional<bool>> _voteStands(Idea expected, std::shared_ptr<std::optional<Idea>> stored);
  // true when the user's own ideas read again show the idea gone; nothing when they cannot tell.
  static QCoro::Task<std::optional<bool>> _ideaGone(QString id);
  QCoro::Task<> doCompose(std::optional<Idea> editing);
  QWidget* _controls();
  Chip* _scopeChip(const QString& label, bool mine);
  Chip* _sortChip(const QString& label, const QString& key);
  void replaceIdea(const Idea& idea);
  void outdateQuietReads();
  void render();
  void renderChips();
  void showCards();

  HubService m_service;
  // A load that is not quiet starts over (the spinner again); an answer for a scope, sort or
  // search that is no longer current is dropped.
  // The ideas keep the count of those the board's answer held but could not be read.
  LoadState<JsonRead::Rows<Idea>> m_ideas;
  QWidget* m_staleLine = nullptr;
  LoadViews::LeftOutLine m_leftOut;
  QString m_sort = QStringLiteral("top");
  bool m_mine = false;
  WriteFlow* m_votes;    // every tap's vote, each its own item
  QHash<QString, AnswerOrder> m_voteOrder;  // per idea: only the latest tap's answer is applied
  // Per idea, the taps not sent yet: a vote is a toggle, so the taps go one after another, in the
  // order they were made, and the back end ends where the user's last tap meant.
  QHash<QString, QList<VoteTap>> m_voteQueue;
  WriteFlow* m_deletes;  // one delete per idea

  PageHeader* m_header;
  QWidget* m_page;
  TextField* m_search;
  QList<Chip*> m_scopeChips;
  QList<Chip*> m_sortChips;
  LoadPane* m_body;
  QWidget* m_emptyView;
  EmptyMessage* m_empty = nullptr;
  EmptyMessage* m_emptyAll;
  EmptyMessage* m_emptyMine;
  IdeaGrid* m_grid;
};
