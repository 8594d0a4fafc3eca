// The barcode tool: what the screen does with the labels the kit's reading
// dialog returns.
#include "retman/tools/barcode.h"

#include "kit/routines/codbarprod.h"
#include "kit/routines/consiste.h"
#include "kit/routines/showavi.h"
#include "kit/ui/decl/bindings.h"
#include "kit/ui/edit.h"
#include "kit/ui/utf8.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/build.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/model/layout.h"
#include "retman/update/update_results.h"

namespace retman::tools {

namespace {

bool Blank(std::string_view s) { return kit::Consiste::EmptyString(s); }

// The text of a filter literal: quotes doubled.
std::string Quoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    out += c;
    // For example, AB'1 becomes 'AB''1'; undoubled, the quote would end the literal early and
    // break the filter.
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Leaves the dataset active and empty in every case: built on first use, then reused, so
// references to it stay valid between runs.
void Open(std::unique_ptr<kit::ClientDataSet>& ds, const model::DataSetLayout& layout) {
  if (!ds) ds = model::MakeDataSet(layout);
  if (ds->Active()) ds->EmptyDataSet();
  else ds->CreateDataSet();
}

constexpr std::uint32_t kMarkEvents = kit::kBeforeEdit | kit::kBeforePost | kit::kAfterPost | kit::kAfterScroll;

}  // namespace

BarcodeReading::BarcodeReading(ScreenContext& ctx, inputs::PlannedInputs& inputs, inputs::PlannedInputGrid& grid)
    : ctx_(ctx), inputs_(inputs), grid_(grid) {}

void BarcodeReading::Bind() {
  kit::Bind(ctx_.form, {
                           {"sbtCodBarras", "OnClick", [this] { sbtCodBarrasClick(); }},
                           {"mnuCodigoBarra", "OnClick", [this] { mnuCodigoBarraClick(); }},
                       });
}

// Writes to the current reading, so the caller's loop must be standing on it. No filter on IDOK
// may be active then, or the changed row could drop out of view.
void BarcodeReading::SetIdOk(std::string_view value) {
  leitura_->Edit();
  leitura_->FieldByName("IDOK").SetAsString(std::string(value));
  leitura_->Post();
}

// Rejects the current reading: adds a line of product code, name and reason to the error log, then
// sets its IDOK to no.
void BarcodeReading::Log(std::string_view key) {
  const std::string text =
      FieldText(*leitura_, "CDARVPROD") + " - " + FieldText(*leitura_, "NMPRODUTO") + " - " + ctx_.Msg(key);
  kit::ClientDataSet& log = *ctx_.cdsLogErro;
  log.Append();
  log.FieldByName("DSERRO").SetAsString(kit::utf8::Left(text, 150));
  log.Post();
  SetIdOk(codes::kNo);
}

// Marks the input that ip is standing on; the caller must have located it first.
void BarcodeReading::Mark() {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  {
    // A mark is no change to check, save or reload: it travels with the
    // next save of the list.
    kit::DetachedEvents detached(ip, &ctx_.dtsPadrao(), kMarkEvents);
    // Read before the edit, so two labels of one product raise inContCheck by 1, not 2.
    const bool counted = FieldText(ip, "IDCHECK") == codes::kYes;
    ip.Edit();
    ip.FieldByName("IDCHECK").SetAsString(std::string(codes::kYes));
    ip.Post();
    if (!counted) ++ctx_.vars.inContCheck;
  }
  // The run set this handler to null, and it comes back with the first mark. It is set after the
  // block so that the end of the detachment cannot overwrite it.
  ip.AfterScroll = after_scroll_;
}

// Needs ip on the located input and leitura_ on the reading. Two flags of the branch's layout
// switch on the lot check and the quantity check separately; with both off, every reading passes.
bool BarcodeReading::Checked() {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  kit::ClientDataSet& reading = *leitura_;
  const std::string product = FieldText(reading, "CDPRODUTO");
  // The branch's label layout says what the labels carry; asked again for
  // each reading. A layout that cannot be read stops the reading with the
  // server's text: an empty one would let every label pass unchecked.
  const kit::Variant layout = contracts::CheckResultServ(ctx_.netEstoque.AppServer(
      "GetParametrosCodBar", kit::Variant::Array{ctx_.form.Get<kit::MaskEdit>("medCdFilial").Text()}));
  contracts::LoadPacket(*param_imp_est_, contracts::Element(layout, 0, 1, "GetParametrosCodBar"),
                        "GetParametrosCodBar");

  if (FieldText(*param_imp_est_, "IDUTLTSUBCODBAR") == codes::kYes) {
    // Loaded explicitly because the scroll handler may still be off at this point. Each lot of the
    // input must then appear among the readings; an input without lots passes.
    ctx_.RetMan().GetLotItRetiEst(*ctx_.cdsLotItRetiEst, FieldText(ip, "CDFILIAL"), FieldText(ip, "NRRETEST"),
                                  FieldText(ip, "NRSEQRETPROD"), FieldText(ip, "CDPRODUTO"), ctx_.vars.stIdProdPiloto);
    kit::ClientDataSet& lots = *ctx_.cdsLotItRetiEst;
    for (lots.First(); !lots.Eof(); lots.Next()) {
      // Among all readings, whatever product the quantity check filters on.
      if (!leitura_aux_->Locate("CDPRODUTO;NRLOTEESTQ", {kit::Variant(product),
                                                         kit::Variant(FieldText(lots, "NRLOTEESTQ"))})) {
        Log("LOTE_INV");
        return false;
      }
    }
  }
  if (FieldText(*param_imp_est_, "IDUTQTCODBARRA") == codes::kYes) {
    kit::ClientDataSet& aux = *leitura_aux_;
    double total = 0;
    bool any = false;
    // The filter goes on the copy, so the caller's walk through leitura_ is not disturbed. It is
    // taken off again below because the lot check of the next reading searches all products.
    aux.SetFilter("CDPRODUTO = " + Quoted(product));
    aux.SetFiltered(true);
    for (aux.First(); !aux.Eof(); aux.Next()) {
      total += aux.FieldByName("QTLANCTOEST").AsFloat();
      any = true;
    }
    aux.SetFiltered(false);
    if (!any) return false;
    const double planned = ip.FieldByName("QTPRERETPROD").AsFloat();
    // The total covers all labels of the product: with 10 planned, labels of 4 and 6 both pass.
    // Rounding absorbs binary error, as 0.1 + 0.2 is not exactly 0.3.
    if (kit::Consiste::RoundDec(planned, 6) != kit::Consiste::RoundDec(total, 6)) {
      Log("QT_INV");
      return false;
    }
  }
  return true;
}

// Reads the labels, clears the old marks, then accepts or rejects each reading in turn. Accepted
// ones mark their input and, in one mode, are also saved on the server; rejected ones end up in
// the log shown at the end.
void BarcodeReading::sbtCodBarrasClick() {
  ctx_.screen.sem_permissao();
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  Open(leitura_, model::Leitura());
  leitura_->SetFiltered(false);
  const std::string filial = ctx_.form.Get<kit::MaskEdit>("medCdFilial").Text();
  const kit::Variant packet = kit::Codbarprod::CriaLeitura(filial, ip, "3", "PRQ", ctx_.netEstoque, *leitura_);
  contracts::LoadPacket(*leitura_, packet, "CriaLeitura");
  // Nothing read: the marks and their count stay as they were.
  if (leitura_->IsEmpty()) return;

  // Saved before the handler is set to null below. Mark and both ways out of the try block put
  // this copy back.
  after_scroll_ = ip.AfterScroll;
  try {
    Open(leitura_aux_, model::Leitura());
    leitura_aux_->SetData(leitura_->Data());
    if (!param_imp_est_) {
      param_imp_est_ = model::MakeDataSet(model::ParamImpEst());
      param_imp_est_->CreateDataSet();
    }

    // Every run starts with no input marked.
    ctx_.vars.inContCheck = 0;
    {
      kit::DetachedEvents detached(ip, &ctx_.dtsPadrao(), kMarkEvents);
      ip.SetFilter("IDCHECK = 'S'");
      ip.SetFiltered(true);
      // Setting IDCHECK to no drops the row from the filtered view, so First reaches the next
      // marked one and the loop ends when none is left. Next would skip rows.
      while (!ip.IsEmpty()) {
        ip.First();
        ip.Edit();
        ip.FieldByName("IDCHECK").SetAsString(std::string(codes::kNo));
        ip.Post();
      }
      ip.SetFiltered(false);
    }

    if (ctx_.cdsLogErro->Active()) ctx_.cdsLogErro->EmptyDataSet();
    else ctx_.cdsLogErro->CreateDataSet();
    // Until the first mark, looking for the inputs loads no lot items.
    ip.AfterScroll = nullptr;

    const std::string mode = FieldText(*ctx_.cdsParaman, "IDCODBARRA");
    for (leitura_->First(); !leitura_->Eof(); leitura_->Next()) {
      const std::string product = FieldText(*leitura_, "CDPRODUTO");
      // The second test reads the row Locate has just found. An input that already has a launch
      // number is refused like an unknown product.
      if (!ip.Locate("CDPRODUTO", {kit::Variant(product)}, {.case_insensitive = true}) ||
          !Blank(FieldText(ip, "NRLANCESTQ"))) {
        Log("PROD_INV");
        continue;
      }
      // Only mode C compares lots and quantities; otherwise finding an open input is enough.
      if (mode == "C" && !Checked()) continue;
      SetIdOk(codes::kYes);
      Mark();
    }

    if (mode == codes::kYes) {
      leitura_->SetFilter("IDOK = 'S'");
      leitura_->SetFiltered(true);
      const int accepted = leitura_->RecordCount();
      // The filter serves only to count. It is off before Data() is taken, so the readings go out
      // together, told apart by IDOK.
      leitura_->SetFiltered(false);
      if (accepted > 0) {
        contracts::WaitAnimation wait(ctx_.form, 0);
        ctx_.RetMan().setGravaProd(*ctx_.cdsLotItRetiEst, leitura_->Data(), FieldText(ip, "NRORDPROD"),
                                   FieldText(ip, "NRSUBORDPROD"), FieldText(ip, "NRRETEST"),
                                   FieldText(ip, "NRSEQRETPROD"), FieldText(ip, "CDPRODUTO"),
                                   FieldText(ip, "CDFILIAL"), ctx_.vars.stIdProdPiloto, contracts::Operador());
      }
    }

    if (!ctx_.cdsLogErro->IsEmpty()) update::CriaLogAtuEst(ctx_, ctx_.Msg("ERRO_CODBAR"));
  } catch (...) {
    kit::Showavi::DeactiveShowAvi();
    ip.AfterScroll = after_scroll_;
    throw;
  }
  ip.AfterScroll = after_scroll_;
  // The marks were made with the list's events detached, so both handlers are called here by hand,
  // once, to bring the screen up to date with the current input.
  grid_.dtsPadraoStateChange();
  inputs_.cdsInsuPrevAfterScroll();
}

}  // namespace retman::tools
