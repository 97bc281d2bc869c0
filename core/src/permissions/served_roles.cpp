/*
 * Works out which settings to write when the back office serves a role map, stops serving one, or
 * hands it over to the venue. The functions return key and text pairs and write nothing
 * themselves. The first served map moves the venue's own document into a second row, later maps
 * leave that copy alone, and the copy returns when serving stops. Adopting instead keeps the
 * served map as the venue's own and blanks the copy. Pairs returned together belong together:
 * writing only one could lose the venue's document or leave a stale copy.
 */
#include "permissions/served_roles.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "permissions/role_document.hpp"
#include "permissions/roles.hpp"
#include "permissions/text.hpp"
#include "config/roles.hpp"
#include "config/rows.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::permissions {
namespace {

using json = nlohmann::json;

// The roles document and the venue's own copy kept beside it, each named by its row.
std::pair<std::string, std::string> roles_entry(std::string text) {
  return {std::string(config::row::permissions.key), std::move(text)};
}
std::pair<std::string, std::string> kept_roles_entry(std::string text) {
  return {std::string(config::row::permissions_preserved), std::move(text)};
}

auto served_roles_log() { return util::logger("corvanto_pos_core::permissions"); }

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// The venue's own labels, which a served role without a label of its own keeps; labels the
// back office locked are its own, not the venue's.
std::map<std::string, std::string> venue_labels(const std::optional<PermissionsDoc>& stored) {
  // Only the object form can carry a label; a grant that is a plain bundle name is skipped.
  std::map<std::string, std::string> labels;
  if (!stored) return labels;
  for (const auto& [role_id, grant] : stored->roles) {
    const auto* object = std::get_if<RoleGrantObject>(&grant);
    if (!object || !object->label) continue;
    // Without this skip, a label the back office once served and then dropped would live on as if
    // the venue had chosen it.
    if (stored->managed && std::find(stored->locked_labels.begin(), stored->locked_labels.end(), role_id) !=
                               stored->locked_labels.end())
      continue;
    labels.emplace(role_id, *object->label);
  }
  return labels;
}

// Uses the short form, just the bundle name, unless there is a label to carry.
json bundle_entry(std::string_view name, const std::optional<std::string>& label) {
  if (!label) return std::string(name);
  return json{{"bundle", std::string(name)}, {"label", *label}};
}

// A list wins over a bundle, and a missing or unknown bundle becomes "standard"; each of these
// irregular cases leaves a note instead of failing the map. A list that is present but empty still
// counts as a list and grants nothing.
json served_entry(const std::string& id, const ServedRole& served, const std::optional<std::string>& label,
                  std::vector<std::string>& notes) {
  if (served.permissions) {
    if (served.bundle)
      notes.push_back(fmt::format("permissions: role {} came with both a bundle ({}) and a list; the list wins", id, *served.bundle));
    return grants_value(id, *served.permissions, label, notes);
  }
  if (!served.bundle) {
    notes.push_back(fmt::format("permissions: role {} came with neither a bundle nor a list; {} applied", id, "standard"));
    return bundle_entry("standard", label);
  }
  auto set = bundle(*served.bundle);
  if (!set) {
    notes.push_back(fmt::format("permissions: role {} names unknown bundle {}; {} applied", id, *served.bundle, "standard"));
    return bundle_entry("standard", label);
  }
  // The stored name follows from the set, not from the served name: a bundle holding every
  // permission is stored as "full", any other known one as "standard".
  return bundle_entry(*set == PermissionSet::everything() ? "full" : "standard", label);
}

Refusal not_applied(std::string_view what, std::string_view value) {
  return reject(fmt::format("the backoffice served two roles {} \"{}\" — the map was not applied", what, value));
}

}  // namespace

nlohmann::ordered_json to_json(const UnservedRole& r) {
  nlohmann::ordered_json j;
  j["role"] = r.role;
  j["label"] = text_or_null(r.label);
  j["count"] = r.count;
  return j;
}

nlohmann::ordered_json to_json(const ServedOutcome& o) {
  nlohmann::ordered_json j;
  j["notes"] = o.notes;
  j["unserved"] = nlohmann::ordered_json::array();
  for (const UnservedRole& r : o.unserved) j["unserved"].push_back(to_json(r));
  return j;
}

nlohmann::ordered_json to_json(const RolesOwnership& o) {
  nlohmann::ordered_json j;
  j["managed"] = o.managed;
  j["lockedLabels"] = o.locked_labels;
  // Null means there is no kept document that can be read, which differs from 0, a kept document
  // listing no roles.
  j["preservedRoles"] = o.preserved_roles ? nlohmann::ordered_json(*o.preserved_roles) : nlohmann::ordered_json(nullptr);
  return j;
}

// No value in `served` means the back office serves no map; an empty list is a map without roles
// and is applied like any other. A duplicate id or label refuses the whole map, so nothing is
// applied in part.
std::expected<std::pair<SettingPairs, ServedOutcome>, Failure> served_document(
    SQLite::Database& conn, const std::optional<std::vector<ServedRole>>& served) {
  auto stored = TRY(stored_doc(conn));
  // The raw text is needed besides the parsed form because the venue's document is kept exactly as
  // stored.
  auto raw = TRY(config::permissions_text(conn));
  ServedOutcome outcome;

  if (!served) {
    // A document that is not managed already belongs to the venue, so there is nothing to give
    // back and no pair to write.
    if (!stored || !stored->managed) return std::pair{SettingPairs{}, outcome};
    auto preserved = TRY(config::preserved_permissions_text(conn));
    outcome.notes.push_back("permissions: the backoffice stopped serving a role map; the venue's own is back");
    return std::pair{SettingPairs{roles_entry(preserved.value_or("")), kept_roles_entry("")}, outcome};
  }

  auto labels = venue_labels(stored);
  json roles = json::object();
  std::vector<std::string> locked;
  std::set<std::string> ids, label_keys;
  for (const ServedRole& role : *served) {
    std::string id(trim(role.role));
    // An id that is blank after trimming is refused with the same message as a duplicate.
    if (id.empty() || !ids.insert(id).second) return std::unexpected(not_applied("with the id", id));
    std::optional<std::string> label;
    std::string own_label(role.label ? trim(*role.label) : std::string_view{});
    if (!own_label.empty()) {
      if (!label_keys.insert(fold_case(own_label)).second) return std::unexpected(not_applied("reading", own_label));
      // Only labels that came with the map are locked. A venue label carried over below stays open
      // to change in the roles editor.
      locked.push_back(id);
      label = own_label;
    } else if (auto it = labels.find(id); it != labels.end()) {
      label = it->second;
    }
    roles[id] = served_entry(id, role, label, outcome.notes);
  }

  // Active staff may hold roles the map leaves out. The document's default already gives these
  // "standard"; one with a venue label also gets an entry of its own, because the label would
  // otherwise be lost.
  int unserved_staff = 0;
  std::vector<std::string> unserved_ids;
  try {
    // One row per role, sorted, so the note and the outcome list the roles in a steady order.
    SQLite::Statement q(conn, "SELECT role, COUNT(*) FROM staff WHERE active = 1 GROUP BY role ORDER BY role");
    while (q.executeStep()) {
      std::string role_id = q.getColumn(0).getString();
      if (ids.contains(role_id)) continue;
      UnservedRole unserved{role_id, std::nullopt, q.getColumn(1).getInt()};
      if (auto it = labels.find(role_id); it != labels.end()) {
        unserved.label = it->second;
        roles[role_id] = bundle_entry("standard", it->second);
      }
      // Counts people, not roles: two with "bar" and one with "host" give "3 colleague(s)" and
      // "bar, host" in the note.
      unserved_staff += unserved.count;
      unserved_ids.push_back(role_id);
      outcome.unserved.push_back(std::move(unserved));
    }
  } catch (const std::exception& e) {
    return std::unexpected(db_error(e));
  }
  if (!outcome.unserved.empty())
    outcome.notes.push_back(fmt::format(
        "permissions: {} colleague(s) hold roles the backoffice does not serve ({}); they hold {} until it names them",
        unserved_staff, fmt::join(unserved_ids, ", "), "standard"));

  // "managed" is what later calls go by to tell a served map from the venue's own, and
  // "lockedLabels" holds role ids, not label texts.
  json doc = {{"default", "standard"}, {"lockedLabels", locked}, {"managed", true}, {"roles", std::move(roles)}, {"v", 1}};
  SettingPairs pairs{roles_entry(compact(doc))};
  // Only the venue's own document is preserved: a second served map keeps the first one's copy.
  if (stored && !stored->managed && raw && !raw->empty()) pairs.push_back(kept_roles_entry(*raw));
  return std::pair{std::move(pairs), std::move(outcome)};
}

// Edits the stored JSON instead of rebuilding it from the parsed document, so members that
// `PermissionsDoc` does not read, such as "v", survive. Without "managed" the map reads as the
// venue's own. Blanking the copy gives up the earlier document.
std::expected<SettingPairs, DbError> adopted_document(SQLite::Database& conn) {
  auto stored = TRY(stored_doc(conn));
  if (!stored || !stored->managed) return SettingPairs{};
  std::string raw = TRY(config::permissions_text(conn)).value_or("");
  json value;
  try {
    value = json::parse(raw);
  } catch (const json::exception& e) {
    served_roles_log()->warn("stored permissions document does not parse ({}); adopting nothing",
                             e.what());
    // No pairs means the stored settings stay as they are.
    return SettingPairs{};
  }
  if (value.is_object()) {
    value.erase("managed");
    value.erase("lockedLabels");
  }
  return SettingPairs{roles_entry(compact(value)), kept_roles_entry("")};
}

// A blank copy counts as no copy, since that is how the other functions clear the row. Unlike
// `served_document`, this does not ask whether the current map is managed.
std::expected<std::optional<SettingPairs>, DbError> restored_document(SQLite::Database& conn) {
  auto preserved = TRY(config::preserved_permissions_text(conn));
  if (!preserved || preserved->empty()) return std::nullopt;
  return SettingPairs{roles_entry(*preserved), kept_roles_entry("")};
}

std::expected<RolesOwnership, DbError> ownership(SQLite::Database& conn) {
  auto stored = TRY(stored_doc(conn));
  auto preserved = TRY(config::preserved_permissions_text(conn));
  RolesOwnership out;
  if (stored && stored->managed) {
    out.managed = true;
    out.locked_labels = stored->locked_labels;
  }
  // The copy is counted whether or not the current map is managed; one that does not parse leaves
  // the count unset rather than failing the call.
  if (preserved && !preserved->empty())
    if (auto doc = parse_permissions_doc(*preserved)) out.preserved_roles = static_cast<int>(doc->roles.size());
  return out;
}

}  // namespace corvanto::permissions
