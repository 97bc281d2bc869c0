#pragma once
// Picking a platform order that is a basket of goods: one device holds the claim, the picker's
// counts replace the stored ones, and the platform's first "ready" turns the picked basket into
// line changes of the local order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/context.hpp"
#include "records/platform.hpp"

namespace corvanto::engine::external::picking {

struct PickTarget {
  std::vector<records::ExternalItem> lines;  // empty when the stored document does not read
  std::optional<std::string> local_order_id;
  std::optional<std::string> holder_device_id;  // none: nobody holds the claim
};

// An accepted platform order not yet past picking.
Result<PickTarget> pick_target(SQLite::Database& conn, const std::string& external_order_id);

Result<Drafts> external_order_pick_claim(Context& ctx,
                                         const records::ExternalOrderPickClaimPayload& payload);
Result<Drafts> external_order_pick_update(Context& ctx,
                                          const records::ExternalOrderPickUpdatePayload& payload);
Result<Drafts> external_order_pick_release(
    Context& ctx, const records::ExternalOrderPickReleasePayload& payload);

// `value`, or "the picked basket's total is too large to be money" when the arithmetic behind
// it overflowed or its magnitude reaches 2^53.
Result<std::int64_t> bag_delta(bool within_range, std::int64_t value);

// The line changes of the picked basket and their summary, once: nothing when the platform was
// already told "ready", or nothing was picked.
Result<Drafts> picked_bag_drafts(Context& ctx, const std::string& external_order_id,
                                 const std::string& local_order_id);

}  // namespace corvanto::engine::external::picking
