#pragma once
// The staff roster: people added at the venue ("local") or pulled from the back office ("sync"),
// with a role, an active flag and an optional PIN record. These functions do the checks and
// table writes of each roster operation on a borrowed connection; the engine runs each under its
// lock and records the returned change as one "staff.updated" event (device "master").
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>

#include "permissions/failure.hpp"
#include "records/codec.hpp"
#include "records/staff.hpp"
#include "util/time.hpp"

namespace corvanto::staff {

using permissions::DbError;
using permissions::Failure;
using permissions::Refusal;

// One member of a roster pulled from the back office; values are used as received.
struct StaffUpsert {
  std::string id;
  std::string name;
  std::string role;
  std::optional<std::string> avatar_url;
  bool operator==(const StaffUpsert&) const = default;
};

// A member of any other name, or one named twice, does not read; nor does an array form of
// other than four values.
constexpr auto describe(records::Tag<StaffUpsert>) {
  using namespace records;
  return record<StaffUpsert>("StaffUpsert", refuse_unknown,
                             field("id", &StaffUpsert::id),
                             field("name", &StaffUpsert::name),
                             field("role", &StaffUpsert::role),
                             field("avatarUrl", &StaffUpsert::avatar_url));
}

using records::StaffUpdatedPayload;
nlohmann::ordered_json to_json(const StaffUpdatedPayload& p);

// What the engine records for an operation: the payload and the acting staff id of the event.
struct Change {
  StaffUpdatedPayload payload;
  std::string acting_staff_id;
  bool operator==(const Change&) const = default;
};

// The name and role of a new person, trimmed; the name as `util::checked_name` takes it (field
// "name"), "role is required".
std::expected<std::pair<std::string, std::string>, Refusal> checked_name_and_role(std::string_view name,
                                                                                  std::string_view role);

// Adds a local, active person without a PIN under `new_id`. With an actor, the actor must hold
// everything the role grants. No actor is allowed only while nobody can sign in (the caller's check).
std::expected<Change, Failure> create(SQLite::Database& conn, std::string_view name, std::string_view role,
                                      const std::optional<std::string>& actor, const std::string& new_id);

// Takes the whole synced roster all or nothing (a savepoint, so it may run inside the caller's
// transaction): upserts every member (skipping, with an error log, ids of system actors and
// names `checked_name` refuses) and deactivates synced people it no longer names. A member with
// the id of one of the venue's own people updates only their name and picture: their role and
// active flag stay the venue's. A roster that would leave no active person holding both
// "roles.write" and "staff.write", where one was before, is refused whole. None when no row
// changed.
std::expected<std::optional<Change>, Failure> take_pulled_roster(SQLite::Database& conn,
                                                                  const std::vector<StaffUpsert>& members);

struct StaffEdit {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> role;
  std::optional<bool> active;
  std::optional<std::string> avatar_url;  // empty text removes the picture
};

// Edits one person; absent values leave their column. A blank name or role is refused as on
// creation. Synced people can only be (de)activated here. The change names the person and the
// actor, who is also its acting staff member.
std::expected<Change, Failure> edit(SQLite::Database& conn, const StaffEdit& change, std::string_view actor);

// Stores a first PIN; refused when the person already has one. A first PIN is given by a
// colleague who may "staff.write" (`actor`, whom the change names), since whoever chooses it
// becomes the person. Without an actor only someone who may "staff.write" may choose one, and
// only while nobody has a PIN yet: the first-run set-up. Otherwise FORBIDDEN
// "setting a first PIN needs someone who may staff.write".
std::expected<Change, Failure> set_pin(SQLite::Database& conn, std::string_view id, std::string_view proof,
                                       const std::optional<std::string>& actor);

// The refusal of a first PIN given without the right colleague.
Refusal first_pin_refusal();

// Removes a PIN so that a new one can be set; the attempt counter stays.
std::expected<Change, Failure> clear_pin(SQLite::Database& conn, std::string_view id, std::string_view actor);

// Turns every synced row local; none when there was none.
std::expected<std::optional<Change>, DbError> adopt_synced(SQLite::Database& conn);

// Whether the venue is still being set up: no active person, or only people served by a back office
// of whom none holds a PIN yet. The first person may then be added, and the set-up written, unsigned.
std::expected<bool, DbError> no_one_can_sign_in(SQLite::Database& conn);

// Checks an active person's PIN behind the throttle and counts the attempt (records nothing).
// Must run outside any transaction, so that a refused command cannot undo the count.
std::expected<bool, Failure> verify_pin_counting(SQLite::Database& conn, std::string_view id, std::string_view proof,
                                                 util::Instant now = util::system_now());

// After an accepted proof: rewrites a PIN still in the older form as a record.
std::expected<void, DbError> upgrade_pin_storage(SQLite::Database& conn, std::string_view id, std::string_view proof);

}  // namespace corvanto::staff
