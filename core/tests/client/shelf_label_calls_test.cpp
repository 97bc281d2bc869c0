// The replica's two shelf-label calls against a master that answers what each case gives: how a
// status and a body become a standing, an answer or a failure.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "client/blocking.hpp"
#include "client/lan_client.hpp"
#include "support/loopback.hpp"

namespace {

using namespace corvanto;

// Answers every request on 127.0.0.1 with one canned reply (plain http to this machine is a
// master address the client takes).
class CannedMaster {
 public:
  // The socket is already listening when the constructor returns, so a test may call client() at
  // once, even if the thread has not reached accept yet.
  explicit CannedMaster(std::string reply) : reply_(std::move(reply)) {
    const auto listening = support::listen_on_loopback(8);
    listener_ = listening.fd;
    port_ = listening.port;
    // Started last, because the lambda reads reply_ and listener_ through this without a lock. The
    // thread member and the written destructor leave the class neither copyable nor movable, so
    // the captured pointer stays valid.
    accepting_ = std::thread([this] {
      for (;;) {
        const int in = ::accept(listener_, nullptr, nullptr);
        // The way out of the loop: once the destructor has shut the listener down, accept returns
        // -1.
        if (in < 0) return;
        // The request is small and arrives whole before the answer matters.
        char buffer[8192];
        (void)::read(in, buffer, sizeof buffer);
        (void)::write(in, reply_.data(), reply_.size());
        ::close(in);
      }
    });
  }
  // The order matters. Shutdown wakes the thread waiting in accept, join waits until it has left
  // the loop, and only then is the descriptor closed, so accept never runs on a closed or reused
  // number.
  ~CannedMaster() {
    ::shutdown(listener_, SHUT_RDWR);
    accepting_.join();
    ::close(listener_);
  }
  client::LanClient client() const {
    return client::LanClient::new_with_pin_as("http://127.0.0.1:" + std::to_string(port_), "token", "till-1",
                                              std::string(64, 'a'));
  }

 private:
  std::string reply_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread accepting_;
};

std::string reply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST(ShelfLabelCalls, TheStandingIsNoneForNoContentAndForAMasterWithoutTheRoute) {
  struct Case {
    int status;
    std::string body;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {204, "", "none"},
      {404, R"({"error":{"code":"NOT_FOUND","message":"no such route"}})", "none"},
      {200, R"({"at":"t","labels":[{"connectionId":"c","code":"A","state":"current","since":null}]})", "1 label"},
      {403, R"({"error":{"code":"FORBIDDEN","message":"this device is not set up for shelf labels"}})",
       "http: HTTP status 403"},
      {200, R"({"labels":[]})", "http: error decoding"},
  };
  for (const auto& c : cases) {
    CannedMaster master(reply(c.status, c.body));
    const auto lan = master.client();
    auto read = client::blocking<client::Result<std::optional<engine::ShelfLabelStanding>>>(
        [&] { return lan.shelf_label_standing(); });
    // A failure is cut to the length of the expected text, so "http: error decoding" matches
    // without the details after it. A failure where "none" is expected is cut to "http" and still
    // differs.
    std::string outcome = !read ? read.error().display().substr(0, c.outcome.size())
                          : *read ? std::to_string((*read)->labels.size()) + " label"
                                  : "none";
    EXPECT_EQ(outcome, c.outcome) << c.status << " " << c.body;
    if (read && *read && !(*read)->labels.empty()) {
      // The row's JSON null for since has to arrive as an empty optional, not as a failed read.
      EXPECT_FALSE((*read)->labels[0].since);
    }
  }
}

TEST(ShelfLabelCalls, AMasterRefusingALocateGivesAnAnswerWithItsSentence) {
  struct Case {
    int status;
    std::string body;
    engine::ShelfLabelLocateAnswer answer;
  };
  const std::string could_not = "the main terminal could not flash the label";
  // A refusal keeps its own sentence only when error.message is a text, as with 429. The HTML page
  // of 502 and the number 7 of 400 both fall back to could_not.
  const std::vector<Case> cases = {
      {200, R"({"ok":false})", {false, std::nullopt}},
      {200, R"({"ok":true,"message":"lit"})", {true, "lit"}},
      {429, R"({"error":{"code":"BUSY","message":"that label was just asked to flash"}})",
       {false, "that label was just asked to flash"}},
      {502, "<html>bad gateway</html>", {false, could_not}},
      {400, R"({"error":{"code":"INVARIANT","message":7}})", {false, could_not}},
  };
  for (const auto& c : cases) {
    CannedMaster master(reply(c.status, c.body));
    const auto lan = master.client();
    auto answer = client::blocking<client::Result<engine::ShelfLabelLocateAnswer>>(
        [&] { return lan.shelf_label_locate("esl-1", "A1"); });
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // good answer.
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(*answer, c.answer) << c.status << " " << c.body;
  }
  // An unreadable body under 502 is still an answer, but under 200 it is a failure, since nothing
  // says the master refused.
  CannedMaster garbled(reply(200, "not json"));
  const auto lan = garbled.client();
  auto answer = client::blocking<client::Result<engine::ShelfLabelLocateAnswer>>(
      [&] { return lan.shelf_label_locate("esl-1", "A1"); });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().display().rfind("http: ", 0), 0u);
}

}  // namespace
