/*
 * Connects the desktop, the kit application, the host routines and the main window, and turns menu
 * and command-line requests into package loads. An order is either picked in OrderChooser or named
 * in a spec; both ways ask the server through FetchOrders, build a start value from the chosen row
 * and end in RunPackage. Connection notices arrive through a callback that holds this object, so
 * it is registered last and removed first. For screenshots, Run starts a poll that watches
 * startup_done_ and the modal state until the picture can be taken.
 */
#include "host/host_app.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <utility>

#include "host/main_window.h"
#include "host/order_chooser.h"
#include "host/order_list.h"
#include "host/package_loader.h"
#include "host/qt_host.h"
#include "kit/net/server_list.h"

namespace host {

namespace {
constexpr const char* kWithdrawalPackage = "ZUL47300";
constexpr const char* kClosingPackage = "PRQ80500";
}  // namespace

// The parameters are moved from in the initialiser list, so the body must read settings_ and
// logged_. The host routines are created before the window because the status line asks them for
// the branch name.
HostApp::HostApp(HostSettings settings, LoggedOperator logged)
    : settings_(std::move(settings)), logged_(std::move(logged)), app_(desktop_) {
  desktop_.SetApplication(&app_);
  host_ = std::make_unique<QtHost>(app_, settings_, logged_.code, logged_.name,
                                   PackageLoader(PackageLoader::DefaultFolders()));
  MainWindowActions actions;
  // The actions capture this, so the object must stay at one address for as long as the window can
  // call them.
  actions.open_withdrawal = [this] { OpenWithdrawal(1, std::nullopt, false); };
  actions.open_for_order = [this](int module) { ChooseOrderAndOpen(module, false); };
  actions.open_from_weighing = [this] { ChooseOrderAndOpen(74, true); };
  actions.open_order_closing = [this] { OpenOrderClosing(); };
  actions.edit_settings = [this] { EditSettings(); };
  window_ = std::make_unique<MainWindow>(std::move(actions));
  desktop_.SetMainWindow(window_.get());
  desktop_.SetMdiArea(window_->mdi());
  window_->SetStatus(QStringLiteral("Operador: %1 - %2").arg(logged_.code, logged_.name),
                     QStringLiteral("Filial: %1 %2").arg(settings_.branch, QString::fromStdString(host_->NomeFiliProc())),
                     QStringLiteral("Servidor: %1:%2").arg(settings_.server_host).arg(settings_.server_port));
  // Connections run on this thread: their news go straight to the status
  // line, and to a box only when work on screen was lost.
  kit::SetConnectionNotices([this](const kit::ConnectionNotice& n) {
    const QString text = QString::fromStdString(n.text);
    const std::vector<kit::ServerAddress> servers = kit::GetServerList();
    const std::size_t at = kit::CurrentServer();
    // With an empty server list no index passes this test: the status line is left alone, but lost
    // work still raises the box below.
    if (at < servers.size())
      window_->ShowConnectionNotice(text, QStringLiteral("Servidor: %1").arg(QString::fromStdString(servers[at].Text())));
    if (n.work_lost) ShowError(text);
  });
}

// The notice callback uses window_, so it goes before anything it touches. The window and then the
// host routines are released by hand while app_ and desktop_ still exist; those two die afterwards
// as members.
HostApp::~HostApp() {
  kit::SetConnectionNotices(nullptr);
  desktop_.SetApplication(nullptr);
  window_.reset();
  host_.reset();
}

void HostApp::ShowError(const QString& text) {
  kit::MessageBoxRequest r;
  r.text = text.toStdString();
  r.kind = kit::MsgDlgType::Error;
  desktop_.MessageBox(r);
}

void HostApp::RunPackage(const std::string& name, const kit::Variant& start) {
  // The menu command is one input: the dispatcher shows what the package
  // throws, and a missing or broken package is the host's error box.
  app_.Dispatch([&] { host_->LoadBPL(name, start); });
}

// The active module and the order's situation are set before the package loads. Without an order
// the situation is empty, the start value is a null Variant, and from_weighing has no effect.
void HostApp::OpenWithdrawal(int module, const std::optional<ChosenOrder>& order, bool from_weighing) {
  host_->SetActiveModule(module, order ? order->situation : std::string());
  const kit::Variant start = order ? BuildStartupArray(*order, from_weighing) : kit::Variant();
  RunPackage(kWithdrawalPackage, start);
}

void HostApp::ChooseOrderAndOpen(int module, bool from_weighing) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // A failed fetch is not examined here: the whole result, error included, is handed to the
  // chooser.
  kit::ServerResult orders =
      FetchOrders(settings_.server_host, settings_.server_port, settings_.branch, {}, {}, logged_.code);
  // Override cursors stack, so this must pair with the call above; it comes before the dialog so
  // the operator does not choose under a wait cursor.
  QApplication::restoreOverrideCursor();
  OrderChooser chooser(std::move(orders), module, from_weighing, window_.get());
  if (chooser.exec() != QDialog::Accepted) return;
  WithdrawalRequest r = chooser.request();
  if (!r.order) return;
  // Uses the module and weighing flag from the chooser's request, not the arguments, which only
  // initialise the dialog.
  OpenWithdrawal(r.module, r.order, r.from_weighing);
}

// Shares the chooser with the withdrawal, opened for module 59 under another title. Only the order
// is read from the request, and it is packed by BuildClosingArray rather than BuildStartupArray.
void HostApp::OpenOrderClosing() {
  kit::ServerResult orders =
      FetchOrders(settings_.server_host, settings_.server_port, settings_.branch, {}, {}, logged_.code);
  OrderChooser chooser(std::move(orders), 59, false, window_.get());
  chooser.setWindowTitle(QStringLiteral("Encerramento de OP"));
  if (chooser.exec() != QDialog::Accepted) return;
  WithdrawalRequest r = chooser.request();
  if (!r.order) return;
  RunPackage(kClosingPackage, BuildClosingArray(*r.order));
}

void HostApp::OpenWithdrawalFor(const host::OpenWithdrawal& spec) {
  if (spec.order.isEmpty()) {
    OpenWithdrawal(spec.module, std::nullopt, false);
    return;
  }
  // Pads to ten characters before asking the server: "123" becomes "0000000123". A longer text
  // would pass through uncut, but the command-line pattern allows ten digits at most.
  const QString order = spec.order.rightJustified(10, QLatin1Char('0'));
  kit::ServerResult r = FetchOrders(settings_.server_host, settings_.server_port, settings_.branch, order,
                                    spec.sub_order, logged_.code);
  if (!r.ok()) {
    ShowError(QString::fromStdString(r.error->message));
    return;
  }
  // A successful call can still bring no order. IsPacket is tested first because AsPacket is only
  // meant for a value that holds a packet.
  if (!r.value.IsPacket() || r.value.AsPacket().rows.empty()) {
    ShowError(QStringLiteral("Ordem de produção %1 não encontrada na filial %2.").arg(order, settings_.branch));
    return;
  }
  // Row 0 is taken, so when no sub-order was named the first row of the answer decides.
  OpenWithdrawal(spec.module, OrderFromPacket(r.value.AsPacket(), 0), spec.from_weighing);
}

// Edits a copy and writes it to disk; settings_ is never changed, so the running session keeps the
// server and branch it started with. The widgets belong to the dialog on the stack and go with it.
void HostApp::EditSettings() {
  QDialog d(window_.get());
  d.setWindowTitle(QStringLiteral("Configurações"));
  auto* host = new QLineEdit(settings_.server_host, &d);
  auto* port = new QSpinBox(&d);
  // The range must be set before the value: a spin box starts with a maximum of 99 and would cut a
  // port such as 8080 down to it.
  port->setRange(1, 65535);
  port->setValue(settings_.server_port);
  auto* db = new QLineEdit(settings_.db_uri, &d);
  auto* branch = new QLineEdit(settings_.branch, &d);
  branch->setMaxLength(4);
  auto* branch_name = new QLineEdit(settings_.branch_name, &d);
  auto* date = new QLineEdit(settings_.processing_date, &d);
  date->setInputMask(QStringLiteral("99/99/9999;_"));
  auto* picture = new QLineEdit(settings_.product_picture, &d);
  auto* form = new QFormLayout(&d);
  form->addRow(QStringLiteral("Servidor de aplicação:"), host);
  form->addRow(QStringLiteral("Porta:"), port);
  form->addRow(QStringLiteral("Banco de dados:"), db);
  form->addRow(QStringLiteral("Filial:"), branch);
  form->addRow(QStringLiteral("Nome da filial:"), branch_name);
  form->addRow(QStringLiteral("Data de processamento:"), date);
  form->addRow(QStringLiteral("Máscara do produto:"), picture);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  form->addRow(buttons);
  if (d.exec() != QDialog::Accepted) return;
  // Starting from the current settings keeps the fields that the dialog does not show.
  HostSettings s = settings_;
  s.server_host = host->text().trimmed();
  s.server_port = port->value();
  s.db_uri = db->text().trimmed();
  s.branch = branch->text().trimmed();
  s.branch_name = branch_name->text().trimmed();
  // With this input mask an untouched field reads as "//", because blanks are dropped and
  // separators stay; it is stored as an empty date.
  s.processing_date = date->text() == QStringLiteral("//") ? QString() : date->text();
  s.product_picture = picture->text().trimmed();
  if (!s.Save(HostSettings::DefaultPath())) {
    ShowError(QStringLiteral("Não foi possível gravar %1.").arg(HostSettings::DefaultPath()));
    return;
  }
  ShowError(QStringLiteral("As configurações valem a partir do próximo acesso ao sistema."));
}

QWidget* HostApp::ScreenshotTarget() const {
  QWidget* target = QApplication::activeModalWidget();
  return target ? target : window_.get();
}

void HostApp::Screenshot(const QString& path) {
  QWidget* target = ScreenshotTarget();
  const bool saved = target->grab().save(path, "PNG");
  if (!saved) std::fprintf(stderr, "retman-host: não foi possível gravar %s\n", path.toLocal8Bit().constData());
  // The exit code tells an automated caller whether the file was written: 0 if so, 1 if not.
  desktop_.Quit(saved ? 0 : 1);
}

void HostApp::ScreenshotWhenReady(const QString& path) {
  // Polled rather than timed: a slow machine takes as long as it needs to
  // load the package and its data. A modal window or box has its own event
  // loop, in which the poll runs all the same.
  auto* poll = new QTimer(window_.get());
  poll->setInterval(50);
  // Shared pointers, because the poll goes on using these after this function has returned.
  auto waited = std::make_shared<QElapsedTimer>();
  waited->start();
  // The window to photograph, as seen at the last poll: it must stay the
  // same, at the same size, over two polls (a window being shown is resized
  // and maximised by the window system after it appears).
  auto last = std::make_shared<std::pair<QPointer<QWidget>, QSize>>();
  QObject::connect(poll, &QTimer::timeout, window_.get(), [this, poll, waited, last, path] {
    QWidget* target = ScreenshotTarget();
    // A modal window counts as settled because the start-up command may still be waiting inside
    // it, with startup_done_ not yet set.
    const bool settled = startup_done_ || desktop_.modal_depth() > 0 || QApplication::activeModalWidget() != nullptr;
    // The QPointer turns null if the widget died between polls, so no dangling address is
    // compared. It also starts null, so the first poll is never steady and the earliest picture
    // comes on the second, after about 100 ms.
    const bool steady = last->first == target && last->second == target->size();
    *last = {target, target->size()};
    const bool ready = settled && steady;
    // After 120 seconds the wait ends anyway: a message goes to stderr and the picture is still
    // taken of whatever is there.
    if (!ready && waited->elapsed() < 120000) return;
    // Stopped before the picture is queued, so that processEvents below cannot fire another poll.
    // Deletion is deferred because this code runs inside the timer's own signal.
    poll->stop();
    poll->deleteLater();
    if (!ready) std::fprintf(stderr, "retman-host: a janela não ficou pronta em 120 s\n");
    // Pending layouts and paints first, then the picture.
    QTimer::singleShot(0, window_.get(), [this, path] {
      QApplication::processEvents();
      Screenshot(path);
    });
  });
  poll->start();
}

int HostApp::Run(const CommandLine& cl) {
  window_->resize(1280, 800);
  window_->show();
  // Asked for, not left to a window manager there may not be.
  window_->activateWindow();
  if (!cl.screenshot.isEmpty()) ScreenshotWhenReady(cl.screenshot);
  if (cl.open_withdrawal) {
    // Queued, so the withdrawal opens once the event loop runs. The flag is set only when
    // OpenWithdrawalFor returns, whether it opened the screen or showed an error.
    QTimer::singleShot(0, window_.get(), [this, spec = *cl.open_withdrawal] {
      OpenWithdrawalFor(spec);
      startup_done_ = true;
    });
  } else {
    startup_done_ = true;
  }
  return QApplication::exec();
}

}  // namespace host
