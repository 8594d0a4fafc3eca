#pragma once
// LotInheritance: the lot-inheritance tool behind sbtHeranca. Replaces, in
// one run, the lot items of the order's planned inputs by the lots the server
// names as inheritable for the order: each inherited lot whose product is
// planned and whose stock covers the planned quantity takes the place of
// the first such input's items (deleted one by one through the lot-item
// after-delete, which writes each deletion to the server) as one new item of
// the planned quantity; a lot without that stock is logged and shown in the
// log window at the end.
//
// Owned by TfrmRetMan, over its ScreenContext; binds its own button.
// Single-threaded (the host's user-interface thread).

#include <memory>

#include "kit/data/dataset.h"
#include "retman/screen/screen_context.h"

namespace retman::tools {

class LotInheritance {
 public:
  explicit LotInheritance(ScreenContext& ctx);
  LotInheritance(const LotInheritance&) = delete;
  LotInheritance& operator=(const LotInheritance&) = delete;

  // REQUIRES: the screen's controls exist.
  void Bind();
  void sbtHerancaClick();

  // The inheritable lots of the last run.
  const kit::ClientDataSet& HerancaLote() const { return *cdsHerancaLote_; }

 private:
  // One inheritable lot: logged, skipped or inherited.
  void Inherit();

  ScreenContext& ctx_;
  std::unique_ptr<kit::ClientDataSet> cdsHerancaLote_;
};

}  // namespace retman::tools
