#pragma once
#include <QList>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/hub_service.h"
#include "services/market_service.h"
#include "ui/load_state.h"
#include "widgets/common/dialog_controls.h"

class Button;
class WriteFlow;
class CoverImage;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class Spinner;
class TextArea;
class TextField;
class TextLabel;

// The dialog in which the user writes a new idea for the board or edits an own one: a title, a
// description, an optional coin picked from a market search and an optional screenshot, uploaded
// as soon as it is picked. It closes with true only after the board accepted the idea; Cancel
// closes it with false, the barrier with nothing.
class IdeaComposer : public DialogCard {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 460;
  static constexpr int kSearchDelayMs = 300;
  static constexpr double kBarrierAlpha = 0.55;

  explicit IdeaComposer(std::optional<Idea> editing = std::nullopt, QWidget* parent = nullptr);

  // What an edit whose answer never came says where the board read again cannot tell.
  static inline const QString kMayHaveSaved =
      QStringLiteral("Your changes may have been saved. Check the board before saving them again.");
  // A screenshot whose upload answer never came: there is no token to post it with.
  static inline const QString kUploadMayHaveGone =
      QStringLiteral("The image may have been uploaded, but no answer came. Attach it again.");

  // Shows the composer over context's window; onMaybePosted runs when a new idea's answer was lost
  // and the read again could not tell (the board should be read again to show whether it landed).
  static QCoro::Task<std::optional<bool>> open(QWidget* context, std::optional<Idea> editing,
                                               std::function<void()> onMaybePosted = {});

  // The first rule the texts break, or nothing.
  static std::optional<QString> validate(const QString& title, const QString& description);

  // Which form the screenshot area takes.
  enum class Shot { picked, current, attach };

  bool _isEditing() const { return m_editing.has_value(); }
  void _onAssetQueryChanged(const QString& text);
  void _selectAsset(const MarketAsset& asset);
  void _clearAsset();
  void _attachImage();
  void _removeImage();
  void _submit();

  TextField* titleField() const { return m_title; }
  TextArea* descriptionField() const { return m_description; }
  TextField* assetField() const { return m_assetSearch; }
  Button* submitButton() const { return m_submit; }
  Button* cancelButton() const { return m_cancel; }
  std::optional<QString> errorText() const { return m_error; }
  bool saving() const;
  bool uploading() const;
  // A search is due (the typing has not paused yet) or on its way.
  bool searching() const;
  // Nothing while none are shown.
  std::optional<QList<MarketAsset>> suggestions() const {
    return m_suggestions.lastValue() ? std::optional(*m_suggestions.lastValue()) : std::nullopt;
  }
  std::optional<QString> fileToken() const { return m_fileToken; }
  std::optional<QString> pickedPath() const { return m_pickedPath; }
  Shot shot() const;
  QString shotText() const;

 Q_SIGNALS:
  void maybePosted();

 private:
  QWidget* _assetPicker();
  QWidget* _imageAttach();
  QCoro::Task<> doSearch(QString text);
  QCoro::Task<> doAttach();
  QCoro::Task<> doSubmit();
  // Whether the edited idea, read again among the user's own, carries what was written; nothing
  // when they cannot tell.
  static QCoro::Task<std::optional<bool>> _editLanded(Idea written);
  void renderSuggestions();
  void keepFocusInCoinBox();
  // Calls off the search that is due and drops the answer of one on its way.
  void stopCoinSearch();
  void render();

  QString writeItem() const;
  std::optional<Idea> m_editing;
  std::optional<QString> m_existingImageUrl;
  WriteFlow* m_writes = nullptr;
  std::optional<QString> m_error;
  std::optional<QString> m_pickedPath;
  std::optional<QString> m_fileToken;
  bool m_imageRemoved = false;
  // Each upload's number: a later pick replaces what an earlier upload would store.
  int m_upload = 0;
  std::optional<MarketAsset> m_pickedAsset;
  bool m_assetCleared = false;
  // The coins the last search found, and whether a search is on its way; one still on its way
  // answers only while it is the latest, and a pick or a clear forgets them and drops it.
  LoadState<QList<MarketAsset>> m_suggestions;
  QTimer* m_debounce = nullptr;  // runs while a search is due

  TextField* m_title;
  TextArea* m_description;
  TextField* m_assetSearch;
  Spinner* m_searchSpinner;
  QScrollArea* m_suggestionList;
  QVBoxLayout* m_suggestionRows;
  QWidget* m_pickedRow;
  CoverImage* m_pickedThumb;
  TextLabel* m_pickedText;
  Spinner* m_uploadSpinner;
  QWidget* m_removePicked;
  QWidget* m_currentRow;
  QWidget* m_attachBox;
  TextLabel* m_errorLine;
  Button* m_cancel;
  Button* m_submit;
};
