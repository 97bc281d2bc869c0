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
#include "records/codec.hpp"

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

// Members of other names are ignored; a member named twice makes the grant unreadable.
constexpr auto describe(records::Tag<RoleGrantObject>) {
  using namespace records;
  return record<RoleGrantObject>("RoleGrantObject", skip_unknown,
                                 field("bundle", &RoleGrantObject::bundle).defaulted(),
                                 field("grants", &RoleGrantObject::grants).defaulted(),
                                 field("label", &RoleGrantObject::label).defaulted());
}

}  // namespace corvanto::permissions

// A grant is tried as a bundle name first, then as the object form; anything else (null, a
// number, a boolean, an array, or an object that does not read) matches neither.
template <>
struct corvanto::records::Codec<corvanto::permissions::RoleGrant> {
  using Grant = corvanto::permissions::RoleGrant;
  using Object = corvanto::permissions::RoleGrantObject;
  static constexpr std::string_view kNeither = "the value matches neither form of RoleGrant";

  static Status from_value(Json& value, Grant& out) {
    if (auto* name = value.get_ptr<Json::string_t*>()) {
      out = std::move(*name);
      return {};
    }
    if (value.is_object()) {
      Object object;
      if (Codec<Object>::from_value(value, object)) {
        out = std::move(object);
        return {};
      }
    }
    return ReadError{std::string(kNeither)};
  }
  static Status from_text(TextReader& reader, Grant& out) {
    const int c = reader.peek();
    if (c == '"') {
      std::string name;
      reader.bump();
      CORVANTO_RECORDS_TRY(reader.string(name));
      out = std::move(name);
      return {};
    }
    if (c == '{') {
      Object object;
      if (!Codec<Object>::from_text(reader, object)) return reader.error_here(std::string(kNeither));
      out = std::move(object);
      return {};
    }
    // The value itself must still be well-formed JSON; only then is its form the complaint.
    CORVANTO_RECORDS_TRY(reader.skip());
    return reader.error_here(std::string(kNeither));
  }
  static void to_value(const Grant& grant, Json& out) {
    if (const auto* name = std::get_if<std::string>(&grant))
      out = *name;
    else
      Codec<Object>::to_value(std::get<Object>(grant), out);
  }
  static void to_text(const Grant& grant, std::string& out) {
    if (const auto* name = std::get_if<std::string>(&grant))
      append_string(out, *name);
    else
      Codec<Object>::to_text(std::get<Object>(grant), out);
  }
};

namespace corvanto::permissions {

// The four members by name (others ignored, the four never twice), or the same four as an
// array whose missing trailing values take their defaults. Written only by `document`.
constexpr auto describe(records::Tag<PermissionsDoc>) {
  using namespace records;
  return record<PermissionsDoc>("PermissionsDoc", skip_unknown,
                                field("default", &PermissionsDoc::default_bundle).defaulted(),
                                field("roles", &PermissionsDoc::roles).defaulted(),
                                field("managed", &PermissionsDoc::managed).defaulted(),
                                field("lockedLabels", &PermissionsDoc::locked_labels).defaulted());
}

// Reads a stored document; the error text says why it is unreadable (with the path of the
// member and the position in the text).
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

// "bundle" and "label" may be absent; "grants" are typed permissions, so a name outside the
// vocabulary (legacy names included) fails the read. The array form takes exactly four values.
constexpr auto describe(records::Tag<RoleGrants>) {
  using namespace records;
  return record<RoleGrants>("RoleGrants", skip_unknown,
                            field("role", &RoleGrants::role),
                            field("bundle", &RoleGrants::bundle),
                            field("grants", &RoleGrants::grants),
                            field("label", &RoleGrants::label));
}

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
