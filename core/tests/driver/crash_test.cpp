// Nothing acknowledged is lost when the process dies: the driver takes a stream of commands and
// is killed with SIGKILL at a random moment, round after round over the same data folder. After
// each round every answered command's events are in the log, the sequence has no gap, the
// database is intact, a resent command is answered "duplicate" with the same events, and the read
// tables equal a rebuild of the log.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "projection/rebuild.hpp"
#include "support/live_log.hpp"
#include "support/venue.hpp"

extern char** environ;

namespace crash_test {

namespace support = corvanto::support;
using Json = nlohmann::json;

// The driver as a child process with its standard input and output piped to us.
class Child {
 public:
  explicit Child(const std::filesystem::path& data_dir) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string dir = data_dir.string();
    std::vector<char*> argv = {const_cast<char*>(CORVANTO_DRIVER),
                               const_cast<char*>("--data-dir"), const_cast<char*>(dir.c_str()),
                               nullptr};
    const int spawned = ::posix_spawn(&pid_, CORVANTO_DRIVER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) throw std::runtime_error("cannot start the driver");
    to_ = in[1];
    from_ = ::fdopen(out[0], "r");
  }
  ~Child() {
    kill();
    if (to_ >= 0) ::close(to_);
    if (from_) std::fclose(from_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // False once the child is gone.
  bool send(const std::string& line) {
    const std::string text = line + "\n";
    return ::write(to_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // The next answer line, or none once the child is gone.
  std::optional<Json> answer() {
    char* line = nullptr;
    std::size_t size = 0;
    const auto n = ::getline(&line, &size, from_);
    std::optional<Json> out;
    if (n > 0 && line[n - 1] == '\n') out = Json::parse(std::string(line, n - 1));
    std::free(line);
    return out;
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

std::string command_line(const std::string& id, const std::string& type, Json payload) {
  return Json{{"commandId", id},           {"type", type},
              {"deviceId", "till-1"},      {"staffId", "ana"},
              {"issuedAt", "2026-01-01T10:00:00.000Z"}, {"payload", std::move(payload)}}
      .dump();
}

struct Answered {
  std::string line;
  Json events;
};

TEST(Crash, NothingAnsweredIsLostWhenTheProcessIsKilled) {
  ::signal(SIGPIPE, SIG_IGN);
  support::VenueFile venue("corvanto.db");
  { venue.open(); }
  std::mt19937 random(20261217);
  std::vector<Answered> answered;
  std::vector<std::string> orders;
  std::set<std::string> acknowledged_events;
  int next_id = 0;

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Child child(venue.dir());
    // The last command answered before the previous kill comes back as a duplicate.
    if (!answered.empty()) {
      ASSERT_TRUE(child.send(answered.back().line));
      auto again = child.answer();
      ASSERT_TRUE(again);
      EXPECT_EQ((*again)["status"], "duplicate");
      EXPECT_EQ((*again)["events"], answered.back().events);
    }
    // The clock of the kill starts at the first answer, so that every round is killed while it
    // works through the stream rather than while the slowest machines are still starting it.
    const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random));
    std::thread killer;
    int answers = 0;
    while (true) {
      std::string line;
      const auto id = "c-" + std::to_string(++next_id);
      if (orders.empty() || random() % 3 == 0) {
        line = command_line(id, "order.open",
                            {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}});
      } else {
        line = command_line(id, "order.update",
                            {{"orderId", orders[random() % orders.size()]},
                             {"guestCount", 1 + static_cast<int>(random() % 8)},
                             {"note", "round " + std::to_string(round)}});
      }
      if (!child.send(line)) break;
      auto answer = child.answer();
      if (!answer) break;
      if ((*answer)["status"] != "applied") {
        ADD_FAILURE() << answer->dump();
        break;
      }
      for (const auto& event : (*answer)["events"]) {
        acknowledged_events.insert(event["eventId"].get<std::string>());
        if (event["type"] == "order.opened") orders.push_back(event["orderId"].get<std::string>());
      }
      answered.push_back({line, (*answer)["events"]});
      if (++answers == 1)
        killer = std::thread([&child, delay] {
          std::this_thread::sleep_for(delay);
          ::kill(child.pid(), SIGKILL);
        });
    }
    if (killer.joinable()) killer.join();
    child.kill();
    ASSERT_GT(answers, 0) << "the driver answered nothing";

    auto conn = venue.open();
    std::set<std::string> stored;
    for (const auto& row : support::rows(conn, "SELECT event_id FROM order_events"))
      stored.insert(row.at(0));
    for (const auto& id : acknowledged_events) EXPECT_TRUE(stored.count(id)) << id;
    EXPECT_EQ(support::rows(conn,
                            "SELECT epoch FROM order_events GROUP BY epoch "
                            "HAVING MIN(seq) <> 1 OR MAX(seq) <> COUNT(*)"),
              support::Rows{});
    EXPECT_EQ(support::one(conn, "PRAGMA integrity_check"), "ok");

    const auto live = support::projected_rows(conn);
    const auto copy = venue.dir() / "copy.db";
    std::filesystem::remove(copy);
    conn.exec("VACUUM INTO '" + copy.string() + "'");
    SQLite::Database rebuilt(copy.string(), SQLite::OPEN_READWRITE);
    auto report = corvanto::projection::rebuild(rebuilt);
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(report->skipped, 0u);
    EXPECT_EQ(support::projected_rows(rebuilt), live);
  }
}

}  // namespace crash_test
