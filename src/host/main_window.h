#pragma once
// MainWindow: the host's main window: a multiple-document area in which the
// screen packages open their child windows, the menus that start them, and a
// status bar naming operator, branch and server.
//
// Owns its widgets; knows nothing of packages: each menu command calls the
// action it was given. GUI thread only.

#include <QMainWindow>
#include <functional>

class QLabel;
class QMdiArea;

namespace host {

struct MainWindowActions {
  std::function<void()> open_withdrawal;            // child window, no order
  std::function<void(int module)> open_for_order;   // modules 59 and 74
  std::function<void()> open_from_weighing;         // maximised and modal
  std::function<void()> open_order_closing;         // PRQ80500
  std::function<void()> edit_settings;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(MainWindowActions actions, QWidget* parent = nullptr);

  QMdiArea* mdi() const { return mdi_; }
  void SetStatus(const QString& operator_text, const QString& branch_text, const QString& server_text);
  // A connection's news (it moved to another server): in the status line for
  // a while, the server it is on now beside it.
  void ShowConnectionNotice(const QString& text, const QString& server_text);

 private:
  MainWindowActions actions_;
  QMdiArea* mdi_;
  QLabel* operator_label_;
  QLabel* branch_label_;
  QLabel* server_label_;
};

}  // namespace host
