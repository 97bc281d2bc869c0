#pragma once
// The order commands that open an order and change its header: opening, header updates, bill
// requests, hand-overs, age checks, striking a stamped charge and receipt print records. Each
// reads (apart from an approver's PIN attempt) and returns its drafts for the engine to store.
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/order.hpp"
#include "records/order_kind.hpp"
#include "records/payments.hpp"
#include "records/stamped.hpp"
#include "util/time.hpp"

namespace corvanto::engine::orders {

// What a new order carries from its first moment: its channel's configured charges and the price
// list the pricing rules pick for its type and channel in the daypart in force at `now`, with no
// customer yet.
struct OpenStamp {
  std::vector<records::StampedCharge> charges;
  std::optional<std::string> price_list_id;
  bool operator==(const OpenStamp&) const = default;
};

Result<OpenStamp> open_stamp(SQLite::Database& conn, records::OrderKind order_type,
                             records::Channel channel, util::Instant now);

// One "order.opened"; the engine mints its order number while storing it.
Result<Drafts> order_open(Context& ctx, const records::OrderOpenPayload& payload);
Result<Drafts> order_update(Context& ctx, const records::OrderUpdatePayload& payload);
Result<Drafts> order_request_bill(Context& ctx, const records::OrderRequestBillPayload& payload);
// All or nothing: one "order.transferred" per listed order that changes hands, in list order.
Result<Drafts> order_transfer(Context& ctx, const records::OrderTransferPayload& payload);
Result<Drafts> order_verify_age(Context& ctx, const records::OrderVerifyAgePayload& payload);
Result<Drafts> order_remove_charge(Context& ctx, const records::OrderRemoveChargePayload& payload);
// Recorded on an order in any status.
Result<Drafts> receipt_record_print(Context& ctx, const records::ReceiptRecordPrintPayload& payload);

}  // namespace corvanto::engine::orders
