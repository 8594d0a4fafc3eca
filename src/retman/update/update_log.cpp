// TfrmLogAtuEst: the items a stock update refused, one line each, as the
// server wrote them into the screen's cdsLogErro.
#include "kit/ui/application.h"
#include "kit/ui/decl/form_builder.h"
#include "kit/ui/decl/form_decl.h"
#include "retman/model/build.h"
#include "retman/update/update_forms.h"
#include "retman/update/update_results.h"

namespace retman::update {

namespace {

using kit::ControlDecl;
using kit::ControlKind;

// Wider than the screen's log: the window shows whatever the server wrote.
const model::DataSetLayout& Erro() {
  static const model::DataSetLayout layout{"cdsErro", {{.name = "DSERRO", .size = 200}}, ""};
  return layout;
}

kit::FormDecl Declaration() {
  kit::FormDecl d;
  d.caption = "Inconsistências na Atualização do Estoque";
  d.bounds = kit::Rect{0, 0, 720, 330};
  d.position = kit::FormPosition::ScreenCenter;
  d.controls = {
      ControlDecl(ControlKind::Grid, "dbGeral").Bounds(8, 8, 704, 276).ReadOnly()
          .Options(kit::dgTitles | kit::dgIndicator | kit::dgColLines | kit::dgRowLines | kit::dgRowSelect |
                   kit::dgAlwaysShowSelection)
          .Columns({kit::ColumnDecl("DSERRO").Width(680).Title("")}),
      ControlDecl(ControlKind::Label, "lblCodigoTela").In("panBotoes").Bounds(8, 12, 80, 15).Caption("ZUL47301"),
      // One way out: the log is read, not answered.
      ControlDecl(ControlKind::ButtonFlat, "sbtConfirm").In("panBotoes").Existing().Bounds(628, 5, 84, 28),
      ControlDecl(ControlKind::ButtonFlat, "sbtCancel").In("panBotoes").Existing().Visible(false),
  };
  return d;
}

}  // namespace

TfrmLogAtuEst::TfrmLogAtuEst(kit::Application& app) : kit::TfrmRotiGeral(app, "frmLogAtuEst", "TfrmLogAtuEst") {}

TfrmLogAtuEst::~TfrmLogAtuEst() {
  // The grid belongs to the base form and outlives this class's members.
  if (dbGeral) dbGeral->SetDataSource(nullptr);
}

void TfrmLogAtuEst::FormCreate() {
  kit::TfrmRotiGeral::FormCreate();
  kit::BuildForm(*this, Declaration());
  dbGeral = &Get<kit::TNewDBGrid>("dbGeral");
  lblCodigoTela = &Get<kit::Label>("lblCodigoTela");
  cdsErro = model::MakeDataSet(Erro());
  cdsErro->CreateDataSet();
  RegisterDataSet(*cdsErro);
  dtsErro.SetDataSet(cdsErro.get());
  dbGeral->SetDataSource(&dtsErro);
}

void TfrmLogAtuEst::FormActivate() {
  kit::TfrmRotiGeral::FormActivate();
  Invalidate();
}

void TfrmLogAtuEst::Carrega(const kit::ClientDataSet& log) {
  if (log.Active()) {
    cdsErro->SetData(log.Data());
  } else {
    cdsErro->EmptyDataSet();
  }
  cdsErro->First();
}

void CriaLogAtuEst(ScreenContext& ctx, const std::string& caption) {
  kit::Application& app = ctx.form.App();
  TfrmLogAtuEst* frm = nullptr;
  {
    kit::CursorGuard hourglass(app, kit::Cursor::HourGlass);
    frm = &app.CreateForm<TfrmLogAtuEst>();
    if (!caption.empty()) frm->SetCaption(caption);
    try {
      frm->Carrega(*ctx.cdsLogErro);
    } catch (...) {
      frm->Release();
      throw;
    }
  }
  frm->ShowModal();
}

}  // namespace retman::update
