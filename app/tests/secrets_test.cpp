// The credentials through the real dispatcher over a master on a temporary folder: who may set
// or clear one, what a page learns of one, and where it is kept.
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "master_fixture.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "pin/pin.hpp"
#include "secret_store.hpp"
#include "engine/staff/staff.hpp"
#include "util/digest.hpp"

namespace secrets_test {

namespace app = corvanto::app;
using app::Answer;
using app::Json;

std::string proof(std::string_view typed) { return corvanto::util::sha256_hex(typed); }

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each credential and the permission over the service it opens, the one that lets a person set it.
struct Credential {
  const char* key;
  const char* permission;
};
constexpr Credential kCredentials[] = {
    {"intake_device", "intake.write"},          {"b2b_credential", "fiscal.write"},
    {"fiscal_operator_password", "fiscal.write"}, {"backup_passphrase", "data.reset"},
    {"email_credential_smtp", "venue.write"},     {"camera_credential_cam-1", "cameras.write"},
    {"shelf_label_credential_esl-2", "hardware.write"},
};

// "boss" holds everything and "wes" only takes orders (nobody holding nothing may sign in); for
// each credential's permission p, "only:p" holds p alone and "but:p" every permission but p.
// Everyone but the boss has the PIN "4444".
std::string role_map() {
  Json roles = {{"boss", "full"}, {"waiter", {{"grants", Json::array({"order.write"})}}}};
  for (const Credential& c : kCredentials) {
    Json others = Json::array();
    for (std::string_view id : corvanto::kPermissionIds)
      if (id != c.permission) others.push_back(id);
    roles[std::string("only:") + c.permission] = {{"grants", Json::array({c.permission})}};
    roles[std::string("but:") + c.permission] = {{"grants", std::move(others)}};
  }
  return Json{{"roles", std::move(roles)}}.dump();
}

class Secrets : public app_test::MasterWithStaff {
 protected:
  Secrets() : MasterWithStaff(role_map(), {{"boss", "boss", "boss", "1111"}, {"wes", "wes", "waiter", "4444"}}) {
    std::set<std::string> holders;
    for (const Credential& c : kCredentials) {
      holders.insert(std::string("only:") + c.permission);
      holders.insert(std::string("but:") + c.permission);
    }
    for (const std::string& id : holders) add_member({id.c_str(), id.c_str(), id.c_str(), "4444"});
    // A shelf-label password is set for a connection that exists.
    engine().with_conn([](SQLite::Database& conn) {
      conn.exec(R"(INSERT INTO venue_config (key, value) VALUES ('shelfLabels.connections',)"
                R"( '[{"id":"esl-2","type":"zkong-cloud","name":"Floor","settings":{"server":"https://c.example","account":"a"}}]'))");
    });
  }
  bool is_set(const std::string& key) {
    const Answer a = ask("secret_is_set", {{"key", key}});
    EXPECT_TRUE(a.ok) << a.value.text();
    return a.value.json().is_boolean() && a.value.json().get<bool>();
  }
  std::string code_of(const Answer& a) {
    return a.value.json().is_object() && a.value.json().contains("rejection") ? a.value.json()["rejection"]["code"].get<std::string>()
                                                                : a.value.text();
  }
  // `who` alone signed in on the main window; nobody for "".
  void as(const std::string& who) {
    state_->sign_ins.clear();
    if (!who.empty()) sign_in(who, who == "boss" ? "1111" : "4444");
  }
};

// Every credential against its own permission alone, every other permission, only taking orders,
// and nobody signed in.
TEST_F(Secrets, OnlyAHolderOfTheServicesPermissionSetsOneAndAPageLearnsOnlyWhetherItIsSet) {
  for (const Credential& c : kCredentials) {
    const std::string key = c.key;
    const std::string value = "secret-of-" + key;
    struct Refused {
      std::string id;
      const char* refusal;
    };
    const Refused refused[] = {
        {"", "UNAUTHENTICATED"}, {"wes", "FORBIDDEN"}, {std::string("but:") + c.permission, "FORBIDDEN"}};
    for (const Refused& who : refused) {
      SCOPED_TRACE(key + " as " + (who.id.empty() ? "nobody" : who.id));
      as(who.id);
      const Answer a = ask("set_secret", {{"key", key}, {"value", value}});
      EXPECT_EQ(code_of(a), who.refusal);
      if (std::string_view(who.refusal) == "FORBIDDEN") {
        EXPECT_EQ(a.value.json()["rejection"]["permission"], c.permission);
      }
      EXPECT_FALSE(is_set(key));
    }
    SCOPED_TRACE(key + " as only:" + c.permission);
    as(std::string("only:") + c.permission);
    // Another window's pages reach neither command.
    for (const char* window : {"kds", "display-order", "kiosk-preview"}) {
      EXPECT_FALSE(ask("set_secret", {{"key", key}, {"value", "x"}}, window).ok) << window;
      EXPECT_FALSE(ask("secret_is_set", {{"key", key}}, window).ok) << window;
    }
    const Answer set = ask("set_secret", {{"key", key}, {"value", value}});
    EXPECT_TRUE(set.ok) << set.value.text();
    EXPECT_TRUE(is_set(key));
    EXPECT_NE(file_text(state_->secrets().file()).find(value), std::string::npos);
    // A shelf-label password is kept with the server and account it was set for.
    const Json held = state_->secrets().get(key).value().value_or(Json());
    EXPECT_EQ(held.is_object() ? held.value("password", Json()) : held, Json(value));
    // Neither may the holder of every other permission clear it.
    as(std::string("but:") + c.permission);
    EXPECT_EQ(code_of(ask("set_secret", {{"key", key}, {"value", nullptr}})), "FORBIDDEN");
    EXPECT_TRUE(is_set(key));
    as(std::string("only:") + c.permission);
    EXPECT_TRUE(ask("set_secret", {{"key", key}, {"value", nullptr}}).ok);
    EXPECT_FALSE(is_set(key));
  }
  EXPECT_EQ(file_text(state_->secrets().file()), "{}\n");
  struct stat st {};
  ::stat(state_->secrets().file().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Secrets, TheBackOfficeLinkAnOversizedValueAndOtherKeysAreRefused) {
  sign_in("boss", "1111");
  const Answer sync = ask("set_secret", {{"key", "sync_credential"}, {"value", "forged"}});
  EXPECT_EQ(code_of(sync), "FORBIDDEN");
  EXPECT_FALSE(is_set("sync_credential"));
  const Answer big = ask("set_secret", {{"key", "backup_passphrase"}, {"value", std::string(64 * 1024 + 1, 'p')}});
  EXPECT_EQ(code_of(big), "INVARIANT");
  EXPECT_NE(big.value.text().find("backup_passphrase"), std::string::npos) << "the refusal names the key";
  EXPECT_FALSE(is_set("backup_passphrase"));
  for (const char* key : {"user_preferences", "sync_base_url"}) {
    EXPECT_EQ(code_of(ask("set_secret", {{"key", key}, {"value", "x"}})), "INVARIANT") << key;
    EXPECT_FALSE(ask("secret_is_set", {{"key", key}}).ok) << key;
  }
  EXPECT_FALSE(std::filesystem::exists(state_->secrets().file()));
}

}  // namespace secrets_test
