#pragma once
// RunStatus: what a stock update run tells the operator in the screen's
// status line. It remembers the marked planned inputs still open before the
// post and, from the list the server sends back, counts those that now carry
// a posting (a launch number, or water's withdrawal mark); a run that posted
// none says so in as many words.
//
// Made on the stack by UpdateRun for one run; reads the planned inputs
// without moving their cursor. Single-threaded.

#include <string>
#include <vector>

#include "kit/data/dataset.h"
#include "retman/screen/screen_context.h"

namespace retman::update {

class RunStatus {
 public:
  explicit RunStatus(const kit::ClientDataSet& inputs);
  // "Nenhum insumo foi lançado no estoque." or the count posted, as the
  // catalogue words it.
  std::string Text(const kit::ClientDataSet& inputs, const ScreenContext& ctx) const;

 private:
  std::vector<std::string> open_;  // the keys of the marked inputs not yet posted
};

}  // namespace retman::update
