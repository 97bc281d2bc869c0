// The order bridge's credential through the real dispatcher, against the fake order bridge on
// loopback: enrolment stores it, the session call spends it, and neither hands the secret to a
// page or a log line; the intake actor speaks from the master's main window only.
#include <gtest/gtest.h>

#include "master_fixture.hpp"
#include "python_peer.hpp"
#include "secret_store.hpp"
#include "util/log.hpp"

namespace intake_commands_test {

namespace app = corvanto::app;
using app::Answer;
using app::Json;

constexpr const char* kSecret = "s3cret-device-key";

class IntakeCommands : public app_test::MasterWithStaff {
 protected:
  IntakeCommands()
      : MasterWithStaff(R"({"roles":{"boss":"full","clerk":{"grants":["order.write","venue.write"]}}})",
                        {{"boss", "boss", "boss", "1111"}, {"cleo", "cleo", "clerk", "2222"}}),
        bridge_("e2e/fake_order_bridge.py", {}, "the fake order bridge") {}

  std::string base() { return bridge_.facts().at("baseUrl").get<std::string>(); }
  void tell(const Json& command) {
    const Json answer = Json::parse(bridge_.tell(command.dump()), nullptr, false);
    ASSERT_TRUE(answer.is_object() && answer.value("ok", true)) << answer.dump();
  }
  Json requests(const std::string& path) {
    Json all = Json::parse(bridge_.tell(Json{{"op", "requests"}}.dump())).at("requests");
    Json out = Json::array();
    for (auto& r : all)
      if (r.at("path") == path) out.push_back(r);
    return out;
  }
  void enroll_answers(int status, Json body) {
    tell({{"op", "enroll_answer"}, {"status", status}, {"body", std::move(body)}});
  }
  Answer enroll(std::string base_url = {}) {
    return ask("intake_enroll", {{"baseUrl", base_url.empty() ? base() + "/" : base_url},
                                 {"enrollmentKey", "ek-1"}, {"deviceName", "Front till"}, {"venueId", "v1"}});
  }
  std::optional<Json> stored() {
    auto held = state_->secrets().get("intake_device");
    EXPECT_TRUE(held.has_value());
    return held ? *held : std::nullopt;
  }
  std::string refusal(const Answer& a) {
    const Json& v = a.value.json();
    if (v.is_object() && v.contains("rejection")) return v["rejection"]["message"].get<std::string>();
    return v.is_object() && v.contains("message") ? v["message"].get<std::string>() : a.value.text();
  }
  void point_at_bridge() { ASSERT_TRUE(engine().settings().update_config_as("boss", {{"intake.bridge", Json{{"baseUrl", base()}}.dump()}})); }

  corvanto::test::PythonPeer bridge_;
};

TEST_F(IntakeCommands, EnrolmentStoresTheCredentialAndAnswersWithoutTheSecret) {
  corvanto::util::LogCapture log;
  sign_in("boss", "1111");
  enroll_answers(200, {{"deviceId", "dev-7"}, {"deviceSecret", kSecret}, {"venues", {"v1", "v2"}},
                       {"locationId", "loc-1"}, {"org", {{"id", "o1"}, {"displayName", "Pasta Co"}}}});
  const Answer a = enroll();
  ASSERT_TRUE(a.ok) << a.value.text();
  EXPECT_EQ(a.value.json(), (Json{{"deviceId", "dev-7"}, {"locationId", "loc-1"},
                                  {"org", {{"id", "o1"}, {"displayName", "Pasta Co"}}}, {"venues", {"v1", "v2"}}}));
  EXPECT_EQ(a.value.text().find(kSecret), std::string::npos);
  const auto kept = stored();
  ASSERT_TRUE(kept && kept->is_string());
  EXPECT_EQ(Json::parse(kept->get<std::string>()), (Json{{"deviceId", "dev-7"}, {"deviceSecret", kSecret}}));
  // What was posted: the page's key and name, to the address without its trailing slash.
  const Json posted = requests("/delivery/auth/enroll");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0]["body"], (Json{{"enrollmentKey", "ek-1"}, {"deviceName", "Front till"}, {"venueId", "v1"}}));
  for (const auto& line : log.messages()) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
}

TEST_F(IntakeCommands, AnAnswerThatCannotBeUsedIsRefusedInItsOwnWordsAndNothingIsStored) {
  sign_in("boss", "1111");
  struct Case {
    int status;
    Json body;
    const char* refusal;
  };
  const Case cases[] = {
      {200, {{"deviceId", "dev-7"}}, "enrollment returned no credentials"},
      {200, {{"deviceId", "dev-7"}, {"deviceSecret", ""}, {"venues", {"v1"}}}, "enrollment returned no credentials"},
      {200, {{"deviceId", "dev-7"}, {"deviceSecret", kSecret}},
       "the bridge did not say which venues this key unlocks — it predates contract 0.3.1"},
      {200, {{"deviceId", "dev-7"}, {"deviceSecret", kSecret}, {"venues", Json::array()}},
       "the bridge did not say which venues this key unlocks — it predates contract 0.3.1"},
      {401, {{"error", "this key was already used"}, {"code", "unauthorized"}}, "this key was already used"},
      {500, {{"code", "internal"}}, "enrollment failed (500)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    enroll_answers(c.status, c.body);
    const Answer a = enroll();
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(refusal(a), c.refusal);
    EXPECT_FALSE(stored());
  }
  // A single venue id stands for the list of one.
  enroll_answers(200, {{"deviceId", "dev-7"}, {"deviceSecret", kSecret}, {"venueId", "v9"}});
  const Answer single = enroll();
  ASSERT_TRUE(single.ok) << single.value.text();
  EXPECT_EQ(single.value.json()["venues"], Json::array({"v9"}));
}

TEST_F(IntakeCommands, SignedOutOrWithoutTheIntakeRightNothingIsAskedOrStored) {
  enroll_answers(200, {{"deviceId", "dev-7"}, {"deviceSecret", kSecret}, {"venues", {"v1"}}});
  EXPECT_EQ(enroll().value.json()["rejection"]["code"], "UNAUTHENTICATED");
  sign_in("cleo", "2222");
  const Answer clerk = enroll();
  EXPECT_EQ(clerk.value.json()["rejection"]["code"], "FORBIDDEN");
  EXPECT_EQ(clerk.value.json()["rejection"]["permission"], "intake.write");
  // Outside the web-request scope: plain http to another host.
  state_->sign_ins.clear();
  sign_in("boss", "1111");
  EXPECT_NE(refusal(enroll("http://bridge.example/")).find("not allowed"), std::string::npos);
  EXPECT_FALSE(stored());
  EXPECT_TRUE(requests("/delivery/auth/enroll").empty());
}

TEST_F(IntakeCommands, TheSessionSpendsTheStoredCredentialAtTheConfiguredBridge) {
  corvanto::util::LogCapture log;
  point_at_bridge();
  // Nothing stored: the bridge's own refusal form, and no request.
  const Answer none = ask("intake_session");
  ASSERT_TRUE(none.ok) << none.value.text();
  EXPECT_EQ(none.value.json(),
            (Json{{"status", 401}, {"body", {{"error", "device not enrolled"}, {"code", "unauthorized"}}}}));
  EXPECT_TRUE(requests("/delivery/auth/token").empty());

  // A credential the bridge does not know: its status and body.
  ASSERT_TRUE(state_->secrets().put("intake_device", Json(Json{{"deviceId", "dev-x"}, {"deviceSecret", "nope"}}.dump())));
  const Answer unknown = ask("intake_session");
  ASSERT_TRUE(unknown.ok) << unknown.value.text();
  EXPECT_EQ(unknown.value.json()["status"], 401);
  EXPECT_EQ(unknown.value.json()["body"]["code"], "unauthorized");

  // A known one, with nobody signed in: the master's window keeps receiving.
  tell({{"op", "device"}, {"deviceId", "dev-7"}, {"deviceSecret", kSecret}});
  ASSERT_TRUE(state_->secrets().put("intake_device", Json(Json{{"deviceId", "dev-7"}, {"deviceSecret", kSecret}}.dump())));
  const Answer session = ask("intake_session");
  ASSERT_TRUE(session.ok) << session.value.text();
  const Json& s = session.value.json();
  EXPECT_EQ(s["deviceId"], "dev-7");
  EXPECT_TRUE(s["session"]["sessionToken"].is_string());
  EXPECT_TRUE(s["session"]["refreshToken"].is_string());
  EXPECT_EQ(session.value.text().find(kSecret), std::string::npos);
  const Json posted = requests("/delivery/auth/token");
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1]["body"], (Json{{"deviceId", "dev-7"}, {"deviceSecret", kSecret}}));
  for (const auto& line : log.messages()) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;

  // Only the master's main window asks.
  EXPECT_FALSE(ask("intake_session", Json::object(), "kds").ok);
  EXPECT_EQ(requests("/delivery/auth/token").size(), 2u);
}

TEST_F(IntakeCommands, TheIntakeActorSpeaksFromTheMastersMainWindowOnly) {
  const auto submit = [&](const std::string& window, const std::string& id) {
    Json command{{"commandId", id},
                 {"type", "external_order.receive"},
                 {"deviceId", "master"},
                 {"staffId", "intake-bridge"},
                 {"issuedAt", "2026-03-14T12:00:00Z"},
                 {"payload",
                  {{"externalOrderId", id},
                   {"platform", "wolt"},
                   {"orderType", "delivery"},
                   {"channel", "delivery"},
                   {"paymentType", "prepaid"},
                   {"items", Json::array({{{"externalId", "l1"}, {"brand", "main"}, {"name", "Soup"}, {"qty", 1}, {"unitPriceMinor", 500}}})},
                   {"totalMinor", 500},
                   {"currency", "EUR"}}}};
    return ask("submit_command", {{"command", std::move(command)}}, window);
  };
  ASSERT_TRUE(engine().settings().update_config_as("boss", {{"venue.currency", "EUR"}}));
  const Answer kitchen = submit("kds", "ext-1");
  EXPECT_EQ(kitchen.value.json()["rejection"]["code"], "FORBIDDEN") << kitchen.value.text();
  const Answer main = submit("main", "ext-2");
  EXPECT_TRUE(main.ok) << main.value.text();
  EXPECT_EQ(submit("main", "ext-2").value.json()["duplicate"], true);
}

}  // namespace intake_commands_test
