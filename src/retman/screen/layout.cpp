// TfrmRetMan: the screen's controls, declared once. Names, captions, hints,
// shortcuts and column titles are the screen's own; behaviour is bound in
// BindHandlers and lives in the subsystem files.
#include "kit/ui/keys.h"
#include "retman/model/layout.h"
#include "retman/screen/frm_ret_man.h"

namespace retman {
namespace {

struct ColumnSpec {
  const char* field;
  int width;  // 0: the grid's default
  const char* title;  // nullptr: the field's label
};

// The planned-input grid, left to right.
constexpr ColumnSpec kInsuPrevColumns[] = {
    {"IDCHECK", 19, "4"},
    {"IDCALC", 0, "EB"},
    {"CDETAPAPROD", 101, "Etapa de Produção"},
    {"DSFASE", 170, "Fase"},
    {"CDARVPROD", 212, "Produto"},
    {"SGUNIDADE", 37, "UN"},
    {"QTPRERETPROD", 97, "Qtde. Prevista"},
    {"VRPROPORINSU", 0, "Prop. de Insumo (%)"},
    {"CDSETOR", 97, "Setor"},
    {"CDCENTCUST", 100, "Centro de Custo"},
    {"CDTIPORETI", 77, "Tp. Retirada"},
};

// The lot grid, left to right.
constexpr ColumnSpec kLotColumns[] = {
    {"IDTPRETEST", 0, "Tp. Movi."},
    {"DTLANCRETDEV", 81, "Dt. Lançamento"},
    {"CDALMOXARIFE", 91, "Almoxarifado"},
    {"CDLOCALESTOQ", 0, "Localização"},
    {"NRLOTEESTQ", 0, "Lote"},
    {"NRSUBLOTE", 0, "Sub-Lote"},
    {"DTVALILOTE", 67, "Validade"},
    {"QTRETPROD", 0, "Qtde. Prevista"},
    {"VRAPROVPRODRET", 0, "% Teor"},
    {"QTREJRETPROD", 67, "Qt. Retirada"},
    {"QTRETLIQPROD", 0, "Qt. Movimentada"},
};

void AddColumns(kit::TNewDBGrid& grid, const ColumnSpec* first, const ColumnSpec* last) {
  for (const ColumnSpec* c = first; c != last; ++c) {
    kit::Column& col = grid.AddColumn(c->field);
    if (c->width > 0) col.SetWidth(c->width);
    if (c->title) col.SetTitleCaption(c->title);
  }
}

kit::Label& AddLabel(kit::WinControl& parent, std::string name, std::string caption, int left, int top) {
  kit::Label& l = parent.Make<kit::Label>(std::move(name));
  l.SetCaption(std::move(caption));
  l.SetBounds(left, top, 8 * static_cast<int>(l.Caption().size()), 15);
  return l;
}

}  // namespace

void TfrmRetMan::BuildLayout() {
  SetCaption("Retirada (Controle de Produção)");
  BuildToolBar();
  BuildMenus();
  BuildFilter(*this);
  BuildDataPage();

  panCopiando = &Make<kit::Panel>("panCopiando");
  panCopiando->SetBounds(0, 0, 260, 60);
  panCopiando->SetCaption("Atualizando Estoque");
  anmCopiando = &panCopiando->Make<kit::Animate>("anmCopiando");
  anmCopiando->SetBounds(8, 8, 48, 44);
  panCopiando->SetVisible(false);

  panProgresso = &Make<kit::Panel>("panProgresso");
  panProgresso->SetBounds(0, 0, 360, 80);
  AddLabel(*panProgresso, "lblAtualizando", "Atualizando Estoque...", 8, 8);
  ggProgresso = &panProgresso->Make<kit::Gauge>("ggProgresso");
  ggProgresso->SetBounds(8, 28, 344, 18);
  lblProgresso = &AddLabel(*panProgresso, "lblProgresso", "", 8, 52);
  panProgresso->SetVisible(false);
}

void TfrmRetMan::BuildToolBar() {
  kit::Panel& bar = Get<kit::Panel>("panMenu");
  struct ButtonSpec {
    kit::TButtonFlat** slot;
    const char* name;
    const char* hint;
  };
  const ButtonSpec buttons[] = {
      {&sbtEvolEstq, "sbtEvolEstq", "Evoluir Estoque"},
      {&sbtAtualEstoq, "sbtAtualEstoq", "Atualizar Estoque"},
      {&sbtCodBarras, "sbtCodBarras", "Código de Barras"},
      {&sbtTrocaProdutos, "sbtTrocaProdutos", "Produtos Substitutos"},
      {&btpProporcao, "btpProporcao", "Calcula Proporção"},
      {&sbtHeranca, "sbtHeranca", ""},
      {&sbtConsProd, "sbtConsProd", "Consulta Produto"},
      {&sbtAltDtLanc, "sbtAltDtLanc", "Alterar Data Lançamento"},
  };
  int left = 0;
  for (const kit::Control* c : bar.Controls()) left = std::max(left, c->Left() + c->Width());
  for (const ButtonSpec& b : buttons) {
    kit::TButtonFlat& button = bar.Make<kit::TButtonFlat>(b.name);
    button.SetHint(b.hint);
    button.SetShowHint(*b.hint != '\0');
    button.SetGlyph(std::string("img") + (b.name + 3));
    button.SetBounds(left, 2, 28, 28);
    button.SetEnabled(false);
    left += 28;
    *b.slot = &button;
  }
  Get<kit::TButtonFlat>("sbtImprimir").SetEnabled(false);
  lblCodigoTela = &AddLabel(bar, "lblCodigoTela", "Zul47300", left + 16, 8);
}

void TfrmRetMan::BuildMenus() {
  kit::MenuItem* insert = FindMenuItem("mnuIncluir");
  kit::MenuItem& maintenance = insert && insert->Parent() ? *insert->Parent() : Menu();
  mnuEvolEstq = &maintenance.Add("mnuEvolEstq", "E&voluir Estoque", "Ctrl+E");
  mnuAtuEst = &maintenance.Add("mnuAtuEst", "Atualizar E&stoque", "Ctrl+A");
  mnuConsProd = &maintenance.Add("mnuConsProd", "&Consulta P&roduto");
  mnuCodigoBarra = &maintenance.Add("mnuCodigoBarra", "Código de &Barras", "Ctrl+B");
  for (kit::MenuItem* m : {mnuEvolEstq, mnuAtuEst, mnuConsProd, mnuCodigoBarra}) m->SetEnabled(false);
  for (const char* name : {"mnuIncluir", "mnuAlterar", "mnuExcluir", "mnuProcurar", "mnuVerificar", "mnuCancelar",
                           "mnuConfirmar", "mnuListagem", "mnuImpressora"})
    if (kit::MenuItem* m = FindMenuItem(name)) m->SetEnabled(false);
}

void TfrmRetMan::BuildFilter(kit::WinControl& parent) {
  panFiltro = &parent.Make<kit::Panel>("panFiltro");
  panFiltro->SetAlign(kit::Align::Top);
  panFiltro->SetHeight(56);
  kit::Panel& p = *panFiltro;

  AddLabel(p, "lblFilial", "Filial", 8, 4);
  medCdFilial = &p.Make<kit::MaskEdit>("medCdFilial");
  medCdFilial->SetMaxLength(4);
  medCdFilial->SetBounds(8, 22, 44, 21);
  btpFilial = &p.Make<kit::TBtnPesquisa>("btpFilial");
  btpFilial->SetBounds(54, 22, 21, 21);
  edtNmFilial = &p.Make<kit::Edit>("edtNmFilial");
  edtNmFilial->SetReadOnly(true);
  edtNmFilial->SetTabStop(false);
  edtNmFilial->SetBounds(77, 22, 240, 21);

  AddLabel(p, "lblOrdProd", "OP/Sub-OP", 324, 4);
  medOrdProd = &p.Make<kit::MaskEdit>("medOrdProd");
  medOrdProd->SetMaxLength(10);
  medOrdProd->SetBounds(324, 22, 84, 21);
  medSubOP = &p.Make<kit::MaskEdit>("medSubOP");
  medSubOP->SetMaxLength(1);
  medSubOP->SetCharCase(kit::CharCase::Upper);
  medSubOP->SetBounds(410, 22, 20, 21);
  btpOrdProd = &p.Make<kit::TBtnPesquisa>("btpOrdProd");
  btpOrdProd->SetBounds(432, 22, 21, 21);

  AddLabel(p, "lblProduto", "Produto", 460, 4);
  edtNmProduto = &p.Make<kit::Edit>("edtNmProduto");
  edtNmProduto->SetReadOnly(true);
  edtNmProduto->SetTabStop(false);
  edtNmProduto->SetBounds(460, 22, 300, 21);

  AddLabel(p, "lblLote", "Lote", 766, 4);
  edtLote = &p.Make<kit::Edit>("edtLote");
  edtLote->SetReadOnly(true);
  edtLote->SetTabStop(false);
  edtLote->SetBounds(766, 22, 150, 21);
}

void TfrmRetMan::BuildDataPage() {
  kit::TabSheet& page = Get<kit::TabSheet>("tshFolhaDados");
  page.SetCaption("Conciliação de Matéria Prima/Insumos");
  kit::PageControl& pages = Get<kit::PageControl>("pgcPadrao");
  for (int i = 0; i < pages.PageCount(); ++i)
    if (pages.Page(i) != &page) pages.Page(i)->SetTabVisible(false);

  dbgPadrao = &Get<kit::TNewDBGrid>("dbgPadrao");
  dbgPadrao->SetAlign(kit::Align::Top);
  dbgPadrao->SetHeight(220);
  dbgPadrao->ClearColumns();
  AddColumns(*dbgPadrao, std::begin(kInsuPrevColumns), std::end(kInsuPrevColumns));
  dbgPadrao->SetOptions(kit::dgTitles | kit::dgColumnResize | kit::dgColLines | kit::dgRowLines | kit::dgTabs |
                        kit::dgAlwaysShowSelection | kit::dgEditing);
  for (const char* field : {"IDCHECK", "IDCALC"}) {
    kit::Column& c = *dbgPadrao->ColumnByField(field);
    c.SetTitleFontName("Monotype Sorts");
    c.SetTitleAlignment(kit::Alignment::Center);
    c.SetTitleFontColor(kit::clWindow);
  }
  dbgPadrao->ColumnByField("IDCALC")->SetVisible(false);
  dbgPadrao->ColumnByField("QTPRERETPROD")->SetTitleAlignment(kit::Alignment::Right);
  dbgPadrao->ColumnByField("QTPRERETPROD")->SetAlignment(kit::Alignment::Right);
  dbgPadrao->ColumnByField("SGUNIDADE")->SetReadOnly(true);
  for (const char* field : {"CDSETOR", "CDCENTCUST"})
    dbgPadrao->ColumnByField(field)->SetButtonStyle(kit::ColumnButtonStyle::None);

  splGrids = &page.Make<kit::Splitter>("splGrids");
  splGrids->SetAlign(kit::Align::Top);
  splGrids->SetHeight(4);

  panTerceirizado = &page.Make<kit::Panel>("panTerceirizado");
  panTerceirizado->SetAlign(kit::Align::Top);
  panTerceirizado->SetHeight(20);
  lblTerceirizado = &AddLabel(*panTerceirizado, "lblTerceirizado", "Almoxarifado Específico do Cliente:", 4, 2);
  lblNmCliente = &AddLabel(*panTerceirizado, "lblNmCliente", "", 240, 2);
  lblNmCliente->SetWidth(400);

  panNavegador = &page.Make<kit::Panel>("panNavegador");
  panNavegador->SetAlign(kit::Align::Bottom);
  panNavegador->SetHeight(24);
  lblNmProduto = &AddLabel(*panNavegador, "lblNmProduto", "", 4, 4);
  lblNmProduto->SetWidth(420);
  lblRequisicao = &AddLabel(*panNavegador, "lblRequisicao", "", 430, 4);
  lblRequisicao->SetWidth(170);
  lblRequisicao->SetVisible(false);
  lblNrRequesto = &AddLabel(*panNavegador, "lblNrRequesto", "", 604, 4);
  lblNrRequesto->SetWidth(90);

  dbgInsuReq = &page.Make<kit::TNewDBGrid>("dbgInsuReq");
  dbgInsuReq->SetAlign(kit::Align::Client);
  dbgInsuReq->SetDataSource(&ctx_.dtsInsuReq);
  AddColumns(*dbgInsuReq, std::begin(kLotColumns), std::end(kLotColumns));
  dbgInsuReq->SetOptions(kit::dgEditing | kit::dgTitles | kit::dgColumnResize | kit::dgColLines | kit::dgRowLines |
                         kit::dgTabs | kit::dgConfirmDelete | kit::dgCancelOnExit);
  dbgInsuReq->ColumnByField("IDTPRETEST")->SetButtonStyle(kit::ColumnButtonStyle::PickList);
  dbgInsuReq->ColumnByField("QTRETLIQPROD")->SetReadOnly(true);
  page.Realign();
}

}  // namespace retman
