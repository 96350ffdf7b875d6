/*
 * Builds and saves the journal sheet of one trade, and holds the rules its tags and note keep. The
 * constructor lays out the header, the capped note editor and its counter, the tag chips, the tag
 * field with its add button, the suggestion chips and Save. Note edits go through noteChanged and
 * fitNoteHeight, while both addTag and removeTag rebuild every chip through renderTags. Save hands
 * WriteFlow a write whose send stores the note and tags and whose landed check reads the journal
 * back. On a done outcome, the sheet closes its overlay with the saved entry, which
 * showTradeJournalSheet then returns.
 */
#include "widgets/history/trade_journal_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "services/user_text.h"
#include "services/api_call.h"
#include "ui/detach.h"
#include "ui/editor_palette.h"
#include "ui/focus/after_rebuild.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/server_text.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/history/history_format.h"
#include "widgets/history/history_widgets.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_area.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/toast.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/write_flow.h"
#include "ui/tool_tip.h"

namespace {
const QString kJournalNotSaved = QStringLiteral("Could not save the journal entry.");
}  // namespace

namespace TradeJournal {

// The text is made sendable, trimmed and lower-cased before any check. So "  Breakout " arrives as
// "breakout" and counts as a duplicate of it, and length is measured after trimming. With 12 tags
// held, every new one is refused.
std::optional<QString> acceptTag(const QString& text, const QStringList& tags) {
  const QString tag = UserText::sendable(text).trimmed().toLower();
  if (tag.isEmpty() || tag.size() > kMaxTagUnits || tags.contains(tag) || tags.size() >= kMaxTags) return std::nullopt;
  return tag;
}

int perceivedLength(const QString& text) { return TextArea::length(text, TextArea::Count::Characters); }

QString cutToPerceived(const QString& text, int max) { return TextArea::cut(text, max, TextArea::Count::Characters); }

}  // namespace TradeJournal

namespace {

// The note editor's upper bound in lines; fitNoteHeight never makes it shorter than 2.
constexpr int kJournalNoteLines = 4;

// The rounded box the note editor sits in; the editor itself draws no frame.
class JournalNoteBox : public QWidget {
 public:
  using QWidget::QWidget;
  QPlainTextEdit* edit = nullptr;

 protected:
  // The box repaints when the editor gains or loses focus, so its frame follows the editor's
  // focus. Returning false lets the editor still handle the event.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) update();
    return false;
  }
  // The box draws the frame for `edit`, so edit must be set before the box first paints.
  void paintEvent(QPaintEvent*) override { TextArea::paintBox(this, edit); }
};

TextLabel* journalCaption(const QString& text, QWidget* parent) {
  return TextLabel::styled(text, 11, QFont::Bold, 0.5, parent);
}

ChipStyle journalTagStyle() {
  ChipStyle s;
  s.radius = 8;
  s.fontPx = 12;
  s.padX = 10;
  s.padY = 6;
  s.iconPx = 13;
  s.iconGap = 4;
  s.wholePixelText = true;
  // The selected look copies the normal one, so a tag chip looks the same in either state.
  s.normal = {ChipLook::fixed(AppColors::accentLight()), ChipLook::tint(AppColors::accent(), 0.15),
              ChipLook::tint(AppColors::accent(), 0.35), QFont::DemiBold};
  s.selected = s.normal;
  return s;
}

ChipStyle journalSuggestionStyle() {
  ChipStyle s = journalTagStyle();
  // Suggestion chips keep every size from journalTagStyle and change only the colours and the
  // weight.
  s.normal = {ChipLook::textAt(0.65), [](const AppColors& c) { return c.background(); }, ChipLook::textAt(0.1),
              QFont::Medium};
  s.selected = s.normal;
  return s;
}

}  // namespace

TradeJournalSheet::TradeJournalSheet(QString connectionId, std::optional<JournalEntry> entry, QString symbol,
                                     QString tradeId, std::optional<double> net, QWidget* parent)
    : SurfaceCard(parent, 18), m_connectionId(std::move(connectionId)), m_tradeId(std::move(tradeId)) {
  setObjectName("tradeJournalSheet");
  m_writes = new WriteFlow(this);
  // Save's busy state follows the WriteFlow: each change of it re-reads isBusy().
  connect(m_writes, &WriteFlow::changed, this, [this] { m_save->setBusy(isBusy()); });
  // Only the tags are taken from the entry here; the note is set further down, once the editor
  // exists.
  if (entry) m_tags = entry->tags;
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, 22, 20, 20);
  lay->setSpacing(10);

  auto* head = new QHBoxLayout;
  auto* title = TextLabel::server("Journal · " + isolatedRun(symbol), 17, QFont::Bold, 1, this);
  title->setObjectName("journalTitle");
  head->addWidget(title, 1);
  auto* netLabel = TextLabel::styled(HistoryFormat::signedUsd(net), 15, QFont::Bold, 1, this);
  netLabel->setObjectName("journalNet");
  netLabel->setColorFn([net](const AppColors& c) { return HistoryWidgets::resultColor(net, c); });
  head->addWidget(netLabel);
  lay->addLayout(head);

  lay->addWidget(journalCaption("NOTE", this));
  auto* box = new JournalNoteBox(this);
  auto* boxLay = new QVBoxLayout(box);
  boxLay->setContentsMargins(10, 6, 6, 6);
  auto* note = new CappedTextEdit(box);
  m_note = note;
  m_note->setObjectName("journalNote");
  m_note->setFrameShape(QFrame::NoFrame);
  m_note->setStyleSheet("QPlainTextEdit { background: transparent; border: none; }");
  m_note->setFont(Fonts::ui(14));
  m_note->setPlaceholderText("What was the setup? What did you learn?");
  m_note->setTabChangesFocus(true);
  box->edit = m_note;
  m_note->installEventFilter(box);
  boxLay->addWidget(m_note);
  // A stored note longer than the limit is cut to 2000 perceived characters, never inside one,
  // before the cap applies to editing.
  m_note->setPlainText(TradeJournal::cutToPerceived(entry ? entry->note : QString(), TradeJournal::kMaxNoteChars));
  // Input past the limit is refused: only as much of an edit as fits is kept, so what was written
  // before (also after the cursor) never gives way to it.
  TextArea::capLength(note, TradeJournal::kMaxNoteChars, {}, TextArea::Count::Characters);
  // Every text change refreshes the counter, then fits the height to the new wrap, then repaints
  // the frame.
  connect(m_note, &QPlainTextEdit::textChanged, this, [this, box] {
    noteChanged();
    fitNoteHeight();
    box->update();
  });
  lay->addWidget(box);
  lay->addWidget(TextArea::cutNoteFor(note, this));
  m_counter = TextLabel::styled({}, 11, QFont::Normal, 0.45, this);
  m_counter->setObjectName("journalCounter");
  m_counter->setAlignment(Qt::AlignRight);
  lay->addWidget(m_counter);

  lay->addWidget(journalCaption("TAGS", this));
  m_tagRow = new ChipRow(6, this);
  m_tagRow->setObjectName("journalTags");
  lay->addWidget(m_tagRow);
  auto* tagField = new TextField("Add a tag and press enter…", TextFieldStyle::form(), this);
  m_tagEdit = tagField->edit();
  m_tagEdit->setObjectName("journalTagEdit");
  auto* plus = new Button("Add tag", Button::Variant::Icon, tagField);
  plus->setObjectName("journalAddTag");
  plus->setIcon(MI::add);
  tagField->addSuffix(plus);
  // The button and Enter both offer the field's text. A refused tag leaves the text in place to be
  // corrected.
  connect(plus, &QAbstractButton::clicked, this, [this] { addTag(m_tagEdit->text()); });
  connect(m_tagEdit, &QLineEdit::returnPressed, this, [this] { addTag(m_tagEdit->text()); });
  lay->addWidget(tagField);
  m_suggestRow = new WrapRow(6, this);
  m_suggestRow->setObjectName("journalSuggestions");
  lay->addWidget(m_suggestRow);

  lay->addSpacing(6);
  m_save = Button::dialogAction("Save", true, this);
  m_save->setObjectName("journalSave");
  // The save runs as a coroutine detached from the click, so the click handler returns at once.
  connect(m_save, &QAbstractButton::clicked, this,
          [this] { detachTask(this, [](TradeJournalSheet* s) { return s->_save(); }); });
  lay->addWidget(m_save);

  // These run last because renderTags sets the tab order through m_save and finds the add button
  // by name, so every widget must already exist.
  fitNoteHeight();
  noteChanged();
  renderTags();
}

// Suggestions keep the order of kSuggestedTags, minus the ones already held. Stored tags are lower
// case, like the suggestions, so "Trend" once accepted hides "trend".
QStringList TradeJournalSheet::suggestions() const {
  QStringList out;
  for (const QString& s : TradeJournal::kSuggestedTags)
    if (!m_tags.contains(s)) out.append(s);
  return out;
}

// For a five-character note the counter reads "5 / 2000". The count is of perceived characters,
// not UTF-16 units.
QString TradeJournalSheet::counterText() const {
  return QString::number(TradeJournal::perceivedLength(m_note->toPlainText())) + " / " +
         QString::number(TradeJournal::kMaxNoteChars);
}

void TradeJournalSheet::addTag(const QString& text) {
  const auto tag = TradeJournal::acceptTag(text, m_tags);
  if (!tag) return;  // refused: what was typed stays in the editor
  m_tags.append(*tag);
  // The field is cleared only when the tag was taken.
  m_tagEdit->clear();
  renderTags();
}

void TradeJournalSheet::removeTag(const QString& tag) {
  // Removes every copy, although acceptTag never lets a duplicate in.
  m_tags.removeAll(tag);
  renderTags();
}

void TradeJournalSheet::renderTags() {
  // The chips are built anew, the one just pressed too; the focus it had goes to the chip now in
  // its place (else the tag field), so it stays in the sheet and Esc still closes the sheet. It
  // waits on the sheet meanwhile: a chip deleted with the focus would hand it to the next control.
  const FocusThroughRebuild tagFocus(m_tagRow);
  const FocusThroughRebuild suggestFocus(m_suggestRow);
  tagFocus.park(this);
  suggestFocus.park(this);
  QList<Chip*> chips;
  for (const QString& t : m_tags) {
    auto* chip = new Chip(isolatedRun(t), journalTagStyle());
    chip->setObjectName("journalTag");
    chip->setServerText(true);
    chip->setIcon(MI::close);
    setPlainToolTip(chip, "Remove " + isolatedRun(t));
    // The connection is queued because removeTag rebuilds the row and deletes this chip; the
    // removal runs only after the chip's click has returned.
    connect(chip, &QAbstractButton::clicked, this, [this, t] { removeTag(t); }, Qt::QueuedConnection);
    chips.append(chip);
  }
  m_tagRow->setChips(chips);
  m_tagRow->setVisible(!chips.isEmpty());
  m_suggestRow->clearItems();
  QList<Chip*> suggested;
  for (const QString& s : suggestions()) {
    // Suggestion chips are parented to their row on creation, while tag chips get theirs from
    // setChips.
    auto* chip = new Chip("+ " + isolatedRun(s), journalSuggestionStyle(), m_suggestRow);
    chip->setObjectName("journalSuggestion");
    chip->setServerText(true);
    // Adding rebuilds the row, so it runs after the chip's own click has returned.
    connect(chip, &QAbstractButton::clicked, this, [this, s] { addTag(s); }, Qt::QueuedConnection);
    m_suggestRow->addItem(chip);
    suggested.append(chip);
  }
  // Tab runs as the sheet reads: the note, the tags, the tag field and its button, the
  // suggestions, then Save; chips made later would otherwise trail after Save.
  QWidget* previous = m_note;
  auto next = [&previous](QWidget* w) {
    QWidget::setTabOrder(previous, w);
    previous = w;
  };
  for (Chip* c : chips) next(c);
  next(m_tagEdit);
  // The add button is found by its object name, since no member keeps it.
  if (auto* add = findChild<QWidget*>("journalAddTag")) next(add);
  for (Chip* c : suggested) next(c);
  next(m_save);
  // The suggestions row hides once every suggested tag is held.
  m_suggestRow->setVisible(!suggestions().isEmpty());
  tagFocus.restore(m_tagEdit);
  suggestFocus.restore(m_tagEdit);
}

void TradeJournalSheet::noteChanged() {
  if (m_counter) m_counter->setText(counterText());
}

void TradeJournalSheet::fitNoteHeight() {
  // Grows with its text up to four lines, then scrolls.
  const QFontMetrics fm(m_note->font());
  const int lineH = fm.lineSpacing();
  // Example: lineSpacing 17, documentMargin 4 and 3 wrapped lines give 3·17 + 8 + 2 = 61 pixels.
  const int lines = std::clamp(TextArea::wrappedLines(m_note), 2, kJournalNoteLines);
  m_note->setFixedHeight(lines * lineH + 2 * int(m_note->document()->documentMargin()) + 2);
}

bool TradeJournalSheet::isBusy() const { return m_writes->isBusy(); }

QCoro::Task<std::optional<bool>> TradeJournalSheet::_landed(QString connectionId, QString tradeId, QString note,
                                                            QStringList tags) {
  // The whole journal of the connection is read back. A failed read gives nothing, which leaves
  // the outcome unknown.
  const std::optional<JournalMap> now = co_await JournalService().read(connectionId);
  if (!now) co_return std::nullopt;
  // A cleared entry is simply absent.
  const JournalEntry stored = now->value(tradeId);
  // Both the note and the tags must match what was sent; a match on only one of them counts as not
  // landed.
  co_return UserText::sameText(note, stored.note) && UserText::sameTexts(tags, stored.tags);
}

QCoro::Task<> TradeJournalSheet::_save() {
  // The QPointer tells whether the sheet is still alive after the write's await.
  QPointer<TradeJournalSheet> self(this);
  // What is sent is the sendable, trimmed note, while the counter counts the raw editor text.
  const QString note = UserText::sendable(m_note->toPlainText()).trimmed();
  WriteFlow::Write<std::optional<JournalEntry>> w;
  // A save held with its outcome unknown holds this trade's entry only.
  w.item = m_connectionId + '/' + m_tradeId;
  // The ids, note and tags are captured by value at the press, so edits made during the save
  // change neither what is sent nor what the read-back compares against.
  w.send = [connectionId = m_connectionId, tradeId = m_tradeId, note, tags = m_tags] {
    return JournalService().save(connectionId, tradeId, note, tags);
  };
  // The entry may have been saved: the journal read back tells, when it holds what was sent.
  w.landed = [connectionId = m_connectionId, tradeId = m_tradeId, note, tags = m_tags] {
    return _landed(connectionId, tradeId, note, tags);
  };
  w.texts = {
      .done = QStringLiteral("Journal saved."),
      .refused = kJournalNotSaved,
      .unknown = kMayHaveSaved,
      .notLanded = kJournalNotSaved,
      .unreachable = kJournalNotSaved,
  };
  const auto ended = co_await m_writes->run(std::move(w));
  // Dismissed meanwhile (it could not be while the save ran), or a press while one runs.
  if (!self || !ended || !ended->done()) co_return;
  // The entry the answer carries is used when there is one. Otherwise an entry is built from the
  // sent note and the tags held now.
  const JournalEntry saved = ended->answer && *ended->answer ? **ended->answer : JournalEntry{note, m_tags};
  // The entry travels in a QVariant, which the JournalEntry metatype declaration allows.
  closeOverlay(this, QVariant::fromValue(saved));
}

void TradeJournalSheet::paintEvent(QPaintEvent* e) {
  // The card is painted first, so the handle is drawn on top of it.
  SurfaceCard::paintEvent(e);
  QPainter p(this);
  HistoryWidgets::paintSheetHandle(p, this);
}

QCoro::Task<std::optional<JournalEntry>> showTradeJournalSheet(QWidget* context, QString connectionId,
                                                               std::optional<JournalEntry> entry, QString symbol,
                                                               QString tradeId, std::optional<double> net) {
  auto* sheet = new TradeJournalSheet(std::move(connectionId), std::move(entry), std::move(symbol),
                                      std::move(tradeId), net);
  OverlayOptions options;
  // The sheet is at most 560 wide, however wide the window is.
  options.sheetMaxWidth = 560;
  co_return co_await showAppSheet<JournalEntry>(context, sheet, options);
}
