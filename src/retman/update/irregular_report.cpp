// TfrmRelProdRetIrr: the irregular stock positions as a report, one group
// per branch and, inside it, per product; preview, printing and the PDF are
// the base report form's and the desktop's.
#include <string>
#include <utility>

#include "kit/ui/application.h"
#include "kit/ui/decl/form_builder.h"
#include "kit/ui/decl/form_decl.h"
#include "retman/model/build.h"
#include "retman/model/layout.h"
#include "retman/update/update_forms.h"
#include "retman/update/update_results.h"

namespace retman::update {

namespace {

using kit::ControlDecl;
using kit::ControlKind;

constexpr const char* kTitulo = "Relatório Produtos Estoque Irregular";

// Adds only the code label to the base form's button panel; the title constant serves as both
// window caption and report title.
kit::FormDecl Declaration() {
  kit::FormDecl d;
  d.caption = kTitulo;
  d.controls = {
      ControlDecl(ControlKind::Label, "lblCodigoTela").In("panBotoes").Bounds(10, 12, 80, 15).Caption("ZUL47307"),
  };
  return d;
}

}  // namespace

TfrmRelProdRetIrr::TfrmRelProdRetIrr(kit::Application& app, std::string nr_ord_prod)
    : kit::TfrmDadosGerRel(app, "frmRelProdRetIrr", "TfrmRelProdRetIrr"), nr_ord_prod_(std::move(nr_ord_prod)) {}

// The data set is created, and so open and empty, before it is registered and handed to the
// report; Carrega later replaces its content without changing the object the report holds.
void TfrmRelProdRetIrr::FormCreate() {
  kit::TfrmDadosGerRel::FormCreate();
  kit::BuildForm(*this, Declaration());
  lblCodigoTela = &Get<kit::Label>("lblCodigoTela");
  cdsIrregEstoque = model::MakeDataSet(model::IrregEstoque());
  cdsIrregEstoque->CreateDataSet();
  RegisterDataSet(*cdsIrregEstoque);
  SetReportData(*cdsIrregEstoque);
  SetReportTitle(kTitulo);
  SetReportCode("ZUL4730");
  if (!nr_ord_prod_.empty()) SetReportSubtitle("Ordem de Produção: " + nr_ord_prod_);
  // Branch and product are the group headings, not columns.
  AddReportColumn({"DSALMOXARIFADO", "Almoxarifado", 26, kit::Alignment::Left});
  AddReportColumn({"DSLOCALESTOQ", "Local Estoq.", 22, kit::Alignment::Left});
  AddReportColumn({"NRLOTEESTQ", "Lote", 20, kit::Alignment::Left});
  AddReportColumn({"NRSUBLOTE", "Sub-Lote", 8, kit::Alignment::Left});
  AddReportColumn({"QTMOVIMENTADA", "Qtde. Movimentada", 17, kit::Alignment::Right});
  AddReportColumn({"QTESTOQDIA", "Qt.Estoque", 16, kit::Alignment::Right});
  // Outer group first: a branch with two products gives one branch heading with two product
  // headings under it.
  SetGroupFields("DSFILIAL;DSPRODUTO");
}

// Fields are matched by name. One that `dados` lacks, or shows without a format, keeps the format
// of its own layout.
void TfrmRelProdRetIrr::Carrega(const kit::ClientDataSet& dados) {
  if (dados.Active()) cdsIrregEstoque->SetData(dados.Data());
  else cdsIrregEstoque->EmptyDataSet();
  // The quantities print as the operator saw them.
  for (kit::Field* f : cdsIrregEstoque->Fields())
    if (kit::Field* shown = dados.FindField(f->FieldName()); shown && !shown->DisplayFormat().empty())
      f->SetDisplayFormat(shown->DisplayFormat());
  cdsIrregEstoque->First();
}

// A close the base form turned down (None) stays turned down; any other becomes Free, since each
// call builds a new form.
void TfrmRelProdRetIrr::FormClose(kit::CloseAction& action) {
  kit::TfrmDadosGerRel::FormClose(action);
  if (action != kit::CloseAction::None) action = kit::CloseAction::Free;
}

// The inner block ends before ShowModal so that the hourglass is gone while the report is open.
void CriaRelProdRetIrr(kit::Application& app, const kit::ClientDataSet& dados, const std::string& nr_ord_prod) {
  TfrmRelProdRetIrr* frm = nullptr;
  {
    kit::CursorGuard hourglass(app, kit::Cursor::HourGlass);
    frm = &app.CreateForm<TfrmRelProdRetIrr>(nr_ord_prod);
    try {
      frm->Carrega(dados);
    } catch (...) {
      // A form that was never shown is never closed, so FormClose would not free it; it is
      // released here before the error goes on.
      frm->Release();
      throw;
    }
  }
  frm->ShowModal();
}

// For callers with no production order: the empty text makes FormCreate skip the subtitle.
void CriaRelProdRetIrr(kit::Application& app, const kit::ClientDataSet& dados) { CriaRelProdRetIrr(app, dados, ""); }

}  // namespace retman::update
