// The four web mail shapes, as the page builds them (webmail_requests.json, held to the page's
// builder by its own test), sent through the real dispatcher's relay to fake services of those
// shapes over TLS on 10.99.0.1, inside the network namespace EmailRelay.InANamespaceOfItsOwn makes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "images/images.hpp"
#include "master_fixture.hpp"
#include "python_peer.hpp"

namespace {

using Json = nlohmann::json;

constexpr const char* kKey = "re_live_secret_key";

// The fake services, started with the key they accept; stopped when the test ends.
class WebMailPeer {
 public:
  explicit WebMailPeer(const std::filesystem::path& folder)
      : peer_("webmail_peer.py", {folder.string(), kKey}, "the web mail peer"), facts_(peer_.facts()) {}
  std::string base() const { return fmt::format("https://10.99.0.1:{}", facts_["port"].get<int>()); }
  std::string ca() const { return facts_["ca"].get<std::string>(); }

 private:
  corvanto::test::PythonPeer peer_;
  Json facts_;
};

class EmailWebMail : public app_test::BossAndWaiter {
 protected:
  void SetUp() override {
    if (!std::getenv("CORVANTO_EMAIL_RELAY_NETNS")) GTEST_SKIP() << "runs inside the namespace EmailRelay.InANamespaceOfItsOwn makes";
    folder_ = std::filesystem::temp_directory_path() / fmt::format("corvanto-webmail-{}", ::getpid());
    std::filesystem::create_directories(folder_);
    peer_ = std::make_unique<WebMailPeer>(folder_);
    ::setenv("SSL_CERT_FILE", peer_->ca().c_str(), 1);
    std::ifstream in(std::string(CORVANTO_APP_TESTS_DIR) + "/webmail_requests.json");
    requests_ = Json::parse(in);
    sign_in("boss", "1111");
  }
  void TearDown() override {
    ::unsetenv("SSL_CERT_FILE");
    peer_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  void save(const std::string& kind, const std::string& key) {
    ASSERT_TRUE(ask("set_venue_config", {{"entries", Json::array({Json::array({"email.transport", Json{{"kind", kind}, {"url", peer_->base()}, {"domain", "mg.venue.test"}}.dump()})})}}).ok);
    ASSERT_TRUE(ask("set_secret", {{"key", "email_credential_http"}, {"value", key}, {"actorStaffId", "boss"}}).ok);
  }
  // The page's request for `kind`, aimed at the fake services; `change` edits it first.
  Json request(const std::string& kind, const std::function<void(Json&)>& change = {}) {
    Json r = requests_.at(kind);
    const std::string url = r["url"];
    r["url"] = peer_->base() + url.substr(std::string("https://BASE").size());
    if (change) change(r);
    return {{"request", r}};
  }
  std::filesystem::path folder_;
  std::unique_ptr<WebMailPeer> peer_;
  Json requests_;
};

// The service's success form with the saved key, its error form with another key or a body
// that is not its shape; the key never comes back to the page.
TEST_F(EmailWebMail, EachShapeIsTakenByItsServiceWithTheSavedKey) {
  const struct {
    const char* kind;
    int status;
    const char* answer_holds;
    int wrong_key_status;
  } shapes[] = {
      {"resend", 200, "re-4f2a9c", 401},
      {"sendgrid", 202, "", 401},
      {"postmark", 200, "pm-4f2a9c", 401},
      {"mailgun", 200, "@mg.venue.test>", 401},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.kind);
    save(shape.kind, kKey);
    const auto sent = ask("email_http", request(shape.kind));
    ASSERT_TRUE(sent.ok) << sent.value.text();
    const Json answer = sent.value.json();
    EXPECT_EQ(answer["status"], shape.status) << answer.dump();
    EXPECT_NE(answer["body"].get<std::string>().find(shape.answer_holds), std::string::npos) << answer.dump();

    save(shape.kind, "another key");
    const Json refused = ask("email_http", request(shape.kind)).value.json();
    EXPECT_EQ(refused["status"], shape.wrong_key_status) << refused.dump();
    EXPECT_EQ(refused["body"].get<std::string>().find("another key"), std::string::npos);
  }
}

TEST_F(EmailWebMail, ABodyNotOfTheServicesShapeGetsItsErrorForm) {
  const auto drop_subject = [](Json& r) {
    Json body = Json::parse(r["body"].get<std::string>());
    body.erase(body.contains("Subject") ? "Subject" : "subject");
    r["body"] = body.dump();
  };
  const struct {
    const char* kind;
    int status;
    const char* said;
  } shapes[] = {{"resend", 422, "\"message\":\"subject is missing\""},
                {"sendgrid", 400, "\"errors\":[{\"message\":\"subject is missing\""},
                {"postmark", 422, "\"ErrorCode\":300"}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.kind);
    save(shape.kind, kKey);
    const Json answer = ask("email_http", request(shape.kind, drop_subject)).value.json();
    EXPECT_EQ(answer["status"], shape.status);
    EXPECT_NE(answer["body"].get<std::string>().find(shape.said), std::string::npos) << answer.dump();
  }
  // A form without its subject field.
  save("mailgun", kKey);
  const Json answer = ask("email_http", request("mailgun", [](Json& r) {
                        const auto bytes = corvanto::images::from_base64(r["bodyBase64"].get<std::string>()).value();
                        std::string form(bytes.begin(), bytes.end());
                        const auto at = form.find("name=\"subject\"");
                        form.replace(at, std::string_view("name=\"subject\"").size(), "name=\"subjekt\"");
                        r["bodyBase64"] = corvanto::images::to_base64({reinterpret_cast<const std::uint8_t*>(form.data()), form.size()});
                      })).value.json();
  EXPECT_EQ(answer["status"], 400);
}

}  // namespace
