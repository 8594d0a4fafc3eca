// TfrmInfoLote: the orders that already use a lot, over the rows the server
// answered; the footer names the lot of the row under the cursor.
#include "kit/routines/showavi.h"
#include "kit/ui/application.h"
#include "kit/ui/colors.h"
#include "kit/ui/decl/form_builder.h"
#include "kit/ui/decl/form_decl.h"
#include "retman/contracts/remote_module.h"
#include "retman/model/build.h"
#include "retman/model/field_text.h"
#include "retman/model/layout.h"
#include "retman/tools/lot_info.h"
#include "retman/tools/release_forms.h"

namespace retman::tools {

namespace {

using kit::ControlDecl;
using kit::ControlKind;

// Lays out the window. The grid's column names must be fields of the InfoLote dataset made in
// FormCreate. lblNrLote has no caption here because the dataset's events and Carrega fill it.
kit::FormDecl Declaration() {
  kit::FormDecl d;
  d.caption = "Informações do Lote";
  d.bounds = kit::Rect{0, 0, 420, 290};
  d.position = kit::FormPosition::ScreenCenter;
  d.controls = {
      ControlDecl(ControlKind::Label, "lblTitulo").Bounds(8, 10, 396, 15)
          .Caption("O lote está sendo utilizado nas seguintes OPs"),
      ControlDecl(ControlKind::Grid, "dbgInfoLote").Bounds(8, 30, 396, 180).ReadOnly()
          .Columns({kit::ColumnDecl("NROP").Width(100), kit::ColumnDecl("QTPRERETPROD").Width(130),
                    kit::ColumnDecl("QTESTDISP").Width(130)}),
      ControlDecl(ControlKind::Label, "lblLote").Bounds(8, 220, 30, 15).Caption("Lote"),
      ControlDecl(ControlKind::Label, "lblNrLote").Bounds(42, 220, 200, 15).FontColor(kit::clRed),
      ControlDecl(ControlKind::ButtonFlat, "sbtConfirm").In("panBotoes").Existing().Bounds(236, 5, 84, 28),
      ControlDecl(ControlKind::ButtonFlat, "sbtCancel").In("panBotoes").Existing().Bounds(326, 5, 84, 28),
  };
  return d;
}

}  // namespace

TfrmInfoLote::TfrmInfoLote(kit::Application& app, InfoLoteUnit& unit)
    : kit::TfrmRotiGeral(app, "frmInfoLote", "TfrmInfoLote"), unit_(unit) {}

TfrmInfoLote::~TfrmInfoLote() {
  // The grid belongs to the base form and outlives this class's members.
  if (dbgInfoLote) dbgInfoLote->SetDataSource(nullptr);
}

// The order matters: the controls are built before Get looks them up, and lblNrLote is set before
// the dataset receives handlers that write to it.
void TfrmInfoLote::FormCreate() {
  kit::TfrmRotiGeral::FormCreate();
  kit::BuildForm(*this, Declaration());
  lblTitulo = &Get<kit::Label>("lblTitulo");
  dbgInfoLote = &Get<kit::TNewDBGrid>("dbgInfoLote");
  lblLote = &Get<kit::Label>("lblLote");
  lblNrLote = &Get<kit::Label>("lblNrLote");
  cdsInfoLote = model::MakeDataSet(model::InfoLote());
  // Moving the grid's cursor moves the dataset, and this handler then puts that row's lot in the
  // footer.
  cdsInfoLote->AfterScroll = [this](kit::ClientDataSet& ds) { lblNrLote->SetCaption(FieldText(ds, "NRLOTEESTQ")); };
  // Without this the footer would still name the last lot after the rows are gone.
  cdsInfoLote->AfterClose = [this](kit::ClientDataSet&) { lblNrLote->SetCaption(""); };
  dtsInfoLote.SetDataSet(cdsInfoLote.get());
  dbgInfoLote->SetDataSource(&dtsInfoLote);
}

// Needs FormCreate to have run, since it uses the dataset and the label made there. An exception
// from loading passes to CriaInfoLote, which discards the form.
void TfrmInfoLote::Carrega(const kit::Variant& packet) {
  contracts::LoadPacket(*cdsInfoLote, packet, "CriaInfoLote");
  cdsInfoLote->First();
  // Sets the footer directly, so the first row's lot shows without depending on a scroll event.
  lblNrLote->SetCaption(FieldText(*cdsInfoLote, "NRLOTEESTQ"));
}

void TfrmInfoLote::FormClose(kit::CloseAction& action) {
  kit::TfrmRotiGeral::FormClose(action);
  // A refused close leaves the window in use, so its grid and the unit's pointer stay as they are.
  if (action == kit::CloseAction::None) return;
  dbgInfoLote->SetDataSource(nullptr);
  // Clearing the flag and the pointer makes the next CriaInfoLote create a new form instead of
  // reusing this one.
  unit_.boCriado = false;
  unit_.frm = nullptr;
}

// Creates the form if the unit holds none, loads the packet and only then shows the window, so a
// failed load is raised to the caller before anything appears.
void CriaInfoLote(ScreenContext& ctx, const kit::Variant& packet) {
  kit::Application& app = ctx.form.App();
  auto& unit = app.PackageState<InfoLoteUnit>();
  {
    kit::CursorGuard hourglass(app, kit::Cursor::HourGlass);
    if (!unit.boCriado || !unit.frm) {
      unit.frm = &app.CreateForm<TfrmInfoLote>(unit);
      unit.boCriado = true;
    }
  }
  app.SetCursor(kit::Cursor::Default);
  unit.frm->SetWindowState(kit::WindowState::Normal);
  try {
    unit.frm->Carrega(packet);
  } catch (...) {
    // A packet that cannot be shown leaves no window behind.
    unit.frm->Release();
    // The unit is reset by hand so that the next call cannot pick up the released form.
    unit = InfoLoteUnit{};
    throw;
  }
  // Ends the wait animation before ShowModal, which does not return until the window closes.
  kit::Showavi::DeactiveShowAvi();
  unit.frm->ShowModal();
}

}  // namespace retman::tools
