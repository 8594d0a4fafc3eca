// Boxes and small windows answered from the keyboard in retman-host's real
// window, against an in-process retman-server on a temporary demo database.
// Nothing is clicked once the command is started: every box is closed with
// Enter (real X keys under Xvfb), each window is typed into where it puts the
// caret, and after the last one a Down key must reach the planned-input grid
// and move its row, so a box or window that leaves the keyboard elsewhere
// fails. What is checked is what the operator saw and what the database holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "typed_host.h"

namespace retman::e2e {
namespace {

// One thing the operator types once `ready` names the widget that must hold
// the keyboard (null until it does): `text` first, then `keys`, by their
// xdotool names.
struct Step {
  std::string what;
  std::function<QWidget*()> ready;
  QString text;
  QStringList keys;
  std::function<void()> before;
};

Qt::Key QtKey(const QString& name) {
  static const std::map<QString, Qt::Key> keys = {
      {QStringLiteral("Return"), Qt::Key_Return}, {QStringLiteral("Escape"), Qt::Key_Escape},
      {QStringLiteral("Tab"), Qt::Key_Tab},       {QStringLiteral("Down"), Qt::Key_Down},
      {QStringLiteral("End"), Qt::Key_End},       {QStringLiteral("space"), Qt::Key_Space},
  };
  auto it = keys.find(name);
  return it == keys.end() ? Qt::Key_unknown : it->second;
}

// Plays the steps in order from a poll, so they run inside whatever modal
// loop is up; a step whose widget never takes the keyboard stops the play,
// is named, and whatever is still up is closed so the command returns. On an
// X server a step's keys are one xdotool run the poll waits for without
// blocking; offscreen they are key events.
class Typist {
 public:
  explicit Typist(std::vector<Step> steps) : steps_(std::move(steps)) {
    poll_.setInterval(50);
    waited_.start();
    QObject::connect(&poll_, &QTimer::timeout, [this] { Tick(); });
    poll_.start();
  }
  bool done() const { return next_ == steps_.size() && !typing_; }
  const std::string& stuck() const { return stuck_; }
  bool over() const { return done() || (!stuck_.empty() && !poll_.isActive()); }

 private:
  void Tick() {
    if (typing_) {
      if (xdotool_.state() != QProcess::NotRunning) return;
      EXPECT_TRUE(xdotool_.exitStatus() == QProcess::NormalExit && xdotool_.exitCode() == 0)
          << "xdotool failed: " << xdotool_.readAllStandardError().toStdString();
      if (!runs_.empty()) {
        xdotool_.start(QStringLiteral("xdotool"), runs_.front());
        runs_.erase(runs_.begin());
        return;
      }
      typing_ = false;
      Advance();
      return;
    }
    if (!stuck_.empty()) {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) box->reject();
        else modal->close();
      } else {
        poll_.stop();
      }
      return;
    }
    if (done()) return;
    const Step& s = steps_[next_];
    if (!s.ready()) {
      if (waited_.elapsed() > kWaitMs) {
        QWidget* f = QApplication::focusWidget();
        QWidget* w = QApplication::activeWindow();
        stuck_ = s.what + " never took the keyboard: it is on " +
                 (f ? f->objectName().toStdString() + " (" + f->metaObject()->className() + ")" : "nothing") +
                 " in " + (w ? w->objectName().toStdString() + " (" + w->metaObject()->className() + ")" : "no window");
      }
      return;
    }
    if (s.before) s.before();
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
      // One run types, the next presses: "type" takes every word after it as text.
      const QStringList delay{QStringLiteral("--delay"), QStringLiteral("30")};
      if (!s.text.isEmpty()) runs_.push_back(QStringList{QStringLiteral("type")} + delay + QStringList{s.text});
      if (!s.keys.isEmpty()) runs_.push_back(QStringList{QStringLiteral("key")} + delay + s.keys);
      typing_ = true;
      xdotool_.start(QStringLiteral("xdotool"), runs_.front());
      runs_.erase(runs_.begin());
      return;
    }
    // Sent from a timer of their own: the poll does not fire again inside
    // its own tick, and a modal loop the keys open needs it.
    QTimer::singleShot(0, [text = s.text, keys = s.keys] {
      if (!text.isEmpty() && QApplication::focusWidget()) QTest::keyClicks(QApplication::focusWidget(), text);
      for (const QString& k : keys)
        if (QWidget* target = QApplication::focusWidget()) QTest::keyClick(target, QtKey(k));
    });
    Advance();
  }
  void Advance() {
    ++next_;
    waited_.restart();
    if (next_ == steps_.size()) poll_.stop();
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  bool typing_ = false;
  QProcess xdotool_;
  std::vector<QStringList> runs_;  // still to start, in order
  std::string stuck_;
  QTimer poll_;
  QElapsedTimer waited_;
};

// The window a form is shown in, once it is the active one.
QWidget* ActiveWindowOf(const char* form) {
  QWidget* active = QApplication::activeWindow();
  if (!active || !active->isVisible()) return nullptr;
  if (active->objectName() == QLatin1String(form) || active->findChild<QWidget*>(QLatin1String(form))) return active;
  return nullptr;
}

class DialogKeys;

struct Case {
  const char* name;
  const char* operador;
  const char* password;
  const char* branch;
  const char* order;
  int rows;
  std::vector<std::string> setup;       // before the screen opens
  std::vector<std::string> after_load;  // once the order is on screen
  std::function<void(DialogKeys&)> start;
  std::function<std::vector<Step>(DialogKeys&)> steps;
  std::vector<std::string> boxes;
  std::function<void(DialogKeys&)> check;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DialogKeys : public TypedHost, public ::testing::WithParamInterface<Case> {
 public:
  // Boxes are recorded and left for the keyboard.
  void WatchBoxes() override {
    host_->desktop().OnBoxShown = [this](QMessageBox& box) { boxes_.push_back(box.text().toStdString()); };
  }

  // The box of `text`, once it holds the keyboard.
  Step Box(const std::string& text, const char* key = "Return") {
    return {"the box \"" + text + "\"",
            [text]() -> QWidget* {
              auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
              return b && b->isVisible() && b->isActiveWindow() && b->text().toStdString() == text ? b : nullptr;
            },
            {}, {QString::fromLatin1(key)}, {}};
  }
  // The window of `form` with the keyboard in its control `field`.
  static std::function<QWidget*()> In(const char* form, const char* field) {
    return [form, field]() -> QWidget* {
      QWidget* w = ActiveWindowOf(form);
      QWidget* f = QApplication::focusWidget();
      return w && f && w->isAncestorOf(f) && f->objectName() == QLatin1String(field) ? f : nullptr;
    };
  }
  // Back on the screen with the keyboard in the planned-input grid: Down
  // moves its row.
  Step BackInTheGrid() {
    return {"the planned-input grid",
            [this]() -> QWidget* {
              return QApplication::activeModalWidget() == nullptr && host_->window().isActiveWindow() &&
                             inputs_->hasFocus()
                         ? inputs_
                         : nullptr;
            },
            {}, {QStringLiteral("Down")}, [this] { row_before_ = CurrentRow(); }};
  }
  Step Type(std::string what, std::function<QWidget*()> ready, QString text, QStringList keys) {
    return {std::move(what), std::move(ready), std::move(text), std::move(keys), {}};
  }
  void ClickButton(const char* name) { Click(name); }
  // The planned input of a product, by its name, becomes the current one.
  void ClickInputRow(const char* name) {
    int row = -1;
    const QAbstractItemModel& m = *inputs_->model();
    for (int r = 0; r < m.rowCount(); ++r)
      for (int c = 0; c < m.columnCount(); ++c)
        if (m.data(m.index(r, c)).toString() == QString::fromUtf8(name)) row = r;
    ASSERT_GE(row, 0) << name;
    ClickCell(*inputs_, row, "Qtde. Prevista");
    ASSERT_EQ(row, CurrentRow());
  }
  // The row the grid's indicator marks.
  int CurrentRow() const {
    const QAbstractItemModel& m = *inputs_->model();
    for (int r = 0; r < m.rowCount(); ++r)
      if (m.headerData(r, Qt::Vertical, Qt::DisplayRole).toString() == QStringLiteral("\u25B6")) return r;
    return -1;
  }
  std::int64_t Count(const std::string& sql) { return server_.QueryValue(sql).AsInteger(); }

  retman::testing::ServerFixture& server() { return server_; }
  QTableView& inputs() { return *inputs_; }
  const std::vector<std::string>& boxes() const { return boxes_; }
  int row_before_ = -1;
};

constexpr const char* kLaunchOf2001 =
    "(SELECT NRLANCESTQ FROM ITRETIRADAEST WHERE CDFILIAL = '0002' AND NRORDPROD = '0000002001' "
    "AND CDPRODUTO = '0000000102')";
constexpr const char* kNothingWaited = "Nenhum item desta OP aguardava a evolução do estoque.";
constexpr const char* kConfTroca =
    "Ao confirmar, o insumo original será substituído pelo(s) produto(s) marcado(s). Deseja continuar? Atenção! Se "
    "o produto substituto já existir, a quantidade será acrescida ao insumo original.";
constexpr const char* kTiedToLoss =
    "Operação não permitida: Este insumo não pode ser substituído pois está associado a uma perda.";
constexpr const char* kResinOf1001 =
    "SELECT NRLANCESTQ FROM ITRETIRADAEST WHERE CDFILIAL = '0001' AND NRORDPROD = '0000001001' AND "
    "CDPRODUTO = '0000000100'";
constexpr const char* kTurpentineOf1002 =
    "SELECT COUNT(*) FROM LOTITRETIEST L JOIN ITRETIRADAEST I ON I.CDFILIAL = L.CDFILIAL AND I.NRRETEST = L.NRRETEST "
    "AND I.NRSEQRETPROD = L.NRSEQRETPROD WHERE I.NRORDPROD = '0000001002' AND L.CDPRODUTO = '0000000103' AND "
    "L.NRLOTEESTQ = 'AG2406-002' AND L.QTRETPROD = 180";

// The inheritance of order 1002, whose log of lots without stock is closed by `key`.
Case Inheritance(const char* name, const char* key) {
  return {name, "DEMO", "demo123", "0001", "1002", 5, {}, {},
          [](DialogKeys& t) { t.ClickButton("sbtHeranca"); },
          [key](DialogKeys& t) {
            return std::vector<Step>{
                t.Type("the log of lots without stock", [] { return ActiveWindowOf("frmLogAtuEst"); }, {},
                       {QString::fromLatin1(key)}),
                t.BackInTheGrid()};
          },
          {},
          [](DialogKeys& t) { EXPECT_EQ(1, t.Count(kTurpentineOf1002)); }};
}

const Case kCases[] = {
    {"NothingLeftToEvolve", "DEMO", "demo123", "0002", "2001", 4,
     {"UPDATE PARAMAN SET IDUTBALCWTFECHOP = 'N' WHERE CDFILIAL = '0002'",
      "UPDATE PARAMFILIAL SET IDESTONLINE = 'S' WHERE CDFILIAL = '0002'"},
     // Another station evolved the item after the list was read.
     {std::string("UPDATE ITLANCTOEST SET IDEVOLESTOQ = 'S' WHERE CDFILIAL = '0002' AND NRLANCESTQ = ") +
      kLaunchOf2001},
     [](DialogKeys& t) { t.ClickButton("sbtEvolEstq"); },
     [](DialogKeys& t) { return std::vector<Step>{t.Box(kNothingWaited), t.BackInTheGrid()}; },
     {kNothingWaited},
     [](DialogKeys&) {}},
    {"SubstitutionOfAnInputTiedToALoss", "DEMO", "demo123", "0001", "1005", 4, {}, {},
     [](DialogKeys& t) {
       t.ClickInputRow("RESINA ALQUIDICA MEDIA 60%");
       t.ClickButton("sbtTrocaProdutos");
     },
     [](DialogKeys& t) {
       return std::vector<Step>{
           // Space marks the substitute, End goes to its quantity, Enter ends
           // the typing and the next Enter confirms.
           t.Type("the substitutes", DialogKeys::In("frmProdSubst", "dbgPadrao"), {},
                  {QStringLiteral("space"), QStringLiteral("End")}),
           t.Type("the substitute's quantity", DialogKeys::In("frmProdSubst", "dbgPadrao"), QStringLiteral("100"),
                  {QStringLiteral("Return"), QStringLiteral("Return")}),
           t.Box(kConfTroca), t.Box(kTiedToLoss), t.BackInTheGrid()};
     },
     {kConfTroca, kTiedToLoss},
     [](DialogKeys& t) {
       const std::string inputs = "SELECT COUNT(*) FROM ITRETIRADAEST WHERE NRORDPROD = '0000001005' AND CDPRODUTO = ";
       EXPECT_EQ(1, t.Count(inputs + "'0000000100'"));
       EXPECT_EQ(0, t.Count(inputs + "'0000000105'"));
       EXPECT_EQ(1, t.Count("SELECT COUNT(*) FROM PERDAOP P JOIN ITRETIRADAEST I ON I.CDFILIAL = P.CDFILIAL AND "
                            "I.NRRETEST = P.NRRETEST AND I.NRSEQRETPROD = P.NRSEQRETPROD WHERE P.NRPERDAOP = '00002'"));
     }},
    {"EnterInTheAuthorisationPassword", "JOAO", "joao123", "0001", "1001", 4, {}, {},
     [](DialogKeys& t) {
       ClickCell(t.inputs(), 0, "4");  // the resin's mark
       t.ClickButton("sbtAtualEstoq");
     },
     [](DialogKeys& t) {
       return std::vector<Step>{
           t.Type("the authorising operator", DialogKeys::In("frmConfAutoriza", "medOperador"), QStringLiteral("demo"),
                  {QStringLiteral("Tab")}),
           t.Type("the authorising password", DialogKeys::In("frmConfAutoriza", "edtSenha"),
                  QStringLiteral("demo123"), {QStringLiteral("Return")}),
           t.BackInTheGrid()};
     },
     {},
     [](DialogKeys& t) {
       EXPECT_FALSE(t.server().QueryValue(kResinOf1001).IsNull());
       EXPECT_EQ("DEMO", t.server()
                             .QueryValue("SELECT CDOPERCONF FROM LOGAUTORIZA WHERE CDOPERADOR = 'JOAO' AND "
                                         "IDRESULTADO = 'S'")
                             .AsString());
     }},
    Inheritance("EnterClosesTheInheritanceLog", "Return"),
    Inheritance("EscapeClosesTheInheritanceLog", "Escape"),
};

TEST_P(DialogKeys, EveryBoxAndWindowIsAnsweredFromTheKeyboard) {
  const Case& c = GetParam();
  for (const std::string& sql : c.setup) server_.Exec(sql);
  ASSERT_NO_FATAL_FAILURE(LogIn(c.operador, c.password, c.branch));
  ASSERT_NO_FATAL_FAILURE(OpenScreen());
  ASSERT_NO_FATAL_FAILURE(OpenOrder(c.order, c.rows));
  for (const std::string& sql : c.after_load) server_.Exec(sql);
  Typist typist(c.steps(*this));
  ASSERT_NO_FATAL_FAILURE(c.start(*this));
  ASSERT_TRUE(QTest::qWaitFor([&] { return typist.over(); }, 3 * kWaitMs));
  EXPECT_EQ("", typist.stuck());
  EXPECT_EQ(c.boxes, boxes_);
  // The Down typed last reached the grid.
  EXPECT_TRUE(QTest::qWaitFor([this] { return row_before_ >= 0 && CurrentRow() == row_before_ + 1; }, kWaitMs))
      << "row " << CurrentRow() << ", was " << row_before_;
  Screenshot((std::string("x11_dialog_keys_") + c.name + ".png").c_str());
  c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Operator, DialogKeys, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace retman::e2e
