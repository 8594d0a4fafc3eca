#pragma once
// The withdrawal screen's message catalogue: every text the screen shows or
// sends to the server, by key. TfrmRetMan loads these lines into its msgPadrao
// catalogue when it is created; texts are looked up by key when shown, so a
// key missing here shows as the key itself.

#include <string_view>
#include <vector>

namespace retman {

struct CatalogueEntry {
  std::string_view key;
  std::string_view text;
};

// In the order the screen's catalogue lists them. Immutable; safe from any thread.
const std::vector<CatalogueEntry>& RetManCatalogue();

}  // namespace retman
