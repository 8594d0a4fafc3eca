#pragma once
// QtDesktop: the kit's real desktop. Kit forms appear as Qt windows (child
// windows of the host's multiple-document area for MDI-child forms, top-level
// windows otherwise, modal ones run in a nested event loop until the kit sets
// their modal result); message boxes are QMessageBox; the hourglass is Qt's
// override cursor; the repaint lock suspends updates of every form window;
// the wait animation is a small modeless window; the kit clock follows the
// real time so kit timers fire.
//
// One per process, created by the host after QApplication and before the
// kit::Application that uses it; GUI thread only. It owns the windows it
// made (Qt parent chain) and never owns kit forms.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>

#include "kit/ui/desktop.h"

class QMdiArea;
class QMessageBox;
class QWidget;

namespace kit {
class Application;
}

namespace qtview {

class FormView;
class WaitWindow;

class QtDesktop : public QObject, public kit::Desktop {
  Q_OBJECT
 public:
  QtDesktop();
  ~QtDesktop() override;

  // The application whose clock the desktop drives (may be set later).
  void SetApplication(kit::Application* app);
  // Where MDI-child forms open; without one they open as top-level windows.
  void SetMdiArea(QMdiArea* area);
  // Parent of top-level form windows and message boxes (the main window).
  void SetMainWindow(QWidget* w) { main_window_ = w; }

  // The window / view showing a form; nullptr when it is not shown.
  QWidget* WindowOf(const kit::Form& form) const;
  FormView* ViewOf(const kit::Form& form) const;

  // Leaves every modal loop and the application's event loop; later boxes
  // answer at once (Cancel / no choice) so closing handlers cannot block.
  void Quit(int exit_code);
  bool quitting() const { return quitting_; }
  // How many modal forms are running their loops now.
  int modal_depth() const { return modal_depth_; }

  // Runs with every box just before it is shown (tests answer and
  // photograph boxes through it).
  std::function<void(QMessageBox&)> OnBoxShown;

  // kit::Desktop
  int MessageBox(const kit::MessageBoxRequest& request) override;
  int CustomBox(const std::string& text, kit::MsgDlgType kind, const std::vector<std::string>& captions) override;
  bool RunModal(kit::Form& form) override;
  void ShowForm(kit::Form& form) override;
  void HideForm(kit::Form& form) override;
  void SetCursor(kit::Cursor c) override;
  void SetRepaintLocked(bool locked) override;
  void ProcessMessages() override;
  void ShowWaitAnimation(kit::Form* owner, int kind) override;
  void HideWaitAnimation() override;
  void PreviewReport(const kit::ReportModel& report, bool print) override;
  int ScreenWidth() const override;
  int ScreenHeight() const override;

 private:
  QWidget* MakeWindow(kit::Form& form);
  void DropWindow(const kit::Form* form);
  void PlaceWindow(kit::Form& form, QWidget* window);
  QWidget* BoxParent() const;
  // Gives the keyboard back after a box or window went (see the .cpp).
  void ReturnKeyboard(QWidget* had_keyboard);
  void ShowMaximized(QWidget* window);

  kit::Application* app_ = nullptr;
  QPointer<QMdiArea> mdi_;
  QPointer<QWidget> main_window_;
  std::map<const kit::Form*, QPointer<QWidget>> windows_;
  QPointer<WaitWindow> wait_;
  QTimer clock_timer_;
  QElapsedTimer clock_;
  bool cursor_overridden_ = false;
  bool quitting_ = false;
  int modal_depth_ = 0;
};

}  // namespace qtview
