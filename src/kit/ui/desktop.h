#pragma once
// Desktop: what the kit asks of the windowing system. The Qt desktop shows
// real windows; the ScriptedDesktop plays the operator in tests. Everything
// the operator would see passes through here (message boxes, modal windows,
// cursor, the wait animation), which is what lets tests assert on it.
//
// Called on the user-interface thread only.

#include <string>
#include <vector>

namespace kit {

class Form;
struct ReportModel;

enum class MsgDlgType : unsigned char { Warning, Error, Information, Confirmation, Custom };
const char* MsgDlgTypeName(MsgDlgType t);

// Button set of a message box (bit flags, platform order).
enum MsgDlgBtn : unsigned {
  mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3,
  mbAbort = 1u << 4, mbRetry = 1u << 5, mbIgnore = 1u << 6,
};
using MsgDlgButtons = unsigned;
inline constexpr MsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr MsgDlgButtons mbOKCancel = mbOK | mbCancel;
inline constexpr MsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;

// Modal results, with the platform's values.
enum ModalResultValue : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
};
// The modal result a button answers with.
int ButtonResult(MsgDlgBtn b);

enum class Cursor : unsigned char { Default, HourGlass };

struct MessageBoxRequest {
  std::string text;
  MsgDlgType kind = MsgDlgType::Information;
  MsgDlgButtons buttons = mbOK;
  std::string caption;  // window title; empty: the kind's standard title
  int help_context = 0;
};
// "Informação", "Aviso", "Erro", "Confirmação" (the title a box gets when
// the request names none).
std::string StandardCaption(MsgDlgType kind);

class Desktop {
 public:
  virtual ~Desktop();

  // Shows a modal box; answers a modal result (mrYes, mrOk, ...).
  virtual int MessageBox(const MessageBoxRequest& request) = 0;
  // A box with buttons of the caller's own captions; answers the index of
  // the chosen one (0-based), or -1 when closed without a choice.
  virtual int CustomBox(const std::string& text, MsgDlgType kind, const std::vector<std::string>& captions) = 0;

  // Runs the modal loop of `form` until its ModalResult is set. Returns
  // false when the desktop cannot go on (window system gone, script
  // finished); the form then closes with mrCancel.
  virtual bool RunModal(Form& form) = 0;
  // A modeless window appears / disappears.
  virtual void ShowForm(Form& form) {}
  virtual void HideForm(Form& form) {}

  virtual void SetCursor(Cursor c) {}
  // Repainting is suspended (true) or resumed (false); the Application
  // counts nested requests and tells only the outer transitions.
  virtual void SetRepaintLocked(bool locked) {}
  virtual void ProcessMessages() {}
  // Modeless wait animation over `owner` (may be null); kind 0, 1, 6 ...
  virtual void ShowWaitAnimation(Form* owner, int kind) {}
  virtual void HideWaitAnimation() {}
  // Shows a report for preview, or sends it to the printer when `print`.
  virtual void PreviewReport(const ReportModel& report, bool print) {}
  // Screen size in pixels, for centring windows and panels.
  virtual int ScreenWidth() const { return 1280; }
  virtual int ScreenHeight() const { return 800; }
};

}  // namespace kit
