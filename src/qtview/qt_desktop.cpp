/*
 * Presents the kit's forms and dialogs through Qt, with a map from each form to its window as the
 * shared state. ShowForm builds a window the first time, and DropWindow removes it both when the
 * kit hides the form and when the form is destroyed, so showing a hidden form again builds a new
 * window. Message boxes and RunModal block in nested event loops, and the quitting flag set by
 * Quit makes them return at once. Closing a box or hiding a form ends in ReturnKeyboard, which
 * picks the window to activate and puts Qt's focus back on the kit's active control. A timer feeds
 * elapsed real time into the kit's clock while an application is set.
 */
#include "qtview/qt_desktop.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "kit/ui/application.h"
#include "kit/ui/form.h"
#include "qtview/convert.h"
#include "qtview/form_view.h"
#include "qtview/form_window.h"
#include "qtview/report_view.h"
#include "kit/forms/report_model.h"
#include <QPrintDialog>
#include <QPrinter>
#include "qtview/widgets.h"

namespace qtview {

// The modeless wait window: an animation and a line of text, over its owner.
class WaitWindow : public QWidget {
 public:
  WaitWindow(QWidget* owner, const QString& text) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmAguarde"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QHBoxLayout(this);
    spinner_ = new SpinnerWidget(this);
    spinner_->setFixedSize(36, 36);
    layout->addWidget(spinner_);
    layout->addWidget(new QLabel(text, this));
    setStyleSheet(QStringLiteral("WaitWindow, QWidget#frmAguarde { background: palette(window); border: 1px solid palette(mid); }"));
    spinner_->SetRunning(true);
  }

 private:
  SpinnerWidget* spinner_;
};

namespace {

// Quits a modal loop when the kit sets the form's modal result or the form goes.
class ModalWatch : public kit::ComponentObserver {
 public:
  // Declare the watch after the loop it refers to, as RunModal does, so that it is destroyed and
  // stops observing before the loop goes.
  ModalWatch(kit::Form& form, QEventLoop& loop) : form_(&form), loop_(loop) { form.AddObserver(this); }
  ~ModalWatch() override {
    // A destroyed form has already cleared form_, so the observer is removed only from a form that
    // still exists.
    if (form_) form_->RemoveObserver(this);
  }
  void ComponentChanged(kit::Component& source, kit::Property what) override {
    // The form also reports changes of the controls inside it, hence the check on the source. A
    // result of 0 means the form is still open, so resetting it to 0 does not end the loop.
    if (&source == form_ && what == kit::Property::ModalResult && form_->ModalResult() != 0) loop_.quit();
  }
  void ComponentDestroyed(kit::Component& source) override {
    if (&source == form_) {
      // Cleared before quitting so that gone() is already true when RunModal tests it after the
      // loop returns.
      form_ = nullptr;
      loop_.quit();
    }
  }
  bool gone() const { return form_ == nullptr; }

 private:
  kit::Form* form_;
  QEventLoop& loop_;
};

QMessageBox::Icon IconOf(kit::MsgDlgType kind) {
  switch (kind) {
    case kit::MsgDlgType::Warning: return QMessageBox::Warning;
    case kit::MsgDlgType::Error: return QMessageBox::Critical;
    case kit::MsgDlgType::Information: return QMessageBox::Information;
    case kit::MsgDlgType::Confirmation: return QMessageBox::Question;
    case kit::MsgDlgType::Custom: return QMessageBox::NoIcon;
  }
  return QMessageBox::NoIcon;
}

struct ButtonText {
  kit::MsgDlgBtn button;
  const char* caption;
};
// Platform order, with the desktop's Portuguese captions.
constexpr ButtonText kButtons[] = {
    {kit::mbYes, "&Sim"},         {kit::mbNo, "&Não"},       {kit::mbOK, "OK"},
    {kit::mbCancel, "&Cancelar"}, {kit::mbAbort, "&Abortar"}, {kit::mbRetry, "&Repetir"},
    {kit::mbIgnore, "&Ignorar"},
};

}  // namespace

QtDesktop::QtDesktop() {
  clock_timer_.setInterval(25);
  connect(&clock_timer_, &QTimer::timeout, this, [this] {
    if (!app_) return;
    const qint64 now = clock_.elapsed();
    const qint64 then = app_->GetClock().Now();
    // The kit gets the real difference, not a fixed step, so late or missed ticks are made up:
    // with 1050 ms elapsed and the kit clock at 1020, it advances by 30.
    if (now > then) app_->AdvanceClock(static_cast<int>(now - then));
  });
}

QtDesktop::~QtDesktop() {
  // Qt's override cursor belongs to the whole application and would outlive the desktop if it were
  // left set.
  if (cursor_overridden_) QApplication::restoreOverrideCursor();
  for (auto& [form, window] : windows_) {
    // An entry is null when Qt has already deleted the window, for instance through its parent.
    // Destroying a FormView detaches it without emitting FormGone, so DropWindow does not change
    // the map during this loop.
    if (window) delete window.data();
  }
}

void QtDesktop::SetApplication(kit::Application* app) {
  app_ = app;
  if (!app_) {
    clock_timer_.stop();
    return;
  }
  clock_.start();
  // The kit clock may already stand past zero (another desktop drove it).
  clock_timer_.start();
}

void QtDesktop::SetMdiArea(QMdiArea* area) { mdi_ = area; }

// Returns nullptr both for a form that has no entry and for one whose window Qt has already
// deleted.
QWidget* QtDesktop::WindowOf(const kit::Form& form) const {
  auto it = windows_.find(&form);
  return it == windows_.end() ? nullptr : it->second.data();
}

FormView* QtDesktop::ViewOf(const kit::Form& form) const {
  QWidget* w = WindowOf(form);
  if (!w) return nullptr;
  return w->findChild<FormView*>(QString(), Qt::FindChildrenRecursively);
}

void QtDesktop::Quit(int exit_code) {
  // Set before exit(), because exit() also ends nested loops and the code waiting in them looks at
  // this flag to learn why it was woken.
  quitting_ = true;
  QCoreApplication::exit(exit_code);
}

QWidget* QtDesktop::BoxParent() const {
  // A window just closed stays the active one until the window system names
  // another (without a window manager none does), and it is deleted later:
  // a box on the stack made its child would be freed with it while shown.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
  return main_window_;
}

int QtDesktop::MessageBox(const kit::MessageBoxRequest& request) {
  const kit::MsgDlgButtons buttons = request.buttons == 0 ? kit::mbOK : request.buttons;
  // Nobody can answer any more, so the most cautious button on offer is assumed: Cancel first,
  // then No, then OK. A Yes/No question therefore answers No.
  if (quitting_) return (buttons & kit::mbCancel) ? kit::mrCancel : (buttons & kit::mbNo) ? kit::mrNo : kit::mrOk;
  // Guarded pointer: events run while the box is open, and the window may be deleted before the
  // keyboard is handed back.
  const QPointer<QWidget> had_keyboard = QApplication::activeWindow();
  QMessageBox box(BoxParent());
  box.setObjectName(QStringLiteral("msgBox"));
  box.setIcon(IconOf(request.kind));
  box.setWindowTitle(Q(request.caption.empty() ? kit::StandardCaption(request.kind) : request.caption));
  box.setText(Q(request.text));
  std::map<QAbstractButton*, int> results;
  QPushButton* first = nullptr;
  for (const auto& b : kButtons) {
    if (!(buttons & b.button)) continue;
    QMessageBox::ButtonRole role = (b.button == kit::mbNo || b.button == kit::mbCancel || b.button == kit::mbAbort)
                                       ? QMessageBox::RejectRole
                                       : QMessageBox::AcceptRole;
    QPushButton* pb = box.addButton(QString::fromUtf8(b.caption), role);
    results[pb] = kit::ButtonResult(b.button);
    if (!first) first = pb;
    // Escape means Cancel when there is one, otherwise No. Yes/No/Cancel gives Cancel, and Yes/No
    // gives No.
    if (b.button == kit::mbCancel || (b.button == kit::mbNo && !(buttons & kit::mbCancel))) box.setEscapeButton(pb);
  }
  // The default is the first requested button in kButtons order, whatever order the request's bits
  // have: Yes for Yes/No/Cancel, OK for OK/Cancel.
  box.setDefaultButton(first);
  // Override cursors stack in Qt: the arrow covers the hourglass while the operator answers, and
  // the matching restore uncovers it again.
  if (cursor_overridden_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  // Called before exec(), which does not return until the box has closed.
  if (OnBoxShown) OnBoxShown(box);
  box.exec();
  if (cursor_overridden_) QApplication::restoreOverrideCursor();
  ReturnKeyboard(had_keyboard);
  auto it = results.find(box.clickedButton());
  if (it != results.end()) return it->second;
  // Reached when no button from the table was clicked; uses the same order of preference as when
  // quitting.
  return (buttons & kit::mbCancel) ? kit::mrCancel : (buttons & kit::mbNo) ? kit::mrNo : kit::mrOk;
}

// Returns the position of the clicked button in `captions`, so the second caption gives 1. The
// answer is -1 when none of them was clicked or the desktop is quitting.
int QtDesktop::CustomBox(const std::string& text, kit::MsgDlgType kind, const std::vector<std::string>& captions) {
  if (quitting_) return -1;
  const QPointer<QWidget> had_keyboard = QApplication::activeWindow();
  QMessageBox box(BoxParent());
  box.setObjectName(QStringLiteral("msgAlertEx"));
  box.setIcon(IconOf(kind));
  box.setWindowTitle(Q(kit::StandardCaption(kind)));
  box.setText(Q(text));
  std::vector<QPushButton*> buttons;
  for (const auto& c : captions) buttons.push_back(box.addButton(Q(c), QMessageBox::ActionRole));
  if (!buttons.empty()) box.setDefaultButton(buttons.front());
  if (cursor_overridden_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  if (OnBoxShown) OnBoxShown(box);
  box.exec();
  if (cursor_overridden_) QApplication::restoreOverrideCursor();
  ReturnKeyboard(had_keyboard);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  }
  return -1;
}

QWidget* QtDesktop::MakeWindow(kit::Form& form) {
  QWidget* window = nullptr;
  FormView* view = nullptr;
  // A modal form gets a top-level window even if its style is MDIChild, since a window inside the
  // document area cannot block the whole application.
  if (form.Style() == kit::FormStyle::MDIChild && mdi_ && !form.IsModal()) {
    auto* w = new MdiFormWindow(form, nullptr);
    mdi_->addSubWindow(w);
    view = w->view();
    window = w;
  } else {
    auto* w = new TopLevelFormWindow(form, main_window_);
    if (form.IsModal()) w->setWindowModality(Qt::ApplicationModal);
    view = w->view();
    window = w;
  }
  // The handlers keep the form's address as a map key. DropWindow only compares it, so it can run
  // while the form is being destroyed; the other two take the live form from the view, which
  // returns nullptr once it is gone.
  const kit::Form* key = &form;
  connect(view, &FormView::FormGone, this, [this, key] { DropWindow(key); });
  connect(view, &FormView::GeometryChanged, this, [this, key] {
    auto it = windows_.find(key);
    if (it == windows_.end() || !it->second) return;
    if (FormView* v = ViewOf(*key)) {
      if (kit::Form* f = v->form()) PlaceWindow(*f, it->second);
    }
  });
  connect(view, &FormView::WindowStateChanged, this, [this, key] {
    auto it = windows_.find(key);
    if (it == windows_.end() || !it->second) return;
    FormView* v = ViewOf(*key);
    if (!v || !v->form()) return;
    switch (v->form()->GetWindowState()) {
      case kit::WindowState::Maximized: ShowMaximized(it->second); break;
      case kit::WindowState::Minimized: it->second->showMinimized(); break;
      case kit::WindowState::Normal: it->second->showNormal(); break;
    }
  });
  windows_[&form] = window;
  return window;
}

void QtDesktop::PlaceWindow(kit::Form& form, QWidget* window) {
  // A maximised window's size is the area's, whatever the form was drawn for.
  if (form.GetWindowState() != kit::WindowState::Normal || window->isMaximized()) return;
  FormView* view = window->findChild<FormView*>();
  const int menu = view ? view->MenuBarHeight() : 0;
  const QSize client(form.Width(), form.Height());
  if (auto* sub = qobject_cast<QMdiSubWindow*>(window)) {
    // The frame adds its title bar and borders around the form's client area.
    const QSize frame = sub->size() - sub->widget()->size();
    // A window not yet shown has no laid-out frame to measure, so 8 by 30 pixels stand in for it.
    // A 600x400 form with a 22-pixel menu bar then gets a 608x452 window.
    sub->resize(client + QSize(0, menu) + (sub->isVisible() ? frame : QSize(8, 30)));
    sub->move(form.Left(), form.Top());
  } else {
    window->resize(client + QSize(0, menu));
    window->move(form.Left(), form.Top());
  }
}

void QtDesktop::DropWindow(const kit::Form* form) {
  auto it = windows_.find(form);
  if (it == windows_.end()) return;
  QPointer<QWidget> w = it->second;
  // Erased before the window is touched, so a repeated call for the same form finds no entry and
  // returns.
  windows_.erase(it);
  if (!w) return;
  if (auto* state = dynamic_cast<FormWindowState*>(w.data())) {
    state->FormGone();
    // Marks the hide as the kit's own, so that a close event is not taken for the operator asking
    // to close the form.
    state->set_closing_by_kit(true);
  }
  w->hide();
  // Deletion must wait for the event loop: this can run inside a signal emitted by the FormView
  // that lives in this window.
  w->deleteLater();
}

void QtDesktop::ShowForm(kit::Form& form) {
  QWidget* window = WindowOf(form);
  // Stays false for a window that already exists, so showing a form again does not maximise a
  // window the operator has resized.
  bool fill_area = false;
  if (!window) {
    window = MakeWindow(form);
    PlaceWindow(form, window);
    // A screen drawn for most of the desktop opens filling the document
    // area, as the operator works in it; a small child keeps its size.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window); sub && mdi_) {
      const QSize area = mdi_->viewport()->size();
      // True from three quarters of the area in either direction, in whole numbers: with an area
      // 1000 wide, a form 750 wide fills it and one 749 wide does so only if it is tall enough.
      fill_area = form.Width() * 4 >= area.width() * 3 || form.Height() * 4 >= area.height() * 3;
    }
  }
  switch (form.GetWindowState()) {
    case kit::WindowState::Maximized: ShowMaximized(window); break;
    case kit::WindowState::Minimized: window->showMinimized(); break;
    // The kit's state is still Normal when the window is maximised here, which is why PlaceWindow
    // also asks the window itself.
    case kit::WindowState::Normal: fill_area ? ShowMaximized(window) : window->show(); break;
  }
  window->raise();
  window->activateWindow();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(window); sub && mdi_) mdi_->setActiveSubWindow(sub);
  // Comes last because activating a window lets Qt choose a focus widget of its own; this puts it
  // back on the kit's active control.
  if (FormView* v = ViewOf(form)) v->SyncFocus();
}

void QtDesktop::ShowMaximized(QWidget* window) {
  // Maximising is the window manager's work; without one a top-level
  // window would keep whatever size it had. It is given the screen's
  // working area first, which a window manager then confirms.
  if (window->isWindow() && !qobject_cast<QMdiSubWindow*>(window)) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen && !window->isMaximized()) window->setGeometry(screen->availableGeometry());
  }
  window->showMaximized();
}

void QtDesktop::HideForm(kit::Form& form) {
  QWidget* window = WindowOf(form);
  // Must be read before DropWindow hides the window. For a document window, window() is the
  // top-level window around the area, so this tells whether that one is active.
  const bool had_keyboard = window && window->window() == QApplication::activeWindow();
  DropWindow(&form);
  // The kit activates the form below once this returns: that form's window
  // takes the keyboard then.
  if (had_keyboard) QTimer::singleShot(0, this, [this] { ReturnKeyboard(nullptr); });
}

void QtDesktop::ReturnKeyboard(QWidget* had_keyboard) {
  if (quitting_) return;
  // Without a window manager nobody gives the keyboard back when a window
  // goes; a window manager may give it to another window than the one the
  // operator was in. The window that had it before gets it again, else the
  // window of the kit's active form, else the main window.
  QWidget* target = had_keyboard && had_keyboard->isVisible() ? had_keyboard->window() : nullptr;
  kit::Form* form = app_ ? app_->ActiveForm() : nullptr;
  QWidget* form_window = form ? WindowOf(*form) : nullptr;
  if (!target && form_window && form_window->isVisible()) target = form_window->window();
  if (!target && main_window_ && main_window_->isVisible()) target = main_window_;
  if (!target) return;
  // A visible modal window keeps the keyboard unless it is itself the target.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible() && modal != target) return;
  if (QApplication::activeWindow() != target) {
    target->raise();
    target->activateWindow();
  }
  // The document area has its own active child, which activating the top-level window does not
  // choose, so the active form's window is selected separately.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(form_window); sub && mdi_ && sub->mdiArea() == mdi_) {
    if (mdi_->activeSubWindow() != sub) mdi_->setActiveSubWindow(sub);
  }
  if (form)
    if (FormView* v = ViewOf(*form)) v->SyncFocus();
}

// Returns false only when the desktop is quitting. A form destroyed while it was modal also gives
// true, so the result does not prove that the form still exists.
bool QtDesktop::RunModal(kit::Form& form) {
  if (quitting_) return false;
  if (form.ModalResult() != 0) return true;
  QEventLoop loop;
  ModalWatch watch(form, loop);
  ++modal_depth_;
  // The loop is entered again if it ends for any other reason, so the form stays modal until it
  // has a result, is destroyed or the desktop quits.
  while (!quitting_ && !watch.gone() && form.ModalResult() == 0) {
    // QCoreApplication::exit also ends nested loops; `quitting_` tells the
    // kit the desktop is going away.
    loop.exec(QEventLoop::DialogExec);
  }
  --modal_depth_;
  return !quitting_;
}

void QtDesktop::SetCursor(kit::Cursor c) {
  // The flag keeps at most one hourglass on Qt's cursor stack: repeated requests add nothing, and
  // a single Default removes it. Other cursor values change nothing here.
  if (c == kit::Cursor::HourGlass && !cursor_overridden_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursor_overridden_ = true;
  } else if (c == kit::Cursor::Default && cursor_overridden_) {
    QApplication::restoreOverrideCursor();
    cursor_overridden_ = false;
  }
}

void QtDesktop::SetRepaintLocked(bool locked) {
  for (auto& [form, window] : windows_) {
    if (window) window->setUpdatesEnabled(!locked);
  }
  if (mdi_) mdi_->setUpdatesEnabled(!locked);
}

// Leaves out the operator's keys and clicks, so repainting during long work cannot start another
// action in the middle of it.
void QtDesktop::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void QtDesktop::ShowWaitAnimation(kit::Form* owner, int kind) {
  // Takes down the previous wait window first, so a second call replaces it instead of leaving two
  // on screen.
  HideWaitAnimation();
  QWidget* over = owner ? WindowOf(*owner) : nullptr;
  if (!over) over = BoxParent();
  const QString text = kind == 1   ? QStringLiteral("Aguarde, copiando...")
                       : kind == 6 ? QStringLiteral("Aguarde, pesquisando...")
                                   : QStringLiteral("Aguarde, processando...");
  wait_ = new WaitWindow(over, text);
  wait_->adjustSize();
  // In screen coordinates, because the wait window is a top-level one. Over an 800x600 window at
  // (100, 50) the centre is (499, 349), so a 200x56 wait window goes to (399, 321).
  const QRect area = over ? QRect(over->mapToGlobal(QPoint(0, 0)), over->size())
                          : QGuiApplication::primaryScreen()->availableGeometry();
  wait_->move(area.center() - QPoint(wait_->width() / 2, wait_->height() / 2));
  wait_->show();
  // The work that follows runs without returning to the event loop: paint now.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtDesktop::HideWaitAnimation() {
  bool had_keyboard = false;
  // Calling this with no wait window showing does nothing, and ShowWaitAnimation relies on that.
  if (wait_) {
    // It is shown without activation, but some platforms activate it anyway.
    had_keyboard = QApplication::activeWindow() == wait_;
    wait_->hide();
    wait_->deleteLater();
  }
  wait_ = nullptr;
  if (had_keyboard) ReturnKeyboard(nullptr);
}

void QtDesktop::PreviewReport(const kit::ReportModel& report, bool print) {
  if (quitting_) return;
  if (!print) {
    ShowReportPreview(report, BoxParent());
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QPageSize::A4));
  // The dialog edits this same printer, so the operator's choices reach PrintReport, with A4 as
  // the starting page size. Cancelling prints nothing.
  QPrintDialog dialog(&printer, BoxParent());
  if (dialog.exec() == QDialog::Accepted) PrintReport(printer, report);
}

int QtDesktop::ScreenWidth() const {
  QScreen* s = QGuiApplication::primaryScreen();
  // The working area, without task bars and the like; 1280 is the answer when Qt reports no
  // screen, paired with 800 for the height.
  return s ? s->availableGeometry().width() : 1280;
}

int QtDesktop::ScreenHeight() const {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry().height() : 800;
}

}  // namespace qtview
