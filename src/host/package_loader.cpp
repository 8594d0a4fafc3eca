/*
 * Turns a package name into the IniProc function of a shared library and calls it. Resolve
 * validates the name, looks in loaded_, then searches the folders in order and loads the first
 * match. Only a successful load is remembered, so a name that failed is searched for again next
 * time. Run adds the call itself and turns failures into text for the operator.
 */
#include "host/package_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <system_error>

#include "kit/data/abort.h"

namespace host {

namespace {

std::filesystem::path ExecutableFolder() {
  // Linux exposes the running program as this link. If it cannot be read, the current directory
  // stands in.
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return self.parent_path();
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

PackageLoader::PackageLoader(std::vector<std::filesystem::path> folders) : folders_(std::move(folders)) {}

std::vector<std::filesystem::path> PackageLoader::DefaultFolders() {
  auto exe = ExecutableFolder();
  // With the program in /opt/app/bin, this gives /opt/app/lib and then /opt/app/bin.
  return {(exe.parent_path() / "lib").lexically_normal(), exe};
}

bool PackageLoader::IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  // The test against 0x80 keeps out bytes that some locales count as letters. Dots and slashes
  // fail isalnum, so the name cannot form a path.
  return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) != 0 && c < 0x80; });
}

PackageLoader::Resolved PackageLoader::Resolve(std::string_view name) {
  if (!IsPlainName(name)) {
    return {nullptr, "Nome de pacote inválido: \"" + std::string(name.substr(0, 64)) +
                         "\". Use apenas letras e dígitos."};
  }
  // "RetMan" and "retman" share one key and one file, libretman.so, so the library is not loaded
  // under two names.
  const std::string key = Lower(name);
  if (auto it = loaded_.find(key); it != loaded_.end()) return {it->second, {}};

  const std::string file = "lib" + key + ".so";
  std::filesystem::path found;
  for (const auto& folder : folders_) {
    std::error_code ec;
    // With the error_code overload, a folder that is missing or unreadable is passed over without
    // an exception.
    if (std::filesystem::is_regular_file(folder / file, ec)) {
      found = folder / file;
      break;
    }
  }
  if (found.empty()) {
    std::string where;
    for (const auto& folder : folders_) where += (where.empty() ? "" : ", ") + folder.string();
    return {nullptr, "Pacote \"" + std::string(name) + "\" não encontrado (" + file + " em " + where + ")."};
  }

  // RTLD_NOW: a package with an unresolved symbol is refused here, not when a
  // handler first reaches the missing function.
  void* handle = ::dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return {nullptr, "Não foi possível carregar o pacote \"" + std::string(name) + "\": " + (why ? why : "erro desconhecido")};
  }
  ::dlerror();
  void* symbol = ::dlsym(handle, "IniProc");
  if (symbol == nullptr) {
    ::dlclose(handle);
    return {nullptr, "O pacote \"" + std::string(name) + "\" não exporta o ponto de entrada IniProc."};
  }
  // dlsym returns an untyped address and the cast checks nothing: the package must export IniProc
  // with exactly the EntryPoint signature.
  auto entry = reinterpret_cast<EntryPoint>(symbol);
  loaded_.emplace(key, entry);
  return {entry, {}};
}

std::optional<std::string> PackageLoader::Run(std::string_view name, const kit::Variant& start) {
  Resolved resolved = Resolve(name);
  if (resolved.entry == nullptr) return resolved.error;
  try {
    // Abort derives from std::exception, so its handler has to come first; otherwise a silent stop
    // would be reported as an error.
    resolved.entry(start);
  } catch (const kit::Abort&) {
    // The package has already told the operator why it stopped.
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return "O pacote \"" + std::string(name) + "\" terminou com um erro desconhecido.";
  }
  return std::nullopt;
}

}  // namespace host
