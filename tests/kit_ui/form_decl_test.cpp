// Windows declared as data: the builder makes what a declaration lists, the
// layout dump prints it canonically, and handlers bind by name or are
// refused with a text naming what is wrong.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "harness.h"
#include "kit/forms/frm_padrao.h"
#include "kit/ui/controls.h"
#include "kit/ui/decl/bindings.h"
#include "kit/ui/decl/form_builder.h"
#include "kit/ui/decl/layout_dump.h"
#include "kit/ui/edit.h"
#include "kit/ui/lookup_button.h"

namespace kit::testing {
namespace {

// One of every kind, with the properties each kind has.
FormDecl Sample() {
  FormDecl d;
  d.caption = "Amostra";
  d.bounds = Rect{10, 20, 400, 300};
  d.style = FormStyle::MDIChild;
  d.position = FormPosition::ScreenCenter;
  d.key_preview = true;
  // The change cases further down pick entries by position, such as 2 for edtNome, 14 for
  // anmEspera and 18 for dbgItens, so a new entry goes at the end or those indexes must follow.
  // Parents stand before the entries that name them with In(); an entry without In() lands on the
  // form itself.
  d.controls = {
      ControlDecl(ControlKind::Panel, "panTopo").Aligned(Align::Top).Bounds(0, 0, 0, 40).Caption("Topo")
          .BackColor(clSilver),
      ControlDecl(ControlKind::Label, "lblCodigo").In("panTopo").Bounds(4, 4, 60, 15).Caption("Código \"A\"")
          .FontColor(clRed).WordWrap(),
      ControlDecl(ControlKind::Edit, "edtNome").In("panTopo").Bounds(70, 4, 120, 21).Hint("Nome do produto")
          .TabStop(false).Tag(7).MaxLength(30).ReadOnly().Case(CharCase::Lower),
      ControlDecl(ControlKind::MaskEdit, "medData").In("panTopo").Bounds(200, 4, 80, 21).Mask("00/00;1;_"),
      ControlDecl(ControlKind::NumberEdit, "nedQtde").Bounds(4, 50, 80, 21).Decimals(3),
      ControlDecl(ControlKind::DateEdit, "dedValidade").Bounds(90, 50, 80, 21).Enabled(false),
      ControlDecl(ControlKind::ComboBox, "cbxTipo").Bounds(180, 50, 100, 21).Style(ComboStyle::DropDownList)
          .Items({"Retirada", "Devolvida"}),
      ControlDecl(ControlKind::Button, "btnOK").Bounds(4, 80, 75, 25).Caption("&OK").ModalResult(mrOk).Default()
          .Cancel(),
      ControlDecl(ControlKind::ButtonFlat, "sbtNovo").Bounds(90, 80, 28, 28).Hint("").Picture("imgIncluir"),
      ControlDecl(ControlKind::LookupButton, "btpProduto").Bounds(120, 80, 21, 21).Hint("Pesquisa").ShowHint(false),
      ControlDecl(ControlKind::CheckBox, "chkTodos").Bounds(150, 80, 90, 17).Caption("Todos").Checked(),
      ControlDecl(ControlKind::Image, "imgLogo").Bounds(250, 80, 32, 32).Picture("logo"),
      ControlDecl(ControlKind::Splitter, "splMeio").Aligned(Align::Top).Bounds(0, 0, 0, 3),
      ControlDecl(ControlKind::Gauge, "ggPasso").Bounds(4, 120, 200, 16).Range(1, 10),
      ControlDecl(ControlKind::Animate, "anmEspera").Bounds(210, 120, 32, 32).Visible(false),
      ControlDecl(ControlKind::PageControl, "pgcAbas").Bounds(4, 160, 380, 120),
      ControlDecl(ControlKind::TabSheet, "tshUm").In("pgcAbas").Caption("Um"),
      ControlDecl(ControlKind::TabSheet, "tshDois").In("pgcAbas").Caption("Dois").TabVisible(false),
      ControlDecl(ControlKind::Grid, "dbgItens").In("tshUm").Aligned(Align::Client).ReadOnly()
          .Options(dgTitles | dgRowSelect).Sortable()
          .Columns({ColumnDecl("CDITEM").Width(50).Title("Item").ReadOnly().TextAlign(Alignment::Right)
                        .TitleAlign(Alignment::Center),
                    ColumnDecl("IDTIPO").Hidden().TitleFont("Symbol", clNavy).Button(ColumnButtonStyle::PickList)
                        .Picks({"R", "D"})}),
  };
  // An ampersand in a caption marks the accelerator that the dump reports, so "Sai&r" gives
  // accel=R. Position 1 is mnuGravar, which the shortcut and caption change cases edit.
  d.menu = {
      MenuDecl("mnuArquivo").Caption("&Arquivo"),
      MenuDecl("mnuGravar").Under("mnuArquivo").Caption("&Gravar").ShortCut("Ctrl+G"),
      MenuDecl("mnuSep").Under("mnuArquivo").Caption("-"),
      MenuDecl("mnuSair").Under("mnuArquivo").Caption("Sai&r").Enabled(false).Visible(false).Checked(),
  };
  return d;
}

// Not a plain echo of Sample(): the text holds what the built form ended up with. panTopo is
// declared 0 wide but aligned to the top of a 400 wide form, so it shows 0,0,400,40, and splMeio
// lands under it at 40. Column IDTIPO, declared without width or title, shows 64 and its field
// name; dedValidade shows a mask that Sample() does not set. Lines follow the control tree, so
// dbgItens comes straight after tshUm though it is declared after tshDois.
constexpr const char* kSampleDump =
    "TForm frmAmostra bounds=10,20,400,300 caption=\"Amostra\" style=MDIChild screencenter keypreview\n"
    "TPanel panTopo parent=frmAmostra align=Top bounds=0,0,400,40 caption=\"Topo\" color=clSilver\n"
    "TLabel lblCodigo parent=panTopo bounds=4,4,60,15 caption=\"Código \\\"A\\\"\" fontcolor=clRed wordwrap\n"
    "TEdit edtNome parent=panTopo bounds=70,4,120,21 hint=\"Nome do produto\" showhint notabstop tag=7 "
    "maxlength=30 readonly case=lower\n"
    "TMaskEdit medData parent=panTopo bounds=200,4,80,21 mask=\"00/00;1;_\"\n"
    "TNumberEdit nedQtde parent=frmAmostra bounds=4,50,80,21 decimals=3\n"
    "TDateEditPlus dedValidade parent=frmAmostra bounds=90,50,80,21 disabled mask=\"!99/99/9999;1;_\"\n"
    "TComboBox cbxTipo parent=frmAmostra bounds=180,50,100,21 dropdownlist items=[\"Retirada\",\"Devolvida\"]\n"
    "TButton btnOK parent=frmAmostra bounds=4,80,75,25 caption=\"&OK\" modal=1 default cancel\n"
    "TButtonFlat sbtNovo parent=frmAmostra bounds=90,80,28,28 glyph=\"imgIncluir\"\n"
    "TBtnPesquisa btpProduto parent=frmAmostra bounds=120,80,21,21 hint=\"Pesquisa\"\n"
    "TCheckBox chkTodos parent=frmAmostra bounds=150,80,90,17 caption=\"Todos\" checked\n"
    "TImage imgLogo parent=frmAmostra bounds=250,80,32,32 picture=\"logo\"\n"
    "TSplitter splMeio parent=frmAmostra align=Top bounds=0,40,400,3\n"
    "TGauge ggPasso parent=frmAmostra bounds=4,120,200,16 range=1..10\n"
    "TAnimate anmEspera parent=frmAmostra bounds=210,120,32,32 hidden\n"
    "TPageControl pgcAbas parent=frmAmostra bounds=4,160,380,120 activepage=tshUm\n"
    "TTabSheet tshUm parent=pgcAbas align=Client bounds=0,0,380,120 caption=\"Um\"\n"
    "TNewDBGrid dbgItens parent=tshUm align=Client bounds=0,0,380,120 color=clWindow "
    "options=dgTitles|dgRowSelect readonly sortable\n"
    "TColumn CDITEM parent=dbgItens width=50 title=\"Item\" readonly align=Right titlealign=Center\n"
    "TColumn IDTIPO parent=dbgItens width=64 title=\"IDTIPO\" hidden titlefont=\"Symbol\" titlecolor=clNavy "
    "button=PickList picklist=[\"R\",\"D\"]\n"
    "TTabSheet tshDois parent=pgcAbas align=Client bounds=0,0,380,120 caption=\"Dois\" tabhidden\n"
    "TMenuItem mnuArquivo parent=(menu) caption=\"&Arquivo\" accel=A\n"
    "TMenuItem mnuGravar parent=mnuArquivo caption=\"&Gravar\" accel=G shortcut=Ctrl+G\n"
    "TMenuItem mnuSep parent=mnuArquivo caption=\"-\"\n"
    "TMenuItem mnuSair parent=mnuArquivo caption=\"Sai&r\" accel=R disabled hidden checked\n";

// The form is a member built from app(), so it is constructed after the UiTest base and destroyed
// before it. Its name is part of the expected texts: it is the parent of top-level entries in the
// dump and the prefix of the refusals.
class FormDeclTest : public UiTest {
 protected:
  FormDeclTest() : form(app(), "frmAmostra") {}
  Form form;
};

TEST_F(FormDeclTest, BuildsEveryKindAndDumpsItAsOneCanonicalText) {
  BuildForm(form, Sample());
  EXPECT_EQ(LayoutDump(form), kSampleDump);
  // The controls are the kit's own classes, found by name.
  EXPECT_EQ(form.Get<Edit>("edtNome").MaxLength(), 30);
  // Both sheets count, including tshDois, whose tab is hidden.
  EXPECT_EQ(form.Get<PageControl>("pgcAbas").PageCount(), 2);
  EXPECT_EQ(form.FindMenuItem("mnuGravar")->GetShortCut(), (ShortCut{'G', kCtrl}));
}

TEST_F(FormDeclTest, TheSameDeclarationDumpsTheSameTextEveryTime) {
  BuildForm(form, Sample());
  // The names must match, as the form's name appears in the dump and would make two equal layouts
  // differ.
  Form again(app(), "frmAmostra");
  BuildForm(again, Sample());
  EXPECT_EQ(LayoutDump(again), LayoutDump(form));
  EXPECT_EQ(LayoutDump(form), LayoutDump(form));
}

// Any change of what an operator sees changes the dump.
TEST_F(FormDeclTest, EveryLayoutChangeShowsInTheDump) {
  struct Case {
    const char* what;
    // Receives a fresh Sample() and must alter just one thing in it, to a value other than the
    // sample's; otherwise the dumps would be equal, or a difference would not point at one
    // property.
    std::function<void(FormDecl&)> change;
  };
  // Width turns edtNome's 120 into 121, and parent moves medData from panTopo to the form. A case
  // that writes through bounds-> needs an entry that declares its bounds. The order case swaps two
  // unaligned entries on the form, nedQtde and dedValidade, whose own properties stay the same, so
  // only the sequence of lines can tell.
  const Case cases[] = {
      {"width", [](FormDecl& d) { d.controls[2].bounds->width = 121; }},
      {"caption", [](FormDecl& d) { d.controls[1].caption = "Codigo"; }},
      {"read-only", [](FormDecl& d) { d.controls[2].read_only = false; }},
      {"visibility", [](FormDecl& d) { d.controls[14].visible = true; }},
      {"parent", [](FormDecl& d) { d.controls[3].parent = ""; }},
      {"max length", [](FormDecl& d) { d.controls[2].max_length = 31; }},
      {"hint", [](FormDecl& d) { d.controls[2].hint = "Nome"; }},
      {"enabled", [](FormDecl& d) { d.controls[5].enabled = true; }},
      {"column width", [](FormDecl& d) { d.controls[18].columns[0].width = 51; }},
      {"column title", [](FormDecl& d) { d.controls[18].columns[0].title = "Itens"; }},
      {"column read-only", [](FormDecl& d) { d.controls[18].columns[0].read_only = false; }},
      {"sortable", [](FormDecl& d) { d.controls[18].sortable = false; }},
      {"word wrap", [](FormDecl& d) { d.controls[1].word_wrap = false; }},
      {"menu shortcut", [](FormDecl& d) { d.menu[1].shortcut = "Ctrl+H"; }},
      {"menu caption", [](FormDecl& d) { d.menu[1].caption = "Gra&var"; }},
      {"order", [](FormDecl& d) { std::swap(d.controls[4], d.controls[5]); }},
  };
  BuildForm(form, Sample());
  const std::string unchanged = LayoutDump(form);
  for (const Case& c : cases) {
    // A new declaration per round keeps the changes from adding up, which would let an earlier
    // change hide one that the dump fails to show.
    FormDecl d = Sample();
    c.change(d);
    Form changed(app(), "frmAmostra");
    BuildForm(changed, d);
    EXPECT_NE(LayoutDump(changed), unchanged) << c.what;
  }
}

// A base form's controls are adjusted, not made again, and must be there
// with the declared kind.
TEST_F(FormDeclTest, ExistingEntriesAdjustTheBaseFormsControls) {
  TfrmPadrao screen(app(), "frmTela");
  FormDecl d;
  // Only what an entry states is changed. sbtAjuda gives neither bounds nor caption and keeps
  // 244,3,28,28 and "Ajuda"; dbgPadrao names no parent and stays in tshFolhaDados.
  d.controls = {
      ControlDecl(ControlKind::ButtonFlat, "sbtAjuda").In("panMenu").Existing().Hint("Ajuda da tela").Enabled(false),
      ControlDecl(ControlKind::Grid, "dbgPadrao").Existing().Aligned(Align::Top).Bounds(0, 0, 0, 100)
          .Columns({ColumnDecl("CDITEM").Width(40)}),
  };
  d.menu = {MenuDecl("mnuFechar").Existing().Caption("&Sair").ShortCut("Ctrl+Q")};
  BuildForm(screen, d);
  const std::string dump = LayoutDump(screen);
  // The dump also lists the base form's other controls, so single lines are searched for. The line
  // end inside the text makes sure that nothing follows "disabled" on this one.
  EXPECT_NE(dump.find("TButtonFlat sbtAjuda parent=panMenu bounds=244,3,28,28 caption=\"Ajuda\" "
                      "hint=\"Ajuda da tela\" showhint disabled\n"),
            std::string::npos)
      << dump;
  // Ends in a space instead of a line end, which leaves the grid's further attributes open. Top
  // alignment stretches the declared width of 0 to 1000.
  EXPECT_NE(dump.find("TNewDBGrid dbgPadrao parent=tshFolhaDados align=Top bounds=0,0,1000,100 "),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("TColumn CDITEM parent=dbgPadrao width=40 title=\"CDITEM\"\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("TMenuItem mnuFechar parent=(menu) caption=\"&Sair\" accel=S shortcut=Ctrl+Q\n"),
            std::string::npos)
      << dump;
  // Made once: the base form still has one tool-bar button of that name.
  int count = 0;
  for (Control* c : AllControls(screen)) count += c->Name() == "sbtAjuda";
  EXPECT_EQ(count, 1);
}

TEST_F(FormDeclTest, ADeclarationThatCannotBeBuiltIsRefusedNamingTheEntry) {
  struct Case {
    const char* what;
    std::vector<ControlDecl> controls;
    // The whole text is compared: form name, entry name as that entry spells it, then the reason.
    // Changing a word in the builder's messages breaks the match.
    std::string error;
  };
  // Names are compared without regard to case, so PANX repeats panX and column a repeats A, and
  // the message quotes the later spelling. Controls and menu entries share one set of names, hence
  // the refusal of a panel called mnuVelho. Several cases lean on the base form made in the loop:
  // lblBase sits in panBase, so an entry that places it in pgcBase names an existing control with
  // the wrong parent.
  const Case cases[] = {
      {"twice", {ControlDecl(ControlKind::Panel, "panX"), ControlDecl(ControlKind::Label, "PANX")},
       "frmAmostra.PANX: declared twice"},
      {"held by the form", {ControlDecl(ControlKind::Panel, "panBase")},
       "frmAmostra.panBase: the form already holds a component of this name"},
      {"held by the menu", {ControlDecl(ControlKind::Panel, "mnuVelho")},
       "frmAmostra.mnuVelho: the form already holds a component of this name"},
      {"no name", {ControlDecl(ControlKind::Panel, "")}, "frmAmostra.(unnamed): every entry needs a name"},
      {"missing parent", {ControlDecl(ControlKind::Label, "lblX").In("panNada")},
       "frmAmostra.lblX: parent \"panNada\" does not exist"},
      {"parent holds nothing", {ControlDecl(ControlKind::Label, "lblX").In("lblBase")},
       "frmAmostra.lblX: parent \"lblBase\" is a TLabel, which holds no controls"},
      {"sheet outside pages", {ControlDecl(ControlKind::TabSheet, "tshX").In("panBase")},
       "frmAmostra.tshX: a tab sheet's parent must be a page control"},
      {"existing missing", {ControlDecl(ControlKind::Panel, "panOutro").Existing()},
       "frmAmostra.panOutro: declared as existing, but the form holds no such control"},
      {"existing of another kind", {ControlDecl(ControlKind::Edit, "lblBase").Existing()},
       "frmAmostra.lblBase: declared as an existing Edit, but it is a TLabel"},
      {"existing elsewhere", {ControlDecl(ControlKind::Label, "lblBase").In("pgcBase").Existing()},
       "frmAmostra.lblBase: declared inside \"pgcBase\", but its parent is \"panBase\""},
      {"max length on a label", {ControlDecl(ControlKind::Label, "lblX").MaxLength(3)},
       "frmAmostra.lblX: max_length does not apply to a TLabel"},
      {"caption on an edit", {ControlDecl(ControlKind::Edit, "edtX").Caption("Nome")},
       "frmAmostra.edtX: caption does not apply to a TEdit (editors hold text)"},
      {"mask on a plain edit", {ControlDecl(ControlKind::Edit, "edtX").Mask("000")},
       "frmAmostra.edtX: mask does not apply to a TEdit"},
      {"columns on a panel", {ControlDecl(ControlKind::Panel, "panX").Columns({ColumnDecl("A")})},
       "frmAmostra.panX: columns does not apply to a TPanel"},
      {"column twice", {ControlDecl(ControlKind::Grid, "dbgX").Columns({ColumnDecl("A"), ColumnDecl("a")})},
       "frmAmostra.dbgX: column \"a\" declared twice"},
      {"tab stop on a label", {ControlDecl(ControlKind::Label, "lblX").TabStop(false)},
       "frmAmostra.lblX: tab_stop does not apply to a TLabel"},
      {"sortable on an edit", {ControlDecl(ControlKind::Edit, "edtX").Sortable()},
       "frmAmostra.edtX: sortable does not apply to a TEdit"},
      {"word wrap on a panel", {ControlDecl(ControlKind::Panel, "panX").WordWrap()},
       "frmAmostra.panX: word_wrap does not apply to a TPanel"},
  };
  for (const Case& c : cases) {
    // What a base form made before the declaration is built.
    Form f(app(), "frmAmostra");
    // The label is made on the panel that Make returns, so its parent is panBase, the one the
    // "existing elsewhere" message names.
    f.Make<Panel>("panBase").Make<Label>("lblBase");
    f.Make<PageControl>("pgcBase");
    f.Menu().Add("mnuVelho", "Velho");
    FormDecl d;
    d.controls = c.controls;
    try {
      // Must throw; the next line is reached only when a bad declaration was accepted. An
      // exception of another type is not caught here and fails the test as well.
      BuildForm(f, d);
      ADD_FAILURE() << c.what << ": built";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.error) << c.what;
    }
  }
}

TEST_F(FormDeclTest, MenuEntriesThatCannotBeBuiltAreRefused) {
  struct Case {
    MenuDecl menu;
    std::string error;
  };
  // Four refusals: an unknown parent, a shortcut whose last part is no key, an existing entry that
  // is not there, and one that is there under another parent. In the last case both names exist
  // and just the link between them is wrong.
  const Case cases[] = {
      {MenuDecl("mnuX").Under("mnuNada").Caption("X"),
       "frmAmostra.mnuX: parent menu entry \"mnuNada\" does not exist"},
      {MenuDecl("mnuX").Caption("X").ShortCut("Ctrl+Nada"), "frmAmostra.mnuX: shortcut \"Ctrl+Nada\" names no key"},
      {MenuDecl("mnuX").Existing(),
       "frmAmostra.mnuX: declared as an existing menu entry, but the form holds none of this name"},
      {MenuDecl("mnuFilho").Under("mnuBase").Existing(),
       "frmAmostra.mnuFilho: declared under \"mnuBase\", but it is under \"mnuOutro\""},
  };
  for (const Case& c : cases) {
    Form f(app(), "frmAmostra");
    f.Menu().Add("mnuBase", "Base");
    // Add returns the new entry, so mnuFilho goes under mnuOutro, while mnuBase stays a top-level
    // entry without children for the mismatch case.
    f.Menu().Add("mnuOutro", "Outro").Add("mnuFilho", "Filho");
    FormDecl d;
    d.menu = {c.menu};
    try {
      BuildForm(f, d);
      ADD_FAILURE() << c.error << ": built";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

// ---- binding by name

class BindTest : public FormDeclTest {
 protected:
  // Runs after FormDeclTest has made the form, so a test on this fixture starts with Sample()
  // built. Showing it lets the simulated clicks and menu choices act on a visible form.
  BindTest() {
    BuildForm(form, Sample());
    form.Show();
  }
};

TEST_F(BindTest, HandlersBoundByNameRunOnTheOperatorsInput) {
  std::string log;
  // A lambda's parameters must match its event, as a mismatch is refused. The form itself is
  // addressed by its own name, like a component. The dbgItens handler only shows that the Column&
  // signature binds; no cell is clicked here, so the log below has no cell entry.
  Bind(form, {
                 {"btnOK", "OnClick", [&] { log += "ok;"; }},
                 {"edtNome", "OnKeyDown", [&](Key& key, ShiftState) { log += "key" + std::to_string(key) + ";"; }},
                 {"btpProduto", "OnBeforePesq", [&](bool& cancel) {
                    log += "pesq;";
                    cancel = true;
                  }},
                 {"mnuGravar", "OnClick", [&] { log += "gravar;"; }},
                 {"frmAmostra", "OnCloseQuery", [&](bool&) { log += "query;"; }},
                 {"dbgItens", "OnCellClick", [&](Column& c) { log += "cell " + c.FieldName() + ";"; }},
             });
  ASSERT_TRUE(app().Click(form.Get<Button>("btnOK")));
  ASSERT_TRUE(app().ChooseMenu(*form.FindMenuItem("mnuGravar")));
  form.Get<TBtnPesquisa>("btpProduto").Click();
  // KeyDown and OnCloseQuery are called directly instead of through app(). k and can_close are
  // variables because the events take them by reference. vk::F9 has the value 120, hence key120 in
  // the log.
  Key k = vk::F9;
  form.Get<Edit>("edtNome").KeyDown(k, kNoShift);
  bool can_close = true;
  form.OnCloseQuery(can_close);
  EXPECT_EQ(log, "ok;gravar;pesq;key120;query;");
}

TEST_F(BindTest, AWrongNameOrSignatureIsRefusedNeverIgnored) {
  struct Case {
    const char* component;
    const char* event;
    EventHandler handler;
    // Empty means the binding must succeed; any other text must equal the refusal word for word.
    std::string error;
  };
  // The order counts: the first case binds btnOK's OnClick through the spelling btnOk, and the
  // later btnOK case is refused because that handler is in place. An unknown event is answered
  // with the list of events the component does have, so adding an event to buttons or labels
  // changes these texts.
  const Case cases[] = {
      {"btnOk", "OnClick", [] {}, ""},  // names are case-insensitive: binds
      {"btnOKK", "OnClick", [] {}, "frmAmostra.btnOKK.OnClick: the form holds no component \"btnOKK\""},
      {"btnOK", "OnClik", [] {},
       "frmAmostra.btnOK.OnClik: a TButton has no event \"OnClik\" (it has OnClick, OnDblClick, OnEnter, OnExit, "
       "OnKeyDown, OnKeyPress)"},
      {"lblCodigo", "OnExit", [] {},
       "frmAmostra.lblCodigo.OnExit: a TLabel has no event \"OnExit\" (it has OnClick, OnDblClick)"},
      {"edtNome", "OnKeyDown", [] {},
       "frmAmostra.edtNome.OnKeyDown: the event takes (Key&, ShiftState), the handler ()"},
      {"btpProduto", "OnBeforePesq", [](char32_t&) {},
       "frmAmostra.btpProduto.OnBeforePesq: the event takes (bool&), the handler (char32_t&)"},
      {"btnOK", "OnClick", [] {}, "frmAmostra.btnOK.OnClick: the event has a handler already"},
      {"mnuGravar", "OnClick", std::function<void()>(), "frmAmostra.mnuGravar.OnClick: the handler is empty"},
  };
  for (const Case& c : cases) {
    try {
      Bind(form, c.component, c.event, c.handler);
      // Reached when Bind accepted the handler, which is right only for the case without an error
      // text.
      EXPECT_EQ(c.error, "") << c.component << "." << c.event << " bound";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

TEST_F(BindTest, EachComponentOffersItsOwnEvents) {
  // Takes the base Component, so controls, menu items, timers and the form itself go through one
  // call. A space follows each name, the last one too.
  auto names = [](Component& c) {
    std::string s;
    for (const std::string& n : EventNames(c)) s += n + " ";
    return s;
  };
  // The grid, the combo box and the page control list the same six events first and then their
  // own; the form puts its lifecycle events before those six. The strings check this order as well
  // as the names.
  EXPECT_EQ(names(form.Get<TNewDBGrid>("dbgItens")),
            "OnClick OnDblClick OnEnter OnExit OnKeyDown OnKeyPress OnColEnter OnColExit OnCellClick OnTitleClick "
            "OnEditButtonClick OnDrawColumnCell ");
  EXPECT_EQ(names(form.Get<ComboBox>("cbxTipo")), "OnClick OnDblClick OnEnter OnExit OnKeyDown OnKeyPress OnChange OnSelect ");
  EXPECT_EQ(names(form.Get<PageControl>("pgcAbas")),
            "OnClick OnDblClick OnEnter OnExit OnKeyDown OnKeyPress OnChanging OnChange ");
  EXPECT_EQ(names(*form.FindMenuItem("mnuSair")), "OnClick ");
  EXPECT_EQ(names(form.MakeTimer("tmrRelogio")), "OnTimer ");
  EXPECT_EQ(names(form),
            "OnCreate OnShow OnActivate OnDeactivate OnCloseQuery OnClose OnClick OnDblClick OnEnter OnExit OnKeyDown "
            "OnKeyPress ");
}

}  // namespace
}  // namespace kit::testing
