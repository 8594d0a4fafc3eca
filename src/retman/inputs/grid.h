#pragma once
// PlannedInputGrid: the planned-input grid dbgPadrao as the operator meets
// it: how each cell is painted (colours by the input's state, names in place
// of codes, pictures in the check and calculation columns), which columns and
// keys allow typing, which field check runs when a column is left, what a
// state change of the list does to the grid, the lot grid and the filter,
// and the marking of inputs for the stock update (a click or Space in the
// check cell; a click on the check title or Ctrl+Space for all).
//
// Owned by TfrmRetMan, over its ScreenContext; binds dbgPadrao's and
// dtsPadrao's handlers itself. The command states stay with the screen's one
// rule (ScreenRoutines::UpdateCommands), which this class runs.
// Single-threaded (the host's user-interface thread).
// Invariant: a mark never passes the list's edit and post handlers nor the
// state-change handler; they are detached for the mark and restored on
// every path.

#include <functional>
#include <memory>
#include <string_view>

#include "kit/data/dataset.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/keys.h"
#include "retman/screen/screen_context.h"

namespace retman::inputs {

// The field checks the grid runs (they belong to the planned-input
// validations) and the stage-input settings a mark opens. An empty entry
// runs nothing.
struct ColumnChecks {
  std::function<void(bool required)> Vd_EtapaProd;
  std::function<void(bool required)> Vd_ProdPadrao;
  std::function<void()> Vd_Setor;
  std::function<void()> Vd_CentCust;
  std::function<void()> Vd_TipoReti;
  std::function<void()> AbreInsumoEtapa;
};

// The check that leaving the column of `field` runs with the list in
// `state`: the stage and the product only while inserting, the sector, cost
// centre and withdrawal type while editing or inserting. A check that stops
// (kit::Abort) keeps the focus in the column.
void RunColumnExitCheck(const ColumnChecks& checks, kit::DataSetState state, std::string_view field);

// The lookup buttons of the sector, cost centre and withdrawal type columns
// show while the current input is open and the order in production.
void ShowCodeLookupButtons(kit::TNewDBGrid& grid, const kit::ClientDataSet& inputs, const ModuleVars& vars);

class PlannedInputGrid {
 public:
  explicit PlannedInputGrid(ScreenContext& ctx);
  ~PlannedInputGrid();
  PlannedInputGrid(const PlannedInputGrid&) = delete;
  PlannedInputGrid& operator=(const PlannedInputGrid&) = delete;

  // Binds the handlers of dbgPadrao and dtsPadrao and finds the controls it
  // drives. REQUIRES: the screen's controls exist.
  void Bind();
  void SetColumnChecks(ColumnChecks checks) { checks_ = std::move(checks); }

  // ---- handlers of dbgPadrao
  void dbgPadraoDrawColumnCell(const kit::CellContext& cell, kit::CellPaint& paint) const;
  void dbgPadraoColEnter();
  void dbgPadraoColExit();
  void dbgPadraoKeyDown(kit::Key& key, kit::ShiftState shift);
  void dbgPadraoKeyPress(char32_t& ch);
  void dbgPadraoEnter() { dtsPadraoStateChange(); }
  void dbgPadraoCellClick(kit::Column& column);
  void dbgPadraoTitleClick(kit::Column& column);
  // State change of dtsPadrao: the date's editability, then (only with the
  // focus on this grid or the filter) the commands, the lot grid, the
  // grid's buttons and editable columns, and the filter.
  void dtsPadraoStateChange();

  // The current input may be marked or unmarked by a click: the list is
  // browsing, the input is open and the order is in production.
  bool Markable() const;
  // The withdrawals and returns the server listed for the last input marked.
  kit::ClientDataSet& cdsExisRetDev() { return *cdsExisRetDev_; }

 private:
  std::string SelectedFieldName() const;
  ScreenContext& ctx_;
  ColumnChecks checks_;
  std::unique_ptr<kit::ClientDataSet> cdsExisRetDev_;
  kit::TNewDBGrid* dbgPadrao_ = nullptr;
  kit::TNewDBGrid* dbgInsuReq_ = nullptr;
  kit::WinControl* panFiltro_ = nullptr;
};

}  // namespace retman::inputs
