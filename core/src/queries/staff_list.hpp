#pragma once
// The roster as the settings screens list it, and whether a person's stored PIN is still in the
// older form that the next successful check replaces.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"

namespace corvanto::queries {

struct StaffView {
  std::string id;
  std::string name;
  std::string role;
  bool active = true;
  bool has_pin = false;
  std::string source;
  std::optional<std::string> avatar_url;
  // The creation time of the latest event this person acted in.
  std::optional<std::string> last_active_at;
  bool operator==(const StaffView&) const = default;
};

constexpr auto describe(records::Tag<StaffView>) {
  using namespace records;
  using S = StaffView;
  return record<S>("StaffView", skip_unknown, field("id", &S::id), field("name", &S::name),
                   field("role", &S::role), field("active", &S::active),
                   field("hasPin", &S::has_pin), field("source", &S::source),
                   field("avatarUrl", &S::avatar_url).defaulted(),
                   field("lastActiveAt", &S::last_active_at).defaulted());
}

// Every member, active or not, ordered by name in byte order. The PIN record is never read out.
db::Result<std::vector<StaffView>> staff_list(SQLite::Database& conn);

// Whether the person's stored PIN is something other than a stretched record (whatever their
// active flag); no for an unknown id or no PIN.
db::Result<bool> pin_needs_upgrade(SQLite::Database& conn, std::string_view staff_id);

// Whether the proof matches the stored PIN of the active person with this id; no for an unknown
// or inactive id or no PIN. Counts nothing: the caller records the attempt.
db::Result<bool> verify_pin(SQLite::Database& conn, std::string_view staff_id, std::string_view proof);

}  // namespace corvanto::queries
