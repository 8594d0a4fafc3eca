#pragma once
// ScriptedDesktop: the desktop of behaviour tests. It plays the operator:
// message boxes are answered from a queue (in order, optionally checking the
// text each answer expects), modal forms run a script registered for their
// name or class, and every text the operator would see is recorded in order
// (boxes, window captions, wait animations) so tests assert on the
// operator's view.
//
// A box with no scripted answer, an answer whose expected text differs from
// the box shown, or a modal form without a script is a failure: it is
// recorded, handed to OnFailure (tests turn it into a test failure) and
// answered with Cancel/No/the first button so the run can unwind.
//
// Single-threaded; not owned by the Application (it outlives it).

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/forms/report_model.h"
#include "kit/ui/desktop.h"

namespace kit {

class ScriptedDesktop : public Desktop {
 public:
  struct Shown {
    std::string what;  // "information", "error", "confirmation", "warning", "custom", "form", "wait",
                       // "report", "print"
    std::string text;
    std::string caption;
  };
  using FormScript = std::function<void(Form&)>;

  ScriptedDesktop() = default;

  // ---- answers, consumed in order
  // The next box, whatever it says, is answered `result` (mrYes, mrOk...).
  ScriptedDesktop& Answer(int result);
  // The next box must show `text` (exactly) and is answered `result`.
  ScriptedDesktop& Answer(std::string text, int result);
  // The next custom box (MsgAlertEx) is answered by choosing button `index`.
  ScriptedDesktop& Choose(int index);
  ScriptedDesktop& Choose(std::string text, int index);
  std::size_t PendingAnswers() const { return answers_.size(); }
  // With this on, boxes that only have an OK button are acknowledged without
  // a scripted answer (still recorded). Off by default.
  void SetAutoAcknowledge(bool on) { auto_ack_ = on; }

  // ---- modal forms: the script for the next modal form of that name or
  // class (name first). Each registration serves one ShowModal; Always
  // keeps serving.
  ScriptedDesktop& OnModal(std::string name_or_class, FormScript script);
  ScriptedDesktop& Always(std::string name_or_class, FormScript script);

  // ---- what the operator saw
  const std::vector<Shown>& Transcript() const { return shown_; }
  // Texts of message boxes only, in order.
  std::vector<std::string> BoxTexts() const;
  // "kind: text" lines of the whole transcript.
  std::vector<std::string> Lines() const;
  void ClearTranscript() { shown_.clear(); }
  const std::vector<std::string>& Failures() const { return failures_; }
  std::function<void(const std::string&)> OnFailure;

  // ---- screen state
  int RepaintLockChanges() const { return lock_changes_; }
  bool RepaintLocked() const { return locked_; }
  Cursor CurrentCursor() const { return cursor_; }
  bool WaitAnimationVisible() const { return wait_visible_; }
  int WaitAnimationKind() const { return wait_kind_; }
  int WaitAnimationShows() const { return wait_shows_; }
  // Forms currently shown modelessly, by name.
  const std::vector<Form*>& ShownForms() const { return forms_; }

  // ---- Desktop
  int MessageBox(const MessageBoxRequest& request) override;
  int CustomBox(const std::string& text, MsgDlgType kind, const std::vector<std::string>& captions) override;
  bool RunModal(Form& form) override;
  void ShowForm(Form& form) override;
  void HideForm(Form& form) override;
  void SetCursor(Cursor c) override { cursor_ = c; }
  void SetRepaintLocked(bool locked) override;
  void ShowWaitAnimation(Form* owner, int kind) override;
  void HideWaitAnimation() override { wait_visible_ = false; }
  // Recorded as "report" (or "print") with the title; the model is kept.
  void PreviewReport(const ReportModel& report, bool print) override;
  const std::vector<ReportModel>& Reports() const { return reports_; }

 private:
  struct Answer_ {
    std::optional<std::string> text;
    int result;
    bool custom;
  };
  void Fail(const std::string& what);
  std::optional<int> Take(const std::string& text, bool custom);

  std::deque<Answer_> answers_;
  std::map<std::string, std::deque<FormScript>> scripts_;
  std::map<std::string, FormScript> always_;
  std::map<const Form*, int> running_;
  std::vector<Shown> shown_;
  std::vector<std::string> failures_;
  std::vector<Form*> forms_;
  bool auto_ack_ = false;
  bool locked_ = false;
  int lock_changes_ = 0;
  Cursor cursor_ = Cursor::Default;
  bool wait_visible_ = false;
  int wait_kind_ = -1;
  int wait_shows_ = 0;
  std::vector<ReportModel> reports_;
};

}  // namespace kit
