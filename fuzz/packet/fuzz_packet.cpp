// Fuzz target: untrusted bytes through the codec and into a dataset. A
// DecodeError is the expected answer to garbage; anything else escaping, a
// crash, or a value that does not re-encode to the same bytes is a bug.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/data/codec.h"
#include "kit/data/dataset.h"
#include "kit/data/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kit::Variant v;
  try {
    v = kit::codec::Decode(bytes);
  } catch (const kit::codec::DecodeError&) {
    return 0;
  }
  std::string once = kit::codec::Encode(v);
  std::string twice = kit::codec::Encode(kit::codec::Decode(once));
  if (once != twice) std::abort();

  if (v.IsPacket()) {
    // Field names or values a dataset cannot take are refused with an error.
    try {
      kit::ClientDataSet ds("cdsFuzz");
      ds.SetData(v);
      for (ds.First(); !ds.Eof(); ds.Next())
        for (kit::Field* f : ds.Fields()) (void)f->DisplayText();
      (void)kit::codec::Encode(ds.Data());
      (void)kit::codec::Encode(ds.Delta());
    } catch (const std::exception&) {
    }
  }
  return 0;
}
