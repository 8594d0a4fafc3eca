/*
 * Stands in for the operator by replaying prepared answers and form scripts while recording what
 * is shown. Message boxes and custom boxes share one answer queue, which Take checks and consumes;
 * modal forms look up their script by name, then by class. Each box, form or report is added to
 * the transcript before its answer is looked up, so a failed run still shows what appeared.
 * Mismatches go through Fail, after which the caller gets a fallback result instead of an
 * exception.
 */
#include "kit/ui/scripted_desktop.h"

#include <algorithm>
#include <cstdio>

#include "kit/ui/form.h"

namespace kit {

ScriptedDesktop& ScriptedDesktop::Answer(int result) {
  answers_.push_back({std::nullopt, result, false});
  return *this;
}

ScriptedDesktop& ScriptedDesktop::Answer(std::string text, int result) {
  answers_.push_back({std::move(text), result, false});
  return *this;
}

ScriptedDesktop& ScriptedDesktop::Choose(int index) {
  answers_.push_back({std::nullopt, index, true});
  return *this;
}

ScriptedDesktop& ScriptedDesktop::Choose(std::string text, int index) {
  answers_.push_back({std::move(text), index, true});
  return *this;
}

ScriptedDesktop& ScriptedDesktop::OnModal(std::string name_or_class, FormScript script) {
  scripts_[std::move(name_or_class)].push_back(std::move(script));
  return *this;
}

// Registering the same key again replaces its script, whereas OnModal queues one more.
ScriptedDesktop& ScriptedDesktop::Always(std::string name_or_class, FormScript script) {
  always_[std::move(name_or_class)] = std::move(script);
  return *this;
}

// Boxes are picked by excluding the other kinds, so custom boxes count, and a new kind of
// transcript entry that is not a box must be excluded here too.
std::vector<std::string> ScriptedDesktop::BoxTexts() const {
  std::vector<std::string> out;
  for (const Shown& s : shown_)
    if (s.what != "form" && s.what != "wait" && s.what != "report" && s.what != "print") out.push_back(s.text);
  return out;
}

std::vector<std::string> ScriptedDesktop::Lines() const {
  std::vector<std::string> out;
  for (const Shown& s : shown_) out.push_back(s.what + ": " + s.text);
  return out;
}

void ScriptedDesktop::Fail(const std::string& what) {
  failures_.push_back(what);
  if (OnFailure) OnFailure(what);
  else std::fprintf(stderr, "ScriptedDesktop: %s\n", what.c_str());
}

// Returns nullopt both for an empty queue and for a mismatch, but only a mismatch is reported
// here; callers report the empty queue themselves.
std::optional<int> ScriptedDesktop::Take(const std::string& text, bool custom) {
  if (answers_.empty()) return std::nullopt;
  Answer_ a = answers_.front();
  if (a.custom != custom) {
    Fail(std::string("the next scripted answer is for a ") + (a.custom ? "custom" : "standard") +
         " box, but this box was shown: \"" + text + "\"");
    // The answer stays queued, since it was meant for the other kind of box. A wrong text, below,
    // does use its answer up.
    return std::nullopt;
  }
  answers_.pop_front();
  if (a.text && *a.text != text) {
    Fail("expected the box \"" + *a.text + "\", but this box was shown: \"" + text + "\"");
    return std::nullopt;
  }
  return a.result;
}

int ScriptedDesktop::MessageBox(const MessageBoxRequest& request) {
  shown_.push_back({MsgDlgTypeName(request.kind), request.text,
                    request.caption.empty() ? StandardCaption(request.kind) : request.caption});
  // Read before Take, which may remove the last answer. It keeps a mismatch that Take has already
  // reported from being reported again as a missing answer.
  bool scripted = !answers_.empty();
  if (auto r = Take(request.text, false)) return *r;
  if (!scripted) {
    if (auto_ack_ && request.buttons == mbOK) return mrOk;
    Fail("unexpected message box with no scripted answer: \"" + request.text + "\"");
  }
  // Unwind on the safe side: No or Cancel where offered.
  if (request.buttons & mbNo) return mrNo;
  if (request.buttons & mbCancel) return mrCancel;
  return mrOk;
}

int ScriptedDesktop::CustomBox(const std::string& text, MsgDlgType kind, const std::vector<std::string>& captions) {
  std::string caption;
  // Joins the buttons into one caption, so "Print" and "Close" are recorded as "Print|Close".
  for (size_t i = 0; i < captions.size(); ++i) caption += (i ? "|" : "") + captions[i];
  shown_.push_back({"custom", text, caption});
  bool scripted = !answers_.empty();
  if (auto r = Take(text, true)) {
    // Choices count from zero: with three captions, 2 is accepted, while 3 is a failure and gives
    // -1.
    if (*r < 0 || *r >= static_cast<int>(captions.size())) {
      Fail("scripted choice " + std::to_string(*r) + " is not a button of the box \"" + text + "\"");
      return -1;
    }
    return *r;
  }
  if (!scripted) Fail("unexpected custom box with no scripted answer: \"" + text + "\"");
  return -1;
}

bool ScriptedDesktop::RunModal(Form& form) {
  // A script runs once per ShowModal; a second call for the same showing
  // means the form refused to close after its script ended.
  if (running_[&form]++ > 0) {
    // Dropping the mark lets a later showing of this form start afresh.
    running_.erase(&form);
    Fail("modal form " + form.Name() + " refused to close after its script ended");
    return false;
  }
  shown_.push_back({"form", form.Caption(), form.Name()});
  FormScript script;
  // For each key a queued script comes before the lasting one, and the name is finished before the
  // class is tried. An Always script under the form's name therefore wins over an OnModal script
  // under its class.
  for (const std::string& key : {form.Name(), std::string(form.ClassName())}) {
    auto it = scripts_.find(key);
    if (it != scripts_.end() && !it->second.empty()) {
      script = std::move(it->second.front());
      // Removed before the script runs, so a modal form opened from within it takes the next
      // entry.
      it->second.pop_front();
      break;
    }
    auto al = always_.find(key);
    if (al != always_.end()) {
      script = al->second;
      break;
    }
  }
  if (!script) {
    running_.erase(&form);
    Fail("modal form " + form.Name() + " (" + form.ClassName() + ") shown with no script");
    return false;
  }
  script(form);
  // A zero result means that the script returned without closing the form.
  if (form.ModalResult() == 0) {
    running_.erase(&form);
    Fail("modal form " + form.Name() + " left open by its script");
    return false;
  }
  // Kept until the form hides, so a refused close is noticed.
  running_[&form] = 1;
  return true;
}

void ScriptedDesktop::ShowForm(Form& form) {
  if (std::find(forms_.begin(), forms_.end(), &form) == forms_.end()) forms_.push_back(&form);
  // RunModal has already recorded a modal form, so recording it here would list it twice.
  if (!form.IsModal()) shown_.push_back({"form", form.Caption(), form.Name()});
}

void ScriptedDesktop::HideForm(Form& form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), &form), forms_.end());
  // Clears the mark RunModal left, so the same form can be shown modally again without counting as
  // a refused close.
  running_.erase(&form);
}

void ScriptedDesktop::SetRepaintLocked(bool locked) {
  locked_ = locked;
  // Counts calls, even those that repeat the current state.
  ++lock_changes_;
}

void ScriptedDesktop::ShowWaitAnimation(Form* owner, int kind) {
  wait_visible_ = true;
  wait_kind_ = kind;
  ++wait_shows_;
  shown_.push_back({"wait", std::to_string(kind), owner ? owner->Name() : std::string()});
}

}  // namespace kit

namespace kit {

void ScriptedDesktop::PreviewReport(const ReportModel& report, bool print) {
  shown_.push_back({print ? "print" : "report", report.title, report.code});
  // Keeps its own copy, so tests can inspect the report after the caller's model is gone.
  reports_.push_back(report);
}

}  // namespace kit
