#pragma once
// GridView: a kit data grid (TNewDBGrid) as a QTableView. The table reads
// everything from the kit grid: rows are the grid's visible records, columns
// its visible columns, and each cell is drawn from the kit's cell-painting
// value (background, font colour, text, alignment, picture with olive
// transparent). The in-place editor is drawn from the kit's editor text;
// the current cell shows its ellipsis button or pick-list arrow; a sortable
// grid marks the title of the column its rows are ordered by. Clicks,
// double clicks, title clicks, the ellipsis button and pick-list choices go
// to the dispatcher; keys reach the kit through the form view like every
// other control's. GUI thread only.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <vector>

#include "kit/ui/dbgrid.h"
#include "qtview/control_view.h"

namespace qtview {

// The table model over a kit grid: no data of its own.
class GridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit GridModel(kit::TNewDBGrid& grid, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Re-reads rows and columns.
  void Reset();
  // The kit column shown in a table column; -1 when none.
  int KitColumn(int table_column) const;
  int TableColumn(int kit_column) const;
  kit::TNewDBGrid& grid() const { return *grid_; }
  bool Attached() const { return grid_ != nullptr; }
  // The grid is going away: the model shows nothing from now on, so a
  // layout or paint Qt still has queued for the dying window reads nothing.
  void Detach();

 private:
  kit::TNewDBGrid* grid_;
  std::vector<int> shown_;  // kit column index per table column
  int rows_ = 0;
};

// Draws one cell from the kit's CellPaint.
class GridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit GridDelegate(GridModel& model, QObject* parent = nullptr) : QStyledItemDelegate(parent), model_(model) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The area of the current cell's button (ellipsis or pick list).
  static QRect ButtonRect(const QRect& cell);

 private:
  GridModel& model_;
};

class GridTable : public QTableView {
  Q_OBJECT
 public:
  GridTable(QWidget* parent, std::function<void(QMouseEvent*, bool)> on_mouse)
      : QTableView(parent), on_mouse_(std::move(on_mouse)) {}
  // The view that handled the mouse is gone.
  void ForgetMouse() { on_mouse_ = [](QMouseEvent*, bool) {}; }

 protected:
  void mousePressEvent(QMouseEvent* e) override { on_mouse_(e, false); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { on_mouse_(e, true); }
  void mouseMoveEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}

 private:
  std::function<void(QMouseEvent*, bool)> on_mouse_;
};

class GridView : public ControlView {
 public:
  GridView(FormView& form, kit::TNewDBGrid& grid, QWidget* parent);
  ~GridView() override;
  void Sync(kit::Property what) override;
  bool OwnsMouse() const override { return true; }

  GridTable* table() const { return table_; }
  GridModel* model() const { return model_; }

 private:
  kit::TNewDBGrid& grid() const { return static_cast<kit::TNewDBGrid&>(control()); }
  void Mouse(QMouseEvent* e, bool double_click);
  void SyncColumns();
  void SyncCurrent();
  // A sortable grid shows which column its rows are ordered by.
  void SyncSortIndicator();
  void ShowPickList();

  QPointer<GridTable> table_;
  GridModel* model_;
  bool syncing_widths_ = false;
};

}  // namespace qtview
