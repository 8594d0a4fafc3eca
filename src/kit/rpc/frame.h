#pragma once
// Framing of the wire between retman-server and its clients.
//
// Grammar:
//   stream := frame*
//   frame  := length:uint32 big-endian  body:byte[length]
//   body   := one kit::codec variant (MessagePack), see kit/rpc/message.h
//
// A frame whose length is above the cap is refused as soon as its header is
// seen: its body is never buffered, so a peer cannot make us allocate by
// announcing a large frame.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kit/data/variant.h"

namespace rpc {

inline constexpr std::size_t kFrameHeader = 4;
inline constexpr std::size_t kDefaultMaxFrame = 16u << 20;
// The cap before the handshake: a hello with the longest operator code,
// password and ticket (kit/rpc/message.h) takes about 2.2 KiB, and a peer that
// has not authenticated must not make the server buffer megabytes.
inline constexpr std::size_t kMaxHandshakeFrame = 4096;

// A fault in the byte stream itself; the connection cannot continue after it.
class FrameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends one frame carrying `body` to `out`.
// Throws FrameError when the body is above `max_frame`.
void AppendFrame(std::string& out, std::string_view body, std::size_t max_frame = kDefaultMaxFrame);
// Encodes `v` and appends it as one frame.
void AppendFrame(std::string& out, const kit::Variant& v, std::size_t max_frame = kDefaultMaxFrame);

// FrameReader: cuts a byte stream, fed in pieces of any size, into frame bodies.
// Owned by one connection; not thread-safe.
// Invariant: the buffered bytes never hold a frame whose announced length is
// above the cap; once a FrameError was raised the reader stays broken.
class FrameReader {
 public:
  explicit FrameReader(std::size_t max_frame = kDefaultMaxFrame) : max_frame_(max_frame) {}

  // Buffers `bytes`. Throws FrameError when a frame header above the cap
  // becomes complete.
  void Feed(std::string_view bytes);

  // Takes the next complete frame body. The view stays valid until the next
  // call to Feed or Next. Returns false when no complete frame is buffered.
  bool Next(std::string_view* body);

  // Takes the next frame's body as a string of its own when it is the last
  // frame buffered and at least `min` bytes long: the reader's buffer
  // becomes the body, so a large frame is never copied. False otherwise
  // (Next then takes it).
  bool TakeLast(std::string* body, std::size_t min);

  // True when a complete frame is buffered (Next would return it).
  bool HasFrame() const;
  // The length a frame being read announced, once its header is in and
  // while its body is not complete; 0 otherwise.
  std::size_t partial_size() const;
  // Bytes buffered and not yet handed out (a partial frame, or frames not taken).
  std::size_t buffered() const { return buf_.size() - pos_; }
  bool broken() const { return broken_; }
  std::size_t max_frame() const { return max_frame_; }
  // Raises the cap (after the handshake).
  // REQUIRES: max_frame >= max_frame(), so what is buffered stays within it.
  void raise_max_frame(std::size_t max_frame) { max_frame_ = std::max(max_frame_, max_frame); }

 private:
  std::size_t max_frame_;
  std::string buf_;
  std::size_t pos_ = 0;  // start of the first frame not yet handed out
  bool broken_ = false;
};

}  // namespace rpc
