#include "permissions/role_document.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "permissions/text.hpp"
#include "util/log.hpp"

namespace corvanto::permissions {
namespace {

using json = nlohmann::json;

auto log() { return util::logger("corvanto_pos_core::permissions"); }

// Where an object named one member twice: the names leading to that object from the top (an
// array element is named by its index) and the repeated member.
struct Repeat {
  std::vector<std::string> path;
  std::string member;
};

// Parses JSON and notes every repeated member name: the plain parser keeps the last value
// silently, while the document's rules depend on where a repeat happens.
std::expected<json, std::string> parse_noting_repeats(std::string_view text,
                                                      std::vector<Repeat>& repeats) {
  struct Frame {
    bool object;
    std::string name;
    std::set<std::string> keys;
    std::string key;
    std::size_t index = 0;
  };
  std::vector<Frame> stack;
  auto element_name = [&]() -> std::string {
    if (stack.empty()) return {};
    Frame& top = stack.back();
    return top.object ? top.key : std::to_string(top.index++);
  };
  auto path = [&] {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < stack.size(); ++i) names.push_back(stack[i].name);
    return names;
  };
  json::parser_callback_t note = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start: {
        std::string name = element_name();
        stack.push_back({event == json::parse_event_t::object_start, std::move(name), {}, {}, 0});
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        stack.pop_back();
        break;
      case json::parse_event_t::key: {
        Frame& top = stack.back();
        top.key = parsed.get<std::string>();
        if (!top.keys.insert(top.key).second) repeats.push_back({path(), top.key});
        break;
      }
      case json::parse_event_t::value:
        if (!stack.empty() && !stack.back().object) ++stack.back().index;
        break;
    }
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), note);
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<std::optional<std::string>, std::string> optional_text(const json& v,
                                                                     std::string_view what) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  return std::unexpected(fmt::format("{}: expected a string or null", what));
}

std::expected<std::vector<std::string>, std::string> texts(const json& v, std::string_view what) {
  if (!v.is_array()) return std::unexpected(fmt::format("{}: expected an array of strings", what));
  std::vector<std::string> out;
  for (const json& item : v) {
    if (!item.is_string()) return std::unexpected(fmt::format("{}: expected an array of strings", what));
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::expected<RoleGrant, std::string> read_grant(const std::string& role_id, const json& v) {
  auto neither = [&] {
    return std::unexpected(
        fmt::format("roles.{}: the value matches neither form of RoleGrant", role_id));
  };
  if (v.is_string()) return RoleGrant{v.get<std::string>()};
  if (!v.is_object()) return neither();
  RoleGrantObject grant;
  if (auto it = v.find("bundle"); it != v.end()) {
    auto bundle = optional_text(*it, "bundle");
    if (!bundle) return neither();
    grant.bundle = *bundle;
  }
  if (auto it = v.find("grants"); it != v.end()) {
    auto names = texts(*it, "grants");
    if (!names) return neither();
    grant.grants = std::move(*names);
  }
  if (auto it = v.find("label"); it != v.end()) {
    auto label = optional_text(*it, "label");
    if (!label) return neither();
    grant.label = *label;
  }
  return RoleGrant{std::move(grant)};
}

}  // namespace

std::expected<PermissionsDoc, std::string> parse_permissions_doc(std::string_view text) {
  std::vector<Repeat> repeats;
  auto parsed = parse_noting_repeats(text, repeats);
  if (!parsed) return std::unexpected(parsed.error());
  const json& root = *parsed;

  // The four members by name, or the same four as an array (missing trailing ones default).
  static constexpr std::string_view kMembers[] = {"default", "roles", "managed", "lockedLabels"};
  const json* members[4] = {nullptr, nullptr, nullptr, nullptr};
  std::string roles_name;
  if (root.is_object()) {
    for (int i = 0; i < 4; ++i)
      if (auto it = root.find(std::string(kMembers[i])); it != root.end()) members[i] = &*it;
    roles_name = "roles";
  } else if (root.is_array()) {
    if (root.size() > 4) return std::unexpected("PermissionsDoc: an array of more than four values");
    for (std::size_t i = 0; i < root.size(); ++i) members[i] = &root[i];
    roles_name = "1";
  } else {
    return std::unexpected("PermissionsDoc: expected an object");
  }

  for (const Repeat& r : repeats) {
    bool top = r.path.empty();
    bool in_grant = r.path.size() == 2 && r.path[0] == roles_name;
    bool known_member = std::find(std::begin(kMembers), std::end(kMembers), r.member) != std::end(kMembers);
    // A role id named twice keeps its last grant; a repeat inside an ignored member is ignored.
    if ((top && root.is_object() && known_member) || in_grant)
      return std::unexpected(fmt::format("duplicate field `{}`", r.member));
  }

  PermissionsDoc doc;
  if (members[0]) {
    auto def = optional_text(*members[0], "default");
    if (!def) return std::unexpected(def.error());
    doc.default_bundle = *def;
  }
  if (members[1]) {
    if (!members[1]->is_object()) return std::unexpected("roles: expected an object");
    for (const auto& [role_id, value] : members[1]->items()) {
      auto grant = read_grant(role_id, value);
      if (!grant) return std::unexpected(grant.error());
      doc.roles.insert_or_assign(role_id, std::move(*grant));
    }
  }
  if (members[2]) {
    if (!members[2]->is_boolean()) return std::unexpected("managed: expected a boolean");
    doc.managed = members[2]->get<bool>();
  }
  if (members[3]) {
    auto locked = texts(*members[3], "lockedLabels");
    if (!locked) return std::unexpected(locked.error());
    doc.locked_labels = std::move(*locked);
  }
  return doc;
}

PermissionSet resolve(const RoleGrant& grant, std::string_view role_id) {
  auto of_bundle = [&](const std::string& name) {
    if (auto set = bundle(name)) return *set;
    log()->warn("permissions: role {} names unknown bundle {}; falling back to {}", role_id, name,
                "standard");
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
      log()->warn("permissions: role {} grants unknown permission {}; ignored", role_id, name);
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

std::string compact(const json& value) {
  // json objects keep members in byte order, which is the order the stored documents use.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string document(const std::vector<RoleGrants>& roles, std::string_view default_bundle) {
  json role_map = json::object();
  for (const RoleGrants& role : roles) {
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
    role_map[role.role] = std::move(entry);
  }
  json doc = {{"default", std::string(default_bundle)}, {"roles", std::move(role_map)}, {"v", 1}};
  return compact(doc);
}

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
