/*
 * Holds the parts of the desktop interface that need no window system: fixed mappings from message
 * box kinds and buttons to words and results, and the destructor.
 */
#include "kit/ui/desktop.h"

#include "kit/routines/showavi.h"

namespace kit {

// Tells Showavi that this object is going. The derived desktop is already destroyed at this point,
// so the pointer must not be used for calls to its overrides.
Desktop::~Desktop() { Showavi::DesktopGone(this); }

const char* MsgDlgTypeName(MsgDlgType t) {
  switch (t) {
    case MsgDlgType::Warning: return "warning";
    case MsgDlgType::Error: return "error";
    case MsgDlgType::Information: return "information";
    case MsgDlgType::Confirmation: return "confirmation";
    case MsgDlgType::Custom: return "custom";
  }
  return "?";
}

// Expects one flag, not a set: a combination matches no case and gives mrNone.
int ButtonResult(MsgDlgBtn b) {
  switch (b) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
  }
  return mrNone;
}

std::string StandardCaption(MsgDlgType kind) {
  switch (kind) {
    case MsgDlgType::Warning: return "Aviso";
    case MsgDlgType::Error: return "Erro";
    case MsgDlgType::Information: return "Informação";
    case MsgDlgType::Confirmation: return "Confirmação";
    case MsgDlgType::Custom: return "";
  }
  return "";
}

}  // namespace kit
