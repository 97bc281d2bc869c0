// The device's key-value file as the front end and the back end share it.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "preference_store.hpp"
#include "shell_plugins.hpp"

namespace preference_store_test {

namespace app = corvanto::app;
using Json = nlohmann::json;

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PreferenceStore, KeepsCredentialsSealedOnDiskAndPlainForCallers) {
  app_test::ScratchDir dir;
  const auto file = dir.path() / "pos-storage.json";
  {
    std::ofstream(file) << R"({"b2b_credential": "written-before-sealing", "login_last_staff_id": "s-1"})";
  }
  app::PreferenceStores stores(dir.path());
  auto store = stores.open("pos-storage.json");
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(*stores.open("pos-storage.json"), *store) << "one instance per file";

  // A plain value found under a credential key reads as it is, and is sealed at the next write.
  EXPECT_EQ((*store)->get("b2b_credential").value(), Json("written-before-sealing"));
  const Json secret{{"token", "tok-4471-secret"}, {"user", "u"}};
  ASSERT_TRUE((*store)->set("sync_credential", secret));
  ASSERT_TRUE((*store)->set("email_credential_smtp", "smtp-pass-93"));
  ASSERT_TRUE((*store)->set("backup_passphrase", ""));
  ASSERT_TRUE((*store)->set("user_preferences", Json{{"language", "en"}}));
  ASSERT_TRUE((*store)->save());

  const std::string text = file_text(file);
  for (const char* plain : {"tok-4471-secret", "smtp-pass-93", "written-before-sealing"})
    EXPECT_EQ(text.find(plain), std::string::npos) << plain;
  EXPECT_NE(text.find("\n  \"sync_credential\""), std::string::npos) << "the key stays visible, indented by two";
  EXPECT_NE(text.find("\"language\": \"en\""), std::string::npos) << "other values stay readable";

  // A fresh process reads the values back as they were set.
  app::PreferenceStores reopened(dir.path());
  auto again = reopened.open("pos-storage.json").value();
  EXPECT_EQ(again->get("sync_credential").value(), secret);
  EXPECT_EQ(again->get("email_credential_smtp").value(), Json("smtp-pass-93"));
  EXPECT_EQ(again->get("backup_passphrase").value(), Json(""));
  EXPECT_EQ(again->get("b2b_credential").value(), Json("written-before-sealing"));
  EXPECT_FALSE(again->get("missing").value());
}

TEST(PreferenceStore, RemovesMissingKeysQuietlyAndEmptiesOnReset) {
  app_test::ScratchDir dir;
  app::PreferenceStores stores(dir.path());
  auto store = stores.open("pos-storage.json").value();
  EXPECT_FALSE(store->get("x").value()) << "a missing file reads as an empty object";
  EXPECT_EQ(store->remove("x").value(), false);
  ASSERT_TRUE(store->save());
  ASSERT_TRUE(store->set("active_staff_id", "s-1"));
  ASSERT_TRUE(store->clear());
  EXPECT_EQ(Json::parse(file_text(dir.path() / "pos-storage.json")), Json::object());
  EXPECT_FALSE(stores.open("../elsewhere.json"));
  EXPECT_FALSE(stores.open(""));
}

TEST(PreferenceStore, AnswersTheStorePluginCalls) {
  app_test::ScratchDir dir;
  app::PreferenceStores stores(dir.path());
  auto call = [&](std::string name, Json payload) {
    auto answer = app_test::plugin_call(stores, nullptr, std::move(name), std::move(payload));
    EXPECT_TRUE(answer);
    return answer.value_or(app::Answer{});
  };
  const Json at{{"path", "pos-storage.json"}};
  EXPECT_EQ(call("plugin:store|get", Json{{"path", "pos-storage.json"}, {"key", "k"}}).value, Json(nullptr));
  EXPECT_TRUE(call("plugin:store|set", Json{{"path", "pos-storage.json"}, {"key", "k"}, {"value", false}}).ok);
  EXPECT_EQ(call("plugin:store|get", Json{{"path", "pos-storage.json"}, {"key", "k"}}).value, Json(false));
  EXPECT_TRUE(call("plugin:store|save", at).ok);
  EXPECT_EQ(call("plugin:store|delete", Json{{"path", "pos-storage.json"}, {"key", "k"}}).value, Json(true));
  EXPECT_FALSE(call("plugin:store|get", Json{{"key", "k"}}).ok);
  EXPECT_EQ(Json::parse(file_text(dir.path() / "pos-storage.json")), (Json{{"k", false}}));
}

}  // namespace preference_store_test
