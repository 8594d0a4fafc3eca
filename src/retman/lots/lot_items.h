#pragma once
// LotItems: the lot items of the current planned input (cdsLotItRetiEst, shown
// in dbgInsuReq): loading them with the input's customer-order link, whether
// the lot grid may be typed in, a new item's defaults, the texts of the item
// kind, and the record commands while the lot grid is the commands' target.
//
// Owned by TfrmRetMan, over its ScreenContext; binds its own handlers to the
// dataset and to dtsInsuReq. Single-threaded (the host's user-interface thread).
// Saving is not available yet: a post or delete is refused with
// "LotIt_SemGrav" before anything changes, so the grid never shows a change
// the server does not hold.

#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "retman/screen/screen_context.h"

namespace retman::lots {

class LotItems {
 public:
  explicit LotItems(ScreenContext& ctx);
  LotItems(const LotItems&) = delete;
  LotItems& operator=(const LotItems&) = delete;

  // Binds the dataset's and the data source's handlers and finds the
  // controls it drives. REQUIRES: the screen's controls exist.
  void Bind();

  // ---- what moving to a planned input loads
  void LoadLotItems();
  void LoadCustomerOrder();
  void SetLotGridEditability();

  // ---- record commands on the lot grid
  // Items may be added to the current planned input: it is open (not posted,
  // not water already withdrawn), the order is not closed and the grid is
  // not read-only.
  bool InsertAllowed() const;
  bool AlterAllowed() const;
  bool Editing() const;
  void Insert();
  void Alter();
  // Takes the text open in the cell editor into the record, then posts.
  void Confirm();
  // REQUIRES: the operator confirmed. Cancels the edit and gives up this
  // operator's hold on the planned input's lot items.
  void Cancel();
  // REQUIRES: the operator confirmed.
  void Delete();
  void Find();

  // ---- handlers of cdsLotItRetiEst
  void cdsLotItRetiEstNewRecord();
  void cdsLotItRetiEstAfterInsert();
  void cdsLotItRetiEstBeforePost();
  void cdsLotItRetiEstBeforeDelete();
  void cdsLotItRetiEstIDTPRETESTGetText(kit::Field& field, std::string& text);
  void cdsLotItRetiEstIDTPRETESTSetText(kit::Field& field, const std::string& text);
  void cdsLotItRetiEstDTLANCRETDEVSetText(kit::Field& field, const std::string& text);

 private:
  ScreenContext& ctx_;
  kit::TNewDBGrid* dbgInsuReq_ = nullptr;
  kit::Panel* panTerceirizado_ = nullptr;
  kit::Label* lblNmCliente_ = nullptr;
};

}  // namespace retman::lots
