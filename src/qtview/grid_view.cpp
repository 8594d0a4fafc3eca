/*
 * Shows a kit grid in a Qt table and turns mouse input into dispatcher calls. The model maps table
 * columns to visible kit columns and table rows to kit records, which count from 1, so code
 * crossing that border adds or subtracts one. Kit changes arrive in Sync, which resets the model,
 * announces new data or just repaints; the delegate then reads each cell from the grid as it
 * paints. Operator input goes the other way through Mouse, the header signals and the pick list.
 * The view must detach the model before the grid goes, as the table can outlive both.
 */
#include "qtview/grid_view.h"

#include <QHeaderView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "kit/ui/application.h"
#include "qtview/convert.h"
#include "qtview/form_view.h"
#include "qtview/pictures.h"

namespace qtview {

namespace {
constexpr int kRowHeight = 18;
constexpr int kButtonWidth = 16;
// Column fitting looks at this many rows: enough for a screen's worth.
constexpr int kMeasuredRows = 200;
constexpr int kTitlePadding = 10;
constexpr int kCellPadding = 6;
}  // namespace

// ---- model

GridModel::GridModel(kit::TNewDBGrid& grid, QObject* parent) : QAbstractTableModel(parent), grid_(&grid) { Reset(); }

// The pointer is cleared inside the reset bracket, so whatever Qt asks afterwards finds zero rows
// and columns, and data, headerData and paint return early.
void GridModel::Detach() {
  beginResetModel();
  grid_ = nullptr;
  shown_.clear();
  rows_ = 0;
  endResetModel();
}

// Caches the visible columns and the row count. With columns 0, 1, 2 and column 1 hidden, shown_
// becomes {0, 2}, so table column 1 is kit column 2. The cache stays as it is until the next
// Reset, even if the grid changes meanwhile.
void GridModel::Reset() {
  if (!grid_) return;
  beginResetModel();
  shown_.clear();
  for (int i = 0; i < grid_->ColumnCount(); ++i) {
    if (grid_->Columns(i).Visible()) shown_.push_back(i);
  }
  rows_ = grid_->RowCount();
  endResetModel();
}

// A table has no child rows, so a valid parent gives zero here and in columnCount.
int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int GridModel::KitColumn(int table_column) const {
  return table_column >= 0 && table_column < static_cast<int>(shown_.size()) ? shown_[table_column] : -1;
}

// The reverse of KitColumn by linear search; a hidden kit column gives -1, which callers must
// check before using it as a section.
int GridModel::TableColumn(int kit_column) const {
  for (std::size_t i = 0; i < shown_.size(); ++i)
    if (shown_[i] == kit_column) return static_cast<int>(i);
  return -1;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  const int col = KitColumn(index.column());
  // The row is checked against the grid's present count, not rows_, because the grid may have lost
  // records since the last Reset.
  if (!grid_ || col < 0 || index.row() >= grid_->RowCount()) return {};
  if (role == Qt::DisplayRole) return Q(grid_->DisplayText(index.row() + 1, col));
  return {};
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!grid_) return {};
  if (orientation == Qt::Vertical) {
    // The indicator column marks the current record.
    if (role == Qt::DisplayRole) return section + 1 == grid_->Row() ? QStringLiteral("\u25B6") : QString();
    return {};
  }
  const int col = KitColumn(section);
  if (col < 0) return {};
  const kit::Column& c = grid_->Columns(col);
  switch (role) {
    case Qt::DisplayRole: return Q(c.TitleCaption());
    case Qt::TextAlignmentRole: return QVariant::fromValue(ToQtAlignment(c.TitleAlignment()) | Qt::AlignVCenter);
    case Qt::ForegroundRole:
      // The default window text colour gets no answer here, which leaves the title to the header's
      // own palette.
      if (c.TitleFontColor() != kit::clWindowText) return ToQColor(c.TitleFontColor(), QPalette());
      return {};
    case Qt::FontRole:
      if (!c.TitleFontName().empty()) return QFont(Q(c.TitleFontName()));
      return {};
    default: return {};
  }
}

// ---- painting

QRect GridDelegate::ButtonRect(const QRect& cell) {
  // QRect::right() is the last pixel inside the rectangle, hence the + 1. A cell from x = 0 with
  // width 100 has right() = 99, so the button starts at 84 and covers 84 to 99.
  return QRect(cell.right() - kButtonWidth + 1, cell.top(), kButtonWidth, cell.height());
}

// Paints the whole cell without the base class, so selection and focus marks appear only if drawn
// here. The layers go background, picture, text, editor frame, button; the button comes last
// because it covers the right end of the text.
void GridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!model_.Attached()) return;
  kit::TNewDBGrid& grid = model_.grid();
  const int col = model_.KitColumn(index.column());
  const int recno = index.row() + 1;
  if (col < 0 || recno > grid.RowCount()) return;
  const kit::CellPaint paint = grid.GetCellPaint(recno, col);
  const QPalette& pal = option.palette;
  const QRect r = option.rect;
  const bool current = recno == grid.Row() && col == grid.SelectedIndex();
  // The editor belongs to the grid, not to a cell, so its text is used just for the cell at both
  // the current row and the selected column.
  const bool editing = current && grid.EditorMode();

  p->save();
  p->setClipRect(r);
  QColor background = ToQColor(paint.background, pal, pal.color(QPalette::Base));
  QColor text_color = ToQColor(paint.font_color, pal, pal.color(QPalette::Text));
  QString text = Q(paint.text);
  if (editing) {
    // The in-place editor: the typed text on the window colour, framed.
    background = pal.color(QPalette::Base);
    text_color = pal.color(QPalette::Text);
    text = Q(grid.EditorText());
  }
  p->fillRect(r, background);
  if (!paint.image.empty() && !editing) {
    const QPixmap pm = Picture(Q(paint.image));
    if (!pm.isNull()) {
      // As wide as the picture and as high as the cell, at the cell's top.
      p->drawPixmap(QRect(r.left() + paint.text_left, r.top(), pm.width(), r.height()), pm);
    }
  }
  if (!text.isEmpty()) {
    p->setPen(text_color);
    if (paint.alignment == kit::Alignment::Right) {
      // Right-aligned text ignores text_left and keeps two pixels from the edge instead.
      QRect tr = r.adjusted(0, paint.text_top, -2, 0);
      p->drawText(tr, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, text);
    } else if (paint.alignment == kit::Alignment::Center) {
      p->drawText(r.adjusted(0, paint.text_top, 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    } else {
      p->drawText(r.adjusted(paint.text_left, paint.text_top, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                  text);
    }
  }
  if (editing) {
    p->setPen(pal.color(QPalette::Dark));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so the
    // rectangle is shrunk by one to keep the right and bottom edges within the cell.
    p->drawRect(r.adjusted(0, 0, -1, -1));
  }
  // The current cell offers its ellipsis button or pick list while it can be typed in.
  if (current && grid.Focused() && grid.CanEditCell()) {
    const kit::ColumnButtonStyle style = grid.Columns(col).EffectiveButtonStyle();
    if (style == kit::ColumnButtonStyle::Ellipsis || style == kit::ColumnButtonStyle::PickList) {
      const QRect b = ButtonRect(r);
      p->fillRect(b, pal.color(QPalette::Button));
      p->setPen(pal.color(QPalette::Dark));
      p->drawRect(b.adjusted(0, 0, -1, -1));
      p->setPen(pal.color(QPalette::ButtonText));
      if (style == kit::ColumnButtonStyle::Ellipsis) {
        p->drawText(b, Qt::AlignCenter, QStringLiteral("..."));
      } else {
        const QPoint c = b.center();
        QPolygon arrow({QPoint(c.x() - 3, c.y() - 1), QPoint(c.x() + 3, c.y() - 1), QPoint(c.x(), c.y() + 2)});
        p->setBrush(pal.color(QPalette::ButtonText));
        p->drawPolygon(arrow);
      }
    }
  }
  p->restore();
}

// ---- view

GridView::GridView(FormView& form, kit::TNewDBGrid& grid, QWidget* parent)
    : ControlView(form, grid, new GridTable(parent, [this](QMouseEvent* e, bool dbl) { Mouse(e, dbl); })) {
  // The base class holds the table as a plain widget; the cast is valid because the constructor
  // has just passed it a GridTable.
  table_ = static_cast<GridTable*>(widget());
  model_ = new GridModel(grid, table_);
  table_->setModel(model_);
  table_->setItemDelegate(new GridDelegate(*model_, table_));
  // Qt's own selection and editing are switched off, since the current cell and the editor are the
  // kit's and are drawn by the delegate.
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setFocusPolicy(Qt::StrongFocus);
  table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  table_->verticalHeader()->setMinimumSectionSize(kRowHeight);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setFixedWidth(12);
  table_->horizontalHeader()->setHighlightSections(false);
  table_->horizontalHeader()->setSectionsClickable(true);
  table_->horizontalHeader()->setFixedHeight(kRowHeight + 2);
  table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A table receives its mouse and paint events on the viewport, a separate widget, so the form
  // view has to watch that one too.
  form.Watch(table_->viewport(), this);
  QObject::connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, table_, [this](int section) {
    const int col = model_->KitColumn(section);
    if (col >= 0) app().GridTitleClick(this->grid(), col);
    // Qt flips the indicator itself on a click; the kit's order is the one shown.
    SyncSortIndicator();
  });
  QObject::connect(table_->horizontalHeader(), &QHeaderView::sectionResized, table_, [this](int section, int, int size) {
    // SyncColumns sets widths from code, which emits this same signal. Without the flag, widths
    // enlarged for display would be written back to the kit as if the operator had dragged them.
    if (syncing_widths_) return;
    const int col = model_->KitColumn(section);
    // The operator widened a column: the width is the grid's to keep.
    if (col >= 0) this->grid().Columns(col).SetWidth(size);
  });
}

GridView::~GridView() {
  // The table outlives this view until its window goes: it must neither
  // read the grid nor call back into this view meanwhile.
  if (!table_.isNull()) {
    // Both header lambdas use table_ as their context object, so this call drops them. It comes
    // before Detach so that nothing the header emits during the model reset can reach this view.
    QObject::disconnect(table_->horizontalHeader(), nullptr, table_, nullptr);
    table_->ForgetMouse();
    model_->Detach();
  }
}

// Rebuilds the column map, then fits each width and applies the grid options. A kit width of 60
// with a title 70 pixels wide becomes 80; if the widest measured cell text is 84 pixels, the
// column ends at 90.
void GridView::SyncColumns() {
  syncing_widths_ = true;
  model_->Reset();
  // The kit's widths were drawn for a narrower font than the desktop's: a
  // column is at least as wide as its title and the texts it holds now, so
  // the operator never reads half a lot number or a date without its year.
  // Only the view widens; the kit keeps its widths.
  const QFontMetrics title_metrics = table_->horizontalHeader()->fontMetrics();
  const QFontMetrics cell_metrics = table_->fontMetrics();
  const int rows = std::min(grid().RowCount(), kMeasuredRows);
  for (int i = 0; i < model_->columnCount(); ++i) {
    const int col = model_->KitColumn(i);
    const kit::Column& c = grid().Columns(col);
    int width = c.Width();
    // A column of width zero is left at zero, as fitting it to its title would bring it back into
    // sight.
    if (width > 0) {
      width = std::max(width, title_metrics.horizontalAdvance(Q(c.TitleCaption())) + kTitlePadding);
      for (int r = 1; r <= rows; ++r) {
        width = std::max(width, cell_metrics.horizontalAdvance(Q(grid().DisplayText(r, col))) + kCellPadding);
      }
    }
    table_->setColumnWidth(i, width);
  }
  const kit::GridOptions o = grid().Options();
  table_->horizontalHeader()->setVisible((o & kit::dgTitles) != 0);
  table_->verticalHeader()->setVisible((o & kit::dgIndicator) != 0);
  table_->setShowGrid((o & (kit::dgColLines | kit::dgRowLines)) != 0);
  table_->horizontalHeader()->setSectionResizeMode((o & kit::dgColumnResize) ? QHeaderView::Interactive
                                                                             : QHeaderView::Fixed);
  syncing_widths_ = false;
}

void GridView::SyncSortIndicator() {
  QHeaderView* header = table_->horizontalHeader();
  // The sorted column may be hidden or absent; the section is then -1 and the indicator is
  // switched off rather than set.
  const int section = model_->TableColumn(grid().SortedIndex());
  // The kit sorts ascending only.
  header->setSortIndicatorShown(grid().Sortable() && section >= 0);
  if (section >= 0) header->setSortIndicator(section, Qt::AscendingOrder);
}

void GridView::SyncCurrent() {
  // A kit row of 0 becomes -1 here and skips the scrolling, but the repaint below still runs, so
  // the marks of the previous current cell disappear.
  const int row = grid().Row() - 1;
  const int col = model_->TableColumn(grid().SelectedIndex());
  if (row >= 0 && col >= 0 && row < model_->rowCount()) table_->scrollTo(model_->index(row, col));
  table_->viewport()->update();
  // The current-record arrow is drawn by the vertical header, which has a viewport of its own and
  // is not repainted with the cells.
  table_->verticalHeader()->viewport()->update();
}

void GridView::Sync(kit::Property what) {
  switch (what) {
    case kit::Property::GridColumns:
    case kit::Property::GridOptions:
      SyncColumns();
      SyncSortIndicator();
      SyncCurrent();
      break;
    case kit::Property::GridData:
      // A different row count needs a full reset, as the model serves a cached count. With the
      // same count a dataChanged is enough; it skips the measuring, so the columns keep the widths
      // they have.
      if (model_->rowCount() != grid().RowCount() || model_->columnCount() == 0) {
        SyncColumns();
      } else {
        emit model_->dataChanged(model_->index(0, 0), model_->index(model_->rowCount() - 1, model_->columnCount() - 1));
      }
      SyncSortIndicator();
      SyncCurrent();
      break;
    case kit::Property::GridSelection:
    case kit::Property::GridEditor:
    case kit::Property::ReadOnly:
    case kit::Property::Focus:
    case kit::Property::Other:
      // These changes alter how the current cell is drawn but neither rows nor columns, so the
      // model is left alone.
      SyncCurrent();
      break;
    default: break;
  }
  ControlView::Sync(what);
}

// Handles left presses only; a click outside the cells, or on a column the model no longer maps,
// is dropped. Qt delivers the first press of a double click separately, so the kit has already had
// a GridCellClick when GridDoubleClick arrives.
void GridView::Mouse(QMouseEvent* e, bool double_click) {
  if (e->button() != Qt::LeftButton) return;
  const QModelIndex index = table_->indexAt(e->position().toPoint());
  if (!index.isValid()) return;
  const int col = model_->KitColumn(index.column());
  const int recno = index.row() + 1;
  if (col < 0) return;
  kit::TNewDBGrid& g = grid();
  if (double_click) {
    app().GridDoubleClick(g, col, recno);
    return;
  }
  // A click on the current cell's button is the button's, not the cell's.
  const bool on_current = recno == g.Row() && col == g.SelectedIndex();
  // These are the conditions under which paint draws the button, and the two must stay the same,
  // or clicks would hit a button that is not shown.
  if (on_current && g.Focused() && g.CanEditCell() &&
      GridDelegate::ButtonRect(table_->visualRect(index)).contains(e->position().toPoint())) {
    const kit::ColumnButtonStyle style = g.Columns(col).EffectiveButtonStyle();
    if (style == kit::ColumnButtonStyle::Ellipsis) {
      app().GridEditButtonClick(g);
      return;
    }
    if (style == kit::ColumnButtonStyle::PickList) {
      ShowPickList();
      return;
    }
  }
  app().GridCellClick(g, col, recno);
}

void GridView::ShowPickList() {
  kit::TNewDBGrid& g = grid();
  kit::Column* c = g.SelectedColumn();
  if (!c || c->PickList().empty()) return;
  // A popup list that does not block: the choice comes back as kit input.
  auto* list = new QListWidget(table_);
  list->setWindowFlags(Qt::Popup);
  list->setObjectName(QStringLiteral("pickList"));
  list->setAttribute(Qt::WA_DeleteOnClose);
  for (const auto& item : c->PickList()) list->addItem(Q(item));
  const int row = g.Row() - 1;
  const QRect cell = table_->visualRect(model_->index(row, model_->TableColumn(g.SelectedIndex())));
  // At most eight items are visible at once and the rest scroll: 3 items give 3 * 16 + 4 = 52
  // pixels, 20 items give 8 * 16 + 4 = 132.
  const int height = qMin(8, list->count()) * (kRowHeight - 2) + 4;
  list->setGeometry(QRect(table_->viewport()->mapToGlobal(cell.bottomLeft()), QSize(cell.width(), height)));
  QObject::connect(list, &QListWidget::itemClicked, list, [this, list](QListWidgetItem* item) {
    const int index = list->row(item);
    // WA_DeleteOnClose deletes the list later from the event loop, not inside close(), so this
    // handler can finish. The popup is gone from the screen before the kit acts on the choice.
    list->close();
    app().GridPickListSelect(grid(), index);
  });
  list->show();
  list->setFocus();
}

}  // namespace qtview
