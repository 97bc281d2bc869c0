/*
 * Models each delivery step as a command struct and a matching event struct, and gives the codec
 * one describe overload per struct that pairs keys with members. Every command carries the order's
 * id and no event does, so a reader of an event must learn the order from around the payload.
 * Apart from the courier report, each event instead holds a staff id that cannot be absent. The
 * structs only hold data: nothing here checks a value or the order in which the steps happen.
 */
#pragma once
// The venue's own deliveries: an order's address and contact, how it left and when it arrived,
// a carrier's tracking number, and a booked courier with the intake service's reports. Command
// payloads refuse unknown keys; event payloads ignore them. Optional keys are left out when they
// hold nothing, except the address of "order.delivery_set", written as null when there is none.
#include <cstdint>
#include <optional>
#include <string>

#include "records/codec.hpp"
#include "records/external.hpp"

namespace corvanto::records {

// Address and contact are separate optionals, so a contact can be given without an address and the
// reverse. Equality goes member by member, and an absent name is not an empty one: nullopt and ""
// compare unequal.
struct OrderSetDeliveryPayload {
  std::string order_id;
  std::optional<ExternalDeliveryAddress> address;
  std::optional<std::string> contact_name;
  std::optional<std::string> contact_phone;
  bool operator==(const OrderSetDeliveryPayload&) const = default;
};
// Driver, carrier and tracking number are independent, and all three may be absent. They share one
// type, so a positional initializer with two of them swapped still compiles; take care when the
// member order changes.
struct OrderDispatchPayload {
  std::string order_id;
  std::optional<std::string> driver_staff_id;
  std::optional<std::string> carrier_name;
  std::optional<std::string> tracking_number;
  bool operator==(const OrderDispatchPayload&) const = default;
};
struct OrderMarkDeliveredPayload {
  std::string order_id;
  bool operator==(const OrderMarkDeliveredPayload&) const = default;
};
// Holds the same carrier and number pair as a dispatch but no driver, so tracking can be given
// apart from the dispatch itself.
struct OrderSetTrackingPayload {
  std::string order_id;
  std::optional<std::string> carrier_name;
  std::optional<std::string> tracking_number;
  bool operator==(const OrderSetTrackingPayload&) const = default;
};
struct OrderCourierBookPayload {
  std::string order_id;
  // A free string rather than an enum: a new provider needs no change to this type, but a misspelt
  // one is not caught by it either.
  std::string provider;
  bool operator==(const OrderCourierBookPayload&) const = default;
};

struct OrderDeliverySetPayload {
  std::optional<ExternalDeliveryAddress> address;
  std::optional<std::string> contact_name;
  std::optional<std::string> contact_phone;
  // The command has no such member, so the code that builds the event must supply it, as it must
  // the staff id below.
  std::optional<std::string> customer_id;
  std::string set_by_staff_id;
  bool operator==(const OrderDeliverySetPayload&) const = default;
};
struct OrderDispatchedPayload {
  std::optional<std::string> driver_staff_id;
  std::optional<std::string> carrier_name;
  std::optional<std::string> tracking_number;
  std::string dispatched_by_staff_id;
  bool operator==(const OrderDispatchedPayload&) const = default;
};
struct OrderDeliveredPayload {
  std::string marked_by_staff_id;
  bool operator==(const OrderDeliveredPayload&) const = default;
};
struct OrderTrackingSetPayload {
  std::optional<std::string> carrier_name;
  std::optional<std::string> tracking_number;
  std::string set_by_staff_id;
  bool operator==(const OrderTrackingSetPayload&) const = default;
};
struct OrderCourierRequestedPayload {
  std::string provider;
  std::string requested_by_staff_id;
  bool operator==(const OrderCourierRequestedPayload&) const = default;
};
// The courier fields after a report, whole: an absent one clears the stored value. The intake
// service's report carries the same fields with the order's id.
struct OrderCourierUpdatedPayload {
  // The only member that cannot be absent, so a report with a status alone is complete and stands
  // for five cleared fields.
  std::string status;
  std::optional<std::string> provider_ref;
  std::optional<std::string> tracking_url;
  // A whole number, so no fraction is lost in floating point. The type does not tie it to
  // fee_currency: either can be present without the other.
  std::optional<std::int64_t> fee_minor;
  std::optional<std::string> fee_currency;
  std::optional<std::string> reason;
  bool operator==(const OrderCourierUpdatedPayload&) const = default;
};
// Nests the event's struct instead of copying its members, so the report can be handed on as it is
// and a member added there is part of both.
struct OrderCourierUpdatePayload {
  std::string order_id;
  OrderCourierUpdatedPayload report;
  bool operator==(const OrderCourierUpdatePayload&) const = default;
};

constexpr auto describe(Tag<OrderSetDeliveryPayload>) {
  using R = OrderSetDeliveryPayload;
  // The address has neither defaulted() nor omit_none(), unlike the two contact fields; keep that
  // difference when adding keys here.
  return record<R>("OrderSetDeliveryPayload", refuse_unknown, field("orderId", &R::order_id),
                   field("address", &R::address),
                   field("contactName", &R::contact_name).defaulted().omit_none(),
                   field("contactPhone", &R::contact_phone).defaulted().omit_none());
}
constexpr auto describe(Tag<OrderDispatchPayload>) {
  using R = OrderDispatchPayload;
  return record<R>("OrderDispatchPayload", refuse_unknown, field("orderId", &R::order_id),
                   field("driverStaffId", &R::driver_staff_id).defaulted().omit_none(),
                   field("carrierName", &R::carrier_name).defaulted().omit_none(),
                   field("trackingNumber", &R::tracking_number).defaulted().omit_none());
}
constexpr auto describe(Tag<OrderMarkDeliveredPayload>) {
  using R = OrderMarkDeliveredPayload;
  // The order's id is the one key taken: {"orderId":"o1","note":"x"} is refused because of "note".
  // A sender must therefore not use a new key before this list has it.
  return record<R>("OrderMarkDeliveredPayload", refuse_unknown, field("orderId", &R::order_id));
}
constexpr auto describe(Tag<OrderSetTrackingPayload>) {
  using R = OrderSetTrackingPayload;
  return record<R>("OrderSetTrackingPayload", refuse_unknown, field("orderId", &R::order_id),
                   field("carrierName", &R::carrier_name).defaulted().omit_none(),
                   field("trackingNumber", &R::tracking_number).defaulted().omit_none());
}
constexpr auto describe(Tag<OrderCourierBookPayload>) {
  using R = OrderCourierBookPayload;
  return record<R>("OrderCourierBookPayload", refuse_unknown, field("orderId", &R::order_id),
                   field("provider", &R::provider));
}
// These keys also appear in the intake service's command through flat(), so renaming one changes
// both forms at once.
constexpr auto describe(Tag<OrderCourierUpdatedPayload>) {
  using R = OrderCourierUpdatedPayload;
  return record<R>("OrderCourierUpdatedPayload", skip_unknown, field("status", &R::status),
                   field("providerRef", &R::provider_ref).defaulted().omit_none(),
                   field("trackingUrl", &R::tracking_url).defaulted().omit_none(),
                   field("feeMinor", &R::fee_minor).defaulted().omit_none(),
                   field("feeCurrency", &R::fee_currency).defaulted().omit_none(),
                   field("reason", &R::reason).defaulted().omit_none());
}
constexpr auto describe(Tag<OrderCourierUpdatePayload>) {
  using R = OrderCourierUpdatePayload;
  // flat() puts the report's keys beside the order's id, with no "report" key. Order "o1" with
  // status "new" and nothing else becomes {"orderId":"o1","status":"new"}.
  return record<R>("OrderCourierUpdatePayload", refuse_unknown, field("orderId", &R::order_id),
                   flat(&R::report));
}
constexpr auto describe(Tag<OrderDeliverySetPayload>) {
  using R = OrderDeliverySetPayload;
  // skip_unknown lets an event written with an extra key still be read by code that does not know
  // the key.
  return record<R>("OrderDeliverySetPayload", skip_unknown, field("address", &R::address),
                   field("contactName", &R::contact_name).defaulted().omit_none(),
                   field("contactPhone", &R::contact_phone).defaulted().omit_none(),
                   field("customerId", &R::customer_id).defaulted().omit_none(),
                   field("setByStaffId", &R::set_by_staff_id));
}
// Keys are bound by member pointer, so a member can be renamed or moved in the struct without
// changing the written form; changing a key string does change it.
constexpr auto describe(Tag<OrderDispatchedPayload>) {
  using R = OrderDispatchedPayload;
  return record<R>("OrderDispatchedPayload", skip_unknown,
                   field("driverStaffId", &R::driver_staff_id).defaulted().omit_none(),
                   field("carrierName", &R::carrier_name).defaulted().omit_none(),
                   field("trackingNumber", &R::tracking_number).defaulted().omit_none(),
                   field("dispatchedByStaffId", &R::dispatched_by_staff_id));
}
constexpr auto describe(Tag<OrderDeliveredPayload>) {
  using R = OrderDeliveredPayload;
  return record<R>("OrderDeliveredPayload", skip_unknown,
                   field("markedByStaffId", &R::marked_by_staff_id));
}
constexpr auto describe(Tag<OrderTrackingSetPayload>) {
  using R = OrderTrackingSetPayload;
  return record<R>("OrderTrackingSetPayload", skip_unknown,
                   field("carrierName", &R::carrier_name).defaulted().omit_none(),
                   field("trackingNumber", &R::tracking_number).defaulted().omit_none(),
                   field("setByStaffId", &R::set_by_staff_id));
}
// Neither key is marked defaulted() or omit_none(), since both members are plain strings with no
// absent state.
constexpr auto describe(Tag<OrderCourierRequestedPayload>) {
  using R = OrderCourierRequestedPayload;
  return record<R>("OrderCourierRequestedPayload", skip_unknown, field("provider", &R::provider),
                   field("requestedByStaffId", &R::requested_by_staff_id));
}

}  // namespace corvanto::records
