/*
 * Turns RPC messages into positional arrays and back, with element 0 naming the kind. On the way
 * in, a body is decoded to a Variant, its kind picks a branch, and that branch checks element
 * count, types and lengths before filling a struct; what breaks these rules ends in a
 * ProtocolError. On the way out, std::visit picks the overload for the struct held. The order of
 * elements is written both in ToVariant and in the parsers, so the two must change together.
 */
#include "rpc/message.h"

#include <string_view>

#include "kit/data/codec.h"

namespace rpc {

namespace {

using kit::Variant;

// Reads the envelope of one message, naming the element at fault.
class Shape {
 public:
  // The count includes the kind and must match exactly: a "ping" of 3 elements is refused against
  // 2. The accessors rely on this, as they index v_ with no bounds test of their own.
  Shape(const Variant& v, std::string_view kind, std::size_t count) : v_(v), kind_(kind) {
    if (v.size() != count)
      throw ProtocolError("\"" + std::string(kind) + "\" com " + std::to_string(v.size()) + " elementos, esperados " +
                          std::to_string(count));
  }

  std::int64_t Int(std::size_t i, std::string_view what) const {
    if (v_[i].type() != Variant::Type::Integer) Fail(what, "um inteiro");
    return v_[i].AsInteger();
  }
  // The limit counts bytes, not characters, and a text of exactly max bytes passes. It is tested
  // before the text is copied.
  std::string Str(std::size_t i, std::string_view what, std::size_t max) const {
    const std::string* s = v_[i].StringPtr();
    if (!s) Fail(what, "um texto");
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
  // Must not return: the accessors go straight on to use the value, and Str would dereference a
  // null pointer.
  [[noreturn]] void Fail(std::string_view what, std::string_view expected) const {
    throw ProtocolError("\"" + std::string(kind_) + "\": " + std::string(what) + " deve ser " + std::string(expected));
  }
  // Borrowed, like the text behind kind_, so the Variant must outlive the Shape and the reference
  // Arr returns.
  const Variant& v_;
  std::string_view kind_;
};

// The result views text inside v and lasts only as long as it. Its length is not limited here, so
// the parsers cut an unknown kind to kMaxName before quoting it.
std::string_view Kind(const Variant& v) {
  if (!v.IsArray()) throw ProtocolError("a mensagem deve ser um array");
  if (v.size() == 0) throw ProtocolError("mensagem vazia");
  const std::string* k = v[0].StringPtr();
  if (!k) throw ProtocolError("o tipo da mensagem deve ser um texto");
  return *k;
}

}  // namespace

Variant ToVariant(const ClientMessage& m) {
  struct V {
    Variant operator()(const Hello& h) const {
      return Variant::Array{"hello", h.version, h.operator_code, h.password, h.ticket};
    }
    Variant operator()(const CallRequest& c) const {
      // ParseClientMessage insists on an array in element 4, so args of another type go out as an
      // empty one.
      return Variant::Array{"call", c.id, c.module, c.method, c.args.IsArray() ? c.args : Variant(Variant::Array{})};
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
    // Equal means both empty or both filled, and either is refused. Both elements must still be
    // present as texts, the unused one empty.
    if (h.password.empty() == h.ticket.empty())
      throw ProtocolError("\"hello\": informe a senha ou o ticket, um só");
    return h;
  }
  if (kind == "call") {
    Shape s(v, kind, 5);
    CallRequest c;
    c.id = s.Int(1, "id");
    if (c.id <= 0) throw ProtocolError("\"call\": id deve ser positivo");
    c.module = s.Str(2, "módulo", kMaxName);
    c.method = s.Str(3, "método", kMaxName);
    // Only the array itself is checked; the number and types of the arguments inside pass
    // unexamined.
    c.args = s.Arr(4, "argumentos");
    return c;
  }
  if (kind == "ping") {
    Shape s(v, kind, 2);
    return Ping{s.Int(1, "id")};
  }
  throw ProtocolError("tipo de mensagem desconhecido \"" + std::string(kind.substr(0, kMaxName)) + "\"");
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
    // The value may be of any type, so it skips the accessors; the count of 3 ensures that v[2]
    // exists.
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
  throw ProtocolError("tipo de mensagem desconhecido \"" + std::string(kind.substr(0, kMaxName)) + "\"");
}

// Gives callers one exception type for an unreadable body and for a badly shaped message.
Variant DecodeBody(std::string_view body) {
  try {
    return kit::codec::Decode(body);
  } catch (const kit::codec::DecodeError& e) {
    throw ProtocolError(std::string("conteúdo ilegível (") + e.what() + ")");
  }
}

// The temporary Variant lives until the whole expression ends, so the views and references used
// while parsing stay valid.
ClientMessage DecodeClientMessage(std::string_view body) { return ParseClientMessage(DecodeBody(body)); }

ServerMessage DecodeServerMessage(std::string_view body) { return ParseServerMessage(DecodeBody(body)); }

Error MakeError(std::int64_t id, ErrorCode code, std::string_view detail) {
  return Error{id, code, Describe(code, detail)};
}

}  // namespace rpc
