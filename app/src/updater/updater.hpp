#pragma once
// The program's own updates: the check asks the update feed for a newer signed release and keeps
// it in the one pending slot; the install downloads that release, checks its signature and signed
// version, and puts it in place of the application image this copy runs from. Nothing of it is
// written down; a restart forgets the pending release.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "outbound/rows.hpp"
#include "records/codec.hpp"

namespace corvanto::app::updater {

inline constexpr std::string_view kProgressEvent = "corvanto://update-progress";
// A package above this is refused before it can fill a till's memory.
inline constexpr std::uint64_t kMaxPackageBytes = outbound::rows::kUpdateDownload.largest;

// What the updater knows of this build: its feed addresses in order, the Base64 text of the
// release public key, this program's version, the package kind fixed at packaging ("appimage"
// or "unknown") and, for an application image, the image file this copy was started from.
struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string version;
  std::string package_kind = "unknown";
  std::optional<std::filesystem::path> image;
  // Where the old image waits while the new one is written; beside the image when none.
  std::optional<std::filesystem::path> temp_parent;
};

// This build's configuration: the built-in feed and key, and the image the AppImage runtime
// names in APPIMAGE when the build is an application image.
UpdaterConfig built_in();

// The first configured address when there is one and it is not empty; else "".
std::string baked_endpoint(const UpdaterConfig& config);

struct PendingUpdate {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> date;  // RFC 3339 as the feed wrote it, offset kept
  std::string url;
  std::string signature;
  std::string current_version;
  bool operator==(const PendingUpdate&) const = default;
};

// The one link between a check and an install.
struct UpdaterState {
  std::mutex mutex;
  std::optional<PendingUpdate> slot;
  // An install in progress; a second waits for nothing and is refused.
  std::atomic<bool> installing{false};

  std::optional<PendingUpdate> pending() {
    std::lock_guard lock(mutex);
    return slot;
  }
};

struct UpdateCheck {
  std::string current_version;
  std::optional<std::string> available;
  std::optional<std::string> notes;
  std::optional<std::string> published_at;
  std::string endpoint;
  bool operator==(const UpdateCheck&) const = default;
};

constexpr auto describe(records::Tag<UpdateCheck>) {
  using namespace records;
  using U = UpdateCheck;
  return record<U>("UpdateCheck", skip_unknown, field("currentVersion", &U::current_version),
                   field("available", &U::available), field("notes", &U::notes),
                   field("publishedAt", &U::published_at), field("endpoint", &U::endpoint));
}

// The check with an optional address of the caller's (blank counts as none); the error is the
// whole failure message.
std::expected<UpdateCheck, std::string> update_check(const UpdaterConfig& config, UpdaterState& state,
                                                     const std::optional<std::string>& endpoint);

// One "corvanto://update-progress" payload at a time, in the order of the pieces.
using ProgressSink = std::function<void(const nlohmann::json&)>;

// Downloads, verifies and installs the pending release; the error is the whole failure message.
std::expected<void, std::string> update_install(const UpdaterConfig& config, UpdaterState& state,
                                                const ProgressSink& progress);

}  // namespace corvanto::app::updater
