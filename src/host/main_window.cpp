/*
 * Builds the main window: the document area, the menus and the status bar. Menu commands for
 * screens and settings go through the stored actions, while quitting and arranging windows are
 * wired straight to Qt's own slots. The status labels start empty and are filled by SetStatus; a
 * later connection notice changes the server label alone.
 */
#include "host/main_window.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>

namespace host {

namespace {
// Runs an action only when it was given, so a host without one module still starts.
template <typename F, typename... A>
void Call(const F& f, A... a) {
  // Calling an empty std::function would throw std::bad_function_call, so the command does nothing
  // instead.
  if (f) f(a...);
}
}  // namespace

// The lambdas below capture this and look up actions_ when the command is triggered, so the
// actions must stay usable as long as the window does.
MainWindow::MainWindow(MainWindowActions actions, QWidget* parent)
    : QMainWindow(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("frmPrincipal"));
  setWindowTitle(QStringLiteral("Retman - Controle de Estoque e Produção"));
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName(QStringLiteral("mdiPrincipal"));
  mdi_->setBackground(QColor(0x5a, 0x6e, 0x8c));
  setCentralWidget(mdi_);

  QMenu* system = menuBar()->addMenu(QStringLiteral("&Sistema"));
  system->addAction(QStringLiteral("&Configurações..."), this, [this] { Call(actions_.edit_settings); });
  system->addSeparator();
  QAction* quit = system->addAction(QStringLiteral("Sai&r"), this, &QWidget::close);
  quit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

  QMenu* production = menuBar()->addMenu(QStringLiteral("&Produção"));
  QAction* withdrawal = production->addAction(QStringLiteral("&Retirada / Devolução de Insumos"), this,
                                              [this] { Call(actions_.open_withdrawal); });
  withdrawal->setObjectName(QStringLiteral("mnuRetMan"));
  withdrawal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  // Modules 59 and 74 share one action and differ only in the number passed; addAction returns the
  // new QAction, so the object name goes to the menu entry.
  production->addAction(QStringLiteral("Apontamento de Produção (módulo 59)..."), this,
                        [this] { Call(actions_.open_for_order, 59); })
      ->setObjectName(QStringLiteral("mnuModulo59"));
  production->addAction(QStringLiteral("Pesagem (módulo 74)..."), this, [this] { Call(actions_.open_for_order, 74); })
      ->setObjectName(QStringLiteral("mnuModulo74"));
  production->addAction(QStringLiteral("Confirmação de &Pesagem..."), this, [this] { Call(actions_.open_from_weighing); })
      ->setObjectName(QStringLiteral("mnuConfPesagem"));
  production->addSeparator();
  production->addAction(QStringLiteral("&Encerramento de OP..."), this, [this] { Call(actions_.open_order_closing); })
      ->setObjectName(QStringLiteral("mnuPRQ80500"));

  QMenu* window = menuBar()->addMenu(QStringLiteral("&Janela"));
  window->addAction(QStringLiteral("&Cascata"), mdi_, &QMdiArea::cascadeSubWindows);
  window->addAction(QStringLiteral("&Lado a lado"), mdi_, &QMdiArea::tileSubWindows);
  // Each child gets a close event and may refuse it, so some windows can stay open.
  window->addAction(QStringLiteral("&Fechar todas"), mdi_, &QMdiArea::closeAllSubWindows);

  operator_label_ = new QLabel(this);
  branch_label_ = new QLabel(this);
  server_label_ = new QLabel(this);
  // Equal stretch splits the free width between operator and branch; the server label is
  // permanent, so temporary messages do not cover it.
  statusBar()->addWidget(operator_label_, 1);
  statusBar()->addWidget(branch_label_, 1);
  statusBar()->addPermanentWidget(server_label_);
}

void MainWindow::SetStatus(const QString& operator_text, const QString& branch_text, const QString& server_text) {
  operator_label_->setText(operator_text);
  branch_label_->setText(branch_text);
  server_label_->setText(server_text);
}

void MainWindow::ShowConnectionNotice(const QString& text, const QString& server_text) {
  server_label_->setText(server_text);
  // The message hides the operator and branch labels for 60000 ms, one minute, then they return; a
  // newer message replaces it sooner.
  statusBar()->showMessage(text, 60000);
}

}  // namespace host
