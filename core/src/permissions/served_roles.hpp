#pragma once
// Role maps served by a back office: the role document built from a served list (marked
// managed, the venue's own document preserved under "permissions.preserved"), adoption of a
// served map as the venue's own, restoration of the preserved one, and the ownership summary.
// Each builder gives the settings to write; the engine writes them through its settings writer.
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>

#include "permissions/failure.hpp"
#include "records/codec.hpp"

namespace corvanto::permissions {

using SettingPairs = std::vector<std::pair<std::string, std::string>>;

struct ServedRole {
  std::string role;
  std::optional<std::string> label;
  std::optional<std::string> bundle;
  std::optional<std::vector<std::string>> permissions;
  bool operator==(const ServedRole&) const = default;
};

// Members of other names are ignored, none may be named twice; the array form takes exactly
// four values. Values are read as sent: trimming belongs to `served_document`.
constexpr auto describe(records::Tag<ServedRole>) {
  using namespace records;
  return record<ServedRole>("ServedRole", skip_unknown,
                            field("role", &ServedRole::role),
                            field("label", &ServedRole::label),
                            field("bundle", &ServedRole::bundle),
                            field("permissions", &ServedRole::permissions));
}

// A role active staff carry that the served map does not list: "role", "label", "count".
struct UnservedRole {
  std::string role;
  std::optional<std::string> label;
  int count = 0;
  bool operator==(const UnservedRole&) const = default;
};

// "notes", "unserved".
struct ServedOutcome {
  std::vector<std::string> notes;
  std::vector<UnservedRole> unserved;
};

// "managed", "lockedLabels", "preservedRoles".
struct RolesOwnership {
  bool managed = false;
  std::vector<std::string> locked_labels;
  std::optional<int> preserved_roles;
};

nlohmann::ordered_json to_json(const UnservedRole& r);
nlohmann::ordered_json to_json(const ServedOutcome& o);
nlohmann::ordered_json to_json(const RolesOwnership& o);

// The settings to write for a served map, or for its withdrawal when `served` is none; refuses
// a map with a blank or repeated role id or a repeated label.
std::expected<std::pair<SettingPairs, ServedOutcome>, Failure> served_document(
    SQLite::Database& conn, const std::optional<std::vector<ServedRole>>& served);

// The served map as the venue's own (possibly nothing to write).
std::expected<SettingPairs, DbError> adopted_document(SQLite::Database& conn);

// The preserved document put back, or none when nothing is preserved.
std::expected<std::optional<SettingPairs>, DbError> restored_document(SQLite::Database& conn);

std::expected<RolesOwnership, DbError> ownership(SQLite::Database& conn);

}  // namespace corvanto::permissions
