#pragma once
// PackageLoader: finds a screen package by name, loads it and calls its entry
// point, as the host does when a menu or another package asks for a screen.
//
// A package is "lib<name in lower case>.so" in one of the loader's folders
// (beside the executable's lib folder by default) exporting
//   extern "C" void IniProc(const kit::Variant& start);
// Only plain names (letters and digits) are accepted, so a name can never
// reach outside the package folders. A loaded package stays loaded for the
// life of the process: its module variables and open windows live on after
// IniProc returns, so it is never unloaded.
//
// Owned by the host; used on the user-interface thread only.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/data/variant.h"

namespace host {

class PackageLoader {
 public:
  using EntryPoint = void (*)(const kit::Variant&);

  explicit PackageLoader(std::vector<std::filesystem::path> folders);

  // <folder of the executable>/../lib, then the executable's own folder.
  static std::vector<std::filesystem::path> DefaultFolders();

  // Letters and digits only, 1 to 64 characters.
  static bool IsPlainName(std::string_view name);

  // Loads the package (once) and returns its entry point, or the operator's
  // text saying why it cannot be used.
  struct Resolved {
    EntryPoint entry = nullptr;
    std::string error;
  };
  Resolved Resolve(std::string_view name);

  // Resolves and calls IniProc with the start-up value. Returns the error text
  // when the package is missing or broken, or when IniProc failed with an
  // exception other than the silent stop; nullopt when it ran.
  std::optional<std::string> Run(std::string_view name, const kit::Variant& start);

  const std::vector<std::filesystem::path>& folders() const { return folders_; }

 private:
  std::vector<std::filesystem::path> folders_;
  std::map<std::string, EntryPoint> loaded_;  // by lower-case name
};

}  // namespace host
