/*
 * Recalculates two quantities: the planned quantity of a packaging input and the moved quantity of
 * a lot item measured by height and length. The packaging path asks the server for a proportion
 * and a quantity to divide by, loads them into two datasets the class owns, sends the result back
 * and reloads the list before it raises boRecalc. The dimension path looks up the stored measures,
 * asks for the real ones and writes the scaled quantity into the current lot item without posting
 * it. Bind has to run before the grid and the button reach these handlers.
 */
#include "retman/tools/packaging.h"

#include <cmath>

#include "kit/forms/frm_dimensao_prod.h"
#include "kit/routines/consiste.h"
#include "kit/ui/application.h"
#include "kit/ui/dbgrid.h"
#include "kit/ui/decl/bindings.h"
#include "retman/contracts/kit_contract.h"
#include "retman/inputs/queries.h"
#include "retman/model/build.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/model/layout.h"
#include "retman/tools/proportion.h"

namespace retman::tools {

Packaging::Packaging(ScreenContext& ctx)
    : ctx_(ctx),
      cdsEmbPropor_(model::MakeDataSet(model::EmbPropor())),
      cdsQtInsumo_(model::MakeDataSet(model::QtInsumo())),
      qryProdDimensao_(inputs::queries::ProdDimensao()) {}

Packaging::~Packaging() = default;

void Packaging::Bind() {
  kit::Bind(ctx_.form, {
      {"dbgPadrao", "OnDblClick", [this] { dbgPadraoDblClick(); }},
      {"btpProporcao", "OnClick", [this] { btpProporcaoClick(); }},
  });
}

void Packaging::btpProporcaoClick() { tools::btpProporcaoClick(ctx_); }

void Packaging::dbgPadraoDblClick() {
  kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  const kit::Column* column = ctx_.form.Get<kit::TNewDBGrid>("dbgPadrao").SelectedColumn();
  // The tests run in a needed order: the column exists before its name is read, and the list is
  // open and filled before its fields are. A double click that fails one of them ends without a
  // message.
  if (!column || column->FieldName() != "IDCALC" || !ip.Active() || ip.IsEmpty() ||
      !kit::Consiste::EmptyString(FieldText(ip, "NRLANCESTQ")) || FieldText(ip, "IDAGUARETIRADA") != codes::kNo ||
      ctx_.vars.stSituOP != codes::kSituationInProduction)
    return;
  if (!contracts::ConfirmMsg(ctx_.form.msgPadrao(), "Calc_Emb")) return;

  kit::Application& app = ctx_.form.App();
  const ModuleVars& v = ctx_.vars;
  const std::string product = FieldText(ip, "CDPRODUTO");
  try {
    contracts::WaitAnimation wait(ctx_.form, 6);
    // The answer holds two packets: element 0 carries the proportion, element 1 the quantity it is
    // divided by.
    const kit::Variant answer =
        ctx_.RetMan().getEmbProporcional(FieldText(ip, "CDFILIAL"), v.stProduto, v.stProcFabrica, product);
    contracts::LoadPacket(*cdsEmbPropor_, contracts::Element(answer, 0, 2, "getEmbProporcional"),
                          "getEmbProporcional");
    contracts::LoadPacket(*cdsQtInsumo_, contracts::Element(answer, 1, 2, "getEmbProporcional"),
                          "getEmbProporcional");
  } catch (...) {
    app.SetCursor(kit::Cursor::Default);
    throw;
  }
  cdsEmbPropor_->First();
  const double proportion = cdsEmbPropor_->IsEmpty() ? 0.0 : cdsEmbPropor_->FieldByName("QTEMBPROPOR").AsFloat();
  if (proportion == 0) contracts::MensErro(ctx_.Msg("EmbProp_Deve"));
  cdsQtInsumo_->First();
  const double per_unit = cdsQtInsumo_->FieldByName("QTINSUMETAPA").AsFloat();
  // A planned quantity of 100 with a proportion of 2 and a QTINSUMETAPA of 4 becomes 100 * 2 / 4 =
  // 50. An empty or zero proportion has already ended the routine in MensErro.
  const double quantity = ip.FieldByName("QTPRERETPROD").AsFloat() * proportion / per_unit;

  // The input on screen is named by its own keys, whatever branch the host
  // works in and whether it has a lot item: the server must not have to
  // guess which order's input is meant.
  const kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  const bool item = li.Active() && !li.IsEmpty();
  auto key = [&](const char* field) { return item ? FieldText(li, field) : std::string(); };
  try {
    kit::RepaintLock repaint(app);
    {
      // The inner block ends the wait animation before the reload starts, while the repaint lock
      // holds over both.
      contracts::WaitAnimation wait(ctx_.form, 6);
      ctx_.RetMan().recalcQtEmbalagem(product, FieldText(ip, "CDFILIAL"), FieldText(ip, "NRRETEST"),
                                      FieldText(ip, "NRSEQRETPROD"), quantity, key("NRLOTEESTQ"), key("NRSUBLOTE"),
                                      key("IDTPRETEST"), key("NRSEQRETLOTE"));
    }
    ctx_.screen.sbtVerificarClick();
  } catch (...) {
    app.SetCursor(kit::Cursor::Default);
    throw;
  }
  contracts::InformMsg(ctx_.form.msgPadrao(), "recalcOK");
  // Reached only after the server call and the reload have both succeeded; an exception from
  // either leaves the flag as it was.
  ctx_.vars.boRecalc = true;
}

void Packaging::DimensaoProd() {
  const kit::ClientDataSet& ip = *ctx_.cdsInsuPrev;
  kit::TADOIBQuery& q = *qryProdDimensao_;
  q.Close();
  q.ParamByName("P_CDARVPROD").SetAsString(FieldText(ip, "CDARVPROD"));
  q.Open();
  if (q.IsEmpty()) return;  // not a product of variable dimensions

  kit::CriaDimensaoProd(FieldText(ip, "CDFILIAL"), "", FieldText(ip, "CDPRODUTO"), "", "", FieldText(ip, "CDARVPROD"),
                        FieldText(ip, "NMPRODUTO"), ctx_.netRetMan, 0, 0);
  const double height = kit::dbVrAltura, length = kit::dbVrComprimento;
  const double stored_area = q.FieldByName("VRALTURAPROD").AsFloat() * q.FieldByName("VRCOMPRIPROD").AsFloat();
  // With a unit weight of 2, stored measures of 10 by 5 and measured ones of 20 by 5, this gives 2
  // * 100 / 50 = 4.
  const double quantity = kit::Consiste::RoundDec(
      q.FieldByName("VRPESOUNID").AsFloat() * (height * length) / stored_area, 5);
  // Without stored measures there is no area to scale by: the quantity is
  // not a number and the item stays as typed.
  if (!std::isfinite(quantity) || !(quantity > 0)) return;
  kit::ClientDataSet& li = *ctx_.cdsLotItRetiEst;
  // An insert or edit already under way is carried on; only an item at rest is put into edit
  // first.
  if (li.State() != kit::DataSetState::Insert && li.State() != kit::DataSetState::Edit) li.Edit();
  li.FieldByName("QTRETPROD").SetAsFloat(quantity);
}

}  // namespace retman::tools
