/*
 * Runs small test libraries through host::PackageLoader and compares what Run returns: an empty
 * optional when the package ran or stopped silently, otherwise the message for the operator.
 * EchoSymbol reaches into the echo library that Run has already loaded, so a test can read the
 * start value and call count that IniProc left there. That state belongs to the library and
 * outlives a single loader, so calls are counted as a difference. The closing tests load the real
 * PRQ80500 package inside a kit::TestHost and look at the form or message it produces.
 */
#include "host/package_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::filesystem::path PackagesFolder() { return RETMAN_TEST_PACKAGES; }

host::PackageLoader Loader() { return host::PackageLoader({PackagesFolder()}); }

template <typename Fn>
Fn EchoSymbol(const char* name) {
  // RTLD_NOLOAD gives a handle only when the library is already in the process, so a Run of the
  // echo package must come first. It is the same instance, with the same variables, that the
  // loader called.
  void* handle = ::dlopen((PackagesFolder() / "libe2eecho.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(handle, nullptr);
  return reinterpret_cast<Fn>(::dlsym(handle, name));
}

TEST(PackageLoader, PlainNamesOnly) {
  struct Case { std::string name; bool plain; };
  // Only ASCII letters and digits pass, from 1 to 64 of them: 64 is accepted and 65 refused, and
  // the accented name fails on its non-ASCII bytes.
  const Case cases[] = {
      {"PRQ80500", true}, {"zul47300", true}, {"Zul47300", true}, {"", false}, {"../evil", false},
      {"lib/zul", false}, {"zul.so", false}, {"zul 47", false}, {"zul\n", false}, {"açúcar", false},
      {"a-b", false}, {std::string(65, 'a'), false}, {std::string(64, 'a'), true},
  };
  for (const auto& c : cases) EXPECT_EQ(host::PackageLoader::IsPlainName(c.name), c.plain) << '"' << c.name << '"';
}

TEST(PackageLoader, RefusesAPathBeforeTouchingTheDisk) {
  auto loader = Loader();
  // A missing file gives a different message, so this text shows that the name was judged before
  // any search.
  EXPECT_EQ(loader.Run("../../lib/e2eecho", kit::Variant()),
            "Nome de pacote inválido: \"../../lib/e2eecho\". Use apenas letras e dígitos.");
}

TEST(PackageLoader, CallsIniProcWithTheStartValueByLowerCaseName) {
  auto loader = Loader();
  kit::Variant start(kit::Variant::Array{"0001", "10", true});
  EXPECT_EQ(loader.Run("E2EEcho", start), std::nullopt);
  EXPECT_STREQ(EchoSymbol<const char* (*)()>("EchoLastStart")(), "[\"0001\", \"10\", True]");
  // Loaded once, called again.
  const int before = EchoSymbol<int (*)()>("EchoCalls")();
  // Another spelling of the name reaches the same library, so its counter goes up by exactly one
  // instead of starting again.
  EXPECT_EQ(loader.Run("e2eecho", kit::Variant()), std::nullopt);
  EXPECT_EQ(EchoSymbol<int (*)()>("EchoCalls")(), before + 1);
  EXPECT_STREQ(EchoSymbol<const char* (*)()>("EchoLastStart")(), "null");
}

TEST(PackageLoader, AnErrorInsideThePackageIsReportedAndASilentStopIsNot) {
  auto loader = Loader();
  EXPECT_EQ(loader.Run("e2eecho", kit::Variant("throw")), "Falha ao criar a tela.");
  // kit::Abort comes back as the same empty result as a success, so the caller cannot tell the two
  // apart and shows nothing.
  EXPECT_EQ(loader.Run("e2eecho", kit::Variant("abort")), std::nullopt);
}

TEST(PackageLoader, MissingPackageNamesTheFileAndTheFolders) {
  auto loader = Loader();
  // The message quotes the name as it was asked for, but the file name in lower case, as it was
  // looked for.
  EXPECT_EQ(loader.Run("PRQ99999", kit::Variant()),
            "Pacote \"PRQ99999\" não encontrado (libprq99999.so em " + PackagesFolder().string() + ").");
}

TEST(PackageLoader, ALibraryWithoutIniProcIsRefused) {
  auto loader = Loader();
  EXPECT_EQ(loader.Run("e2enoentry", kit::Variant()),
            "O pacote \"e2enoentry\" não exporta o ponto de entrada IniProc.");
}

TEST(PackageLoader, APackageThatCannotLinkIsRefusedWithTheLinkerReason) {
  auto loader = Loader();
  auto error = loader.Run("e2eunresolved", kit::Variant());
  ASSERT_TRUE(error.has_value());
  // rfind from position 0 tests for a prefix. What follows is the dynamic linker's own wording, so
  // only the missing symbol's name is looked for in it.
  EXPECT_EQ(error->rfind("Não foi possível carregar o pacote \"e2eunresolved\": ", 0), 0u) << *error;
  EXPECT_NE(error->find("FunctionNobodyDefines"), std::string::npos) << *error;
}

TEST(PackageLoader, DefaultFoldersAreTheLibFolderBesideTheExecutableThenItsOwn) {
  auto folders = host::PackageLoader::DefaultFolders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].filename(), "lib");
  // The second folder is a sibling of the first: for a program in /x/bin they are /x/lib and
  // /x/bin.
  EXPECT_EQ(folders[1].parent_path(), folders[0].parent_path());
}

}  // namespace

// The real order-closing package, loaded by name as the withdrawal screen's
// closing does, shows the ten values it was given.
#include "kit/host/test_host.h"
#include "kit/ui/controls.h"
#include "kit/ui/edit.h"
#include "kit/ui/form.h"

namespace {

TEST(OrderClosingPackage, ShowsTheTenValuesItReceives) {
  kit::TestHost test_host;
  host::PackageLoader loader({RETMAN_LIB_DIR});
  const kit::Variant start(kit::Variant::Array{"N", "0001", "0000001001", "A", "0000000501", "2", "BB2406-051",
                                               "0001", "N", "PF001"});
  ASSERT_EQ(loader.Run("PRQ80500", start), std::nullopt);
  kit::Form* form = nullptr;
  for (kit::Form* f : test_host.App().Forms())
    if (f->Name() == "frmEncerraOP") form = f;
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Caption(), "Encerramento da Ordem de Produção");
  EXPECT_EQ(form->Style(), kit::FormStyle::MDIChild);
  const char* expected[] = {"N", "0001", "0000001001", "A", "0000000501", "2", "BB2406-051", "0001", "N", "PF001"};
  // The edits are numbered from 1 and the array from 0: i = 2 reads edtValor3, which must hold
  // "0000001001", the value that lblValor3 describes.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(form->Get<kit::Edit>("edtValor" + std::to_string(i + 1)).Text(), expected[i]) << i;
  }
  EXPECT_EQ(form->Get<kit::Label>("lblValor3").Caption(), "Ordem de produção (NRORDPROD)");
}

TEST(OrderClosingPackage, AStartValueOfAnotherShapeIsRefusedWithAMessage) {
  kit::TestHost test_host;
  test_host.desktop().Answer(
      "Encerramento de OP: o pacote espera dez valores de início e recebeu 3.", kit::mrOk);
  host::PackageLoader loader({RETMAN_LIB_DIR});
  // The package shows the refusal itself, so Run has no error to return. The answer queued
  // beforehand being used up proves the message appeared, and no form may be left behind.
  EXPECT_EQ(loader.Run("PRQ80500", kit::Variant(kit::Variant::Array{"N", "0001", "1"})), std::nullopt);
  EXPECT_EQ(test_host.desktop().PendingAnswers(), 0u);
  EXPECT_TRUE(test_host.App().Forms().empty());
}

}  // namespace
