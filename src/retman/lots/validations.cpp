// LotValidations: a lot item's stock position against the stock (withdrawals)
// or the order's withdrawals (returns), and its quantity conversions.
#include "retman/lots/validations.h"

#include "kit/data/format.h"
#include "kit/routines/consiste.h"
#include "retman/contracts/kit_contract.h"
#include "retman/inputs/validations.h"
#include "retman/lots/lookups.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"

namespace retman::lots {
namespace {

// The largest moved quantity the stock ledger takes (thirteen nines).
constexpr double kMaxMoved = 9999999999999.0;

// Places the returned quantity is compared at, on insert and on edit.
constexpr int kInsertPlaces = 6;
// Used only for an item in edit state. At five places a surplus of 0.000004 disappears, since
// 10.000004 rounds to 10.00000, while at six places it would still count as more than 10.
constexpr int kEditPlaces = 5;

bool Blank(const kit::Field& f) { return kit::Consiste::EmptyString(f.AsString()); }

// An approval or conversion value of zero (or none) means no conversion.
double OrHundred(double value) { return value == 0 ? 100.0 : value; }

// The numeric twin of FieldText: a field the dataset lacks reads as 0. OrHundred then turns that 0
// into 100, so a missing approval converts nothing, while a missing total counts as nothing
// withdrawn or returned.
double FieldFloat(const kit::ClientDataSet& ds, std::string_view field) {
  const kit::Field* f = ds.FindField(field);
  return f ? f->AsFloat() : 0.0;
}

// A total as the operator reads it in a message: plain decimal, host separator.
std::string TotalText(double total) { return kit::FloatToStr(total); }

}  // namespace

// What tells the warehouse check from the location check in CheckPositionKey. The views point at
// string literals, and the object lives only for the call that builds it.
struct LotValidations::PositionKey {
  std::string_view code;        // the lot item's key field
  std::string_view name;        // its description, copied from the list
  std::string_view branch_use;  // the branch parameter that makes it compulsory
  // Catalogue keys of the three refusals: a compulsory value left blank, no stock position for a
  // withdrawal, no earlier withdrawal for a return.
  std::string_view must_give, no_stock, no_withdrawal;
  bool with_location;  // the location check also sends the location
};

// Keeps references only, so all three objects must outlive this one. The grid pointer stays null
// until Bind.
LotValidations::LotValidations(ScreenContext& ctx, StockLookups& lookups, inputs::PlannedInputValidations& checks)
    : ctx_(ctx), lookups_(lookups), checks_(checks) {}

void LotValidations::Bind() { dbgInsuReq_ = &ctx_.form.Get<kit::TNewDBGrid>("dbgInsuReq"); }

// Does nothing before Bind has found the grid, so a check can still refuse without a column to go
// to.
void LotValidations::Focus(std::string_view field) {
  if (!dbgInsuReq_) return;
  if (ctx_.form.ActiveControl() != dbgInsuReq_) ctx_.form.FocusControl(dbgInsuReq_);
  dbgInsuReq_->SetSelectedField(field);
}

// Moves the focus before the message because MensErro must not come back: the [[noreturn]] in the
// header rests on that, and callers go on after a StopAt line as if the tested condition were
// false.
void LotValidations::StopAt(std::string_view field, std::string_view key) {
  Focus(field);
  contracts::MensErro(ctx_.Msg(key));
}

void LotValidations::CheckPositionKey(const PositionKey& key, bool required) {
  kit::ClientDataSet& lot = *ctx_.cdsLotItRetiEst;
  try {
    // A blank key ends the check without a lookup and leaves the description as it was. It is
    // refused only when the caller requires it and the parameter named by branch_use is exactly
    // "S".
    if (Blank(lot.FieldByName(key.code))) {
      if (required && FieldText(*ctx_.cdsParamFilial, key.branch_use) == codes::kYes) StopAt(key.code, key.must_give);
      return;
    }
    const std::string almox = StockLookups::ResultValue(FieldText(lot, "CDALMOXARIFE"));
    // The warehouse check leaves the location out, so a location that does not fit cannot make the
    // warehouse itself look unknown.
    const std::string local = key.with_location ? StockLookups::ResultValue(FieldText(lot, "CDLOCALESTOQ")) : "";
    kit::ClientDataSet* list = nullptr;
    std::string_view refusal;
    // Only "R" goes to the stock; every other type, a blank one included, is looked up among the
    // order's withdrawals.
    if (FieldText(lot, "IDTPRETEST") == codes::kWithdrawal) {
      list = ctx_.cdsPesqEstMatPrima.get();
      lookups_.PesqEstoque(ctx_.vars.stFilial, FieldText(*ctx_.cdsInsuPrev, "CDPRODUTO"), almox, local, "", "", *list);
      refusal = key.no_stock;
    } else {
      list = ctx_.cdsPesqLoteRet.get();
      lookups_.PesqLoteRetirado(almox, local, "", "");
      refusal = key.no_withdrawal;
    }
    if (list->IsEmpty()) StopAt(key.code, refusal);
    // Reached only with at least one row, since StopAt throws on an empty list. Several rows may
    // match; the description comes from the current one.
    lot.FieldByName(key.name).SetAsString(FieldText(*list, key.name));
  } catch (...) {
    // Runs for a failed lookup as well as for a refusal, so the operator lands on the column
    // either way, and the rethrow keeps the operation stopped.
    Focus(key.code);
    throw;
  }
}

void LotValidations::Vd_Almoxarif(bool required) {
  CheckPositionKey({.code = "CDALMOXARIFE",
                    .name = "DSALMOXARIFE",
                    .branch_use = "IDUTILALMOX",
                    .must_give = "Almox_Deve",
                    .no_stock = "Almox_NCad",
                    .no_withdrawal = "AlmoxRet_NCad",
                    .with_location = false},
                   required);
}

// Sends the warehouse together with the location, so the location is looked up within the
// warehouse typed beside it.
void LotValidations::Vd_LocalEstoq(bool required) {
  CheckPositionKey({.code = "CDLOCALESTOQ",
                    .name = "DSLOCALESTOQ",
                    .branch_use = "IDUTILLCESTQ",
                    .must_give = "Local_Deve",
                    .no_stock = "Local_NCad",
                    .no_withdrawal = "LocalRet_NCad",
                    .with_location = true},
                   required);
}

// A blank lot is looked up as the blank key, like any other lot.
void LotValidations::Vd_LoteInsu(bool /*required*/) {
  kit::ClientDataSet& lot = *ctx_.cdsLotItRetiEst;
  try {
    const std::string almox = StockLookups::ResultValue(FieldText(lot, "CDALMOXARIFE"));
    const std::string local = StockLookups::ResultValue(FieldText(lot, "CDLOCALESTOQ"));
    const std::string lote = StockLookups::ResultValue(FieldText(lot, "NRLOTEESTQ"));
    // A return only has to match a position the order withdrew from; the approval and the stage's
    // lot rule below apply to withdrawals alone.
    if (FieldText(lot, "IDTPRETEST") != codes::kWithdrawal) {
      lookups_.PesqLoteRetirado(almox, local, lote, "");
      if (ctx_.cdsPesqLoteRet->IsEmpty()) StopAt("NRLOTEESTQ", "LoteRet_NCad");
      return;
    }
    kit::ClientDataSet& positions = *ctx_.cdsPesqEstMatPrima;
    lookups_.PesqEstoque(ctx_.vars.stFilial, FieldText(*ctx_.cdsInsuPrev, "CDPRODUTO"), almox, local, lote, "",
                         positions);
    if (positions.IsEmpty()) StopAt("NRLOTEESTQ", "Lote_NCad");
    lookups_.CarregaProdFilial();
    // The sub-lot was left open in the lookup, so several positions may match; the approval is
    // taken from the first.
    positions.First();
    lookups_.ValorAprovacao(positions);
    // A stage that consumes the order's own product takes only its lot.
    checks_.AbreInsumoEtapa();
    // The texts are compared exactly, so with this flag at "S" a blank lot is refused as well when
    // stNrLote holds one.
    if (FieldText(checks_.qryInsumetapa(), "IDLOTEPRETAP") == codes::kYes &&
        FieldText(lot, "NRLOTEESTQ") != ctx_.vars.stNrLote)
      StopAt("NRLOTEESTQ", "LotRet<>LotProd");
  } catch (...) {
    Focus("NRLOTEESTQ");
    throw;
  }
}

void LotValidations::Vd_Sublote() {
  kit::ClientDataSet& lot = *ctx_.cdsLotItRetiEst;
  try {
    kit::Field& sub = lot.FieldByName("NRSUBLOTE");
    const bool withdrawal = FieldText(lot, "IDTPRETEST") == codes::kWithdrawal;
    if (Blank(sub)) {
      // Outside an edit, or with the column read-only, a blank sub-lot is accepted untouched,
      // because the next step writes to the field.
      if (!kit::IsEditing(lot.State()) || sub.ReadOnly()) return;
      // A blank sub-lot is stored as a single space and its position is not looked up; only the
      // stage's rule below can still refuse it.
      sub.SetAsString(" ");
      checks_.AbreInsumoEtapa();
      // With the flag at "S" the order's own sub-lot must be blank too: leaving the field blank
      // when VerifSubLote finds sub-lot 2 is refused.
      if (FieldText(checks_.qryInsumetapa(), "IDLOTEPRETAP") == codes::kYes && withdrawal) {
        lookups_.VerifSubLote();
        if (!kit::Consiste::EmptyString(FieldText(*ctx_.cdsVerifSubLote, "NRSUBLOTE")))
          StopAt("NRSUBLOTE", "SuLotRet<>SubLotProd");
      }
      return;
    }
    const std::string almox = StockLookups::ResultValue(FieldText(lot, "CDALMOXARIFE"));
    const std::string local = StockLookups::ResultValue(FieldText(lot, "CDLOCALESTOQ"));
    const std::string lote = StockLookups::ResultValue(FieldText(lot, "NRLOTEESTQ"));
    const std::string sublote = StockLookups::ResultValue(sub.AsString());
    if (!withdrawal) {
      lookups_.PesqLoteRetirado(almox, local, lote, sublote);
      if (ctx_.cdsPesqLoteRet->IsEmpty()) StopAt("NRSUBLOTE", "SubLoteRet_NCad");
      return;
    }
    lookups_.PesqEstoque(ctx_.vars.stFilial, FieldText(*ctx_.cdsInsuPrev, "CDPRODUTO"), almox, local, lote, sublote,
                         *ctx_.cdsPesqEstMatPrima);
    if (ctx_.cdsPesqEstMatPrima->IsEmpty()) StopAt("NRSUBLOTE", "Sublote_NCad");
    checks_.AbreInsumoEtapa();
    if (FieldText(checks_.qryInsumetapa(), "IDLOTEPRETAP") == codes::kYes) {
      lookups_.VerifSubLote();
      // The filled counterpart of the blank test above: both sub-lots must be the same text, so
      // "2" and "02" differ.
      if (FieldText(*ctx_.cdsVerifSubLote, "NRSUBLOTE") != sub.AsString()) StopAt("NRSUBLOTE", "SuLotRet<>SubLotProd");
    }
  } catch (...) {
    Focus("NRSUBLOTE");
    throw;
  }
}

// With boAltReasjust set, the withdrawn quantity is kept and the moved one computed; with it
// clear, the reverse. Types other than "R" and "D" convert nothing, but the flag is still cleared
// and the limit still tested.
void LotValidations::Vd_Retirada() {
  kit::ClientDataSet& lot = *ctx_.cdsLotItRetiEst;
  // Read once: the conversion below writes the withdrawn quantity, whose
  // change handler raises the flag again.
  const bool keep_withdrawn = ctx_.vars.boAltReasjust;
  kit::ClientDataSet& positions = *ctx_.cdsPesqEstMatPrima;
  lookups_.PesqEstoque(contracts::FiliProc(), FieldText(lot, "CDPRODUTO"),
                       StockLookups::ResultValue(FieldText(lot, "CDALMOXARIFE")),
                       StockLookups::ResultValue(FieldText(lot, "CDLOCALESTOQ")),
                       StockLookups::ResultValue(FieldText(lot, "NRLOTEESTQ")),
                       StockLookups::ResultValue(FieldText(lot, "NRSUBLOTE")), positions);
  checks_.AbreInsumoEtapa();
  lookups_.CarregaProdFilial();
  const kit::ClientDataSet& stage = checks_.qryInsumetapa();
  const bool approval_converts = FieldText(stage, "IDUTAPRREQET") == codes::kYes;
  const double factor = FieldFloat(stage, "VRFATOPADR");
  kit::Field& moved = lot.FieldByName("QTRETPROD");
  kit::Field& withdrawn = lot.FieldByName("QTREJRETPROD");
  // Moved = withdrawn x p / 100: the approval (or the lot's factor) says how
  // much of what leaves the stock counts as the input.
  auto by_percentage = [&](double p) {
    // With p = 80, a withdrawn 200 gives 160 moved, and a moved 160 gives 160 / 80 x 100 = 200
    // withdrawn. Callers pass p through OrHundred or as 100, so the division never meets a zero.
    if (keep_withdrawn)
      moved.SetAsFloat(withdrawn.AsFloat() * p / 100);
    else
      withdrawn.SetAsFloat(moved.AsFloat() / p * 100);
  };
  auto copy = [&] {
    if (keep_withdrawn)
      moved.SetAsFloat(withdrawn.AsFloat());
    else
      withdrawn.SetAsFloat(moved.AsFloat());
  };
  const std::string kind = FieldText(lot, "IDTPRETEST");
  if (kind == codes::kWithdrawal) {
    if (FieldText(*ctx_.cdsProdfilial, "IDUTVRFTCONVVAR") == codes::kYes) {
      const double p = OrHundred(FieldFloat(positions, "VRFATOCONV"));
      if (p == 100) {
        by_percentage(p);
      } else if (factor == 0) {
        // Without a stage factor there is no ratio to form, and the last branch would divide by
        // zero.
        copy();
      } else if (keep_withdrawn) {
        // With factor 90 and p = 45, a withdrawn 50 gives 50 x 90 / 45 = 100 moved; the branch
        // below turns a moved 100 back into 50.
        moved.SetAsFloat(withdrawn.AsFloat() * factor / p);
      } else {
        withdrawn.SetAsFloat(moved.AsFloat() * p / factor);
      }
    } else {
      by_percentage(approval_converts ? OrHundred(FieldFloat(positions, "VRAPROVPROD")) : 100.0);
    }
  } else if (kind == codes::kReturn) {
    if (approval_converts) {
      // What was withdrawn comes back at the lot's own approval.
      contracts::WaitAnimation wait(ctx_.form, 6);
      double p = 100;
      try {
        lookups_.CarregaTeorLote(FieldText(lot, "NRLOTEESTQ"), FieldText(lot, "NRSUBLOTE"));
        if (!ctx_.cdsTeorLote->IsEmpty()) {
          const kit::Field& approval = ctx_.cdsTeorLote->FieldByName("VRAPROVPROD");
          // The item keeps the approval as the lot has it, even a zero; only the calculation reads
          // zero as 100. When the lot has no row, p stays 100 and the quantities come out equal.
          lot.FieldByName("VRAPROVPRODRET").SetValue(approval.Value());
          p = OrHundred(approval.AsFloat());
        }
        by_percentage(p);
      } catch (...) {
        wait.Hide();
        contracts::App().SetCursor(kit::Cursor::Default);
        throw;
      }
    } else {
      copy();
    }
  }
  // Must follow the conversion, or a flag raised by it would make the next call keep the withdrawn
  // quantity.
  ctx_.vars.boAltReasjust = false;
  // Tested on the moved quantity after conversion, when both quantities are already written;
  // exactly 9999999999999 still passes.
  if (moved.AsFloat() > kMaxMoved) StopAt("QTRETPROD", "valor_inv");
}

void LotValidations::Vd_MoviPerda() {
  const kit::ClientDataSet& lot = *ctx_.cdsLotItRetiEst;
  if (FieldText(lot, "IDTPRETEST") != codes::kReturn) return;
  contracts::WaitAnimation wait(ctx_.form, 0);
  ctx_.RetMan().GetMovePerda(*ctx_.cdsMovePerda, FieldText(lot, "CDFILIAL"), FieldText(lot, "NRRETEST"),
                             FieldText(lot, "NRSEQRETPROD"));
  if (!kit::Consiste::EmptyString(FieldText(*ctx_.cdsMovePerda, "NRPERDAOP"))) {
    // Hidden by hand before StopAt, so that the wait display is gone when the message appears.
    wait.Hide();
    StopAt("IDTPRETEST", "TpMovi_Perda");
  }
}

// Does not look at IDTPRETEST, so calling it for returns only is up to the caller. The first
// failed comparison ends the check, because MensErro throws.
void LotValidations::Vd_QuantDevol() {
  const kit::ClientDataSet& lot = *ctx_.cdsLotItRetiEst;
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  contracts::WaitAnimation wait(ctx_.form, 6);
  auto refuse = [&](std::string_view key, double total) {
    wait.Hide();
    contracts::MensErro(contracts::Format(ctx_.Msg(key), {TotalText(total)}));
  };
  try {
    const std::string lote = StockLookups::ResultValue(FieldText(lot, "NRLOTEESTQ"));
    const std::string sublote = StockLookups::ResultValue(FieldText(lot, "NRSUBLOTE"));
    ctx_.RetMan().Vd_QuantRet(*ctx_.cdsTotalRet, contracts::FiliProc(), FieldText(ip, "NRORDPROD"),
                              FieldText(ip, "NRSUBORDPROD"), FieldText(ip, "CDPRODUTO"),
                              StockLookups::ResultValue(FieldText(lot, "CDALMOXARIFE")),
                              StockLookups::ResultValue(FieldText(lot, "CDLOCALESTOQ")), lote, sublote);
    const double moved = lot.FieldByName("QTRETPROD").AsFloat();
    const double withdrawn_total = FieldFloat(*ctx_.cdsTotalRet, "TOTALRETIRADO");
    const double withdrawn6 = kit::Consiste::RoundDec(withdrawn_total, kInsertPlaces);
    if (kit::Consiste::RoundDec(moved, kInsertPlaces) > withdrawn6) refuse("QtDevdifRet", withdrawn6);
    // The returned total is asked for by lot and sub-lot, while the withdrawn total above is also
    // narrowed by warehouse and location.
    ctx_.RetMan().Vd_QuantDev(*ctx_.cdsTotalDev, FieldText(ip, "CDFILIAL"), FieldText(ip, "NRRETEST"),
                              FieldText(ip, "CDPRODUTO"), lote, sublote);
    const double returned_total = FieldFloat(*ctx_.cdsTotalDev, "TOTALDEVOLVIDO");
    if (lot.State() == kit::DataSetState::Insert) {
      // A new item is not yet in the stored total, so it is added: with 10 withdrawn, 7 returned
      // and 4 moved, 11 > 10 is refused.
      if (kit::Consiste::RoundDec(returned_total + moved, kInsertPlaces) > withdrawn6)
        refuse("QtDev>QtRet", withdrawn6);
    } else if (lot.State() == kit::DataSetState::Edit) {
      // An edited item is judged by the stored totals, without its new quantity.
      const double withdrawn5 = kit::Consiste::RoundDec(withdrawn_total, kEditPlaces);
      if (kit::Consiste::RoundDec(returned_total, kEditPlaces) > withdrawn5) refuse("QtDev>QtRet", withdrawn5);
    }
  } catch (...) {
    wait.Hide();
    contracts::App().SetCursor(kit::Cursor::Default);
    throw;
  }
}

}  // namespace retman::lots
