// The cloud label service's login, done by the back end: against a fake service over HTTPS on
// 10.99.0.1 inside a network namespace this test makes (the program runs itself again under
// `unshare -rn`), its certificate from a test CA the peer makes.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "email/relay.hpp"
#include "master_fixture.hpp"
#include "python_peer.hpp"

namespace {

using Json = nlohmann::json;

// Drives the back end's label-cloud login from a saved connection and password to the token or
// failure it answers. The last test runs this executable again inside a namespace with the
// variable below set; the fixture's cases run only there and skip otherwise. A case stores a
// connection, saves its password as a secret, asks for the login, then reads the peer's record to
// tell a failure made locally from one the service gave. The order matters: a password is tied to
// the server and account in place when it is saved, so the connection is written first.
constexpr const char* kLabelCloudInside = "CORVANTO_LABEL_CLOUD_NETNS";
constexpr const char* kLabelAccount = "venue@example.com";
constexpr const char* kLabelPassword = "s3cret-label-pass";

class ShelfLabelLoginInside : public app_test::BossAndWaiter {
 protected:
  // The peer has to be up before the rest, because its facts supply both the CA path that HTTPS
  // needs and the port in the server address. Each case starts its own peer, so the logins it
  // lists are that case's alone.
  void SetUp() override {
    if (!std::getenv(kLabelCloudInside)) GTEST_SKIP() << "runs inside the namespace ShelfLabelLogin.InANamespaceOfItsOwn makes";
    peer_ = std::make_unique<corvanto::test::PythonPeer>(
        "label_cloud_peer.py", std::vector<std::string>{"--account", kLabelAccount, "--password", kLabelPassword},
        "the label cloud");
    ::setenv("SSL_CERT_FILE", peer_->facts()["ca"].get<std::string>().c_str(), 1);
    server_ = fmt::format("https://10.99.0.1:{}", peer_->facts()["port"].get<int>());
    // The closing slash here and the blank that connect_to puts in front make the stored address
    // untidy, so a login that works also shows that neither gets in the way.
    connect_to(server_ + "/", kLabelAccount);
    sign_in("boss", "1111");
  }
  // Overwrites the one row that holds the whole list, under the same id, so a second call moves
  // the connection instead of adding another. The saved secret is left as it was.
  void connect_to(const std::string& server, const std::string& account) {
    const Json connections = Json::array(
        {{{"id", "esl-1"}, {"type", "zkong-cloud"}, {"name", "Shop floor"},
          {"settings", {{"server", " " + server}, {"account", account}, {"storeId", "1001"}}}}});
    engine().with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES ('shelfLabels.connections', ?1)");
      q.bind(1, connections.dump());
      q.exec();
    });
  }
  // The secret's key ends in the connection's id and has to match the one connect_to writes. A
  // failed assertion ends only this helper, not the case that called it.
  void set_password(const std::string& password) {
    const auto set = ask("set_secret", {{"key", "shelf_label_credential_esl-1"}, {"value", password}, {"actorStaffId", "boss"}});
    ASSERT_TRUE(set.ok) << set.value.text();
  }
  corvanto::app::Answer login() { return ask("shelf_label_cloud_login", {{"connectionId", "esl-1"}}); }
  Json failure() {
    const auto answer = login();
    EXPECT_FALSE(answer.ok) << answer.value.text();
    return Json::parse(answer.value.text());
  }
  Json seen() {
    corvanto::app::email::EmailHttpRequest request{server_ + "/_seen", "GET", {}, std::nullopt, std::nullopt, std::nullopt};
    auto answer = corvanto::app::email::request(request);
    return answer ? Json::parse(answer->body) : Json();
  }
  std::unique_ptr<corvanto::test::PythonPeer> peer_;
  std::string server_;
};

TEST_F(ShelfLabelLoginInside, TheBackEndSignsInAndThePasswordStaysInTheSecretFile) {
  set_password(kLabelPassword);
  const auto answer = login();
  ASSERT_TRUE(answer.ok) << answer.value.text();
  EXPECT_EQ(answer.value.text(), R"({"token":"tok-1","merchantId":77})");
  EXPECT_EQ(seen()["logins"], Json::array({kLabelPassword}));  // the service decrypted what it was sent

  EXPECT_EQ(ask("secret_is_set", {{"key", "shelf_label_credential_esl-1"}}).value.text(), "true");
  // Every file is searched as raw bytes, so a plain copy left in a database or a log would add its
  // name to the list.
  std::vector<std::string> holding;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.find(kLabelPassword) != std::string::npos) holding.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(holding, std::vector<std::string>{"secrets.json"});
  struct stat mode{};
  ASSERT_EQ(::stat((dir_.path() / "secrets.json").c_str(), &mode), 0);
  // The mask keeps the nine permission bits and drops the file type that stat also puts in
  // st_mode.
  EXPECT_EQ(mode.st_mode & 0777, 0600u);
}

TEST_F(ShelfLabelLoginInside, APasswordGoesOnlyToTheServerAndAccountItWasSetFor) {
  set_password(kLabelPassword);
  const Json moved = {{"kind", "misconfigured"},
                      {"message", "the label system's address or account changed since its password was set — type the password again"}};
  // Same host, other port: that already counts as another server, and the answer must be the moved
  // message, not a connection error.
  connect_to("https://10.99.0.1:1", kLabelAccount);
  EXPECT_EQ(failure(), moved);
  connect_to(server_, "someone@else.example");
  EXPECT_EQ(failure(), moved);
  const Json reached = seen();  // nothing reached the service
  EXPECT_EQ(reached["keys"], 0);
  for (const char* route : {"logins", "uploads", "binds", "unbinds", "leds"})
    EXPECT_EQ(reached.value(route, Json::array()), Json::array()) << route;
  // Typed again for the connection as it now is, it signs in there.
  set_password(kLabelPassword);
  // The password now belongs to the new account, so the login goes out and the refusal comes from
  // the service, which was started with kLabelAccount.
  EXPECT_EQ(failure(), (Json{{"kind", "refused"}, {"message", "wrong account or password"}}));
}

TEST_F(ShelfLabelLoginInside, KeysThatCannotCarryThePasswordStopTheLogin) {
  struct Case {
    std::string password;
    std::string key;
    Json failure;
  };
  const std::vector<Case> cases = {
      {std::string(300, 'p'), "rsa", {{"kind", "misconfigured"}, {"message", "message too long for the key"}}},
      {kLabelPassword, "ec", {{"kind", "misconfigured"}, {"message", "not an RSA public key"}}},
      {"not-the-password", "rsa", {{"kind", "refused"}, {"message", "wrong account or password"}}},
  };
  for (const auto& c : cases) {
    // The key kind stays as set until the next control request, so each case sets its own; the
    // third goes back from `ec` to `rsa`.
    corvanto::app::email::EmailHttpRequest control{server_ + "/_control", "POST", {}, Json{{"key", c.key}}.dump(),
                                                   std::nullopt, std::nullopt};
    ASSERT_TRUE(corvanto::app::email::request(control));
    set_password(c.password);
    EXPECT_EQ(failure(), c.failure) << c.key;
  }
  // Only the wrong password reached the service: the others failed before a login was posted.
  EXPECT_EQ(seen()["logins"], Json::array({"not-the-password"}));
  EXPECT_EQ(Json::parse(ask("shelf_label_cloud_login", {{"connectionId", "esl-9"}}).value.text()),
            (Json{{"kind", "misconfigured"}, {"message", "that label system is not set up on this terminal"}}));
}

TEST(ShelfLabelLogin, InANamespaceOfItsOwn) {
  if (std::getenv(kLabelCloudInside)) GTEST_SKIP() << "the cases run in ShelfLabelLoginInside";
  if (std::system("command -v ip >/dev/null && unshare -rn true 2>/dev/null") != 0)
    GTEST_SKIP() << "no network namespace can be made here";
  // The path is resolved here because inside the shell command /proc/self/exe would name another
  // program.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // A new network namespace starts with its loopback down and without the test's address, so both
  // are set up first. With exec the test program takes the shell's place, and its exit status is
  // what unshare returns.
  const std::string inside = fmt::format(
      "unshare -rn sh -c 'ip link set lo up && ip route add local 10.99.0.1/32 dev lo && {}=1 exec \"{}\" "
      "--gtest_filter=ShelfLabelLoginInside.* >&2'",
      kLabelCloudInside, self);
  EXPECT_EQ(std::system(inside.c_str()), 0) << "a case inside the namespace failed";
}

}  // namespace
