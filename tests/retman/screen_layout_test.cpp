// The withdrawal screen's whole layout as one table: every control, column
// and menu entry with its parent, bounds, caption, hint, length, read-only
// flag and starting state. A change of any of them shows here as the line
// that moved.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/host/test_host.h"
#include "kit/ui/decl/layout_dump.h"
#include "retman/screen/frm_ret_man.h"
#include "screen_fixture.h"

namespace retman {
namespace {

// The screen as built, before creation loads any parameter.
constexpr const char* kDeclaredLayout = R"layout(TfrmRetMan frmRetMan bounds=0,0,1000,680 caption="Retirada (Controle de Produção)"
TPanel panMenu parent=frmRetMan align=Top bounds=0,0,1000,34
TButtonFlat sbtIncluir parent=panMenu bounds=4,3,28,28 caption="&Incluir" hint="Incluir" showhint disabled
TButtonFlat sbtAlterar parent=panMenu bounds=34,3,28,28 caption="&Alterar" hint="Alterar" showhint disabled
TButtonFlat sbtExcluir parent=panMenu bounds=64,3,28,28 caption="E&xcluir" hint="Excluir" showhint disabled
TButtonFlat sbtProcurar parent=panMenu bounds=94,3,28,28 caption="&Procurar" hint="Procurar" showhint disabled
TButtonFlat sbtVerificar parent=panMenu bounds=124,3,28,28 caption="&Verificar" hint="Verificar" showhint disabled
TButtonFlat sbtCancelar parent=panMenu bounds=154,3,28,28 caption="&Cancelar" hint="Cancelar" showhint disabled
TButtonFlat sbtConfirmar parent=panMenu bounds=184,3,28,28 caption="C&onfirmar" hint="Confirmar" showhint disabled
TButtonFlat sbtImprimir parent=panMenu bounds=214,3,28,28 caption="Imprimir" hint="Imprimir" showhint disabled
TButtonFlat sbtAjuda parent=panMenu bounds=244,3,28,28 caption="Ajuda" hint="Ajuda" showhint
TButtonFlat sbtFechar parent=panMenu bounds=274,3,28,28 caption="Fechar" hint="Fechar" showhint
TButtonFlat sbtEvolEstq parent=panMenu bounds=302,2,28,28 hint="Evoluir Estoque" showhint disabled glyph="imgEvolEstq"
TButtonFlat sbtAtualEstoq parent=panMenu bounds=330,2,28,28 hint="Atualizar Estoque" showhint disabled glyph="imgAtualEstoq"
TButtonFlat sbtCodBarras parent=panMenu bounds=358,2,28,28 hint="Código de Barras" showhint disabled glyph="imgCodBarras"
TButtonFlat sbtTrocaProdutos parent=panMenu bounds=386,2,28,28 hint="Produtos Substitutos" showhint disabled glyph="imgTrocaProdutos"
TButtonFlat btpProporcao parent=panMenu bounds=414,2,28,28 hint="Calcula Proporção" showhint disabled glyph="imgProporcao"
TButtonFlat sbtHeranca parent=panMenu bounds=442,2,28,28 disabled glyph="imgHeranca"
TButtonFlat sbtConsProd parent=panMenu bounds=470,2,28,28 hint="Consulta Produto" showhint disabled glyph="imgConsProd"
TButtonFlat sbtAltDtLanc parent=panMenu bounds=498,2,28,28 hint="Alterar Data Lançamento" showhint disabled glyph="imgAltDtLanc"
TLabel lblCodigoTela parent=panMenu bounds=542,8,64,15 caption="Zul47300"
TPageControl pgcPadrao parent=frmRetMan align=Client bounds=0,90,1000,590 activepage=tshFolhaDados
TTabSheet tshFolhaDados parent=pgcPadrao align=Client bounds=0,0,1000,590 caption="Conciliação de Matéria Prima/Insumos"
TDBNavigator dbnPadrao parent=tshFolhaDados align=Bottom bounds=0,565,1000,25
TNewDBGrid dbgPadrao parent=tshFolhaDados align=Top bounds=0,0,1000,220 color=clWindow options=dgEditing|dgTitles|dgColumnResize|dgColLines|dgRowLines|dgTabs|dgAlwaysShowSelection
TColumn IDCHECK parent=dbgPadrao width=19 title="4" readonly titlealign=Center titlefont="Monotype Sorts" titlecolor=clWindow
TColumn IDCALC parent=dbgPadrao width=64 title="EB" hidden titlealign=Center titlefont="Monotype Sorts" titlecolor=clWindow
TColumn CDETAPAPROD parent=dbgPadrao width=101 title="Etapa de Produção"
TColumn DSFASE parent=dbgPadrao width=170 title="Fase"
TColumn CDARVPROD parent=dbgPadrao width=212 title="Produto"
TColumn SGUNIDADE parent=dbgPadrao width=37 title="UN" readonly
TColumn QTPRERETPROD parent=dbgPadrao width=97 title="Qtde. Prevista" align=Right titlealign=Right
TColumn VRPROPORINSU parent=dbgPadrao width=64 title="Prop. de Insumo (%)" align=Right
TColumn CDSETOR parent=dbgPadrao width=97 title="Setor" button=None
TColumn CDCENTCUST parent=dbgPadrao width=100 title="Centro de Custo" button=None
TColumn CDTIPORETI parent=dbgPadrao width=77 title="Tp. Retirada"
TSplitter splGrids parent=tshFolhaDados align=Top bounds=0,220,1000,4
TPanel panTerceirizado parent=tshFolhaDados align=Top bounds=0,224,1000,20
TLabel lblTerceirizado parent=panTerceirizado bounds=4,2,288,15 caption="Almoxarifado Específico do Cliente:"
TLabel lblNmCliente parent=panTerceirizado bounds=240,2,400,15
TPanel panNavegador parent=tshFolhaDados align=Bottom bounds=0,541,1000,24
TLabel lblNmProduto parent=panNavegador bounds=4,4,420,15
TLabel lblRequisicao parent=panNavegador bounds=430,4,170,15 hidden
TLabel lblNrRequesto parent=panNavegador bounds=604,4,90,15
TLabel lblStatus parent=panNavegador bounds=700,4,296,15
TNewDBGrid dbgInsuReq parent=tshFolhaDados align=Client bounds=0,244,1000,297 color=clWindow options=dgEditing|dgTitles|dgColumnResize|dgColLines|dgRowLines|dgTabs|dgConfirmDelete|dgCancelOnExit
TColumn IDTPRETEST parent=dbgInsuReq width=64 title="Tp. Movi." button=PickList
TColumn DTLANCRETDEV parent=dbgInsuReq width=81 title="Dt. Lançamento"
TColumn CDALMOXARIFE parent=dbgInsuReq width=91 title="Almoxarifado"
TColumn CDLOCALESTOQ parent=dbgInsuReq width=64 title="Localização"
TColumn NRLOTEESTQ parent=dbgInsuReq width=64 title="Lote"
TColumn NRSUBLOTE parent=dbgInsuReq width=64 title="Sub-Lote"
TColumn DTVALILOTE parent=dbgInsuReq width=67 title="Validade"
TColumn QTRETPROD parent=dbgInsuReq width=64 title="Qtde. Prevista" align=Right
TColumn VRAPROVPRODRET parent=dbgInsuReq width=64 title="% Teor" align=Right
TColumn QTREJRETPROD parent=dbgInsuReq width=67 title="Qt. Retirada" align=Right
TColumn QTRETLIQPROD parent=dbgInsuReq width=64 title="Qt. Movimentada" readonly align=Right
TPanel panFiltro parent=frmRetMan align=Top bounds=0,34,1000,56
TLabel lblFilial parent=panFiltro bounds=8,4,48,15 caption="Filial"
TMaskEdit medCdFilial parent=panFiltro bounds=8,22,44,21 maxlength=4
TBtnPesquisa btpFilial parent=panFiltro bounds=54,22,21,21 pesq="Filial|Não há filial cadastrada."
TEdit edtNmFilial parent=panFiltro bounds=77,22,240,21 notabstop readonly
TLabel lblOrdProd parent=panFiltro bounds=324,4,72,15 caption="OP/Sub-OP"
TMaskEdit medOrdProd parent=panFiltro bounds=324,22,84,21 maxlength=10
TMaskEdit medSubOP parent=panFiltro bounds=410,22,20,21 maxlength=1 case=upper
TBtnPesquisa btpOrdProd parent=panFiltro bounds=432,22,21,21 pesq="Ordem Produção|Não há ordem de produção cadastrada para a filial informada."
TLabel lblProduto parent=panFiltro bounds=460,4,56,15 caption="Produto"
TEdit edtNmProduto parent=panFiltro bounds=460,22,300,21 notabstop readonly
TLabel lblLote parent=panFiltro bounds=766,4,32,15 caption="Lote"
TEdit edtLote parent=panFiltro bounds=766,22,150,21 notabstop readonly
TPanel panCopiando parent=frmRetMan bounds=0,0,260,60 caption="Atualizando Estoque" hidden
TAnimate anmCopiando parent=panCopiando bounds=8,8,48,44
TPanel panProgresso parent=frmRetMan bounds=0,0,360,80 hidden
TLabel lblAtualizando parent=panProgresso bounds=8,8,176,15 caption="Atualizando Estoque..."
TGauge ggProgresso parent=panProgresso bounds=8,28,344,18
TLabel lblProgresso parent=panProgresso bounds=8,52,0,15
TMenuItem mnuManutencao parent=(menu) caption="&Manutenção" accel=M
TMenuItem mnuIncluir parent=mnuManutencao caption="&Incluir" accel=I disabled
TMenuItem mnuAlterar parent=mnuManutencao caption="&Alterar" accel=A disabled
TMenuItem mnuExcluir parent=mnuManutencao caption="E&xcluir" accel=X disabled
TMenuItem mnuProcurar parent=mnuManutencao caption="&Procurar" accel=P disabled
TMenuItem mnuVerificar parent=mnuManutencao caption="&Verificar" accel=V disabled
TMenuItem mnuCancelar parent=mnuManutencao caption="&Cancelar" accel=C disabled
TMenuItem mnuConfirmar parent=mnuManutencao caption="C&onfirmar" accel=O disabled
TMenuItem mnuSep1 parent=mnuManutencao caption="-"
TMenuItem mnuListagem parent=mnuManutencao caption="&Listagem" accel=L disabled
TMenuItem mnuImpressora parent=mnuManutencao caption="Im&pressora" accel=P disabled
TMenuItem mnuEvolEstq parent=mnuManutencao caption="E&voluir Estoque" accel=V shortcut=Ctrl+E disabled
TMenuItem mnuAtuEst parent=mnuManutencao caption="Atualizar E&stoque" accel=S shortcut=Ctrl+A disabled
TMenuItem mnuConsProd parent=mnuManutencao caption="&Consulta P&roduto" accel=C disabled
TMenuItem mnuCodigoBarra parent=mnuManutencao caption="Código de &Barras" accel=B shortcut=Ctrl+B disabled
TMenuItem mnuFechar parent=(menu) caption="&Fechar" accel=F
)layout";

// Builds the form directly, with no server, no session and no IniProc, so the table holds declared
// starting values only. What start-up adds later, such as the MDIChild style or the lot kinds'
// pick list, must stay out of it; the opening test further down lists those differences against
// this same table, so an edit to the table affects both tests.
TEST(ScreenLayout, TheWholeScreenAsBuilt) {
  // The declaration order counts: the screen is built from the host's application and from these
  // variables, and locals are destroyed in reverse, so the screen goes first while both still
  // exist.
  kit::TestHost host;
  ModuleVars vars;
  TfrmRetMan screen(host.App(), vars);
  // One comparison of the full text, so the order of the lines is checked as well as their
  // content: two controls that swap places fail even with every attribute unchanged. The raw
  // string starts right after its opening delimiter and closes on a line of its own, so the dump
  // must have no leading blank line and must end in a newline.
  EXPECT_EQ(kit::LayoutDump(screen), kDeclaredLayout);
}

// The table knows controls by name only, so a member pointing at the wrong control would leave its
// text unchanged. This test samples the members instead, panels, edits, grids, a button and a menu
// entry among them, and compares addresses, not properties. A control renamed in the layout has to
// be renamed in the lookups here too.
TEST(ScreenLayout, TheMemberPointersAreTheBuiltControls) {
  kit::TestHost host;
  ModuleVars vars;
  TfrmRetMan screen(host.App(), vars);
  EXPECT_EQ(screen.panFiltro, screen.FindControl<kit::Panel>("panFiltro"));
  EXPECT_EQ(screen.medSubOP, screen.FindControl<kit::MaskEdit>("medSubOP"));
  EXPECT_EQ(screen.dbgPadrao, screen.FindControl<kit::TNewDBGrid>("dbgPadrao"));
  // The link from grid to data source does not appear in the dumped lines, so it is checked here.
  // The address is compared: the lot grid must use the context's own dtsInsuReq object, not
  // another source that happens to show the same rows.
  EXPECT_EQ(screen.dbgInsuReq->GetDataSource(), &screen.Context().dtsInsuReq);
  EXPECT_EQ(screen.lblNrRequesto->Parent(), screen.panNavegador);
  EXPECT_EQ(screen.sbtAltDtLanc, screen.FindControl<kit::TButtonFlat>("sbtAltDtLanc"));
  // Menu entries have a lookup of their own, apart from FindControl. In the table they likewise
  // carry a caption and an accelerator but no bounds.
  EXPECT_EQ(screen.mnuCodigoBarra, screen.FindMenuItem("mnuCodigoBarra"));
  // Neither side is looked up by name here: the check is that the two members agree with each
  // other, the animation sitting inside the panel that the screen holds as panCopiando.
  EXPECT_EQ(screen.anmCopiando->Parent(), screen.panCopiando);
}

// Lines of `after` that `before` lacks ("+") and lines of `before` gone
// from `after` ("-"), each in its own order.
std::string LineChanges(const std::string& before, const std::string& after) {
  // Splits at each newline and drops it. A newline at the very end adds no empty last entry, so a
  // text ending in one and the same text without it give equal lists; a blank line in the middle
  // is kept as an empty string, and an empty text gives no lines.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  const std::vector<std::string> b = lines(before), a = lines(after);
  // The vectors keep the order for the output, the sets answer whether a line occurs at all. Lines
  // match only as a whole, so one changed attribute makes a line count as gone and as new. Order
  // and repeats play no part in that: a line that merely moved, or occurs twice on one side and
  // once on the other, is reported on neither. The exact comparison of the built screen is what
  // holds the order.
  const std::set<std::string> bs(b.begin(), b.end()), as(a.begin(), a.end());
  std::string out;
  // The lines gone all come before the new ones, so the two halves of one changed control are not
  // adjacent. For panTerceirizado, the line ending in 1000,20 is in the first group and the one
  // ending in 1000,0 in the second. Expected texts have to be written in this order.
  for (const std::string& l : b)
    if (!as.count(l)) out += "- " + l + "\n";
  for (const std::string& l : a)
    if (!bs.count(l)) out += "+ " + l + "\n";
  // Empty when both texts hold the same set of lines.
  return out;
}

// What creation and the first activation change in the layout of a screen
// waiting in the filter: a child window, the data page's tab hidden, the
// client panel collapsed (the lot grid takes its room), the proportion
// column hidden by the demo plant's parameter and the lot kinds offered in
// the pick list.
TEST_F(ScreenTest, OpeningChangesOnlyWhatStartUpSets) {
  // An empty start value names no order, and nothing is typed afterwards, so no order is loaded
  // when the dump is taken.
  ASSERT_TRUE(Start(Variant()));
  // Six lines go and six come, so a change to a seventh control fails the test; the command
  // buttons are absent because they are still disabled, as declared. The heights add up: the
  // client panel shrinks from 20 to 0, so the lot grid's top rises from 244 to 224 and its height
  // grows from 297 to 317. Its lower edge stays at 541, where panNavegador begins.
  EXPECT_EQ(LineChanges(kDeclaredLayout, kit::LayoutDump(screen())), R"changes(- TfrmRetMan frmRetMan bounds=0,0,1000,680 caption="Retirada (Controle de Produção)"
- TTabSheet tshFolhaDados parent=pgcPadrao align=Client bounds=0,0,1000,590 caption="Conciliação de Matéria Prima/Insumos"
- TColumn VRPROPORINSU parent=dbgPadrao width=64 title="Prop. de Insumo (%)" align=Right
- TPanel panTerceirizado parent=tshFolhaDados align=Top bounds=0,224,1000,20
- TNewDBGrid dbgInsuReq parent=tshFolhaDados align=Client bounds=0,244,1000,297 color=clWindow options=dgEditing|dgTitles|dgColumnResize|dgColLines|dgRowLines|dgTabs|dgConfirmDelete|dgCancelOnExit
- TColumn IDTPRETEST parent=dbgInsuReq width=64 title="Tp. Movi." button=PickList
+ TfrmRetMan frmRetMan bounds=0,0,1000,680 caption="Retirada (Controle de Produção)" style=MDIChild
+ TTabSheet tshFolhaDados parent=pgcPadrao align=Client bounds=0,0,1000,590 caption="Conciliação de Matéria Prima/Insumos" tabhidden
+ TColumn VRPROPORINSU parent=dbgPadrao width=64 title="Prop. de Insumo (%)" hidden align=Right
+ TPanel panTerceirizado parent=tshFolhaDados align=Top bounds=0,224,1000,0
+ TNewDBGrid dbgInsuReq parent=tshFolhaDados align=Client bounds=0,224,1000,317 color=clWindow options=dgEditing|dgTitles|dgColumnResize|dgColLines|dgRowLines|dgTabs|dgConfirmDelete|dgCancelOnExit
+ TColumn IDTPRETEST parent=dbgInsuReq width=64 title="Tp. Movi." button=PickList picklist=["Retirada","Devolvida"]
)changes");
}

// The lines of a dump that hold `part`.
std::string LinesWith(const std::string& dump, std::string_view part) {
  std::istringstream in(dump);
  std::string out;
  // A plain substring search, case-sensitive and not tied to a position, so the caller must pass
  // enough context to be exact. Matching lines keep the dump's order and each gets its newline
  // back; no match gives an empty string.
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) out += line + "\n";
  return out;
}

// With the order fixed by the host the filter is filled, left once and then
// locked: every control of the filter panel is disabled, nothing else of it
// changes.
TEST_F(ScreenTest, AHostFixedOrderOpensWithTheFilterLocked) {
  host_.modulo = 59;
  // The order number is given in full, ten digits with leading zeros, the form the filter itself
  // shows after 1001 is typed. FixedOrder adds branch 0001 and sub-order A; the last argument says
  // the start does not come from weighing.
  ASSERT_TRUE(Start(FixedOrder("0000001001", "2", false)));
  // The spaces around the search text matter: they pick the lines whose parent is exactly
  // panFiltro. The panel's own line names frmRetMan as parent and is left out, which is why its
  // state is checked separately below. All twelve controls gain the disabled flag, labels and
  // already read-only edits included. The dump carries no edit text, so the filled-in order number
  // does not show here.
  EXPECT_EQ(LinesWith(kit::LayoutDump(screen()), " parent=panFiltro "), R"filter(TLabel lblFilial parent=panFiltro bounds=8,4,48,15 caption="Filial" disabled
TMaskEdit medCdFilial parent=panFiltro bounds=8,22,44,21 disabled maxlength=4
TBtnPesquisa btpFilial parent=panFiltro bounds=54,22,21,21 disabled pesq="Filial|Não há filial cadastrada."
TEdit edtNmFilial parent=panFiltro bounds=77,22,240,21 disabled notabstop readonly
TLabel lblOrdProd parent=panFiltro bounds=324,4,72,15 caption="OP/Sub-OP" disabled
TMaskEdit medOrdProd parent=panFiltro bounds=324,22,84,21 disabled maxlength=10
TMaskEdit medSubOP parent=panFiltro bounds=410,22,20,21 disabled maxlength=1 case=upper
TBtnPesquisa btpOrdProd parent=panFiltro bounds=432,22,21,21 disabled pesq="Ordem Produção|Não há ordem de produção cadastrada para a filial informada."
TLabel lblProduto parent=panFiltro bounds=460,4,56,15 caption="Produto" disabled
TEdit edtNmProduto parent=panFiltro bounds=460,22,300,21 disabled notabstop readonly
TLabel lblLote parent=panFiltro bounds=766,4,32,15 caption="Lote" disabled
TEdit edtLote parent=panFiltro bounds=766,22,150,21 disabled notabstop readonly
)filter");
  // The panel itself stays enabled; its controls are what the lock disables.
  EXPECT_TRUE(screen().panFiltro->Enabled());
}

}  // namespace
}  // namespace retman
