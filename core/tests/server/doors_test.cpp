// The device server under strangers on the venue network: many loopback source addresses guessing
// pairing codes, asking to join and holding connections, while a paired device is served.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "server/lan_fixture.hpp"

namespace lan_test {
namespace {

class Doors : public LanTest {
 protected:
  // The crowd script's one line of JSON, or a failed test.
  records::Json crowd(const std::string& mode, const Paired& device, const std::string& extra) {
    const char* data = std::getenv("CORVANTO_TEST_DATA");
    const std::string script = std::string(data ? data : "testdata") + "/lan/crowd.py";
    const std::string out = run("timeout 120 /usr/bin/python3 " + script + " " + mode + " --port " +
                                std::to_string(port()) + " --token " + device.token + " --device " + device.id +
                                " " + extra);
    const auto parsed = records::parse(out);
    if (!parsed) ADD_FAILURE() << out;
    return parsed ? *parsed : records::Json::object();
  }
  // One request by curl from a source address of its own.
  Reply from(const std::string& address, const std::string& path, const records::Json& body) {
    const auto file = tls_dir.path() / ("from-" + std::to_string(++bodies));
    std::ofstream(file) << body.dump();
    const std::string out = run("timeout 30 curl -sk --http1.1 -m 20 --interface " + address +
                                " -X POST -H 'Content-Type: application/json' --data-binary @" + file.string() +
                                " -w '\\n%{http_code}' " + quoted(url(path)));
    const auto last = out.rfind('\n');
    Reply reply;
    if (last == std::string::npos) return reply;
    reply.status = std::atoi(out.c_str() + last + 1);
    reply.body = out.substr(0, last);
    return reply;
  }
  static records::Json pairing(const std::string& code) {
    return {{"code", code}, {"deviceName", "Till"}, {"role", "terminal"}, {"appVersion", "1.2.0"}};
  }
};

// Wrong codes wait out their pause on their own connections: a device asking meanwhile is served
// while every guess still waits, and one address's guesses are answered one pause after another.
TEST_F(Doors, WrongCodesWaitOnTheirConnectionsAndOneAddressGuessesOneAtATime) {
  // The pause is long beside the device's five asks, so that on a loaded machine their slowness
  // is not read as being held behind the guesses.
  server::TimeLimits limits;
  limits.wrong_code_pause = 4s;
  start(limits);
  const auto till = pair();
  const auto quiet = crowd("pairing-flood", till, "--addresses 0 --settle 0");
  // 8 addresses with 4 connections each guessing at once are eight times the blocking pool.
  const auto flood = crowd("pairing-flood", till, "--addresses 8 --per 4 --settle 0.5");
  ASSERT_EQ(flood["device"][0], 200) << flood.dump();
  double first_guess = 1e9;
  for (const auto& guess : flood["guesses"]) {
    EXPECT_EQ(guess[0], 401) << flood.dump();
    first_guess = std::min(first_guess, guess[1].get<double>());
  }
  EXPECT_LT(flood["device"][1].get<double>(), first_guess) << flood.dump();
  // The figure, not a condition: the device's requests during the flood against quiet ones.
  const double quiet_s = quiet["device"][2].get<double>();
  const double flood_s = flood["device"][2].get<double>();
  RecordProperty("device_request_quiet_us", static_cast<int>(quiet_s * 1e6));
  RecordProperty("device_request_flood_us", static_cast<int>(flood_s * 1e6));
  std::printf("device request (median of 5): quiet %.1f ms, during the flood %.1f ms\n", quiet_s * 1e3,
              flood_s * 1e3);

  // Three guesses from one address at once: the third is answered two pauses after the first.
  const auto one = crowd("pairing-flood", till, "--addresses 1 --per 3 --settle 0");
  std::vector<double> answered;
  for (const auto& guess : one["guesses"]) answered.push_back(guess[1].get<double>());
  ASSERT_EQ(answered.size(), 3u);
  std::sort(answered.begin(), answered.end());
  EXPECT_GE(answered[2] - answered[0], 7.5) << one.dump();
}

// A stranger's five wrong codes withdraw the code from the stranger's address only; the device it
// was meant for still pairs with it.
TEST_F(Doors, FiveWrongCodesWithdrawTheCodeFromTheirAddressOnly) {
  server::TimeLimits limits;
  limits.wrong_code_pause = 50ms;
  start(limits);
  const auto code = venue.engine().devices().generate_pairing_code();
  const std::string wrong = code == "000000" ? "000001" : "000000";
  for (int i = 0; i < 5; ++i) ASSERT_EQ(from("127.0.0.66", "/v1/pair", pairing(wrong)).status, 401);
  EXPECT_EQ(from("127.0.0.66", "/v1/pair", pairing(code)).status, 401);
  const auto paired = from("127.0.0.7", "/v1/pair", pairing(code));
  EXPECT_EQ(paired.status, 200) << paired.body;
}

TEST_F(Doors, AJoinRequestNamingAnotherDevicesInstallationWaitsBesideItsOwn) {
  start();
  // The device is known by its installation; it and a stranger both ask in its name.
  auto code = venue.engine().devices().generate_pairing_code();
  engine::PairRequest r{code, "Bar tablet", "terminal", "1.2.0", std::nullopt, std::nullopt, std::string("bar-1")};
  const auto bar = venue.engine().devices().pair_device(r);
  ASSERT_TRUE(bar);
  const records::Json asking = {{"deviceName", "Bar tablet"}, {"role", "terminal"}, {"installId", "bar-1"}};
  const auto own = from("127.0.0.5", "/v1/join-requests", asking);
  const auto stranger = from("127.0.0.66", "/v1/join-requests", asking);
  ASSERT_EQ(own.status, 202) << own.body;
  ASSERT_EQ(stranger.status, 202) << stranger.body;
  const auto pending = venue.engine().devices().pending_join_requests();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].address, std::optional<std::string>("127.0.0.5"));
  EXPECT_EQ(pending[1].address, std::optional<std::string>("127.0.0.66"));
  EXPECT_EQ(json(curl("GET", "/v1/join-requests/" + json(own)["requestId"].get<std::string>()))["status"], "pending");
  for (const auto& p : pending) ASSERT_TRUE(venue.engine().devices().answer_join_request(p.id, false, std::nullopt));

  // What a device says of itself is held to the rules of names.
  struct Case {
    records::Json platform;
    int status;
  };
  const Case cases[] = {{"linux\u202e", 422}, {std::string(100 * 1024, 'p'), 422}, {"  ", 202}};
  for (const auto& c : cases) {
    auto body = records::Json{{"deviceName", "Kitchen"}, {"role", "kds"}, {"formFactor", c.platform}};
    EXPECT_EQ(from("127.0.0.8", "/v1/join-requests", body).status, c.status) << c.platform.dump().substr(0, 40);
    body.erase("formFactor");
    body["platform"] = c.platform;
    EXPECT_EQ(from("127.0.0.9", "/v1/join-requests", body).status, c.status) << c.platform.dump().substr(0, 40);
  }
  for (const auto& p : venue.engine().devices().pending_join_requests()) {
    EXPECT_FALSE(p.platform.has_value()) << p.platform->substr(0, 40);
    EXPECT_FALSE(p.form_factor.has_value()) << p.form_factor->substr(0, 40);
  }

  // Asking is charged to the address's budget, whatever the answer.
  for (int i = 0; i < 29; ++i) budget->record("127.0.0.70");
  EXPECT_TRUE(budget->allows("127.0.0.70"));
  from("127.0.0.70", "/v1/join-requests", asking);
  EXPECT_FALSE(budget->allows("127.0.0.70"));
  const auto spent = from("127.0.0.70", "/v1/join-requests", asking);
  EXPECT_EQ(spent.status, 429);
  EXPECT_EQ(json(spent)["error"]["code"], "RATE_LIMITED");
}

// The soft limit on open files, lowered for one test and put back after it.
class FewHandles : public Doors {
 protected:
  FewHandles() { ::getrlimit(RLIMIT_NOFILE, &saved_); }
  ~FewHandles() override { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  // Leaves `spare` handles beside those open now.
  void leave(std::size_t spare) {
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
    rlimit lowered = saved_;
    lowered.rlim_cur = open + spare;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  rlimit saved_{};
};

// Under the usual limit a crowd of idle connections took every handle; the total now stays well
// below it, and the idle connections of those who never showed a token give way to a device.
TEST_F(FewHandles, IdleStrangersGiveWayToADeviceWithinTheHandles) {
  const auto till = pair();
  leave(160);
  start();
  const auto ready = tls_dir.path() / "held";
  const auto go = tls_dir.path() / "go";
  records::Json held;
  std::thread strangers([&] {
    held = crowd("hold", till, "--addresses 6 --per 40 --settle 0.5 --ready-file " + ready.string() +
                                   " --go-file " + go.string());
  });
  for (int i = 0; i < 600 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(100ms);
  // While the crowd holds its connections the process still has handles of its own, as the
  // database and a backup need them.
  std::vector<int> opened;
  for (int i = 0; i < 40; ++i)
    if (const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0) opened.push_back(fd);
  for (const int fd : opened) ::close(fd);
  std::ofstream(go.string()).close();
  strangers.join();
  EXPECT_TRUE(std::filesystem::exists(ready));
  EXPECT_EQ(opened.size(), 40u);
  EXPECT_EQ(held["device"], 200) << held.dump();
  EXPECT_EQ(held["after"], 200) << held.dump();
}

// Out of handles, the accepts pause and say so once, and take connections again once handles
// are back.
TEST_F(FewHandles, RunningOutOfHandlesPausesTheAcceptsAndLogsOnce) {
  const auto till = pair();
  util::LogCapture logs;
  server::TimeLimits limits;
  limits.connections_total = 1000;  // above what the handles allow, as another crowd of files would make it
  leave(120);
  start(limits);
  const auto held = crowd("hold", till, "--addresses 4 --per 50 --raw --settle 2 --seconds 3");
  EXPECT_EQ(held["after"], 200) << held.dump();
  const auto lines = logs.messages();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("accepting connections failed"); }),
            1)
      << held.dump();
  EXPECT_TRUE(logged(logs, "accepting connections failed: Too many open files"));
  EXPECT_LT(lines.size(), 100u);
}

}  // namespace
}  // namespace lan_test
