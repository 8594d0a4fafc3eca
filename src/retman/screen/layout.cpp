// TfrmRetMan: the screen's controls, declared once as data. Names, captions,
// hints, shortcuts and column titles are the screen's own; the builder makes
// them, the member pointers are found by name afterwards, and behaviour is
// bound in BindHandlers and lives in the subsystem files.
#include <stdexcept>
#include <string>
#include <utility>

#include "kit/ui/decl/form_builder.h"
#include "kit/ui/decl/form_decl.h"
#include "retman/screen/frm_ret_man.h"

namespace retman {
namespace {

using kit::Align;
using kit::Alignment;
using kit::ColumnDecl;
using kit::ControlDecl;
using kit::ControlKind;
using kit::MenuDecl;

// Every label is 15 pixels high, so callers give only position and width. The text may be empty
// when the screen fills it later, as with lblNmProduto.
ControlDecl Label(std::string name, std::string parent, std::string caption, int left, int top, int width) {
  return ControlDecl(ControlKind::Label, std::move(name)).In(std::move(parent)).Bounds(left, top, width, 15).Caption(
      std::move(caption));
}

// A read-only edit the filter fills itself; Tab passes it by.
ControlDecl ShownEdit(std::string name, int left, int width) {
  // Top 22 and height 21 are those of the filter's mask edits, which keeps the whole row on one
  // line. Only the left edge and width vary.
  return ControlDecl(ControlKind::Edit, std::move(name)).In("panFiltro").Bounds(left, 22, width, 21).TabStop(false)
      .ReadOnly();
}

// The screen's own tool-bar buttons follow the base form's, 28 pixels each,
// all disabled until an order is loaded; a hint shows when there is one.
ControlDecl ToolButton(std::string name, std::string glyph, std::string hint, int left) {
  // The caller works out the left edge: the first button stands at 302 and the eighth at 302 + 7 *
  // 28 = 498. It ends at 526, so a further button would run into lblCodigoTela at 542.
  return ControlDecl(ControlKind::ButtonFlat, std::move(name)).In("panMenu").Bounds(left, 2, 28, 28)
      .Hint(std::move(hint)).Enabled(false).Picture(std::move(glyph));
}

// The titles of the two check-mark columns are glyphs of a symbol font.
ColumnDecl SymbolColumn(std::string field, std::string title) {
  // The title is a character code in that font, not a word, so it must not be translated or
  // changed without looking at the glyph it gives.
  return ColumnDecl(std::move(field)).Title(std::move(title)).TitleAlign(Alignment::Center)
      .TitleFont("Monotype Sorts", kit::clWindow);
}

// Returns plain data and creates no control. Names are what ties it together: In and Under refer
// to parents by name, Existing marks what the base form already owns, and BuildMemberLinks looks
// the rest up by the same text. A renamed control has to be renamed in each of these places, and
// in calls such as Get("lblStatus") in the other screen files.
kit::FormDecl Declaration() {
  kit::FormDecl d;
  d.caption = "Retirada (Controle de Produção)";
  // Parents are listed before their children. On the data page the grid, splitter and customer
  // panel are aligned to the top with heights 220, 4 and 20, the navigator panel takes 24 at the
  // bottom, and dbgInsuReq fills what remains. Its column names matter to ApplyBranchVisibility,
  // which finds CDALMOXARIFE, CDLOCALESTOQ and NRLOTEESTQ by field and skips one it cannot find.
  d.controls = {
      // ---- tool bar of the base form
      ToolButton("sbtEvolEstq", "imgEvolEstq", "Evoluir Estoque", 302),
      ToolButton("sbtAtualEstoq", "imgAtualEstoq", "Atualizar Estoque", 330),
      ToolButton("sbtCodBarras", "imgCodBarras", "Código de Barras", 358),
      ToolButton("sbtTrocaProdutos", "imgTrocaProdutos", "Produtos Substitutos", 386),
      ToolButton("btpProporcao", "imgProporcao", "Calcula Proporção", 414),
      ToolButton("sbtHeranca", "imgHeranca", "", 442),
      ToolButton("sbtConsProd", "imgConsProd", "Consulta Produto", 470),
      ToolButton("sbtAltDtLanc", "imgAltDtLanc", "Alterar Data Lançamento", 498),
      ControlDecl(ControlKind::ButtonFlat, "sbtImprimir").In("panMenu").Existing().Enabled(false),
      Label("lblCodigoTela", "panMenu", "Zul47300", 542, 8, 64),

      // ---- order filter
      ControlDecl(ControlKind::Panel, "panFiltro").Aligned(Align::Top).Bounds(0, 0, 0, 56),
      Label("lblFilial", "panFiltro", "Filial", 8, 4, 48),
      ControlDecl(ControlKind::MaskEdit, "medCdFilial").In("panFiltro").Bounds(8, 22, 44, 21).MaxLength(4),
      ControlDecl(ControlKind::LookupButton, "btpFilial").In("panFiltro").Bounds(54, 22, 21, 21),
      ShownEdit("edtNmFilial", 77, 240),
      Label("lblOrdProd", "panFiltro", "OP/Sub-OP", 324, 4, 72),
      ControlDecl(ControlKind::MaskEdit, "medOrdProd").In("panFiltro").Bounds(324, 22, 84, 21).MaxLength(10),
      ControlDecl(ControlKind::MaskEdit, "medSubOP").In("panFiltro").Bounds(410, 22, 20, 21).MaxLength(1)
          .Case(kit::CharCase::Upper),
      ControlDecl(ControlKind::LookupButton, "btpOrdProd").In("panFiltro").Bounds(432, 22, 21, 21),
      Label("lblProduto", "panFiltro", "Produto", 460, 4, 56),
      ShownEdit("edtNmProduto", 460, 300),
      Label("lblLote", "panFiltro", "Lote", 766, 4, 32),
      ShownEdit("edtLote", 766, 150),

      // ---- data page of the base form: planned inputs over lot items
      ControlDecl(ControlKind::TabSheet, "tshFolhaDados").In("pgcPadrao").Existing()
          .Caption("Conciliação de Matéria Prima/Insumos"),
      ControlDecl(ControlKind::Grid, "dbgPadrao").In("tshFolhaDados").Existing().Aligned(Align::Top)
          .Bounds(0, 0, 0, 220)
          .Options(kit::dgTitles | kit::dgColumnResize | kit::dgColLines | kit::dgRowLines | kit::dgTabs |
                   kit::dgAlwaysShowSelection | kit::dgEditing)
          .Columns({
              SymbolColumn("IDCHECK", "4").Width(19),
              SymbolColumn("IDCALC", "EB").Hidden(),
              ColumnDecl("CDETAPAPROD").Width(101).Title("Etapa de Produção"),
              ColumnDecl("DSFASE").Width(170).Title("Fase"),
              ColumnDecl("CDARVPROD").Width(212).Title("Produto"),
              ColumnDecl("SGUNIDADE").Width(37).Title("UN").ReadOnly(),
              ColumnDecl("QTPRERETPROD").Width(97).Title("Qtde. Prevista").TextAlign(Alignment::Right)
                  .TitleAlign(Alignment::Right),
              ColumnDecl("VRPROPORINSU").Title("Prop. de Insumo (%)"),
              ColumnDecl("CDSETOR").Width(97).Title("Setor").Button(kit::ColumnButtonStyle::None),
              ColumnDecl("CDCENTCUST").Width(100).Title("Centro de Custo").Button(kit::ColumnButtonStyle::None),
              ColumnDecl("CDTIPORETI").Width(77).Title("Tp. Retirada"),
          }),
      ControlDecl(ControlKind::Splitter, "splGrids").In("tshFolhaDados").Aligned(Align::Top).Bounds(0, 0, 0, 4),
      ControlDecl(ControlKind::Panel, "panTerceirizado").In("tshFolhaDados").Aligned(Align::Top).Bounds(0, 0, 0, 20),
      Label("lblTerceirizado", "panTerceirizado", "Almoxarifado Específico do Cliente:", 4, 2, 288),
      Label("lblNmCliente", "panTerceirizado", "", 240, 2, 400),
      ControlDecl(ControlKind::Panel, "panNavegador").In("tshFolhaDados").Aligned(Align::Bottom).Bounds(0, 0, 0, 24),
      Label("lblNmProduto", "panNavegador", "", 4, 4, 420),
      Label("lblRequisicao", "panNavegador", "", 430, 4, 170).Visible(false),
      Label("lblNrRequesto", "panNavegador", "", 604, 4, 90),
      // The status line: what the last stock update posted.
      Label("lblStatus", "panNavegador", "", 700, 4, 296),
      ControlDecl(ControlKind::Grid, "dbgInsuReq").In("tshFolhaDados").Aligned(Align::Client)
          .Options(kit::dgEditing | kit::dgTitles | kit::dgColumnResize | kit::dgColLines | kit::dgRowLines |
                   kit::dgTabs | kit::dgConfirmDelete | kit::dgCancelOnExit)
          .Columns({
              ColumnDecl("IDTPRETEST").Title("Tp. Movi.").Button(kit::ColumnButtonStyle::PickList),
              ColumnDecl("DTLANCRETDEV").Width(81).Title("Dt. Lançamento"),
              ColumnDecl("CDALMOXARIFE").Width(91).Title("Almoxarifado"),
              ColumnDecl("CDLOCALESTOQ").Title("Localização"),
              ColumnDecl("NRLOTEESTQ").Title("Lote"),
              ColumnDecl("NRSUBLOTE").Title("Sub-Lote"),
              ColumnDecl("DTVALILOTE").Width(67).Title("Validade"),
              ColumnDecl("QTRETPROD").Title("Qtde. Prevista"),
              ColumnDecl("VRAPROVPRODRET").Title("% Teor"),
              ColumnDecl("QTREJRETPROD").Width(67).Title("Qt. Retirada"),
              ColumnDecl("QTRETLIQPROD").Title("Qt. Movimentada").ReadOnly(),
          }),

      // ---- panels shown over the screen by the stock update and the evolution
      ControlDecl(ControlKind::Panel, "panCopiando").Bounds(0, 0, 260, 60).Caption("Atualizando Estoque")
          .Visible(false),
      ControlDecl(ControlKind::Animate, "anmCopiando").In("panCopiando").Bounds(8, 8, 48, 44),
      ControlDecl(ControlKind::Panel, "panProgresso").Bounds(0, 0, 360, 80).Visible(false),
      Label("lblAtualizando", "panProgresso", "Atualizando Estoque...", 8, 8, 176),
      ControlDecl(ControlKind::Gauge, "ggProgresso").In("panProgresso").Bounds(8, 28, 344, 18),
      Label("lblProgresso", "panProgresso", "", 8, 52, 0),
  };

  // Every record command of the base form starts disabled until an order is
  // loaded; the screen's own entries join its maintenance menu.
  for (const char* base : {"mnuIncluir", "mnuAlterar", "mnuExcluir", "mnuProcurar", "mnuVerificar", "mnuCancelar",
                           "mnuConfirmar", "mnuListagem", "mnuImpressora"})
    d.menu.push_back(MenuDecl(base).Under("mnuManutencao").Existing().Enabled(false));
  // The screen's own entries are created here, so they lack the Existing mark of the loop above.
  // This one shares its state with sbtEvolEstq, and UpdateEvolutionCommand sets both.
  d.menu.push_back(MenuDecl("mnuEvolEstq").Under("mnuManutencao").Caption("E&voluir Estoque").ShortCut("Ctrl+E")
                       .Enabled(false));
  // Paired with sbtAtualEstoq: UpdateCommands enables the two together, once something is marked
  // and no record is being edited. The shortcut belongs to the menu entry, not to the button.
  d.menu.push_back(MenuDecl("mnuAtuEst").Under("mnuManutencao").Caption("Atualizar E&stoque").ShortCut("Ctrl+A")
                       .Enabled(false));
  // Paired with sbtConsProd and enabled whenever a loaded order is being browsed. It is the one
  // entry of the four without a shortcut.
  d.menu.push_back(MenuDecl("mnuConsProd").Under("mnuManutencao").Caption("&Consulta P&roduto").Enabled(false));
  // Paired with sbtCodBarras, and enabled only if IDCODBARRA has a value in cdsParaman.
  // sbtIncluirClick also turns this entry off directly when an insert starts.
  d.menu.push_back(MenuDecl("mnuCodigoBarra").Under("mnuManutencao").Caption("Código de &Barras").ShortCut("Ctrl+B")
                       .Enabled(false));
  // Nothing is on the form yet at this point; BuildLayout hands the finished declaration to
  // BuildForm.
  return d;
}

// The member pointer named `name`, found in the built form.
template <class T>
void Link(const kit::Form& form, T*& member, std::string_view name) {
  // T is deduced from the member, so the pointer's declared type is also the type asked of the
  // form. Changing a member's type in the header therefore changes the lookup, and the control
  // kind in the declaration has to agree with it.
  member = &form.Get<T>(name);
}

}  // namespace

// The steps depend on each other: controls are built, then the member pointers found, and only
// then can dbgInsuReq be used to attach its data source.
void TfrmRetMan::BuildLayout() {
  // Until this returns, the screen's own controls cannot be found by name, so no link may be made
  // earlier.
  kit::BuildForm(*this, Declaration());
  BuildMemberLinks();

  // Only the data page shows; any other page the base form may hold keeps
  // its tab hidden.
  kit::PageControl& pages = Get<kit::PageControl>("pgcPadrao");
  // Kept by reference because the loop below compares addresses: the data page is recognised as
  // the object itself, wherever it stands among the pages.
  kit::TabSheet& data = Get<kit::TabSheet>("tshFolhaDados");
  // With a single page the loop changes nothing. The other pages are not removed, only their tabs
  // are hidden, so lookups by name still find what is on them.
  for (int i = 0; i < pages.PageCount(); ++i)
    if (pages.Page(i) != &data) pages.Page(i)->SetTabVisible(false);
  // The data source belongs to the context, which lives as long as the form, so the grid never
  // outlasts it. From here the grid shows the lot items; dbgPadrao gets its source from the base
  // form.
  dbgInsuReq->SetDataSource(&ctx_.dtsInsuReq);
}

// Fills the pointers that start out null in the header. The other methods use them without a null
// test, so a control added to the header needs its line here as well as its entry in Declaration.
void TfrmRetMan::BuildMemberLinks() {
  // The filter's controls, from here to edtLote. The Vd_ checks read and write them directly, and
  // FailIn puts the focus back into one of the three mask edits.
  Link(*this, panFiltro, "panFiltro");
  Link(*this, medCdFilial, "medCdFilial");
  Link(*this, btpFilial, "btpFilial");
  Link(*this, edtNmFilial, "edtNmFilial");
  Link(*this, medOrdProd, "medOrdProd");
  Link(*this, medSubOP, "medSubOP");
  Link(*this, btpOrdProd, "btpOrdProd");
  Link(*this, edtNmProduto, "edtNmProduto");
  Link(*this, edtLote, "edtLote");
  // UpdateCommands takes these two grids as its sign that the screen is built and returns while
  // either is null. Once both are linked that guard no longer holds it back, yet the buttons and
  // menu entries it uses are still null, so nothing between here and the end of the method may
  // trigger it.
  Link(*this, dbgPadrao, "dbgPadrao");
  Link(*this, dbgInsuReq, "dbgInsuReq");
  Link(*this, splGrids, "splGrids");
  // The customer panel and the navigator bar, which stand around the lot grid. lblStatus has no
  // member; panFiltroEnter fetches it by name to clear it.
  Link(*this, panTerceirizado, "panTerceirizado");
  Link(*this, lblTerceirizado, "lblTerceirizado");
  Link(*this, lblNmCliente, "lblNmCliente");
  Link(*this, panNavegador, "panNavegador");
  Link(*this, lblNmProduto, "lblNmProduto");
  Link(*this, lblRequisicao, "lblRequisicao");
  Link(*this, lblNrRequesto, "lblNrRequesto");
  // The panels laid over the screen during long work. They are declared invisible and without a
  // parent name, so they belong to no page and whoever uses them has to show them.
  Link(*this, panCopiando, "panCopiando");
  Link(*this, anmCopiando, "anmCopiando");
  Link(*this, panProgresso, "panProgresso");
  Link(*this, ggProgresso, "ggProgresso");
  Link(*this, lblProgresso, "lblProgresso");
  // This member is declared among the private ones, apart from the other controls, but is found in
  // the same way.
  Link(*this, lblCodigoTela, "lblCodigoTela");
  // The eight tool-bar buttons. All start disabled, and UpdateCommands sets them from the state of
  // the order. sbtImprimir belongs to the base form and has no member, so it is fetched by name
  // there.
  Link(*this, sbtEvolEstq, "sbtEvolEstq");
  Link(*this, sbtAtualEstoq, "sbtAtualEstoq");
  Link(*this, sbtCodBarras, "sbtCodBarras");
  Link(*this, sbtTrocaProdutos, "sbtTrocaProdutos");
  Link(*this, btpProporcao, "btpProporcao");
  Link(*this, sbtHeranca, "sbtHeranca");
  Link(*this, sbtConsProd, "sbtConsProd");
  Link(*this, sbtAltDtLanc, "sbtAltDtLanc");
  // Menu entries come from FindMenuItem, which answers with a pointer instead of a reference, so
  // Link does not fit. Each pair holds the address of the member, and the loop writes the result
  // through it.
  for (auto [member, name] : {std::pair{&mnuEvolEstq, "mnuEvolEstq"}, std::pair{&mnuAtuEst, "mnuAtuEst"},
                              std::pair{&mnuConsProd, "mnuConsProd"}, std::pair{&mnuCodigoBarra, "mnuCodigoBarra"}}) {
    *member = FindMenuItem(name);
    // A missing entry stops the build with its name. Drop mnuAtuEst from Declaration, for example,
    // and the text ends in "menu entry mnuAtuEst was not built". Without this, the null pointer
    // would only show up later, when UpdateCommands enables the entry.
    if (!*member) throw std::logic_error(Name() + ": menu entry " + name + " was not built");
  }
}

}  // namespace retman
