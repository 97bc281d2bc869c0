// Joining a venue, leaving it and renaming oneself, through the real dispatcher of a fresh device
// against a real master serving its LAN side on 127.0.0.1.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "pin/pin.hpp"
#include "runtime/install_id.hpp"
#include "runtime/replica.hpp"
#include "server/lan_fixture.hpp"
#include "engine/staff/staff.hpp"
#include "util/digest.hpp"

namespace membership_test {

using namespace corvanto;
using app::Json;
namespace fs = std::filesystem;
namespace runtime = app::runtime;

Json rejected(std::string code, std::string message) {
  return Json{{"kind", "rejected"},
              {"rejection", {{"code", code}, {"message", message}, {"permission", nullptr}, {"reason", nullptr}}}};
}
Json internal(std::string message) { return Json{{"kind", "internal"}, {"message", message}}; }

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

template <class Ready>
bool within(std::chrono::seconds limit, Ready ready) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

// A fresh device (no profile, no runtime) beside a master; its install id lives in a folder of the
// test's own.
class FreshDevice : public lan_test::LanTest {
 protected:
  FreshDevice() {
    start();
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    new_device();
  }
  ~FreshDevice() override {
    if (state_) app::replace_runtime(*state_, std::nullopt);
  }
  // The device after a restart: the same data folder, nothing running.
  void new_device() {
    if (state_) app::replace_runtime(*state_, std::nullopt);
    dispatcher_.reset();
    state_ = std::make_unique<app::AppState>(dir_.path());
    dispatcher_ = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *state_, &shell_,
                                                    [](std::function<void()> task) { task(); });
  }
  app::Answer ask(std::string name, Json payload = Json::object()) {
    return app_test::dispatch(*dispatcher_, std::move(name), std::move(payload), "main");
  }
  Json ok(std::string name, Json payload = Json::object()) {
    app::Answer a = ask(name, std::move(payload));
    EXPECT_TRUE(a.ok) << name << ": " << a.value.text();
    return a.value;
  }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port()); }
  Json join(const std::string& role = "terminal", std::optional<std::string> code = std::nullopt) {
    return ok("setup_replica", {{"masterUrl", base() + "//"},
                                {"code", code ? *code : venue.engine().devices().generate_pairing_code()},
                                {"deviceName", "Bar"},
                                {"role", role},
                                {"expectedCertSha256", " " + upper(identity.fingerprint()) + " "}});
  }
  std::string status() {
    std::shared_lock lock(state_->runtime_lock);
    auto side = app::replica_side(*state_);
    return side ? std::string(app::runtime::replica_status_word({side})) : "none";
  }
  bool live() {
    return within(std::chrono::seconds(30), [&] { return status() == "live"; });
  }
  // One statement on the replica's own copy of the venue.
  void on_replica(const std::string& sql) {
    std::shared_lock lock(state_->runtime_lock);
    app::replica_side(*state_)->store->with([&](replica::Replica& r) { r.conn().exec(sql); });
  }
  std::string on_replica_one(const std::string& sql) {
    std::shared_lock lock(state_->runtime_lock);
    return app::replica_side(*state_)->store->with([&](replica::Replica& r) {
      SQLite::Statement q(r.conn(), sql);
      return q.executeStep() && !q.getColumn(0).isNull() ? q.getColumn(0).getString() : std::string("<none>");
    });
  }
  std::string on_master(const std::string& sql) {
    return venue.engine().with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, sql);
      return q.executeStep() && !q.getColumn(0).isNull() ? q.getColumn(0).getString() : std::string("<none>");
    });
  }
  std::string device_id() { return runtime::load_profile(dir_.path())->device_id.value_or(""); }

  app_test::ScratchDir config_;
  app_test::ScratchDir dir_;
  app_test::RecordingShell shell_;
  std::unique_ptr<app::AppState> state_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
};

TEST_F(FreshDevice, JoinsByCodeOnlyWithTheMasterWhoseFingerprintCameWithIt) {
  const std::string code = venue.engine().devices().generate_pairing_code();
  const Json wrong = ask("setup_replica", {{"masterUrl", base()},
                                           {"code", code},
                                           {"deviceName", "Bar"},
                                           {"role", "terminal"},
                                           {"expectedCertSha256", std::string(64, 'b')}})
                         .value;
  EXPECT_EQ(wrong, rejected("FORBIDDEN", "the master at that address is not the one whose code was scanned"));
  EXPECT_TRUE(venue.engine().devices().pairing_code_alive(code)) << "the code was never sent";
  EXPECT_EQ(ok("get_device_profile"), nullptr);

  const Json joined = join("terminal", code);
  EXPECT_EQ(joined["venueName"], "Rosa");
  EXPECT_EQ(joined["rejoined"], false);
  const Json profile = joined["profile"];
  EXPECT_EQ(profile["masterUrl"], base());
  EXPECT_EQ(profile["masterCertSha256"], identity.fingerprint());
  EXPECT_EQ(profile["dbFile"], "replica.db");
  EXPECT_EQ(profile["role"], "terminal");
  EXPECT_FALSE(profile.contains("deviceToken"));
  EXPECT_EQ(ok("get_device_profile"), profile);
  EXPECT_EQ(on_master("SELECT name || role || active FROM device_registry WHERE id = '" +
                      profile["deviceId"].get<std::string>() + "'"),
            "Barterminal1");
  EXPECT_TRUE(live()) << status();
  EXPECT_EQ(ask("setup_replica", {{"masterUrl", base()},
                                  {"code", "1"},
                                  {"deviceName", "Bar"},
                                  {"role", "terminal"},
                                  {"expectedCertSha256", nullptr}})
                .value,
            internal("device already set up"));
}

// Answers every request on 127.0.0.1 over TLS with one canned body, in its own thread, showing
// the certificate of a key of its own.
class CannedMaster {
 public:
  explicit CannedMaster(std::string body) : body_(std::move(body)) {
    auto made = tls::TlsIdentity::load_or_generate(dir_.path());
    if (!made) throw std::runtime_error(made.error().message);
    identity_ = *made;
    tls_.use_certificate_chain(boost::asio::buffer(identity_.cert_pem));
    tls_.use_private_key(boost::asio::buffer(identity_.key_pem), boost::asio::ssl::context::pem);
    boost::asio::co_spawn(io_, serve(), boost::asio::detached);
    worker_ = std::thread([this] { io_.run_for(std::chrono::seconds(60)); });
  }
  ~CannedMaster() {
    io_.stop();
    worker_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  std::string fingerprint() const { return identity_.fingerprint(); }

 private:
  boost::asio::awaitable<void> serve() {
    namespace http = boost::beast::http;
    using boost::asio::use_awaitable;
    for (;;) {
      auto socket = co_await acceptor_.async_accept(use_awaitable);
      try {
        boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream(std::move(socket), tls_);
        co_await stream.async_handshake(boost::asio::ssl::stream_base::server, use_awaitable);
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        co_await http::async_read(stream, buffer, request, use_awaitable);
        http::response<http::string_body> response{http::status::ok, 11};
        response.set(http::field::content_type, "application/json");
        response.keep_alive(false);
        response.body() = body_;
        response.prepare_payload();
        co_await http::async_write(stream, response, use_awaitable);
      } catch (const std::exception&) {
        // A client that hangs up mid-way; the next one is served.
      }
    }
  }

  std::string body_;
  support::TempDir dir_;
  tls::TlsIdentity identity_;
  boost::asio::io_context io_;
  boost::asio::ssl::context tls_{boost::asio::ssl::context::tls_server};
  boost::asio::ip::tcp::acceptor acceptor_{io_, {boost::asio::ip::make_address("127.0.0.1"), 0}};
  std::thread worker_;
};

// Without an expected fingerprint the handshake's certificate is pinned; an answer that names
// another certificate than its handshake showed is not the master's: nothing is pinned, saved or
// started.
TEST_F(FreshDevice, WithoutAnExpectedFingerprintTheHandshakesIsPinned) {
  const Json answer = {{"deviceId", "d-1"},
                       {"deviceToken", "t-1"},
                       {"venue", {{"name", "Rosa"}, {"epoch", 1}}},
                       {"masterDeviceId", "m-1"},
                       {"certSha256", identity.fingerprint()}};
  {
    CannedMaster other(answer.dump());
    ASSERT_NE(other.fingerprint(), identity.fingerprint());
    const Json refused = ask("setup_replica", {{"masterUrl", "https://127.0.0.1:" + std::to_string(other.port())},
                                               {"code", "123456"},
                                               {"deviceName", "Bar"},
                                               {"role", "terminal"},
                                               {"expectedCertSha256", nullptr}})
                             .value;
    ASSERT_EQ(refused, rejected("FORBIDDEN", "the master at that address is not the one whose code was scanned"));
    EXPECT_FALSE(fs::exists(dir_.path() / "device.json"));
    EXPECT_EQ(status(), "none");
  }

  const Json joined = ok("setup_replica", {{"masterUrl", base()},
                                           {"code", venue.engine().devices().generate_pairing_code()},
                                           {"deviceName", "Bar"},
                                           {"role", "kds"},
                                           {"expectedCertSha256", "   "}});
  EXPECT_EQ(joined["profile"]["masterCertSha256"], identity.fingerprint());
  EXPECT_TRUE(live()) << status();
}

TEST_F(FreshDevice, AsksToJoinWaitsAndIsLetIn) {
  const Json unpinned = ask("request_to_join", {{"masterUrl", base()},
                                                {"deviceName", "Bar"},
                                                {"role", "terminal"},
                                                {"formFactor", nullptr},
                                                {"expectedCertSha256", ""}})
                            .value;
  EXPECT_EQ(unpinned, internal("master unreachable")) << "an empty pin matches no certificate";

  const std::string pin = upper(identity.fingerprint());
  const Json ask_ = ok("request_to_join", {{"masterUrl", base() + "/"},
                                            {"deviceName", "Bar"},
                                            {"role", "terminal"},
                                            {"formFactor", "phone"},
                                            {"expectedCertSha256", pin}});
  ASSERT_TRUE(ask_["requestId"].is_string());
  EXPECT_EQ(ask_["certSha256"], identity.fingerprint());
  const Json poll = {{"masterUrl", base()}, {"requestId", ask_["requestId"]}, {"expectedCertSha256", pin}};
  EXPECT_EQ(ok("join_request_status", poll), (Json{{"status", "pending"}}));
  EXPECT_EQ(ok("join_request_status", {{"masterUrl", base()}, {"requestId", "nope"}, {"expectedCertSha256", pin}}),
            (Json{{"status", "gone"}}));

  ASSERT_TRUE(venue.engine().devices().answer_join_request(ask_["requestId"].get<std::string>(), true, std::nullopt));
  const Json approved = ok("join_request_status", poll);
  ASSERT_EQ(approved["status"], "approved");
  ASSERT_TRUE(approved["grant"].is_string());
  join("terminal", approved["grant"].get<std::string>());
  EXPECT_TRUE(live()) << status();
  EXPECT_EQ(ok("join_request_status", poll), (Json{{"status", "gone"}})) << "a used grant is gone";
}

// Mia ("m") may manage devices on the replica's copy of the roster; Wes ("w") waits tables.
class JoinedDevice : public FreshDevice {
 protected:
  void join_with_policy(const std::string& role, const std::optional<std::string>& policy) {
    join(role);
    ASSERT_TRUE(live()) << status();
    on_replica("INSERT OR REPLACE INTO venue_config (key, value) VALUES ('permissions', "
               "'{\"roles\":{\"manager\":{\"grants\":[\"devices.write\"]},\"waiter\":\"standard\"}}')");
    std::shared_lock lock(state_->runtime_lock);
    app::replica_side(*state_)->store->with([&](replica::Replica& r) {
      auto& conn = r.conn();
      for (auto [id, role_name] : {std::pair{"m", "manager"}, std::pair{"w", "waiter"}}) {
        ASSERT_TRUE(staff::create(conn, id, role_name, std::nullopt, id));
        SQLite::Statement pin(conn, "UPDATE staff SET pin_hash = ?2 WHERE id = ?1");
        pin.bind(1, id);
        pin.bind(2, pin::store_at_cost(util::sha256_hex(std::string(4, id[0])), 1));
        pin.exec();
      }
      SQLite::Statement q(conn, "UPDATE device_registry SET policy = ?2 WHERE id = ?1");
      q.bind(1, device_id());
      if (policy)
        q.bind(2, *policy);
      else
        q.bind(2);
      q.exec();
    });
  }
  Json leave(std::optional<std::string> staff, std::optional<std::string> typed) {
    Json payload = {{"staffId", nullptr}, {"pinProof", nullptr}};
    if (staff) payload["staffId"] = *staff;
    if (typed) payload["pinProof"] = util::sha256_hex(*typed);
    return ask("leave_venue", payload).value;
  }
  // What a leave leaves: an empty private folder, the same install id, a restart asked for.
  void expect_erased(const std::string& install) {
    EXPECT_TRUE(fs::exists(dir_.path()));
    EXPECT_TRUE(fs::is_empty(dir_.path()));
    EXPECT_EQ(fs::status(dir_.path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(runtime::install_id_of_data_folder(dir_.path()), install);
    EXPECT_EQ(shell_.restarts, 1);
    EXPECT_EQ(status(), "none");
  }
};

TEST_F(JoinedDevice, AManagersPinLetsATerminalLeaveAndTheMasterRevokesIt) {
  join_with_policy("terminal", R"({"leave":"manager"})");
  const std::string id = device_id();
  const std::string needs = "leaving needs someone who may manage devices, and their PIN";
  EXPECT_EQ(leave(std::nullopt, std::nullopt), rejected("APPROVAL_REQUIRED", needs));
  EXPECT_EQ(leave("m", "1234"), rejected("APPROVAL_REQUIRED", needs));
  EXPECT_EQ(leave("w", "wwww"), rejected("APPROVAL_REQUIRED", needs)) << "the right PIN of someone who may not";
  EXPECT_EQ(shell_.restarts, 0);
  EXPECT_TRUE(fs::exists(dir_.path() / "device.json"));

  const auto install = runtime::install_id_of_data_folder(dir_.path());
  EXPECT_EQ(leave("m", "mmmm"), nullptr);
  expect_erased(*install);
  EXPECT_EQ(on_master("SELECT active FROM device_registry WHERE id = '" + id + "'"), "0");
}

TEST_F(JoinedDevice, TheVenuesRuleDecidesWhoMayLeave) {
  const std::string forbidden =
      "this venue removes its devices on the master \u2014 ask a manager to revoke this one under Settings \u2192 Devices";
  join_with_policy("terminal", R"({"leave":"master"})");
  EXPECT_EQ(leave("m", "mmmm"), rejected("FORBIDDEN", forbidden));
  on_replica("UPDATE device_registry SET policy = '{not json'");
  EXPECT_EQ(leave("m", "mmmm"), rejected("FORBIDDEN", forbidden)) << "an unreadable rule is the strictest";
  EXPECT_EQ(shell_.restarts, 0);
  // No rule: no PIN, even with one given.
  on_replica("UPDATE device_registry SET policy = NULL");
  EXPECT_EQ(leave("w", "0000"), nullptr);
  EXPECT_EQ(shell_.restarts, 1);
}

TEST_F(JoinedDevice, AKitchenScreenLeavesWithoutAPinAndWithTheMasterDown) {
  join_with_policy("kds", R"({"leave":"manager"})");
  const std::string id = device_id();
  const auto install = runtime::install_id_of_data_folder(dir_.path());
  stop();
  EXPECT_EQ(leave(std::nullopt, std::nullopt), nullptr);
  expect_erased(*install);
  EXPECT_EQ(on_master("SELECT active FROM device_registry WHERE id = '" + id + "'"), "1")
      << "the master never heard it";
}

TEST_F(JoinedDevice, WrongPinsAreCountedUntilTheThrottleRefuses) {
  join_with_policy("terminal", R"({"leave":"manager"})");
  Json last;
  for (int i = 0; i < 12 && !last.dump().contains("too many wrong PINs"); ++i) last = leave("m", "0000");
  EXPECT_TRUE(last["rejection"]["message"].get<std::string>().starts_with("too many wrong PINs \u2014 wait "))
      << last.dump();
  EXPECT_TRUE(leave("m", "mmmm")["rejection"]["message"].get<std::string>().starts_with("too many wrong PINs"))
      << "even the right PIN waits";
  EXPECT_TRUE(fs::exists(dir_.path() / "device.json"));
}

TEST_F(JoinedDevice, ATillRenamesItselfThroughItsMaster) {
  join_with_policy("terminal", std::nullopt);
  EXPECT_EQ(ok("rename_this_device", {{"name", "  Front  "}}), nullptr);
  EXPECT_EQ(on_master("SELECT name FROM device_registry WHERE id = '" + device_id() + "'"), "Front");
  EXPECT_EQ(ok("get_device_profile")["deviceName"], "Front");
  EXPECT_EQ(ask("rename_this_device", {{"name", "   "}}).value,
            rejected("INVARIANT", "a device name cannot be blank"));
  EXPECT_EQ(ok("get_device_profile")["deviceName"], "Front");
}

TEST_F(FreshDevice, BeforeSetUpNothingLeavesOrRenamesAndAResetStillClears) {
  const std::string where = "a master is reset under Settings \u2192 This database";
  EXPECT_EQ(ask("leave_venue", {{"staffId", nullptr}, {"pinProof", nullptr}}).value, rejected("ILLEGAL_STATE", where));
  EXPECT_EQ(ask("rename_this_device", {{"name", "X"}}).value,
            internal("only a paired device renames itself; the master renames under Settings \u2192 Devices"));
  EXPECT_EQ(ask("promote_to_master", {{"staffId", "m"}, {"pinProof", util::sha256_hex("mmmm")}}).value,
            internal("device not set up"));
  EXPECT_EQ(ask("rejoin_as_replica", {{"masterUrl", base()},
                                      {"code", "1"},
                                      {"deviceName", "x"},
                                      {"staffId", "m"},
                                      {"pinProof", util::sha256_hex("mmmm")}})
                .value,
            internal("device not set up"));
  std::ofstream(dir_.path() / "left-over") << "x";
  EXPECT_EQ(ok("reset_device"), nullptr);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
  EXPECT_EQ(shell_.restarts, 1);
}

}  // namespace membership_test

namespace membership_test {

class RepointedDevice : public JoinedDevice {
 protected:
  app::Answer repoint(const std::string& url, Json extra = Json::object()) {
    Json payload = {{"masterUrl", url}, {"expectedCertSha256", nullptr}, {"staffId", nullptr}, {"pinProof", nullptr}};
    payload.update(extra);
    return ask("set_master_url", payload);
  }
  std::string master_id() { return venue.engine().devices().master_device_id(); }
  // The registry copy holding the master's certificate, as a master that records it hands it on.
  void join_recorded() {
    join_with_policy("terminal", std::nullopt);
    on_replica("UPDATE device_registry SET cert_sha256 = '" + upper(identity.fingerprint()) + "' WHERE id = '" +
               master_id() + "'");
  }
};

TEST_F(RepointedDevice, TheAddressIsStoredAsHttpsAndOnlyAPairedCertificateIsTrusted) {
  store_events(3);
  join_recorded();
  const std::string typed = "http://127.0.0.1:" + std::to_string(port()) + "/";
  const Json profile = repoint(typed).value;
  EXPECT_EQ(profile["masterUrl"], base()) << profile.dump();
  EXPECT_EQ(profile["masterCertSha256"], identity.fingerprint());
  EXPECT_EQ(profile["deviceId"], device_id());
  EXPECT_FALSE(profile.contains("deviceToken"));
  EXPECT_EQ(ok("get_device_profile"), profile);
  EXPECT_TRUE(live()) << status();

  const std::string claimed = master_id();
  on_replica("UPDATE device_registry SET cert_sha256 = '" + upper(std::string(64, 'c')) + "' WHERE id = '" + claimed + "'");
  EXPECT_EQ(repoint(base()).value,
            internal("the device answering at " + base() +
                     " claims to be this venue's main computer but shows a different certificate \u2014 check the "
                     "address, or pair this device again"));
  on_replica("UPDATE device_registry SET active = 0 WHERE id = '" + claimed + "'");
  EXPECT_EQ(repoint(base()).value,
            internal("the device answering at " + base() +
                     " is not one this venue has paired \u2014 check the address, or pair this device again"));
  EXPECT_EQ(ok("get_device_profile"), profile) << "a refused re-point changes nothing";
}

// A registry row without a certificate is the normal case after a promotion: nobody is trusted by
// the id alone, and the confirmation must name the fingerprint shown and come from a manager.
TEST_F(RepointedDevice, ACertificateTheRegistryLacksWaitsForAManagersConfirmation) {
  join_with_policy("terminal", std::nullopt);
  const std::string before = fs::exists(dir_.path() / "device.json") ? lan_test::run("cat " + (dir_.path() / "device.json").string()) : "";
  on_replica("UPDATE device_registry SET cert_sha256 = NULL WHERE id = '" + master_id() + "'");
  const Json confirm = rejected("APPROVAL_REQUIRED", "confirm the certificate of the main computer at " + base());
  EXPECT_EQ(repoint(base()).value, confirm);
  EXPECT_EQ(repoint(base(), {{"expectedCertSha256", identity.fingerprint()}}).value, confirm) << "nobody confirmed";
  EXPECT_EQ(repoint(base(), {{"expectedCertSha256", identity.fingerprint()}, {"staffId", "w"},
                             {"pinProof", util::sha256_hex("wwww")}})
                .value,
            confirm)
      << "a waiter cannot confirm";
  EXPECT_EQ(repoint(base(), {{"expectedCertSha256", std::string(64, 'd')}, {"staffId", "m"},
                             {"pinProof", util::sha256_hex("mmmm")}})
                .value.text()
                .find("shows a different certificate") != std::string::npos,
            true);
  EXPECT_EQ(lan_test::run("cat " + (dir_.path() / "device.json").string()), before);
  const Json pinned = repoint(base(), {{"expectedCertSha256", upper(identity.fingerprint())},
                                       {"staffId", "m"},
                                       {"pinProof", util::sha256_hex("mmmm")}})
                          .value;
  EXPECT_EQ(pinned["masterCertSha256"], identity.fingerprint()) << pinned.dump();
  EXPECT_TRUE(live()) << status();
}

// A shift the master holds without an event reaches a replica only by a snapshot.
TEST_F(RepointedDevice, AnotherMastersIdLoadsASnapshot) {
  store_events(3);
  join_recorded();
  venue.engine().with_conn([](SQLite::Database& conn) {
    conn.exec("INSERT INTO shifts (id, staff_id, staff_name, business_date, clocked_in_at, in_device_id, "
              "created_by_staff_id) VALUES ('ghost', 's', 'S', '2026-01-01', 'x', 'd', 's')");
  });
  ASSERT_TRUE(repoint(base()).ok);
  ASSERT_TRUE(live()) << status();
  EXPECT_EQ(on_replica_one("SELECT COUNT(*) FROM shifts WHERE id = 'ghost'"), "0") << "the same master: no snapshot";

  // The reconnection pulled the registry afresh.
  on_replica("UPDATE device_registry SET role = 'terminal', cert_sha256 = '" + identity.fingerprint() + "' WHERE id = '" +
             master_id() + "'");
  const app::Answer moved = repoint(base());
  ASSERT_TRUE(moved.ok) << moved.value.text();
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    return status() == "live" && on_replica_one("SELECT COUNT(*) FROM shifts WHERE id = 'ghost'") == "1";
  })) << status();
}

TEST_F(FreshDevice, NoReplicaNoRepoint) {
  EXPECT_EQ(ask("set_master_url", {{"masterUrl", base()}}).value, internal("device not set up"));
}

}  // namespace membership_test

namespace membership_test {

// The master's machine is lost: a manager makes this till the master of the next epoch.
TEST_F(JoinedDevice, APromotedTillIsTheMasterOfTheNextEpoch) {
  store_events(3);
  join_with_policy("terminal", std::nullopt);
  const std::string id = device_id();
  const std::string lost = venue.engine().devices().master_device_id();
  const std::int64_t epoch = venue.engine().copies().epoch();
  stop();
  const std::string cursor = on_replica_one("SELECT value FROM sync_state WHERE key = 'replica_cursor'");
  ASSERT_TRUE(cursor.starts_with(std::to_string(epoch) + ":")) << cursor;

  const auto promote = [&](const char* who, const char* typed) {
    return ask("promote_to_master", {{"staffId", who}, {"pinProof", util::sha256_hex(typed)}}).value;
  };
  const Json needs = rejected("APPROVAL_REQUIRED", "promotion needs someone who may manage devices, and their PIN");
  EXPECT_EQ(promote("w", "wwww"), needs) << "the right PIN of someone who may not";
  Json last;
  for (int i = 0; i < 12 && !last.dump().contains("too many wrong PINs"); ++i) last = promote("w", "0000");
  EXPECT_TRUE(last.dump().contains("too many wrong PINs \u2014 wait ")) << last.dump();

  const Json profile = ok("promote_to_master", {{"staffId", "m"}, {"pinProof", util::sha256_hex("mmmm")}});
  EXPECT_EQ(profile, (Json{{"role", "master"}, {"deviceId", id}, {"deviceName", "Bar"}, {"dbFile", "replica.db"}}));
  EXPECT_EQ(ok("get_device_profile"), profile);
  std::shared_lock lock(state_->runtime_lock);
  auto engine = app::master_engine(*state_);
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->copies().epoch(), epoch + 1);
  EXPECT_EQ(engine->devices().master_device_id(), id);
  const auto one = [&](const std::string& sql) {
    return engine->with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, sql);
      return q.executeStep() && !q.getColumn(0).isNull() ? q.getColumn(0).getString() : std::string("<none>");
    });
  };
  EXPECT_EQ(one("SELECT group_concat(id) FROM device_registry WHERE role = 'master' AND active = 1"), id);
  EXPECT_EQ(one("SELECT role || active || ifnull(lan_token_hash, '-') FROM device_registry WHERE id = '" + lost + "'"),
            "terminal0-");
  EXPECT_EQ(one("SELECT value FROM sync_state WHERE key = 'log.baseline'"), cursor);
  lock.unlock();
  EXPECT_EQ(ask("promote_to_master", {{"staffId", "m"}, {"pinProof", util::sha256_hex("mmmm")}}).value,
            internal("already the master"));
}

// Its copy of the settings may hold a venue restreamer's address with a login the old master
// never moved out: the promotion moves it at once, not at the next start.
TEST_F(JoinedDevice, APromotionMovesALoginLeftInTheRestreamersAddress) {
  join_with_policy("terminal", std::nullopt);
  stop();
  on_replica("INSERT OR REPLACE INTO venue_config (key, value) VALUES ('cameras.restreamerUrl', 'http://ops:k3y@10.99.0.1:1984')");
  ASSERT_TRUE(ask("promote_to_master", {{"staffId", "m"}, {"pinProof", util::sha256_hex("mmmm")}}).ok);
  const auto held = state_->secrets().get("restreamer_login");
  ASSERT_TRUE(held && *held) << (held ? "nothing kept" : held.error());
  EXPECT_EQ(**held, (Json{{"login", "ops:k3y"}, {"address", "http://10.99.0.1:1984"}}));
  std::shared_lock lock(state_->runtime_lock);
  auto engine = app::master_engine(*state_);
  ASSERT_TRUE(engine);
  const std::string settings = engine->with_conn([](SQLite::Database& conn) {
    SQLite::Statement q(conn, "SELECT group_concat(key || '=' || value, ' ') FROM (SELECT key, value FROM venue_config WHERE key LIKE 'cameras.restreamer%' ORDER BY key)");
    return q.executeStep() ? q.getColumn(0).getString() : std::string();
  });
  EXPECT_EQ(settings, "cameras.restreamerLoginKept=true cameras.restreamerUrl=http://10.99.0.1:1984");
}

// An old master beside the new one, with Mia ("m", devices.write) on its roster.
class OldMaster : public FreshDevice {
 protected:
  OldMaster() {
    app::replace_runtime(*state_, std::nullopt);
    dispatcher_.reset();
    state_.reset();
    auto started = app::set_up_device(shell_, dir_.path(), true);
    if (!started) throw std::runtime_error(started.error());
    state_ = std::move(*started);
    dispatcher_ = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *state_, &shell_,
                                                    [](std::function<void()> task) { task(); });
    old().with_conn([](SQLite::Database& conn) {
      conn.exec("INSERT OR REPLACE INTO venue_config (key, value) VALUES ('permissions', "
                "'{\"roles\":{\"manager\":{\"grants\":[\"devices.write\"]}}}')");
      ASSERT_TRUE(staff::create(conn, "Mia", "manager", std::nullopt, "m"));
      SQLite::Statement pin(conn, "UPDATE staff SET pin_hash = ?1 WHERE id = 'm'");
      pin.bind(1, pin::store_at_cost(util::sha256_hex("mmmm"), 1));
      pin.exec();
    });
  }
  engine::Engine& old() { return *app::master_engine(*state_); }
  std::string old_one(const std::string& sql) {
    return old().with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, sql);
      return q.executeStep() && !q.getColumn(0).isNull() ? q.getColumn(0).getString() : std::string("<none>");
    });
  }
  Json rejoin(const char* typed) {
    return ask("rejoin_as_replica", {{"masterUrl", base() + "//"},
                                     {"code", venue.engine().devices().generate_pairing_code()},
                                     {"deviceName", "Old front"},
                                     {"staffId", "m"},
                                     {"pinProof", util::sha256_hex(typed)}})
        .value;
  }
};

// The new master was promoted at this one's epoch after its second event: only what came after
// is lost, and it is written down.
TEST_F(OldMaster, RejoinsAsAReplicaAndReportsWhatTheNewMasterNeverSaw) {
  const std::string self = old().devices().master_device_id();
  for (const char* name : {"A", "B", "C", "D"}) ASSERT_TRUE(old().devices().rename_device(self, name));
  const std::int64_t epoch = old().copies().epoch();
  const std::string seq_two = old_one("SELECT seq FROM order_events WHERE epoch = " + std::to_string(epoch) +
                                      " ORDER BY seq LIMIT 1 OFFSET 1");
  venue.engine().with_conn([&](SQLite::Database& conn) {
    conn.exec("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('log.baseline', '" + std::to_string(epoch) + ":" +
              seq_two + "')");
  });
  const std::string expected_lost = old_one("SELECT COUNT(*) FROM order_events WHERE epoch = " + std::to_string(epoch) +
                                            " AND seq > " + seq_two);
  ASSERT_NE(expected_lost, "0");

  EXPECT_EQ(rejoin("0000"), rejected("APPROVAL_REQUIRED", "rejoining needs someone who may manage devices, and their PIN"));
  {
    // A pairing answer naming another certificate than its handshake showed is not the new master.
    CannedMaster other(Json{{"deviceId", "d-1"},
                            {"deviceToken", "t-1"},
                            {"venue", {{"name", "Rosa"}, {"epoch", 1}}},
                            {"masterDeviceId", "m-1"},
                            {"certSha256", identity.fingerprint()}}
                           .dump());
    ASSERT_EQ(ask("rejoin_as_replica", {{"masterUrl", "https://127.0.0.1:" + std::to_string(other.port())},
                                        {"code", "123456"},
                                        {"deviceName", "Old front"},
                                        {"staffId", "m"},
                                        {"pinProof", util::sha256_hex("mmmm")}})
                  .value,
              rejected("FORBIDDEN", "the master at that address is not the one whose code was scanned"));
    EXPECT_EQ(old().devices().master_device_id(), self) << "still the old master";
  }
  const Json result = rejoin("mmmm");
  ASSERT_TRUE(result.contains("lostEvents")) << result.dump();
  EXPECT_EQ(std::to_string(result["lostEvents"].get<std::int64_t>()), expected_lost);
  const fs::path report = result["reportPath"].get<std::string>();
  EXPECT_EQ(report.parent_path(), dir_.path());
  const std::string name = report.filename().string();
  const std::string prefix = "unsynced-orders-epoch" + std::to_string(epoch) + "-";
  ASSERT_TRUE(name.starts_with(prefix) && name.ends_with(".txt")) << name;
  const std::string stamp = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  std::ifstream in(report, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), result["report"].get<std::string>());
  EXPECT_TRUE(result["report"].get<std::string>().contains(
      fmt::format("epoch {}, after seq {}.\n", epoch, seq_two)))
      << "the new master's head is where its log begins: " << result["report"];
  EXPECT_EQ(result["profile"], (Json{{"role", "terminal"},
                                     {"masterUrl", base()},
                                     {"deviceId", result["profile"]["deviceId"]},
                                     {"deviceName", "Old front"},
                                     {"masterCertSha256", identity.fingerprint()},
                                     {"dbFile", "replica-" + stamp + ".db"}}));
  EXPECT_TRUE(fs::exists(dir_.path() / "corvanto.db")) << "the old database stays";
  EXPECT_TRUE(live()) << status();
  EXPECT_TRUE(fs::exists(dir_.path() / ("replica-" + stamp + ".db")));
  EXPECT_EQ(ask("rejoin_as_replica", {{"masterUrl", base()},
                                      {"code", "1"},
                                      {"deviceName", "x"},
                                      {"staffId", "m"},
                                      {"pinProof", util::sha256_hex("mmmm")}})
                .value.json()["kind"],
            "rejected")
      << "the replica's roster has nobody who may";
}

}  // namespace membership_test
