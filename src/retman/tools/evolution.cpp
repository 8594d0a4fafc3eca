#include "retman/tools/evolution.h"

#include "kit/host/host.h"
#include "kit/ui/application.h"
#include "kit/ui/controls.h"
#include "kit/ui/decl/bindings.h"
#include "kit/ui/edit.h"
#include "kit/ui/edit_mask.h"
#include "kit/ui/menu.h"
#include "retman/contracts/kit_contract.h"
#include "retman/model/build.h"
#include "retman/model/codes.h"
#include "retman/model/field_text.h"
#include "retman/model/layout.h"

namespace retman::tools {

namespace {

// The product code as the host's product-code mask shows it.
std::string MaskedCode(const std::string& code) {
  const kit::EditMask mask(contracts::DBPict(0));
  return mask.Empty() ? code : mask.EditText(mask.FromText(code));
}

// The progress panel over the middle of the screen while the walk runs;
// hidden, and the screen given a chance to repaint, on every path out.
class ProgressPanel {
 public:
  explicit ProgressPanel(ScreenContext& ctx)
      : ctx_(ctx),
        panel_(ctx.form.Get<kit::Panel>("panProgresso")),
        gauge_(ctx.form.Get<kit::Gauge>("ggProgresso")),
        line_(ctx.form.Get<kit::Label>("lblProgresso")) {}
  ~ProgressPanel() {
    if (!shown_) return;
    panel_.SetVisible(false);
    ctx_.form.App().ProcessMessages();
  }
  ProgressPanel(const ProgressPanel&) = delete;
  ProgressPanel& operator=(const ProgressPanel&) = delete;

  void Start(int items) {
    if (!shown_) {
      panel_.SetLeft((ctx_.form.Width() - panel_.Width()) / 2);
      panel_.SetTop((ctx_.form.Height() - panel_.Height()) / 2);
      // The product line spans the panel, whatever the product's name.
      line_.SetWidth(panel_.Width() - 2 * line_.Left());
    }
    panel_.SetVisible(true);
    shown_ = true;
    ctx_.form.App().ProcessMessages();
    gauge_.SetRange(0, items);
    gauge_.SetProgress(0);
  }
  void Step(const std::string& line) {
    ctx_.form.App().ProcessMessages();
    gauge_.AddProgress(1);
    line_.SetCaption(line);
    ctx_.form.App().ProcessMessages();
  }

 private:
  ScreenContext& ctx_;
  kit::Panel& panel_;
  kit::Gauge& gauge_;
  kit::Label& line_;
  bool shown_ = false;
};

// Why a run brought nothing forward, told so that an enabled command never
// ends without a word.
constexpr const char* kOffline = "A filial não atualiza o estoque on-line: nenhum item foi evoluído.";
constexpr const char* kNothingWaiting = "Nenhum item desta OP aguardava a evolução do estoque.";

// Evolves the launch items of the current planned input; answers how many
// of them were still waiting.
int EvolveInput(ScreenContext& ctx, kit::ClientDataSet& items, ProgressPanel& progress) {
  const kit::ClientDataSet& input = *ctx.cdsInsuPrev;
  const std::string filial = FieldText(input, "CDFILIAL");
  const std::string launch = FieldText(input, "NRLANCESTQ");
  ctx.RetMan().GetItLanctoEst(items, filial, launch, ctx.operador);

  progress.Start(items.RecordCount());
  const double input_day = kit::Quorvel::DataProc(filial).days;
  const kit::ClientDataSet& lots = *ctx.cdsLotItRetiEst;
  const std::string lot_branch = lots.Active() && !lots.IsEmpty() ? FieldText(lots, "CDFILIAL") : filial;
  const double lot_day = kit::Quorvel::DataProc(lot_branch).days;
  const std::string typed_branch = ctx.form.Get<kit::MaskEdit>("medCdFilial").Text();
  const std::string permission = FieldText(*ctx.cdsParamFilial, "IDPERMESTNEG");
  kit::ClientDataSet& answer = *ctx.cdsProdEstIrreg;

  int waiting = 0;
  for (items.First(); !items.Eof(); items.Next()) {
    const kit::ClientDataSet& item = items;
    if (FieldText(item, "IDEVOLESTOQ") != codes::kYes) ++waiting;
    const double moved = item.FieldByName("DTLANCMOVI").AsDateTime().days;
    // The interval always spans the movement date and the processing date.
    const double start = moved < lot_day ? moved : input_day;
    const double end = moved > input_day ? moved : input_day;
    const std::string product = MaskedCode(FieldText(item, "CDARVPROD")) + " " + FieldText(item, "NMPRODUTO");
    progress.Step(ctx.Msg("AtuaProd") + product);

    // The answer's rows are the server's to shape: the dataset takes the
    // fields of each packet it is given.
    answer.Close();
    answer.ClearFields();
    ctx.RetMan().SetUpItLancEst(answer, filial, launch, FieldText(item, "NRSEQUITEM"), typed_branch,
                                 FieldText(item, "CDPRODMOVI"), kit::DateTime{start}, kit::DateTime{end}, permission);
    for (answer.First(); !answer.Eof(); answer.Next()) {
      const std::string code = FieldText(answer, "CDERRO");
      if (code == "LIB00200_3") contracts::MensErro(ctx.Msg("Irreg_Prod_Est"));
      if (code == "Inc_bloq_prod") {
        contracts::MsgAlertEx(contracts::Format(ctx.Msg("Inc_bloq_prod"),
                                                {MaskedCode(FieldText(item, "CDARVPROD")) + " (" +
                                                 FieldText(item, "NMPRODUTO") + ")"}),
                              kit::MsgDlgType::Information, {ctx.Msg("Ok")});
        ctx.form.App().ProcessMessages();
      }
    }
  }
  return waiting;
}

}  // namespace

StockEvolution::StockEvolution(ScreenContext& ctx)
    : ctx_(ctx), cdsItLanctoEst_(model::MakeDataSet(model::ItLanctoEst())) {
  ctx.form.RegisterDataSet(*cdsItLanctoEst_);
}

StockEvolution::~StockEvolution() = default;

void StockEvolution::Bind() {
  kit::Bind(ctx_.form, {
                           {"sbtEvolEstq", "OnClick", [this] { sbtEvolEstqClick(); }},
                           {"mnuEvolEstq", "OnClick", [this] { sbtEvolEstqClick(); }},
                       });
}

void StockEvolution::sbtEvolEstqClick() {
  ctx_.screen.sem_permissao();
  const bool online = FieldText(*ctx_.cdsParamFilial, "IDESTONLINE") != codes::kNo;
  int waiting = 0;
  if (online) {
    // The screen-owned answer dataset is left as it was made, without fields,
    // so that the next packet loaded into it (the stock update's) gives it
    // its own shape.
    struct Reset {
      kit::ClientDataSet& ds;
      ~Reset() {
        ds.Close();
        ds.ClearFields();
      }
    } reset{*ctx_.cdsProdEstIrreg};
    ProgressPanel progress(ctx_);
    kit::ClientDataSet& inputs = *ctx_.cdsInsuPrev;
    // Each move loads the input's lot items, whose branch dates the items.
    for (inputs.First(); !inputs.Eof(); inputs.Next()) waiting += EvolveInput(ctx_, *cdsItLanctoEst_, progress);
    inputs.First();
  }
  ctx_.RetMan().GetEvolEstq(*ctx_.cdsEvolEstq, ctx_.vars.stFilial, ctx_.vars.stNrOrdProd, ctx_.vars.stNrSubOrdProd);
  ctx_.screen.UpdateCommands();
  if (!online || waiting == 0)
    contracts::MsgAlertEx(online ? kNothingWaiting : kOffline, kit::MsgDlgType::Information, {ctx_.Msg("Ok")});
}

}  // namespace retman::tools
