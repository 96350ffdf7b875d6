#include "screens/hub_screen.h"

#include <QMouseEvent>

#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "screens/trader_profile_screen.h"
#include "services/number_text.h"
#include "widgets/common/write_flow.h"
#include "ui/date_text.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/text_label.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "widgets/common/account_dialog.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/empty_message.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/load_views.h"
#include "widgets/common/network_image.h"
#include "widgets/common/page_column.h"
#include "widgets/common/page_header.h"
#include "widgets/social/idea_composer.h"
#include "widgets/common/toast.h"
#include "ui/server_text.h"

namespace {

constexpr int kVoteHeight = 30;

// A vote: outlined, and tinted in its side's colour while it is the user's.
ChipStyle ideaVoteStyle(bool up) {
  const QColor hue = up ? AppColors::up() : AppColors::down();
  ChipStyle s;
  s.radius = 8;
  s.fontPx = 12.5;
  s.height = kVoteHeight;
  s.padX = 11;
  s.iconPx = 16;
  s.wholePixelText = true;
  s.selected = {ChipLook::fixed(hue), ChipLook::tint(hue, 0.15), ChipLook::tint(hue, 0.5), QFont::DemiBold};
  s.normal = {ChipLook::textAt(0.6), {}, ChipLook::textAt(0.12), QFont::DemiBold};
  return s;
}

constexpr int kImageHeight = 170;
constexpr int kGridGap = 14;
constexpr int kSearchWidth = 240;

// The page ends below the floating dock, so the last row's votes can be scrolled clear of it.
const QColor kOpenGrey(0xFF9AA0A6u);
// The open grey is too light to read on the light theme's white; its label takes a darker grey there.
const QColor kOpenGreyText(0xFF5F6368u);

struct StatusLook {
  QString label;
  QColor color;
};

StatusLook statusLook(IdeaStatus s) {
  switch (s) {
    case IdeaStatus::planned: return {QStringLiteral("Planned"), AppColors::amber()};
    case IdeaStatus::inProgress: return {QStringLiteral("In progress"), AppColors::accent()};
    case IdeaStatus::done: return {QStringLiteral("Done"), AppColors::up()};
    case IdeaStatus::declined: return {QStringLiteral("Declined"), AppColors::down()};
    case IdeaStatus::open: break;
  }
  return {QStringLiteral("Open"), kOpenGrey};
}

// The status chip: the label in the status colour on a tint of it.
Chip* statusChip(IdeaStatus status) {
  const QColor hue = statusLook(status).color;
  Chip* chip = Chip::status(statusLook(status).label,
                            ChipLook{[status](const AppColors& c) { return IdeaCard::statusInk(status, c); },
                                     [hue](const AppColors&) { return AppColors::withAlpha(hue, 0.12); },
                                     [hue](const AppColors&) { return AppColors::withAlpha(hue, 0.35); }, QFont::DemiBold},
                            nullptr);
  chip->setObjectName("ideaStatus");
  return chip;
}

// A chip of the controls row: the accent fill when it matches the current choice, outlined otherwise.
ChipStyle hubChipStyle() {
  ChipStyle s;
  s.radius = 8;
  s.fontPx = 12.5;
  s.height = 32;
  s.padX = 14;
  s.wholePixelText = true;
  s.selected = {[](const AppColors&) { return QColor(Qt::white); }, [](const AppColors&) { return AppColors::accent(); },
                {}, QFont::DemiBold};
  s.normal = {[](const AppColors& c) { return c.text(0.7); }, {}, [](const AppColors& c) { return c.text(0.15); },
              QFont::Medium};
  return s;
}

Button* cardIcon(char16_t glyph, const QString& name, const QString& tip, QWidget* parent) {
  auto* b = new Button(tip, Button::Variant::Icon, parent);
  b->setObjectName(name);
  b->setIcon(glyph);
  b->setIconPx(17);
  b->setFixedSize(28, 28);
  b->setRadius(-1);
  return b;
}

// The thin upright line between the scope and the sort chips.
class HubDivider : public QWidget {
 public:
  explicit HubDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 22); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::of(this).text(0.15)); }
};

// The author line: the name (or "anon") and the age, one line, dimmed; a tap opens the author.
class AuthorLine : public Pressable {
 public:
  explicit AuthorLine(QWidget* parent) : Pressable(parent) {
    setFixedHeight(20);
  }
  void setLine(const QString& line, bool tappable) {
    m_line = line;
    setEnabled(tappable);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  QString line() const { return m_line; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const AppColors c = AppColors::of(this);
    p.setFont(Fonts::ui(11.5, underMouse() && isEnabled() ? QFont::DemiBold : QFont::Normal));
    p.setPen(c.readable(IdeaCard::authorInk(c)));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(m_line, p.fontMetrics(), width()));
  }

 private:
  QString m_line;
};
}  // namespace


// ---- IdeaVoteButton ----

IdeaVoteButton::IdeaVoteButton(bool up, QWidget* parent)
    : Chip(QStringLiteral("0"), ideaVoteStyle(up), Chip::Kind::Runs, parent), m_up(up) {
  setObjectName(up ? "ideaUpvote" : "ideaDownvote");
  setAccessibleName(up ? "Upvote" : "Downvote");
  setIcon(up ? MI::thumb_up : MI::thumb_down);
  setFixedHeight(kVoteHeight);
}

void IdeaVoteButton::setState(std::optional<int> count, bool active) {
  m_count = count;
  setLabel(NumberText::count(count));
  // The label is the count; the button is still named by its side.
  setAccessibleName(m_up ? "Upvote" : "Downvote");
  setSelected(active);
}

// ---- IdeaCard ----

IdeaCard::IdeaCard(const Idea& idea, QWidget* parent) : SurfaceCard(parent, 14), m_idea(idea) {
  setObjectName("ideaCard");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(16, 14, 16, 14);
  lay->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setSpacing(4);
  m_title = ElidedLabel::styled({}, 15, QFont::Bold, [](const AppColors& c) { return c.text(); }, this);
  m_title->setObjectName("ideaTitle");
  m_title->setMaxLines(2);
  top->addWidget(m_title, 1, Qt::AlignTop);
  m_edit = cardIcon(MI::edit, "ideaEdit", "Edit", this);
  m_edit->setColorFn([](const AppColors& c) { return c.text(0.6); });
  connect(m_edit, &QAbstractButton::clicked, this, [this] { emit editTapped(m_idea); });
  top->addWidget(m_edit, 0, Qt::AlignTop);
  m_delete = cardIcon(MI::delete_outline, "ideaDelete", "Delete", this);
  m_delete->setColorFn([](const AppColors& c) { return c.downText(); });
  connect(m_delete, &QAbstractButton::clicked, this, [this] { emit deleteTapped(m_idea); });
  top->addWidget(m_delete, 0, Qt::AlignTop);
  lay->addLayout(top);

  m_description = ElidedLabel::styled({}, 13, QFont::Normal, [](const AppColors& c) { return c.text(0.65); }, this);
  m_description->setObjectName("ideaDescription");
  m_description->setMaxLines(3);
  lay->addWidget(m_description);

  m_image = new CoverImage(10, this);
  m_image->setObjectName("ideaImage");
  m_image->setFixedHeight(kImageHeight);
  m_image->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  lay->addWidget(m_image);

  m_chips = new ChipRow(6, this);
  m_chips->setObjectName("ideaChips");
  lay->addWidget(m_chips);
  lay->addStretch(1);

  auto* author = new AuthorLine(this);
  author->setObjectName("ideaAuthor");
  connect(author, &QAbstractButton::clicked, this, [this] {
    if (!m_idea.username.isEmpty()) emit authorTapped(m_idea.username);
  });
  m_author = author;
  lay->addWidget(author);

  auto* votes = new QHBoxLayout;
  votes->setSpacing(8);
  m_up = new IdeaVoteButton(true, this);
  m_down = new IdeaVoteButton(false, this);
  connect(m_up, &QAbstractButton::clicked, this, [this] { emit upvoteTapped(m_idea); });
  connect(m_down, &QAbstractButton::clicked, this, [this] { emit downvoteTapped(m_idea); });
  votes->addWidget(m_up);
  votes->addWidget(m_down);
  votes->addStretch(1);
  lay->addLayout(votes);
  setIdea(idea);
}

bool IdeaCard::hasPicture() const { return !m_image->isHidden(); }

QColor IdeaCard::statusHue(IdeaStatus status) { return statusLook(status).color; }

QColor IdeaCard::statusInk(IdeaStatus status, const AppColors& c) {
  const QColor hue = statusLook(status).color;
  if (!c.isDark && hue == kOpenGrey) return kOpenGreyText;
  return c.ink(hue);
}

// Dimmed, yet still readable on the light theme's white.
QColor IdeaCard::authorInk(const AppColors& c) { return c.secondaryText(0.62); }

QString IdeaCard::authorLine() const {
  const QString name = m_idea.username.isEmpty() ? QStringLiteral("anon") : m_idea.username;
  return isolatedRun(name) + QString::fromUtf8(" \u00b7 ") + HubScreen::_timeAgo(m_idea.createdAt);
}

void IdeaCard::setIdea(const Idea& idea) {
  const Idea before = m_idea;
  const bool first = m_title->text().isEmpty() && m_chips->chips().isEmpty();
  m_idea = idea;
  m_title->setText(isolatedRun(idea.title));
  m_edit->setVisible(idea.isMine);
  m_delete->setVisible(idea.isMine);
  m_description->setText(isolatedRun(idea.description));
  const std::optional<QString> url = idea.imageUrl();
  if (url) {
    if (url != m_image->url()) m_image->show();
    m_image->setUrl(*url);
  } else {
    m_image->hide();
  }
  if (first || before.status != idea.status || before.assetSymbol != idea.assetSymbol) {
    QList<Chip*> chips{statusChip(idea.status)};
    if (idea.assetSymbol && !idea.assetSymbol->isEmpty()) {
      Chip* coin = Chip::status(isolatedRun(*idea.assetSymbol), AppColors::accent());
      coin->setObjectName("ideaCoin");
      chips << coin;
    }
    m_chips->setChips(chips);
  }
  static_cast<AuthorLine*>(m_author)->setLine(authorLine(), !idea.username.isEmpty());
  m_up->setState(idea.upvotes, idea.hasUpvoted);
  m_down->setState(idea.downvotes, idea.hasDownvoted);
}

// ---- IdeaGrid ----

IdeaGrid::IdeaGrid(QWidget* parent) : QWidget(parent) {
  setObjectName("ideaGrid");
  m_grid = new QGridLayout(this);
  m_grid->setContentsMargins(0, 0, 0, 0);
  m_grid->setSpacing(kGridGap);
}

int IdeaGrid::columnsFor(int width) {
  if (width >= 1000) return 4;
  if (width >= 720) return 3;
  if (width >= 460) return 2;
  return 1;
}

void IdeaGrid::setCards(const QList<IdeaCard*>& cards) {
  for (IdeaCard* c : m_cards) {
    m_grid->removeWidget(c);
    c->hide();
    c->deleteLater();
  }
  m_cards = cards;
  for (IdeaCard* c : m_cards) c->setParent(this);
  arrange(columnsFor(width()));
}

void IdeaGrid::removeCard(IdeaCard* card) {
  if (!m_cards.removeOne(card)) return;
  m_grid->removeWidget(card);
  card->hide();
  card->deleteLater();
  arrange(m_columns);
}

void IdeaGrid::arrange(int columns) {
  for (IdeaCard* c : m_cards) m_grid->removeWidget(c);
  for (QWidget* pad : m_pads) {
    m_grid->removeWidget(pad);
    delete pad;
  }
  m_pads.clear();
  for (int i = 0; i < m_grid->columnCount(); ++i) m_grid->setColumnStretch(i, 0);
  m_columns = columns;
  for (int i = 0; i < m_cards.size(); ++i) {
    // Widths come from the columns alone, never from what a card's text would like.
    m_cards[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_grid->addWidget(m_cards[i], i / columns, i % columns);
    m_cards[i]->show();
  }
  // Empty cells keep the last row's cards as wide as the others.
  const int rest = int(m_cards.size()) % columns;
  if (rest != 0)
    for (int i = rest; i < columns; ++i) {
      auto* pad = new QWidget(this);
      pad->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      m_pads << pad;
      m_grid->addWidget(pad, int(m_cards.size()) / columns, i);
    }
  for (int i = 0; i < columns; ++i) m_grid->setColumnStretch(i, 1);
  // Rows keep the height of their cards; room left over in a tall page stays below the last one.
  const int rows = (int(m_cards.size()) + columns - 1) / columns;
  for (int r = 0; r < m_grid->rowCount(); ++r) m_grid->setRowStretch(r, 0);
  m_grid->setRowStretch(rows, 1);
}

int IdeaGrid::heightForWidth(int width) const { return m_grid->totalHeightForWidth(width); }

void IdeaGrid::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int columns = columnsFor(e->size().width());
  if (columns != m_columns) arrange(columns);
}

// ---- HubScreen ----

HubScreen::HubScreen(QWidget* parent) : Page(parent) {
  setObjectName("hubScreen");
  m_votes = new WriteFlow(this);
  m_deletes = new WriteFlow(this);
  // The ideas read show the votes, the deletes and what the composer posts.
  m_votes->checksWhenRead(m_ideas);
  m_deletes->checksWhenRead(m_ideas);
  WriteFlow::checksWhenRead<IdeaComposer>(m_ideas);
  PageHeader::Options options;
  options.subtitle = "Suggest a feature, report a bug, upvote what matters to you.";
  options.icon = MI::lightbulb;
  options.showBack = false;
  Button* create = Button::filled("New idea", AppColors::accent(), 36);
  create->setObjectName("hubNewIdea");
  create->setIcon(MI::add);
  connect(create, &QAbstractButton::clicked, this, [this] { _openComposer(); });
  options.actions = {create};
  m_header = new PageHeader("Idea Hub", options, this);
  QVBoxLayout* lay = columnUnder(m_header);

  QScrollArea* scroll = PageColumn::scrollArea(this);
  const auto [body, column, col] = PageColumn::centred(PageHeader::gutter(this), kMaxWidth, 4, 0, 16);
  col->addWidget(_controls());
  const LoadViews::StaleLine stale = LoadViews::staleLine(column, "hub", [this] { refreshQuietly(); });
  stale.text->setText(kStale);
  m_staleLine = stale.view;
  col->addWidget(m_staleLine);
  auto* content = new QWidget(column);
  auto* contentLay = new QVBoxLayout(content);
  contentLay->setContentsMargins(0, 0, 0, 0);
  contentLay->setSpacing(0);
  // Above the cards, so that a board whose every idea was left out does not pass for an empty one.
  m_leftOut = LoadViews::leftOutLine(content, "hub");
  m_leftOut.view->layout()->setContentsMargins(4, 0, 0, 10);
  contentLay->addWidget(m_leftOut.view);
  m_emptyView = new QWidget(content);
  auto* emptyLay = new QVBoxLayout(m_emptyView);
  emptyLay->addSpacing(60);
  // One notice per scope, made once; render shows the one the scope needs.
  for (const bool mine : {false, true}) {
    auto* empty = new EmptyMessage(MI::lightbulb, {},
                                   mine ? QStringLiteral("You haven't posted any ideas yet.")
                                        : QString::fromUtf8("No ideas yet \u2014 be the first!"),
                                   EmptyMessage::Look{}, m_emptyView);
    empty->setObjectName("hubEmpty");
    emptyLay->addWidget(empty);
    (mine ? m_emptyMine : m_emptyAll) = empty;
  }
  m_empty = m_emptyAll;
  emptyLay->addStretch(1);
  contentLay->addWidget(m_emptyView);

  m_grid = new IdeaGrid(content);
  contentLay->addWidget(m_grid);
  m_body = new LoadPane(content, [this] { _load(); }, {.margins = {0, 80, 0, 0}, .icon = MI::cloud_off, .prefix = "hub", .staleLine = false}, column);
  // The failure stands a little higher than the spinner.
  m_body->failureView().view->layout()->setContentsMargins(0, 60, 0, 0);
  col->addWidget(m_body, 1);
  m_page = body;
  PageColumn::replace(scroll, body);
  lay->addWidget(scroll, 1);

  render();
  _load();
}

void HubScreen::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  // The page margin follows the window's width, as the header's does.
  const int gutter = PageHeader::gutter(this);
  const QMargins m = m_page->layout()->contentsMargins();
  if (m.left() != gutter) m_page->layout()->setContentsMargins(gutter, m.top(), gutter, m.bottom());
}

QWidget* HubScreen::_controls() {
  auto* row = new QWidget(this);
  row->setObjectName("hubControls");
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(8);
  auto* chips = new QWidget(row);
  auto* chipLay = new QHBoxLayout(chips);
  chipLay->setContentsMargins(0, 0, 0, 0);
  chipLay->setSpacing(8);
  m_scopeChips = {_scopeChip("All ideas", false), _scopeChip("My ideas", true)};
  for (Chip* c : m_scopeChips) chipLay->addWidget(c);
  auto* divider = new HubDivider(chips);
  chipLay->addSpacing(4);
  chipLay->addWidget(divider);
  chipLay->addSpacing(4);
  m_sortChips = {_sortChip("Top", "top"), _sortChip("New", "new")};
  for (Chip* c : m_sortChips) chipLay->addWidget(c);
  lay->addWidget(chips);
  lay->addStretch(1);
  m_search = new TextField(QString::fromUtf8("Search ideas\u2026"), TextFieldStyle::compact(), row);
  m_search->setObjectName("hubSearch");
  m_search->setLeadingIcon(MI::search);
  m_search->setMaximumWidth(kSearchWidth);
  m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(m_search->edit(), &QLineEdit::returnPressed, this, [this] { _load(); });
  lay->addWidget(m_search, 1);
  renderChips();
  return row;
}

Chip* HubScreen::_scopeChip(const QString& label, bool mine) {
  auto* chip = new Chip(label, hubChipStyle(), this);
  chip->setObjectName(mine ? "hubScopeMine" : "hubScopeAll");
  connect(chip, &QAbstractButton::clicked, this, [this, mine] { _setScope(mine); });
  return chip;
}

Chip* HubScreen::_sortChip(const QString& label, const QString& key) {
  auto* chip = new Chip(label, hubChipStyle(), this);
  chip->setObjectName(key == "top" ? "hubSortTop" : "hubSortNew");
  connect(chip, &QAbstractButton::clicked, this, [this, key] { _setSort(key); });
  return chip;
}

void HubScreen::renderChips() {
  m_scopeChips[0]->setSelected(!m_mine);
  m_scopeChips[1]->setSelected(m_mine);
  m_sortChips[0]->setSelected(m_sort == "top");
  m_sortChips[1]->setSelected(m_sort == "new");
}

QString HubScreen::_timeAgo(const std::optional<QDateTime>& createdAt, const QDateTime& now) {
  if (!createdAt || !createdAt->isValid()) return {};
  return DateText::ago(*createdAt, now, QStringLiteral("just now"));
}

Idea HubScreen::optimisticVote(const Idea& p, bool up) {
  // A count the board could not read stays "—": no figure is made up from it, and the vote's answer
  // brings the count the back end holds.
  const auto moved = [](std::optional<int> n, int by) { return n ? std::optional<int>(*n + by) : std::nullopt; };
  if (up)
    return p.copyWith(moved(p.upvotes, p.hasUpvoted ? -1 : 1), moved(p.downvotes, p.hasDownvoted ? -1 : 0),
                      !p.hasUpvoted, false);
  return p.copyWith(moved(p.upvotes, p.hasUpvoted ? -1 : 0), moved(p.downvotes, p.hasDownvoted ? -1 : 1), false,
                    !p.hasDownvoted);
}

QList<IdeaCard*> HubScreen::cardsFor(const QString& id) const {
  QList<IdeaCard*> out;
  for (IdeaCard* c : m_grid->cards())
    if (c->idea().id == id) out << c;
  return out;
}

void HubScreen::_load() {
  const int generation = m_ideas.beginAfresh();
  render();
  detachTask(this, [generation](HubScreen* s) { return s->doLoad(generation); });
}

std::optional<QList<Idea>> HubScreen::ideas() const {
  if (const QList<Idea>* ideas = m_ideas.lastValue()) return *ideas;
  return std::nullopt;
}

std::optional<QString> HubScreen::error() const {
  if (m_ideas.isFailed() && !m_ideas.hasValue()) return m_ideas.error();
  return std::nullopt;
}

QCoro::Task<> HubScreen::doLoad(int generation) {
  QPointer<HubScreen> self(this);
  // The call runs on a copy in this frame, so it outlives a screen closed while it waits.
  HubService service = m_service;
  const ReadPair<IdeaPage> answer = co_await service.list(m_sort, m_search->text(), m_mine);
  if (!self || !m_ideas.isCurrent(generation)) co_return;
  if (answer.first)
    m_ideas.succeed(answer.first->items);
  else
    m_ideas.fail(answer.second.value_or(QString()));
  showCards();
  render();
}

// Coming back to the tab reads the board again without the spinner: the cards shown stay in place
// and take the new counts and statuses, so the reader keeps their place. A failed read keeps the
// board as it stands; a vote still on its way keeps its own figures.
void HubScreen::refreshQuietly() {
  // A read still out (a load, or the read of an earlier visit) answers for this one: another would
  // outdate it, and a board that hangs would never be said to be from before.
  if (m_ideas.isReading()) return;
  const int generation = m_ideas.beginQuiet();
  detachTask(this, [generation](HubScreen* s) { return s->doRefresh(generation); });
}

QCoro::Task<> HubScreen::doRefresh(int generation) {
  QPointer<HubScreen> self(this);
  HubService service = m_service;
  const ReadPair<IdeaPage> answer = co_await service.list(m_sort, m_search->text(), m_mine);
  if (!self || !m_ideas.isCurrent(generation)) co_return;
  if (!answer.first) {
    // The board shown stays, with the stale line; a failure shown stays as it reads, and the read
    // has ended either way, so the next visit reads again.
    if (m_ideas.hasValue())
      m_ideas.fail(answer.second.value_or(QString()));
    else
      m_ideas.endQuiet();
    render();
    co_return;
  }
  const JsonRead::Rows<Idea>& fresh = answer.first->items;
  const JsonRead::Rows<Idea>* shown = m_ideas.lastValue();
  bool sameCards = shown && shown->size() == fresh.size();
  for (int i = 0; sameCards && i < fresh.size(); ++i) sameCards = (*shown)[i].id == fresh[i].id;
  if (!sameCards) {
    m_ideas.succeed(fresh);
    showCards();
    render();
    co_return;
  }
  // The same cards: the ones shown take the new figures below, a vote on its way keeps its own; the
  // count of ideas left out is this answer's.
  m_ideas.succeed(JsonRead::Rows<Idea>(*shown, fresh.leftOut));
  render();
  for (const Idea& idea : fresh)
    if (!isVoting(idea.id)) replaceIdea(idea);
}

void HubScreen::outdateQuietReads() {
  // A write's answer is newer than any read asked before it ended: a quiet read still out is
  // dropped (the board keeps what the write left). A load with the spinner builds every card anew.
  if (!m_ideas.isLoading()) m_ideas.outdate();
}

void HubScreen::_setScope(bool mine) {
  if (mine == m_mine) return;
  m_mine = mine;
  renderChips();
  _load();
}

void HubScreen::_setSort(const QString& sort) {
  if (sort == m_sort) return;
  m_sort = sort;
  renderChips();
  _load();
}

void HubScreen::showCards() {
  QList<IdeaCard*> cards;
  for (const Idea& idea : m_ideas.lastValue() ? *m_ideas.lastValue() : JsonRead::Rows<Idea>()) {
    auto* card = new IdeaCard(idea, m_grid);
    connect(card, &IdeaCard::upvoteTapped, this, [this](const Idea& i) { _toggleUpvote(i); });
    connect(card, &IdeaCard::downvoteTapped, this, [this](const Idea& i) { _toggleDownvote(i); });
    connect(card, &IdeaCard::editTapped, this, [this](const Idea& i) { _openComposer(i); });
    connect(card, &IdeaCard::deleteTapped, this, [this](const Idea& i) { _delete(i); });
    connect(card, &IdeaCard::authorTapped, this, [this](const QString& name) { _openAuthor(name); });
    cards << card;
  }
  m_grid->setCards(cards);
}

TextLabel* HubScreen::errorLabel() const { return m_body->failureView().text; }

void HubScreen::render() {
  const JsonRead::Rows<Idea>* ideas = m_ideas.lastValue();
  m_staleLine->setVisible(m_ideas.isStale() && !ideas->isEmpty());
  // A load that is not quiet shows the spinner again; the ideas are drawn once it has answered.
  const bool shown = ideas != nullptr;
  const bool empty = !ideas || ideas->isEmpty();
  if (shown && empty) {
    m_empty = m_mine ? m_emptyMine : m_emptyAll;
    m_emptyAll->setVisible(!m_mine);
    m_emptyMine->setVisible(m_mine);
  }
  const int leftOut = ideas ? ideas->leftOut : 0;
  m_leftOut.show(leftOut, QStringLiteral("idea"), QStringLiteral("ideas"));
  // Ideas that could not be read are no empty board.
  m_emptyView->setVisible(shown && empty && leftOut == 0);
  m_grid->setVisible(shown && !empty);
  m_body->show(m_ideas);
}

void HubScreen::replaceIdea(const Idea& idea) {
  if (QList<Idea>* ideas = m_ideas.lastValue())
    for (Idea& i : *ideas)
      if (i.id == idea.id) i = idea;
  for (IdeaCard* c : cardsFor(idea.id)) c->setIdea(idea);
}

namespace {
// Every tap is a write of its own: a second tap while the first is out is sent too (an undo), once
// the first has answered.
QString voteItem(const QString& id, int number) { return id + u'\n' + QString::number(number); }
}  // namespace

bool HubScreen::isVoting(const QString& id) const {
  if (m_voteQueue.contains(id)) return true;
  const QString prefix = id + u'\n';
  const QSet<QString>& items = m_votes->items();
  return std::any_of(items.begin(), items.end(), [&](const QString& item) { return item.startsWith(prefix); });
}
bool HubScreen::isDeleting(const QString& id) const { return m_deletes->inFlight(id); }

void HubScreen::_vote(const Idea& tapped, bool up) {
  VoteTap tap;
  tap.up = up;
  tap.previous = tapped;
  if (const QList<Idea>* ideas = m_ideas.lastValue())
    for (const Idea& i : *ideas)
      if (i.id == tapped.id) {
        tap.previous = i;
        break;
      }
  tap.expected = optimisticVote(tap.previous, up);
  // Only the latest tap on an idea is answered on screen: the taps before it are outdated now,
  // whatever their answers say and whenever they come.
  AnswerOrder& order = m_voteOrder[tapped.id];
  order.outdate();
  tap.number = order.ask();
  // The card answers the tap at once; the buttons never wait.
  replaceIdea(tap.expected);
  const bool sending = m_voteQueue.contains(tapped.id);
  m_voteQueue[tapped.id].append(tap);
  if (!sending) detachTask(this, [id = tapped.id](HubScreen* s) { return s->sendVotes(id); });
}

QCoro::Task<> HubScreen::sendVotes(QString id) {
  QPointer<HubScreen> self(this);
  while (self && m_voteQueue.contains(id)) {
    QList<VoteTap>& queue = m_voteQueue[id];
    const VoteTap tap = queue.takeFirst();
    // The idea stays "voting" until its last tap has ended.
    co_await doVote(id, tap);
    if (!self) co_return;
    if (m_voteQueue.value(id).isEmpty()) m_voteQueue.remove(id);
  }
}

QCoro::Task<std::optional<bool>> HubScreen::_voteStands(Idea expected, std::shared_ptr<std::optional<Idea>> stored) {
  // Searched by its title, newest first: the idea is found wherever the board's order puts it.
  const ReadPair<IdeaPage> board = co_await HubService().list(QStringLiteral("new"), expected.title, false);
  if (!board.first) co_return std::nullopt;
  for (const Idea& i : board.first->items)
    if (i.id == expected.id) {
      *stored = i;
      co_return i.hasUpvoted == expected.hasUpvoted && i.hasDownvoted == expected.hasDownvoted;
    }
  co_return std::nullopt;
}

QCoro::Task<> HubScreen::doVote(QString id, VoteTap tap) {
  QPointer<HubScreen> self(this);
  // The idea as the board read again holds it, after a lost answer.
  auto stored = std::make_shared<std::optional<Idea>>();
  WriteFlow::Write<ReadPair<Idea>> w;
  w.item = voteItem(id, tap.number);
  w.tell = WriteFlow::Tell::Caller;
  w.send = [id, up = tap.up] { return up ? HubService().toggleUpvote(id) : HubService().toggleDownvote(id); };
  w.landed = [expected = tap.expected, stored] { return _voteStands(expected, stored); };
  w.texts = {
      .refused = QStringLiteral("Could not update your vote."),
      .unknown = HubService::kVoteMayHaveCounted,
      .unreachable = HubService::kNetworkError,
  };
  const auto ended = co_await m_votes->run(std::move(w));
  if (!self || !ended) co_return;
  outdateQuietReads();
  if (!m_voteOrder[id].take(tap.number)) co_return;
  WriteFlow::tell(ended->outcome, ended->text);
  // The idea as the back end holds it where an answer or the read again tells, so a next press
  // means what it shows; else as it was before the press.
  if (ended->answer && ended->answer->first)
    replaceIdea(*ended->answer->first);
  else if (*stored)
    replaceIdea(**stored);
  else if (!ended->done())
    replaceIdea(tap.previous);
}

void HubScreen::_delete(const Idea& idea) {
  detachTask(this, [idea](HubScreen* s) { return s->doDelete(idea); });
}

QCoro::Task<std::optional<bool>> HubScreen::_ideaGone(QString id) {
  // All of the user's own, whatever stands in the search field: a text not yet applied (or typed
  // since) may leave it out.
  const ReadPair<IdeaPage> board = co_await HubService().list(QStringLiteral("new"), QString(), true);
  if (!board.first) co_return std::nullopt;
  const bool listed =
      std::any_of(board.first->items.begin(), board.first->items.end(), [&](const Idea& i) { return i.id == id; });
  // Still listed proves nothing: a delete that ran out of time may still be carried out. Only a page
  // that holds all of them proves it gone: a full one may have left it for the next, and one with
  // ideas it could not read may hold it among those.
  if (listed || !board.first->items.whole() || board.first->items.size() >= HubService::kPageLimit)
    co_return std::nullopt;
  co_return true;
}

QCoro::Task<> HubScreen::doDelete(Idea idea) {
  QPointer<HubScreen> self(this);
  WriteFlow::Write<QPair<bool, std::optional<QString>>> w;
  // A press meanwhile sends nothing (a retry on an idea already deleted would only be refused).
  w.item = idea.id;
  w.send = [id = idea.id] { return HubService().deleteIdea(id); };
  w.landed = [id = idea.id] { return _ideaGone(id); };
  w.texts = {
      .done = QStringLiteral("Idea deleted"),
      .refused = QStringLiteral("Could not delete your idea."),
      .unknown = HubService::kMayHaveDeleted,
      .unreachable = HubService::kNetworkError,
  };
  const auto ended = co_await m_deletes->run(std::move(w));
  if (!self || !ended) co_return;
  outdateQuietReads();
  if (!ended->done()) {
    // A refusal may say the idea is not there (an earlier press whose answer was lost deleted it):
    // the board read again shows what the back end holds, not a card of an idea that is gone.
    refreshQuietly();
    co_return;
  }
  if (QList<Idea>* ideas = m_ideas.lastValue()) ideas->removeIf([&](const Idea& i) { return i.id == idea.id; });
  for (IdeaCard* c : cardsFor(idea.id)) m_grid->removeCard(c);
  render();
}

void HubScreen::_openComposer(std::optional<Idea> editing) {
  detachTask(this, [editing](HubScreen* s) { return s->doCompose(editing); });
}

QCoro::Task<> HubScreen::doCompose(std::optional<Idea> editing) {
  QPointer<HubScreen> self(this);
  const std::optional<bool> saved = co_await IdeaComposer::open(this, std::move(editing), [this] { _load(); });
  if (!self) co_return;
  if (saved == true) _load();
}

void HubScreen::_openAuthor(const QString& username) {
  if (username.isEmpty()) return;
  // The live league over the last 30 days.
  if (Navigator* nav = Navigator::of(this)) nav->push(new TraderProfileScreen(username, 30, false));
}
