/*
 * Packs bodies into frames, a four-byte big-endian length and then the body, and cuts a received
 * byte stream back into them. Feed appends to one buffer and checks each length as its header
 * completes; Next and TakeLast then hand out bodies from the front, where pos_ marks the first
 * byte not yet taken. After an oversized length, further Feed calls throw and no frame is found
 * any more, not even those still waiting.
 */
#include "kit/rpc/frame.h"

#include <string>

#include "kit/data/codec.h"

namespace rpc {

namespace {

std::uint32_t ReadLength(const char* p) {
  // Through unsigned char, since a signed byte of 0x80 or more would fill the higher bits with
  // ones.
  auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

constexpr std::size_t kReserveAbove = 64u << 10;

std::string TooLarge(std::size_t size, std::size_t cap) {
  return "quadro de " + std::to_string(size) + " bytes acima do limite de " + std::to_string(cap);
}

}  // namespace

void AppendFrame(std::string& out, std::string_view body, std::size_t max_frame) {
  // Checked before anything is appended, so a refused body leaves `out` as it was.
  if (body.size() > max_frame || body.size() > UINT32_MAX) throw FrameError(TooLarge(body.size(), max_frame));
  auto n = static_cast<std::uint32_t>(body.size());
  char header[kFrameHeader] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                               static_cast<char>(n)};
  out.append(header, kFrameHeader);
  out.append(body);
}

void AppendFrame(std::string& out, const kit::Variant& v, std::size_t max_frame) {
  AppendFrame(out, std::string_view(kit::codec::Encode(v)), max_frame);
}

void FrameReader::Feed(std::string_view bytes) {
  if (broken_) throw FrameError("fluxo já interrompido");
  // Bytes already handed out are dropped first, so the buffer holds at most
  // the frames not taken plus one partial frame.
  if (pos_ > 0 && (pos_ == buf_.size() || pos_ >= buf_.size() / 2)) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  // Header checks run over every frame start the new bytes complete, so an
  // oversized length is refused before its body is buffered.
  std::size_t scan = pos_;
  while (buf_.size() - scan >= kFrameHeader) {
    std::uint32_t n = ReadLength(buf_.data() + scan);
    if (buf_.size() - scan - kFrameHeader < n) break;
    scan += kFrameHeader + n;
  }
  // `scan` stays at the start of the incomplete frame: with 2 header bytes held and 10 fed, the
  // first pass takes 2, the next up to 8 of the body.
  while (!bytes.empty()) {
    std::size_t have = buf_.size() - scan;
    if (have < kFrameHeader) {
      std::size_t take = std::min(bytes.size(), kFrameHeader - have);
      buf_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (buf_.size() - scan < kFrameHeader) break;
      std::uint32_t n = ReadLength(buf_.data() + scan);
      if (n > max_frame_) {
        broken_ = true;
        buf_.clear();
        pos_ = 0;
        throw FrameError(TooLarge(n, max_frame_));
      }
      // A large body gets its room once, not by doubling as it comes.
      if (n > kReserveAbove) buf_.reserve(buf_.size() + n);
      continue;
    }
    std::uint32_t n = ReadLength(buf_.data() + scan);
    std::size_t body_have = have - kFrameHeader;
    std::size_t take = std::min<std::size_t>(bytes.size(), n - body_have);
    buf_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (body_have + take == n) scan += kFrameHeader + n;
  }
}

bool FrameReader::HasFrame() const {
  if (broken_ || buffered() < kFrameHeader) return false;
  return buffered() - kFrameHeader >= ReadLength(buf_.data() + pos_);
}

// Gives the declared body length of the frame still arriving, not the bytes held; 0 while its
// header is incomplete.
std::size_t FrameReader::partial_size() const {
  if (broken_) return 0;
  std::size_t at = pos_;
  while (buf_.size() - at >= kFrameHeader) {
    const std::uint32_t n = ReadLength(buf_.data() + at);
    if (buf_.size() - at - kFrameHeader < n) return n;
    at += kFrameHeader + n;
  }
  return 0;
}

// Gives the buffer itself away, so the front frame must be the last thing in it; otherwise, or
// below `min`, the frame stays for Next.
bool FrameReader::TakeLast(std::string* body, std::size_t min) {
  if (broken_ || buffered() < kFrameHeader) return false;
  const std::uint32_t n = ReadLength(buf_.data() + pos_);
  if (n < min || buffered() - kFrameHeader != n) return false;
  buf_.erase(0, pos_ + kFrameHeader);  // in place: no second buffer
  *body = std::move(buf_);
  buf_ = std::string();
  pos_ = 0;
  return true;
}

// The view points into buf_: use it before the next Feed or TakeLast, which may shift or replace
// those bytes.
bool FrameReader::Next(std::string_view* body) {
  if (broken_ || buffered() < kFrameHeader) return false;
  std::uint32_t n = ReadLength(buf_.data() + pos_);
  if (buffered() - kFrameHeader < n) return false;
  *body = std::string_view(buf_).substr(pos_ + kFrameHeader, n);
  pos_ += kFrameHeader + n;
  return true;
}

}  // namespace rpc
