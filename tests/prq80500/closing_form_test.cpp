// The order-closing package as a host loads it: the shared library opened by
// its file name and IniProc called with the ten values, against the kit's
// test host. Its window is compared whole, as one text.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "kit/host/test_host.h"
#include "kit/ui/application.h"
#include "kit/ui/controls.h"
#include "kit/ui/decl/layout_dump.h"
#include "kit/ui/edit.h"
#include "kit/ui/form.h"

namespace {

// Compared character for character, so the text begins right after the opening delimiter and ends
// with a line break. Rows are 26 pixels apart: box n starts at 44 + 26 * (n - 1), which puts box
// 10 at 278, and each label sits 3 pixels below the top of its box.
constexpr const char* kClosingLayout = R"layout(TfrmEncerraOP frmEncerraOP bounds=40,40,560,360 caption="Encerramento da Ordem de Produção" style=MDIChild
TLabel lblTitulo parent=frmEncerraOP bounds=12,12,520,20 caption="Valores recebidos para o encerramento da OP:"
TLabel lblValor1 parent=frmEncerraOP bounds=12,47,300,20 caption="Indicador de OP consolidada (IDORDPRODCON)"
TEdit edtValor1 parent=frmEncerraOP bounds=320,44,220,22 readonly
TLabel lblValor2 parent=frmEncerraOP bounds=12,73,300,20 caption="Filial (CDFILIAL)"
TEdit edtValor2 parent=frmEncerraOP bounds=320,70,220,22 readonly
TLabel lblValor3 parent=frmEncerraOP bounds=12,99,300,20 caption="Ordem de produção (NRORDPROD)"
TEdit edtValor3 parent=frmEncerraOP bounds=320,96,220,22 readonly
TLabel lblValor4 parent=frmEncerraOP bounds=12,125,300,20 caption="Sub-OP (NRSUBORDPROD)"
TEdit edtValor4 parent=frmEncerraOP bounds=320,122,220,22 readonly
TLabel lblValor5 parent=frmEncerraOP bounds=12,151,300,20 caption="Produto (CDPRODUTO)"
TEdit edtValor5 parent=frmEncerraOP bounds=320,148,220,22 readonly
TLabel lblValor6 parent=frmEncerraOP bounds=12,177,300,20 caption="Situação da OP (IDSITORDPROD)"
TEdit edtValor6 parent=frmEncerraOP bounds=320,174,220,22 readonly
TLabel lblValor7 parent=frmEncerraOP bounds=12,203,300,20 caption="Lote (NRLOTEESTQ)"
TEdit edtValor7 parent=frmEncerraOP bounds=320,200,220,22 readonly
TLabel lblValor8 parent=frmEncerraOP bounds=12,229,300,20 caption="Sub-lote (NRSUBLOTE)"
TEdit edtValor8 parent=frmEncerraOP bounds=320,226,220,22 readonly
TLabel lblValor9 parent=frmEncerraOP bounds=12,255,300,20 caption="Indicador de OP consolidada (IDORDPRODCON)"
TEdit edtValor9 parent=frmEncerraOP bounds=320,252,220,22 readonly
TLabel lblValor10 parent=frmEncerraOP bounds=12,281,300,20 caption="Processo de fabricação (CDPROCFABRIC)"
TEdit edtValor10 parent=frmEncerraOP bounds=320,278,220,22 readonly
TButton btnOK parent=frmEncerraOP bounds=458,318,90,28 caption="&OK" default cancel
)layout";

class ClosingPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the library is loaded, so that desktop failures from then on count as test
    // failures.
    host_.desktop().OnFailure = [](const std::string& what) { ADD_FAILURE() << what; };
    // Left loaded: the windows it made live in the test host until the end.
    lib_ = ::dlopen(RETMAN_LIB_DIR "/libprq80500.so", RTLD_NOW);
    // A fatal failure in SetUp keeps the test body from running, so no test calls through a null
    // pointer.
    ASSERT_NE(lib_, nullptr) << ::dlerror();
    // The symbol is looked up by its plain name and nothing checks the cast, so this signature has
    // to match the library's IniProc exactly.
    ini_proc_ = reinterpret_cast<void (*)(const kit::Variant&)>(::dlsym(lib_, "IniProc"));
    ASSERT_NE(ini_proc_, nullptr);
  }

  // The start as the withdrawal screen's closing sends it, one input of the host.
  kit::Form* Start() {
    // The values are told apart by position alone, so their order is the contract with the
    // package. They are sent as text, which keeps the leading zeros of codes such as "0000001001".
    const kit::Variant start(kit::Variant::Array{"N", "0001", "0000001001", "A", "0000000501", "2", "BB2406-051",
                                                 "0001", "N", "PF001"});
    // The call runs inside Dispatch, so the application handles it as it would a user's action.
    EXPECT_TRUE(host_.App().Dispatch([&] { ini_proc_(start); }));
    for (kit::Form* f : host_.App().Forms())
      if (f->Name() == "frmEncerraOP") return f;
    // Null means the start created no such window; each test asserts on this before using the
    // form.
    return nullptr;
  }

  kit::TestHost host_;
  void* lib_ = nullptr;
  void (*ini_proc_)(const kit::Variant&) = nullptr;
};

TEST_F(ClosingPackageTest, TheWindowIsTheDeclaredLayout) {
  kit::Form* form = Start();
  ASSERT_NE(form, nullptr);
  // The dump lists place, caption and flags but not the text in the boxes, which the next test
  // checks separately.
  EXPECT_EQ(kit::LayoutDump(*form), kClosingLayout);
}

TEST_F(ClosingPackageTest, EachValueShowsInItsBoxInTheOrderSent) {
  kit::Form* form = Start();
  ASSERT_NE(form, nullptr);
  std::string shown;
  // Boxes count from 1 and the sent array from 0, so edtValor7 shows element 6, "BB2406-051".
  for (int i = 1; i <= 10; ++i) {
    const std::string n = std::to_string(i);
    shown += form->Get<kit::Edit>("edtValor" + n).Text() + "\n";
  }
  EXPECT_EQ(shown, "N\n0001\n0000001001\nA\n0000000501\n2\nBB2406-051\n0001\nN\nPF001\n");
}

// OK is bound by name to closing, and the closed window frees itself.
TEST_F(ClosingPackageTest, OkClosesAndFreesTheWindow) {
  kit::Form* form = Start();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(host_.App().Click(form->Get<kit::Button>("btnOK")));
  // The form pointer is no longer valid after the click, so the check searches the application's
  // list by name and does not touch it.
  for (kit::Form* f : host_.App().Forms()) EXPECT_NE(f->Name(), "frmEncerraOP");
}

}  // namespace
