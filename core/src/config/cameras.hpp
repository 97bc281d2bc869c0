#pragma once
// The camera settings the back end itself acts on.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.hpp"

namespace corvanto::config {

// "cameras.restreamerUrl": the venue's own restreamer, trimmed of white space and trailing "/";
// nothing when none is saved (the camera host then runs its own beside the program).
Read<std::optional<std::string>> venue_restreamer(SQLite::Database& db);

// The addresses the provider `provider_id` of "cameras.providers" was saved with, the only places
// its stored credential may go: a console's `host` (reached over https), a single camera's
// "url" and "snapshotUrl". Empty when no provider has that id or the list is unreadable.
Read<std::vector<std::string>> camera_provider_addresses(SQLite::Database& db, std::string_view provider_id);

// Whether the provider `provider_id` was saved to accept its console's own (self-signed)
// certificate: its `insecureTls`, which the camera screens read as on unless saved off. No for a
// provider that is not saved.
Read<bool> camera_provider_accepts_own_certificate(SQLite::Database& db, std::string_view provider_id);

// Every provider of "cameras.providers" with an id, with its addresses and its certificate choice
// as the two readings above give them.
struct SavedCameraProvider {
  std::string id;
  std::vector<std::string> addresses;
  bool accepts_own_certificate = false;
};
Read<std::vector<SavedCameraProvider>> saved_camera_providers(SQLite::Database& db);

}  // namespace corvanto::config
