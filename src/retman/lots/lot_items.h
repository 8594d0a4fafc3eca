#pragma once
// LotItems: the lot items of the current planned input (cdsLotItRetiEst, shown
// in dbgInsuReq) through their whole life: loading them with the input's
// customer-order link, which insertions and edits are refused, a new item's
// defaults, the ordered checks, numbering, duplicate and stock tests before a
// save, the write of every save and delete to the server at once (the list
// then shows what the server answered), the texts of the item kind and the
// clears of the fields that depend on a changed one.
//
// Owned by TfrmRetMan, over its ScreenContext, the lot checks and the
// planned-input checks; binds its own handlers to the dataset.
// Single-threaded (the host's user-interface thread).
// Invariant: after every post or delete the change log is empty: either it
// was merged over what the server stored, or every unmerged change was
// discarded and the failure passed on.

#include <array>
#include <string>

#include "kit/data/variant.h"
#include "kit/net/socket_connection.h"
#include "kit/ui/controls.h"
#include "kit/ui/dbgrid.h"
#include "retman/screen/screen_context.h"

namespace retman::inputs {
class PlannedInputValidations;
}

namespace retman::lots {

class LotValidations;

// The host's parameterised rounding routine, on the stock module of `net`:
// the server checks `quantity` of `produto` against its unit's decimal
// places; nothing is taken back. A server failure stops the operation.
void Arredond_Parametrizado(kit::SocketConnection& net, const std::string& filial, const std::string& produto,
                            double quantity);

class LotItems {
 public:
  LotItems(ScreenContext& ctx, LotValidations& checks, inputs::PlannedInputValidations& input_checks);
  LotItems(const LotItems&) = delete;
  LotItems& operator=(const LotItems&) = delete;

  // Binds the dataset's handlers and finds the controls it drives.
  // REQUIRES: the screen's controls exist.
  void Bind();

  // ---- what moving to a planned input loads
  void LoadLotItems();
  void LoadCustomerOrder();
  void SetLotGridEditability();

  // ---- record commands on the lot grid
  bool Editing() const;
  void Insert();
  void Alter();
  // Takes the text open in the cell editor into the record, then posts.
  void Confirm();
  // REQUIRES: the operator confirmed. Cancels the edit and gives up this
  // operator's hold on the planned input's lot items ("DELETE").
  void Cancel();
  // REQUIRES: the operator confirmed.
  void Delete();
  void Find();

  // The current item's product keeps a production warehouse under
  // production stock control (by the product-branch settings fetched last).
  bool ProductionPosition() const;

  // ---- handlers of cdsLotItRetiEst
  void cdsLotItRetiEstBeforeInsert();
  void cdsLotItRetiEstNewRecord();
  void cdsLotItRetiEstAfterInsert();
  void cdsLotItRetiEstBeforeEdit();
  void cdsLotItRetiEstBeforePost();
  void cdsLotItRetiEstAfterPost();
  void cdsLotItRetiEstBeforeDelete() {}
  void cdsLotItRetiEstAfterDelete();
  void cdsLotItRetiEstAfterCancel();
  void cdsLotItRetiEstIDTPRETESTGetText(kit::Field& field, std::string& text);
  void cdsLotItRetiEstIDTPRETESTSetText(kit::Field& field, const std::string& text);
  void cdsLotItRetiEstDTLANCRETDEVSetText(kit::Field& field, const std::string& text);
  void cdsLotItRetiEstIDTPRETESTChange();
  void cdsLotItRetiEstDTLANCRETDEVChange();
  void cdsLotItRetiEstCDLOCALESTOQChange();
  void cdsLotItRetiEstNRLOTEESTQChange();
  void cdsLotItRetiEstQTREJRETPRODChange();

 private:
  // The ten fields of the key-change test, in the test's order.
  static constexpr std::size_t kKeyCount = 10;
  using Keys = std::array<std::string, kKeyCount>;
  Keys NormalisedKeys() const;
  // The branch code as typed in the filter.
  std::string TypedBranch() const;
  void Focus(const char* field);
  // The changes of the list to the server; `produto` is argument 5. Element
  // 3's lock keys discard the planned inputs' unsaved changes and stop.
  kit::Variant Write(const std::string& produto);
  [[noreturn]] void StopWithLock(const kit::Variant& answer);
  // Stops with the save's refusal: a catalogue key's text, or the text sent.
  [[noreturn]] void StopWithRefusal(const std::string& error);
  void ClearUnlessReadOnly(const char* field);

  ScreenContext& ctx_;
  LotValidations& checks_;
  inputs::PlannedInputValidations& input_checks_;
  kit::TNewDBGrid* dbgInsuReq_ = nullptr;
  kit::Panel* panTerceirizado_ = nullptr;
  kit::Label* lblNmCliente_ = nullptr;
  // The item's keys as stored when its edit began (normalised); known from
  // the edit guard until the post or cancel that ends the edit.
  Keys stored_keys_{};
  bool stored_known_ = false;
};

}  // namespace retman::lots
