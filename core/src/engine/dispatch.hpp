#pragma once
// The one place where a command's kind decides anything.
//
// Every accepted kind has one row in the list of kinds (command_kinds.hpp) holding every fact
// about it: its payload record, its handler, who besides the venue's tills may send it, the device
// job it needs, the platform basket guard and the follow-up that joins its transaction. Admission,
// the kiosk rules and the engine read the row; nothing else tests a kind by name. Adding a kind
// means one row and one handler function.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "engine/kiosk/kiosk.hpp"  // KioskUse, a row's kiosk column
#include "engine/payload.hpp"
#include "records/command.hpp"
#include "util/try.hpp"

namespace corvanto::engine {

// Every handler has this shape once wired: it reads (never writes) and returns the drafts the
// engine then stores and projects.
using Handler = Result<Drafts> (*)(Context&);

// The refusal every kind without a built handler answers with: "ILLEGAL_STATE",
// "command type <kind> is not available in this build".
EngineError not_available(const records::Command& command);
Result<Drafts> unavailable(Context& ctx);

inline Result<void> no_first_check(Context&) { return {}; }

// The usual handler: the payload read into its record P, then `handle`. `first`, when given,
// runs before the payload is read, for checks whose refusal a caller must see even when the
// payload is bad (a module switched off, the actor's right).
template <records::Codable P, Result<Drafts> (*handle)(Context&, const P&),
          Result<void> (*first)(Context&) = no_first_check>
Result<Drafts> decoded(Context& ctx) {
  TRY(first(ctx));
  auto payload = TRY(parse_payload<P>(ctx.command));
  return handle(ctx, payload);
}

// When the platform basket guard applies to a kind.
enum class BasketGuard : std::uint8_t {
  none,
  always,
  // Only when the payload sets a table, tab, guest count or brand (a non-null `tableId`,
  // `tabName`, `guestCount` or `brand`).
  when_seating,
};

// Kinds only the master's own intake service records; a device sending one over the network is
// refused, with a sentence that depends on which of the two it is.
enum class IntakeOnly : std::uint8_t { no, decision, record };

// Who besides the venue's tills may send a kind.
struct Senders {
  bool kitchen = false;  // the "kds" actor and kitchen devices
  bool intake = false;   // the "intake-bridge" actor, which speaks only for platform orders
  IntakeOnly intake_only = IntakeOnly::no;
  KioskUse kiosk = KioskUse::no;
};

// Work that joins a kind's transaction after its own drafts.
enum class FollowUp : std::uint8_t { none, pre_order_collect };

struct DispatchEntry {
  std::string_view kind;
  Handler handler = unavailable;
  std::string_view job = {};  // the device job the kind needs; empty: none
  BasketGuard basket = BasketGuard::none;
  Senders senders = {};
  FollowUp follow_up = FollowUp::none;
  // A check of a command that arrived from a device over the network, beyond its sender's role.
  Result<void> (*from_device)(const records::Command&) = nullptr;
  // The handler checks (and counts) the actor's own PIN when the payload carries "pinProof", so
  // the command may be sent as a person who is not signed in where it is sent from.
  bool checks_own_pin = false;
  // The kind tenders or closes an order: refused while that order's offline rows still arrive.
  bool settles = false;
};

// The 131 kinds in their fixed order. The same order is the list of kinds the main terminal
// announces to other devices as accepted.
std::span<const DispatchEntry> dispatch_table();
const std::vector<std::string_view>& command_kinds();
// Exact, case-sensitive match; nullptr for an unknown kind.
const DispatchEntry* find_entry(std::string_view kind);

// The device job guard. Passes when the device has no registry row, a NULL policy, or a readable
// policy without `jobs`; otherwise the job must be listed exactly. A policy that cannot be read
// grants no job (logged). Refusal: "FORBIDDEN", reason "device_job_off".
Result<void> require_device_job(SQLite::Database& conn, std::string_view device_id,
                                std::string_view job);

// The platform basket guard for a kind whose entry says `rule`: an order whose source is
// "online" or "platform" keeps the basket the platform priced, unless the intake bridge itself
// sends the command. Reads only raw payload members. Refusal: "ILLEGAL_STATE", reason
// "platform_basket".
Result<void> require_not_platform_basket(SQLite::Database& conn, const records::Command& command,
                                         BasketGuard rule);

// Applies the cross-cutting guards and calls the handler of the command's kind. Reads, never
// writes: the engine stores and projects the drafts afterwards.
Result<Drafts> validate(Context& ctx);

// The same steps over a given table (the real one is dispatch_table()).
Result<Drafts> validate_with(std::span<const DispatchEntry> table, Context& ctx);

}  // namespace corvanto::engine
