/*
 * Reads role document text into grants, works out the permissions a grant gives, and writes roles
 * back as document text. Reading is strict about form but lenient about names: a malformed
 * document fails as a whole in `parse_permissions_doc`, while an unknown bundle or permission name
 * only shows up later, as a warning from `resolve`. The writers build json values, and `compact`
 * turns them into the one text form that is stored.
 */
#include "permissions/role_document.hpp"

#include <fmt/format.h>

#include "permissions/text.hpp"
#include "util/log.hpp"

namespace corvanto::permissions {
namespace {

using json = nlohmann::json;

auto role_document_log() { return util::logger("corvanto_pos_core::permissions"); }

}  // namespace

std::expected<PermissionsDoc, std::string> parse_permissions_doc(std::string_view text) {
  auto doc = records::read_text<PermissionsDoc>(text);
  if (!doc) return std::unexpected(doc.error().with_path());
  return std::move(*doc);
}

// A bundle settles the grant by itself: an object naming an unknown bundle gets the standard set
// even when it also lists grants.
PermissionSet resolve(const RoleGrant& grant, std::string_view role_id) {
  auto of_bundle = [&](const std::string& name) {
    if (auto set = bundle(name)) return *set;
    role_document_log()->warn("permissions: role {} names unknown bundle {}; falling back to {}",
                              util::log_safe(role_id), util::log_safe(name), "standard");
    return standard_set();
  };
  if (const auto* name = std::get_if<std::string>(&grant)) return of_bundle(*name);
  const auto& object = std::get<RoleGrantObject>(grant);
  if (object.bundle) return of_bundle(*object.bundle);
  PermissionSet set;
  for (const std::string& name : object.grants) {
    if (auto expanded = expand_permission(name)) {
      for (Permission p : *expanded) set.insert(p);
    } else {
      role_document_log()->warn("permissions: role {} grants unknown permission {}; ignored",
                                role_id, name);
    }
  }
  return set;
}

nlohmann::ordered_json to_json(const RoleGrants& r) {
  nlohmann::ordered_json j;
  j["role"] = r.role;
  j["bundle"] = r.bundle ? nlohmann::ordered_json(*r.bundle) : nlohmann::ordered_json(nullptr);
  j["grants"] = nlohmann::ordered_json::array();
  for (Permission p : r.grants) j["grants"].push_back(std::string(p.id()));
  j["label"] = r.label ? nlohmann::ordered_json(*r.label) : nlohmann::ordered_json(nullptr);
  return j;
}

// Invalid UTF-8 inside a string is replaced; with the default handler `dump` would throw on it.
std::string compact(const json& value) {
  // json objects keep members in byte order, which is the order the stored documents use.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string document(const std::vector<RoleGrants>& roles, std::string_view default_bundle) {
  json role_map = json::object();
  for (const RoleGrants& role : roles) {
    // A blank label counts as none: bundle "full" labelled " Chef " is written
    // {"bundle":"full","label":"Chef"}, but with a blank label just "full".
    std::string label(trim(role.label.value_or("")));
    json entry;
    if (role.bundle && label.empty()) {
      entry = *role.bundle;
    } else if (role.bundle) {
      entry = {{"bundle", *role.bundle}, {"label", label}};
    } else {
      json names = json::array();
      for (Permission p : role.grants) names.push_back(std::string(p.id()));
      entry = {{"grants", std::move(names)}};
      if (!label.empty()) entry["label"] = label;
    }
    // A repeated role id would overwrite the earlier entry; `check_save` refuses such a list.
    role_map[role.role] = std::move(entry);
  }
  json doc = {{"default", std::string(default_bundle)}, {"roles", std::move(role_map)}, {"v", 1}};
  return compact(doc);
}

// Stores the permissions the names expand to, not the names as given. Implied reads are not added
// here; `of_role` adds them at lookup. An empty list gives an empty "grants", so the role holds
// nothing of its own.
json grants_value(std::string_view role_id, const std::vector<std::string>& names,
                  const std::optional<std::string>& label, std::vector<std::string>& notes) {
  PermissionSet set;
  for (const std::string& name : names) {
    if (auto expanded = expand_permission(name)) {
      for (Permission p : *expanded) set.insert(p);
    } else {
      notes.push_back(fmt::format("permissions: role {} grants unknown permission {}; ignored", role_id, name));
    }
  }
  json value = {{"grants", set.ids()}};
  if (label) value["label"] = *label;
  return value;
}

}  // namespace corvanto::permissions
