/*
 * Declares the nested result of reading one order, the two functions that produce it, and a
 * description of each type that gives its members their outside names. The view owns copies of all
 * its text and lists, so it stays valid after the statements are gone. A new field touches three
 * places: the struct, the code that fills it from a query column, and the type's `describe`.
 * Defaulted equality then picks the field up by itself.
 */
#pragma once
// One order in full for the order screen: header, lines with modifiers and kitchen state,
// discounts, charges, tenders, and the total, paid and cash-due figures of the moment.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "db/statement_cache.hpp"
#include "queries/modifiers.hpp"
#include "queries/order_head.hpp"
#include "queries/order_parts.hpp"
#include "records/codec.hpp"
#include "records/order_change.hpp"

namespace corvanto::queries {

// Exists only when the order has a stored basis; `reference` is an empty string when none was
// stored.
struct VatExemptionView {
  std::string basis;
  std::string reference;
  bool removes_vat = false;
  std::optional<records::VatExemptionVerification> verification;
  bool operator==(const VatExemptionView&) const = default;
};

// Holds one order line as of its newest kitchen ticket. Money is in minor units, and equality also
// compares the modifiers in their order.
struct OrderItemView {
  std::string id;
  std::string order_id;
  std::string catalog_item_id;
  std::string brand;
  std::string name;
  std::optional<std::string> name_i18n;
  std::int64_t qty = 0;
  // The quantity in thousandths. A row without its own value gets `qty` * 1000, so 3 is 3000.
  std::int64_t qty_milli = 0;
  std::optional<std::string> measure;
  // Comes as 1 when the row stores none.
  std::int64_t price_basis = 1;
  std::int64_t unit_price_minor = 0;
  std::int64_t line_total_minor = 0;
  std::optional<std::int64_t> course;
  std::optional<std::int64_t> seat;
  std::string status;
  std::optional<std::string> note;
  // True when the line has stock rows and the inventory setting is on; with the setting off it is
  // false even if such rows exist.
  bool moves_stock = false;
  // The sum over all return lines of this line, in thousandths, like `qty_milli`; 0 if nothing
  // came back.
  std::int64_t returned_milli = 0;
  // This and `kitchen_state` are empty for a line that is on no ticket.
  std::optional<std::string> fired_at;
  std::optional<std::string> kitchen_state;
  // False also for a line without a ticket, because the query tests a null time there.
  bool ticket_print_failed = false;
  bool to_go = false;
  std::optional<std::string> source;
  std::optional<std::int64_t> vat_bp;
  std::int64_t vat_removed_minor = 0;
  // Filled by a second query after the lines are sorted, ordered by creation time and then id.
  std::vector<OrderItemModifierView> modifiers;
  bool operator==(const OrderItemView&) const = default;
};

// One discount that has not been removed. The amounts need not add up to what the total subtracts,
// since a discount on a voided or comped line is listed here but not counted there.
struct DiscountView {
  std::string id;
  // Empty for a discount on the order as a whole.
  std::optional<std::string> order_item_id;
  std::string kind;
  std::int64_t value = 0;
  std::int64_t amount_minor = 0;
  std::string reason;
  bool operator==(const DiscountView&) const = default;
};

// One payment on the order. The reading code initialises it by position, so moving a member means
// moving the matching value and query column too.
struct TenderView {
  std::string id;
  std::optional<std::string> check_id;
  std::string method;
  std::optional<std::string> method_id;
  std::optional<std::string> platform;
  // What was handed over, before change and rounding are taken off.
  std::int64_t amount_minor = 0;
  // Held apart from the payment: it does not enter `paid_minor`.
  std::int64_t tip_minor = 0;
  std::int64_t change_minor = 0;
  std::int64_t rounding_minor = 0;
  // Includes the refunds' cash rounding. The net given back is this less
  // `refunded_rounding_minor`: 1002 with a rounding of 2 is 1000.
  std::int64_t refunded_minor = 0;
  std::int64_t refunded_rounding_minor = 0;
  std::optional<std::string> fiscal_receipt_ref;
  std::optional<std::string> fiscal_path;
  std::optional<std::string> terminal_receipt_ref;
  std::string created_at;
  bool operator==(const TenderView&) const = default;
};

// Extends the shared head, whose members are read and described by shared helpers; the members
// added here have to be handled beside them.
struct OrderView : OrderHead {
  std::optional<std::string> platform;
  std::optional<std::string> platform_venue_id;
  std::optional<std::string> external_ref;
  std::string opened_by_staff_id;
  // Falls back to the staff member who opened the order when no server is stored, so the two ids
  // may be equal.
  std::string served_by_staff_id;
  std::optional<std::string> closed_by_staff_id;
  std::string opened_at;
  std::optional<std::string> closed_at;
  std::optional<std::int64_t> guest_count;
  std::optional<std::string> note;
  std::optional<std::string> customer_note;
  std::optional<std::string> age_verified_at;
  std::optional<std::string> age_verified_method;
  std::optional<std::int64_t> age_verified_min;
  std::optional<std::string> age_verified_by_staff_id;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_display_name;
  // Can be true while `vat_exemption` is empty, namely when the customer's flag is set but no
  // basis is stored.
  bool vat_exempt = false;
  std::optional<VatExemptionView> vat_exemption;
  std::optional<std::string> customer_group_id;
  std::optional<std::string> price_list_id;
  std::optional<std::string> rush_at;
  // Computed by SQL in the header query from the current lines, discounts and charges, not summed
  // from the lists below.
  std::int64_t total_minor = 0;
  // Added up tender by tender starting from this 0, each payment net of change and rounding;
  // refunds do not lower it.
  std::int64_t paid_minor = 0;
  // Derived from total less paid and the configured cash rounding step.
  std::int64_t cash_due_minor = 0;
  std::vector<OrderItemView> items;
  std::vector<DiscountView> discounts;
  std::vector<OrderChargeView> charges;
  std::vector<TenderView> tenders;
  std::optional<std::string> currency;
  std::optional<std::int64_t> currency_digits;
  bool operator==(const OrderView&) const = default;
};

// None when no order has the id (and then nothing else is read).
db::Result<std::optional<OrderView>> get_order(SQLite::Database& conn, const std::string& order_id);
// The same with the statements kept in `kept` for the next read on this connection.
db::Result<std::optional<OrderView>> get_order(SQLite::Database& conn, const std::string& order_id,
                                               db::StatementCache& kept);

// Here `verification` alone carries the `defaulted` and `omit_none` marks.
constexpr auto describe(records::Tag<VatExemptionView>) {
  using namespace records;
  using R = VatExemptionView;
  return record<R>("VatExemptionView", skip_unknown, field("basis", &R::basis),
                   field("reference", &R::reference), field("removesVat", &R::removes_vat),
                   field("verification", &R::verification).defaulted().omit_none());
}
// Optional members such as `measure` or `firedAt` carry no omit mark here, in contrast to the
// exemption's `verification`.
constexpr auto describe(records::Tag<OrderItemView>) {
  using namespace records;
  using R = OrderItemView;
  return record<R>(
      "OrderItemView", skip_unknown, field("id", &R::id), field("orderId", &R::order_id),
      field("catalogItemId", &R::catalog_item_id), field("brand", &R::brand),
      field("name", &R::name), field("nameI18n", &R::name_i18n), field("qty", &R::qty),
      field("qtyMilli", &R::qty_milli), field("measure", &R::measure),
      field("priceBasis", &R::price_basis), field("unitPriceMinor", &R::unit_price_minor),
      field("lineTotalMinor", &R::line_total_minor), field("course", &R::course),
      field("seat", &R::seat), field("status", &R::status), field("note", &R::note),
      field("movesStock", &R::moves_stock), field("returnedMilli", &R::returned_milli),
      field("firedAt", &R::fired_at), field("kitchenState", &R::kitchen_state),
      field("ticketPrintFailed", &R::ticket_print_failed), field("toGo", &R::to_go),
      field("source", &R::source), field("vatBp", &R::vat_bp),
      field("vatRemovedMinor", &R::vat_removed_minor), field("modifiers", &R::modifiers));
}
constexpr auto describe(records::Tag<DiscountView>) {
  using namespace records;
  using R = DiscountView;
  return record<R>("DiscountView", skip_unknown, field("id", &R::id),
                   field("orderItemId", &R::order_item_id), field("kind", &R::kind),
                   field("value", &R::value), field("amountMinor", &R::amount_minor),
                   field("reason", &R::reason));
}
// Fields are matched by member pointer, so their order here is independent of the positional order
// that filling the struct relies on.
constexpr auto describe(records::Tag<TenderView>) {
  using namespace records;
  using R = TenderView;
  return record<R>(
      "TenderView", skip_unknown, field("id", &R::id), field("checkId", &R::check_id),
      field("method", &R::method), field("methodId", &R::method_id),
      field("platform", &R::platform), field("amountMinor", &R::amount_minor),
      field("tipMinor", &R::tip_minor), field("changeMinor", &R::change_minor),
      field("roundingMinor", &R::rounding_minor), field("refundedMinor", &R::refunded_minor),
      field("refundedRoundingMinor", &R::refunded_rounding_minor),
      field("fiscalReceiptRef", &R::fiscal_receipt_ref), field("fiscalPath", &R::fiscal_path),
      field("terminalReceiptRef", &R::terminal_receipt_ref), field("createdAt", &R::created_at));
}
// The head's descriptions arrive as a tuple; `std::apply` unpacks it so that they stand in front
// of the order's own fields in one flat record. The exemption, customer group and price list carry
// the `defaulted` and `omit_none` marks, while other optional members do not.
constexpr auto describe(records::Tag<OrderView>) {
  using namespace records;
  using R = OrderView;
  return std::apply(
      [](auto... head) {
        return record<R>(
            "OrderView", skip_unknown, head..., field("platform", &R::platform),
            field("platformVenueId", &R::platform_venue_id), field("externalRef", &R::external_ref),
            field("openedByStaffId", &R::opened_by_staff_id),
            field("servedByStaffId", &R::served_by_staff_id),
            field("closedByStaffId", &R::closed_by_staff_id), field("openedAt", &R::opened_at),
            field("closedAt", &R::closed_at), field("guestCount", &R::guest_count),
            field("note", &R::note), field("customerNote", &R::customer_note),
            field("ageVerifiedAt", &R::age_verified_at),
            field("ageVerifiedMethod", &R::age_verified_method),
            field("ageVerifiedMin", &R::age_verified_min),
            field("ageVerifiedByStaffId", &R::age_verified_by_staff_id),
            field("customerId", &R::customer_id),
            field("customerDisplayName", &R::customer_display_name),
            field("vatExempt", &R::vat_exempt),
            field("vatExemption", &R::vat_exemption).defaulted().omit_none(),
            field("customerGroupId", &R::customer_group_id).defaulted().omit_none(),
            field("priceListId", &R::price_list_id).defaulted().omit_none(),
            field("rushAt", &R::rush_at), field("totalMinor", &R::total_minor),
            field("paidMinor", &R::paid_minor), field("cashDueMinor", &R::cash_due_minor),
            field("items", &R::items), field("discounts", &R::discounts),
            field("charges", &R::charges), field("tenders", &R::tenders),
            field("currency", &R::currency), field("currencyDigits", &R::currency_digits));
      },
      order_head_fields());
}

}  // namespace corvanto::queries
