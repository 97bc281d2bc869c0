/*
 * Pairs plain structs with constexpr descriptions that let the shared codec read and write them as
 * a JSON object or an array. A description ties keys to members, says which keys may be absent,
 * and fixes each member's position in the array form, so inserting or reordering fields changes
 * that form. The promotions alone have a hand-written codec, to keep absent, null and an empty
 * list apart. The types follow an order's life: the document, requests to accept, reject or cancel
 * it, failure reports naming a request by id, picking, and the resulting events. States, actions
 * and payment types are plain strings, whose values decoding does not check.
 */
#pragma once
// Delivery-platform orders: the order document the intake service submits, its lines, the
// requests waiting for the intake service, and the payloads of every "external_order." command
// and event. Command payloads refuse keys they do not declare; event payloads, stored requests
// and everything nested skip them, since the platforms add keys of their own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/approval.hpp"
#include "records/codec.hpp"
#include "records/external.hpp"
#include "records/order_kind.hpp"

namespace corvanto::records {

// ---------------------------------------------------------------------------------------------
// The order document and its lines

struct ExternalItemModifier {
  std::string name;
  // Absent reads as 0, so a modifier without a price adds nothing; it is written even when 0. The
  // two deltas below stay none instead, which keeps "not given" apart from a real 0.
  std::int64_t price_delta_minor = 0;
  std::optional<std::int64_t> price_delta_original_minor;
  std::optional<std::int64_t> price_delta_expected_minor;
  bool operator==(const ExternalItemModifier&) const = default;
};

constexpr auto describe(Tag<ExternalItemModifier>) {
  using R = ExternalItemModifier;
  return record<R>("ExternalItemModifier", skip_unknown, field("name", &R::name),
                   field("priceDeltaMinor", &R::price_delta_minor).defaulted(),
                   field("priceDeltaOriginalMinor", &R::price_delta_original_minor)
                       .defaulted()
                       .omit_none(),
                   field("priceDeltaExpectedMinor", &R::price_delta_expected_minor)
                       .defaulted()
                       .omit_none());
}

// The weighed or measured amount of a whole line, in thousandths of `unit` ("g", "ml").
struct ExternalItemMeasure {
  // Counts thousandths, so 250 g is 250000 with the unit "g". As the amount already covers the
  // whole line, it must not be multiplied by the item's `qty`.
  std::int64_t quantity_milli = 0;
  std::string unit;
  bool operator==(const ExternalItemMeasure&) const = default;
};

constexpr auto describe(Tag<ExternalItemMeasure>) {
  using R = ExternalItemMeasure;
  return record<R>("ExternalItemMeasure", skip_unknown,
                   field("quantityMilli", &R::quantity_milli), field("unit", &R::unit));
}

// One line of the order document. The external id, name, count and unit price are required;
// everything else may be missing, so a line with no catalog item still decodes.
struct ExternalItem {
  std::string external_id;
  std::optional<std::string> catalog_item_id;
  std::optional<std::string> brand;
  std::string name;
  // A whole count. A fractional amount has no place here: it goes in `measure`.
  std::int64_t qty = 0;
  std::int64_t unit_price_minor = 0;
  // None means the document gave no such price, which is different from a price of 0. Code that
  // compares it with `unit_price_minor` has to handle none first.
  std::optional<std::int64_t> unit_price_original_minor;
  std::optional<std::int64_t> unit_price_expected_minor;
  std::optional<ExternalItemMeasure> measure;
  std::vector<ExternalItemModifier> modifiers;
  std::optional<std::string> note;
  bool operator==(const ExternalItem&) const = default;
};

constexpr auto describe(Tag<ExternalItem>) {
  using R = ExternalItem;
  // An object may leave out catalogItemId and brand, but both stand before the required name, so
  // the array form still needs an entry in their places. An absent modifiers key reads as an empty
  // list; it carries no rule for leaving it out, so an empty list is written as [].
  return record<R>(
      "ExternalItem", skip_unknown, field("externalId", &R::external_id),
      field("catalogItemId", &R::catalog_item_id).defaulted().omit_none(),
      field("brand", &R::brand).defaulted().omit_none(), field("name", &R::name),
      field("qty", &R::qty), field("unitPriceMinor", &R::unit_price_minor),
      field("unitPriceOriginalMinor", &R::unit_price_original_minor).defaulted().omit_none(),
      field("unitPriceExpectedMinor", &R::unit_price_expected_minor).defaulted().omit_none(),
      field("measure", &R::measure).defaulted().omit_none(),
      field("modifiers", &R::modifiers).defaulted(),
      field("note", &R::note).defaulted().omit_none());
}

struct ExternalPlatformBrand {
  std::string key;
  // May be none even when the brand is known by its key, so code that shows the brand needs
  // something to fall back on.
  std::optional<std::string> name;
  bool operator==(const ExternalPlatformBrand&) const = default;
};

constexpr auto describe(Tag<ExternalPlatformBrand>) {
  using R = ExternalPlatformBrand;
  return record<R>("ExternalPlatformBrand", skip_unknown, field("key", &R::key),
                   field("name", &R::name).defaulted().omit_none());
}

struct ExternalRemake {
  // Names the earlier order that is being made again. The remake itself travels inside a document
  // with an external order id of its own.
  std::string original_external_id;
  std::optional<std::string> fault;  // "venue": the remake is at the venue's cost
  bool operator==(const ExternalRemake&) const = default;
};

constexpr auto describe(Tag<ExternalRemake>) {
  using R = ExternalRemake;
  // A missing fault means only that none was named; it must not be taken for "venue", which puts
  // the cost on the venue.
  return record<R>("ExternalRemake", skip_unknown,
                   field("originalExternalId", &R::original_external_id),
                   field("fault", &R::fault).defaulted().omit_none());
}

// All four members are optional, so even an empty object decodes as a promotion about which
// nothing is known. An amount of none is unknown rather than 0, and a sum over promotions has to
// decide what to do with it.
struct ExternalOrderPromotion {
  std::optional<std::string> name;
  std::optional<std::string> type;
  std::optional<std::int64_t> discount_minor;
  std::optional<std::int64_t> venue_sponsored_minor;
  bool operator==(const ExternalOrderPromotion&) const = default;
};

constexpr auto describe(Tag<ExternalOrderPromotion>) {
  using R = ExternalOrderPromotion;
  return record<R>("ExternalOrderPromotion", skip_unknown,
                   field("name", &R::name).defaulted().omit_none(),
                   field("type", &R::type).defaulted().omit_none(),
                   field("discountMinor", &R::discount_minor).defaulted().omit_none(),
                   field("venueSponsoredMinor", &R::venue_sponsored_minor).defaulted().omit_none());
}

// The document's `promotions` in its three states: absent (the platform did not say), null (it
// cannot say which applied) and a list (those that applied, maybe none).
struct ExternalPromotions {
  // Needed because `list` alone cannot tell an absent key from a null one: both leave it empty.
  // The codec sets this as soon as it is called for a value, so false remains only when the key
  // was not there.
  bool given = false;
  std::optional<std::vector<ExternalOrderPromotion>> list;  // none with `given`: null
  // Compares `given` as well as the list, so an explicit null is not equal to a
  // default-constructed value. The receive payload relies on that difference when it leaves out
  // the default.
  bool operator==(const ExternalPromotions&) const = default;
};

// Written by hand because a described record would be read from an object or array of its fields,
// whereas here the value itself is null or a list. The specialization has to stand before any code
// that would instantiate Codec for this type, so keep it above the receive payload.
template <>
struct Codec<ExternalPromotions> {
  using List = std::vector<ExternalOrderPromotion>;
  // Runs only for a key that is present, which is why `given` is set before looking at the value.
  // Null gives an empty `list`, [] gives a list with no entries, and the two stay distinct.
  static Status from_value(Json& value, ExternalPromotions& out) {
    out.given = true;
    if (value.is_null()) {
      out.list.reset();
      return {};
    }
    // emplace starts a fresh list, dropping whatever `out` held before, and the list codec fills
    // it in place. On failure `out` may hold part of a list, so use it only when the status is
    // good.
    return Codec<List>::from_value(value, out.list.emplace());
  }
  // The streaming twin of from_value; both must give the same three states, so a change to one
  // belongs in the other too.
  static Status from_text(TextReader& reader, ExternalPromotions& out) {
    out.given = true;
    // One character is enough to choose: of the JSON values only null starts with "n". Anything
    // else goes to the list codec, which expects a list and reports what does not fit.
    if (reader.peek() == 'n') {
      // Takes the "n" already seen, so that ident has just "ull" left to match. A broken word such
      // as "nul" therefore comes back as a failed status, not as null.
      reader.bump();
      out.list.reset();
      return reader.ident("ull");
    }
    return Codec<List>::from_text(reader, out.list.emplace());
  }
  // Does not look at `given`, so an absent value would come out as null here. Keeping it absent is
  // the job of the field's omit_default in the receive payload; another record that holds this
  // type needs the same rule.
  static void to_value(const ExternalPromotions& value, Json& out) {
    if (value.list)
      Codec<List>::to_value(*value.list, out);
    else
      out = nullptr;
  }
  // Appends to `out`, which already holds the text written so far, where to_value replaces its
  // target. As there, an empty `list` is written as null whether or not `given` is set.
  static void to_text(const ExternalPromotions& value, std::string& out) {
    if (value.list)
      Codec<List>::to_text(*value.list, out);
    else
      out += "null";
  }
};

// The document as the intake service submits it. Its own keys are strict while the items, brand,
// remake and promotions inside it are lenient: a new key on an item is skipped, but a new key at
// this level is refused until it is declared here.
struct ExternalOrderReceivePayload {
  std::string external_order_id;
  std::string platform;  // "direct": ordered online with the venue itself
  std::optional<std::string> bridge_venue_id;
  std::optional<std::string> display_code;
  std::optional<std::string> brand;
  // The kind and the channel spell take-away differently: such an order has "take_away" here and
  // "takeaway" in `channel`, and swapping the two fails to decode. Both keys are required; the
  // delivery defaults serve only values built in code.
  OrderKind order_type = OrderKind::delivery;
  Channel channel = Channel::delivery;
  std::optional<std::string> accept_deadline;
  // Absent reads as false. Nothing here ties it to `scheduled_for`, so a pre-order without a time,
  // or a time without the flag, decodes as well.
  bool is_pre_order = false;
  std::optional<std::string> scheduled_for;
  std::optional<std::string> ready_by;
  std::string payment_type;  // "prepaid" or "cash_on_delivery"
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> customer_note;
  std::optional<std::string> delivered_by;
  std::optional<ExternalDeliveryAddress> delivery_address;
  std::optional<ExternalPlatformBrand> platform_brand;
  // Three states, unlike `is_pre_order`: none means the document did not say, and it is left out
  // again on writing instead of turning into false.
  std::optional<bool> is_test;
  std::optional<ExternalRemake> remake;
  // The key is required, so a document without items is refused, yet an empty list passes
  // decoding.
  std::vector<ExternalItem> items;
  std::optional<std::string> currency;
  std::int64_t total_minor = 0;  // what the guest was charged in all
  // This and `fees_minor` are none when the document does not break the total down. Decoding does
  // not check that they add up to `total_minor`.
  std::optional<std::int64_t> items_total_minor;
  std::optional<std::int64_t> fees_minor;
  ExternalPromotions promotions;
  bool operator==(const ExternalOrderReceivePayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderReceivePayload>) {
  using R = ExternalOrderReceivePayload;
  // Promotions use omit_default where the other optional keys use omit_none. The untouched value
  // (given false, no list) is left out, while a null that was received has given true, differs
  // from the default and is written back as null. So all three states survive a round trip.
  return record<R>(
      "ExternalOrderReceivePayload", refuse_unknown,
      field("externalOrderId", &R::external_order_id), field("platform", &R::platform),
      field("bridgeVenueId", &R::bridge_venue_id).defaulted().omit_none(),
      field("displayCode", &R::display_code).defaulted().omit_none(),
      field("brand", &R::brand).defaulted().omit_none(), field("orderType", &R::order_type),
      field("channel", &R::channel),
      field("acceptDeadline", &R::accept_deadline).defaulted().omit_none(),
      field("isPreOrder", &R::is_pre_order).defaulted(),
      field("scheduledFor", &R::scheduled_for).defaulted().omit_none(),
      field("readyBy", &R::ready_by).defaulted().omit_none(),
      field("paymentType", &R::payment_type),
      field("customerName", &R::customer_name).defaulted().omit_none(),
      field("customerPhone", &R::customer_phone).defaulted().omit_none(),
      field("customerNote", &R::customer_note).defaulted().omit_none(),
      field("deliveredBy", &R::delivered_by).defaulted().omit_none(),
      field("deliveryAddress", &R::delivery_address).defaulted().omit_none(),
      field("platformBrand", &R::platform_brand).defaulted().omit_none(),
      field("isTest", &R::is_test).defaulted().omit_none(),
      field("remake", &R::remake).defaulted().omit_none(), field("items", &R::items),
      field("currency", &R::currency).defaulted().omit_none(),
      field("totalMinor", &R::total_minor),
      field("itemsTotalMinor", &R::items_total_minor).defaulted().omit_none(),
      field("feesMinor", &R::fees_minor).defaulted().omit_none(),
      field("promotions", &R::promotions).defaulted().omit_default());
}

// ---------------------------------------------------------------------------------------------
// Written only, by the platform-order reads

// "notReported", "unresolved" or "applied" with its campaigns.
struct ExternalOrderPromotionState {
  // Turns the two-part state of ExternalPromotions into one word that a reader can switch on.
  std::string state;
  std::optional<std::vector<ExternalOrderPromotion>> campaigns;
  bool operator==(const ExternalOrderPromotionState&) const = default;
};

constexpr auto describe(Tag<ExternalOrderPromotionState>) {
  using R = ExternalOrderPromotionState;
  // Campaigns are left out only when none. An applied state with an empty list still writes
  // "campaigns": [], which says that no promotion applied.
  return record<R>("ExternalOrderPromotionState", skip_unknown, field("state", &R::state),
                   field("campaigns", &R::campaigns).defaulted().omit_none());
}

// Maps the three states of the document's promotions: an absent key gives "notReported", null
// gives "unresolved", and a list gives "applied" with a copy of it. An empty list counts as
// applied too, with no campaigns.
inline ExternalOrderPromotionState promotion_state(const ExternalPromotions& promotions) {
  // This test has to come first: an absent key also has no list, so with the two tests swapped it
  // would be reported as "unresolved".
  if (!promotions.given) return {"notReported", std::nullopt};
  if (!promotions.list) return {"unresolved", std::nullopt};
  return {"applied", promotions.list};
}

// A line the platform sold below its own price.
struct PlatformMarkdownLine {
  std::int64_t qty = 0;
  std::int64_t unit_price_minor = 0;
  // Not optional, unlike the same price on ExternalItem: such a line can be built only where the
  // platform gave its original price. Both prices are per unit, so with 2 sold at 800 instead of
  // 1000 the line was marked down by 400 in all.
  std::int64_t unit_price_original_minor = 0;
  bool operator==(const PlatformMarkdownLine&) const = default;
};

constexpr auto describe(Tag<PlatformMarkdownLine>) {
  using R = PlatformMarkdownLine;
  return record<R>("PlatformMarkdownLine", skip_unknown, field("qty", &R::qty),
                   field("unitPriceMinor", &R::unit_price_minor),
                   field("unitPriceOriginalMinor", &R::unit_price_original_minor));
}

struct PlatformVatBand {
  std::optional<std::int64_t> vat_bp;  // null: the lines carry no rate
  std::int64_t gross_minor = 0;
  bool operator==(const PlatformVatBand&) const = default;
};

constexpr auto describe(Tag<PlatformVatBand>) {
  using R = PlatformVatBand;
  // The rate has no omit_none, so a band without one is written with "vatBp": null. A reader finds
  // the key in every band and can tell "no rate" from a rate of 0.
  return record<R>("PlatformVatBand", skip_unknown, field("vatBp", &R::vat_bp),
                   field("grossMinor", &R::gross_minor));
}

// ---------------------------------------------------------------------------------------------
// Accept or reject

struct ExternalDecisionPayload {
  std::string external_order_id;
  // Plain text, so a value such as "Accept" decodes as well; this type does not hold it to the two
  // words. Nor does it tie the optional members to the action: a rejection without a reason
  // decodes.
  std::string action;          // "accept" or "reject"
  std::string decision_point;  // "front", "expo" or "station:<id>"
  std::optional<std::int64_t> prep_time_minutes;
  std::optional<std::string> reason;
  bool operator==(const ExternalDecisionPayload&) const = default;
};

constexpr auto describe(Tag<ExternalDecisionPayload>) {
  using R = ExternalDecisionPayload;
  // The two optional keys may be absent, but with no omit_none a none is written as null. Both
  // forms read back as none.
  return record<R>("ExternalDecisionPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id), field("action", &R::action),
                   field("decisionPoint", &R::decision_point),
                   field("prepTimeMinutes", &R::prep_time_minutes).defaulted(),
                   field("reason", &R::reason).defaulted());
}

// Every key is written, none as null left out; the three optional ones need their positions in
// the array form even though an object may leave them out.
struct ExternalDecisionRequest {
  // Identifies this one request. ExternalDecisionFailedPayload carries a request id next to the
  // order id, so a late report can be told from one about a newer request.
  std::string request_id;
  std::string action;
  std::string decision_point;
  std::optional<std::int64_t> prep_time_minutes;
  std::optional<std::string> reason;
  std::string requested_by;
  std::string device_id;
  std::optional<std::string> error;
  bool operator==(const ExternalDecisionRequest&) const = default;
};

constexpr auto describe(Tag<ExternalDecisionRequest>) {
  using R = ExternalDecisionRequest;
  // The optional fields are deliberately not marked defaulted. In the array form a reason of none
  // still takes its place as null; dropping it would move requestedBy and deviceId one position
  // forward.
  return record<R>("ExternalDecisionRequest", skip_unknown, field("requestId", &R::request_id),
                   field("action", &R::action), field("decisionPoint", &R::decision_point),
                   field("prepTimeMinutes", &R::prep_time_minutes), field("reason", &R::reason),
                   field("requestedBy", &R::requested_by), field("deviceId", &R::device_id),
                   field("error", &R::error));
}

struct ExternalDecisionRequestedPayload {
  std::string external_order_id;
  // The event holds the whole request, not just its id, so a reader can rebuild the waiting
  // request from the event alone.
  ExternalDecisionRequest request;
  bool operator==(const ExternalDecisionRequestedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalDecisionRequestedPayload>) {
  using R = ExternalDecisionRequestedPayload;
  return record<R>("ExternalDecisionRequestedPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("request", &R::request));
}

// A report of the intake service; its event carries the command's payload unchanged.
struct ExternalDecisionFailedPayload {
  std::string external_order_id;
  std::string request_id;
  std::string error;
  bool operator==(const ExternalDecisionFailedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalDecisionFailedPayload>) {
  using R = ExternalDecisionFailedPayload;
  // One description serves both the command and its event, so the strict rule of the command
  // applies to the event too. A new key has to be declared here before anyone sends it.
  return record<R>("ExternalDecisionFailedPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("requestId", &R::request_id), field("error", &R::error));
}

struct ExternalOrderAcceptPayload {
  std::string external_order_id;
  // None means that no preparation time was given, which is not the same as 0 minutes.
  std::optional<std::int64_t> prep_time_minutes;
  bool operator==(const ExternalOrderAcceptPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderAcceptPayload>) {
  using R = ExternalOrderAcceptPayload;
  return record<R>("ExternalOrderAcceptPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("prepTimeMinutes", &R::prep_time_minutes).defaulted());
}

struct ExternalOrderAcceptedPayload {
  std::string external_order_id;
  // Required: an accepted event always names the local order that stands for the platform's order.
  // The cancelled, not collected and redacted events carry it as optional instead.
  std::string local_order_id;
  std::optional<std::int64_t> prep_time_minutes;
  std::string accepted_by_staff_id;
  bool operator==(const ExternalOrderAcceptedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderAcceptedPayload>) {
  using R = ExternalOrderAcceptedPayload;
  // In contrast to the command, a preparation time of none is left out here and not written as
  // null.
  return record<R>("ExternalOrderAcceptedPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("localOrderId", &R::local_order_id),
                   field("prepTimeMinutes", &R::prep_time_minutes).defaulted().omit_none(),
                   field("acceptedByStaffId", &R::accepted_by_staff_id));
}

struct ExternalOrderRejectPayload {
  std::string external_order_id;
  // Required, unlike the reason of a cancellation or of an order not collected. An empty text
  // still decodes, as only the key's presence and type are settled here.
  std::string reason;
  bool operator==(const ExternalOrderRejectPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderRejectPayload>) {
  using R = ExternalOrderRejectPayload;
  return record<R>("ExternalOrderRejectPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id), field("reason", &R::reason));
}

struct ExternalOrderRejectedPayload {
  std::string external_order_id;
  std::string reason;  // as sent, untrimmed
  std::string rejected_by_staff_id;
  bool operator==(const ExternalOrderRejectedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderRejectedPayload>) {
  using R = ExternalOrderRejectedPayload;
  return record<R>("ExternalOrderRejectedPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id), field("reason", &R::reason),
                   field("rejectedByStaffId", &R::rejected_by_staff_id));
}

// ---------------------------------------------------------------------------------------------
// Cancelled and not collected

struct ExternalOrderCancelPayload {
  std::string external_order_id;
  std::optional<std::string> reason;
  bool operator==(const ExternalOrderCancelPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderCancelPayload>) {
  using R = ExternalOrderCancelPayload;
  // A missing reason and a null one both reach the handler as none, so the two cannot be told
  // apart afterwards.
  return record<R>("ExternalOrderCancelPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("reason", &R::reason).defaulted());
}

struct ExternalOrderCancelledPayload {
  std::string external_order_id;
  std::optional<std::string> reason;  // "venue_cancelled: ..." when the venue asked
  // None when there is no local order to name, so a reader must not expect every cancelled
  // platform order to have one.
  std::optional<std::string> local_order_id;
  // Set when a payment the platform does not hand back kept the local order from being voided.
  std::optional<std::string> notice;
  bool operator==(const ExternalOrderCancelledPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderCancelledPayload>) {
  using R = ExternalOrderCancelledPayload;
  return record<R>("ExternalOrderCancelledPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("reason", &R::reason).defaulted().omit_none(),
                   field("localOrderId", &R::local_order_id).defaulted().omit_none(),
                   field("notice", &R::notice).defaulted().omit_none());
}

struct ExternalCancelRequestPayload {
  std::string external_order_id;
  std::string reason;
  // The approval comes with the command in full, while the request made from it has just the text
  // `approved_by`.
  std::optional<Approval> approval;
  bool operator==(const ExternalCancelRequestPayload&) const = default;
};

constexpr auto describe(Tag<ExternalCancelRequestPayload>) {
  using R = ExternalCancelRequestPayload;
  return record<R>("ExternalCancelRequestPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id), field("reason", &R::reason),
                   field("approval", &R::approval).defaulted());
}

struct ExternalCancelRequest {
  std::string request_id;
  std::string reason;  // trimmed
  std::string requested_by;
  std::optional<std::string> approved_by;
  std::string device_id;
  std::optional<std::string> error;
  bool operator==(const ExternalCancelRequest&) const = default;
};

constexpr auto describe(Tag<ExternalCancelRequest>) {
  using R = ExternalCancelRequest;
  // Here a none is left out, unlike in ExternalDecisionRequest, where it is written as null. In
  // the array form approvedBy stands before the required deviceId, so it still needs its place;
  // error is last and may be dropped.
  return record<R>("ExternalCancelRequest", skip_unknown, field("requestId", &R::request_id),
                   field("reason", &R::reason), field("requestedBy", &R::requested_by),
                   field("approvedBy", &R::approved_by).defaulted().omit_none(),
                   field("deviceId", &R::device_id),
                   field("error", &R::error).defaulted().omit_none());
}

struct ExternalCancelRequestedPayload {
  std::string external_order_id;
  // Carried whole, as in the decision event, so the request's id, reason and requester can be read
  // without looking anything up.
  ExternalCancelRequest request;
  bool operator==(const ExternalCancelRequestedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalCancelRequestedPayload>) {
  using R = ExternalCancelRequestedPayload;
  return record<R>("ExternalCancelRequestedPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("request", &R::request));
}

struct ExternalCancelFailedPayload {
  std::string external_order_id;
  // Says which cancel request failed; the order id alone would not tell a repeated request from
  // the first one.
  std::string request_id;
  std::string error;
  bool operator==(const ExternalCancelFailedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalCancelFailedPayload>) {
  using R = ExternalCancelFailedPayload;
  return record<R>("ExternalCancelFailedPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("requestId", &R::request_id), field("error", &R::error));
}

struct ExternalOrderNotCollectPayload {
  std::string external_order_id;
  std::optional<std::string> reason;
  bool operator==(const ExternalOrderNotCollectPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderNotCollectPayload>) {
  using R = ExternalOrderNotCollectPayload;
  // An absent reason is accepted and reads as none; if this payload is written, that none becomes
  // null.
  return record<R>("ExternalOrderNotCollectPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("reason", &R::reason).defaulted());
}

struct ExternalOrderNotCollectedPayload {
  std::string external_order_id;
  std::optional<std::string> local_order_id;
  // Required, so a reader can tell a prepaid order from one still to be paid on delivery without
  // going back to the order document. It is text, as in the receive payload.
  std::string payment_type;
  std::string marked_by_staff_id;
  std::optional<std::string> reason;
  bool operator==(const ExternalOrderNotCollectedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderNotCollectedPayload>) {
  using R = ExternalOrderNotCollectedPayload;
  return record<R>("ExternalOrderNotCollectedPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("localOrderId", &R::local_order_id).defaulted().omit_none(),
                   field("paymentType", &R::payment_type),
                   field("markedByStaffId", &R::marked_by_staff_id),
                   field("reason", &R::reason).defaulted().omit_none());
}

// ---------------------------------------------------------------------------------------------
// Platform state, courier, preparation lead and redaction

struct ExternalOrderStatusSyncPayload {
  std::string external_order_id;
  // Free text and not an enum, so a state word that is new to this program still decodes; whoever
  // reads it must expect unknown words.
  std::string state;
  bool operator==(const ExternalOrderStatusSyncPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderStatusSyncPayload>) {
  using R = ExternalOrderStatusSyncPayload;
  return record<R>("ExternalOrderStatusSyncPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id), field("state", &R::state));
}

struct ExternalOrderStatusSyncedPayload {
  std::string external_order_id;
  std::string state;
  bool operator==(const ExternalOrderStatusSyncedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderStatusSyncedPayload>) {
  using R = ExternalOrderStatusSyncedPayload;
  // Has the same two keys as the command but skips unknown ones, which is why the two are separate
  // types: a stored event stays readable after a newer writer adds a key.
  return record<R>("ExternalOrderStatusSyncedPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id), field("state", &R::state));
}

// One entry of a platform order's state history.
struct ExternalOrderStateStamp {
  std::string state;
  // Kept as text and not parsed here, so a malformed time is not noticed when the entry is
  // decoded.
  std::string at;
  bool operator==(const ExternalOrderStateStamp&) const = default;
};

constexpr auto describe(Tag<ExternalOrderStateStamp>) {
  using R = ExternalOrderStateStamp;
  return record<R>("ExternalOrderStateStamp", skip_unknown, field("state", &R::state),
                   field("at", &R::at));
}

struct ExternalOrderCourierAssignPayload {
  std::string external_order_id;
  std::optional<std::string> courier_name;
  std::optional<std::string> courier_phone;
  std::optional<std::string> courier_eta_at;
  bool operator==(const ExternalOrderCourierAssignPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderCourierAssignPayload>) {
  using R = ExternalOrderCourierAssignPayload;
  // All three courier details are optional, so an order id alone decodes. An absent key and a null
  // one both become none, which means this type cannot tell "leave it as it was" from "clear it".
  return record<R>("ExternalOrderCourierAssignPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("courierName", &R::courier_name).defaulted(),
                   field("courierPhone", &R::courier_phone).defaulted(),
                   field("courierEtaAt", &R::courier_eta_at).defaulted());
}

struct ExternalOrderCourierAssignedPayload {
  std::string external_order_id;
  std::optional<std::string> courier_name;
  std::optional<std::string> courier_phone;
  std::optional<std::string> courier_eta_at;
  bool operator==(const ExternalOrderCourierAssignedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderCourierAssignedPayload>) {
  using R = ExternalOrderCourierAssignedPayload;
  // Details that are none are left out, so an event may hold the order id alone. A reader sees
  // what this assignment gave and not which details were missing from the command.
  return record<R>("ExternalOrderCourierAssignedPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("courierName", &R::courier_name).defaulted().omit_none(),
                   field("courierPhone", &R::courier_phone).defaulted().omit_none(),
                   field("courierEtaAt", &R::courier_eta_at).defaulted().omit_none());
}

struct ExternalOrderSetPrepLeadPayload {
  std::string external_order_id;
  // The 0 is only the value of a struct built in code. The key is not defaulted, so a command
  // without it is refused and does not set the lead to 0 by accident.
  std::int64_t prep_lead_minutes = 0;
  bool operator==(const ExternalOrderSetPrepLeadPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderSetPrepLeadPayload>) {
  using R = ExternalOrderSetPrepLeadPayload;
  return record<R>("ExternalOrderSetPrepLeadPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("prepLeadMinutes", &R::prep_lead_minutes));
}

struct ExternalOrderPrepLeadSetPayload {
  std::string external_order_id;
  // The lead itself and not a difference from the earlier one, so applying the same event twice
  // gives the same result.
  std::int64_t prep_lead_minutes = 0;
  bool operator==(const ExternalOrderPrepLeadSetPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderPrepLeadSetPayload>) {
  using R = ExternalOrderPrepLeadSetPayload;
  return record<R>("ExternalOrderPrepLeadSetPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("prepLeadMinutes", &R::prep_lead_minutes));
}

struct ExternalOrderRedactPayload {
  std::string external_order_id;
  bool operator==(const ExternalOrderRedactPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderRedactPayload>) {
  using R = ExternalOrderRedactPayload;
  return record<R>("ExternalOrderRedactPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id));
}

struct ExternalOrderRedactedPayload {
  // Carries ids only: the event that records a redaction holds no customer name, phone or address
  // of its own.
  std::string external_order_id;
  std::optional<std::string> local_order_id;
  bool operator==(const ExternalOrderRedactedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderRedactedPayload>) {
  using R = ExternalOrderRedactedPayload;
  return record<R>("ExternalOrderRedactedPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("localOrderId", &R::local_order_id).defaulted().omit_none());
}

// ---------------------------------------------------------------------------------------------
// Almost ready (the request itself, ExternalReadySoon, lives with the stored columns)

struct ExternalReadySoonPayload {
  // The command names just the order; the request with its details appears first in the requested
  // event below.
  std::string external_order_id;
  bool operator==(const ExternalReadySoonPayload&) const = default;
};

constexpr auto describe(Tag<ExternalReadySoonPayload>) {
  using R = ExternalReadySoonPayload;
  return record<R>("ExternalReadySoonPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id));
}

struct ExternalReadySoonRequestedPayload {
  std::string external_order_id;
  // ExternalReadySoon comes from records/external.hpp, so a change to that type also changes the
  // form of this event.
  ExternalReadySoon request;
  bool operator==(const ExternalReadySoonRequestedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalReadySoonRequestedPayload>) {
  using R = ExternalReadySoonRequestedPayload;
  return record<R>("ExternalReadySoonRequestedPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("request", &R::request));
}

struct ExternalReadySoonSentPayload {
  std::string external_order_id;
  // Ties the report to one request, as in the failed payload below. The two differ in their last
  // key: sentAt on success, error on failure.
  std::string request_id;
  std::string sent_at;
  bool operator==(const ExternalReadySoonSentPayload&) const = default;
};

constexpr auto describe(Tag<ExternalReadySoonSentPayload>) {
  using R = ExternalReadySoonSentPayload;
  return record<R>("ExternalReadySoonSentPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("requestId", &R::request_id), field("sentAt", &R::sent_at));
}

struct ExternalReadySoonFailedPayload {
  std::string external_order_id;
  std::string request_id;
  std::string error;
  bool operator==(const ExternalReadySoonFailedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalReadySoonFailedPayload>) {
  using R = ExternalReadySoonFailedPayload;
  return record<R>("ExternalReadySoonFailedPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("requestId", &R::request_id), field("error", &R::error));
}

// ---------------------------------------------------------------------------------------------
// Picking and the picked basket

struct ExternalPickCount {
  std::string external_id;
  // A whole number of units. The optional `qty_milli` beside it holds a quantity in thousandths,
  // so 1500 there means one and a half.
  std::int64_t count = 0;
  std::optional<std::int64_t> qty_milli;
  bool operator==(const ExternalPickCount&) const = default;
};

constexpr auto describe(Tag<ExternalPickCount>) {
  using R = ExternalPickCount;
  return record<R>("ExternalPickCount", skip_unknown, field("externalId", &R::external_id),
                   field("count", &R::count),
                   field("qtyMilli", &R::qty_milli).defaulted().omit_none());
}

struct ExternalPickReplacement {
  // The line being replaced, by external id, while `sku`, `name` and the price describe what goes
  // into the basket instead. The replacement has its own count and unit price, so its total may
  // differ from that of the line it stands for.
  std::string for_external_id;
  std::string sku;
  std::string name;
  std::int64_t qty = 0;
  std::int64_t unit_price_minor = 0;
  std::optional<std::string> catalog_item_id;
  bool operator==(const ExternalPickReplacement&) const = default;
};

constexpr auto describe(Tag<ExternalPickReplacement>) {
  using R = ExternalPickReplacement;
  return record<R>("ExternalPickReplacement", skip_unknown,
                   field("forExternalId", &R::for_external_id), field("sku", &R::sku),
                   field("name", &R::name), field("qty", &R::qty),
                   field("unitPriceMinor", &R::unit_price_minor),
                   field("catalogItemId", &R::catalog_item_id).defaulted().omit_none());
}

struct ExternalOrderPickClaimPayload {
  std::string external_order_id;
  // Absent reads as false, so taking an order over from another device has to be asked for
  // explicitly.
  bool takeover = false;
  bool operator==(const ExternalOrderPickClaimPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderPickClaimPayload>) {
  using R = ExternalOrderPickClaimPayload;
  return record<R>("ExternalOrderPickClaimPayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("takeover", &R::takeover).defaulted());
}

struct ExternalOrderPickClaimedPayload {
  std::string external_order_id;
  std::string staff_id;
  std::string device_id;
  // Present only when the claim displaced another device, so its absence marks an ordinary claim.
  std::optional<std::string> took_over_device_id;
  bool operator==(const ExternalOrderPickClaimedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderPickClaimedPayload>) {
  using R = ExternalOrderPickClaimedPayload;
  return record<R>("ExternalOrderPickClaimedPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("staffId", &R::staff_id), field("deviceId", &R::device_id),
                   field("tookOverDeviceId", &R::took_over_device_id).defaulted().omit_none());
}

struct ExternalOrderPickReleasePayload {
  std::string external_order_id;
  bool operator==(const ExternalOrderPickReleasePayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderPickReleasePayload>) {
  using R = ExternalOrderPickReleasePayload;
  // The order id is the only key and others are refused, so a caller cannot name a device to
  // release; the released event does carry one.
  return record<R>("ExternalOrderPickReleasePayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id));
}

struct ExternalOrderPickReleasedPayload {
  std::string external_order_id;
  std::string device_id;
  bool operator==(const ExternalOrderPickReleasedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderPickReleasedPayload>) {
  using R = ExternalOrderPickReleasedPayload;
  return record<R>("ExternalOrderPickReleasedPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("deviceId", &R::device_id));
}

// The whole picking state as the picker sees it, not a change to the last one.
struct ExternalOrderPickUpdatePayload {
  std::string external_order_id;
  std::vector<ExternalPickCount> packed;
  std::vector<std::string> unavailable;
  std::vector<ExternalPickReplacement> replacements;
  bool operator==(const ExternalOrderPickUpdatePayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderPickUpdatePayload>) {
  using R = ExternalOrderPickUpdatePayload;
  // Because the payload is the whole state, an absent list means an empty one and not "unchanged".
  // If one update marks a line unavailable and the next sends only packed, the second says that
  // nothing is unavailable; a client has to send every list that still has entries.
  return record<R>("ExternalOrderPickUpdatePayload", refuse_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("packed", &R::packed).defaulted(),
                   field("unavailable", &R::unavailable).defaulted(),
                   field("replacements", &R::replacements).defaulted());
}

struct ExternalOrderPickUpdatedPayload {
  std::string external_order_id;
  std::string staff_id;
  std::string device_id;
  std::vector<ExternalPickCount> packed;
  std::vector<std::string> unavailable;
  std::vector<ExternalPickReplacement> replacements;
  bool operator==(const ExternalOrderPickUpdatedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderPickUpdatedPayload>) {
  using R = ExternalOrderPickUpdatedPayload;
  // Packed and unavailable must be present, even if empty; only replacements may be missing, and
  // then reads as an empty list. On writing, all three appear, so an empty list is stated and not
  // implied.
  return record<R>("ExternalOrderPickUpdatedPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("staffId", &R::staff_id), field("deviceId", &R::device_id),
                   field("packed", &R::packed), field("unavailable", &R::unavailable),
                   field("replacements", &R::replacements).defaulted());
}

struct ExternalOrderBasketAdjustedPayload {
  std::string external_order_id;
  // Signed: if the line totals fall from 2500 to 2100 it is -400, and a dearer replacement can
  // make it positive.
  std::int64_t delta_minor = 0;  // the change of the order's line totals
  std::vector<std::string> unavailable;
  // Holds counts where the two lists beside it hold only texts, because a short line was packed in
  // part and a reader needs to know how much.
  std::vector<ExternalPickCount> short_packed;
  std::vector<std::string> replaced;
  // Set when the basket reached an order already settled: nothing of that order changed, and
  // staff are told to check it.
  std::optional<std::string> notice;
  bool operator==(const ExternalOrderBasketAdjustedPayload&) const = default;
};

constexpr auto describe(Tag<ExternalOrderBasketAdjustedPayload>) {
  using R = ExternalOrderBasketAdjustedPayload;
  // The key "short" maps to `short_packed`, as short is a C++ keyword and cannot name a member.
  // The key is what stored events contain, so renaming the member is harmless but renaming the key
  // is not. The four keys before notice, after the order id, are all required and written even
  // when empty or 0.
  return record<R>("ExternalOrderBasketAdjustedPayload", skip_unknown,
                   field("externalOrderId", &R::external_order_id),
                   field("deltaMinor", &R::delta_minor), field("unavailable", &R::unavailable),
                   field("short", &R::short_packed), field("replaced", &R::replaced),
                   field("notice", &R::notice).defaulted().omit_none());
}

}  // namespace corvanto::records
