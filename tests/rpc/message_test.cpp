/*
 * Pins the message layer between typed structs and the arrays that travel on the wire. ToVariant
 * turns a message into an array headed by its kind, and the Parse functions check such an array
 * and rebuild the struct; DecodeClientMessage does the same from encoded bytes. Malformed input
 * must end in a ProtocolError, whose exact wording the table of faults fixes for client messages.
 */
#include "kit/rpc/message.h"

#include <gtest/gtest.h>

#include "kit/data/codec.h"

namespace {

using kit::Variant;
using A = kit::Variant::Array;

TEST(MessageTest, ClientMessagesRoundTrip) {
  // The password stays empty because a hello carries either a password or a ticket; with both or
  // neither the parser refuses it.
  rpc::Hello h{1, "DEMO", "", "tkt"};
  auto back = std::get<rpc::Hello>(rpc::ParseClientMessage(rpc::ToVariant(rpc::ClientMessage(h))));
  EXPECT_EQ(back.operator_code, "DEMO");
  EXPECT_EQ(back.ticket, "tkt");
  EXPECT_EQ(back.password, "");

  rpc::CallRequest c{9, "ZUL47300.rdmRetMan", "GetInsuPrev", Variant(A{"0001", 12.5, nullptr})};
  // This case goes through real bytes, codec included, while the others mostly stop at the
  // Variant.
  std::string bytes = kit::codec::Encode(rpc::ToVariant(rpc::ClientMessage(c)));
  auto call = std::get<rpc::CallRequest>(rpc::DecodeClientMessage(bytes));
  EXPECT_EQ(call.id, 9);
  EXPECT_EQ(call.module, "ZUL47300.rdmRetMan");
  EXPECT_EQ(call.method, "GetInsuPrev");
  EXPECT_EQ(call.args, Variant(A{"0001", 12.5, nullptr}));
  EXPECT_EQ(call.key, "");
  EXPECT_EQ(rpc::ToVariant(rpc::ClientMessage(c)).size(), 5u);  // no key, no sixth element

  // A write sent again carries its key, up to 64 bytes.
  c.key = std::string(64, 'k');
  auto keyed = std::get<rpc::CallRequest>(rpc::ParseClientMessage(rpc::ToVariant(rpc::ClientMessage(c))));
  EXPECT_EQ(keyed.key, std::string(64, 'k'));
  EXPECT_EQ(keyed.method, "GetInsuPrev");
  rpc::CallHead head;
  // PeekCall works on the encoded bytes and reports how many arguments the call has. The key that
  // follows the arguments must not be counted, hence 3 and not 4.
  ASSERT_TRUE(rpc::PeekCall(kit::codec::Encode(rpc::ToVariant(rpc::ClientMessage(c))), &head));
  EXPECT_EQ(head.arg_count, 3u);

  EXPECT_EQ(std::get<rpc::Ping>(rpc::ParseClientMessage(Variant(A{"ping", 3}))).id, 3);
}

TEST(MessageTest, ServerMessagesRoundTrip) {
  rpc::Welcome w{42, "DEMO", "Operador Demo", "t", kit::DateTime{46000.25}};
  auto wb = std::get<rpc::Welcome>(rpc::ParseServerMessage(rpc::ToVariant(rpc::ServerMessage(w))));
  EXPECT_EQ(wb.session_id, 42);
  EXPECT_EQ(wb.operator_name, "Operador Demo");
  // 46000.25 has an exact binary form, so comparing for equality is sound.
  EXPECT_EQ(wb.server_time, kit::DateTime{46000.25});

  auto e = rpc::MakeError(5, rpc::ErrorCode::BadArguments, "esperados 3");
  auto eb = std::get<rpc::Error>(rpc::ParseServerMessage(rpc::ToVariant(rpc::ServerMessage(e))));
  EXPECT_EQ(eb.id, 5);
  EXPECT_EQ(eb.code, rpc::ErrorCode::BadArguments);
  // MakeError puts the text belonging to the code in front of the detail, and the joined message
  // is what crosses the wire.
  EXPECT_EQ(eb.message, "Argumentos inválidos: esperados 3");

  // Built by hand to fix the layout itself: kind, call id, value. A round trip alone would still
  // pass if both directions changed together.
  auto r = std::get<rpc::Result>(rpc::ParseServerMessage(Variant(A{"result", 5, "OP_BLOQ"})));
  EXPECT_EQ(r.value, Variant("OP_BLOQ"));
}

// An unfamiliar code string falls back to Internal instead of throwing, so the peer's error still
// reaches the caller as an error.
TEST(MessageTest, UnknownErrorCodeReadsAsInternal) {
  auto e = std::get<rpc::Error>(rpc::ParseServerMessage(Variant(A{"error", 1, "from_the_future", "x"})));
  EXPECT_EQ(e.code, rpc::ErrorCode::Internal);
}

// One malformed message and the full text expected for it. The name becomes part of the test's
// name, so it must be unique and hold only letters and digits.
struct Fault {
  const char* name;
  Variant message;
  const char* error;
};

class ClientFaultTest : public testing::TestWithParam<Fault> {};

// Only ProtocolError is caught here; an exception of another type escapes and fails the test.
TEST_P(ClientFaultTest, GivesItsExactError) {
  try {
    rpc::ParseClientMessage(GetParam().message);
    FAIL() << "accepted";
  } catch (const rpc::ProtocolError& e) {
    EXPECT_STREQ(e.what(), GetParam().error);
  }
}

// Element counts include the kind itself, so a bare "ping" has 1 of 2. Integers are matched by
// type, not by value: an id of 1.0 is refused like a text would be. A call may have a sixth
// element, the key, which must be a non-empty text; 65 bytes is one past the 64 that the round
// trip above accepts. The hello rows with both secrets and with none share one message.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ClientFaultTest,
    testing::Values(
        Fault{"NotArray", Variant("call"), "a mensagem deve ser um array"},
        Fault{"Empty", Variant(A{}), "mensagem vazia"},
        Fault{"KindNotString", Variant(A{7}), "o tipo da mensagem deve ser um texto"},
        Fault{"UnknownKind", Variant(A{"shutdown"}), "tipo de mensagem desconhecido \"shutdown\""},
        Fault{"HelloShort", Variant(A{"hello", 1, "DEMO", "x"}), "\"hello\" com 4 elementos, esperados 5"},
        Fault{"HelloVersionText", Variant(A{"hello", "1", "DEMO", "x", ""}), "\"hello\": versão deve ser um inteiro"},
        Fault{"HelloBothSecrets", Variant(A{"hello", 1, "DEMO", "x", "y"}),
              "\"hello\": informe a senha ou o ticket, um só"},
        Fault{"HelloNoSecret", Variant(A{"hello", 1, "DEMO", "", ""}), "\"hello\": informe a senha ou o ticket, um só"},
        Fault{"HelloLongOperator", Variant(A{"hello", 1, std::string(200, 'A'), "x", ""}),
              "\"hello\": operador longo demais"},
        Fault{"CallZeroId", Variant(A{"call", 0, "M", "F", A{}}), "\"call\": id deve ser positivo"},
        Fault{"CallIdDouble", Variant(A{"call", 1.0, "M", "F", A{}}), "\"call\": id deve ser um inteiro"},
        Fault{"CallModuleNull", Variant(A{"call", 1, nullptr, "F", A{}}), "\"call\": módulo deve ser um texto"},
        Fault{"CallArgsNotArray", Variant(A{"call", 1, "M", "F", "x"}), "\"call\": argumentos deve ser um array"},
        Fault{"CallLongMethod", Variant(A{"call", 1, "M", std::string(129, 'f'), A{}}),
              "\"call\": método longo demais"},
        Fault{"CallExtra", Variant(A{"call", 1, "M", "F", A{}, "k", 1}), "\"call\" com 7 elementos, esperados 5"},
        Fault{"CallKeyNotText", Variant(A{"call", 1, "M", "F", A{}, 1}), "\"call\": chave deve ser um texto"},
        Fault{"CallKeyEmpty", Variant(A{"call", 1, "M", "F", A{}, ""}), "\"call\": chave vazia"},
        Fault{"CallKeyLong", Variant(A{"call", 1, "M", "F", A{}, std::string(65, 'k')}),
              "\"call\": chave longo demais"},
        Fault{"PingNoId", Variant(A{"ping"}), "\"ping\" com 1 elementos, esperados 2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageTest, UnreadableBodyIsAProtocolError) {
  try {
    rpc::DecodeClientMessage(std::string_view("\xc1", 1));
    FAIL() << "accepted";
  } catch (const rpc::ProtocolError& e) {
    // Only the start is compared, since the codec's own reason follows inside the parentheses.
    EXPECT_EQ(std::string(e.what()).rfind("conteúdo ilegível (", 0), 0u) << e.what();
  }
  // An empty body is reported through the same exception type, so a caller needs a single handler
  // for unreadable input.
  EXPECT_THROW(rpc::DecodeClientMessage(""), rpc::ProtocolError);
}

TEST(MessageTest, ServerWelcomeNeedsADateTime) {
  // The last element is a plain double. A DateTime is also built from a number, but the parser
  // must tell the two types apart and not convert.
  EXPECT_THROW(rpc::ParseServerMessage(Variant(A{"welcome", 1, "D", "N", "", 4.5})), rpc::ProtocolError);
}

}  // namespace
