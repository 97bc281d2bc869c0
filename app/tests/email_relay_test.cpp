// The web mail relay against a real HTTP service on 10.99.0.1, inside a network namespace this
// test makes (the program runs itself again under `unshare -rn`), with a listener on 127.0.0.1
// that must never be reached.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "email/relay.hpp"
#include "images/images.hpp"
#include "util/utf8.hpp"
#include "master_fixture.hpp"
#include "python_peer.hpp"

namespace {

using corvanto::app::email::EmailHttpRequest;
using corvanto::app::email::EmailHttpResponse;
using Json = nlohmann::json;

constexpr const char* kInside = "CORVANTO_EMAIL_RELAY_NETNS";

class RelayPeer {
 public:
  RelayPeer() : peer_("email_relay_peer.py", {}, "the relay peer"), facts_(peer_.facts()) {}
  std::string url(std::string_view path) const { return fmt::format("http://10.99.0.1:{}{}", facts_["http"].get<int>(), path); }
  // The same paths on another origin.
  std::string other_url(std::string_view path) const {
    return fmt::format("http://10.99.0.1:{}{}", facts_["other"].get<int>(), path);
  }
  int loopback_port() const { return facts_["loopback"].get<int>(); }

 private:
  corvanto::test::PythonPeer peer_;
  Json facts_;
};

class EmailRelayInside : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv(kInside)) peer_ = new RelayPeer();
  }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override {
    if (!peer_) GTEST_SKIP() << "runs inside the namespace EmailRelay.InANamespaceOfItsOwn makes";
  }
  static EmailHttpRequest get(std::string url) { return {std::move(url), "GET", {}, std::nullopt, std::nullopt, std::nullopt}; }
  static std::string failure(const EmailHttpRequest& request) {
    auto answer = corvanto::app::email::request(request);
    return answer ? fmt::format("answered {}", answer->status) : answer.error();
  }
  static std::string loopback_accepted() { return corvanto::app::email::request(get(peer_->url("/loopback-accepted")))->body; }
  static inline RelayPeer* peer_ = nullptr;
};

TEST_F(EmailRelayInside, ThisMachinesOwnAddressesAreRefusedBeforeAnyConnection) {
  const int port = peer_->loopback_port();
  const std::vector<std::string> own = {
      fmt::format("http://127.0.0.1:{}/", port), fmt::format("http://[::1]:{}/", port),
      fmt::format("http://localhost:{}/", port), fmt::format("http://[::ffff:127.0.0.1]:{}/", port),
      "http://169.254.1.1/", "http://0.0.0.0/", "http://[fe80::1]/",
      // An address this machine's own interface holds is this machine too.
      fmt::format("http://10.99.0.7:{}/", port)};
  for (const auto& url : own)
    EXPECT_EQ(failure(get(url)), fmt::format("refused: {} is not an address this relay may reach", url)) << url;
  // A redirect from an outside address to this machine is checked at its hop.
  const auto target = fmt::format("http://127.0.0.1:{}/x", port);
  EXPECT_EQ(failure(get(peer_->url("/redirect?to=" + target))),
            fmt::format("refused: {} is not an address this relay may reach", target));
  EXPECT_EQ(loopback_accepted(), "0");
}

TEST_F(EmailRelayInside, AnswersComeBackWhateverTheirStatusWithinTheSizeCap) {
  auto answer = corvanto::app::email::request(get(peer_->url("/status?code=503")));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 503);
  EXPECT_EQ(answer->content_type, "application/json");
  auto bad = corvanto::app::email::request(get(peer_->url("/badutf8")));
  ASSERT_TRUE(bad) << bad.error();
  EXPECT_EQ(bad->body, "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
  EXPECT_EQ(bad->content_type, std::nullopt);  // a byte above 126
  auto fits = corvanto::app::email::request(get(peer_->url("/bytes?n=2097152")));
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(fits->body.size(), 2097152u);
  EXPECT_EQ(failure(get(peer_->url("/bytes?n=2097153"))), "the provider answered 2097153 bytes — too large to read here");
  auto followed = corvanto::app::email::request(get(peer_->url("/redirect?to=/status%3Fcode%3D201")));
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(followed->status, 201);
}

TEST_F(EmailRelayInside, TheRequestGoesOutAsWrittenAndNothingGoesOutForABadOne) {
  EmailHttpRequest post{peer_->url("/echo"), "post", {{"X-Twice", "a"}, {"X-Twice", "b"}}, "héllo", "!!", std::nullopt};
  auto echoed = corvanto::app::email::request(post);
  ASSERT_TRUE(echoed) << echoed.error();
  const Json seen = Json::parse(echoed->body);
  EXPECT_EQ(seen["method"], "POST");
  EXPECT_EQ(seen["body"], "héllo");
  std::vector<std::string> twice, types;
  for (const auto& pair : seen["headers"]) {
    if (pair[0] == "X-Twice") twice.push_back(pair[1]);
    if (pair[0] == "Content-Type") types.push_back(pair[1]);
  }
  EXPECT_EQ(twice, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(types.empty());  // the relay adds no type of its own

  EmailHttpRequest base64{peer_->url("/echo"), "PUT", {}, std::nullopt, "aGk=", std::nullopt};
  EXPECT_EQ(Json::parse(corvanto::app::email::request(base64)->body)["body"], "hi");

  const struct {
    EmailHttpRequest request;
    const char* sentence;
  } refused[] = {
      {{peer_->url("/echo"), "GET ", {}, std::nullopt, std::nullopt, std::nullopt}, "unsupported HTTP method \"GET \""},
      {{peer_->url("/echo"), "", {}, std::nullopt, std::nullopt, std::nullopt}, "unsupported HTTP method \"\""},
      {{peer_->url("/echo"), "POST", {}, std::nullopt, "aGk", std::nullopt}, "the request body was not readable"},
      {{peer_->url("/echo"), "GET", {}, std::nullopt, std::nullopt, 0u}, "timed out — the sending service did not answer"},
      {{peer_->url("/echo"), "GET", {{"X-Bad", "a\r\nInjected: 1"}}, std::nullopt, std::nullopt, std::nullopt},
       "request failed: the header \"X-Bad\" cannot be sent"},
  };
  for (const auto& c : refused) EXPECT_EQ(failure(c.request), c.sentence) << c.request.method;
  EXPECT_EQ(failure(get("ftp://10.99.0.1/")).substr(0, 16), "request failed: ");
}

TEST(EmailRelay, InANamespaceOfItsOwn) {
  if (std::getenv(kInside)) GTEST_SKIP() << "the cases run in EmailRelayInside";
  if (std::system("command -v ip >/dev/null && unshare -rn true 2>/dev/null") != 0)
    GTEST_SKIP() << "no network namespace can be made here";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string inside = fmt::format(
      "unshare -rn sh -c 'ip link set lo up && ip route add local 10.99.0.1/32 dev lo && "
      "ip addr add 10.99.0.7/32 dev lo && {}=1 exec \"{}\" "
      "--gtest_filter=EmailRelayInside.*:EmailRelaySavedKey.*:EmailWebMail.* >&2'",
      kInside, self);
  EXPECT_EQ(std::system(inside.c_str()), 0) << "a case inside the namespace failed";
}

}  // namespace

namespace {

// The saved key of the web mail service through the real dispatcher: put in for the placeholder
// only on the address under Settings → Email, and masked again in the answer.
class EmailRelaySavedKey : public app_test::BossAndWaiter {
 protected:
  void SetUp() override {
    if (!std::getenv(kInside)) GTEST_SKIP() << "runs inside the namespace EmailRelay.InANamespaceOfItsOwn makes";
    peer_ = std::make_unique<RelayPeer>();
  }
  void save_service(const std::string& url) {
    engine().with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES ('email.transport', ?1)");
      q.bind(1, Json{{"kind", "resend"}, {"url", url}}.dump());
      q.exec();
    });
  }
  Json relay(const std::string& path, const std::string& placeholder, std::string origin = {}) {
    if (origin.empty()) origin = peer_->url("");
    return {{"request",
             {{"url", origin + path}, {"method", "POST"}, {"headers", Json::array({Json::array({"Authorization", "Bearer " + placeholder})})},
              {"body", "key=" + placeholder}, {"secretPlaceholder", placeholder}}}};
  }
  std::string sentence(const corvanto::app::Answer& a) { return a.ok ? "ok" : a.value.json().value("message", a.value.text()); }
  std::unique_ptr<RelayPeer> peer_;
};

TEST_F(EmailRelaySavedKey, TheKeyGoesOnlyToTheSavedServiceAndNeverBackToThePage) {
  const std::string placeholder = "corvanto-placeholder-7f3a9c";
  // The saved base address is the peer's route for each case; the message goes to its "/emails".
  const auto via = [&](const std::string& base, const std::string& key = "corvanto-placeholder-7f3a9c") {
    save_service(peer_->url(base));
    return relay(base + "/emails", key);
  };
  sign_in("boss", "1111");
  EXPECT_EQ(sentence(ask("email_http", via("/echo"))), "no credential is saved for this service");
  ASSERT_TRUE(ask("set_secret", {{"key", "email_credential_http"}, {"value", "re_live_secret_key"}, {"actorStaffId", "boss"}}).ok);

  const Json reversed = ok("email_http", via("/auth-reversed"));
  EXPECT_EQ(Json::parse(reversed["body"].get<std::string>()), "yek_terces_evil_er reraeB");
  const Json echoed = Json::parse(ok("email_http", via("/echo"))["body"].get<std::string>());
  EXPECT_EQ(echoed["body"], "key=" + placeholder);  // the key in the answer is masked again

  // Another origin, a short placeholder, and a redirect away from the service all keep the key.
  EXPECT_EQ(sentence(ask("email_http", relay("/echo/emails", placeholder, "http://10.99.0.2:1"))),
            "refused: the saved credential goes only to the address under Settings → Email");
  EXPECT_EQ(sentence(ask("email_http", via("/echo", "short"))), "the secret placeholder is shorter than 16 characters");
  // A 307 keeps the body, which now holds the key: it does not follow to another origin.
  const std::string away = "http%3A%2F%2F10.99.0.1%3A" + std::to_string(peer_->loopback_port()) + "%2F";
  EXPECT_EQ(sentence(ask("email_http", via("/redirect/307/" + away))),
            "refused: the saved credential goes only to the address under Settings → Email");

  // On its own origin the key only posts a message to the service's sending address.
  const std::string only_sending = "refused: the saved key only posts a message to the service under Settings → Email";
  save_service(peer_->url("/echo"));
  EXPECT_EQ(sentence(ask("email_http", relay("/echo/admin", placeholder))), only_sending);
  Json deleting = relay("/echo/emails", placeholder);
  deleting["request"]["method"] = "DELETE";
  EXPECT_EQ(sentence(ask("email_http", deleting)), only_sending);

  // Signed out, only the outbox's own sender uses the key, for a mail the outbox is waiting to send.
  ASSERT_TRUE(ask("report_presence", {{"staffId", nullptr}}).ok);
  engine().with_conn([](SQLite::Database& conn) {
    conn.exec("INSERT INTO email_outbox (id, idempotency_key, kind, recipient, language, message, status, requested_by, "
              "requested_at) VALUES ('waiting', 'k1', 'receipt', 'g@x.test', 'en', '{}', 'pending', 'boss', '2026-01-01T00:00:00Z'), "
              "('done', 'k2', 'receipt', 'g@x.test', 'en', '{}', 'sent', 'boss', '2026-01-01T00:00:00Z')");
  });
  const auto as_sender = [&](std::optional<std::string> outbox_id) {
    Json args = relay("/echo/emails", placeholder);
    if (outbox_id) args["outboxId"] = *outbox_id;
    return args;
  };
  const auto refusal = [&](const Json& args) {
    const auto answer = ask("email_http", args);
    const Json failure = answer.value.json();
    return answer.ok ? "ok" : failure.contains("rejection") ? failure["rejection"]["message"].get<std::string>() : sentence(answer);
  };
  EXPECT_EQ(refusal(as_sender(std::nullopt)), "sign in on this screen first");
  EXPECT_EQ(refusal(as_sender("done")), "this mail is not one the outbox is waiting to send");
  EXPECT_EQ(refusal(as_sender("nowhere")), "no outbox row nowhere");
  EXPECT_EQ(refusal(as_sender("waiting")), "ok");
}

// Each form a credential takes in a header, redirected by the service to its own origin and to
// another: on its own origin the service gets it (the key put in), elsewhere none of it goes,
// while a plain header still follows.
TEST_F(EmailRelaySavedKey, ARedirectElsewhereGetsNoneOfTheVenuesCredentials) {
  const std::string placeholder = "corvanto-placeholder-5b81e0";
  const std::string key = "re_live_secret_key";
  const auto basic = [](const std::string& pair) {
    return "Basic " + corvanto::images::to_base64({reinterpret_cast<const std::uint8_t*>(pair.data()), pair.size()});
  };
  sign_in("boss", "1111");
  ASSERT_TRUE(ask("set_secret", {{"key", "email_credential_http"}, {"value", key}, {"actorStaffId", "boss"}}).ok);
  const struct {
    const char* name;
    std::string value;     // as the page writes it
    std::string received;  // as the service reads it back (the key in the answer masked again)
  } forms[] = {
      {"Authorization", "Bearer " + placeholder, "Bearer " + placeholder},
      {"Authorization", basic("api:" + placeholder), basic("api:" + key)},
      {"Cookie", "session=venue-7", "session=venue-7"},
      {"X-Postmark-Server-Token", placeholder, placeholder},
      {"X-Api-Key", placeholder, placeholder},
  };
  for (const bool elsewhere : {false, true}) {
    for (const auto& form : forms) {
      const std::string target = elsewhere ? peer_->other_url("/echo") : peer_->url("/echo");
      std::string escaped;
      for (unsigned char c : target) escaped += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
      // The saved service answers its sending address with a 307 to the echo, here or elsewhere.
      const std::string base = "/redirect/307/" + escaped;
      save_service(peer_->url(base));
      const Json request = {{"request",
                             {{"url", peer_->url(base + "/emails")},
                              {"method", "POST"},
                              {"headers", Json::array({Json::array({"X-Plain", "1"}), Json::array({form.name, form.value})})},
                              {"body", "hello"},
                              {"secretPlaceholder", placeholder}}}};
      const Json answer = ok("email_http", request);
      const Json seen = Json::parse(answer["body"].get<std::string>());
      std::vector<std::string> plain, credential;
      for (const auto& pair : seen["headers"]) {
        const auto name = corvanto::util::utf8::ascii_lower(pair[0].get<std::string>());
        if (name == "x-plain") plain.push_back(pair[1]);
        if (name == corvanto::util::utf8::ascii_lower(form.name)) credential.push_back(pair[1]);
      }
      const std::string row = fmt::format("{}: {} {}", form.name, form.value, elsewhere ? "elsewhere" : "home");
      EXPECT_EQ(plain, std::vector<std::string>{"1"}) << row;
      EXPECT_EQ(credential, elsewhere ? std::vector<std::string>{} : std::vector<std::string>{form.received}) << row;
    }
  }
}

}  // namespace
