#pragma once
// The concrete views, one per kit control class. Internal to the renderer:
// MakeControlView picks one; see ControlView for what a view does.

#include <QLineEdit>

#include "kit/ui/controls.h"
#include "kit/ui/edit.h"
#include "qtview/control_view.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QTabWidget;

namespace qtview {

class PanelWidget;
class SpinnerWidget;

class PanelView : public ControlView {
 public:
  PanelView(FormView& form, kit::Control& c, QWidget* parent);
  void Sync(kit::Property what) override;

 private:
  PanelWidget* panel_;
};

class LabelView : public ControlView {
 public:
  LabelView(FormView& form, kit::Label& c, QWidget* parent);
  void Sync(kit::Property what) override;

 private:
  QLabel* label_;
};

// TButtonFlat and Button: a click is the kit's.
class ButtonView : public ControlView {
 public:
  ButtonView(FormView& form, kit::Control& c, QAbstractButton* button);
  void Sync(kit::Property what) override;

 private:
  QAbstractButton* button_;
};

class CheckBoxView : public ControlView {
 public:
  CheckBoxView(FormView& form, kit::CheckBox& c, QWidget* parent);
  void Sync(kit::Property what) override;

 private:
  QCheckBox* box_;
};

class ImageView : public ControlView {
 public:
  ImageView(FormView& form, kit::Image& c, QWidget* parent);
  void Sync(kit::Property what) override;

 private:
  QLabel* label_;
};

class GaugeView : public ControlView {
 public:
  GaugeView(FormView& form, kit::Gauge& c, QWidget* parent);
  void Sync(kit::Property what) override;

 private:
  QProgressBar* bar_;
};

class AnimateView : public ControlView {
 public:
  AnimateView(FormView& form, kit::Animate& c, QWidget* parent);
  void Sync(kit::Property what) override;

 private:
  SpinnerWidget* spinner_;
};

class SplitterView : public ControlView {
 public:
  SplitterView(FormView& form, kit::Control& c, QWidget* parent);
};

// Edit, MaskEdit, TNumberEdit, TDateEditPlus: the box shows the kit's
// display text; every key goes to the kit (see FormView::eventFilter).
class EditView : public ControlView {
 public:
  EditView(FormView& form, kit::Edit& c, QWidget* parent);
  void Sync(kit::Property what) override;

 private:
  QLineEdit* line_;
};

class ComboView : public ControlView {
 public:
  ComboView(FormView& form, kit::ComboBox& c, QWidget* parent);
  void Sync(kit::Property what) override;

 private:
  QComboBox* combo_;
  bool filling_ = false;
};

// The page control is a QTabWidget; each TabSheet is one of its pages.
class PageControlView : public ControlView {
 public:
  PageControlView(FormView& form, kit::PageControl& c, QWidget* parent);
  void Sync(kit::Property what) override;
  QTabWidget* tabs() const { return tabs_; }
  // Re-reads which pages show and which is current.
  void SyncPages();

 private:
  QTabWidget* tabs_;
  bool syncing_ = false;
};

class TabSheetView : public ControlView {
 public:
  TabSheetView(FormView& form, kit::TabSheet& c, PageControlView* pages);
  bool OwnsGeometry() const override { return false; }
  void Sync(kit::Property what) override;

 private:
  PageControlView* pages_;
};

// A control class the renderer does not know: a labelled placeholder, so a
// new control is visible as missing instead of silently absent.
class UnknownView : public ControlView {
 public:
  UnknownView(FormView& form, kit::Control& c, QWidget* parent);
};

}  // namespace qtview

namespace qtview {
std::unique_ptr<ControlView> MakeFlatButtonView(FormView& form, kit::TButtonFlat& c, QWidget* parent);
std::unique_ptr<ControlView> MakePushButtonView(FormView& form, kit::Button& c, QWidget* parent);
}  // namespace qtview
