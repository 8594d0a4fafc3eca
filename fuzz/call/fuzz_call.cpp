// Fuzz target: one frame body from a logged-in peer, served as the server's
// connection serves it: the call's head checked before its arguments are
// built, the body decoded under the same limits, the message parsed, and the
// real handler run on the demo plant in a SQLite file of a temporary folder.
// A refusal (bad arguments, unknown method, a business rule) is the answer
// to a bad call; an internal or database error, an exception the handler did
// not turn into a refusal, or an answer off the method's declared shape is a
// finding.
//
// A call that wrote leaves the database as it found it for the next input:
// the file is copied back from the seeded one and the session reopened, so
// a finding replays from its input alone.
//
// RETMAN_FUZZ_CALL_TRACE=1 prints each call's method and outcome (to see
// which inputs reach a handler). RETMAN_FUZZ_CALL_SEEDS=DIR writes one well-formed call per method of the
// contract to DIR (the starting corpus) and exits.

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

#include "kit/data/codec.h"
#include "kit/rpc/contract.h"
#include "kit/rpc/error.h"
#include "kit/rpc/frame.h"
#include "kit/rpc/message.h"
#include "server/app.h"

namespace {

namespace fs = std::filesystem;

// The connection's decoding limits (server/net/connection.cpp).
const kit::codec::Limits& DecodeLimits() {
  static const kit::codec::Limits limits = [] {
    kit::codec::Limits l;
    l.max_expansion = 48;
    l.expansion_slack = 256u << 10;
    return l;
  }();
  return limits;
}

[[noreturn]] void Finding(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_call: %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Plausible values of the demo plant by argument name, so each seed reaches
// its handler's queries.
kit::Variant SeedValue(const rpc::contract::Arg& a) {
  using T = rpc::contract::ArgType;
  switch (a.type) {
    case T::Number: return kit::Variant(1.0);
    case T::Int32: return kit::Variant(std::int64_t{1});
    case T::Date: return kit::Variant(kit::DateTime{46000.0});
    case T::Packet: return kit::Variant(kit::DataPacket{});
    case T::Any: return kit::Variant();
    case T::Text: break;
  }
  struct Known {
    std::string_view name, value;
  };
  static const Known kKnown[] = {{"CDFILIAL", "0001"},         {"NRORDPROD", "0000001001"}, {"NRSUBORDPROD", "A"},
                                 {"CDPRODUTO", "0000000300"},   {"CDPROCFABRIC", "PF00000001"},
                                 {"CDOPERADOR", "DEMO"},        {"CDOPERCONF", "DEMO"},     {"SENHA", "demo123"},
                                 {"SENHACONF", "demo123"},      {"ACAO", "EDICAO"}};
  for (const Known& k : kKnown)
    if (k.name == a.name) return kit::Variant(k.value);
  return kit::Variant("1");
}

void WriteSeeds(const char* dir) {
  fs::create_directories(dir);
  int n = 0;
  for (const rpc::contract::Method& m : rpc::contract::Methods()) {
    kit::Variant::Array args;
    for (const auto& a : m.args) args.push_back(SeedValue(a));
    rpc::CallRequest call{1, std::string(m.module), std::string(m.name), kit::Variant(std::move(args))};
    std::string body = kit::codec::Encode(rpc::ToVariant(rpc::ClientMessage(std::move(call))));
    std::ofstream(fs::path(dir) / ("call_" + std::string(m.name)), std::ios::binary) << body;
    ++n;
  }
  std::printf("%d seeds written to %s\n", n, dir);
  std::exit(0);
}

struct Plant {
  fs::path dir;
  std::string pristine, db;
  std::unique_ptr<server::Service> service;
  std::unique_ptr<server::Session> session;

  Plant() {
    spdlog::set_level(spdlog::level::off);
    dir = fs::temp_directory_path() / ("fuzz_call_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    pristine = (dir / "seeded.db").string();
    db = (dir / "retman.db").string();
    server::InitSchema(pristine);
    server::SeedDemo(pristine, server::SeedOptions{true});
    Reopen();
  }
  ~Plant() {
    session.reset();
    service.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  void Reopen() {
    session.reset();
    service.reset();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(db + suffix);
    fs::copy_file(pristine, db);
    service = server::MakeService(db);
    session = service->Login(server::Credentials{"DEMO", "demo123", {}}, "127.0.0.1:1");
  }
};

Plant& ThePlant() {
  static Plant plant;
  return plant;
}

bool Tracing() {
  static const bool on = std::getenv("RETMAN_FUZZ_CALL_TRACE") != nullptr;
  return on;
}

void Trace(std::string_view method, std::string_view outcome) {
  if (Tracing())
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(method.size()), method.data(),
                 static_cast<int>(outcome.size()), outcome.data());
}

void CheckRefusal(const rpc::ServerError& e, std::string_view method) {
  Trace(method, e.what());
  if (e.code() == rpc::ErrorCode::Internal || e.code() == rpc::ErrorCode::Database)
    Finding(std::string("internal or database error from ") + std::string(method), e.what());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool seeds = [] {
    if (const char* dir = std::getenv("RETMAN_FUZZ_CALL_SEEDS")) WriteSeeds(dir);
    return true;
  }();
  (void)seeds;
  Plant& plant = ThePlant();
  std::string_view body(reinterpret_cast<const char*>(data), size);

  rpc::CallHead head;
  if (rpc::PeekCall(body, &head)) {
    try {
      plant.session->Admit(head.module, head.method, head.arg_count);
    } catch (const rpc::ServerError& e) {
      CheckRefusal(e, head.method);
      return 0;
    }
  }
  rpc::ClientMessage message;
  try {
    message = rpc::ParseClientMessage(rpc::DecodeBody(body, DecodeLimits()));
  } catch (const rpc::ProtocolError&) {
    return 0;
  } catch (const kit::codec::DecodeError&) {
    return 0;
  }
  auto* call = std::get_if<rpc::CallRequest>(&message);
  if (!call) return 0;
  const rpc::contract::Method* method = rpc::contract::Find(call->module, call->method);
  bool wrote = false;
  try {
    kit::Variant answer = plant.session->Call(call->module, call->method, call->Args());
    if (!method) Finding("a method outside the contract answered", call->method);
    if (std::string fault = rpc::contract::AnswerFault(*method, answer); !fault.empty())
      Finding("answer off the declared shape", call->method + ": " + fault);
    // What the connection sends must fit a frame.
    std::string out;
    rpc::AppendFrame(out, rpc::ToVariant(rpc::ServerMessage(rpc::Result{call->id, std::move(answer)})));
    wrote = method->writes;
    Trace(call->method, "ok");
  } catch (const rpc::ServerError& e) {
    CheckRefusal(e, call->method);
  } catch (const std::exception& e) {
    Finding("exception escaped " + call->method, e.what());
  }
  // A write changed the plant (or took a lock); the next input starts over.
  if (wrote) plant.Reopen();
  return 0;
}
