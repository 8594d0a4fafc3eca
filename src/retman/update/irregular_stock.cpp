// TfrmLancIrreg: the products a stock update would leave with irregular
// stock and, below, the positions of the product under the cursor. The rows
// are copies of what the screen received; nothing here goes to the server.
#include <stdexcept>
#include <string>
#include <utility>

#include "kit/routines/consiste.h"
#include "kit/routines/messages_ui.h"
#include "kit/ui/application.h"
#include "kit/ui/decl/bindings.h"
#include "kit/ui/decl/form_builder.h"
#include "kit/ui/decl/form_decl.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/build.h"
#include "retman/model/field_text.h"
#include "retman/model/layout.h"
#include "retman/update/update_forms.h"
#include "retman/update/update_results.h"

namespace retman::update {

namespace {

using kit::ColumnDecl;
using kit::ControlDecl;
using kit::ControlKind;

// Both grids share these options. Rows are selected whole and stay highlighted without focus, so
// the product the lower grid belongs to can still be seen after the operator moves there.
constexpr kit::GridOptions kListOptions = kit::dgTitles | kit::dgIndicator | kit::dgColumnResize | kit::dgColLines |
                                          kit::dgRowLines | kit::dgRowSelect | kit::dgAlwaysShowSelection;

// The control names in this list are the keys FormCreate uses for its Get and Bind calls, so a
// name changed here must change there too. The column names must likewise match fields of the two
// datasets created in FormCreate.
kit::FormDecl Declaration() {
  kit::FormDecl d;
  d.caption = "Atenção";
  d.bounds = kit::Rect{0, 0, 700, 452};
  d.position = kit::FormPosition::ScreenCenter;
  d.key_preview = true;  // Enter and Escape close from anywhere
  d.controls = {
      ControlDecl(ControlKind::Image, "imgAtencao").Bounds(10, 12, 32, 32).Picture("imgAtencao"),
      ControlDecl(ControlKind::Label, "lblMensagem").Bounds(50, 6, 642, 45).WordWrap()
          .Caption("A confirmação da operação fará com que a posição de estoque de alguns itens se torne irregular."),
      ControlDecl(ControlKind::Label, "lblCodigoTela").Bounds(620, 6, 70, 15).Caption("ZUL47306").Visible(false),
      ControlDecl(ControlKind::Grid, "DBSortGrid1").Bounds(8, 56, 684, 150).ReadOnly().Options(kListOptions)
          .Sortable()
          .Columns({ColumnDecl("DSFILIAL").Width(160), ColumnDecl("CDARVPROD").Width(100),
                    ColumnDecl("NMPRODUTO").Width(270), ColumnDecl("QTPREVISTA").Width(120)}),
      ControlDecl(ControlKind::Grid, "DBSortGrid2").Bounds(8, 214, 684, 190).ReadOnly().Options(kListOptions)
          .Sortable()
          .Columns({ColumnDecl("DSALMOXARIFADO").Width(150).Title("Almoxarifado"),
                    ColumnDecl("DSLOCALESTOQ").Width(120).Title("Local Estoq."),
                    ColumnDecl("NRLOTEESTQ").Width(90).Title("Lote"),
                    ColumnDecl("NRSUBLOTE").Width(56).Title("Sub-Lote"),
                    ColumnDecl("QTMOVIMENTADA").Width(115).Title("Qtde. Movimentada"),
                    ColumnDecl("QTESTOQDIA").Width(95).Title("Qt.Estoque")}),
      ControlDecl(ControlKind::Button, "btnOK").Bounds(532, 416, 75, 25).Caption("&OK"),
      ControlDecl(ControlKind::Button, "btnVisualizar").Bounds(616, 416, 75, 25).Caption("Visualizar"),
  };
  return d;
}

// Turns a missing dataset into an exception that names both the form and the dataset, instead of a
// null pointer. The reference returned is still the origin form's own dataset.
kit::ClientDataSet& Published(kit::Form& origem, const char* name) {
  if (kit::ClientDataSet* ds = origem.FindDataSet(name)) return *ds;
  throw std::runtime_error("A janela " + origem.Name() + " não publica o componente " + name + ".");
}

// Leaves the target holding exactly the source's rows. A closed source counts as having none, so
// the target is emptied rather than left with earlier rows.
void CopyAll(kit::ClientDataSet& target, const kit::ClientDataSet& source) {
  if (source.Active()) target.SetData(source.Data());
  else target.EmptyDataSet();
}

}  // namespace

// The origin form is kept by reference and read again in FormActivate, so it must outlive this
// window. The order number is only stored here, to be passed on to the report.
TfrmLancIrreg::TfrmLancIrreg(kit::Application& app, kit::Form& origem, std::string nr_ord_prod)
    : kit::Form(app, "frmLancIrreg", "TfrmLancIrreg"), origem_(origem), nr_ord_prod_(std::move(nr_ord_prod)) {}

// The pointers are still null when FormCreate stopped before fetching the grids, hence the tests.
TfrmLancIrreg::~TfrmLancIrreg() {
  // The grids are the form's and go after this class's members.
  if (DBSortGrid1) DBSortGrid1->SetDataSource(nullptr);
  if (DBSortGrid2) DBSortGrid2->SetDataSource(nullptr);
}

// The order matters: the controls must exist before Get can find them, and the datasets, their
// handlers and the data sources must be in place before the rows are copied in.
void TfrmLancIrreg::FormCreate() {
  kit::Form::FormCreate();
  kit::BuildForm(*this, Declaration());
  imgAtencao = &Get<kit::Image>("imgAtencao");
  lblMensagem = &Get<kit::Label>("lblMensagem");
  lblCodigoTela = &Get<kit::Label>("lblCodigoTela");
  DBSortGrid1 = &Get<kit::TNewDBGrid>("DBSortGrid1");
  DBSortGrid2 = &Get<kit::TNewDBGrid>("DBSortGrid2");
  btnOK = &Get<kit::Button>("btnOK");
  btnVisualizar = &Get<kit::Button>("btnVisualizar");

  cdsProdIrregular = model::MakeDataSet(model::ProdIrregular());
  cdsIrregEstoque = model::MakeDataSet(model::IrregEstoque());
  for (kit::ClientDataSet* ds : {cdsProdIrregular.get(), cdsIrregEstoque.get()}) {
    ds->CreateDataSet();
    RegisterDataSet(*ds);
  }
  // Keeps a position only when its CDPRODUTO equals that of the product row under the cursor. With
  // the cursor on product 100, rows of product 200 are hidden but stay in the dataset.
  cdsIrregEstoque->OnFilterRecord = [this](kit::ClientDataSet& ds, bool& accept) {
    accept = FieldText(ds, "CDPRODUTO") == FieldText(*cdsProdIrregular, "CDPRODUTO");
  };
  cdsProdIrregular->AfterScroll = [this](kit::ClientDataSet&) { FiltraPosicoes(); };
  dtsProdIrregular.SetDataSet(cdsProdIrregular.get());
  dtsIrregEstoque.SetDataSet(cdsIrregEstoque.get());
  DBSortGrid1->SetDataSource(&dtsProdIrregular);
  DBSortGrid2->SetDataSource(&dtsIrregEstoque);

  // The positions first: loading the products moves to the first of them,
  // which filters the positions.
  CopyAll(*cdsIrregEstoque, Published(origem_, "cdsIrregEst"));
  CopyAll(*cdsProdIrregular, Published(origem_, "cdsProdIrreg"));
  // Filters once more explicitly, so the result does not depend on the load having raised
  // AfterScroll, for example with an empty product list. First then goes to the first position
  // that passes.
  FiltraPosicoes();
  cdsIrregEstoque->First();

  kit::Bind(*this, {
                       {"btnOK", "OnClick", [this] { btnOKClick(); }},
                       {"btnVisualizar", "OnClick", [this] { btnVisualizarClick(); }},
                       {"frmLancIrreg", "OnKeyDown",
                        [this](kit::Key& key, kit::ShiftState shift) {
                          // Only the bare keys close the window; Shift+Enter or Ctrl+Escape pass
                          // through. Setting the key to zero marks it as handled.
                          if ((key != kit::vk::Return && key != kit::vk::Escape) || !shift.None()) return;
                          key = 0;
                          btnOKClick();
                        }},
                   });
  kit::Trad_utl::Trad(*this);
}

// Number formats are set on the fields rather than on the grid columns. All three quantity fields
// get the same text, so planned, moved and stock quantities show the same decimal places.
void TfrmLancIrreg::FormActivate() {
  kit::Form::FormActivate();
  cdsProdIrregular->FieldByName("CDARVPROD").SetEditMask(contracts::DBPict(0));
  kit::ClientDataSet* param = origem_.FindDataSet("cdsParamMaf");
  // A dataset that is not published, one that is closed and a field that is absent all end as a
  // null pointer here, so one test below covers them together with a null value.
  kit::Field* places = param && param->Active() ? param->FindField("NRCASASRET") : nullptr;
  if (!places || places->IsNull()) return;  // the layouts' own formats stay
  const std::string format = std::string(model::kQuantityFormatPrefix) +
                             kit::Consiste::Ajusta("0", static_cast<int>(places->AsInteger()));
  cdsProdIrregular->FieldByName("QTPREVISTA").SetDisplayFormat(format);
  cdsIrregEstoque->FieldByName("QTESTOQDIA").SetDisplayFormat(format);
  cdsIrregEstoque->FieldByName("QTMOVIMENTADA").SetDisplayFormat(format);
}

// The filter's answer depends on another dataset's cursor, a change this dataset does not notice
// by itself. Switching the filter off and on makes it test its rows again.
void TfrmLancIrreg::FiltraPosicoes() {
  cdsIrregEstoque->SetFiltered(false);
  cdsIrregEstoque->SetFiltered(true);
}

// Enter and Escape come here as well as the button, so a modal window ends with mrOk whichever of
// them closed it.
void TfrmLancIrreg::btnOKClick() {
  if (IsModal()) SetModalResult(kit::mrOk);
  else Close();
}

void TfrmLancIrreg::btnVisualizarClick() {
  CriaRelProdRetIrr(App(), *cdsIrregEstoque, nr_ord_prod_);
}

// The base class decides first and may refuse the close with None, which is respected. Otherwise
// the window frees itself, since CriaLancIrreg never deletes it.
void TfrmLancIrreg::FormClose(kit::CloseAction& action) {
  kit::Form::FormClose(action);
  if (action != kit::CloseAction::None) action = kit::CloseAction::Free;
}

void CriaLancIrreg(const std::string& nr_ord_prod, kit::Form& origem) {
  kit::Application& app = origem.App();
  TfrmLancIrreg* frm = nullptr;
  {
    // The guard's block ends before ShowModal, so the hourglass covers only the building of the
    // window and not the time it waits for the operator. The pointer must not be used after
    // ShowModal, because closing frees the window.
    kit::CursorGuard hourglass(app, kit::Cursor::HourGlass);
    frm = &app.CreateForm<TfrmLancIrreg>(origem, nr_ord_prod);
  }
  frm->ShowModal();
}

}  // namespace retman::update
