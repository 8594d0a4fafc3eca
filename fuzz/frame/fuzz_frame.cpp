// Fuzz target: the frame reader and the message decoders, as the server and
// the client run them on bytes from the network. The first input byte picks
// the size of the pieces the stream is fed in, so split frames are covered.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/rpc/frame.h"
#include "kit/rpc/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = 1 + data[0] % 64;
  std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  rpc::FrameReader reader(64 * 1024);
  try {
    while (!stream.empty()) {
      std::string_view chunk = stream.substr(0, piece);
      stream.remove_prefix(chunk.size());
      reader.Feed(chunk);
      std::string_view body;
      while (reader.Next(&body)) {
        try {
          rpc::DecodeClientMessage(body);
        } catch (const rpc::ProtocolError&) {
        }
        try {
          rpc::DecodeServerMessage(body);
        } catch (const rpc::ProtocolError&) {
        }
      }
    }
  } catch (const rpc::FrameError&) {
  }
  return 0;
}
