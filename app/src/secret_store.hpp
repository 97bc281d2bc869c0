#pragma once
// The credentials of the outside services this device talks to (the back office, the delivery
// bridge, the revenue service, mail, cameras, shelf labels) and the backup passphrase. The back
// end alone holds them, in "secrets.json" in the data folder (mode 0600); pages set or clear one
// through a command and may only ask whether it is set. The device's own token stays in its
// profile, which pages never read either.
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvanto::app {

// The fiscal register's operator password: only the frame that opens a receipt carries it, built
// by the back end (fiscal_port_open_receipt).
inline constexpr const char* kFiscalOperatorPassword = "fiscal_operator_password";

// The venue restreamer's login, split off its address when the address is saved: held as
// {login: "user:password", address: the saved address it belongs to}, and sent nowhere else.
inline constexpr const char* kRestreamerLogin = "restreamer_login";

// "sync_credential", "intake_device", "b2b_credential", "backup_passphrase",
// "fiscal_operator_password", "restreamer_login" and every key
// beginning "email_credential_", "camera_credential_" or "shelf_label_credential_".
bool is_credential_key(std::string_view key);

inline constexpr const char* kSecretsFile = "secrets.json";
// A shelf-label connection's password, followed by the connection id; held as {password, server,
// account}, the connection's server and account when it was set.
inline constexpr const char* kShelfLabelCredential = "shelf_label_credential_";

class SecretStore {
 public:
  explicit SecretStore(std::filesystem::path data_dir) : file_(data_dir / kSecretsFile) {}

  // None when the key is not set. A missing file holds nothing.
  std::expected<std::optional<nlohmann::json>, std::string> get(std::string_view key);
  // Sets the key, or clears it when the value is null; the file is replaced before this returns.
  std::expected<void, std::string> put(std::string_view key, nlohmann::json value);
  // Forgets every credential; the file is replaced by an empty object.
  std::expected<void, std::string> clear();

  const std::filesystem::path& file() const { return file_; }

 private:
  std::expected<nlohmann::json, std::string> read() const;

  std::filesystem::path file_;
  std::mutex mutex_;
};

}  // namespace corvanto::app
