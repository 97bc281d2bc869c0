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

// ---------------------------------------------------------------------------------------------
// Commands. Keys a command does not name are skipped; the array forms may leave off trailing
// members a record lets be absent.

// One order line claimed by a check or a child order, in whole pieces.
struct CheckLineDraft {
  std::string order_item_id;
  std::int64_t qty = 0;
  bool operator==(const CheckLineDraft&) const = default;
};

constexpr auto describe(Tag<CheckLineDraft>) {
  using R = CheckLineDraft;
  return record<R>("CheckLineDraft", skip_unknown, field("orderItemId", &R::order_item_id),
                   field("qty", &R::qty));
}

// One check asked for: lines (a line check) or an amount (an amount check), never both.
struct CheckDraft {
  std::optional<std::int64_t> amount_minor;
  std::vector<CheckLineDraft> lines;
  std::optional<std::int64_t> covers;
  std::optional<std::string> customer_id;
  bool operator==(const CheckDraft&) const = default;
};

constexpr auto describe(Tag<CheckDraft>) {
  using R = CheckDraft;
  return record<R>("CheckDraft", skip_unknown,
                   field("amountMinor", &R::amount_minor).defaulted().omit_none(),
                   field("lines", &R::lines).defaulted(),
                   field("covers", &R::covers).defaulted().omit_none(),
                   field("customerId", &R::customer_id).defaulted().omit_none());
}

// "order.split".
struct OrderSplitPayload {
  std::string order_id;
  std::vector<CheckDraft> checks;  // their order fixes each check's seq
  bool operator==(const OrderSplitPayload&) const = default;
};

constexpr auto describe(Tag<OrderSplitPayload>) {
  using P = OrderSplitPayload;
  return record<P>("OrderSplitPayload", skip_unknown, field("orderId", &P::order_id),
                   field("checks", &P::checks));
}

// "order.unsplit".
struct OrderUnsplitPayload {
  std::string order_id;
  bool operator==(const OrderUnsplitPayload&) const = default;
};

constexpr auto describe(Tag<OrderUnsplitPayload>) {
  using P = OrderUnsplitPayload;
  return record<P>("OrderUnsplitPayload", skip_unknown, field("orderId", &P::order_id));
}

// One child order asked for: lines it takes, or a share it owes.
struct ChildDraft {
  std::vector<CheckLineDraft> lines;
  std::optional<std::int64_t> amount_minor;
  std::optional<std::int64_t> guest_count;
  std::optional<std::string> customer_id;
  bool operator==(const ChildDraft&) const = default;
};

constexpr auto describe(Tag<ChildDraft>) {
  using R = ChildDraft;
  return record<R>("ChildDraft", skip_unknown, field("lines", &R::lines).defaulted(),
                   field("amountMinor", &R::amount_minor).defaulted().omit_none(),
                   field("guestCount", &R::guest_count).defaulted().omit_none(),
                   field("customerId", &R::customer_id).defaulted().omit_none());
}

// "order.split_orders".
struct OrderSplitOrdersPayload {
  std::string order_id;
  std::vector<ChildDraft> children;  // numbered 1, 2, ... in this order
  bool operator==(const OrderSplitOrdersPayload&) const = default;
};

constexpr auto describe(Tag<OrderSplitOrdersPayload>) {
  using P = OrderSplitOrdersPayload;
  return record<P>("OrderSplitOrdersPayload", skip_unknown, field("orderId", &P::order_id),
                   field("children", &P::children));
}

// "order.unsplit_orders": the parent of the split or any of its children.
struct OrderUnsplitOrdersPayload {
  std::string order_id;
  bool operator==(const OrderUnsplitOrdersPayload&) const = default;
};

constexpr auto describe(Tag<OrderUnsplitOrdersPayload>) {
  using P = OrderUnsplitOrdersPayload;
  return record<P>("OrderUnsplitOrdersPayload", skip_unknown, field("orderId", &P::order_id));
}

}  // namespace corvanto::records
