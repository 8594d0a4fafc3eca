/*
 * Builds the window shared by record maintenance screens and runs its commands against whichever
 * dataset the data source holds. A click on a record button or its menu item reaches one virtual
 * handler, which checks the dataset, asks first where data would be lost, acts and recomputes the
 * commands. A state change of the data source leads to the same recomputation. That writes to menu
 * items alone; observers carry the result to the buttons.
 */
#include "kit/forms/frm_padrao.h"

#include "kit/data/abort.h"
#include "kit/routines/messages_ui.h"
#include "kit/routines/pesquisa.h"
#include "kit/ui/application.h"

namespace kit {

// Does nothing without a source, a dataset or an active dataset, so a press before the data is
// open is harmless.
void TDBNavigator::BtnClick(Btn b) {
  ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
  if (!ds || !ds->Active()) return;
  switch (b) {
    case Btn::First: ds->First(); break;
    case Btn::Prior: ds->Prior(); break;
    case Btn::Next: ds->Next(); break;
    case Btn::Last: ds->Last(); break;
  }
}

// Keeps a record button's Enabled equal to its menu item's.
class TfrmPadrao::Mirror : public ComponentObserver {
 public:
  // Enabled is copied once here because the observer hears only of later changes; an item disabled
  // beforehand gives a button that starts disabled.
  Mirror(MenuItem& item, Control& button) : item_(&item), button_(&button) {
    item.AddObserver(this);
    button.SetEnabled(item.Enabled());
  }
  ~Mirror() override {
    if (item_) item_->RemoveObserver(this);
  }
  void ComponentChanged(Component& source, Property what) override {
    if (&source == item_ && what == Property::Enabled && button_) button_->SetEnabled(item_->Enabled());
  }
  // Forgetting the destroyed item keeps the destructor from calling RemoveObserver on a dead
  // object.
  void ComponentDestroyed(Component& source) override {
    if (&source == item_) item_ = nullptr;
  }

 private:
  MenuItem* item_;
  Control* button_;
};

TfrmPadrao::TfrmPadrao(Application& app, std::string name, std::string class_name)
    : Form(app, std::move(name), std::move(class_name)) {
  SetBounds(0, 0, 1000, 680);
  // The text before the bar is the key passed to ShowMsg, so "Canc" and "Excl" must match the
  // calls below.
  msg_padroes_.SetMessages({
      "Canc|Cancela as alterações efetuadas?",
      "Excl|Confirma a exclusão do registro?",
      "Sair|Deseja sair da tela?",
      "NaoEncontrado|Registro não encontrado.",
  });

  auto& bar = Make<Panel>("panMenu");
  bar.SetHeight(34);
  bar.SetAlign(Align::Top);
  auto& maintenance = Menu().Add("mnuManutencao", "&Manutenção");
  int x = 4;
  // Places a 28-wide button and moves x on by 30, leaving a gap of 2. The seven table entries land
  // at 4, 34 and so on to 184, then print at 214, help at 244 and close at 274, so call order is
  // screen order.
  auto button = [&](const char* name, const std::string& caption, const std::string& hint) -> TButtonFlat& {
    auto& b = bar.Make<TButtonFlat>(name);
    b.SetCaption(caption);
    b.SetHint(hint);
    b.SetShowHint(true);
    b.SetBounds(x, 3, 28, 28);
    x += 30;
    return b;
  };
  struct Entry {
    const char* button;
    const char* menu;
    const char* caption;
    const char* hint;
    void (TfrmPadrao::*handler)();
  };
  const Entry entries[] = {
      {"sbtIncluir", "mnuIncluir", "&Incluir", "Incluir", &TfrmPadrao::sbtIncluirClick},
      {"sbtAlterar", "mnuAlterar", "&Alterar", "Alterar", &TfrmPadrao::sbtAlterarClick},
      {"sbtExcluir", "mnuExcluir", "E&xcluir", "Excluir", &TfrmPadrao::sbtExcluirClick},
      {"sbtProcurar", "mnuProcurar", "&Procurar", "Procurar", &TfrmPadrao::sbtProcurarClick},
      {"sbtVerificar", "mnuVerificar", "&Verificar", "Verificar", &TfrmPadrao::sbtVerificarClick},
      {"sbtCancelar", "mnuCancelar", "&Cancelar", "Cancelar", &TfrmPadrao::sbtCancelarClick},
      {"sbtConfirmar", "mnuConfirmar", "C&onfirmar", "Confirmar", &TfrmPadrao::sbtConfirmarClick},
  };
  for (const Entry& e : entries) {
    TButtonFlat& b = button(e.button, e.caption, e.hint);
    MenuItem& m = maintenance.Add(e.menu, e.caption);
    // The pointer is copied because the lambdas outlive the local table. A call through a pointer
    // to a virtual member still dispatches virtually, so a screen's override runs.
    auto handler = e.handler;
    b.OnClick = [this, handler] { (this->*handler)(); };
    m.OnClick = [this, handler] { (this->*handler)(); };
    m.SetEnabled(false);
    mirrors_.push_back(std::make_unique<Mirror>(m, b));
  }
  maintenance.Add("mnuSep1", "-");
  MenuItem& listing = maintenance.Add("mnuListagem", "&Listagem");
  MenuItem& printer = maintenance.Add("mnuImpressora", "Im&pressora");
  listing.SetEnabled(false);
  printer.SetEnabled(false);
  TButtonFlat& print = button("sbtImprimir", "Imprimir", "Imprimir");
  listing.OnClick = [this] { sbtImprimirClick(); };
  print.OnClick = [this] { sbtImprimirClick(); };
  mirrors_.push_back(std::make_unique<Mirror>(listing, print));
  printer.OnClick = [this] { sbtImprimirClick(); };
  TButtonFlat& help = button("sbtAjuda", "Ajuda", "Ajuda");
  help.OnClick = [this] { sbtAjudaClick(); };
  TButtonFlat& close = button("sbtFechar", "Fechar", "Fechar");
  close.OnClick = [this] { sbtFecharClick(); };
  Menu().Add("mnuFechar", "&Fechar").OnClick = [this] { sbtFecharClick(); };

  auto& pages = Make<PageControl>("pgcPadrao");
  pages.SetAlign(Align::Client);
  TabSheet& data = pages.AddPage("tshFolhaDados", "Dados");
  auto& nav = data.Make<TDBNavigator>("dbnPadrao");
  nav.SetHeight(25);
  nav.SetAlign(Align::Bottom);
  nav.SetDataSource(&dts_padrao_);
  auto& grid = data.Make<TNewDBGrid>("dbgPadrao");
  grid.SetAlign(Align::Client);
  grid.SetDataSource(&dts_padrao_);
  grid.OnKeyDown = [this](Key& key, ShiftState shift) { dbgPadraoKeyDown(key, shift); };
  grid.OnKeyPress = [this](char32_t& ch) { dbgPadraoKeyPress(ch); };

  dts_padrao_.OnStateChange = [this](DataSource&) { dtsPadraoStateChange(); };
}

TfrmPadrao::~TfrmPadrao() {
  // The handler captures this, so it is removed first: a state change during teardown must not
  // reach a partly destroyed form.
  dts_padrao_.OnStateChange = nullptr;
  mirrors_.clear();
}

void TfrmPadrao::FormCreate() {
  Form::FormCreate();
  UpdateRecordButtons();
}

// Pending edits need the operator's consent: any answer but yes sets None, which keeps both window
// and edits, while yes cancels the edits. Hide and Minimize then become Free; a None from the base
// stays None.
void TfrmPadrao::FormClose(CloseAction& action) {
  Form::FormClose(action);
  ClientDataSet* ds = PadraoDataSet();
  if (ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert)) {
    if (ShowMsg(msg_padroes_, "Canc", MsgDlgType::Confirmation, mbYesNo) != mrYes) {
      action = CloseAction::None;
      return;
    }
    ds->Cancel();
  }
  if (action == CloseAction::Hide || action == CloseAction::Minimize) action = CloseAction::Free;
}

// With no dataset the state counts as Inactive and every command goes off. An empty dataset in
// Browse leaves only mnuIncluir and mnuVerificar on; with rows, all but mnuCancelar and
// mnuConfirmar are on; in Edit or Insert only those two are.
void TfrmPadrao::UpdateRecordButtons() {
  ClientDataSet* ds = PadraoDataSet();
  DataSetState st = ds ? ds->State() : DataSetState::Inactive;
  bool browse = st == DataSetState::Browse;
  bool editing = st == DataSetState::Edit || st == DataSetState::Insert;
  bool rows = ds && ds->Active() && !ds->IsEmpty();
  auto set = [this](const char* name, bool on) {
    if (MenuItem* m = FindMenuItem(name)) m->SetEnabled(on);
  };
  set("mnuIncluir", browse);
  set("mnuAlterar", browse && rows);
  set("mnuExcluir", browse && rows);
  set("mnuProcurar", browse && rows);
  set("mnuVerificar", browse);
  set("mnuCancelar", editing);
  set("mnuConfirmar", editing);
  set("mnuListagem", browse && rows);
  set("mnuImpressora", browse && rows);
}

// Ignores the dataset's state, so the setting lasts only until the next UpdateRecordButtons.
void TfrmPadrao::EnableRecordButtons(bool enabled) {
  for (const char* name : {"mnuIncluir", "mnuAlterar", "mnuExcluir", "mnuProcurar", "mnuVerificar", "mnuCancelar",
                           "mnuConfirmar", "mnuListagem", "mnuImpressora"})
    if (MenuItem* m = FindMenuItem(name)) m->SetEnabled(enabled);
}

void TfrmPadrao::dtsPadraoStateChange() { UpdateRecordButtons(); }

namespace {
// The grid takes the focus for the record being typed, when it can.
void FocusGrid(Form& f) {
  if (auto* g = f.FindControl<TNewDBGrid>("dbgPadrao"); g && g->CanFocus()) f.FocusControl(g);
}
}  // namespace

void TfrmPadrao::sbtIncluirClick() {
  ClientDataSet* ds = PadraoDataSet();
  if (!ds || !ds->Active()) return;
  FocusGrid(*this);
  ds->Append();
  UpdateRecordButtons();
}

void TfrmPadrao::sbtAlterarClick() {
  ClientDataSet* ds = PadraoDataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) return;
  FocusGrid(*this);
  ds->Edit();
  UpdateRecordButtons();
}

void TfrmPadrao::sbtConfirmarClick() {
  ClientDataSet* ds = PadraoDataSet();
  if (!ds) return;
  // UpdateData comes before the state is read, so the test below sees the state it leaves. Outside
  // Edit and Insert nothing is posted.
  Get<TNewDBGrid>("dbgPadrao").UpdateData();
  if (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert) ds->Post();
  UpdateRecordButtons();
}

void TfrmPadrao::sbtCancelarClick() {
  ClientDataSet* ds = PadraoDataSet();
  if (!ds || (ds->State() != DataSetState::Edit && ds->State() != DataSetState::Insert)) return;
  if (ShowMsg(msg_padroes_, "Canc", MsgDlgType::Confirmation, mbYesNo) != mrYes) return;
  ds->Cancel();
  UpdateRecordButtons();
}

void TfrmPadrao::sbtExcluirClick() {
  ClientDataSet* ds = PadraoDataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) return;
  if (ShowMsg(msg_padroes_, "Excl", MsgDlgType::Confirmation, mbYesNo) != mrYes) return;
  ds->Delete();
  // Deleting the last row leaves nothing to alter, delete or search, so the commands that need
  // rows must be recomputed here.
  UpdateRecordButtons();
}

void TfrmPadrao::sbtProcurarClick() {
  ClientDataSet* ds = PadraoDataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) return;
  Procurar::Procura(*ds);
}

void TfrmPadrao::sbtVerificarClick() {
  if (ClientDataSet* ds = PadraoDataSet(); ds && ds->Active()) ds->Refresh();
  // A refresh can bring or remove rows even if the state ends up the same, so the commands are
  // recomputed.
  UpdateRecordButtons();
}

// Zeroing the key swallows the press even when the menu item is disabled, so the grid does not act
// in the command's place. Delete without Ctrl is left untouched.
void TfrmPadrao::dbgPadraoKeyDown(Key& key, ShiftState shift) {
  // The grid's own keyboard insert and delete go through the commands, so
  // they obey the same enabled state and confirmation.
  if (key == vk::Insert && shift.None()) {
    key = 0;
    if (MenuItem* m = FindMenuItem("mnuIncluir"); m && m->Enabled()) sbtIncluirClick();
  } else if (key == vk::Delete && shift.ctrl) {
    key = 0;
    if (MenuItem* m = FindMenuItem("mnuExcluir"); m && m->Enabled()) sbtExcluirClick();
  }
}

void TfrmPadrao::dbgPadraoKeyPress(char32_t& ch) {
  if (ch == U'\t' || ch == U'\r') return;
  auto& grid = Get<TNewDBGrid>("dbgPadrao");
  Field* f = grid.SelectedField();
  ClientDataSet* ds = PadraoDataSet();
  // Zero discards the character. The test is for any state but Insert, so a tagged column refuses
  // typing in Edit as well as in Browse.
  if (f && f->Tag() == 1 && ds && ds->State() != DataSetState::Insert) ch = 0;
}

}  // namespace kit
