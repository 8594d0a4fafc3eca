#pragma once
// Binary encoding of variants and data packets, used on the wire and for
// dataset Data. The decoder takes untrusted bytes: every size and count is
// bounded, every type checked, and anything malformed raises DecodeError.
// No count is believed beyond the bytes that are left to hold its items.
//
// Grammar (MessagePack):
//   variant     := nil | bool | int | float | str
//                | array(variant*)
//                | ext(1, float64 big-endian)            -- date-time, days since 1899-12-30
//                | ext(2, packet)                         -- data packet
//   packet      := array[ 1, fields, rows, kinds, originals ]
//   fields      := array(field*)
//   field       := array[ name:str, type:uint(1..5), size:uint, label:str, flags:uint ]
//                  flags: bit 0 hidden, bit 1 read-only, bit 2 required
//   rows        := array(row*)        row := array(variant) with one value per field
//   kinds       := array(uint(0..3)*) -- empty, or one change kind per row (a delta)
//   originals   := array(row-or-empty*) -- as many as kinds

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kit/data/variant.h"

namespace kit::codec {

struct Limits {
  std::size_t max_depth = 12;
  std::size_t max_elements = 4'000'000;  // array entries in the whole document
  std::size_t max_string = 16u << 20;
  std::size_t max_fields = 1024;
  // What the decoded variants may take: this many bytes per byte of input,
  // plus the slack. A nil takes one byte on the wire and a variant in
  // memory, so the bound sits above that and still keeps a message's cost
  // a fixed multiple of its size.
  std::size_t max_expansion = 64;
  std::size_t expansion_slack = 1u << 20;
};

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string Encode(const Variant& v);
Variant Decode(std::string_view bytes, const Limits& limits = {});
// The same from bytes the decoder may keep: the first long text takes their
// buffer instead of a copy of its own. `bytes` is left unspecified.
Variant DecodeOwned(std::string&& bytes, const Limits& limits = {});

}  // namespace kit::codec
