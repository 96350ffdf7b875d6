#pragma once
#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QSet>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/export_service.h"
#include "services/number_text.h"
#include "services/wallet_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/load_views.h"
#include "widgets/common/surface_card.h"

class QListView;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class SortableHeader;
class TableSearchField;
class TextLabel;
class ExportButton;
class GlyphView;

// The rows the assets table shows, one per held asset (a list model; the view paints the cells).
class AssetsTableModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  void setRows(QList<HeldAsset> rows);
  const QList<HeldAsset>& rows() const { return m_rows; }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<HeldAsset> m_rows;
};

// The "My Assets" card: every asset held across the on-chain wallets with price, 24-hour change,
// holdings and value; a search, sortable columns and an export of the rows shown.
class AssetsTable : public SurfaceCard, public QuietRefresh {
  Q_OBJECT
 public:
  using Loader = std::function<QCoro::Task<WalletResult<HeldAssets>>()>;
  explicit AssetsTable(QWidget* parent = nullptr, Loader loader = {});

  // The holdings shown: the last ones read, null while none have been.
  const HeldAssets* held() const { return m_state.lastValue(); }
  QString sortKey() const { return m_sortKey; }
  bool ascending() const { return m_ascending; }
  AssetsTableModel* model() const { return m_model; }
  // What the body shows: "loading", "error", "empty", "nomatch" or "table".
  QString bodyKind() const;
  QWidget* tableScroller() const;
  // The page of the body shown now (the skeleton, the placeholder or the table).
  QWidget* currentPage() const;
  // The glyph over the placeholder text.
  char16_t placeholderIcon() const;

  // `quiet` (shown again) keeps the holdings shown when the read fails.
  QCoro::Task<> _load(bool quiet = false);
  // Not over a read still out: it answers for what is shown, and outdating it would hide a back end
  // that hangs.
  void refreshQuietly() override {
    if (!m_state.isReading()) _load(true);
  }
  void _sortBy(const QString& key);
  void setSearch(const QString& text);
  QCoro::Task<ExportResult> _export();
  QList<HeldAsset> _visible(const QList<HeldAsset>& assets) const;
  static QList<HeldAsset> visibleRows(const QList<HeldAsset>& assets, const QString& search, const QString& key,
                                      bool ascending);
  static QString _price(double priceUsd);
  static QString _amount(double amount);
  // The same for a figure the answer may lack: "—" when there is none.
  static QString _price(std::optional<double> priceUsd) { return priceUsd ? _price(*priceUsd) : NumberText::kNoFigure; }
  static QString _amount(std::optional<double> amount) { return amount ? _amount(*amount) : NumberText::kNoFigure; }
  static QColor _brand(const QString& color);
  // Without a change: "—", drawn as a fall.
  static QPair<QString, bool> changeBadge(std::optional<double> change);
  static QList<ExportColumn> exportColumns();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void render();
  void showPage(QWidget* page);
  void loadIcons();

  Loader m_loader;
  LoadState<HeldAssets> m_state;
  QWidget* m_staleLine;
  LoadViews::LeftOutLine m_leftOut;  // the assets the answer sent that could not be read
  QString m_sortKey = QStringLiteral("value");
  bool m_ascending = false;
  QString m_search;
  bool m_sideways = false;
  QSet<QString> m_iconsAsked;  // icon loads this table started that have not answered yet

  TextLabel* m_count;
  ExportButton* m_export;
  TableSearchField* m_searchField;
  QList<SortableHeader*> m_headers;
  QStackedLayout* m_pages;
  QWidget* m_placeholder;
  QWidget* m_skeleton;
  GlyphView* m_placeholderIcon;  // error, wallet or crossed-out search
  TextLabel* m_placeholderText;
  QWidget* m_retry;
  QScrollArea* m_scroller;
  QWidget* m_table;
  QListView* m_view;
  AssetsTableModel* m_model;
};
