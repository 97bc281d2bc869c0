#pragma once
// The venue's role document (setting "permissions"): a default bundle for unlisted role ids and,
// per listed role id, a bundle or a list of permission names, optionally with a label. Also the
// form in which the roles editor exchanges one role (`RoleGrants`).
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "permissions/permission.hpp"

namespace corvanto::permissions {

struct RoleGrantObject {
  std::optional<std::string> bundle;  // when present the grant is this bundle; grants are ignored
  std::vector<std::string> grants;    // names kept as text: resolved (legacy names too) when used
  std::optional<std::string> label;
  bool operator==(const RoleGrantObject&) const = default;
};

// A bundle name, or the object form.
using RoleGrant = std::variant<std::string, RoleGrantObject>;

struct PermissionsDoc {
  std::optional<std::string> default_bundle;  // absent or null reads as "standard"
  std::map<std::string, RoleGrant> roles;     // role id → grant; ids compared byte for byte
  bool managed = false;
  std::vector<std::string> locked_labels;
  bool operator==(const PermissionsDoc&) const = default;
};

// Reads a stored document; the error text says why it is unreadable. Kept behind this one
// function so that the shared record codec can take it over in one place.
std::expected<PermissionsDoc, std::string> parse_permissions_doc(std::string_view text);

// The set a grant gives, before implied reads; unknown bundles fall back to "standard" and
// unknown permission names are skipped, each with a warning naming the role.
PermissionSet resolve(const RoleGrant& grant, std::string_view role_id);

// One role as the roles editor reads and saves it; written "role", "bundle", "grants", "label".
struct RoleGrants {
  std::string role;
  std::optional<std::string> bundle;
  std::vector<Permission> grants;
  std::optional<std::string> label;
  bool operator==(const RoleGrants&) const = default;
};
nlohmann::ordered_json to_json(const RoleGrants& r);

// The document text for the editor's roles and a default bundle name: compact JSON, member
// names in ascending byte order at every level, "v" 1.
std::string document(const std::vector<RoleGrants>& roles, std::string_view default_bundle);

// The object {"grants", "label"} of one role served by the back office; names it cannot read
// are skipped and noted in `notes`.
nlohmann::json grants_value(std::string_view role_id, const std::vector<std::string>& names,
                            const std::optional<std::string>& label,
                            std::vector<std::string>& notes);

// Compact JSON with sorted member names, as every stored role document is written.
std::string compact(const nlohmann::json& value);

}  // namespace corvanto::permissions
