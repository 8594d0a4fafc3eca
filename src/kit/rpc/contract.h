#pragma once
// The contract of the wire, readable in one place: every method of the
// application server's remote data modules with its module, its named and
// typed arguments, whether it writes, and the shape of its answer (which
// data packets with which layouts, kit/rpc/layouts.h). The server dispatches
// through this table and checks every call against it; the client checks its
// calls against it before sending and the answers before using them.
//
// Argument types: text (a null reads as ""), number, whole number within 32
// bits (what an INTEGER column holds), date-time (or a number of days), data
// packet, any. Texts must be UTF-8 of at most kMaxArgumentText bytes and
// numbers finite. Arguments after the first `required` may be left out.
//
// Immutable; safe to read from any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kit/data/variant.h"
#include "kit/rpc/layouts.h"

namespace rpc::contract {

inline constexpr std::string_view kRetMan = "ZUL47300.rdmRetMan";
inline constexpr std::string_view kEstoque = "KOR00000.rdmEstoque";
inline constexpr std::string_view kAutoriza = "Kor.rdmAutoriza";

inline constexpr std::size_t kMaxArgumentText = 4096;

enum class ArgType { Text, Number, Int32, Date, Packet, Any };

struct Arg {
  std::string_view name;
  ArgType type = ArgType::Text;
};

// What one answer, or one element of an array answer, holds. Every kind but
// Packet may also be null.
enum class ValueKind { Packet, Text, Number, Integer, Boolean, DateTime, Any };

struct Value {
  std::string_view name;
  ValueKind kind = ValueKind::Any;
  const WireLayout* layout = nullptr;  // Packet only
};

struct Answer {
  bool array = false;         // an array of `parts`, in order; else parts[0] alone
  std::vector<Value> parts;
};

struct Method {
  std::string_view module;
  std::string_view name;
  std::vector<Arg> args;
  std::size_t required = 0;
  bool writes = false;
  Answer answer;

  // The layout of the packet a method answers with, or of its array
  // answer's packet element that loads the dataset named `dataset` (an empty
  // name takes the only packet there is); null when there is none.
  const WireLayout* PacketLayout(std::string_view dataset = {}) const;
};

const std::vector<Method>& Methods();

// Module and method names compare without regard to case, as the clients'
// late-bound calls do. Null when unknown.
const Method* Find(std::string_view module, std::string_view method);
bool KnowsModule(std::string_view module);

// What is wrong with an argument list, in the operator's words without the
// error row's prefix ("GetOrdemProd espera 4 argumentos e recebeu 3"); empty
// when the list fits the method.
std::string ArgumentFault(const Method& m, const kit::Variant::Array& args);

// What is wrong with an answer: not the shape the method declares, or a
// packet lacking a field of its layout ("GetOrdemProd: falta o campo
// IDSITORDPROD de cdsOrdProd"); empty when the answer fits.
std::string AnswerFault(const Method& m, const kit::Variant& answer);
// The same for one packet said to load `layout`.
std::string PacketFault(std::string_view method, const WireLayout& layout, const kit::Variant& packet);

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates
// or code points above U+10FFFF (PostgreSQL refuses to store any of them).
bool IsUtf8(std::string_view s);

// "texto", "número", ... as the faults name the types.
std::string_view ArgTypeText(ArgType t);

// The whole table as text, one method per line:
// "module method(name: type, ...[, name: type]) -> answer [writes]".
std::string ContractText();

}  // namespace rpc::contract
