// The device's key-value file as the front end and the back end share it, and the credentials,
// which only the back end holds.
#include <openssl/evp.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "images/images.hpp"
#include "preference_store.hpp"
#include "secret_store.hpp"
#include "shell_plugins.hpp"

namespace preference_store_test {

namespace app = corvanto::app;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// Reads the raw bytes, so a search sees exactly what is on disk. A file that can't be opened gives
// empty text, which Json::parse rejects by throwing.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

unsigned mode_of(const fs::path& path) {
  // Zeroed first, because a failed stat leaves nothing useful in it: a missing file then reports
  // mode 0 and fails a comparison with 0600.
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Only the permission bits stay. A regular file's st_mode of 0100600 comes back as 0600, with
  // the file type masked off.
  return st.st_mode & 0777;
}

// Every credential key and every family of them, each with a value that must never reach the
// page store.
struct Credential {
  // Either a fixed key or a family's prefix with an id after it, such as "camera_credential_" and
  // "cam-1".
  const char* key;
  const char* value;
};
constexpr Credential kCredentials[] = {
    {"sync_credential", "tok-sync-4471"},
    {"intake_device", "{\"deviceId\":\"d\",\"deviceSecret\":\"bridge-secret-58\"}"},
    {"b2b_credential", "revenue-pass-31"},
    {"backup_passphrase", "correct horse battery"},
    {"email_credential_smtp", "smtp-pass-93"},
    {"camera_credential_cam-1", "camera-pass-12"},
    {"shelf_label_credential_esl-2", "label-pass-77"},
};

// Tries each credential by every route in turn: set directly on the store, set by a page, then
// kept in the secret store and asked for by a page. The file on disk is searched last, after all
// the attempts.
TEST(PreferenceStore, NeverHoldsACredentialAndNeverHandsOneToAPage) {
  app_test::ScratchDir dir;
  app::PreferenceStores stores(dir.path());
  auto* store = stores.open("pos-storage.json").value();
  for (const Credential& c : kCredentials) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(app::is_credential_key(c.key));
    const auto set = store->set(c.key, c.value);
    // Must stop the test here, since error() may only be read from a result that failed.
    ASSERT_FALSE(set);
    EXPECT_NE(set.error().find(c.key), std::string::npos) << "the refusal names the key";
    EXPECT_EQ(set.error().find(c.value), std::string::npos) << "and never the value";
    for (const char* window : {"main", "kds", "display-order"}) {
      auto put = app_test::plugin_call(stores, nullptr, "plugin:store|set",
                                       {{"path", "pos-storage.json"}, {"key", c.key}, {"value", c.value}}, window);
      // Two levels: the outer result says the plug-in call was answered at all, and ok inside it
      // says whether the request was granted.
      ASSERT_TRUE(put);
      EXPECT_FALSE(put->ok) << window;
    }
    // Even one the back end holds is not answered to a page.
    ASSERT_TRUE(stores.secrets().put(c.key, c.value));
    for (const char* window : {"main", "kds", "display-order"}) {
      auto got = app_test::plugin_call(stores, nullptr, "plugin:store|get",
                                       {{"path", "pos-storage.json"}, {"key", c.key}}, window);
      ASSERT_TRUE(got);
      EXPECT_FALSE(got->ok) << window;
      // A refusal carries a value too, its error, so that text is searched for the secret as well.
      EXPECT_EQ(got->value.text().find(c.value), std::string::npos) << window;
    }
  }
  // An ordinary key goes through, which shows the refusals above depend on the key, and gives the
  // save something to write before the file is searched.
  ASSERT_TRUE(store->set("user_preferences", Json{{"language", "en"}}));
  ASSERT_TRUE(store->save());
  const std::string text = file_text(dir.path() / "pos-storage.json");
  for (const Credential& c : kCredentials) {
    EXPECT_EQ(text.find(c.key), std::string::npos) << c.key;
    EXPECT_EQ(text.find(c.value), std::string::npos) << c.key;
  }
  EXPECT_EQ(mode_of(dir.path() / "pos-storage.json"), 0600u);
  EXPECT_EQ(mode_of(dir.path() / "secrets.json"), 0600u);
  // Keys merely named like a family's are the page's own.
  for (const char* key : {"sync_base_url", "email_test_result", "b2b_test_result", "backup_passphrase_hint",
                          "camera_credential", "shelf_label_loop"})
    EXPECT_FALSE(app::is_credential_key(key)) << key;
}

// What earlier builds sealed into the page store: {"$sealed": base64(nonce | text | tag)}.
Json sealed(const std::array<unsigned char, 32>& key, const Json& value) {
  // Sealed as JSON text, not as the bare string, so objects and strings open the same way:
  // tok-sync-4471 is 13 characters but 15 bytes here, with its quotes.
  const std::string text = value.dump();
  std::array<unsigned char, 12> nonce{7, 7, 7};
  // ChaCha20-Poly1305 does not pad, so the sealed text is as long as the plain one, and the tag
  // has its own buffer.
  std::vector<unsigned char> out(text.size());
  std::array<unsigned char, 16> tag{};
  int n = 0, tail = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, key.data(), nonce.data());
  EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  // Adds no bytes with this cipher, but it completes the tag, which can be fetched only
  // afterwards.
  EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag.data());
  EVP_CIPHER_CTX_free(ctx);
  // The nonce leads and the tag ends the bytes, so both can be cut off by length: the 15-byte text
  // above makes 12 + 15 + 16 = 43 bytes.
  std::vector<std::uint8_t> bytes(nonce.begin(), nonce.end());
  bytes.insert(bytes.end(), out.begin(), out.end());
  bytes.insert(bytes.end(), tag.begin(), tag.end());
  return Json{{"$sealed", corvanto::images::to_base64(bytes)}};
}

TEST(PreferenceStore, MovesTheCredentialsOfAnOlderFileOutOnFirstRead) {
  app_test::ScratchDir dir;
  std::array<unsigned char, 32> key{};
  key.fill(42);
  // The temporary stream closes at the end of the statement, so all 32 bytes of the key are on
  // disk before any store opens.
  std::ofstream(dir.path() / "store.key", std::ios::binary).write(reinterpret_cast<const char*>(key.data()), 32);
  const Json bridge{{"deviceId", "d-1"}, {"deviceSecret", "bridge-secret-58"}};
  // Mixes sealed and plain values with one key that is no credential, so a single pass has to
  // handle all three and leave the last where it is.
  const Json before{{"sync_credential", sealed(key, "tok-sync-4471")},
                    {"intake_device", sealed(key, bridge)},
                    {"email_credential_smtp", "smtp-pass-93"},  // written before sealing
                    {"backup_passphrase", "old-passphrase"},
                    {"login_last_staff_id", "s-1"}};
  std::ofstream(dir.path() / "pos-storage.json") << before.dump(2);
  {
    // The back end already holds a newer passphrase: the store's older one does not replace it.
    app::SecretStore held(dir.path());
    ASSERT_TRUE(held.put("backup_passphrase", "new-passphrase"));
  }

  app::PreferenceStores stores(dir.path());
  auto* store = stores.open("pos-storage.json").value();
  EXPECT_EQ(store->get("login_last_staff_id").value(), Json("s-1"));
  // value() unwraps the read itself and throws if it failed; what is checked is the optional
  // inside, empty for a key that is gone.
  EXPECT_FALSE(store->get("sync_credential").value());

  const std::string text = file_text(dir.path() / "pos-storage.json");
  // The test never calls save(), so the move has to rewrite the file itself; otherwise the old
  // credentials would still be on disk.
  EXPECT_EQ(Json::parse(text), (Json{{"login_last_staff_id", "s-1"}})) << "the file no longer holds them";
  EXPECT_FALSE(fs::exists(dir.path() / "store.key")) << "nothing is left to open with it";
  // Another instance, made after the move, so the values are not read through the object that
  // moved them.
  app::SecretStore secrets(dir.path());
  EXPECT_EQ(secrets.get("sync_credential").value(), Json("tok-sync-4471"));
  EXPECT_EQ(secrets.get("intake_device").value(), bridge);
  EXPECT_EQ(secrets.get("email_credential_smtp").value(), Json("smtp-pass-93"));
  EXPECT_EQ(secrets.get("backup_passphrase").value(), Json("new-passphrase"));
  EXPECT_EQ(mode_of(secrets.file()), 0600u);

  // Clearing one takes it out of the file.
  ASSERT_TRUE(secrets.put("email_credential_smtp", nullptr));
  // Null means removal: the key then reads as absent, not as a stored null.
  EXPECT_FALSE(secrets.get("email_credential_smtp").value());
  EXPECT_EQ(file_text(secrets.file()).find("smtp-pass-93"), std::string::npos);
}

TEST(PreferenceStore, OpensOnlyItsOwnFile) {
  app_test::ScratchDir dir;
  std::ofstream(dir.path() / "device.json") << R"({"role":"kds","deviceToken":"tok-device-9"})";
  app::PreferenceStores stores(dir.path());
  ASSERT_TRUE(stores.open("pos-storage.json"));
  // The name has to match exactly: "./pos-storage.json" leads to the permitted file and is still
  // refused, and so is device.json, which exists.
  for (const char* name : {"device.json", "secrets.json", "store.key", "corvanto.db", "other.json",
                           "../elsewhere.json", "", "./pos-storage.json"}) {
    EXPECT_FALSE(stores.open(name)) << name;
    auto got = app_test::plugin_call(stores, nullptr, "plugin:store|get", {{"path", name}, {"key", "deviceToken"}});
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->ok) << name;
    auto saved = app_test::plugin_call(stores, nullptr, "plugin:store|save", {{"path", name}});
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->ok) << name;
  }
  // Unchanged byte for byte, so the refused saves did not rewrite it either.
  EXPECT_EQ(file_text(dir.path() / "device.json"), R"({"role":"kds","deviceToken":"tok-device-9"})");
}

TEST(PreferenceStore, ALesserWindowReadsOnlyWhatItPaintsAndSetsItselfWith) {
  app_test::ScratchDir dir;
  app::PreferenceStores stores(dir.path());
  auto* store = stores.open("pos-storage.json").value();
  const Json values{{"boot_paint", {{"mode", "dark"}}},       {"user_preferences", {{"language", "de"}}},
                    {"display_config", {{"kind", "order"}}},  {"screen_scale", {{"pxPerMm", 4}}},
                    {"active_staff_id", "s-1"},               {"login_last_staff_id", "s-1"},
                    {"sync_base_url", "https://bo.example"},  {"first_run_dismissal", {{"reason", "answered"}}}};
  for (const auto& [key, value] : values.items()) ASSERT_TRUE(store->set(key, value));
  const auto read = [&](const std::string& key, const std::string& window) {
    return app_test::plugin_call(stores, nullptr, "plugin:store|get", {{"path", "pos-storage.json"}, {"key", key}},
                                 window)
        .value();
  };
  // Checks every key against every window. Of the 8 keys, 4 are open to the 4 known lesser
  // windows, so 16 of the 48 lesser reads succeed, while main reads all 8.
  for (const auto& [key, value] : values.items()) {
    EXPECT_EQ(read(key, "main").value, value) << key;
    const bool lesser = key == "boot_paint" || key == "user_preferences" || key == "display_config" ||
                        key == "screen_scale";
    for (const char* window : {"kds", "display-order", "display-pickup", "kiosk-preview", "kds-2", "stranger"}) {
      // "kds-2" begins like a known window but gets nothing, so labels can't be matched by prefix.
      const bool known = std::string_view(window) != "kds-2" && std::string_view(window) != "stranger";
      const auto answer = read(key, window);
      EXPECT_EQ(answer.ok, lesser && known) << key << " in " << window;
      if (!answer.ok) {
        EXPECT_FALSE(answer.value == value) << key << " in " << window;
      }
    }
  }
}

TEST(PreferenceStore, RemovesMissingKeysQuietlyAndEmptiesOnReset) {
  app_test::ScratchDir dir;
  app::PreferenceStores stores(dir.path());
  auto store = stores.open("pos-storage.json").value();
  EXPECT_FALSE(store->get("x").value()) << "a missing file reads as an empty object";
  // Removing a missing key succeeds and answers false; it is not an error.
  EXPECT_EQ(store->remove("x").value(), false);
  ASSERT_TRUE(store->save());
  ASSERT_TRUE(store->set("active_staff_id", "s-1"));
  ASSERT_TRUE(store->clear());
  EXPECT_EQ(Json::parse(file_text(dir.path() / "pos-storage.json")), Json::object());
  // Compares pointers, not contents: whoever opens the file works on the same values in memory.
  EXPECT_EQ(*stores.open("pos-storage.json"), store) << "one instance for the file";
}

TEST(PreferenceStore, AnswersTheStorePluginCalls) {
  app_test::ScratchDir dir;
  app::PreferenceStores stores(dir.path());
  // A call without an answer is recorded as a failure and replaced by a default Answer, so the
  // remaining steps still run.
  auto call = [&](std::string name, Json payload) {
    auto answer = app_test::plugin_call(stores, nullptr, std::move(name), std::move(payload));
    EXPECT_TRUE(answer);
    return answer.value_or(app::Answer{});
  };
  const Json at{{"path", "pos-storage.json"}};
  EXPECT_EQ(call("plugin:store|get", Json{{"path", "pos-storage.json"}, {"key", "k"}}).value, Json(nullptr));
  EXPECT_TRUE(call("plugin:store|set", Json{{"path", "pos-storage.json"}, {"key", "k"}, {"value", false}}).ok);
  // A stored false has to come back as false, distinct from the null that a missing key gives
  // above.
  EXPECT_EQ(call("plugin:store|get", Json{{"path", "pos-storage.json"}, {"key", "k"}}).value, Json(false));
  EXPECT_TRUE(call("plugin:store|save", at).ok);
  EXPECT_EQ(call("plugin:store|delete", Json{{"path", "pos-storage.json"}, {"key", "k"}}).value, Json(true));
  EXPECT_FALSE(call("plugin:store|get", Json{{"key", "k"}}).ok);
  // Still holds k, because the delete came after the last save: a removal stays in memory until
  // the next one.
  EXPECT_EQ(Json::parse(file_text(dir.path() / "pos-storage.json")), (Json{{"k", false}}));
}

}  // namespace preference_store_test
