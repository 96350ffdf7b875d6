/*
 * Loads the alert preferences record, shows it, and saves the user's changes to it, along with the
 * pieces that preference screens are built from. AlertPrefsBuilder keeps the record in m_prefs, a
 * LoadState whose generations drop the answers of older reads. render builds the screen's view
 * from m_builder once the first record exists, and then shows each later record in that same view.
 * _save shows the choice at once and parks it in m_next; doSave then sends parked records one at a
 * time through WriteFlow, confirming each by reading the record back. The free functions build
 * cards, toggle rows, stepper buttons and the scrolling page body.
 */
#include "widgets/account/alert_prefs_builder.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/load_views.h"
#include "widgets/kit/switch.h"
#include "widgets/common/page_column.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/write_flow.h"

namespace {

// A 34-pixel square button: a faint outlined rounded box with its icon at 85% of the text colour,
// all colours taken from the theme at paint time.
class StepButton : public Pressable {
 public:
  StepButton(char16_t icon, QWidget* parent) : Pressable(parent), m_icon(icon) { setFixedSize(34, 34); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    p.setPen(QPen(c.text(0.12), 1));
    p.setBrush(c.text(0.04));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    paintHighlight(p, c, 9);
    Icons::paint(p, QRectF(rect()), m_icon, c.text(0.85), 18);
  }

 private:
  char16_t m_icon;
};

}  // namespace

AlertPrefsBuilder::AlertPrefsBuilder(Builder builder, QWidget* parent) : QWidget(parent), m_builder(std::move(builder)) {
  setObjectName("alertPrefsFrame");
  m_holder = new QWidget(this);
  auto* holderLay = new QVBoxLayout(m_holder);
  holderLay->setContentsMargins(0, 0, 0, 0);
  m_pane = new LoadPane(m_holder, [this] { _load(); }, {{0, 40, 0, 24}, MI::cloud_off, "alertPrefs"}, this);
  if (auto* spinner = m_pane->findChild<Spinner*>()) spinner->setObjectName("alertPrefsSpinner");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(m_pane);
  m_writes = new WriteFlow(this);
  m_writes->checksWhenRead(m_prefs);
  // The first read starts here, so the pane shows its loading state before any record exists.
  _load();
}

void AlertPrefsBuilder::render() {
  if (const AlertPrefs* prefs = m_prefs.lastValue()) {
    // The view is built only once, on the first record; each later render hands the new record to
    // that same view.
    if (!m_view) {
      QPointer self(this);
      // The save callback holds a QPointer, so a save made after the frame is gone does nothing.
      m_view = m_builder(m_holder, [self](AlertPrefs record) {
        if (self) self->_save(std::move(record));
      });
      m_holder->layout()->addWidget(m_view);
    }
    m_view->showPrefs(*prefs);
  }
  m_pane->show(m_prefs);
}

void AlertPrefsBuilder::_load() {
  // A read again follows a refused save: the record shown is the one the server refused, so it
  // goes until the server's own comes.
  m_prefs.forget();
  // doLoad compares this generation, so the answer of an older read that arrives after a newer
  // read has begun is dropped.
  const int generation = m_prefs.begin();
  render();
  detachTask(this, [generation](AlertPrefsBuilder* f) { return f->doLoad(generation); });
}

QCoro::Task<> AlertPrefsBuilder::doLoad(int generation) {
  QPointer self(this);
  std::optional<AlertPrefs> got;
  try {
    got = co_await ExchangeService().alertPrefs();
  } catch (...) {
    // No connection or a reply of the wrong shape: the same view as a refused read.
  }
  // self is checked before m_prefs, so no member is touched if the frame was deleted during the
  // await.
  if (!self || !m_prefs.isCurrent(generation)) co_return;
  if (got) m_prefs.succeed(std::move(*got));
  else m_prefs.fail(QStringLiteral("Could not load your settings."));
  render();
}

bool AlertPrefsBuilder::isSaving() const { return m_writes->isBusy(); }

void AlertPrefsBuilder::_save(AlertPrefs record) {
  // The choice shows before any reply comes back; a later failure replaces it with the back end's
  // copy or a fresh read.
  m_prefs.succeed(record);
  render();
  // Only the newest choice is kept: with choices A, B and C made while A's save runs, C overwrites
  // B, so after A ends only C is sent.
  m_next = std::move(record);
  // A save already out sends this one when it ends.
  if (m_writes->isBusy()) return;
  detachTask(this, [](AlertPrefsBuilder* f) { return f->doSave(); });
}

QCoro::Task<> AlertPrefsBuilder::doSave() {
  QPointer self(this);
  while (m_next) {
    // Each pass takes the parked record and clears it, so a choice made during the await is picked
    // up by the next pass.
    const AlertPrefs record = *std::exchange(m_next, std::nullopt);
    // What the confirming read found, to show when the save did not land.
    auto found = std::make_shared<std::optional<AlertPrefs>>();
    WriteFlow::Write<std::optional<AlertPrefs>> w;
    w.send = [record] { return ExchangeService().saveAlertPrefs(record); };
    // The confirming read gives no answer (unknown outcome) when it fails; otherwise it reports
    // whether the stored record equals the one sent.
    w.landed = [record, found]() -> QCoro::Task<std::optional<bool>> {
      *found = co_await ExchangeService().alertPrefs();
      if (!*found) co_return std::nullopt;
      co_return **found == record;
    };
    w.texts = {.refused = kSaveFailed, .unknown = kMayHaveSaved, .unreachable = kSaveFailed};
    w.tell = WriteFlow::Tell::Caller;
    const auto ended = co_await m_writes->run(std::move(w));
    if (!self || !ended) co_return;
    // Saved: the user's choice stays on screen (the stored copy in the answer is not shown).
    if (ended->done()) continue;
    // A newer choice rests on the one that did not go through: what the back end holds shows
    // instead of it, and nothing more is sent.
    m_next.reset();
    // A screen already closed (popped, waiting to be deleted) says nothing and reads nothing.
    if (!isVisible()) co_return;
    WriteFlow::tell(ended->outcome, ended->text);
    // When a record was read back, it is shown directly; otherwise the record is read again, and
    // _load clears what was shown.
    if (ended->confirmed && *found) {
      m_prefs.succeed(std::move(**found));
      render();
    } else {
      _load();
    }
  }
}

PrefToggle::PrefToggle(const QString& title, const QString& subtitle, std::function<void(bool)> onChanged,
                       QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  m_title = TextLabel::styled(title, 14, QFont::DemiBold, 1.0, this, true);
  texts->addWidget(m_title);
  texts->addWidget(TextLabel::styled(subtitle, 12, QFont::Normal, 0.6, this, true));
  row->addLayout(texts, 1);
  m_switch = new Switch(this);
  m_switch->setAccessibleName(title);
  // clicked fires only on the user's action, not on setChecked, so setValue never triggers
  // onChanged and cannot start a save.
  connect(m_switch, &QAbstractButton::clicked, this, [onChanged = std::move(onChanged)](bool on) { onChanged(on); });
  row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

void PrefToggle::setValue(bool on) { m_switch->setChecked(on); }
bool PrefToggle::value() const { return m_switch->isChecked(); }
QString PrefToggle::title() const { return m_title->text(); }

QWidget* prefCard(QWidget* parent, char16_t icon, const QString& title, const QString& subtitle, QVBoxLayout** rows) {
  auto* card = new SurfaceCard(parent, 16);
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(18, 18, 18, 18);
  lay->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* glyph = new GlyphView(icon, 22, [](const AppColors& c) { return c.accentText(); }, card);
  glyph->setFixedSize(24, 24);
  head->addWidget(glyph);
  head->addWidget(TextLabel::styled(title, 16, QFont::Bold, 1.0, card), 1);
  lay->addLayout(head);
  lay->addWidget(TextLabel::styled(subtitle, 12.5, QFont::Normal, 0.6, card, true));
  lay->addSpacing(6);
  *rows = lay;
  return card;
}

PrefToggle* prefToggle(QWidget* parent, const QString& title, const QString& subtitle, bool value,
                       std::function<void(bool)> onChanged) {
  auto* t = new PrefToggle(title, subtitle, std::move(onChanged), parent);
  t->setValue(value);
  return t;
}

Pressable* prefStepBtn(QWidget* parent, char16_t icon, std::function<void()> onTap) {
  auto* b = new StepButton(icon, parent);
  // The connection uses the button as its context, so it ends when the button is deleted.
  QObject::connect(b, &QAbstractButton::clicked, b, [onTap = std::move(onTap)] { onTap(); });
  return b;
}

QWidget* alertPrefsBody(AlertPrefsBuilder* frame, QWidget* parent) {
  QScrollArea* scroll = PageColumn::scrollArea(parent);
  PageColumn::Body body = PageColumn::centred(16, 640, 12, 40, 12);
  body.layout->addWidget(frame);
  // The stretch keeps the frame at the top of the column when its content is shorter than the
  // page.
  body.layout->addStretch(1);
  scroll->setWidget(body.body);
  return scroll;
}
