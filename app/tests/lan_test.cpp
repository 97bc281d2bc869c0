// The master's LAN side through the real commands: who may change it, what it answers, and what
// runs afterwards. The device server is kept to 127.0.0.1 and announces nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "master_fixture.hpp"
#include "engine/engine.hpp"
#include "pin/pin.hpp"
#include "runtime/lan.hpp"
#include "sign_in.hpp"
#include "engine/staff/staff.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"

namespace lan_commands_test {

namespace app = corvanto::app;
using app::Answer;
using app::Json;


// A socket bound to 127.0.0.1 on a port the system chose; it holds the port while it lives.
class HeldPort {
 public:
  // The address is zeroed, so the port asked for is 0 and the system picks a free one. Only
  // getsockname can tell which, and it answers in network byte order.
  HeldPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 1);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~HeldPort() { release(); }
  // May be called more than once: the descriptor is set to -1 after closing, so the destructor
  // does not close it again.
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Returns what the command printed, final newline included. The exit status is dropped, so callers
// judge by the output alone, and a tool that fails shows up as missing text.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  std::array<char, 4096> chunk{};
  for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) out.append(chunk.data(), n);
  ::pclose(pipe);
  return out;
}

// "m" Mia may devices.write; "w" Wes serves.
class LanSideCommands : public app_test::ManagerAndWaiter {
 protected:
  // Set before a test can switch anything on, so that no server starts on another address.
  LanSideCommands() { lan().place = {"127.0.0.1", false}; }
  // Takes the runtime down while the state and the temporary folder still exist; the base class
  // destroys both only after this has run.
  ~LanSideCommands() override {
    if (state_) app::replace_runtime(*state_, std::nullopt);
  }

  // Throws if the runtime is not a master's. The reference points into the runtime and must not be
  // kept once that is replaced.
  app::runtime::LanSide& lan() { return *std::get<app::runtime::MasterRuntime>(*state_->runtime).lan; }
  // Acts as Mia, so she has to be signed in before this is called.
  Json lan_settings(bool enabled, std::uint16_t port, bool advertise = false) {
    return ok("set_lan_settings", {{"enabled", enabled}, {"advertise", advertise}, {"port", port}, {"actorStaffId", "m"}});
  }

  // The server switched on at a port found free, and its status. A port found free is not held:
  // another test can take it before the server binds it, and then another is tried.
  std::pair<std::uint16_t, Json> lan_on_a_free_port() {
    // Gives up after kPortTries and returns the last status even if it failed, so the caller's own
    // assertion shows the error.
    for (int tries = 1;; ++tries) {
      const auto port = released_port();
      Json status = lan_settings(true, port);
      if (status["listeningOn"] == port || tries == kPortTries) return {port, status};
    }
  }

  // The assistants' door switched on at a port found free (as agent.port), and its status.
  std::pair<std::uint16_t, Json> door_on_a_free_port() {
    for (int tries = 1;; ++tries) {
      const auto port = released_port();
      // The port is written straight into the table, replacing an earlier try's value, because
      // set_agent_enabled carries no port.
      engine().with_conn([&](SQLite::Database& conn) {
        conn.exec("INSERT INTO venue_config (key, value) VALUES ('agent.port', '" + std::to_string(port) +
                  "') ON CONFLICT(key) DO UPDATE SET value = excluded.value");
      });
      // From the second try on the door is already switched on, so it is switched off first and
      // the next call has it start with the new port.
      if (tries > 1) ok("set_agent_enabled", {{"enabled", false}, {"actorStaffId", "m"}});
      Json door = ok("set_agent_enabled", {{"enabled", true}, {"actorStaffId", "m"}});
      if (door["listeningOn"] == port || tries == kPortTries) return {port, door};
    }
  }

  static constexpr int kPortTries = 5;

  // The port is read before the holder is destroyed at the return, so the caller gets a number
  // that was free a moment ago.
  static std::uint16_t released_port() {
    HeldPort found;
    return found.port();
  }
};

TEST_F(LanSideCommands, TheThreeWritesNeedSomeoneWhoMayDevicesWriteAndAPortAbove1023) {
  // Apart from the actor, which the loop adds, the payloads are valid, so the missing grant is the
  // only reason to refuse them. The wordings below follow the same order.
  const std::pair<const char*, Json> cases[] = {
      {"set_lan_settings", {{"enabled", true}, {"advertise", true}, {"port", 8000}}},
      {"set_agent_enabled", {{"enabled", true}}},
      {"generate_agent_pairing_code", Json::object()},
  };
  const char* wordings[] = {"changing the venue network", "opening the assistant door", "connecting an assistant"};
  {
    sign_in("w");
    for (std::size_t i = 0; i < 3; ++i) {
      Json payload = cases[i].second;
      payload["actorStaffId"] = "w";
      const Answer a = ask(cases[i].first, payload);
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.value.json()["rejection"]["message"], std::string(wordings[i]) + " needs someone who may devices.write");
    }
  }
  // Reports nobody at the window, ending Wes's turn there before Mia signs in.
  app::report_presence(*state_, "main", std::nullopt);
  sign_in("m");
  // One below the lowest port allowed. Mia has the grant, so this is the port rule alone, and the
  // setting must not be written even in part.
  const Answer low = ask("set_lan_settings", {{"enabled", true}, {"advertise", true}, {"port", 1023}, {"actorStaffId", "m"}});
  EXPECT_EQ(low.value.json()["rejection"]["message"], "the venue network port must be 1024 or above");
  EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'lan.port'"), "<none>");
  EXPECT_EQ(ok("generate_agent_pairing_code", {{"actorStaffId", "m"}})["code"].get<std::string>().size(), 6u);
  // Neither the refused changes nor the new pairing code has started a server.
  EXPECT_FALSE(lan().lan.devices.server);
}

TEST_F(LanSideCommands, TheServerRunsOnTheChosenPortWithTheCertificateItAnnounces) {
  sign_in("m");
  const auto [port, status] = lan_on_a_free_port();
  EXPECT_EQ(status["listeningOn"], port) << status.dump();
  EXPECT_EQ(status["answered"], true);
  EXPECT_EQ(status["error"], nullptr);
  EXPECT_EQ(status["advertising"], false);
  EXPECT_EQ(status["masterDeviceId"], engine().devices().master_device_id());
  // Fetches the certificate the server really presents and hashes its DER bytes. The echo ends the
  // client's input so that it quits, and -r prints the digest first, which makes the first 64
  // characters the hex to compare.
  const std::string seen = run("echo | timeout 20 openssl s_client -connect 127.0.0.1:" + std::to_string(port) +
                               " | openssl x509 -outform DER | openssl dgst -sha256 -r");
  EXPECT_EQ(seen.substr(0, 64), status["certSha256"]);
  EXPECT_EQ(one("SELECT cert_sha256 FROM device_registry WHERE role = 'master'"), status["certSha256"]);
  EXPECT_EQ(ok("lan_settings"), status);

  // A revocation restarts the server on the same port; switching off stops it.
  corvanto::engine::PairRequest r{engine().devices().generate_pairing_code(), "Bar", "terminal", "1.0.0"};
  // Paired directly at the engine and not over the network, only to have a device that can be
  // revoked.
  const auto till = engine().devices().pair_device(r);
  ASSERT_TRUE(till);
  EXPECT_TRUE(ok("revoke_device", {{"deviceId", till->device_id}, {"actorStaffId", "m"}}).is_null());
  EXPECT_EQ(*lan().lan.devices.port, port);
  const Json off = lan_settings(false, port);
  EXPECT_EQ(off["listeningOn"], nullptr);
  EXPECT_EQ(off["answered"], true);
  // curl prints 000 when it got no HTTP response at all. With -k a certificate it does not trust
  // cannot be the cause, so nothing is answering on the port.
  EXPECT_EQ(run("timeout 10 curl -sk -m 5 -o /dev/null -w '%{http_code}' https://127.0.0.1:" + std::to_string(port) + "/v1/identity"),
            "000");
}

TEST_F(LanSideCommands, APortHeldElsewhereIsReportedAndTheDoorStaysUp) {
  sign_in("m");
  const auto [agent_port, door] = door_on_a_free_port();
  EXPECT_EQ(door["listeningOn"], agent_port) << door.dump();
  EXPECT_EQ(door["endpointPath"], "/v1/mcp");
  // The door has a listener of its own, so it can be up while the device server is off.
  EXPECT_EQ(ok("lan_settings")["listeningOn"], nullptr);

  // Listens until the end of the test, so the server's own bind to this port is bound to fail.
  HeldPort taken;
  const Json status = lan_settings(true, taken.port(), true);
  EXPECT_EQ(status["listeningOn"], nullptr);
  EXPECT_EQ(status["error"], "could not listen on port " + std::to_string(taken.port()) + ": Address already in use");
  EXPECT_EQ(status["advertising"], false);
  // The failed start of the device server must not take the door down with it.
  EXPECT_EQ(ok("agent_status")["listeningOn"], agent_port);
  const std::string mcp = run("timeout 10 curl -s -m 5 -X POST http://127.0.0.1:" + std::to_string(agent_port) + "/v1/mcp");
  // The door is gated like the device wire: an assistant presents its token there too.
  EXPECT_EQ(mcp, "{\"error\":{\"code\":\"UNAUTHENTICATED\",\"message\":\"missing bearer token\"}}");
}

TEST_F(LanSideCommands, AnUnreadableSwitchKeepsTheLanSideOffAndSaysSo) {
  sign_in("m");
  // The server has to be running first, or finding it stopped at the end would prove nothing.
  lan_on_a_free_port();
  ASSERT_TRUE(lan().lan.devices.server);
  corvanto::util::LogCapture logs;
  // Without the table the switches cannot be read at all, which is different from their being read
  // as off.
  engine().with_conn([](SQLite::Database& conn) { conn.exec("DROP TABLE venue_config"); });
  // Called directly, as no command is needed to have the switches applied. A failed read must stop
  // the running server and not leave it as it was.
  app::runtime::apply_lan_switches(app::master_engine(*state_), lan(), dir_.path());
  EXPECT_FALSE(lan().lan.devices.server);
  bool said = false;
  for (const auto& m : logs.messages()) said = said || m.starts_with("could not read the server switches");
  EXPECT_TRUE(said);
}

}  // namespace lan_commands_test
