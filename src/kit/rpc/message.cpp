/*
 * Converts between typed messages and the Variant arrays carried in frame bodies. On the way in, a
 * body is decoded to a Variant, Kind reads element 0 to pick a branch, and a Shape checks the
 * element count before the elements are read; codec and shape faults both surface as
 * ProtocolError. On the way out, ToVariant lays out the same arrays by position, so its element
 * order and that of the Parse functions must change together. PeekCall takes a separate path:
 * HeadReader walks the raw MessagePack bytes of a call's head and builds no Variant.
 */
#include "kit/rpc/message.h"

#include <string_view>

#include "kit/data/codec.h"
#include "kit/rpc/contract.h"

namespace rpc {

namespace {

using kit::Variant;

// Reads the envelope of one message, naming the element at fault.
class Shape {
 public:
  Shape(const Variant& v, std::string_view kind, std::size_t count) : v_(v), kind_(kind) {
    // Checked before any element is read, because the accessors index without a bounds test: with
    // a count of 5, indexes 1 to 4 are known to exist.
    if (v.size() != count)
      throw ProtocolError("\"" + std::string(kind) + "\" com " + std::to_string(v.size()) + " elementos, esperados " +
                          std::to_string(count));
  }

  std::int64_t Int(std::size_t i, std::string_view what) const {
    if (v_[i].type() != Variant::Type::Integer) Fail(what, "um inteiro");
    return v_[i].AsInteger();
  }
  std::string Str(std::size_t i, std::string_view what, std::size_t max) const {
    const std::string* s = v_[i].StringPtr();
    if (!s) Fail(what, "um texto");
    // The limit counts bytes, not characters, and a text of exactly max bytes passes.
    if (s->size() > max) throw ProtocolError("\"" + std::string(kind_) + "\": " + std::string(what) + " longo demais");
    return *s;
  }
  const Variant& Arr(std::size_t i, std::string_view what) const {
    if (!v_[i].IsArray()) Fail(what, "um array");
    return v_[i];
  }
  kit::DateTime Time(std::size_t i, std::string_view what) const {
    if (v_[i].type() != Variant::Type::DateTime) Fail(what, "uma data-hora");
    return v_[i].AsDateTime();
  }

 private:
  [[noreturn]] void Fail(std::string_view what, std::string_view expected) const {
    throw ProtocolError("\"" + std::string(kind_) + "\": " + std::string(what) + " deve ser " + std::string(expected));
  }
  // Borrowed, not copied, and kind_ views text inside the same message, so a Shape must not
  // outlive the Variant it reads.
  const Variant& v_;
  std::string_view kind_;
};

// The returned view points into the string held by v, so it is valid only while v lives unchanged.
std::string_view Kind(const Variant& v) {
  if (!v.IsArray()) throw ProtocolError("a mensagem deve ser um array");
  if (v.size() == 0) throw ProtocolError("mensagem vazia");
  const std::string* k = v[0].StringPtr();
  if (!k) throw ProtocolError("o tipo da mensagem deve ser um texto");
  return *k;
}

// Names the kind only when it is a short text: bytes that are not UTF-8
// are not echoed back to the peer.
[[noreturn]] void UnknownKind(std::string_view kind) {
  if (!contract::IsUtf8(kind)) throw ProtocolError("tipo de mensagem desconhecido");
  // The cut can split a character. If byte 128 is the second byte of a three-byte one, the loop
  // drops two bytes and 126 are echoed.
  std::string_view cut = kind.substr(0, kMaxName);
  while (!contract::IsUtf8(cut)) cut.remove_suffix(1);  // not inside a character
  throw ProtocolError("tipo de mensagem desconhecido \"" + std::string(cut) + "\"");
}

}  // namespace

Variant ToVariant(const ClientMessage& m) {
  struct V {
    Variant operator()(const Hello& h) const {
      return Variant::Array{"hello", h.version, h.operator_code, h.password, h.ticket};
    }
    Variant operator()(const CallRequest& c) const {
      // Arguments that are not an array go out as an empty one, so that element 4 still passes the
      // Arr check in ParseClientMessage.
      Variant::Array call{"call", c.id, c.module, c.method, c.args.IsArray() ? c.args : Variant(Variant::Array{})};
      // An absent key means five elements, not an empty sixth, which ParseClientMessage would
      // refuse.
      if (!c.key.empty()) call.emplace_back(c.key);
      return call;
    }
    Variant operator()(const Ping& p) const { return Variant::Array{"ping", p.id}; }
  };
  return std::visit(V{}, m);
}

Variant ToVariant(const ServerMessage& m) {
  struct V {
    Variant operator()(const Welcome& w) const {
      return Variant::Array{"welcome", w.session_id, w.operator_code, w.operator_name, w.ticket, w.server_time};
    }
    Variant operator()(const Result& r) const { return Variant::Array{"result", r.id, r.value}; }
    Variant operator()(const Error& e) const {
      return Variant::Array{"error", e.id, std::string(WireName(e.code)), e.message};
    }
    Variant operator()(const Pong& p) const { return Variant::Array{"pong", p.id}; }
  };
  return std::visit(V{}, m);
}

ClientMessage ParseClientMessage(const Variant& v) {
  std::string_view kind = Kind(v);
  if (kind == "hello") {
    Shape s(v, kind, 5);
    Hello h;
    h.version = s.Int(1, "versão");
    h.operator_code = s.Str(2, "operador", kMaxName);
    h.password = s.Str(3, "senha", kMaxSecret);
    h.ticket = s.Str(4, "ticket", kMaxSecret);
    // One comparison covers both refusals: the two are equal when both texts are empty and when
    // both are filled.
    if (h.password.empty() == h.ticket.empty())
      throw ProtocolError("\"hello\": informe a senha ou o ticket, um só");
    return h;
  }
  if (kind == "call") {
    // Only a size of 6 selects the keyed form. Any other size is held to 5, so a call of 4
    // elements is reported as 4 found, 5 expected.
    Shape s(v, kind, v.size() == 6 ? 6 : 5);
    CallRequest c;
    c.id = s.Int(1, "id");
    if (c.id <= 0) throw ProtocolError("\"call\": id deve ser positivo");
    c.module = s.Str(2, "módulo", kMaxName);
    c.method = s.Str(3, "método", kMaxName);
    c.args = s.Arr(4, "argumentos");
    if (v.size() == 6) {
      c.key = s.Str(5, "chave", kMaxKey);
      if (c.key.empty()) throw ProtocolError("\"call\": chave vazia");
    }
    return c;
  }
  if (kind == "ping") {
    Shape s(v, kind, 2);
    return Ping{s.Int(1, "id")};
  }
  UnknownKind(kind);
}

ServerMessage ParseServerMessage(const Variant& v) {
  std::string_view kind = Kind(v);
  if (kind == "welcome") {
    Shape s(v, kind, 6);
    Welcome w;
    w.session_id = s.Int(1, "sessão");
    w.operator_code = s.Str(2, "operador", kMaxName);
    w.operator_name = s.Str(3, "nome", kMaxMessage);
    w.ticket = s.Str(4, "ticket", kMaxSecret);
    w.server_time = s.Time(5, "data-hora do servidor");
    return w;
  }
  if (kind == "result") {
    Shape s(v, kind, 3);
    // The value is passed on without a type check, since a result may be any Variant.
    return Result{s.Int(1, "id"), v[2]};
  }
  if (kind == "error") {
    Shape s(v, kind, 4);
    Error e;
    e.id = s.Int(1, "id");
    e.code = FromWireName(s.Str(2, "código", kMaxName));
    e.message = s.Str(3, "mensagem", kMaxMessage);
    return e;
  }
  if (kind == "pong") {
    Shape s(v, kind, 2);
    return Pong{s.Int(1, "id")};
  }
  UnknownKind(kind);
}

Variant DecodeBody(std::string_view body) { return DecodeBody(body, kit::codec::Limits{}); }

Variant DecodeBody(std::string_view body, const kit::codec::Limits& limits) {
  try {
    return kit::codec::Decode(body, limits);
  } catch (const kit::codec::DecodeError& e) {
    throw ProtocolError(std::string("conteúdo ilegível (") + e.what() + ")");
  }
}

// The caller gives up the body: its contents must not be relied on afterwards, even when decoding
// throws.
Variant DecodeOwnedBody(std::string&& body, const kit::codec::Limits& limits) {
  try {
    return kit::codec::DecodeOwned(std::move(body), limits);
  } catch (const kit::codec::DecodeError& e) {
    throw ProtocolError(std::string("conteúdo ilegível (") + e.what() + ")");
  }
}

ClientMessage DecodeClientMessage(std::string_view body) { return ParseClientMessage(DecodeBody(body)); }

ServerMessage DecodeServerMessage(std::string_view body) { return ParseServerMessage(DecodeBody(body)); }

Error MakeError(std::int64_t id, ErrorCode code, std::string_view detail) {
  return Error{id, code, Describe(code, detail)};
}

}  // namespace rpc

namespace rpc {

namespace {

// Just enough MessagePack for the head of a call.
class HeadReader {
 public:
  explicit HeadReader(std::string_view b) : p_(b.data()), end_(b.data() + b.size()) {}

  // Reads the header only and leaves p_ on the first element. A failure can leave p_ past the tag
  // byte, so the caller must stop at the first false.
  bool Array(std::size_t* n) {
    if (p_ == end_) return false;
    const auto b = static_cast<unsigned char>(*p_);
    std::uint64_t v;
    // These tags hold the count in their low four bits: 0x95 is an array of 5.
    if (b >= 0x90 && b <= 0x9f) {
      ++p_;
      v = b & 0x0f;
    } else if (b == 0xdc || b == 0xdd) {
      ++p_;
      if (!Be(b == 0xdc ? 2 : 4, &v)) return false;
    } else {
      return false;
    }
    *n = static_cast<std::size_t>(v);
    return true;
  }
  bool Str(std::string* s, std::size_t max) {
    if (p_ == end_) return false;
    const auto b = static_cast<unsigned char>(*p_);
    std::uint64_t n;
    if (b >= 0xa0 && b <= 0xbf) {
      ++p_;
      n = b & 0x1f;
    } else if (b == 0xd9 || b == 0xda || b == 0xdb) {
      ++p_;
      if (!Be(b == 0xd9 ? 1 : b == 0xda ? 2 : 4, &n)) return false;
    } else {
      return false;
    }
    // The length is only what the sender declares, so it is checked against the limit and the
    // bytes left before anything is copied.
    if (n > max || n > static_cast<std::size_t>(end_ - p_)) return false;
    s->assign(p_, static_cast<std::size_t>(n));
    p_ += n;
    return true;
  }
  bool Int(std::int64_t* v) {
    if (p_ == end_) return false;
    const auto b = static_cast<unsigned char>(*p_);
    std::uint64_t u;
    if (b <= 0x7f) {
      ++p_;
      *v = b;
      return true;
    }
    if (b >= 0xcc && b <= 0xcf) {
      ++p_;
      // The tag gives the width: 0xcd yields 1 << 1 = 2 bytes. Values above INT64_MAX do not fit
      // the signed result and are refused.
      if (!Be(std::size_t{1} << (b - 0xcc), &u) || u > static_cast<std::uint64_t>(INT64_MAX)) return false;
      *v = static_cast<std::int64_t>(u);
      return true;
    }
    if (b >= 0xd0 && b <= 0xd3) {
      ++p_;
      const std::size_t n = std::size_t{1} << (b - 0xd0);
      if (!Be(n, &u)) return false;
      // Extends the sign from n bytes to 64 bits. For n = 1 the shift is 56: 0xff moves to the top
      // byte and comes back as -1.
      const int shift = static_cast<int>(64 - 8 * n);
      *v = static_cast<std::int64_t>(u << shift) >> shift;
      return true;
    }
    return false;
  }

 private:
  // Reads n big-endian bytes: 01 02 gives 258. When fewer remain, it consumes nothing.
  bool Be(std::size_t n, std::uint64_t* v) {
    if (static_cast<std::size_t>(end_ - p_) < n) return false;
    *v = 0;
    for (std::size_t i = 0; i < n; ++i) *v = (*v << 8) | static_cast<unsigned char>(p_[i]);
    p_ += n;
    return true;
  }
  const char* p_;
  const char* end_;
};

}  // namespace

// On false, head may already be partly filled and must not be used.
bool PeekCall(std::string_view body, CallHead* head) {
  HeadReader r(body);
  std::size_t n = 0;
  std::string kind;
  if (!r.Array(&n) || (n != 5 && n != 6) || !r.Str(&kind, 8) || kind != "call") return false;
  if (!r.Int(&head->id) || head->id <= 0) return false;
  if (!r.Str(&head->module, kMaxName) || !r.Str(&head->method, kMaxName)) return false;
  // Stops at the header of the argument array. The arguments and the optional key stay unread, so
  // true does not promise that the whole body decodes.
  return r.Array(&head->arg_count);
}

}  // namespace rpc
