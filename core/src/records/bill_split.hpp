#pragma once
// The events of splitting a bill into checks or into child orders, and of undoing either. Every
// record here skips keys it does not know. The staff ids are always written, null when none, and
// the array forms need every member.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::records {

// One share of an order line claimed by a check, in whole pieces of the line.
struct StampedCheckLine {
  std::string order_item_id;
  std::int64_t qty = 0;
  std::int64_t amount_minor = 0;
  bool operator==(const StampedCheckLine&) const = default;
};

constexpr auto describe(Tag<StampedCheckLine>) {
  using R = StampedCheckLine;
  return record<R>("StampedCheckLine", skip_unknown, field("orderItemId", &R::order_item_id),
                   field("qty", &R::qty), field("amountMinor", &R::amount_minor));
}

// One check of a split bill.
struct StampedCheck {
  std::string check_id;
  std::string kind;  // "line" or "amount"; any text reads
  std::int64_t amount_minor = 0;
  std::optional<std::int64_t> covers;
  std::int64_t seq = 0;  // position in the split, from 0
  std::vector<StampedCheckLine> lines;  // written also when empty
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_display_name;  // as it was at the split
  bool operator==(const StampedCheck&) const = default;
};

constexpr auto describe(Tag<StampedCheck>) {
  using R = StampedCheck;
  return record<R>("StampedCheck", skip_unknown, field("checkId", &R::check_id),
                   field("kind", &R::kind), field("amountMinor", &R::amount_minor),
                   field("covers", &R::covers).omit_none(), field("seq", &R::seq),
                   field("lines", &R::lines).defaulted(),
                   field("customerId", &R::customer_id).defaulted().omit_none(),
                   field("customerDisplayName", &R::customer_display_name).defaulted().omit_none());
}

// "order.split".
struct OrderSplitEventPayload {
  std::vector<StampedCheck> checks;
  std::optional<std::string> split_by_staff_id;
  bool operator==(const OrderSplitEventPayload&) const = default;
};

constexpr auto describe(Tag<OrderSplitEventPayload>) {
  using P = OrderSplitEventPayload;
  return record<P>("OrderSplitEventPayload", skip_unknown, field("checks", &P::checks),
                   field("splitByStaffId", &P::split_by_staff_id));
}

// "order.unsplit".
struct OrderUnsplitEventPayload {
  std::optional<std::string> unsplit_by_staff_id;
  bool operator==(const OrderUnsplitEventPayload&) const = default;
};

constexpr auto describe(Tag<OrderUnsplitEventPayload>) {
  using P = OrderUnsplitEventPayload;
  return record<P>("OrderUnsplitEventPayload", skip_unknown,
                   field("unsplitByStaffId", &P::unsplit_by_staff_id));
}

// "order.split_into_orders", on the parent.
struct OrderSplitIntoOrdersPayload {
  std::vector<std::string> child_order_ids;  // in the order of the command
  std::optional<std::string> split_by_staff_id;
  bool operator==(const OrderSplitIntoOrdersPayload&) const = default;
};

constexpr auto describe(Tag<OrderSplitIntoOrdersPayload>) {
  using P = OrderSplitIntoOrdersPayload;
  return record<P>("OrderSplitIntoOrdersPayload", skip_unknown,
                   field("childOrderIds", &P::child_order_ids),
                   field("splitByStaffId", &P::split_by_staff_id));
}

// "order.split_undone", on the parent.
struct OrderSplitUndonePayload {
  std::vector<std::string> child_order_ids;  // by order number suffix, then id
  std::optional<std::string> unsplit_by_staff_id;
  bool operator==(const OrderSplitUndonePayload&) const = default;
};

constexpr auto describe(Tag<OrderSplitUndonePayload>) {
  using P = OrderSplitUndonePayload;
  return record<P>("OrderSplitUndonePayload", skip_unknown,
                   field("childOrderIds", &P::child_order_ids),
                   field("unsplitByStaffId", &P::unsplit_by_staff_id));
}

}  // namespace corvanto::records
