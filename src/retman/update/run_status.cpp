/*
 * Compares two readings of the planned-input list: the constructor keeps the keys of marked rows
 * without a posting, and Text counts those keys that have one in the list as it stands after the
 * run. Matching goes by key, not by row number, because the post may replace the list.
 */
#include "retman/update/run_status.h"

#include <algorithm>

#include "kit/routines/consiste.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/codes.h"

namespace retman::update {
namespace {

std::string Value(const kit::ClientDataSet& ds, int recno, const char* field) {
  const kit::Variant& v = ds.ValueAt(recno, ds.FieldByName(field));
  return v.IsNull() ? std::string() : v.AsString();
}

// The separator keeps neighbouring values apart: 1 and 23 give "1|23", while 12 and 3 give "12|3".
std::string Key(const kit::ClientDataSet& ds, int recno) {
  return Value(ds, recno, "CDFILIAL") + "|" + Value(ds, recno, "NRRETEST") + "|" + Value(ds, recno, "NRSEQRETPROD");
}

bool Posted(const kit::ClientDataSet& ds, int recno) {
  return !kit::Consiste::EmptyString(Value(ds, recno, "NRLANCESTQ")) ||
         Value(ds, recno, "IDAGUARETIRADA") == codes::kYes;
}

}  // namespace

RunStatus::RunStatus(const kit::ClientDataSet& inputs) {
  if (!inputs.Active()) return;
  for (int r = 1; r <= inputs.RecordCount(); ++r)
    if (Value(inputs, r, "IDCHECK") == codes::kYes && !Posted(inputs, r)) open_.push_back(Key(inputs, r));
}

std::string RunStatus::Text(const kit::ClientDataSet& inputs, const ScreenContext& ctx) const {
  int posted = 0;
  if (inputs.Active())
    for (int r = 1; r <= inputs.RecordCount(); ++r)
      if (Posted(inputs, r) && std::find(open_.begin(), open_.end(), Key(inputs, r)) != open_.end()) ++posted;
  if (posted == 0) return ctx.Msg("AtuEst_Nada");
  return contracts::Format(ctx.Msg("AtuEst_Lanc"), {std::to_string(posted)});
}

}  // namespace retman::update
