#pragma once
// The one place where a command's kind decides which handler runs.
//
// Every accepted kind has one entry in the dispatch table (dispatch.cpp): the handler, in one of
// four call shapes, and the two guards that run before it. A kind whose handler is not built yet
// points at the shared "not available in this build" refusal; wiring a handler means replacing
// that pointer in its entry and nothing else.
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"
#include "records/command.hpp"

namespace corvanto::engine {

using Drafts = std::vector<records::EventDraft>;

// The call shapes of the handlers.
struct Plain {  // connection and command: most kinds
  Result<Drafts> (*fn)(SQLite::Database&, const records::Command&);
};
struct Dated {  // connection, command and the business date
  Result<Drafts> (*fn)(SQLite::Database&, const records::Command&, std::string_view);
};
struct Flagged {  // connection, command and a flag fixed by the kind
  Result<Drafts> (*fn)(SQLite::Database&, const records::Command&, bool);
  bool flag = false;
};
struct CommandOnly {  // the command alone, no connection
  Result<Drafts> (*fn)(const records::Command&);
};
using Handler = std::variant<Plain, Dated, Flagged, CommandOnly>;

// When the platform basket guard applies to a kind.
enum class BasketGuard : std::uint8_t {
  none,
  always,
  // Only when the payload sets a table, tab, guest count or brand (a non-null `tableId`,
  // `tabName`, `guestCount` or `brand`).
  when_seating,
};

struct DispatchEntry {
  std::string_view kind;
  Handler handler;
  std::string_view job = {};  // the device job the kind needs; empty: none
  BasketGuard basket = BasketGuard::none;
};

// The 131 kinds in their fixed order. The same order is the list of kinds the main terminal
// announces to other devices as accepted.
std::span<const DispatchEntry> dispatch_table();
const std::vector<std::string_view>& command_kinds();
// Exact, case-sensitive match; nullptr for an unknown kind.
const DispatchEntry* find_entry(std::string_view kind);

// The refusal every kind without a built handler answers with: "ILLEGAL_STATE",
// "command type <kind> is not available in this build".
EngineError not_available(const records::Command& command);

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
Result<Drafts> validate(SQLite::Database& conn, const records::Command& command,
                        std::string_view business_date);

// The same three steps over a given table (the real one is dispatch_table()).
Result<Drafts> validate_with(std::span<const DispatchEntry> table, SQLite::Database& conn,
                             const records::Command& command, std::string_view business_date);

}  // namespace corvanto::engine
