// Pictures the back end fetches straight into the image cache, through the real dispatcher over a
// master, against the loopback peer of http_peer.py (its own test CA, trusted through
// SSL_CERT_FILE only).
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "engine/staff/staff.hpp"
#include "http_plugin.hpp"
#include "images/images.hpp"
#include "picture_fetch.hpp"
#include "pin/pin.hpp"
#include "http_peer.hpp"
#include "sign_in.hpp"
#include "util/digest.hpp"

namespace picture_fetch_test {

namespace app = corvanto::app;
using app::Json;

// The window shell's part here: the pages' web requests.
class WebShell final : public app::Shell {
 public:
  explicit WebShell(app::HttpRequests& http) : http_(http) {}
  bool notify(std::string_view, const std::optional<std::string>&, std::string_view, std::string_view, bool) override {
    return false;
  }
  void emit(std::string_view, const Json&, const std::optional<std::string>&) override {}
  app::HttpRequests* web_requests() override { return &http_; }

 private:
  app::HttpRequests& http_;
};

using Peer = app_test::HttpPeer;

class FetchedPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peer_ = new Peer(); }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }

  // Only the https service is saved: the peer's plain http port is one no page may reach.
  FetchedPictures() : http_(peer_->saved({"https"})), shell_(http_) {
    auto state = app::set_up_device(shell_, dir_.path(), true);
    if (!state) throw std::runtime_error(state.error());
    state_ = std::move(*state);
    dispatcher_ = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *state_, &shell_,
                                                    [](std::function<void()> task) { task(); });
  }

  app::Answer fetch(const std::vector<std::string>& urls) {
    return app_test::dispatch(*dispatcher_, "images_fetch", {{"urls", urls}});
  }
  // What the cache holds for the address: its type and bytes.
  std::optional<std::pair<std::string, std::string>> held(const std::string& url) {
    return app::master_engine(*state_)->with_conn([&](SQLite::Database& c) -> std::optional<std::pair<std::string, std::string>> {
      SQLite::Statement q(c, "SELECT content_type, bytes FROM image_cache WHERE url = ?1");
      q.bind(1, url);
      if (!q.executeStep()) return std::nullopt;
      const auto& bytes = q.getColumn(1);
      return std::pair{q.getColumn(0).getString(), std::string(static_cast<const char*>(bytes.getBlob()), bytes.getBytes())};
    });
  }
  // The body as a page reads it through the shell's plug-in, whole.
  std::string page_read(const std::string& url) {
    const auto call = [&](std::string name, Json payload) {
      std::promise<app::Answer> answered;
      app::Call c;
      c.name = "plugin:http|" + name;
      c.window = "main";
      c.payload = std::move(payload);
      c.answer = [&](app::Answer a) { answered.set_value(std::move(a)); };
      EXPECT_TRUE(http_.answer(c));
      app::Answer a = answered.get_future().get();
      EXPECT_TRUE(a.ok) << a.value;
      return a.value.json();
    };
    const Json rid = call("fetch", {{"clientConfig", {{"method", "GET"}, {"url", url}}}});
    call("fetch_send", {{"rid", rid}});
    std::string body;
    for (;;) {
      const Json chunk = call("fetch_read_body", {{"rid", rid}});
      const auto bytes = corvanto::images::from_base64(chunk["data"].get<std::string>());
      body.append(bytes->begin(), bytes->end());
      if (chunk["last"].get<bool>()) return body;
    }
  }

  static Peer* peer_;
  app_test::ScratchDir dir_;
  app::HttpRequests http_;
  WebShell shell_;
  std::unique_ptr<app::AppState> state_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
};

Peer* FetchedPictures::peer_ = nullptr;

TEST_F(FetchedPictures, EachIsStoredAsThePeerSentItOrFailsWithItsReasonAndLeavesNothing) {
  const std::string png = peer_->https("/png?n=200000"), small = peer_->https("/png?n=3000");
  const std::string unsaved = peer_->http("/png?n=3000");
  struct Case {
    std::string url;
    std::optional<std::string> error;  // none: stored
  };
  const std::vector<Case> cases{
      {png, std::nullopt},
      {peer_->https("/page"), "not an image"},
      {peer_->https("/missing"), "HTTP 404"},
      // Announced past 8 MiB, and sent past it with no length announced.
      {peer_->https("/png?n=8400000"), "too large"},
      {peer_->https("/stream?n=9437184"), "too large"},
      // Where the page's own fetch may not go, asked for or redirected to.
      {"http://example.invalid/a.png", "url not allowed on the configured scope: http://example.invalid/a.png"},
      {unsaved, "url not allowed on the configured scope: " + unsaved},
      {peer_->https("/redirect?to=" + unsaved), "url not allowed on the configured scope: " + unsaved},
      {peer_->https("/redirect?to=/png%3Fn%3D3000"), std::nullopt},
      {small, std::nullopt},
  };
  std::vector<std::string> urls;
  Json expected = Json::array();
  for (const Case& c : cases) {
    urls.push_back(c.url);
    expected.push_back(c.error ? Json{{"url", c.url}, {"error", *c.error}} : Json{{"url", c.url}, {"stored", c.url}});
  }
  urls.push_back(png);  // asked twice, fetched once
  const app::Answer answer = fetch(urls);
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value.json(), expected);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto stored = held(c.url);
    if (c.error) {
      EXPECT_FALSE(stored);
      continue;
    }
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->first, "image/png");
    EXPECT_TRUE(stored->second == page_read(c.url)) << stored->second.size();
  }
  EXPECT_EQ(http_.open_in("main"), 0u);
}

// A window that reloads or closes mid-batch takes the rest of its batch with it: what was on its way
// is cancelled, nothing more is asked of the peer, nothing is stored, and the call still answers
// for each address. The next page of the same window fetches again.
TEST_F(FetchedPictures, NoneOfTheBatchStartsOnceItsWindowIsDropped) {
  const auto seen = [&] { return page_read(peer_->https("/seen")); };
  std::vector<std::string> urls;
  for (int i = 0; i < 4; ++i) urls.push_back(peer_->https(fmt::format("/hold?key=dropped&n=3000&i={}", i)));
  for (int i = 0; i < 8; ++i) urls.push_back(peer_->https(fmt::format("/png?n=3000&after-drop={}", i)));
  auto batch = std::async(std::launch::async, [&] { return fetch(urls); });
  // Dropped while the first ones are held at the peer.
  const auto held_now = [&] {
    const std::string asked = seen();
    std::size_t n = 0;
    for (auto at = asked.find("key=dropped"); at != std::string::npos; at = asked.find("key=dropped", at + 1)) ++n;
    return n;
  };
  for (int tries = 0; held_now() < 4; ++tries) {
    ASSERT_LT(tries, 1000) << "the first fetches never reached the peer";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  http_.drop_window("main");
  const app::Answer answer = batch.get();
  page_read(peer_->https("/release?key=dropped"));

  ASSERT_TRUE(answer.ok) << answer.value;
  Json expected = Json::array();
  for (const auto& url : urls) expected.push_back({{"url", url}, {"error", "the request was cancelled"}});
  EXPECT_EQ(answer.value.json(), expected);
  for (const auto& url : urls) EXPECT_FALSE(held(url)) << url;
  EXPECT_EQ(seen().find("after-drop"), std::string::npos);
  EXPECT_EQ(http_.open_in("main"), 0u);

  const std::string next = peer_->https("/png?n=3000&next-page");
  const app::Answer again = fetch({next});
  ASSERT_TRUE(again.ok) << again.value;
  EXPECT_EQ(again.value.json(), Json::array({{{"url", next}, {"stored", next}}}));
}

// The page's put needs a signed-in person who may change the pictures once anyone can sign in;
// so does the fetch, and a refused one asks the peer for nothing.
TEST_F(FetchedPictures, NeedTheRightToChangeThePicturesBeforeAnythingIsFetched) {
  auto& engine = *app::master_engine(*state_);
  engine.with_conn([&](SQLite::Database& c) {
    c.exec(R"(INSERT OR REPLACE INTO venue_config (key, value) VALUES ('permissions',
              '{"roles":{"lead":"full","idle":{"grants":[]}}}'))");
    for (auto [id, role] : {std::pair{"bo", "lead"}, {"n", "idle"}}) {
      ASSERT_TRUE(corvanto::staff::create(c, id, role, std::nullopt, id));
      SQLite::Statement q(c, "UPDATE staff SET pin_hash = ?2 WHERE id = ?1");
      q.bind(1, id);
      q.bind(2, corvanto::pin::store_at_cost(corvanto::util::sha256_hex(std::string(id) + id + id + id), 1));
      q.exec();
    }
  });
  const auto sign_in = [&](const std::string& id) {
    const app::Answer a = app_test::dispatch(*dispatcher_, "verify_staff_pin",
                                             {{"staffId", id}, {"pinProof", corvanto::util::sha256_hex(id + id + id + id)}});
    ASSERT_TRUE(a.ok) << a.value;
  };
  const std::string url = peer_->https("/png?n=2500");
  const auto asked_for = [&] { return page_read(peer_->https("/seen")).find("/png?n=2500") != std::string::npos; };

  app::report_presence(*state_, "main", std::nullopt);
  const app::Answer signed_out = fetch({url});
  EXPECT_FALSE(signed_out.ok);
  EXPECT_EQ(signed_out.value.json()["rejection"]["code"], "UNAUTHENTICATED");
  sign_in("n");
  const app::Answer lacking = fetch({url});
  EXPECT_FALSE(lacking.ok);
  EXPECT_EQ(lacking.value.json()["rejection"]["code"], "FORBIDDEN");
  EXPECT_EQ(lacking.value.json()["rejection"]["message"], "changing the pictures needs someone who may catalog.write");
  EXPECT_FALSE(asked_for());
  EXPECT_FALSE(held(url));

  sign_in("bo");
  // A batch past the bound is refused whole, before anything goes out.
  const app::Answer too_many = fetch(std::vector<std::string>(app::kMostPicturesAsked + 1, url));
  EXPECT_FALSE(too_many.ok);
  EXPECT_EQ(too_many.value.json()["rejection"]["message"],
            fmt::format("at most {} pictures are fetched at once", app::kMostPicturesAsked));
  EXPECT_FALSE(asked_for());
  EXPECT_FALSE(held(url));
  const app::Answer allowed = fetch({url});
  ASSERT_TRUE(allowed.ok) << allowed.value;
  EXPECT_EQ(allowed.value.json(), Json::array({{{"url", url}, {"stored", url}}}));
  EXPECT_TRUE(held(url));
}

}  // namespace picture_fetch_test
