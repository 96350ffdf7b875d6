/*
 * The composer for a new idea or for editing one: a title, a description, an optional coin found
 * by a delayed market search, and an optional screenshot uploaded before the idea is sent. Typing
 * in the coin box restarts a single-shot timer whose timeout runs doSearch, which fills
 * m_suggestions and rebuilds the rows through renderSuggestions. Attaching picks a file and
 * uploads it through the shared WriteFlow under its own item, keeping the returned token.
 * Submitting validates, builds an Idea and runs it through the same WriteFlow under writeItem(),
 * with checks that tell whether a post or edit whose answer was lost landed. Each change ends in
 * render(), which derives every row's visibility and every button's state from the fields.
 */
#include "widgets/social/idea_composer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/open_file_dialog.h"
#include "services/user_service.h"
#include "services/user_text.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/pressable.h"
#include "ui/server_text.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_area.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/network_image.h"
#include "widgets/common/new_record_check.h"
#include "widgets/common/write_flow.h"

namespace {
constexpr int kThumbSide = 48;
// The list stops growing here; rows are 44 px plus 2 px spacing, so three rows take 138 px, and
// the eight a search page asks for would take 368 px, capped to this and scrolled.
constexpr int kSuggestionsMaxHeight = 180;
// Used as both the least and the most lines, so the description box keeps one height.
constexpr int kDescriptionLines = 4;

// One coin of the search's answer: the symbol in bold over the name, dimmed.
class CoinSuggestion : public Pressable {
 public:
  // The asset is kept whole for the click handler; symbol and name are isolated once here rather
  // than on every paint.
  CoinSuggestion(const MarketAsset& asset, QWidget* parent)
      : Pressable(parent), m_asset(asset), m_symbol(isolatedRun(asset.symbol)), m_name(isolatedRun(asset.name)) {
    setFixedHeight(44);
    setFocusPolicy(Qt::StrongFocus);
  }
  const MarketAsset& asset() const { return m_asset; }

 protected:
  void paintEvent(QPaintEvent*) override {
    SmoothPainter p(this);
    const AppColors c = AppColors::of(this);
    paintHighlight(p, c, 8);
    // Symbol and name split the inset area in halves: at 44 px tall the inner box is 34 px, so
    // each line gets 17 px.
    const QRect inner = rect().adjusted(12, 5, -12, -5);
    p.setPen(c.text());
    p.setFont(Fonts::ui(13, QFont::Bold));
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), inner.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
               m_symbol);
    p.setPen(c.secondaryText(0.55));
    p.setFont(Fonts::ui(11.5));
    const QRect nameRect(inner.left(), inner.top() + inner.height() / 2, inner.width(), inner.height() / 2);
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(m_name, p.fontMetrics(), nameRect.width()));
  }

 private:
  MarketAsset m_asset;
  // The server's texts as drawn: cleaned once, painted often.
  QString m_symbol;
  QString m_name;
};

// The full-width box that starts picking a screenshot.
class AttachBox : public Pressable {
 public:
  explicit AttachBox(QWidget* parent) : Pressable(parent) {
    setFixedHeight(52);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    // Inset by a little under a pixel so the 1 px dashed stroke stays inside the widget's rect.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setBrush(c.background());
    QPen pen(c.text(0.18), 1, Qt::DashLine);
    p.setPen(pen);
    p.drawRoundedRect(box, 10, 10);
    paintHighlight(p, c, 10);
    const QString label = QStringLiteral("Attach a screenshot (optional)");
    p.setFont(Fonts::ui(13, QFont::Medium));
    const int textWidth = p.fontMetrics().horizontalAdvance(label);
    // Icon, an 8 px gap and the text are centred as one group: at 400 px wide with a 200 px label
    // the group is 228 px, so it starts at 86 and the label at 114.
    const int total = 20 + 8 + textWidth;
    const int x = (width() - total) / 2;
    Icons::paint(p, QRectF(x, 0, 20, height()), MI::add_photo_alternate, c.text(0.6), 20);
    p.setPen(c.secondaryText(0.7));
    p.drawText(QRect(x + 28, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
  }
};

// A 32 px icon-only remove button; both screenshot rows use one, and both end in _removeImage.
Button* composerCross(const QString& name, QWidget* parent) {
  auto* b = new Button(QStringLiteral("Remove"), Button::Variant::Icon, parent);
  b->setObjectName(name);
  b->setIcon(MI::close);
  b->setIconPx(18);
  b->setFixedSize(32, 32);
  b->setRadius(-1);
  b->setColorFn([](const AppColors& c) { return c.text(0.55); });
  return b;
}

// The square thumb used by both the picked and the current screenshot rows.
CoverImage* composerThumb(QWidget* parent) {
  auto* thumb = new CoverImage(8, parent);
  thumb->setFixedSize(kThumbSide, kThumbSide);
  return thumb;
}
}  // namespace

IdeaComposer::IdeaComposer(std::optional<Idea> editing, QWidget* parent)
    : DialogCard(kMaxWidth, parent), m_editing(std::move(editing)) {
  setObjectName("ideaComposer");
  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, &IdeaComposer::render);
  // Set before _imageAttach runs below, since the current row's thumb reads this URL once while it
  // is built.
  if (m_editing) m_existingImageUrl = m_editing->imageUrl();
  QVBoxLayout* col = column();
  col->setSpacing(12);

  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  // The heading's glyph and text follow whether an existing idea is being edited.
  auto* icon = TextLabel::styled(QString(QChar(_isEditing() ? MI::edit : MI::lightbulb)), 22, QFont::Normal, 1, this);
  icon->setFont(Fonts::icons(22));
  icon->setColorFn([](const AppColors& c) { return c.accentText(); });
  head->addWidget(icon);
  auto* heading = TextLabel::styled(_isEditing() ? "Edit idea" : "New idea", 18, QFont::Bold, 1, this);
  heading->setObjectName("ideaComposerHeading");
  head->addWidget(heading, 1);
  col->addLayout(head);

  m_title = new TextField(QString::fromUtf8("Title \u2014 e.g. \"Dark mode for the trade panel\""),
                          TextFieldStyle::dialog(), this);
  m_title->setObjectName("ideaComposerTitle");
  // The title is capped at input; the description gets its own cap below.
  m_title->edit()->setMaxLength(UserText::kIdeaTitleMax);
  m_title->setEnterMovesOn();
  col->addWidget(m_title);

  m_description = new TextArea("What should change, and why?", kDescriptionLines, kDescriptionLines, this);
  m_description->setTextPx(13.5);
  m_description->setObjectName("ideaComposerDescription");
  m_description->setMaxLength(UserText::kIdeaTextMax);
  col->addWidget(m_description);

  // Builds m_assetSearch and the suggestion list; both must exist before the editing fields are
  // filled and before render reads them.
  col->addWidget(_assetPicker());
  col->addWidget(_imageAttach());

  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  m_cancel = Button::dialogAction("Cancel", false, this);
  m_cancel->setObjectName("ideaComposerCancel");
  connect(m_cancel, &QAbstractButton::clicked, this, [this] { dismissOverlay(this, false); });
  m_submit = Button::dialogAction(_isEditing() ? "Save changes" : "Post idea", true, this);
  m_submit->setObjectName("ideaComposerSubmit");
  connect(m_submit, &QAbstractButton::clicked, this, [this] { _submit(); });
  actions->addWidget(m_cancel, 1);
  actions->addWidget(m_submit, 1);
  col->addLayout(actions);

  // Below the buttons, with a held post's way to check again: what a press brought never moves the
  // button pressed.
  m_errorLine = TextLabel::styled({}, 12.5, QFont::Medium, 1, this);
  m_errorLine->setObjectName("ideaComposerError");
  m_errorLine->setWordWrap(true);
  m_errorLine->setColorFn([](const AppColors& c) { return c.downText(); });
  col->addWidget(m_errorLine);
  // The row and the close-when-told hook are keyed by writeItem(), so they follow only this post,
  // or only this idea's edits.
  col->addWidget(new CheckAgainRow(m_writes, writeItem(), this));
  // A held post or edit told by a check: there, the composer closes as after an answer.
  m_writes->closeCardWhenTold(
      this,
      m_error, [this] { render(); },
      [this] { return writeItem(); });
  // A write for this item held from an earlier composer shows its line as soon as this one opens.
  if (m_writes->held(writeItem())) m_error = m_writes->heldText(writeItem());

  if (m_editing) {
    m_title->setText(m_editing->title);
    m_description->setText(m_editing->description);
    // Writing the symbol does not count as typing, so no search starts; m_pickedAsset stays empty
    // and m_assetCleared false, so the symbol is left out of the edit unless the user picks or
    // clears a coin.
    m_assetSearch->setText(m_editing->assetSymbol.value_or(QString()));
  }
  m_title->focusSoon();
  render();
}

QCoro::Task<std::optional<bool>> IdeaComposer::open(QWidget* context, std::optional<Idea> editing,
                                                    std::function<void()> onMaybePosted) {
  auto* composer = new IdeaComposer(std::move(editing));
  // The context is the receiver, so the callback stops with the context rather than with the
  // composer.
  if (onMaybePosted) connect(composer, &IdeaComposer::maybePosted, context, onMaybePosted);
  OverlayOptions options;
  options.barrierAlpha = kBarrierAlpha;
  co_return co_await showAppDialog<bool>(context, composer, options);
}

// Title first, then description, both measured after trimming: "Bug" (3) fails the title; "  Dark
// mode  " (9) passes it; the description needs at least 10.
std::optional<QString> IdeaComposer::validate(const QString& title, const QString& description) {
  if (title.trimmed().size() < 4) return QStringLiteral("Give it a slightly longer title.");
  if (description.trimmed().size() < 10) return QStringLiteral("Add a bit more detail.");
  return std::nullopt;
}

QWidget* IdeaComposer::_assetPicker() {
  auto* box = new QWidget(this);
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(6);
  m_assetSearch = new TextField("Which coin is this about? (optional)", TextFieldStyle::dialog(), box);
  m_assetSearch->setObjectName("ideaComposerAsset");
  m_assetSearch->setLeadingIcon(MI::toll);
  m_searchSpinner = new Spinner(m_assetSearch, 16, 2);
  m_searchSpinner->setObjectName("ideaComposerSearching");
  m_assetSearch->addSuffix(m_searchSpinner);
  // The clear action's cleared signal leads to _clearAsset, which also forgets the picked coin.
  Button* clear = m_assetSearch->addClearAction();
  clear->setObjectName("ideaComposerAssetClear");
  connect(m_assetSearch, &TextField::cleared, this, [this] { _clearAsset(); });
  // Only the user's typing searches; a picked coin written into the box does not.
  connect(m_assetSearch->edit(), &QLineEdit::textEdited, this, [this](const QString& t) { _onAssetQueryChanged(t); });
  // Every change, typed or written, re-renders, since render reads the box's text.
  connect(m_assetSearch->edit(), &QLineEdit::textChanged, this, [this] { render(); });
  lay->addWidget(m_assetSearch);

  m_suggestionList = new QScrollArea(box);
  m_suggestionList->setFocusPolicy(Qt::ClickFocus);  // a Tab stop that shows nothing otherwise
  m_suggestionList->setObjectName("ideaComposerSuggestions");
  m_suggestionList->setFrameShape(QFrame::NoFrame);
  m_suggestionList->setWidgetResizable(true);
  m_suggestionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_suggestionList->viewport()->setAutoFillBackground(false);
  auto* rows = new QWidget;
  rows->setAutoFillBackground(false);
  m_suggestionRows = new QVBoxLayout(rows);
  m_suggestionRows->setContentsMargins(0, 0, 0, 0);
  m_suggestionRows->setSpacing(2);
  m_suggestionList->setWidget(rows);
  rows->setAutoFillBackground(false);  // setWidget turns the fill on; the dialog shows through
  lay->addWidget(m_suggestionList);
  return box;
}

QWidget* IdeaComposer::_imageAttach() {
  auto* box = new QWidget(this);
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 0, 0, 0);

  // Three rows share this box and render shows only the one that matches shot().
  m_pickedRow = new QWidget(box);
  auto* picked = new QHBoxLayout(m_pickedRow);
  picked->setContentsMargins(0, 0, 0, 0);
  picked->setSpacing(12);
  m_pickedThumb = composerThumb(m_pickedRow);
  picked->addWidget(m_pickedThumb);
  m_pickedText = TextLabel::styled({}, 13, QFont::Medium, 0.8, m_pickedRow);
  m_pickedText->setObjectName("ideaComposerShotText");
  picked->addWidget(m_pickedText, 1);
  m_uploadSpinner = new Spinner(m_pickedRow, 18, 2);
  picked->addWidget(m_uploadSpinner);
  Button* removePicked = composerCross("ideaComposerRemoveShot", m_pickedRow);
  connect(removePicked, &QAbstractButton::clicked, this, [this] { _removeImage(); });
  // Kept so render can hide this cross while the upload runs.
  m_removePicked = removePicked;
  picked->addWidget(removePicked);
  lay->addWidget(m_pickedRow);

  m_currentRow = new QWidget(box);
  auto* current = new QHBoxLayout(m_currentRow);
  current->setContentsMargins(0, 0, 0, 0);
  current->setSpacing(12);
  CoverImage* currentThumb = composerThumb(m_currentRow);
  // Only an existing idea's image fills this thumb; it is set once, here.
  if (m_existingImageUrl) currentThumb->setUrl(*m_existingImageUrl);
  current->addWidget(currentThumb);
  auto* currentText = TextLabel::styled("Current screenshot", 13, QFont::Medium, 0.8, m_currentRow);
  currentText->setObjectName("ideaComposerCurrentShot");
  current->addWidget(currentText, 1);
  Button* removeCurrent = composerCross("ideaComposerRemoveCurrent", m_currentRow);
  connect(removeCurrent, &QAbstractButton::clicked, this, [this] { _removeImage(); });
  current->addWidget(removeCurrent);
  lay->addWidget(m_currentRow);

  auto* attach = new AttachBox(box);
  attach->setObjectName("ideaComposerAttach");
  attach->setAccessibleName("Attach a screenshot (optional)");
  connect(attach, &QAbstractButton::clicked, this, [this] { _attachImage(); });
  m_attachBox = attach;
  lay->addWidget(attach);
  return box;
}

// Precedence is picked, then the existing image unless removed, then the attach box: an edited
// idea with an image shows it until removed, and a newly picked file replaces it on screen.
IdeaComposer::Shot IdeaComposer::shot() const {
  if (m_pickedPath) return Shot::picked;
  if (m_existingImageUrl && !m_imageRemoved) return Shot::current;
  return Shot::attach;
}

QString IdeaComposer::shotText() const {
  switch (shot()) {
    case Shot::picked: return uploading() ? QString::fromUtf8("Uploading\u2026") : QStringLiteral("Screenshot attached");
    case Shot::current: return QStringLiteral("Current screenshot");
    case Shot::attach: break;
  }
  return QStringLiteral("Attach a screenshot (optional)");
}

void IdeaComposer::render() {
  const bool typed = !m_assetSearch->text().isEmpty();
  m_searchSpinner->setVisible(!typed && searching());
  const QList<MarketAsset>* found = m_suggestions.lastValue();
  // lastValue keeps the last list that came back, so the list stays up only while that list holds
  // coins.
  m_suggestionList->setVisible(found && !found->isEmpty());

  const Shot s = shot();
  m_pickedRow->setVisible(s == Shot::picked);
  m_currentRow->setVisible(s == Shot::current);
  m_attachBox->setVisible(s == Shot::attach);
  m_pickedText->setText(shotText());
  m_uploadSpinner->setVisible(uploading());
  // The cross is hidden while the upload runs, so the row cannot be cleared mid-upload.
  m_removePicked->setVisible(!uploading());

  m_errorLine->setText(m_error.value_or(QString()));
  m_errorLine->setVisible(m_error.has_value());
  const bool busy = saving();
  m_submit->setBusy(busy);
  m_submit->setEnabled(!busy);
  // An upload holds the card too, until it has ended.
  m_cancel->setEnabled(!m_writes->isBusy());
  // The card is resized to its rows each time, as rows show and hide.
  adjustSize();
}

void IdeaComposer::renderSuggestions() {
  // Rows are hidden and deleted later rather than at once: this runs from a row's own click
  // through _selectAsset, and that row must outlive its handler.
  while (QLayoutItem* item = m_suggestionRows->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  int height = 0;
  for (const MarketAsset& a : suggestions().value_or(QList<MarketAsset>())) {
    auto* row = new CoinSuggestion(a, m_suggestionList->widget());
    row->setObjectName("ideaComposerSuggestion");
    row->setAccessibleName(isolatedRun(a.symbol));
    connect(row, &QAbstractButton::clicked, this, [this, a] { _selectAsset(a); });
    m_suggestionRows->addWidget(row);
    // Each row adds its height plus the spacing: three coins give 3 × (44 + 2) = 138 px.
    height += row->height() + m_suggestionRows->spacing();
  }
  m_suggestionList->setFixedHeight(std::min(height, kSuggestionsMaxHeight));
  render();
}

void IdeaComposer::stopCoinSearch() {
  if (m_debounce) m_debounce->stop();
  // A search still on its way answers for a box that has moved on: its answer is dropped.
  m_suggestions.outdate();
}

// True while a search is due on the timer or one is being read.
bool IdeaComposer::searching() const {
  return (m_debounce && m_debounce->isActive()) || m_suggestions.isReading();
}

void IdeaComposer::_onAssetQueryChanged(const QString& text) {
  // Each keystroke restarts the wait, so only a pause in typing sends a search.
  if (m_debounce) m_debounce->stop();
  if (text.trimmed().isEmpty()) {
    // The search that was due is called off, so its spinner goes too.
    stopCoinSearch();
    // An empty box drops the suggestions, which hides the list.
    m_suggestions.forget();
    renderSuggestions();
    return;
  }
  // The timer is made once and reused; its handler reads the box at timeout, so the search is for
  // the text as it stands after the pause, not the keystroke that started the wait.
  if (!m_debounce) {
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kSearchDelayMs);
    connect(m_debounce, &QTimer::timeout, this, [this] {
      detachTask(this, [text = m_assetSearch->text()](IdeaComposer* c) { return c->doSearch(text); });
    });
  }
  m_debounce->start();
  render();
}

QCoro::Task<> IdeaComposer::doSearch(QString text) {
  QPointer<IdeaComposer> self(this);
  // The generation taken here is what the check after the answer compares; stopCoinSearch outdates
  // it, so a pick or clear silences this search.
  const int generation = m_suggestions.beginQuiet();
  std::optional<MarketPage> page;
  bool answered = true;
  try {
    // First page, eight coins, matching the typed text.
    page = co_await MarketService().list(1, 8, text);
  } catch (...) {
    answered = false;
  }
  // Only the latest search speaks: an older answer, or one for a coin since picked or cleared, is
  // dropped.
  if (!self || !m_suggestions.isCurrent(generation)) co_return;
  if (!answered) {
    // No answer at all: the suggestions stay as they were, the spinner goes.
    m_suggestions.endQuiet();
    render();
    co_return;
  }
  // An answer with no page forgets the suggestions and hides the list, unlike a failed call, which
  // keeps them.
  if (page)
    m_suggestions.succeed(page->data);
  else
    m_suggestions.forget();
  renderSuggestions();
}

void IdeaComposer::_selectAsset(const MarketAsset& asset) {
  // Stopped before the box is written, so neither a due search nor one in flight can reopen the
  // list over the chosen coin.
  stopCoinSearch();
  m_pickedAsset = asset;
  m_assetCleared = false;
  m_suggestions.forget();
  m_assetSearch->setText(asset.symbol);
  keepFocusInCoinBox();
  renderSuggestions();
}

void IdeaComposer::_clearAsset() {
  stopCoinSearch();
  m_pickedAsset.reset();
  // Marks the coin as removed on purpose, so submit sends an empty symbol rather than leaving the
  // field out.
  m_assetCleared = true;
  if (!m_assetSearch->text().isEmpty()) m_assetSearch->clear();
  m_suggestions.forget();
  keepFocusInCoinBox();
  renderSuggestions();
}

void IdeaComposer::keepFocusInCoinBox() {
  // The tapped row or the cross goes away with this change; the keyboard stays at the coin box
  // rather than falling to the first field of the form.
  const QWidget* focus = QApplication::focusWidget();
  // Only focus still inside this composer, and not already on the coin box, is moved back.
  if (focus && focus != m_assetSearch->edit() && isAncestorOf(focus)) m_assetSearch->edit()->setFocus(Qt::OtherFocusReason);
}

void IdeaComposer::_attachImage() {
  detachTask(this, [](IdeaComposer* c) { return c->doAttach(); });
}

namespace {
// The screenshot's upload, beside the post on the composer's write path.
const QString kShotItem = QStringLiteral("screenshot");
// An uploaded file's token, or the refusal's text.
using ShotUpload = std::pair<std::optional<QString>, std::optional<QString>>;
}  // namespace

bool IdeaComposer::uploading() const { return m_writes->inFlight(kShotItem); }

QCoro::Task<> IdeaComposer::doAttach() {
  QPointer<IdeaComposer> self(this);
  std::optional<QString> path;
  try {
    path = co_await OpenFileDialog::pickImage(this);
  } catch (...) {
  }
  // Nothing starts when the dialog is gone, the pick was cancelled or empty, or an upload is
  // already running: one upload at a time.
  if (!self || !path || path->isEmpty() || uploading()) co_return;
  // The upload's number ties its results to the current pick: if the user removes it while it
  // runs, the counter moves from 3 to 4, and upload 3's thumb and token are both dropped.
  const int upload = ++m_upload;
  m_pickedPath = *path;
  m_imageRemoved = false;
  WriteFlow::Write<ShotUpload> w;
  w.item = kShotItem;
  // The thumb is read first and shown only if this upload is still current, then the file is sent;
  // a file too large becomes a refusal with its text and no token.
  w.send = [self, upload, path = *path]() -> QCoro::Task<ShotUpload> {
    const QImage thumb = co_await OpenFileDialog::readImage(path);
    if (self && upload == self->m_upload) self->m_pickedThumb->setImage(thumb);
    try {
      co_return ShotUpload{co_await UserService().uploadAvatar(path), std::nullopt};
    } catch (const LocalFileTooLarge&) {
      co_return ShotUpload{std::nullopt, UserService::kUploadTooLarge};
    }
  };
  // An upload whose answer never came gave no token to post with; a new one is harmless.
  w.texts = {.refused = QStringLiteral("Could not upload the image."), .unknown = kUploadMayHaveGone};
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended || upload != m_upload) co_return;
  // On success the token is kept for submit; otherwise the pick is dropped, the attach box returns
  // and the line shows why.
  if (const ShotUpload* uploaded = ended->accepted()) {
    m_fileToken = uploaded->first;
  } else {
    m_fileToken.reset();
    m_pickedPath.reset();
    m_error = ended->text;
  }
  render();
}

void IdeaComposer::_removeImage() {
  // Moving the counter orphans any upload still running, so its answer cannot bring the image
  // back.
  ++m_upload;
  m_pickedPath.reset();
  m_fileToken.reset();
  m_imageRemoved = true;
  render();
}

namespace {
using IdeaCheck = NewRecordCheck<Idea>;

// The user's own ideas with this title, newest first; whole when the page is not full.
QCoro::Task<std::optional<IdeaCheck::Listed>> listedIdeas(QString title) {
  // The user's own ideas with this title, newest first.
  const ReadPair<IdeaPage> board = co_await HubService().list(QStringLiteral("new"), title, true);
  if (!board.first) co_return std::nullopt;
  // A page with ideas it could not read is not whole: the new one may be among them.
  co_return IdeaCheck::Listed{board.first->items,
                              board.first->items.size() < HubService::kPageLimit && board.first->items.whole()};
}

// Sends an edit, or a new idea.
QCoro::Task<ReadPair<Idea>> send(Idea written) {
  // An id marks an edit; an empty one sends a new idea.
  if (!written.id.isEmpty())
    co_return co_await HubService().update(written.id, written.title, written.description, written.imageToken,
                                           written.assetSymbol);
  co_return co_await HubService().create(written.title, written.description, written.imageToken, written.assetSymbol);
}

// Whether an idea read back carries what was written: the texts compared as the reader cleans them.
bool carries(const Idea& i, const Idea& written) {
  // Texts are compared as cleaned; the token and symbol are compared only when the write carried
  // them, so a cleared symbol (empty) requires the read-back idea to have none or an empty one.
  if (!UserText::sameText(written.title, i.title) || !UserText::sameText(written.description, i.description))
    return false;
  if (written.imageToken && i.imageToken.value_or(QString()) != *written.imageToken) return false;
  if (written.assetSymbol && i.assetSymbol.value_or(QString()) != *written.assetSymbol) return false;
  return true;
}
}  // namespace

bool IdeaComposer::saving() const { return m_writes->inFlight(writeItem()); }

void IdeaComposer::_submit() {
  // A second press while the write runs is ignored.
  if (saving()) return;
  detachTask(this, [](IdeaComposer* c) { return c->doSubmit(); });
}

// The edited idea found in the title's list gives true or false by whether it carries the write;
// an unreadable list, or the idea missing from it (the title may have changed its place), gives no
// answer.
QCoro::Task<std::optional<bool>> IdeaComposer::_editLanded(Idea written) {
  const std::optional<IdeaCheck::Listed> board = co_await listedIdeas(written.title);
  if (!board) co_return std::nullopt;
  // This idea carries what was written.
  for (const Idea& i : board->items)
    if (i.id == written.id) co_return carries(i, written);
  co_return std::nullopt;
}

// A held post holds new posts; a held edit holds that idea's edits only.
QString IdeaComposer::writeItem() const {
  // Editing the idea with id "42" gives "edit 42"; every new post shares "post".
  return m_editing ? QStringLiteral("edit ") + m_editing->id : QStringLiteral("post");
}

QCoro::Task<> IdeaComposer::doSubmit() {
  // Validation sees the text as it would be sent, so text that cleaning removes does not count
  // towards the lengths.
  if (const auto broken = validate(UserText::sendable(m_title->text()), UserText::sendable(m_description->text()))) {
    m_error = *broken;
    render();
    co_return;
  }
  QPointer<IdeaComposer> self(this);
  m_error = m_writes->lineOnPress(writeItem());
  // Three states each for image and coin: a value replaces, an empty string removes, and nothing
  // leaves the field unchanged.
  std::optional<QString> image = m_fileToken;
  if (!image && m_imageRemoved) image = QString();
  std::optional<QString> asset = m_pickedAsset ? std::optional(m_pickedAsset->symbol) : std::nullopt;
  if (!asset && m_assetCleared) asset = QString();
  Idea written;
  written.id = m_editing ? m_editing->id : QString();
  written.title = UserText::sendable(m_title->text()).trimmed();
  written.description = UserText::sendable(m_description->text()).trimmed();
  // An empty token or symbol is not sent with a new idea: it then has none.
  written.imageToken = image;
  written.assetSymbol = asset;
  // The user's own ideas with this title before the post: only an idea not among them can be the new one.
  const IdeaCheck check([title = written.title] { return listedIdeas(title); },
                        [](const Idea& i) { return i.createdAt; });
  WriteFlow::Write<ReadPair<Idea>> w;
  w.item = writeItem();
  w.send = [written] { return send(written); };
  if (m_editing) {
    w.landed = [written] { return _editLanded(written); };
  } else {
    // Only new posts take a listing first; edits are found by id.
    w.before = [check] { return check.noteListed(); };
    // Landed means an idea absent from the earlier listing that carries what was written.
    w.landed = [written, check] { return check.findNew([written](const Idea& i) { return carries(i, written); }); };
  }
  w.texts = {
      .refused = m_editing ? QStringLiteral("Could not save your changes.") : QStringLiteral("Could not post your idea."),
      .unknown = m_editing ? kMayHaveSaved : HubService::kMayHavePosted,
      .unreachable = HubService::kNetworkError,
  };
  // Ends with the card closed when the write is done; otherwise its text comes back for the line.
  const auto ended = co_await m_writes->runClosingOnDone(std::move(w));
  if (!self || !ended) co_return;
  m_error = ended->text;
  render();
  // The board behind shows whether it landed.
  if (ended->outcome == WriteFlow::Outcome::Unknown && !m_editing) emit maybePosted();
}
