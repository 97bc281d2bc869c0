#pragma once
// Small records shaped like the system's payloads, to exercise every rule of the codec.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.hpp"

namespace fixture {

using namespace corvanto::records;

enum class OrderKind { DineIn, TakeAway, Delivery };
constexpr auto describe(Tag<OrderKind>) {
  return variants<OrderKind>("dine_in", "take_away", "delivery");
}

struct RejectPayload {
  std::string external_order_id;
  std::string reason;
  bool operator==(const RejectPayload&) const = default;
};
constexpr auto describe(Tag<RejectPayload>) {
  return record<RejectPayload>("ExternalOrderRejectPayload", refuse_unknown,
                               field("externalOrderId", &RejectPayload::external_order_id),
                               field("reason", &RejectPayload::reason));
}

struct RedactPayload {
  std::string external_order_id;
  bool operator==(const RedactPayload&) const = default;
};
constexpr auto describe(Tag<RedactPayload>) {
  return record<RedactPayload>("ExternalOrderRedactPayload", refuse_unknown,
                               field("externalOrderId", &RedactPayload::external_order_id));
}

struct CancelRequestPayload {
  std::string external_order_id;
  std::optional<std::string> reason;
  std::optional<Approval> approval;
  bool operator==(const CancelRequestPayload&) const = default;
};
constexpr auto describe(Tag<CancelRequestPayload>) {
  return record<CancelRequestPayload>(
      "ExternalCancelRequestPayload", refuse_unknown,
      field("externalOrderId", &CancelRequestPayload::external_order_id),
      field("reason", &CancelRequestPayload::reason).defaulted(),
      field("approval", &CancelRequestPayload::approval).defaulted());
}

// An event payload: skips undeclared keys, leaves none out when writing.
struct RejectedPayload {
  std::string external_order_id;
  std::string reason;
  std::optional<std::string> staff_id;
  bool operator==(const RejectedPayload&) const = default;
};
constexpr auto describe(Tag<RejectedPayload>) {
  return record<RejectedPayload>("ExternalOrderRejectedPayload", skip_unknown,
                                 field("externalOrderId", &RejectedPayload::external_order_id),
                                 field("reason", &RejectedPayload::reason),
                                 field("staffId", &RejectedPayload::staff_id).omit_none());
}

// Defaulted fields before a required one in the array form.
struct ReceiveLike {
  std::string external_order_id;
  std::string platform;
  std::optional<std::string> bridge_venue_id;
  bool is_pre_order = false;
  OrderKind order_type = OrderKind::DineIn;
  bool operator==(const ReceiveLike&) const = default;
};
constexpr auto describe(Tag<ReceiveLike>) {
  return record<ReceiveLike>("ExternalOrderReceivePayload", refuse_unknown,
                             field("externalOrderId", &ReceiveLike::external_order_id),
                             field("platform", &ReceiveLike::platform),
                             field("bridgeVenueId", &ReceiveLike::bridge_venue_id).defaulted(),
                             field("isPreOrder", &ReceiveLike::is_pre_order).defaulted(),
                             field("orderType", &ReceiveLike::order_type));
}

struct Promotion {
  std::optional<std::string> name;
  std::int64_t amount_minor = 0;
  bool operator==(const Promotion&) const = default;
};
constexpr auto describe(Tag<Promotion>) {
  return record<Promotion>("ExternalOrderPromotion", skip_unknown,
                           field("name", &Promotion::name).defaulted(),
                           field("amountMinor", &Promotion::amount_minor).defaulted());
}

// Optional without default: absent from the object is none, but the array needs the element.
struct DecisionRequest {
  std::string id;
  std::optional<std::int64_t> prep_time_minutes;
  std::optional<std::string> error;
  bool operator==(const DecisionRequest&) const = default;
};
constexpr auto describe(Tag<DecisionRequest>) {
  return record<DecisionRequest>("ExternalDecisionRequest", skip_unknown,
                                 field("id", &DecisionRequest::id),
                                 field("prepTimeMinutes", &DecisionRequest::prep_time_minutes),
                                 field("error", &DecisionRequest::error));
}

struct Remake {
  std::string original_id;
  bool operator==(const Remake&) const = default;
};
constexpr auto describe(Tag<Remake>) {
  return record<Remake>("ExternalRemake", skip_unknown,
                        field("originalId", &Remake::original_id));
}

struct Item {
  std::string name;
  std::int64_t qty = 0;
  double weight = 0;
  bool operator==(const Item&) const = default;
};
constexpr auto describe(Tag<Item>) {
  return record<Item>("ExternalItem", skip_unknown, field("name", &Item::name),
                      field("qty", &Item::qty).defaulted(),
                      field("weight", &Item::weight).defaulted().omit_default());
}

// One of everything the codec knows.
struct Order {
  std::vector<Item> items;
  std::optional<Remake> remake;
  std::int64_t total_minor = 0;
  std::uint32_t covers = 0;
  std::vector<OrderKind> kinds;
  std::map<std::string, std::int64_t> counts;
  Json extra;
  bool rush = false;
  std::vector<std::string> tags;
  bool operator==(const Order&) const = default;
};
constexpr auto describe(Tag<Order>) {
  return record<Order>("Order", skip_unknown,
                       field("items", &Order::items),
                       field("remake", &Order::remake).omit_none(),
                       field("totalMinor", &Order::total_minor),
                       field("covers", &Order::covers).defaulted(),
                       field("kinds", &Order::kinds).defaulted(),
                       field("counts", &Order::counts).defaulted(),
                       field("extra", &Order::extra).defaulted(),
                       field("rush", &Order::rush).defaulted().omit_default(),
                       field("tags", &Order::tags).defaulted().omit_default());
}

// A group of members two records share, described once and written flat into each, beside the
// same record with the members written out: every form of the two must be the same.
struct Reach {
  std::string host;
  std::optional<std::int64_t> port;
  std::int64_t timeout_ms = 5000;
  bool operator==(const Reach&) const = default;
};
constexpr auto describe(Tag<Reach>) {
  return record<Reach>("Reach", refuse_unknown, field("host", &Reach::host),
                       field("port", &Reach::port).omit_none(),
                       field("timeoutMs", &Reach::timeout_ms).defaulted().omit_default());
}
struct Dial {
  std::string name;
  Reach reach;
  std::vector<std::string> tags;
  bool operator==(const Dial&) const = default;
};
constexpr auto describe(Tag<Dial>) {
  return record<Dial>("Dial", refuse_unknown, field("name", &Dial::name), flat(&Dial::reach),
                      field("tags", &Dial::tags).defaulted());
}
struct DialWrittenOut {
  std::string name;
  std::string host;
  std::optional<std::int64_t> port;
  std::int64_t timeout_ms = 5000;
  std::vector<std::string> tags;
};
constexpr auto describe(Tag<DialWrittenOut>) {
  using D = DialWrittenOut;
  return record<D>("Dial", refuse_unknown, field("name", &D::name), field("host", &D::host),
                   field("port", &D::port).omit_none(),
                   field("timeoutMs", &D::timeout_ms).defaulted().omit_default(),
                   field("tags", &D::tags).defaulted());
}


// The same group read and written as plain fields of their types (what the read models do with a
// payload's group): no defaults and no omissions of the part's description.
struct PlainDial {
  std::string name;
  Reach reach;
  bool operator==(const PlainDial&) const = default;
};
constexpr auto describe(Tag<PlainDial>) {
  return record<PlainDial>("PlainDial", refuse_unknown, field("name", &PlainDial::name),
                           flat(&PlainDial::reach).as_plain());
}
struct PlainDialWrittenOut {
  std::string name;
  std::string host;
  std::optional<std::int64_t> port;
  std::int64_t timeout_ms = 5000;
};
constexpr auto describe(Tag<PlainDialWrittenOut>) {
  using D = PlainDialWrittenOut;
  return record<D>("PlainDial", refuse_unknown, field("name", &D::name), field("host", &D::host),
                   field("port", &D::port), field("timeoutMs", &D::timeout_ms));
}

}  // namespace fixture
