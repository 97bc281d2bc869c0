// The one client to the outside world against a feed of our own on loopback over HTTPS (a test CA
// trusted only through SSL_CERT_FILE): every caller's row keeps its answer cap (by length and
// chunked), its silence limit, its reach and its redirect rule; and the outbound pool keeps the
// commands answering while its requests stall.
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <future>
#include <mutex>

#include <fmt/format.h>

#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "outbound/client.hpp"
#include "outbound/pool.hpp"
#include "outbound/rows.hpp"
#include "python_peer.hpp"

namespace {

namespace outbound = corvanto::app::outbound;
namespace rows = outbound::rows;
using namespace std::chrono_literals;
using Json = nlohmann::json;

class Outbound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new app_test::ScratchDir();
    peer_ = new corvanto::test::PythonPeer("update_feed.py", {folder_->path().string()}, "the feed");
    ::setenv("SSL_CERT_FILE", peer_->facts()["ca"].get<std::string>().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete peer_;
    delete folder_;
  }
  static std::string url(std::string_view path, std::string_view host = "127.0.0.1") {
    return fmt::format("https://{}:{}/{}", host, peer_->facts()["port"].get<int>(), path);
  }
  static std::expected<outbound::Reply, outbound::Failure> get(const outbound::Policy& row, const std::string& at,
                                                               outbound::Headers headers = {}) {
    outbound::Request request;
    request.url = at;
    request.headers = std::move(headers);
    return outbound::perform(row, std::move(request));
  }
  static std::string outcome(const std::expected<outbound::Reply, outbound::Failure>& r) {
    if (r) return fmt::format("status {}", r->status);
    switch (r.error().fault) {
      case outbound::Fault::TooLarge: return "too large";
      case outbound::Fault::Silence: return "silent";
      case outbound::Fault::OutOfReach: return "out of reach";
      case outbound::Fault::Refused: return "refused";
      default: return "failed: " + r.error().detail;
    }
  }

  static inline app_test::ScratchDir* folder_ = nullptr;
  static inline corvanto::test::PythonPeer* peer_ = nullptr;
};

// Each row as its caller uses it. "Opened" is the row with its reach widened to loopback (where
// the feed is), everything else as it stands; its silence is shortened to a second to be waited.
TEST_F(Outbound, EveryRowKeepsItsCapSilenceReachAndRedirects) {
  struct Case {
    const outbound::Policy* row;
    const char* as_it_stands;  // the feed on loopback, the row unchanged
    const char* redirected;    // opened: a redirect to another origin
  };
  const Case cases[] = {
      {&rows::kUpdateFeed, "status 200", "status 200"},
      {&rows::kUpdateDownload, "status 200", "status 200"},
      {&rows::kMailRelay, "out of reach", "status 200"},
      {&rows::kRevenueService, "out of reach", "status 200"},
      {&rows::kLabelCloud, "out of reach", "status 200"},
      {&rows::kCameraConsole, "out of reach", "status 200"},
      {&rows::kRestreamer, "out of reach", "status 302"},
      {&rows::kOrderBridge, "status 200", "status 302"},
      {&rows::kBackOffice, "status 200", "status 302"},
      {&rows::kUsageReport, "status 200", "status 302"},
  };
  ASSERT_EQ(std::size(cases), rows::kHttpRows.size());
  const outbound::Headers secrets = {{"Authorization", "Bearer s3cret"}, {"X-Api-Key", "k3y"}};
  for (const auto& c : cases) {
    const std::string name(c.row->name);
    EXPECT_EQ(outcome(get(*c.row, url("echo"))), c.as_it_stands) << name;

    outbound::Policy opened = *c.row;
    opened.reach = opened.redirect_reach = rows::kAnywhere;
    const std::size_t over = c.row->largest + 1;
    EXPECT_EQ(outcome(get(opened, url(fmt::format("big?n={}", over)))), "too large") << name;
    // The chunked answer is read to one byte past the cap, never further; the cap itself is read.
    if (c.row->largest <= rows::kBackOffice.largest) {
      EXPECT_EQ(outcome(get(opened, url(fmt::format("big?n={}&chunked=1", over)))), "too large") << name;
      EXPECT_EQ(outcome(get(opened, url(fmt::format("big?n={}&chunked=1", c.row->largest)))), "status 200") << name;
    }
    outbound::Policy hushed = opened;
    hushed.silence = 1s;
    EXPECT_EQ(outcome(get(hushed, url("silent"))), "silent") << name;

    // The credentials go with the first request only, never to the other origin it points at.
    const auto moved = get(opened, url("redirect?to=" + url("echo", "localhost")), secrets);
    EXPECT_EQ(outcome(moved), c.redirected) << name;
    if (moved && moved->status == 200) {
      const auto heard = Json::parse(moved->body);
      EXPECT_FALSE(heard.contains("authorization")) << name;
      EXPECT_FALSE(heard.contains("x-api-key")) << name;
    }
  }
}

// A release feed redirects only onwards on https, never back to this machine; a feed that sends
// nothing after TLS ends at the silence limit.
TEST_F(Outbound, TheUpdateRowsHoldRedirectsAndSilence) {
  for (const auto* row : {&rows::kUpdateFeed, &rows::kUpdateDownload}) {
    const std::string name(row->name);
    EXPECT_EQ(outcome(get(*row, url("redirect?to=/echo"))), "out of reach") << name;
    outbound::Policy opened = *row;
    opened.redirect_reach = rows::kAnywhere;
    EXPECT_EQ(outcome(get(opened, url("redirect?to=/echo"))), "status 200") << name;
    EXPECT_EQ(outcome(get(opened, url("redirect?to=" + url("echo").replace(0, 5, "http")))), "refused") << name;
    opened.silence = 1s;
    EXPECT_EQ(outcome(get(opened, url("hold"))), "silent") << name;
  }
}

// A console's secret never follows a redirect, not even to its own origin.
TEST_F(Outbound, ACameraSecretNeverFollowsARedirect) {
  outbound::Policy opened = rows::kCameraConsole;
  opened.reach = opened.redirect_reach = rows::kAnywhere;
  outbound::Request request;
  request.url = url("redirect?to=/echo");
  request.headers = {{"X-Console-Token", "k3y"}, {"Accept", "application/json"}};
  request.secret_headers = {"X-Console-Token"};
  const auto moved = outbound::perform(opened, request);
  ASSERT_TRUE(moved) << moved.error().detail;
  const auto heard = Json::parse(moved->body);
  EXPECT_FALSE(heard.contains("x-console-token"));
  EXPECT_EQ(heard.value("accept", ""), "application/json");
  // Without a redirect, the secret goes.
  request.url = url("echo");
  EXPECT_EQ(Json::parse(outbound::perform(opened, request)->body).value("x-console-token", ""), "k3y");
}

// Update checks against a feed that stalls after TLS hold the outbound pool only: a command on the
// threads that serve commands still answers while they are pending, a check past the pool's bound
// is answered "busy" at once, and the stalled ones end once the feed lets go.
TEST_F(Outbound, CommandsAnswerWhileOutboundRequestsStall) {
  app_test::ScratchDir data;
  app_test::RecordingShell shell;
  auto app = corvanto::app::set_up_device(shell, data.path(), true);
  ASSERT_TRUE(app) << app.error();
  boost::asio::thread_pool commands{1};
  outbound::Pool pool(2, 1);
  corvanto::app::Dispatcher dispatcher(
      corvanto::app::built_in_handlers(), **app, &shell,
      [&](std::function<void()> task) { boost::asio::post(commands, std::move(task)); },
      [&](std::function<void()> task) { return pool.post(std::move(task)); });
  std::mutex lock;
  std::vector<corvanto::app::Answer> checks;
  std::promise<void> all_checked;
  const auto ask = [&](std::string name, Json payload, std::function<void(corvanto::app::Answer)> answer) {
    corvanto::app::Call call;
    call.name = std::move(name);
    call.payload = std::move(payload);
    call.window = "main";
    call.answer = std::move(answer);
    dispatcher.invoke(std::move(call));
  };
  for (int i = 0; i < 4; ++i)
    ask("update_check", Json{{"endpoint", url("hold")}}, [&](corvanto::app::Answer a) {
      std::lock_guard held(lock);
      checks.push_back(std::move(a));
      if (checks.size() == 4) all_checked.set_value();
    });
  {
    // Two run, one waits: the fourth is refused at once.
    std::lock_guard held(lock);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_FALSE(checks[0].ok);
    EXPECT_EQ(checks[0].value.json()["message"], std::string(outbound::kBusy));
  }
  std::promise<corvanto::app::Answer> other;
  ask("intake_listings", Json::object(), [&](corvanto::app::Answer a) { other.set_value(std::move(a)); });
  auto answered = other.get_future();
  answered.wait();
  {
    std::lock_guard held(lock);
    EXPECT_EQ(checks.size(), 1u) << "the stalled checks were still pending when the command answered";
  }
  ASSERT_TRUE(get(rows::kUpdateFeed, url("release")));
  all_checked.get_future().wait();
  std::lock_guard held(lock);
  for (const auto& check : checks) EXPECT_FALSE(check.ok);
  pool.join();
  commands.join();
}

}  // namespace
