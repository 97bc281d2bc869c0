#pragma once
// The loyalty commands: enrol a guest with recorded consent, leave a programme, set a card code,
// put a reward on an order, adjust a balance by hand, claim a closed order's earning afterwards,
// and the sweep after a register close that expires old units and re-evaluates tiers. Each reads,
// checks and returns drafts; the projection keeps the loyalty tables from them.
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "config/loyalty.hpp"
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "engine/loyalty/outbox.hpp"
#include "records/loyalty.hpp"

namespace corvanto::engine::loyalty {

// Before the payload is read: loyalty on, then the actor's permission for the kind.
Result<void> may_enrol(Context& ctx);
Result<void> may_redeem(Context& ctx);
Result<void> may_adjust(Context& ctx);
Result<void> may_claim(Context& ctx);

Result<Drafts> enrol(Context& ctx, const records::LoyaltyEnrolPayload& payload);
Result<Drafts> leave(Context& ctx, const records::LoyaltyLeavePayload& payload);
Result<Drafts> set_code(Context& ctx, const records::LoyaltySetCodePayload& payload);
Result<Drafts> apply_reward(Context& ctx, const records::LoyaltyApplyRewardPayload& payload);
Result<Drafts> adjust(Context& ctx, const records::LoyaltyAdjustPayload& payload);
Result<Drafts> claim(Context& ctx, const records::LoyaltyClaimPayload& payload);
// No permission and no payload: the master's screen sends it after each register close.
Result<Drafts> sweep(Context& ctx);

// Trimmed at both ends; none when nothing is left. Case and inner characters stay.
std::optional<std::string> clean_code(const std::optional<std::string>& code);
// INVARIANT "That code already belongs to another member." when another current membership
// (any programme, the same guest's other ones included) holds the code.
Result<void> require_code_free(SQLite::Database& conn, const std::string& code,
                               const std::string& customer_id, const std::string& program_id);

// The reward of that id; NOT_FOUND "<programme> has no reward <id>".
Result<config::LoyaltyReward> require_reward(const config::LoyaltyProgram& program,
                                             const std::string& reward_id);
struct ItemTarget {
  std::string order_item_id;
  std::int64_t unit_value = 0;
};
// The line an item reward comes off: the named one, else the cheapest piece.
Result<ItemTarget> item_target(SQLite::Database& conn, const std::string& order_id,
                               const config::LoyaltyProgram& program,
                               const config::LoyaltyReward& reward,
                               const std::optional<std::string>& order_item_id);
// While loyalty is shared with the back office, a member redeems at most the cap a day here.
Result<void> check_offline_cap(SQLite::Database& conn, const config::LoyaltyProgram& program,
                               const std::string& customer_id, const std::string& order_id,
                               std::int64_t cost);

// --- The back office's loyalty -------------------------------------------------------------
// Every reward hold whose state is no longer "held", ordered by creation time and id; a hold
// whose order row is missing is left out.
db::Result<std::vector<records::LoyaltySettledHold>> settled_holds(SQLite::Database& conn);

// The drafts of the pulled changes that change something here, in the order of the changes; every
// test reads the tables as they stand before the batch. Skipped: a member change of an erased
// guest or equal here in code and in having left; an entry already in the ledger or named after a
// hold here ("<hold>" or "<hold>:<n>"); an entry that would take a balance past 2^53 - 1 either way
// (logged).
db::Result<Drafts> sync_drafts(SQLite::Database& conn, const std::vector<records::LoyaltySyncChange>& changes);

}  // namespace corvanto::engine::loyalty
