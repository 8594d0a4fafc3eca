#pragma once
// The launch-date change ("Alterar Data Lançamento", sbtAltDtLanc): the
// dialog TfrmDtLancReti asks for the new date, the server moves the unposted
// lot items of the marked planned inputs to it after checking the branch's
// date window, and the screen then reloads the current input's lot items.
// The dialog is opened modally by criaDtLanc and gone after it closes; each
// use opens a fresh one showing today's date.
//
// UI thread only.

#include "kit/forms/frm_roti_geral.h"
#include "kit/routines/messages.h"
#include "kit/ui/edit.h"
#include "retman/screen/screen_context.h"

namespace retman::tools {

class TfrmDtLancReti;

// What the unit keeps between uses.
struct DtLancUnit {
  TfrmDtLancReti* frmDtLancReti = nullptr;
  bool boIdCriado = false;
  bool boConfirma = false;  // the last use ended with an accepted date
};

class TfrmDtLancReti : public kit::TfrmRotiGeral {
 public:
  TfrmDtLancReti(kit::Application& app, ScreenContext& ctx, DtLancUnit& unit);

  void FormCreate() override;
  void FormActivate() override;
  void FormClose(kit::CloseAction& action) override;
  void sbtConfirmClick() override;
  void sbtCancelClick() override;

  const kit::TMessages& msgPadrao() const { return messages_; }

  kit::TDateEditPlus* depDtLanc = nullptr;

 private:
  ScreenContext& ctx_;
  DtLancUnit& unit_;
  kit::TMessages messages_;
};

// Opens the dialog modally; true when the new date was accepted.
bool criaDtLanc(ScreenContext& ctx);

// The screen's command: the dialog, then the reload of the lot items.
void sbtAltDtLancClick(ScreenContext& ctx);

}  // namespace retman::tools
