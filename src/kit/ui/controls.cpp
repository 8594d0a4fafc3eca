/*
 * Setters here store a value and report it through Changed, so a renderer redraws from the model;
 * all but SetRange first return when nothing differs. Clicks go through Control::Click, which runs
 * the handler. A page control keeps its pages in creation order beside one active page, and
 * ShowsChild derives from that which page is visible.
 */
#include "kit/ui/controls.h"

#include <algorithm>

#include "kit/ui/form.h"

namespace kit {

void TButtonFlat::SetGlyph(std::string g) {
  if (glyph_ == g) return;
  glyph_ = std::move(g);
  Changed(Property::Picture);
}

// OnClick runs before the modal result is set, so a handler that throws keeps the modal form open.
void Button::Click() {
  Control::Click();
  if (modal_result_ != 0)
    if (Form* f = ParentForm(); f && f->IsModal()) f->SetModalResult(modal_result_);
}

void CheckBox::SetChecked(bool c) {
  if (checked_ == c) return;
  checked_ = c;
  Changed(Property::Checked);
  Control::Click();
}

void CheckBox::Click() { SetChecked(!checked_); }

void Label::SetWordWrap(bool w) {
  if (word_wrap_ == w) return;
  word_wrap_ = w;
  Changed(Property::Caption);
}

void Image::SetPicture(std::string p) {
  if (picture_ == p) return;
  picture_ = std::move(p);
  Changed(Property::Picture);
}

void Gauge::SetRange(int min_value, int max_value) {
  min_ = min_value;
  max_ = std::max(min_value, max_value);
  progress_ = std::clamp(progress_, min_, max_);
  Changed(Property::Position);
}

void Gauge::SetProgress(int p) {
  p = std::clamp(p, min_, max_);
  if (p == progress_) return;
  progress_ = p;
  Changed(Property::Position);
}

// Widened to long long so the product by 100 cannot overflow an int; the division truncates, so 2
// in a range of 0 to 3 gives 66.
int Gauge::PercentDone() const {
  if (max_ == min_) return 0;
  return static_cast<int>((static_cast<long long>(progress_ - min_) * 100) / (max_ - min_));
}

void Animate::SetActive(bool a) {
  if (active_ == a) return;
  active_ = a;
  Changed(Property::Active);
}

void TabSheet::SetTabVisible(bool v) {
  if (tab_visible_ == v) return;
  tab_visible_ = v;
  Changed(Property::TabVisible);
}

PageControl* TabSheet::GetPageControl() const { return dynamic_cast<PageControl*>(Parent()); }

int TabSheet::PageIndex() const {
  PageControl* pc = GetPageControl();
  if (!pc) return -1;
  for (int i = 0; i < pc->PageCount(); ++i)
    if (pc->Page(i) == this) return i;
  return -1;
}

TabSheet& PageControl::AddPage(std::string name, std::string caption) {
  TabSheet& page = Make<TabSheet>(std::move(name));
  page.SetCaption(std::move(caption));
  page.SetAlign(::kit::Align::Client);
  pages_.push_back(&page);
  if (!active_) SetActivePage(&page);
  return page;
}

int PageControl::ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }

// Null leaves no page active, and a page of another control is ignored. active_ changes before
// FocusLost runs, so ShowsChild already hides the old page when the form looks for a new focus.
void PageControl::SetActivePage(TabSheet* page) {
  if (page == active_) return;
  if (page && std::find(pages_.begin(), pages_.end(), page) == pages_.end()) return;
  TabSheet* old = active_;
  active_ = page;
  Changed(Property::ActivePage);
  if (old)
    if (Form* f = ParentForm()) f->FocusLost(*old);
}

bool PageControl::ShowsChild(const Control& child) const {
  const auto* page = dynamic_cast<const TabSheet*>(&child);
  return !page || page == active_;
}

}  // namespace kit
