// The order bridge's live socket: which addresses may be opened, and the sockets themselves
// against a real WebSocket server on loopback, through the dispatcher as the page calls them.
#include "bridge_socket.hpp"

#include <chrono>
#include <condition_variable>
#include <sys/socket.h>
#include <mutex>
#include <thread>

#include <SQLiteCpp/SQLiteCpp.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using corvanto::app::Json;
namespace bs = corvanto::app::bridge_socket;
using namespace std::chrono_literals;

TEST(BridgeSocketRule, OnlyTheConfiguredBridgesSocketAddressIsAllowed) {
  const std::string M1(bs::kNotTheBridge), M2(bs::kEncryptedOrLocal);
  struct Case {
    const char* base;
    const char* requested;
    const char* refusal;  // nullptr: allowed
  } cases[] = {
      {"https://bridge.example", "wss://bridge.example/ws", nullptr},
      {"https://bridge.example", "wss://bridge.example/ws?venue=7#x", nullptr},
      {"https://bridge.example", "wss://bridge.example:443/ws", nullptr},
      {"https://bridge.example", "wss://BRIDGE.example/ws", nullptr},
      {"https://bridge.example", "wss://bridge.example:8443/ws", M1.c_str()},
      {"https://bridge.example", "ws://bridge.example/ws", M2.c_str()},
      {"https://bridge.example", "wss://ann:secret@bridge.example/ws", M1.c_str()},
      {"https://bridge.example", "wss://ann@bridge.example/ws", M1.c_str()},
      {"https://bridge.example", "wss://bridge.example/ws/", M1.c_str()},
      {"https://bridge.example", "wss://other.example/ws", M1.c_str()},
      {"https://bridge.example", "https://bridge.example/ws", M2.c_str()},
      {"https://bridge.example", "not an address", M1.c_str()},
      {"https://bridge.example/api/", "wss://bridge.example/api/ws", nullptr},
      {"https://bridge.example/api/", "wss://bridge.example/ws", M1.c_str()},
      {"https://bridge.example/", "wss://bridge.example/ws", nullptr},
      {"http://localhost:8787", "ws://localhost:8787/ws", nullptr},
      {"http://localhost:8787", "ws://127.0.0.1:8787/ws", M1.c_str()},
      {"http://localhost:8787", "wss://localhost:8787/ws", M1.c_str()},
      {"http://localhost:8787", "ws://localhost:8788/ws", M1.c_str()},
      {"http://localhost:8787", "ws://other-host/ws", M2.c_str()},
      {"http://[::1]:8787", "ws://[::1]:8787/ws", nullptr},
      {"ftp://bridge.example", "wss://bridge.example/ws", M1.c_str()},
  };
  for (const Case& c : cases) {
    const auto verdict = bs::allowed(c.requested, std::string(c.base));
    if (!c.refusal) {
      EXPECT_TRUE(verdict) << c.base << " / " << c.requested << ": " << verdict.error();
    } else {
      ASSERT_FALSE(verdict) << c.base << " / " << c.requested;
      EXPECT_EQ(verdict.error(), c.refusal) << c.base << " / " << c.requested;
    }
  }
}

TEST(BridgeSocketRule, WithoutAConfiguredBridgeEveryAddressIsRefused) {
  for (const std::optional<std::string>& stored :
       {std::optional<std::string>(), std::optional<std::string>("{\"baseUrl\":\"\"}"),
        std::optional<std::string>("not json"), std::optional<std::string>("{\"baseUrl\":7}"),
        std::optional<std::string>("{\"other\":\"http://localhost:8787\"}")}) {
    const auto base = bs::base_url_of(stored);
    EXPECT_FALSE(base) << stored.value_or("(none)");
    const auto verdict = bs::allowed("ws://localhost:8787/ws", base);
    ASSERT_FALSE(verdict);
    EXPECT_EQ(verdict.error(), bs::kNotTheBridge);
  }
  // The address is read as the settings page reads it: trimmed, without its trailing "/".
  for (const char* stored : {R"({"baseUrl":"http://localhost:8787","key":1})", R"({"baseUrl":" http://localhost:8787// "})"})
    EXPECT_EQ(bs::base_url_of(std::string(stored)), "http://localhost:8787") << stored;
  EXPECT_FALSE(bs::base_url_of(std::string(R"({"baseUrl":" / "})")));
}

// A WebSocket server on 127.0.0.1 that the client steers with its own messages: "echo:X" is
// answered "X"; "binary" is answered with a binary message and then the text "after-binary";
// "close:CODE:REASON" closes with that code and reason; "drop" ends the connection without a
// closing handshake. Every message and the code of a close from the client are kept.
class LoopbackBridge {
 public:
  LoopbackBridge() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackBridge() {
    beast::error_code ignored;
    stopping_ = true;
    // Wakes the blocked accept; closing alone would not.
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    thread_.join();
    acceptor_.close(ignored);
    for (auto& t : connections_) t.join();
  }
  std::uint16_t port() const { return port_; }
  std::string base() const { return "http://localhost:" + std::to_string(port_); }
  std::string socket_url() const { return "ws://localhost:" + std::to_string(port_) + "/ws"; }

  // Waits (at most 5 s) until `n` messages or closes were kept; all of them.
  std::vector<std::string> seen(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return seen_.size() >= n; });
    return seen_;
  }
  int accepted() {
    std::lock_guard lock(mutex_);
    return accepted_;
  }

 private:
  void keep(std::string what) {
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(what));
    changed_.notify_all();
  }
  void serve() {
    while (!stopping_) {
      tcp::socket socket(io_);
      beast::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec) return;
      {
        std::lock_guard lock(mutex_);
        ++accepted_;
      }
      connections_.emplace_back([this, s = std::move(socket)]() mutable { talk(std::move(s)); });
    }
  }
  void talk(tcp::socket socket) {
    websocket::stream<tcp::socket> ws(std::move(socket));
    beast::error_code ec;
    ws.accept(ec);
    if (ec) return;
    for (;;) {
      beast::flat_buffer buffer;
      ws.read(buffer, ec);
      if (ec == websocket::error::closed) {
        keep("closed:" + std::to_string(static_cast<int>(ws.reason().code)));
        return;
      }
      if (ec) return;
      const std::string text = beast::buffers_to_string(buffer.data());
      keep(text.size() > 64 ? "long:" + std::to_string(text.size()) : text);
      if (text.starts_with("echo:")) {
        ws.text(true);
        ws.write(asio::buffer(text.substr(5)), ec);
      } else if (text == "binary") {
        ws.binary(true);
        ws.write(asio::buffer(std::string("\x01\x02")), ec);
        ws.text(true);
        ws.write(asio::buffer(std::string("after-binary")), ec);
      } else if (text.starts_with("close:")) {
        const auto colon = text.find(':', 6);
        websocket::close_reason why(static_cast<std::uint16_t>(std::stoi(text.substr(6, colon - 6))));
        why.reason = text.substr(colon + 1);
        ws.close(why, ec);
        // The client's answering close completes the handshake.
        beast::flat_buffer rest;
        ws.read(rest, ec);
        return;
      } else if (text == "drop") {
        beast::get_lowest_layer(ws).close(ec);
        return;
      }
    }
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::thread> connections_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
  int accepted_ = 0;
};

// A master whose venue names the loopback bridge, with a shell that keeps the frames.
class BridgeSocketCommands : public ::testing::Test {
 protected:
  BridgeSocketCommands() {
    namespace app = corvanto::app;
    auto state = app::set_up_device(shell_, dir_.path(), true);
    if (!state) throw std::runtime_error(state.error());
    state_ = std::move(*state);
    dispatcher_ = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *state_, &shell_,
                                                    [](std::function<void()> task) { task(); });
    configure("{\"baseUrl\":\"" + bridge_.base() + "\"}");
  }
  void configure(const std::string& value) {
    corvanto::app::master_engine(*state_)->with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES ('intake.bridge', ?1)");
      q.bind(1, value);
      q.exec();
    });
  }
  corvanto::app::Answer ask(std::string name, Json payload) {
    return app_test::dispatch(*dispatcher_, std::move(name), std::move(payload));
  }
  std::uint32_t open_socket() {
    auto a = ask("bridge_socket_open", {{"url", bridge_.socket_url()}});
    EXPECT_TRUE(a.ok) << a.value.text();
    return a.value.json().is_number() ? a.value.json().get<std::uint32_t>() : 0;
  }
  std::string failure(const corvanto::app::Answer& a) {
    EXPECT_FALSE(a.ok) << a.value.text();
    return a.value.text();
  }
  // The bridge frames sent so far (waiting at most 5 s for `n` of them), each to "main" alone.
  std::vector<Json> frames(std::size_t n) {
    std::vector<Json> out;
    for (int i = 0; i < 500; ++i) {
      out.clear();
      for (const auto& e : shell_.emitted()) {
        if (e.event != bs::kFrameEvent) continue;
        EXPECT_EQ(e.label, std::optional<std::string>("main"));
        out.push_back(e.payload);
      }
      if (out.size() >= n) break;
      std::this_thread::sleep_for(10ms);
    }
    return out;
  }
  static Json frame(std::uint32_t id, const char* kind, Json data, Json code) {
    return Json{{"id", id}, {"kind", kind}, {"data", std::move(data)}, {"code", std::move(code)}};
  }

  LoopbackBridge bridge_;
  app_test::ScratchDir dir_;
  app_test::RecordingShell shell_;
  std::unique_ptr<corvanto::app::AppState> state_;
  std::unique_ptr<corvanto::app::Dispatcher> dispatcher_;
};

TEST_F(BridgeSocketCommands, TheConfiguredAddressIsReadTrimmedAndWithoutItsTrailingSlash) {
  configure("{\"baseUrl\":\" " + bridge_.base() + "/ \"}");
  const auto id = open_socket();
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(ask("bridge_socket_close", {{"id", id}}).ok);
}

TEST_F(BridgeSocketCommands, TextsGoBothWaysAndTheBridgesCloseEndsTheSocket) {
  const auto id = open_socket();
  ASSERT_TRUE(ask("bridge_socket_send", {{"id", id}, {"text", "echo:hello"}}).ok);
  ASSERT_TRUE(ask("bridge_socket_send", {{"id", id}, {"text", "binary"}}).ok);
  ASSERT_TRUE(ask("bridge_socket_send", {{"id", id}, {"text", "close:1000:done for today"}}).ok);
  EXPECT_EQ(bridge_.seen(3), (std::vector<std::string>{"echo:hello", "binary", "close:1000:done for today"}));
  // The binary message makes no frame; the texts keep their order.
  EXPECT_EQ(frames(3), (std::vector<Json>{frame(id, "text", "hello", nullptr), frame(id, "text", "after-binary", nullptr),
                                          frame(id, "close", "done for today", 1000)}));
  std::string closed;
  for (int i = 0; i < 100 && closed.empty(); ++i) {
    auto a = ask("bridge_socket_send", {{"id", id}, {"text", "echo:late"}});
    if (!a.ok) closed = a.value.text();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(closed.find("that socket is closed"), std::string::npos) << closed;
}

TEST_F(BridgeSocketCommands, ClosingSendsACloseWithoutStatusAndEmitsNothing) {
  const auto id = open_socket();
  const std::string full(bs::kMaxText, 'x');
  ASSERT_TRUE(ask("bridge_socket_send", {{"id", id}, {"text", full}}).ok);
  EXPECT_NE(failure(ask("bridge_socket_send", {{"id", id}, {"text", full + "x"}})).find("that frame is too large"),
            std::string::npos);
  ASSERT_TRUE(ask("bridge_socket_close", {{"id", id}}).ok);
  EXPECT_NE(failure(ask("bridge_socket_send", {{"id", id}, {"text", "echo:after"}})).find("that socket is closed"),
            std::string::npos);
  EXPECT_EQ(bridge_.seen(2), (std::vector<std::string>{"long:65536", "closed:0"}));
  EXPECT_TRUE(ask("bridge_socket_close", {{"id", id}}).ok);  // again, and of an id never opened
  EXPECT_TRUE(ask("bridge_socket_close", {{"id", 987654}}).ok);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(frames(0).empty());
}

TEST_F(BridgeSocketCommands, AConnectionLostWithoutHandshakeClosesWith1006) {
  const auto id = open_socket();
  ASSERT_TRUE(ask("bridge_socket_send", {{"id", id}, {"text", "drop"}}).ok);
  EXPECT_EQ(frames(1), (std::vector<Json>{frame(id, "close", nullptr, 1006)}));
}

TEST_F(BridgeSocketCommands, RefusalsComeBeforeAnyConnection) {
  EXPECT_NE(failure(ask("bridge_socket_open", {{"url", "ws://127.0.0.1:" + std::to_string(bridge_.port()) + "/ws"}}))
                .find(bs::kNotTheBridge),
            std::string::npos);
  EXPECT_NE(failure(ask("bridge_socket_open", {{"url", "ws://other-host/ws"}})).find(bs::kEncryptedOrLocal),
            std::string::npos);
  configure("not json");
  EXPECT_NE(failure(ask("bridge_socket_open", {{"url", bridge_.socket_url()}})).find(bs::kNotTheBridge),
            std::string::npos);
  EXPECT_EQ(bridge_.accepted(), 0);
  EXPECT_NE(failure(ask("bridge_socket_send", {{"id", 424242}, {"text", "x"}})).find("that socket is closed"),
            std::string::npos);
}

TEST_F(BridgeSocketCommands, ABridgeThatIsNotThereIsReportedAsUnreachable) {
  // A port that was just free on this machine: nothing listens there.
  asio::io_context io;
  tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto port = probe.local_endpoint().port();
  probe.close();
  configure("{\"baseUrl\":\"http://localhost:" + std::to_string(port) + "\"}");
  EXPECT_NE(failure(ask("bridge_socket_open", {{"url", "ws://localhost:" + std::to_string(port) + "/ws"}}))
                .find("could not reach the order bridge: "),
            std::string::npos);
}

TEST(BridgeSocketTable, IdsCountFromOneAndTheThirtyThirdOpenIsRefusedUntouched) {
  LoopbackBridge bridge;
  bs::BridgeSockets table;
  std::vector<std::uint32_t> ids;
  for (std::size_t i = 0; i < bs::kMaxSockets; ++i) {
    auto id = table.open(bridge.socket_url(), [](const Json&) {});
    ASSERT_TRUE(id) << id.error();
    ids.push_back(*id);
  }
  EXPECT_EQ(ids.front(), 1u);
  EXPECT_EQ(ids.back(), bs::kMaxSockets);
  auto refused = table.open(bridge.socket_url(), [](const Json&) {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "too many live sockets are open");
  EXPECT_EQ(bridge.accepted(), static_cast<int>(bs::kMaxSockets));
  table.close(ids.front());
  EXPECT_EQ(table.open_count(), bs::kMaxSockets - 1);
  auto next = table.open(bridge.socket_url(), [](const Json&) {});
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(*next, bs::kMaxSockets + 1);  // an ended socket's id is not handed out again
  for (auto id : ids) table.close(id);
  table.close(*next);
}

TEST(BridgeSocketTable, ABridgeThatNeverAnswersTheUpgradeTimesOut) {
  asio::io_context io;
  tcp::acceptor silent(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto port = silent.local_endpoint().port();
  bs::BridgeSockets table;
  auto opened = table.open("ws://localhost:" + std::to_string(port) + "/ws", [](const Json&) {}, 300ms);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "the order bridge did not answer in time");
  EXPECT_EQ(table.open_count(), 0u);
}

}  // namespace
