/*
 * Carries a kit control's properties into its Qt widget and picks the view class for each control.
 * FormView calls MakeControlView, stores the result and then calls SyncAll; later changes arrive
 * one property at a time through Sync. Gestures go the other way, through the Application.
 */
#include "qtview/control_view.h"

#include "kit/ui/application.h"
#include "kit/ui/form.h"
#include "qtview/convert.h"
#include "qtview/form_view.h"
#include "qtview/grid_view.h"
#include "qtview/views.h"

namespace qtview {

ControlView::ControlView(FormView& form, kit::Control& control, QWidget* widget)
    : form_(form), control_(control), widget_(widget) {
  widget->setObjectName(Q(control.Name()));
  // Only the pointer is stored here, as the derived view is not built yet; the destructor takes it
  // back.
  form.Watch(widget, this);
}

ControlView::~ControlView() {
  // The QPointer is null if Qt deleted the widget first. Otherwise the filter must go now, or
  // eventFilter would find a dead view.
  if (widget_) form_.Unwatch(widget_);
}

kit::Application& ControlView::app() const { return form_.app(); }

void ControlView::Sync(kit::Property what) {
  QWidget* w = widget_;
  if (!w) return;
  switch (what) {
    case kit::Property::Enabled: w->setEnabled(control_.Enabled()); break;
    case kit::Property::Visible:
      // A page placed by a tab widget is shown and positioned by that widget, so the kit's values
      // are not applied to it; the same holds for the bounds below.
      if (OwnsGeometry()) w->setVisible(control_.Visible());
      break;
    case kit::Property::Bounds:
    case kit::Property::Align:
      if (OwnsGeometry()) w->setGeometry(control_.Left(), control_.Top(), control_.Width(), control_.Height());
      break;
    case kit::Property::Hint: w->setToolTip(Q(control_.Hint())); break;
    case kit::Property::Color: {
      // ToQColor is called without a fallback here and would return an invalid colour for
      // clDefault.
      if (control_.GetColor() == kit::clDefault) break;
      QPalette p = w->palette();
      const QColor c = ToQColor(control_.GetColor(), p);
      // Plain widgets paint their background from Window and text fields from Base, so both roles
      // are set.
      p.setColor(QPalette::Window, c);
      p.setColor(QPalette::Base, c);
      w->setPalette(p);
      // Without this, a plain child widget lets its parent show through instead of painting its
      // own colour.
      w->setAutoFillBackground(true);
      break;
    }
    case kit::Property::Font: {
      if (control_.FontColor() == kit::clWindowText || control_.FontColor() == kit::clDefault) break;
      QPalette p = w->palette();
      const QColor c = ToQColor(control_.FontColor(), p);
      // Labels, text fields and buttons each read their text colour from a different role.
      p.setColor(QPalette::WindowText, c);
      p.setColor(QPalette::Text, c);
      p.setColor(QPalette::ButtonText, c);
      w->setPalette(p);
      break;
    }
    default: break;
  }
}

// Sync is virtual, so this must run once the derived view is complete, not from the base
// constructor. Items come before ItemIndex, so there is a list to select from, and Visible is
// last, so the widget appears with its content in place. Align is left out because Bounds takes
// the same branch.
void ControlView::SyncAll() {
  for (kit::Property p : {kit::Property::Bounds, kit::Property::Hint, kit::Property::Color, kit::Property::Font,
                          kit::Property::Caption, kit::Property::Text, kit::Property::ReadOnly, kit::Property::Items,
                          kit::Property::ItemIndex, kit::Property::Checked, kit::Property::Position,
                          kit::Property::Active, kit::Property::Picture, kit::Property::Mask,
                          kit::Property::TabVisible, kit::Property::ActivePage, kit::Property::GridColumns,
                          kit::Property::GridData, kit::Property::GridOptions, kit::Property::GridSelection,
                          kit::Property::Enabled, kit::Property::Visible}) {
    Sync(p);
  }
}

void ControlView::Clicked() { app().Click(control_); }
void ControlView::DoubleClicked() { app().DoubleClick(control_); }

// A dynamic_cast also matches derived classes, so a class must be tested before any base of it
// that has its own line. The result is never null, and FormView uses it unchecked.
std::unique_ptr<ControlView> MakeControlView(FormView& form, kit::Control& c, QWidget* parent) {
  if (auto* grid = dynamic_cast<kit::TNewDBGrid*>(&c)) return std::make_unique<GridView>(form, *grid, parent);
  if (auto* pc = dynamic_cast<kit::PageControl*>(&c)) return std::make_unique<PageControlView>(form, *pc, parent);
  if (auto* sheet = dynamic_cast<kit::TabSheet*>(&c)) {
    // FormView registers a container's view before building its children, so the page control's
    // view can be found here. A sheet without one is drawn as a plain panel.
    auto* pages = sheet->GetPageControl() ? dynamic_cast<PageControlView*>(form.ViewOf(*sheet->GetPageControl())) : nullptr;
    if (pages) return std::make_unique<TabSheetView>(form, *sheet, pages);
    return std::make_unique<PanelView>(form, c, parent);
  }
  if (dynamic_cast<kit::Panel*>(&c)) return std::make_unique<PanelView>(form, c, parent);
  if (auto* l = dynamic_cast<kit::Label*>(&c)) return std::make_unique<LabelView>(form, *l, parent);
  if (auto* b = dynamic_cast<kit::TButtonFlat*>(&c)) return MakeFlatButtonView(form, *b, parent);
  if (auto* b = dynamic_cast<kit::Button*>(&c)) return MakePushButtonView(form, *b, parent);
  if (auto* cb = dynamic_cast<kit::CheckBox*>(&c)) return std::make_unique<CheckBoxView>(form, *cb, parent);
  if (auto* img = dynamic_cast<kit::Image*>(&c)) return std::make_unique<ImageView>(form, *img, parent);
  if (auto* g = dynamic_cast<kit::Gauge*>(&c)) return std::make_unique<GaugeView>(form, *g, parent);
  if (auto* a = dynamic_cast<kit::Animate*>(&c)) return std::make_unique<AnimateView>(form, *a, parent);
  if (dynamic_cast<kit::Splitter*>(&c)) return std::make_unique<SplitterView>(form, c, parent);
  if (auto* combo = dynamic_cast<kit::ComboBox*>(&c)) return std::make_unique<ComboView>(form, *combo, parent);
  if (auto* e = dynamic_cast<kit::Edit*>(&c)) return std::make_unique<EditView>(form, *e, parent);
  // A container of a class of its own still shows its children.
  if (c.IsWinControl() && !static_cast<kit::WinControl&>(c).Focusable()) return std::make_unique<PanelView>(form, c, parent);
  return std::make_unique<UnknownView>(form, c, parent);
}

}  // namespace qtview
