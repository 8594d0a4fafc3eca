// TfrmConsultaProd: the order's products and the stock of the selected one.
#include "retman/tools/consultation.h"

#include <cctype>

#include "kit/data/format.h"
#include "kit/routines/consiste.h"
#include "kit/ui/application.h"
#include "kit/ui/decl/bindings.h"
#include "kit/ui/decl/form_builder.h"
#include "kit/ui/decl/form_decl.h"
#include "kit/ui/utf8.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/build.h"
#include "retman/model/field_text.h"
#include "retman/model/layout.h"

namespace retman::tools {

namespace {

using kit::ColumnDecl;
using kit::ControlDecl;
using kit::ControlKind;

// The combo box's items name the list's fields of the same position.
constexpr const char* kSearchFields[] = {"CDARVPROD", "NMPRODUTO", "SGUNIDADE"};

// Describes the window as data for BuildForm and creates nothing itself. FormCreate and Bind find
// the controls by these names, so a name has to be changed in both places.
kit::FormDecl Declaration() {
  kit::FormDecl d;
  d.caption = "Consulta Produto";
  d.bounds = kit::Rect{0, 0, 640, 470};
  d.position = kit::FormPosition::ScreenCenter;
  auto label = [](std::string name, std::string caption, int left, int top, int width) {
    return ControlDecl(ControlKind::Label, std::move(name)).Bounds(left, top, width, 15).Caption(std::move(caption));
  };
  // Controls marked Existing belong to the base form and are only adjusted: its confirm button is
  // hidden and disabled, as this window only shows data, and its cancel button is moved.
  d.controls = {
      label("lblCampo", "Campo", 8, 8, 60),
      ControlDecl(ControlKind::ComboBox, "cbbOrdem").Bounds(8, 24, 120, 21).Style(kit::ComboStyle::DropDownList)
          .Items({"Código", "Nome", "Unid."}),
      label("lblProcurar", "Procurar", 136, 8, 80),
      ControlDecl(ControlKind::MaskEdit, "medProcurar").Bounds(136, 24, 260, 21).Case(kit::CharCase::Upper),
      ControlDecl(ControlKind::Grid, "dbgArquivo").Bounds(8, 52, 624, 170).ReadOnly()
          .Options(kit::dgTitles | kit::dgIndicator | kit::dgColLines | kit::dgRowLines | kit::dgRowSelect |
                   kit::dgAlwaysShowSelection)
          .Columns({ColumnDecl("CDARVPROD").Width(120), ColumnDecl("NMPRODUTO").Width(400),
                    ColumnDecl("SGUNIDADE").Width(60)}),
      ControlDecl(ControlKind::Grid, "dbgPosiEstoq").Bounds(8, 230, 624, 150).ReadOnly()
          .Options(kit::dgTitles | kit::dgIndicator | kit::dgColLines | kit::dgRowLines | kit::dgRowSelect |
                   kit::dgAlwaysShowSelection)
          .Columns({ColumnDecl("DSALMOXARIFE").Width(150), ColumnDecl("DSLOCALESTOQ").Width(150),
                    ColumnDecl("NRLOTEESTQ").Width(120), ColumnDecl("NRSUBLOTE").Width(60),
                    ColumnDecl("QTTOTALESTOQ").Width(120).TextAlign(kit::Alignment::Right)}),
      label("lblDisponivel", "Disponível", 440, 390, 70),
      ControlDecl(ControlKind::NumberEdit, "nedDisponivel").Bounds(512, 386, 120, 21).Decimals(5).ReadOnly()
          .TabStop(false),
      ControlDecl(ControlKind::Label, "lblCodigoTela").In("panBotoes").Bounds(8, 12, 80, 15).Caption("Zul47302"),
      ControlDecl(ControlKind::ButtonFlat, "sbtConfirm").In("panBotoes").Existing().Visible(false).Enabled(false),
      ControlDecl(ControlKind::ButtonFlat, "sbtCancel").In("panBotoes").Existing().Bounds(548, 5, 84, 28),
  };
  return d;
}

// What the operator typed: with a mask, its empty slots and the literals
// after the last typed character left out ("01.003.    " is "01.003").
std::string Typed(const kit::MaskEdit& edit) {
  std::string t = edit.Text();
  const bool masked = !edit.GetEditMask().empty();
  // With a mask, "01.003.    " loses its four spaces and then the last point, and stops at the 3.
  // Without a mask only spaces are dropped, so a point the operator typed at the end of a name
  // stays part of the search.
  while (!t.empty() && (t.back() == ' ' || (masked && std::ispunct(static_cast<unsigned char>(t.back())))))
    t.pop_back();
  return t;
}

}  // namespace

TfrmConsultaProd::TfrmConsultaProd(kit::Application& app, ScreenContext& ctx, const ConsultaProdUnit& unit)
    : kit::TfrmRotiGeral(app, "frmConsultaProd", "TfrmConsultaProd"), ctx_(ctx), unit_(unit) {}

TfrmConsultaProd::~TfrmConsultaProd() {
  // The grids belong to the base form and outlive this class's members.
  if (dbgArquivo) dbgArquivo->SetDataSource(nullptr);
  if (dbgPosiEstoq) dbgPosiEstoq->SetDataSource(nullptr);
}

// The controls are built before they are looked up, and the datasets are made before the data
// sources and grids are attached to them.
void TfrmConsultaProd::FormCreate() {
  kit::TfrmRotiGeral::FormCreate();
  kit::BuildForm(*this, Declaration());
  cbbOrdem = &Get<kit::ComboBox>("cbbOrdem");
  medProcurar = &Get<kit::MaskEdit>("medProcurar");
  dbgArquivo = &Get<kit::TNewDBGrid>("dbgArquivo");
  dbgPosiEstoq = &Get<kit::TNewDBGrid>("dbgPosiEstoq");
  nedDisponivel = &Get<kit::TNumberEdit>("nedDisponivel");
  // Created disabled; a change in the search box starts it.
  tmrPesquisa = &MakeTimer("tmrPesquisa", kSearchDelayMs, false);
  tmrPesquisa->OnTimer = [this] { tmrPesquisaTimer(); };

  cdsProdCompl = model::MakeDataSet(model::ProdCompl());
  cdsPosiEstoq = model::MakeDataSet(model::PosiEstoq());
  cdsTotPosEstoq = model::MakeDataSet(model::TotPosEstoq());
  // Accepts a row when the search text occurs anywhere in the field, not just at its start. It
  // compares the displayed text, because the operator types a code with the mask's points in it.
  // An empty needle accepts all rows.
  cdsProdCompl->OnFilterRecord = [this](kit::ClientDataSet& ds, bool& accept) {
    accept = needle_.empty() || kit::utf8::Upper(ds.FieldByName(field_).DisplayText()).find(needle_) != std::string::npos;
  };
  cdsProdCompl->AfterScroll = [this](kit::ClientDataSet&) { cdsProdComplAfterScroll(); };
  dtsProdCompl.SetDataSet(cdsProdCompl.get());
  dtsPosiEstoq.SetDataSet(cdsPosiEstoq.get());
  dbgArquivo->SetDataSource(&dtsProdCompl);
  dbgPosiEstoq->SetDataSource(&dtsPosiEstoq);

  kit::Bind(*this, {
                       {"cbbOrdem", "OnChange", [this] { cbbOrdemChange(); }},
                       {"medProcurar", "OnChange", [this] { medProcurarChange(); }},
                   });
  cbbOrdem->SetItemIndex(0);
  // The code is the first item of the combo box, so the search box starts with the code's mask,
  // the one cbbOrdemChange gives that item.
  medProcurar->SetEditMask(contracts::DBPict(0));
}

void TfrmConsultaProd::FormActivate() {
  kit::TfrmRotiGeral::FormActivate();
  Invalidate();
  // Coming back to the window keeps the list, the search text and the selected product as they
  // were.
  if (!first_activation_) return;
  first_activation_ = false;
  FocusControl(medProcurar);
  // The filter compares displayed text, so this field needs the same mask as the search box;
  // otherwise a code typed with points would not match.
  cdsProdCompl->FieldByName("CDARVPROD").SetEditMask(contracts::DBPict(0));
  medProcurar->SetText(unit_.produto_pesq);
  contracts::WaitAnimation wait(*this, 6);
  ctx_.RetMan().GetProdCompl(*cdsProdCompl, unit_.filial, unit_.ord_prod, unit_.sub_ord, ctx_.operador);
}

// Only the mask changes here, as names and units are typed freely. The searched field is not
// switched yet: tmrPesquisaTimer reads the combo box when it runs.
void TfrmConsultaProd::cbbOrdemChange() {
  medProcurar->SetEditMask(cbbOrdem->ItemIndex() == 0 ? contracts::DBPict(0) : std::string());
}

void TfrmConsultaProd::medProcurarChange() {
  // Each key starts the delay again: the search runs once typing pauses.
  tmrPesquisa->SetEnabled(false);
  tmrPesquisa->SetEnabled(true);
}

void TfrmConsultaProd::tmrPesquisaTimer() {
  const int index = cbbOrdem->ItemIndex();
  // An index of -1, when no item is chosen, or one beyond the table falls back to the product
  // code, so the array is never read out of range.
  field_ = kSearchFields[index >= 0 && index < 3 ? index : 0];
  // Detached while the list is filtered again, because each cursor move would ask the server for
  // the stock of a row that is only passed over.
  auto after_scroll = std::move(cdsProdCompl->AfterScroll);
  cdsProdCompl->AfterScroll = nullptr;
  try {
    kit::RepaintLock freeze(App());
    cdsProdCompl->SetFilter("");
    const std::string typed = Typed(*medProcurar);
    // The filter is switched off, the needle changed, and the filter switched on again, so that
    // all rows are judged afresh by the new text and none by the old.
    cdsProdCompl->SetFiltered(false);
    needle_ = kit::utf8::Upper(typed);
    cdsProdCompl->SetFiltered(true);
    cdsProdCompl->First();
  } catch (...) {
    // After a failure the empty needle lets the whole list through, the timer is stopped so the
    // same error does not return at every tick, and the handler is put back before the error goes
    // on.
    needle_.clear();
    cdsProdCompl->SetFilter("");
    cdsProdCompl->SetFiltered(true);
    tmrPesquisa->SetEnabled(false);
    cdsProdCompl->AfterScroll = std::move(after_scroll);
    throw;
  }
  // A timer keeps ticking until it is disabled; this makes it one search for each pause in typing.
  tmrPesquisa->SetEnabled(false);
  cdsProdCompl->AfterScroll = std::move(after_scroll);
  // Called once by hand for the row the search ended on, in place of the scroll events held off
  // above.
  cdsProdComplAfterScroll();
}

// Loads the stock of the product the cursor stands on, one server request for each row reached.
void TfrmConsultaProd::cdsProdComplAfterScroll() {
  const std::string code = cdsProdCompl->Active() && !cdsProdCompl->IsEmpty() ? FieldText(*cdsProdCompl, "CDARVPROD")
                                                                              : std::string();
  // An empty list, as when a search matches nothing, or a row without a code shows zero and spares
  // the request.
  if (kit::Consiste::EmptyString(code)) {
    ShowAvailable(0);
    return;
  }
  kit::Variant answer = ctx_.RetMan().GetPosiEstoq(unit_.filial, FieldText(*cdsProdCompl, "CDPRODUTO"), unit_.produto_op);
  // The answer has two parts: the stock positions for the lower grid, and a total for the
  // Disponível box.
  contracts::LoadPacket(*cdsPosiEstoq, contracts::Element(answer, 0, 2, "GetPosiEstoq"), "GetPosiEstoq");
  contracts::LoadPacket(*cdsTotPosEstoq, contracts::Element(answer, 1, 2, "GetPosiEstoq"), "GetPosiEstoq");
  // A total without rows counts as zero, so no field of an empty dataset is read.
  ShowAvailable(cdsTotPosEstoq->IsEmpty() ? 0 : cdsTotPosEstoq->FieldByName("QTTOTALEST").AsFloat());
}

void TfrmConsultaProd::ShowAvailable(double total) {
  // Five decimals with thousands separators, as the positions show theirs.
  nedDisponivel->SetText(kit::FormatFloat("#,##0.00000", total));
}

void ConsultaProdEst(ScreenContext& ctx, const std::string& filial, const std::string& ord_prod,
                     const std::string& sub_ord, const std::string& produto_pesq, const std::string& produto_op) {
  kit::Application& app = ctx.form.App();
  TfrmConsultaProd* frm = nullptr;
  {
    // The hourglass covers only the creation of the window. The block ends before ShowModal, so
    // the operator does not work in the window under a waiting cursor.
    kit::CursorGuard hourglass(app, kit::Cursor::HourGlass);
    frm = &app.CreateForm<TfrmConsultaProd>(ctx, ConsultaProdUnit{filial, ord_prod, sub_ord, produto_pesq, produto_op});
  }
  frm->ShowModal();
}

// Two products are handed over: the selected input's code, which becomes the first search text,
// and the order's own product, which goes along with each stock request.
void sbtConsProdClick(ScreenContext& ctx) {
  const kit::ClientDataSet& ip = *ctx.cdsInsuPrev;
  ConsultaProdEst(ctx, FieldText(ip, "CDFILIAL"), FieldText(ip, "NRORDPROD"), FieldText(ip, "NRSUBORDPROD"),
                  FieldText(ip, "CDARVPROD"), ctx.vars.stProduto);
}

}  // namespace retman::tools
