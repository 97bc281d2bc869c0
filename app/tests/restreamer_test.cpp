// The restreamer sidecar and stream registration: its config file, the rules of its addresses and
// sources, and the child itself, played by the stand-in (app/tests/fakes/restreamer_standin.py)
// installed beside the program under the restreamer's name. The restreamer's ports are fixed, so
// the cases that start it run in the test program started again inside a network namespace.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "cameras/restreamer.hpp"
#include "commands/cameras.hpp"
#include "master_fixture.hpp"
#include "standin_peer.hpp"
#include "support/media_peers.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"

namespace restreamer_test {

namespace restreamer = corvanto::restreamer;
using corvanto::app::Json;

constexpr const char* kInside = "CORVANTO_RESTREAMER_NETNS";
// Where the venue's own restreamer runs: an address of the namespace, not this machine's loopback.
constexpr const char* kVenueHost = "10.99.0.1";

TEST(Restreamer, ConfigFileAddressesAndSources) {
  // No origin line, and a login asked of this machine's requests too: nothing but the back end
  // reaches the restreamer.
  EXPECT_EQ(restreamer::config_text("u", "p"),
            "api:\n  listen: \"127.0.0.1:11984\"\n  username: \"u\"\n  password: \"p\"\n  local_auth: true\n"
            "rtsp:\n  listen: \"\"\nsrtp:\n  listen: \"\"\nwebrtc:\n  listen: \":18555\"\n");
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"  http://r:1984///  ", "http://r:1984"}, {"///", ""}, {" \t ", ""}, {"http://a/b/", "http://a/b"}})
    EXPECT_EQ(restreamer::normalize(in), out) << in;
  EXPECT_EQ(restreamer::shown("http://u:p@r:1984"), "http://r:1984");
  EXPECT_EQ(restreamer::shown("ftp://r"), "that address");
  // A typed address's login is split off whole and joined back as it came.
  using Split = restreamer::SplitAddress;
  for (const auto& [in, out] : std::vector<std::pair<std::string, Split>>{
           {" http://ops:k3y@r:1984/ ", {"http://r:1984", "ops:k3y"}},
           {"HTTPS://u:p%40w%3Ax@r/base", {"https://r/base", "u:p@w:x"}},
           {"http://@r", {"http://r", std::nullopt}},
           {"http://r:1984", {"http://r:1984", std::nullopt}},
           {"ftp://u:p@r", {"ftp://u:p@r", std::nullopt}}}) {
    EXPECT_EQ(restreamer::split_login(in), out) << in;
    if (out.login) { EXPECT_EQ(restreamer::split_login(restreamer::with_login(out.address, *out.login)), out) << in; }
  }
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"rtsp://c/s?enableSrtp", "rtsp://c/s"},
           {"rtsp://c/s?enableSrtp=1&x=2", "rtsp://c/s?x=2"},
           {"rtsp://c/s?a=1&enableSrtpX&b", "rtsp://c/s?a=1&b"},
           {"rtsp://c/s?enableSrtp&", "rtsp://c/s?"},
           {"rtsp://c/s?EnableSrtp", "rtsp://c/s?EnableSrtp"},
           {"rtsp://c/s#enableSrtp", "rtsp://c/s#enableSrtp"}})
    EXPECT_EQ(restreamer::strip_srtp(in), out) << in;
  EXPECT_EQ(restreamer::with_credentials("rtsp://old:pw@cam:554/live?x", "vi ewer", "p@ss:w/"),
            "rtsp://vi%20ewer:p%40ss%3Aw%2F@cam:554/live?x");
  EXPECT_EQ(restreamer::with_credentials("rtsp://cam", "v", "s"), "rtsp://v:s@cam");
  for (const auto& [line, kept] : std::vector<std::pair<std::string, std::string>>{
           {"ERR rtsp://u:p%40w@cam:554/x dial", "ERR rtsp://***@cam:554/x dial"},
           {"src=rtspx://a:b@c rtsp://d/e https://f:g@h", "src=rtspx://***@c rtsp://d/e https://***@h"},
           {"no address here", "no address here"}})
    EXPECT_EQ(restreamer::without_user_info(line), kept) << line;
  for (const auto& [line, logged] : std::vector<std::pair<std::string, bool>>{
           {"14:00 ERR rtsp: dial", true}, {"an error here", true}, {"Error: quiet", false}, {"INF ok", false}})
    EXPECT_EQ(restreamer::worth_logging(line), logged) << line;
}

class RestreamerSidecar : public app_test::BossAndWaiter {
 protected:
  // Runs the case again inside a namespace of its own; false when this is the run inside.
  bool ran_outside() {
    if (std::getenv(kInside)) {
      install();
      return false;
    }
    if (std::system("command -v ip >/dev/null && unshare -rn true 2>/dev/null") != 0) {
      ADD_FAILURE() << "ip or a network namespace is missing (scripts/setup)";
      return true;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string inside = std::string("unshare -rn sh -c 'ip link set lo up && ip route add local ") + kVenueHost +
                               "/32 dev lo && " + kInside + "=1 exec \"" + self +
                               "\" --gtest_filter=RestreamerSidecar." + name + " >/dev/null 2>&1'";
    EXPECT_EQ(std::system(inside.c_str()), 0) << "the case inside the namespace failed (run it with " << kInside
                                              << "=1 inside unshare -rn to see why)";
    return true;
  }
  void TearDown() override { restreamer::stop(state_->restreamer); }

  // The stand-in beside a program folder of the test's own, steered by its control file.
  void install() {
    bin_ = dir_.path() / "bin";
    std::filesystem::create_directories(bin_);
    const auto program = bin_ / restreamer::kProgram;
    std::filesystem::copy_file(std::string(CORVANTO_APP_TESTS_DIR) + "/fakes/restreamer_standin.py", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    state_->restreamer.look_in(bin_);
    control(Json::object());
    setenv("STANDIN_CONTROL", (dir_.path() / "control.json").c_str(), 1);
    setenv("STANDIN_LOG", (dir_.path() / "requests.jsonl").c_str(), 1);
  }
  void control(const Json& value) { std::ofstream(dir_.path() / "control.json") << value.dump(); }
  // The stand-in's requests, in order.
  std::vector<Json> requests() {
    std::vector<Json> out;
    std::ifstream file(dir_.path() / "requests.jsonl");
    for (std::string line; std::getline(file, line);) out.push_back(Json::parse(line));
    return out;
  }
  // The last stream registration the stand-in (or the venue's own) was asked for.
  Json last_put() { return last_put(requests()); }
  static Json last_put(const std::vector<Json>& all) {
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->value("method", "") == "PUT") return *it;
    return nullptr;
  }
  std::filesystem::path data() { return dir_.path() / "data"; }
  // The venue's own restreamer, as the cameras tab saves it.
  void save_restreamer(const std::string& url) {
    engine().with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES ('cameras.restreamerUrl', ?1)");
      q.bind(1, url);
      q.exec();
    });
  }
  std::filesystem::path bin_;
};

TEST_F(RestreamerSidecar, StartsOnceOnDemandAndStopsWithAWindow) {
  if (ran_outside()) return;
  corvanto::util::LogCapture logs;
  // The status only looks.
  // Every member, in the order the page reads them.
  const auto idle = ask("camera_stream_status", Json::object());
  EXPECT_TRUE(idle.ok);
  EXPECT_EQ(idle.value.text(),
            "{\"running\":false,\"baseUrl\":\"http://127.0.0.1:11984\",\"message\":\"Not started yet \u2014 it starts "
            "on its own when a live view is opened.\",\"bundled\":true,\"version\":null}");
  EXPECT_FALSE(state_->restreamer.holds_child());
  EXPECT_FALSE(restreamer::probe_at(restreamer::kLocalBase));

  const auto started = restreamer::ensure_running(state_->restreamer, data());
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(started->running);
  EXPECT_EQ(started->version, "standin-1");
  EXPECT_TRUE(state_->restreamer.holds_child());
  // The start's credential is in the file, readable by this account only, and in no answer.
  const std::string base = state_->restreamer.local_base();
  const std::string credential = base.substr(7, base.find('@') - 7);
  ASSERT_EQ(credential.size(), std::string("corvanto:").size() + 48) << base;
  std::ifstream written(data() / "restreamer.yaml", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
            restreamer::config_text("corvanto", credential.substr(9)));
  EXPECT_EQ(std::filesystem::status(data() / "restreamer.yaml").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const Json running = ok("camera_stream_status", {{"baseUrl", "  "}});
  EXPECT_EQ(running.at("version"), "standin-1");
  EXPECT_EQ(running.at("baseUrl"), "http://127.0.0.1:11984");
  EXPECT_EQ(ok("camera_stream_status", {{"baseUrl", "http://127.0.0.1:11984/"}}).at("running"), true);
  // The master's relays to displays dial the address its page marks ready: this device's own
  // restreamer is kept with the start's credential, and answers to it.
  EXPECT_FALSE(engine().cameras().live_streams().want("yard"));
  EXPECT_EQ(ok("camera_stream_mark_ready", {{"key", "yard"}, {"baseUrl", "http://127.0.0.1:11984"}}), nullptr);
  const auto marked = engine().cameras().live_streams().want("yard");
  ASSERT_TRUE(marked);
  EXPECT_TRUE(restreamer::probe_at(*marked));

  // What it prints: an ERR line is a warning, an Error line is not.
  control({{"print", {"12:00 ERR rtsp: no route", "Error: not for us"}}});
  EXPECT_TRUE(restreamer::probe_at(state_->restreamer.local_base()));
  std::vector<std::string> warned;
  for (int i = 0; i < 100; ++i) {
    warned = logs.messages();
    if (std::ranges::find(warned, "restreamer: 12:00 ERR rtsp: no route") != warned.end()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(std::ranges::find(warned, "restreamer: 12:00 ERR rtsp: no route"), warned.end());
  EXPECT_EQ(std::ranges::count_if(warned, [](const std::string& m) { return m.find("not for us") != std::string::npos; }),
            0);

  // A second start finds it answering and starts nothing.
  std::filesystem::remove(data() / "restreamer.yaml");
  ASSERT_TRUE(restreamer::ensure_running(state_->restreamer, data()));
  EXPECT_FALSE(std::filesystem::exists(data() / "restreamer.yaml"));

  // A window destroyed kills it; a second stop has nothing to kill.
  restreamer::stop(state_->restreamer);
  EXPECT_FALSE(state_->restreamer.holds_child());
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = !restreamer::probe_at(base);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone);
  restreamer::stop(state_->restreamer);
  // The status still starts nothing.
  EXPECT_FALSE(ok("camera_stream_status", Json::object()).at("running").get<bool>());
  EXPECT_FALSE(state_->restreamer.holds_child());
}

TEST_F(RestreamerSidecar, OnlyItsOwnStartCountsAndOneThatNeverListensFails) {
  if (ran_outside()) return;
  // A restreamer another run started answers this run's probes with 401: its streams are not
  // this run's to use, so it is not taken for running (its port then keeps ours from listening).
  {
    restreamer::RestreamerState elsewhere;
    ASSERT_TRUE(restreamer::ensure_running(state_->restreamer, dir_.path() / "first"));
    elsewhere.look_in(dir_.path() / "nothing-here");
    const auto again = restreamer::ensure_running(elsewhere, data());
    EXPECT_EQ(again ? std::string("running") : again.error(), "could not start the restreamer: No such file or directory");
    EXPECT_FALSE(elsewhere.holds_child());
    EXPECT_FALSE(restreamer::probe_at(elsewhere.local_base()));
    const std::string base = state_->restreamer.local_base();
    restreamer::stop(state_->restreamer);
    for (int i = 0; i < 100 && restreamer::probe_at(base); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A program that never listens: 20 probes, then the sentence; the process stays held.
  control({{"listen", false}});
  const auto t0 = std::chrono::steady_clock::now();
  const auto never = restreamer::ensure_running(state_->restreamer, data());
  EXPECT_EQ(never ? std::string("running") : never.error(), "the restreamer did not start listening");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20 * restreamer::kStartPauseMs));
  EXPECT_TRUE(state_->restreamer.holds_child());
  restreamer::stop(state_->restreamer);
  // No program beside the executable: the status says none is installed rather than promising a
  // start, and the start's sentence names the system's error.
  state_->restreamer.look_in(dir_.path() / "nothing-here");
  const Json none = ok("camera_stream_status", Json::object());
  EXPECT_FALSE(none.at("bundled").get<bool>());
  EXPECT_EQ(none.at("message"), std::string(restreamer::kNoneInstalled));
  const auto missing = restreamer::ensure_running(state_->restreamer, data());
  EXPECT_EQ(missing ? std::string("running") : missing.error(),
            "could not start the restreamer: No such file or directory");
}

TEST_F(RestreamerSidecar, StreamsAreRegisteredWithTheStoredSecretNeverShown) {
  if (ran_outside()) return;
  corvanto::util::LogCapture logs;
  const Json cam = {{"name", "bar cam"}, {"url", "rtsp://cam.local:554/live"}, {"insecureTls", false},
                    {"username", "viewer"}, {"secretOf", "cam-1"}};
  auto missing = ask("camera_stream_put", {{"request", cam}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value.text().find("no credential is stored for this camera"), std::string::npos);
  ASSERT_TRUE(state_->secrets().put("camera_credential_cam-1", Json("p@ss w0rd")));
  engine().with_conn([&](SQLite::Database& conn) {
    SQLite::Statement q(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES ('cameras.providers', ?1)");
    q.bind(1, R"([{"id":"cam-1","type":"rtsp","host":"","settings":{"url":"rtsp://cam.local/live"}}])");
    q.exec();
  });
  EXPECT_EQ(ok("camera_stream_put", {{"request", cam}}), "bar cam");
  const Json put = last_put();
  ASSERT_TRUE(put.is_object());
  EXPECT_EQ(put.at("query").at("name"), "bar cam");
  EXPECT_EQ(put.at("query").at("src"), "rtsp://viewer:p%40ss%20w0rd@cam.local:554/live");
  for (const auto& m : logs.messages()) EXPECT_EQ(m.find("w0rd"), std::string::npos) << m;

  // The restreamer holds the source, password and all, and shows it only to the start's
  // credential: the program's own calls carry it, anything else on this machine is refused.
  for (const auto& r : requests()) {
    if (!r.contains("method")) continue;
    EXPECT_FALSE(r.at("refused").get<bool>()) << r.dump();
  }
  const auto held = restreamer::api("GET", state_->restreamer.local_base(), "/api/streams", 2000);
  ASSERT_TRUE(held) << held.error();
  EXPECT_NE(held->body.find("w0rd"), std::string::npos) << held->body;
  for (const std::string& asker : {std::string(restreamer::kLocalBase), std::string("http://corvanto:guess@127.0.0.1:11984")}) {
    const auto refused = restreamer::api("GET", asker, "/api/streams", 2000);
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(refused->status, 401) << asker;
    EXPECT_EQ(refused->body.find("w0rd"), std::string::npos);
    EXPECT_FALSE(restreamer::probe_at(asker)) << asker;
  }
  // No answer the page reads holds the password or the credential: the status, the relay's
  // address, and a refusal that quotes the source.
  const std::string credential = state_->restreamer.local_base().substr(7, 57);
  const std::string relay = ok("camera_stream_socket", {{"name", "bar cam"}}).get<std::string>();
  control({{"put", "echo"}});
  const auto echoed = ask("camera_stream_put", {{"request", cam}});
  EXPECT_FALSE(echoed.ok);
  EXPECT_NE(echoed.value.text().find("the restreamer refused the stream (400 Bad Request): streams: wrong source: "
                                     "rtsp://viewer:***@cam.local:554/live"),
            std::string::npos)
      << echoed.value.text();
  control(Json::object());
  for (const std::string& answer : {ok("camera_stream_status", Json::object()).dump(), relay, echoed.value.text()}) {
    for (const std::string& secret : {std::string("w0rd"), std::string("p%40ss"), credential.substr(9)})
      EXPECT_EQ(answer.find(secret), std::string::npos) << answer;
  }

  // An address that is neither this device's restreamer nor the venue's is not dialled: the
  // camera's credential would be registered there.
  corvanto::test::StandinPeer venue(dir_.path() / "venue", Json::object(), kVenueHost);
  std::filesystem::remove(dir_.path() / "requests.jsonl");
  const std::string elsewhere = "http://ops:k3y@" + venue.base().substr(7);
  Json aimed = cam;
  aimed["baseUrl"] = elsewhere;
  for (const auto& [command, payload] : std::vector<std::pair<std::string, Json>>{
           {"camera_stream_put", {{"request", aimed}}},
           {"camera_stream_put", {{"request", {{"name", "a"}, {"url", "rtsp://cam/s"}, {"insecureTls", false}, {"baseUrl", elsewhere}}}}},
           {"camera_stream_socket", {{"name", "bar cam"}, {"baseUrl", elsewhere}}},
           {"camera_stream_answer", {{"name", "bar cam"}, {"offer", "v=0"}, {"baseUrl", elsewhere + "/"}}}}) {
    const auto refused = ask(command, payload);
    EXPECT_FALSE(refused.ok) << command;
    const Json failure = Json::parse(refused.value.text());
    EXPECT_EQ(failure.value("kind", ""), "rejected") << command;
    EXPECT_EQ(failure["rejection"]["code"], "FORBIDDEN") << command;
    EXPECT_EQ(failure["rejection"]["message"],
              "that restreamer is not the venue's: save its address as the venue's restreamer first")
        << command;
  }
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(venue.requests().empty());
  save_restreamer(" " + elsewhere + "/ ");
  EXPECT_EQ(ok("camera_stream_put", {{"request", aimed}}), "bar cam");
  EXPECT_EQ(last_put(venue.requests()).at("authorization"), "Basic b3BzOmszeQ==");
  EXPECT_TRUE(ask("camera_stream_socket", {{"name", "bar cam"}, {"baseUrl", elsewhere}}).ok);
  save_restreamer("http://u:p@127.0.0.1:9");

  // The camera "cam" is saved to have its own certificate taken; "other" is named by no camera.
  engine().with_conn([&](SQLite::Database& conn) {
    SQLite::Statement q(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES ('cameras.providers', ?1)");
    q.bind(1, R"([{"id":"cam-1","type":"rtsp","host":"","settings":{"url":"rtsp://cam.local/live"}},)"
              R"({"id":"cam-2","type":"rtsp","host":"","insecureTls":true,"settings":{"url":"rtsps://cam/s"}}])");
    q.exec();
  });
  struct Case {
    Json request;
    std::string outcome;  // the registered source, or the failure
  };
  const std::vector<Case> cases = {
      {{{"name", "a"}, {"url", "rtsps://cam/s?enableSrtp"}, {"insecureTls", true}}, "rtspx://cam/s"},
      {{{"name", "a"}, {"url", "rtsps://other/s?enableSrtp"}, {"insecureTls", true}}, "rtsps://other/s?enableSrtp"},
      {{{"name", "a"}, {"url", "rtsps://cam/s?enableSrtp=1&x=2"}, {"insecureTls", true}}, "rtspx://cam/s?x=2"},
      {{{"name", "a"}, {"url", "rtsps://cam/s?enableSrtp"}, {"insecureTls", false}}, "rtsps://cam/s?enableSrtp"},
      {{{"name", "a"}, {"url", "https://cam/s?enableSrtp"}, {"insecureTls", true}}, "https://cam/s?enableSrtp"},
      {{{"name", "a"}, {"url", " RTSPS://cam/s?enableSrtp"}, {"insecureTls", true}}, " RTSPS://cam/s?enableSrtp"},
      {{{"name", "a"}, {"url", "ftp://cam/s"}, {"insecureTls", false}},
       "a stream source must be an rtsp://, rtsps:// or http(s):// address"},
      {{{"name", "a"}, {"url", "rtsp://cam/s"}, {"insecureTls", false}, {"baseUrl", "http://u:p@127.0.0.1:9/"}},
       "nothing answered at http://127.0.0.1:9 \u2014 check the restreamer address in Settings \u2192 Cameras"},
  };
  for (const auto& c : cases) {
    auto r = ask("camera_stream_put", {{"request", c.request}});
    if (r.ok) {
      EXPECT_EQ(last_put().at("query").at("src"), c.outcome) << c.request.dump();
      std::filesystem::remove(dir_.path() / "requests.jsonl");
    } else {
      EXPECT_NE(r.value.text().find(c.outcome), std::string::npos) << r.value.text();
    }
  }
  // A venue's own address with credentials: the request carries them in its header only.
  const Json own = {{"name", "a"}, {"url", "rtsp://cam/s"}, {"insecureTls", false}, {"baseUrl", " " + elsewhere + "/ "}};
  save_restreamer(elsewhere);
  EXPECT_EQ(ok("camera_stream_put", {{"request", own}}), "a");
  EXPECT_EQ(last_put(venue.requests()).at("authorization"), "Basic b3BzOmszeQ==");
  // The tab shows the venue's restreamer without its login, and the page is never handed it: the
  // status names the address as staff see it, and the ready mark takes that form for the saved one.
  const Json shown = ok("camera_stream_status", {{"baseUrl", elsewhere}});
  EXPECT_EQ(shown.at("running"), true);
  EXPECT_EQ(shown.at("baseUrl"), venue.base()) << shown.dump();
  EXPECT_EQ(shown.dump().find("k3y"), std::string::npos) << shown.dump();
  EXPECT_FALSE(engine().cameras().live_streams().want("bar cam"));
  EXPECT_EQ(ok("camera_stream_mark_ready", {{"key", "bar cam"}, {"baseUrl", shown.at("baseUrl")}}), nullptr);
  EXPECT_EQ(engine().cameras().live_streams().want("bar cam"), elsewhere);

  const auto control = [&venue](const Json& value) { venue.steer(value); };
  control({{"put", "400"}});
  auto refused = ask("camera_stream_put", {{"request", own}});
  EXPECT_NE(refused.value.text().find("the restreamer refused the stream (400 Bad Request): short\""), std::string::npos)
      << refused.value.text();
  control({{"put", "disabled"}});
  refused = ask("camera_stream_put", {{"request", own}});
  EXPECT_NE(refused.value.text().find("an older restreamer is still running on this machine \u2014 close it (or "
                                      "restart the app) and try again"),
            std::string::npos)
      << refused.value.text();
}

// The venue restreamer's login, typed into its address, is held by the secret store: the settings
// (copied to every device and into the backups) keep the address alone, a window reads that and
// whether a login is kept, and the back end joins the two again wherever it dials the restreamer.
TEST_F(RestreamerSidecar, TheVenuesLoginIsKeptApartFromItsAddress) {
  if (ran_outside()) return;
  corvanto::test::StandinPeer venue(dir_.path() / "venue", Json::object(), kVenueHost, "ops:k3y");
  const std::string plain = venue.base();
  const std::string typed = "http://ops:k3y@" + plain.substr(7);
  const auto save = [&](const std::string& actor, const std::string& url) {
    return ask("set_venue_config_as", {{"actorStaffId", actor}, {"entries", Json::array({Json::array({"cameras.restreamerUrl", url})})}});
  };
  const auto stored = [&] { return one("SELECT value FROM venue_config WHERE key = 'cameras.restreamerUrl'"); };
  // The mark the other devices go by: whether the login is kept, never the login.
  const auto marked = [&] { return one("SELECT value FROM venue_config WHERE key = 'cameras.restreamerLoginKept'"); };
  const auto kept = [&] { return ok("secret_is_set", {{"key", "restreamer_login"}}) == Json(true); };
  const auto held = [&] {
    auto value = state_->secrets().get("restreamer_login");
    return value && *value ? **value : Json(nullptr);
  };
  const Json stream = {{"name", "a"}, {"url", "rtsp://cam/s"}, {"insecureTls", false}, {"baseUrl", plain}};

  // Whoever may not change the cameras' settings changes neither store.
  sign_in("wes", "2222");
  const auto waiter = save("wes", typed);
  EXPECT_NE(waiter.value.text().find("cameras.write"), std::string::npos) << waiter.value.text();
  EXPECT_EQ(stored(), "<none>");
  EXPECT_EQ(marked(), "<none>");
  EXPECT_EQ(held(), nullptr);

  sign_in("boss", "1111");
  const auto first = save("boss", " " + typed + "/ ");
  ASSERT_TRUE(first.ok) << first.value.text();
  EXPECT_EQ(stored(), plain);
  EXPECT_EQ(held(), Json({{"login", "ops:k3y"}, {"address", plain}}));
  EXPECT_TRUE(kept());
  EXPECT_EQ(marked(), "true");
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"cameras.restreamerLoginKept"})}}).at("cameras.restreamerLoginKept"), true);
  // Every answer a window gets names the address alone, and each request to the restreamer,
  // which refuses any without the login, carried it.
  const Json status = ok("camera_stream_status", {{"baseUrl", plain}});
  EXPECT_EQ(status.at("running"), true) << status.dump();
  EXPECT_EQ(ok("camera_stream_put", {{"request", stream}}), "a");
  EXPECT_EQ(last_put(venue.requests()).at("authorization"), "Basic b3BzOmszeQ==");
  for (const std::string& answer : {ok("get_venue_config", {{"key", "cameras.restreamerUrl"}}).dump(),
                                    ok("get_venue_configs", {{"keys", {"cameras.restreamerUrl"}}}).dump(), status.dump(),
                                    ok("camera_stream_socket", {{"name", "a"}, {"baseUrl", plain}}).dump()})
    EXPECT_EQ(answer.find("k3y"), std::string::npos) << answer;
  for (const auto& r : venue.requests())
    if (r.contains("method")) { EXPECT_FALSE(r.at("refused").get<bool>()) << r.dump(); }

  // The address saved again as the tab shows it keeps the login; another address lets it go, so
  // it is never sent there, nor to the first one saved again without it.
  ASSERT_TRUE(save("boss", plain).ok);
  EXPECT_TRUE(kept());
  EXPECT_EQ(marked(), "true");
  ASSERT_TRUE(save("boss", "http://127.0.0.1:9").ok);
  EXPECT_FALSE(kept());
  EXPECT_EQ(marked(), "false");
  EXPECT_EQ(held(), nullptr);
  ASSERT_TRUE(save("boss", plain).ok);
  EXPECT_FALSE(kept());
  EXPECT_EQ(marked(), "false");
  EXPECT_EQ(ok("camera_stream_status", {{"baseUrl", plain}}).at("running"), false);

  // A page may clear the login but never set one: it is kept only with the address it came in.
  ASSERT_TRUE(save("boss", typed).ok);
  EXPECT_TRUE(kept());
  EXPECT_FALSE(ask("set_secret", {{"key", "restreamer_login"}, {"value", "ops:guess"}, {"actorStaffId", "boss"}}).ok);
  EXPECT_EQ(held().at("login"), "ops:k3y");
  // Nor may it say what the mark says: its word is dropped.
  ASSERT_TRUE(ask("set_venue_config_as", {{"actorStaffId", "boss"},
                                          {"entries", Json::array({Json::array({"cameras.restreamerLoginKept", "false"})})}})
                  .ok);
  EXPECT_EQ(marked(), "true");
  EXPECT_TRUE(ask("set_secret", {{"key", "restreamer_login"}, {"value", nullptr}, {"actorStaffId", "boss"}}).ok);
  EXPECT_FALSE(kept());
  EXPECT_EQ(marked(), "false");

  // An address an earlier build stored with its login: a window reads it without, and the move at
  // start leaves none of it in the database file that backups and replicas are made from.
  save_restreamer(typed);
  EXPECT_EQ(ok("get_venue_config", {{"key", "cameras.restreamerUrl"}}), plain);
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"cameras.restreamerUrl"})}}).at("cameras.restreamerUrl"), plain);
  const auto moved = corvanto::app::commands::move_restreamer_login(*state_);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_TRUE(*moved);
  EXPECT_EQ(corvanto::app::commands::move_restreamer_login(*state_), false);
  EXPECT_EQ(stored(), plain);
  EXPECT_TRUE(kept());
  EXPECT_EQ(marked(), "true");
  // A mark that fell behind the secret store (written by no earlier build) is set right at start.
  engine().with_conn([](SQLite::Database& conn) { conn.exec("DELETE FROM venue_config WHERE key = 'cameras.restreamerLoginKept'"); });
  EXPECT_EQ(corvanto::app::commands::move_restreamer_login(*state_), false);
  EXPECT_EQ(marked(), "true");
  EXPECT_EQ(ok("camera_stream_status", {{"baseUrl", plain}}).at("running"), true);
  const std::string file = engine().with_conn([](SQLite::Database& conn) {
    conn.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return conn.getFilename();
  });
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(bytes.size(), 0u);
  EXPECT_EQ(bytes.find("k3y"), std::string::npos);
}

TEST_F(RestreamerSidecar, AWebRtcOfferIsAnsweredByTheRestreamer) {
  if (ran_outside()) return;
  const std::string offer = "v=0\r\no=- 7 7 IN IP4 0.0.0.0\r\n";
  // No address: the local restreamer is started and asked.
  const Json answer = ok("camera_stream_answer", {{"name", "bar cam"}, {"offer", offer}});
  EXPECT_EQ(answer.get<std::string>().rfind("v=0\r\n", 0), 0u) << answer.dump();
  EXPECT_TRUE(state_->restreamer.holds_child());
  const auto all = requests();
  const auto sent = std::ranges::find_if(all, [](const Json& j) { return j.contains("offer"); });
  ASSERT_NE(sent, all.end());
  EXPECT_EQ(sent->at("offer"), offer);
  EXPECT_EQ(sent->at("type"), "application/sdp");
  EXPECT_EQ(sent->at("src"), "bar cam");
  control({{"webrtc", "404"}});
  auto refused = ask("camera_stream_answer", {{"name", "bar cam"}, {"offer", offer}, {"baseUrl", " http://127.0.0.1:11984/ "}});
  EXPECT_NE(refused.value.text().find("the restreamer refused the offer (404 Not Found): stream not found"),
            std::string::npos)
      << refused.value.text();
  // A venue's own address is asked as it is, without a probe or a start.
  save_restreamer("http://127.0.0.1:9");
  refused = ask("camera_stream_answer", {{"name", "bar cam"}, {"offer", offer}, {"baseUrl", "http://127.0.0.1:9"}});
  EXPECT_NE(refused.value.text().find("the restreamer did not answer: "), std::string::npos) << refused.value.text();
  refused = ask("camera_stream_answer", {{"name", "ftp://x"}, {"offer", offer}, {"baseUrl", "http://127.0.0.1:9"}});
  EXPECT_NE(refused.value.text().find("a stream must be named"), std::string::npos) << refused.value.text();
}

TEST_F(RestreamerSidecar, AMediaSocketIsRelayedOverLoopback) {
  if (ran_outside()) return;
  const Json cam = {{"name", "bar"}, {"url", "rtsp://cam.local/live"}, {"insecureTls", false}};
  EXPECT_EQ(ok("camera_stream_put", {{"request", cam}}), "bar");
  auto refused = ask("camera_stream_socket", {{"name", "ftp://cam"}});
  EXPECT_EQ(Json::parse(refused.value.text()).value("message", ""),
            "a stream must be named, or be an rtsp://, rtsps:// or http(s):// address");
  const std::string url = ok("camera_stream_socket", {{"name", "bar"}, {"baseUrl", " /// "}}).get<std::string>();
  const std::string other = ok("camera_stream_socket", {{"name", "bar"}}).get<std::string>();
  EXPECT_NE(url.substr(0, url.find("/camera/")), other.substr(0, other.find("/camera/")));
  EXPECT_NE(url.substr(url.find("/camera/")), other.substr(other.find("/camera/")));

  // The stand-in's whole film, through the relay, as the restreamer sent it.
  const auto film = state_->data_dir / "standin.mp4";
  const auto seen = corvanto::support::view(url, "--send 't:{\"type\":\"mse\"}' --media-file " + film.string() + " --close");
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].at("text"), "{\"type\": \"mse\", \"value\": \"video/mp4; codecs=\\\"avc1.640029\\\"\"}");
  std::ifstream in(film, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(seen[1].at("media"), bytes.size());
  EXPECT_EQ(seen[1].at("sha256"), corvanto::util::sha256_hex(bytes));
  const auto all = requests();
  EXPECT_TRUE(std::ranges::any_of(all, [](const Json& r) {
    return r.value("path", "") == "/api/ws" && r.contains("query") && r["query"].value("src", "") == "bar";
  }));
}

}  // namespace restreamer_test
