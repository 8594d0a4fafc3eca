/*
 * Gives a test a real server of its own on loopback, and a bare socket client to talk to it. Setup
 * builds a fresh database in a temporary directory, then a service over that file, then a listener
 * over the service; teardown takes them down in reverse order. A test may stop the listener,
 * change the shared options and start it again while the database and service stay. The raw client
 * sends the bytes it is given as they are, so frames can be broken, partial or out of turn.
 */
#include "server_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "server/auth/password.h"
#include "server/db/database.h"
#include "server/db/transaction.h"

namespace rpctest {

void ServerFixture::SetUp() {
  std::random_device rd;
  // Two random numbers in the name keep test processes that run side by side out of each other's
  // files.
  dir_ = std::filesystem::temp_directory_path() / ("rpc_test_" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir_);
  db_ = (dir_ / "retman.db").string();
  server::InitSchema(db_);
  {
    auto db = server::db::Open(db_);
    // Rows go in with the ones they refer to first: group before operators, product before
    // process, both before orders. The commit comes before the service is made, so it finds the
    // data complete.
    server::db::Transaction tx(*db, true);
    db->Exec("INSERT INTO GRUPOPER (CDGRUPOPER, NMGRUPOPER) VALUES (?, ?)", {"01", "Almoxarifado"});
    // Locking an order needs the maintenance permission.
    db->Exec("INSERT INTO AUTGRUPOPER (CDGRUPOPER, IDAUTGRUPOP) VALUES (?, ?)", {"01", "ALOP"});
    // The orders whose edit lock the tests take (a lock needs an order).
    db->Exec("INSERT INTO FILIAL (CDFILIAL, NMFILIAL, DTPROCESSO) VALUES (?, ?, ?)", {"0001", "MATRIZ", 45000.0});
    db->Exec("INSERT INTO UNIDADE (SGUNIDADE, NMUNIDADE, QTCASASDEC) VALUES (?, ?, ?)", {"KG", "QUILO", 3});
    db->Exec("INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, CDPRODESTO, CDNVPRODUTO, NMPRODUTO, SGUNIDADE) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             {"PA001", "01.001", "PA001", 2, "BASE", "KG"});
    db->Exec("INSERT INTO PROCFABRIC (CDPROCFABRIC, NMPROCFABRIC, CDPRODUTO) VALUES (?, ?, ?)", {"PF1", "BASE", "PA001"});
    std::vector<std::string> orders = {kLockedOrder, kOtherOrder};
    for (int i = 0; i < kClientOrders; ++i) orders.push_back(ClientOrder(i));
    for (const std::string& order : orders)
      db->Exec("INSERT INTO ORDPRODUCAO (CDFILIAL, NRORDPROD, NRSUBORDPROD, CDPRODUTO, CDPROCFABRIC, QTPRODUZIR, "
               "DTGERORDPROD, IDSITORDPROD) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               {"0001", order, "A", "PA001", "PF1", 100.0, 45000.0, "2"});
    // Setup runs before each test, so the passwords are hashed at the minimum cost. The row holds
    // the hash, and the tests log in with the plain text from the same Operator.
    for (const Operator& op : {kAlice, kBruno})
      db->Exec("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, CDGRUPOPER, DSHASHSENHA) VALUES (?, ?, ?, ?)",
               {op.code, op.name, "01", server::auth::HashPassword(op.password, server::auth::HashCost::Minimum)});
    tx.Commit();
  }
  service_ = server::MakeService(db_);
  options_.threads = 4;
  StartListener();
}

void ServerFixture::TearDown() {
  // The listener works on a reference to the service, so it has to be gone before the service is.
  StopListener();
  service_.reset();
  std::error_code ec;
  // The error_code form does not throw if a file cannot be removed.
  std::filesystem::remove_all(dir_, ec);
}

void ServerFixture::StartListener(std::uint16_t port) {
  options_.host = "127.0.0.1";
  options_.port = port;
  listener_ = std::make_unique<server::net::Listener>(*service_, options_);
  listener_->Start();
  // The port is read back from the started listener, so port() gives the one really in use.
  port_ = listener_->port();
}

void ServerFixture::StopListener() {
  // A test may already have stopped the listener; the pointer is then null and teardown passes
  // over it.
  if (listener_) listener_->Stop();
  listener_.reset();
}

bool ServerFixture::WaitForConnections(std::size_t n, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (listener_->connections() == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look after the limit, in case the count was reached during the final sleep.
  return listener_->connections() == n;
}

RawClient::RawClient(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ADD_FAILURE() << "cannot connect to port " << port;
    closed_ = true;
  }
  // Small writes go out at once, so half a frame reaches the server as a half and is not held back
  // to be joined with later bytes.
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

void RawClient::SendBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take just part of the bytes, hence the loop. MSG_NOSIGNAL stops a write to a closed
    // connection from killing the test process with SIGPIPE.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;  // the server may already have closed; Receive tells
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void RawClient::Send(const kit::Variant& message) {
  std::string out;
  rpc::AppendFrame(out, message);
  SendBytes(out);
}

void RawClient::SendHello(const Operator& op) {
  Send(rpc::ToVariant(rpc::ClientMessage(rpc::Hello{rpc::kProtocolVersion, op.code, op.password, {}})));
}

std::optional<rpc::ServerMessage> RawClient::Receive(std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  for (;;) {
    std::string_view body;
    // Frames already buffered are served before the socket is polled. One recv can bring several
    // answers, and waiting for new bytes would then time out with an answer in hand.
    if (reader_.Next(&body)) return rpc::DecodeServerMessage(body);
    // The time left is worked out again on each round, so bytes that trickle in do not stretch the
    // limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // Zero is an orderly close and a negative value an error; both set closed_, which a timeout
    // leaves alone.
    if (n <= 0) {
      closed_ = true;
      return std::nullopt;
    }
    reader_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
}

rpc::Error ExpectError(std::optional<rpc::ServerMessage> m) {
  if (!m) {
    ADD_FAILURE() << "no answer";
    // The failure is already recorded, so an empty Error lets the caller's comparisons go on
    // without a null check.
    return {};
  }
  if (auto* e = std::get_if<rpc::Error>(&*m)) return *e;
  ADD_FAILURE() << "not an error: " << rpc::ToVariant(*m).ToDebugString();
  return {};
}

}  // namespace rpctest
