// The credentials through the real dispatcher over a master on a temporary folder: who may set
// or clear one, what a page learns of one, and where it is kept.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "master_fixture.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "pin/pin.hpp"
#include "secret_store.hpp"
#include "staff/roster.hpp"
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

class Secrets : public app_test::BossAndWaiter {
 protected:
  bool is_set(const std::string& key) {
    const Answer a = ask("secret_is_set", {{"key", key}});
    EXPECT_TRUE(a.ok) << a.value.dump();
    return a.value.is_boolean() && a.value.get<bool>();
  }
  std::string code_of(const Answer& a) {
    return a.value.is_object() && a.value.contains("rejection") ? a.value["rejection"]["code"].get<std::string>()
                                                                : a.value.dump();
  }
};

TEST_F(Secrets, OnlyAHolderOfTheServicesPermissionSetsOneAndAPageLearnsOnlyWhetherItIsSet) {
  const char* keys[] = {"intake_device",       "b2b_credential",           "backup_passphrase",
                        "email_credential_smtp", "camera_credential_cam-1", "shelf_label_credential_esl-2",
                        "fiscal_operator_password"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    const std::string value = std::string("secret-of-") + key;
    state_->sign_ins.clear();
    EXPECT_EQ(code_of(ask("set_secret", {{"key", key}, {"value", value}})), "UNAUTHENTICATED");
    sign_in("wes", "2222");
    EXPECT_EQ(code_of(ask("set_secret", {{"key", key}, {"value", value}})), "FORBIDDEN");
    EXPECT_FALSE(is_set(key));
    sign_in("boss", "1111");
    // Another window's pages reach neither command.
    for (const char* window : {"kds", "display-order", "kiosk-preview"}) {
      EXPECT_FALSE(ask("set_secret", {{"key", key}, {"value", "x"}}, window).ok) << window;
      EXPECT_FALSE(ask("secret_is_set", {{"key", key}}, window).ok) << window;
    }
    const Answer set = ask("set_secret", {{"key", key}, {"value", value}});
    EXPECT_TRUE(set.ok) << set.value.dump();
    EXPECT_TRUE(is_set(key));
    EXPECT_NE(file_text(state_->secrets().file()).find(value), std::string::npos);
    EXPECT_EQ(state_->secrets().get(key).value(), Json(value));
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
  EXPECT_NE(big.value.dump().find("backup_passphrase"), std::string::npos) << "the refusal names the key";
  EXPECT_FALSE(is_set("backup_passphrase"));
  for (const char* key : {"user_preferences", "sync_base_url"}) {
    EXPECT_EQ(code_of(ask("set_secret", {{"key", key}, {"value", "x"}})), "INVARIANT") << key;
    EXPECT_FALSE(ask("secret_is_set", {{"key", key}}).ok) << key;
  }
  EXPECT_FALSE(std::filesystem::exists(state_->secrets().file()));
}

}  // namespace secrets_test
