#pragma once
// A guest forgotten for good: "customer.erase", the event drafts it shares with the master's
// start-up and the back-office feed, and the preview the customer screen shows beforehand.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/customers.hpp"

namespace corvanto::engine::customers {

// "customer.erase": the permission or an approval, a known guest not yet erased, nothing still
// in progress; then the drafts of `erasure_drafts`.
Result<Drafts> customer_erase(Context& ctx, const records::CustomerErasePayload& payload);

// One erasure's events: a "loyalty.member_left" forfeiting each current membership (unless the
// back office keeps both customers and loyalty), then "customer.erased". Checks nothing about the
// guest: the callers have. `business_date` dates the forfeits.
Result<Drafts> erasure_drafts(SQLite::Database& conn, const std::string& customer_id,
                              records::ErasureOrigin origin,
                              const std::optional<std::string>& staff_id,
                              const std::string& business_date);

// The guest's open orders, then bookings still to come ("booked" or "seated").
Result<std::pair<std::uint32_t, std::uint32_t>> erasure_blockers(SQLite::Database& conn,
                                                                 const std::string& customer_id);
// The business documents issued for the guest or one of the guest's orders, oldest request first.
Result<std::vector<records::KeptDocument>> kept_documents(SQLite::Database& conn,
                                                          const std::string& customer_id);
// The current memberships in programme order, each with its balance (not clamped).
Result<std::vector<records::ErasureLoyalty>> current_memberships(SQLite::Database& conn,
                                                                 const std::string& customer_id);

// NOT_FOUND "customer <id> not found" for an unknown customer.
Result<records::CustomerErasurePreview> erasure_preview(SQLite::Database& conn,
                                                        const std::string& customer_id);

}  // namespace corvanto::engine::customers
