#pragma once
// The engine's staff, role and roster operations (`Engine::roster()`, defined in
// engine/staff.cpp) and what they take and give. They run on the main terminal only, each under one
// hold of the engine lock: the checks, the writes of the `staff` table or of the settings
// "permissions" and "permissions.preserved", and the event that records them ("staff.updated"
// or "config.updated") commit in one transaction, so a refusal or a failure leaves no row and
// no event, and no other writer comes between the check and the write.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_part.hpp"
#include "engine/error.hpp"
#include "permissions/role_document.hpp"
#include "permissions/served_roles.hpp"
#include "records/command.hpp"
#include "engine/staff/roster.hpp"

namespace corvanto::engine {

class StaffRoster : public EnginePart {
 public:
  using EnginePart::EnginePart;

  // Saves the roles editor's map as the role document (the actor must hold "roles.write").
  // The events stored (none when the document did not change).
  Result<std::vector<records::Event>> set_permissions(std::string_view actor,
                                                      const std::vector<permissions::RoleGrants>& roles,
                                                      std::string_view default_bundle);
  // Takes the back office's role map, or its withdrawal when none.
  Result<permissions::ServedOutcome> set_served_permissions(
      const std::optional<std::vector<permissions::ServedRole>>& served);
  // Makes a served map the venue's own; the events stored (none when nothing changed). The
  // events of this and the next three name the actor, or "system" for none.
  Result<std::vector<records::Event>> adopt_served_permissions(const std::optional<std::string>& actor = std::nullopt);
  // Puts the preserved venue document back; no when nothing was preserved.
  Result<bool> restore_preserved_permissions(const std::optional<std::string>& actor = std::nullopt);
  // Adds a local person; the actor is absent only while nobody can sign in.
  Result<void> create(std::string_view name, std::string_view role, const std::optional<std::string>& actor);
  // Takes the synced roster pulled from the back office; the events stored (none when no row changed).
  Result<std::vector<records::Event>> update(const std::vector<staff::StaffUpsert>& members);
  Result<void> update_local(const staff::StaffEdit& edit, std::string_view actor);
  // A first PIN given by an actor who may staff.write, whom the event names; without one only
  // in the first-run set-up (`staff::set_pin`), the event then naming the person.
  Result<void> set_pin(std::string_view id, std::string_view pin_proof, const std::optional<std::string>& actor);
  Result<void> clear_pin(std::string_view id, std::string_view actor);
  // How many synced people became local.
  Result<std::int64_t> adopt_synced(const std::optional<std::string>& actor = std::nullopt);
  Result<bool> no_one_can_sign_in();
  Result<bool> verify_pin_counting(std::string_view id, std::string_view pin_proof);
  Result<void> upgrade_pin_storage(std::string_view id, std::string_view pin_proof);
};

}  // namespace corvanto::engine
