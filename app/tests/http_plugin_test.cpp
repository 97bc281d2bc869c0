// Web requests through the shell, against outside services on loopback: a peer with a test CA
// of its own (trusted only through SSL_CERT_FILE), plain http, and a server of another CA.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app_test_support.hpp"
#include "http_plugin.hpp"
#include "images/images.hpp"
#include "http_peer.hpp"
#include "window_access.hpp"

// Plays the part of a window's page against HttpRequests: fetch checks an address and yields a
// request id, fetch_send with that id yields the status, headers and final address, and repeated
// fetch_read_body calls yield Base64 chunks until one is marked last. The fixture turns those
// callback answers into blocking calls. One peer process serves the whole suite, while each test
// builds its own HttpRequests, so open requests and their limits do not carry over. Two tests
// without the fixture check the address scope and the window permissions alone, with no peer
// running.
extern char** environ;

namespace http_plugin_test {

using ShellAnswer = corvanto::app::Answer;
using corvanto::app::Call;
using corvanto::app::HttpLimits;
using corvanto::app::HttpRequests;
using nlohmann::json;
// The answer with its value read back, as the page sees it.
struct Answer {
  bool ok = false;
  // After a successful fetch this is the request id, after fetch_send or fetch_read_body an
  // object; when ok is false it is the error text as a string.
  json value;
};

// The peer of http_peer.py, started once for the suite.
using Peer = app_test::HttpPeer;

// The peer outlives each test, so what it counts, such as accepted connections, has to be compared
// with a value taken earlier in the same test and not with a fixed number.
class Http : public ::testing::Test {
 protected:
  // Constructing the peer also sets SSL_CERT_FILE, so this has to come before the first HTTPS
  // request of the suite.
  static void SetUpTestSuite() { peer_ = new Peer(); }
  static void TearDownTestSuite() {
    // The peer's destructor puts SSL_CERT_FILE back as it was, so suites that run later in this
    // process do not inherit the test CA.
    delete peer_;
    peer_ = nullptr;
  }

  // A call as the window's page makes it; the answer may come from a worker.
  static Answer call(HttpRequests& http, std::string name, json payload, std::string window = "main") {
    // Shared with the callback, because an answer may arrive after the wait below has given up;
    // the callback's copy keeps the promise alive for it. A promise can be set once, so a second
    // answer to the same call would throw std::future_error.
    auto promise = std::make_shared<std::promise<ShellAnswer>>();
    auto future = promise->get_future();
    Call c;
    c.name = "plugin:http|" + name;
    c.window = std::move(window);
    c.payload = std::move(payload);
    c.answer = [promise](ShellAnswer a) { promise->set_value(std::move(a)); };
    EXPECT_TRUE(http.answer(c));
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {false, "no answer in 30 s"};
    ShellAnswer a = future.get();
    return {a.ok, a.value.json()};
  }
  static Answer fetch(HttpRequests& http, json config, std::string window = "main") {
    if (!config.contains("method")) config["method"] = "GET";
    return call(http, "fetch", {{"clientConfig", std::move(config)}}, std::move(window));
  }
  // The whole body, read chunk by chunk; each chunk's size is kept.
  struct Body {
    std::string bytes;
    std::vector<std::size_t> chunks;
    std::optional<std::string> failure;
  };
  static Body read_all(HttpRequests& http, std::uint64_t rid) {
    Body body;
    // The bound turns a stream that never marks its last chunk into a failure instead of an
    // endless loop. Reading goes on from wherever earlier reads of this id stopped, so a chunk the
    // test took itself is not in the result. On failure the bytes gathered so far are kept.
    for (int i = 0; i < 10'000; ++i) {
      Answer a = call(http, "fetch_read_body", {{"rid", rid}});
      if (!a.ok) {
        body.failure = a.value.get<std::string>();
        return body;
      }
      auto bytes = corvanto::images::from_base64(a.value["data"].get<std::string>());
      body.chunks.push_back(bytes->size());
      body.bytes.append(bytes->begin(), bytes->end());
      // Checked after the append, because the answer marked last may itself carry bytes.
      if (a.value["last"].get<bool>()) return body;
    }
    body.failure = "never ended";
    return body;
  }
  static std::string expected_body(std::size_t n) {
    std::string out(n, '\0');
    // Has to match the formula the peer uses for /body. The bytes run 3, 10, 17 and so on,
    // wrapping at i = 36, where 255 % 251 gives 4. The pattern repeats every 251 bytes, out of
    // step with power-of-two buffer sizes, so chunks that are swapped or repeated at such sizes
    // show up as a mismatch.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 7 + 3) % 251);
    return out;
  }

  static Peer* peer_;
};

Peer* Http::peer_ = nullptr;

TEST(HttpScope, AdmitsHttpsAndLoopbackHttpOnly) {
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const Case& c : {Case{"https://example.com/", true}, {"https://10.1.2.3:8443/x?y=1", true},
                        {"http://localhost:9/", true}, {"http://127.0.0.1:1/a", true}, {"http://LOCALHOST/", true},
                        {"http://example.invalid/", false}, {"http://192.168.1.20:8080/", false},
                        {"http://127.0.0.2/", false}, {"http://127.0.0.1@example.com/", false},
                        {"http://localhost.example.com/", false}, {"ftp://127.0.0.1/", false},
                        {"mailto:a@b.c", false}, {"file:///etc/passwd", false}, {"not a url", false}})
    EXPECT_EQ(corvanto::app::http_scope(c.url).has_value(), c.allowed) << c.url;
  EXPECT_EQ(corvanto::app::http_scope("http://example.invalid/").error(),
            "url not allowed on the configured scope: http://example.invalid/");
}

TEST(HttpAccess, OnlyMainReachesOutsideAndNoWindowEndsTheProgram) {
  using corvanto::app::window_may_call;
  for (const char* call : {"plugin:http|fetch", "plugin:http|fetch_send", "plugin:http|fetch_read_body",
                           "plugin:http|fetch_cancel", "plugin:http|fetch_cancel_body", "plugin:opener|open_url",
                           "plugin:dialog|message", "plugin:dialog|open", "plugin:process|restart"}) {
    EXPECT_TRUE(window_may_call("main", call)) << call;
    for (const char* window : {"kds", "display-order", "display-pickup", "display-cameras", "kiosk-preview"})
      EXPECT_FALSE(window_may_call(window, call)) << window << " " << call;
  }
  // Refused to main as well, although main may restart the program. The full name decides:
  // open_cash_drawer behind the plugin prefix is refused here while the bare command below is
  // allowed.
  for (const char* call : {"plugin:process|exit", "plugin:shell|open", "plugin:shell|execute",
                           "plugin:notification|notify", "plugin:pos-hardware|print_job",
                           "plugin:pos-hardware|open_cash_drawer", "plugin:window-state|save_window_state"})
    for (const char* window : {"main", "kds", "display-order", "kiosk-preview"})
      EXPECT_FALSE(window_may_call(window, call)) << window << " " << call;
  // The application commands of the same names stay open.
  EXPECT_TRUE(window_may_call("main", "open_cash_drawer"));
  EXPECT_TRUE(window_may_call("kds", "submit_command"));
}

TEST_F(Http, FetchesOverTrustedTlsAndLoopbackHttpByteForByte) {
  HttpRequests http(peer_->saved());
  // Larger than what one answer may hold in the back end, so it comes in several chunks.
  const std::size_t size = 700'000;
  for (const std::string& url : {peer_->https(fmt::format("/body?n={}", size)),
                                 peer_->https(fmt::format("/body?n={}", size), "localhost"),
                                 peer_->http(fmt::format("/body?n={}", size))}) {
    Answer started = fetch(http, {{"url", url}});
    ASSERT_TRUE(started.ok) << started.value;
    const auto rid = started.value.get<std::uint64_t>();
    Answer sent = call(http, "fetch_send", {{"rid", rid}});
    ASSERT_TRUE(sent.ok) << sent.value;
    EXPECT_EQ(sent.value["status"], 200);
    EXPECT_EQ(sent.value["statusText"], "OK");
    EXPECT_EQ(sent.value["url"], url);
    EXPECT_EQ(sent.value["rid"], rid);
    EXPECT_NE(std::find(sent.value["headers"].begin(), sent.value["headers"].end(),
                        json::array({"content-length", std::to_string(size)})),
              sent.value["headers"].end());
    Body body = read_all(http, rid);
    ASSERT_FALSE(body.failure) << *body.failure;
    EXPECT_TRUE(body.bytes == expected_body(size)) << url;
    EXPECT_GT(body.chunks.size(), 2u);
    // saved() changes only the ports, so a default HttpLimits holds the same held_bytes as the
    // limits in force here.
    for (std::size_t n : body.chunks) EXPECT_LE(n, HttpLimits{}.held_bytes);
    // Read to its end, the request is done with.
    EXPECT_EQ(http.open_in("main"), 0u);
  }
}

TEST_F(Http, RequestsToOneOriginShareOneConnection) {
  HttpRequests http(peer_->saved());
  // Takes one request from start to last chunk, which frees its connection for the next. It uses
  // EXPECT because gtest's ASSERT macros return without a value and cannot stand in a lambda that
  // returns one.
  const auto whole = [&](const std::string& url) {
    Answer started = fetch(http, {{"url", url}});
    EXPECT_TRUE(started.ok) << started.value;
    EXPECT_TRUE(call(http, "fetch_send", {{"rid", started.value}}).ok);
    Body body = read_all(http, started.value.get<std::uint64_t>());
    EXPECT_FALSE(body.failure) << *body.failure;
    return body.bytes;
  };
  const auto accepted = [&](const std::string& url) { return json::parse(whole(url)).get<int>(); };
  for (const auto& origin : {std::function([](std::string_view p) { return peer_->https(p); }),
                             std::function([](std::string_view p) { return peer_->http(p); })}) {
    // The count already includes the connection that carried this question, so an equal count
    // afterwards means that both bodies and the second question travelled over it.
    const int before = accepted(origin("/accepted"));
    // Each larger than one answer's held part, so the transfer pauses and goes on on the way.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(whole(origin("/body?n=300000")) == expected_body(300'000)) << i;
    EXPECT_EQ(accepted(origin("/accepted")), before) << origin("/");
  }

  // A body the page stops reading holds its own connection and holds up no other request.
  const int before = accepted(peer_->https("/accepted"));
  Answer slow = fetch(http, {{"url", peer_->https("/body?n=700000")}});
  ASSERT_TRUE(call(http, "fetch_send", {{"rid", slow.value}}).ok);
  Answer first = call(http, "fetch_read_body", {{"rid", slow.value}});
  ASSERT_TRUE(first.ok);
  // Shows that the large body is still unfinished, and so still occupies its connection, when the
  // small request below is made.
  EXPECT_FALSE(first.value["last"].get<bool>());
  EXPECT_TRUE(whole(peer_->https("/body?n=10")) == expected_body(10));
  Body rest = read_all(http, slow.value.get<std::uint64_t>());
  ASSERT_FALSE(rest.failure) << *rest.failure;
  EXPECT_TRUE(corvanto::images::from_base64(first.value["data"].get<std::string>())->size() + rest.bytes.size() == 700'000u);
  // One more than before: the paused body kept the first connection, so the small request needed a
  // second. By now both are idle, and this question reuses one of them.
  EXPECT_EQ(accepted(peer_->https("/accepted")), before + 1);
}

TEST_F(Http, RefusesOutsideTheScopeAtTheStartAndAtEachRedirect) {
  HttpRequests http(peer_->saved());
  Answer refused = fetch(http, {{"url", "http://example.invalid/"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "url not allowed on the configured scope: http://example.invalid/");
  EXPECT_EQ(http.open_in("main"), 0u);

  // The first address is within the scope, so fetch accepts it; the target is known only once the
  // peer has replied, which is why the refusal comes from fetch_send.
  Answer started = fetch(http, {{"url", peer_->https("/redirect?to=http://example.invalid/x")}});
  ASSERT_TRUE(started.ok);
  Answer sent = call(http, "fetch_send", {{"rid", started.value}});
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.value, "url not allowed on the configured scope: http://example.invalid/x");

  // Within the scope a redirect is followed (relative or to another host of the scope), and the
  // final address is reported; with no redirections allowed, the 302 itself is the answer.
  const std::string onward = peer_->http("/body?n=5");
  Answer followed = fetch(http, {{"url", peer_->https("/redirect?to=" + onward)}});
  Answer final_answer = call(http, "fetch_send", {{"rid", followed.value}});
  ASSERT_TRUE(final_answer.ok) << final_answer.value;
  EXPECT_EQ(final_answer.value["status"], 200);
  EXPECT_EQ(final_answer.value["url"], onward);
  EXPECT_EQ(read_all(http, followed.value.get<std::uint64_t>()).bytes, expected_body(5));

  Answer held = fetch(http, {{"url", peer_->https("/redirect?to=/body")}, {"method", "POST"}, {"maxRedirections", 0}});
  Answer redirect = call(http, "fetch_send", {{"rid", held.value}});
  ASSERT_TRUE(redirect.ok) << redirect.value;
  EXPECT_EQ(redirect.value["status"], 302);

  // A loop of redirects ends at the limit.
  Answer loop = fetch(http, {{"url", peer_->https("/redirect?to=/redirect%3Fto%3D/redirect%253Fto%253D/body")},
                             {"maxRedirections", 1}});
  // The address nests three redirects, and each hop decodes one layer: first to
  // /redirect?to=/redirect%3Fto%3D/body, then to /redirect?to=/body, then to /body. With a limit
  // of 1 the first is followed and the second fails.
  Answer looped = call(http, "fetch_send", {{"rid", loop.value}});
  EXPECT_FALSE(looped.ok);
  EXPECT_EQ(looped.value, "too many redirects (1)");
}

// On this machine only the ports of the services a person saved, however the address is written
// and wherever a redirect points.
TEST_F(Http, OnThisMachineOnlyTheSavedPorts) {
  HttpRequests http(peer_->saved({"https"}));
  const int unsaved = peer_->port("http");
  for (const std::string& url :
       {fmt::format("http://127.0.0.1:{}/body", unsaved), fmt::format("http://localhost:{}/body", unsaved),
        fmt::format("https://2130706433:{}/body", unsaved), fmt::format("https://0x7f.1:{}/body", unsaved),
        fmt::format("https://0177.0.0.1:{}/body", unsaved), fmt::format("https://[::1]:{}/body", unsaved),
        fmt::format("https://0.0.0.0:{}/body", unsaved), fmt::format("https://localhost:{}/body", unsaved)}) {
    Answer refused = fetch(http, {{"url", url}});
    EXPECT_FALSE(refused.ok) << url;
    EXPECT_TRUE(refused.value.get<std::string>().starts_with("url not allowed on the configured scope: ")) << refused.value;
  }
  EXPECT_TRUE(call(http, "fetch_send", {{"rid", fetch(http, {{"url", peer_->https("/body?n=3")}}).value}}).ok);
  // A redirect is held to the same scope as the first request.
  Answer started = fetch(http, {{"url", peer_->https("/redirect?to=" + peer_->http("/body"))}});
  ASSERT_TRUE(started.ok);
  Answer sent = call(http, "fetch_send", {{"rid", started.value}});
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.value, "url not allowed on the configured scope: " + peer_->http("/body"));
  // A shell that was given no ports reaches none of this machine's.
  HttpRequests bare;
  EXPECT_FALSE(fetch(bare, {{"url", peer_->https("/body")}}).ok);
}

TEST_F(Http, AServerOfAnotherCaFailsWithNoBody) {
  HttpRequests http(peer_->saved());
  Answer started = fetch(http, {{"url", peer_->other("/index.html")}});
  // Success here says only that the address is allowed. The server's certificate is first examined
  // when fetch_send connects.
  ASSERT_TRUE(started.ok);
  Answer sent = call(http, "fetch_send", {{"rid", started.value}});
  EXPECT_FALSE(sent.ok);
  EXPECT_NE(sent.value.get<std::string>().find("certificate"), std::string::npos) << sent.value;
  Answer body = call(http, "fetch_read_body", {{"rid", started.value}});
  EXPECT_FALSE(body.ok);
  EXPECT_EQ(http.open_in("main"), 0u);
}

TEST_F(Http, SendsTheMethodHeadersAndBodyButNoCookieOrForgedHeader) {
  HttpRequests http(peer_->saved());
  const std::string data = "{\"a\":1}";
  Answer started = fetch(http, {{"url", peer_->https("/echo")},
                                {"method", "post"},
                                {"headers", json::array({json::array({"X-Probe", "7"}), json::array({"Cookie", "k=v"}),
                                                         json::array({"origin", ""})})},
                                {"data", corvanto::images::to_base64(std::span(
                                             reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))}});
  ASSERT_TRUE(started.ok) << started.value;
  ASSERT_TRUE(call(http, "fetch_send", {{"rid", started.value}}).ok);
  const json echo = json::parse(read_all(http, started.value.get<std::uint64_t>()).bytes);
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["body"], data);
  const auto has = [&](const json& header) {
    return std::find(echo["headers"].begin(), echo["headers"].end(), header) != echo["headers"].end();
  };
  EXPECT_TRUE(has(json::array({"x-probe", "7"})));
  EXPECT_TRUE(has(json::array({"origin", ""})));
  EXPECT_TRUE(std::none_of(echo["headers"].begin(), echo["headers"].end(), [](const json& h) { return h[0] == "cookie"; }));

  // Written out as it stands, this value would end its own line and add an X-Admin header. The
  // whole request is refused at fetch, before an id exists.
  Answer forged = fetch(http, {{"url", peer_->https("/echo")},
                               {"headers", json::array({json::array({"X-A", "1\r\nX-Admin: yes"})})}});
  EXPECT_FALSE(forged.ok);
}

TEST_F(Http, AWindowHoldsSixteenRequestsAndLosesThemWhenItReloads) {
  HttpRequests http(peer_->saved());
  std::vector<std::uint64_t> rids;
  // None of these is sent, so a request takes up its place from fetch onwards, not from
  // fetch_send.
  for (int i = 0; i < 16; ++i) {
    Answer a = fetch(http, {{"url", peer_->https("/body?n=10")}});
    ASSERT_TRUE(a.ok) << i << a.value;
    rids.push_back(a.value.get<std::uint64_t>());
  }
  Answer seventeenth = fetch(http, {{"url", peer_->https("/body?n=10")}});
  EXPECT_FALSE(seventeenth.ok);
  EXPECT_EQ(seventeenth.value, "too many open requests: a window holds at most 16");
  // Another window's requests are its own: it neither sees these nor counts them.
  EXPECT_FALSE(call(http, "fetch_send", {{"rid", rids[0]}}, "other").ok);
  EXPECT_TRUE(fetch(http, {{"url", peer_->https("/body?n=10")}}, "other").ok);

  http.drop_window("main");
  EXPECT_EQ(http.open_in("main"), 0u);
  // This id was never sent or read, so only the drop can have ended it.
  EXPECT_FALSE(call(http, "fetch_send", {{"rid", rids[1]}}).ok);
  EXPECT_TRUE(fetch(http, {{"url", peer_->https("/body?n=10")}}).ok);
}

TEST_F(Http, CancelAndSilenceEndTheRequest) {
  HttpLimits limits = peer_->saved();
  // Shorter than the six seconds the peer is asked to stay silent, so the limit runs out first.
  // fetch_send still succeeds, because the silence falls in the body.
  limits.silence = std::chrono::milliseconds(1500);
  HttpRequests http(limits);
  Answer quiet = fetch(http, {{"url", peer_->https("/silent?s=6")}});
  ASSERT_TRUE(call(http, "fetch_send", {{"rid", quiet.value}}).ok);
  Body body = read_all(http, quiet.value.get<std::uint64_t>());
  EXPECT_EQ(body.failure, "the request timed out");

  // A read waiting on a stream the page no longer wants is told so.
  Answer stream = fetch(http, {{"url", peer_->https("/silent?s=6")}});
  ASSERT_TRUE(call(http, "fetch_send", {{"rid", stream.value}}).ok);
  // The call blocks until it is answered, so it needs a thread of its own. The pause below gives
  // the read time to be waiting when the cancel arrives, and stays well under the 1500 ms limit,
  // which would otherwise end the read with the timeout text instead.
  auto pending = std::async(std::launch::async, [&] { return call(http, "fetch_read_body", {{"rid", stream.value}}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(call(http, "fetch_cancel_body", {{"rid", stream.value}}).ok);
  Answer cancelled = pending.get();
  EXPECT_FALSE(cancelled.ok);
  EXPECT_EQ(cancelled.value, "the request was cancelled");
  EXPECT_FALSE(call(http, "fetch_read_body", {{"rid", stream.value}}).ok);
}

}  // namespace http_plugin_test
