// LotInheritance: sbtHerancaClick and the log window of the lots it refused.
#include "retman/tools/inheritance.h"

#include "kit/data/format.h"
#include "kit/ui/application.h"
#include "kit/ui/decl/bindings.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/build.h"
#include "retman/model/field_text.h"
#include "retman/model/layout.h"
#include "retman/update/update_forms.h"

namespace retman::tools {

namespace {

constexpr std::size_t kLogWidth = 150;

// The text cut to `width` characters, never inside one.
std::string Cut(const std::string& text, std::size_t width) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == width) return text.substr(0, i);
  }
  return text;
}

// Whatever ends the run, the planned inputs are shown whole again.
class FilterOff {
 public:
  explicit FilterOff(kit::ClientDataSet& ds) : ds_(ds) {}
  ~FilterOff() {
    try {
      ds_.SetFiltered(false);
    } catch (...) {
      // Nothing to report on an unwinding path: the list is reloaded next.
    }
  }
  FilterOff(const FilterOff&) = delete;
  FilterOff& operator=(const FilterOff&) = delete;

 private:
  kit::ClientDataSet& ds_;
};

// The log window over the run's refusals, under the caption `caption`.
void ShowLog(ScreenContext& ctx, const std::string& caption) {
  kit::Application& app = ctx.form.App();
  update::TfrmLogAtuEst* frm = nullptr;
  {
    kit::CursorGuard hourglass(app, kit::Cursor::HourGlass);
    frm = &app.CreateForm<update::TfrmLogAtuEst>();
    try {
      frm->Carrega(*ctx.cdsLogErro);
      frm->SetCaption(caption);
    } catch (...) {
      frm->Release();
      throw;
    }
  }
  frm->ShowModal();
}

}  // namespace

LotInheritance::LotInheritance(ScreenContext& ctx)
    : ctx_(ctx), cdsHerancaLote_(model::MakeDataSet(model::HerancaLote())) {}

void LotInheritance::Bind() {
  kit::Bind(ctx_.form, {{"sbtHeranca", "OnClick", [this] { sbtHerancaClick(); }}});
}

void LotInheritance::sbtHerancaClick() {
  ctx_.screen.sem_permissao();
  kit::ClientDataSet& log = *ctx_.cdsLogErro;
  if (log.Active())
    log.EmptyDataSet();
  else
    log.CreateDataSet();
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  kit::Application& app = ctx_.form.App();
  try {
    kit::RepaintLock repaint(app);
    contracts::WaitAnimation wait(ctx_.form, 6);
    ctx_.RetMan().GetHerancaLote(*cdsHerancaLote_, FieldText(ip, "CDFILIAL"), FieldText(ip, "NRORDPROD"),
                                 FieldText(ip, "NRSUBORDPROD"));
    if (cdsHerancaLote_->IsEmpty()) {
      wait.Hide();
    } else {
      {
        FilterOff whole(ip);
        for (cdsHerancaLote_->First(); !cdsHerancaLote_->Eof(); cdsHerancaLote_->Next()) Inherit();
      }
      wait.Hide();
      ctx_.screen.sbtVerificarClick();
    }
  } catch (...) {
    app.SetCursor(kit::Cursor::Default);
    throw;
  }
  if (cdsHerancaLote_->IsEmpty()) {
    contracts::InformMsg(ctx_.form.msgPadrao(), "HerancaNCad");
    ctx_.vars.boRecalc = false;
    return;
  }
  if (!log.IsEmpty()) {
    log.First();
    ShowLog(ctx_, ctx_.Msg("NAO_EST"));
    return;
  }
  contracts::InformMsg(ctx_.form.msgPadrao(), "HerancaOK");
  ctx_.vars.boRecalc = true;
}

void LotInheritance::Inherit() {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const kit::ClientDataSet& lot = *cdsHerancaLote_;
  const std::string product = FieldText(lot, "CDPRODUTO"), lote = FieldText(lot, "NRLOTEESTQ"),
                    sublote = FieldText(lot, "NRSUBLOTE");
  std::string quoted;
  for (char c : product) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  ip.SetFilter("CDPRODUTO = '" + quoted + "'");
  ip.SetFiltered(true);
  if (ip.IsEmpty()) return;  // not planned: nothing to inherit
  ip.First();

  // The stock of the lot against the planned quantity.
  kit::ClientDataSet& positions = *ctx_.cdsPesqEstMatPrima;
  const ModuleVars& v = ctx_.vars;
  ctx_.RetMan().GetPesqEstMP(positions, v.stFilial, product, v.stPlanoProdu, kit::DateTime{kit::Now().days + 1}, "",
                             "", lote, sublote, product, v.stIdProdPiloto);
  positions.First();
  const bool found = !positions.IsEmpty();
  const double stock = found ? positions.FieldByName("QTTOTALESTOQ").AsFloat() : 0.0;
  const double planned = ip.FieldByName("QTPRERETPROD").AsFloat();
  if (planned > stock) {
    kit::ClientDataSet& log = *ctx_.cdsLogErro;
    log.Append();
    log.FieldByName("DSERRO").SetAsString(Cut("Lote/SubLote: " + (found ? FieldText(positions, "NRLOTEESTQ") : "") +
                                                  (found ? FieldText(positions, "NRSUBLOTE") : "") +
                                                  "Quantidade: " + kit::FloatToStr(stock),
                                              kLogWidth));
    log.Post();
    return;
  }

  // One server call replaces the input's lot items by the inherited one, in
  // one transaction: deleting them here one by one left the input with none
  // whenever the insert was then refused. The server takes the warehouse and
  // location from the lot's first offered position.
  ctx_.RetMan().SetIns_LotItRetEst(v.stFilial, FieldText(ip, "NRRETEST"), FieldText(ip, "NRSEQRETPROD"), product, "",
                                   "", lote, sublote, "", planned, planned, planned, kit::Now());
}

}  // namespace retman::tools
