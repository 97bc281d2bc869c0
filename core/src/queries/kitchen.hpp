/*
 * Declares the values the kitchen's reads return and, for each, the description the records codec
 * works from. The structs are plain data with memberwise equality, so two reads can be compared
 * whole, nested flags and items included. Each describe overload ties members to their outside
 * names, such as order_id to orderId. A new field therefore has to be added to the struct, to the
 * SELECT and its row reader, and to describe. Some readers fill a struct by position, so the order
 * of members matters too.
 */
#pragma once
// The kitchen's questions about tickets: the display's tickets of a business date, the tickets of
// one order, and the missed prints of open orders.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "queries/modifiers.hpp"
#include "records/codec.hpp"
#include "records/external.hpp"

namespace corvanto::queries {

// Counts only lines still pending in the order. It is set on a ticket only when dishes is above 0.
struct KdsNextCourse {
  // The lowest course above the ticket's own that still has pending lines; courses may skip
  // numbers, so it need not be the ticket's plus one.
  std::int64_t course = 0;
  std::int64_t dishes = 0;  // pieces of that course waiting for the ticket's station
  bool operator==(const KdsNextCourse&) const = default;
};

// Built by position in kds_tickets, so the members stand in the order of the columns in its flags
// SELECT.
struct KdsTicketFlagView {
  std::string id;
  std::string reason;
  // None and an empty list are different values here, also when two flags are compared.
  std::optional<std::vector<std::string>> order_item_ids;
  std::string raised_at;
  std::string raised_by_staff_id;
  bool operator==(const KdsTicketFlagView&) const = default;
};

// One line of a ticket, built by position in ticket_line_row: moving a member means moving its
// column.
struct KdsTicketItemView {
  std::string order_item_id;
  std::string catalog_item_id;
  std::string name;
  std::int64_t qty = 0;
  // The quantity in thousandths. A line with a stored value keeps it, say 1500 for one and a half;
  // a line without one gets qty times 1000.
  std::int64_t qty_milli = 0;
  std::optional<std::string> measure;
  std::optional<std::string> note;
  // The order line's status, which is kept apart from kitchen_state, the line's state on this
  // ticket.
  std::string status;
  std::string kitchen_state;
  bool to_go = false;
  std::string brand;
  std::optional<std::int64_t> hold_minutes;
  // Not a column of the line's row: read by a second statement after the ticket's lines are
  // loaded.
  std::vector<OrderItemModifierView> modifiers;
  bool operator==(const KdsTicketItemView&) const = default;
};

// Joins three sources in one flat value: the ticket itself, its order, and the external order if
// there is one. Flags, items and next_course come from further queries.
struct KdsTicketView {
  std::string id;
  std::string order_id;
  std::string station;
  std::string status;
  // A ticket without a course gets no next_course either.
  std::optional<std::int64_t> course;
  std::string fired_at;
  std::optional<std::string> started_at;
  std::optional<std::string> ready_at;
  std::optional<std::string> served_at;
  std::optional<std::string> table_id;
  std::optional<std::string> tab_name;
  // The order's type as it is now, not as it was when the ticket was fired; type_changed_from
  // holds the earlier one.
  std::string order_type;
  std::string source;
  std::optional<std::int64_t> order_number;
  // This and the customer name, accepted, prep time, scheduled and prep lead fields come from the
  // external order through a LEFT JOIN, so they are none for an order that has no such row.
  std::optional<std::string> platform;
  std::optional<std::string> customer_name;
  std::optional<std::string> accepted_at;
  std::optional<std::int64_t> prep_time_minutes;
  std::optional<std::string> scheduled_for;
  std::optional<std::int64_t> prep_lead_minutes;
  // An order changed from type A to B at 12:05 gives A on a ticket fired at 12:00 and none on a
  // ticket fired at 12:10.
  std::optional<std::string> type_changed_from;
  std::optional<std::string> recalled_at;
  // Read from the order, so the order's tickets share the same value.
  std::optional<std::string> rush_at;
  std::optional<KdsNextCourse> next_course;
  std::optional<records::ExternalReadySoon> ready_soon;
  std::vector<KdsTicketFlagView> flags;
  std::optional<std::string> note;
  std::optional<std::string> customer_note;
  std::vector<KdsTicketItemView> items;
  bool operator==(const KdsTicketView&) const = default;
};

// A short form of the ticket for looking at one order: no ids, lines or flags.
struct OrderTicketView {
  std::string station;
  std::string status;
  std::string fired_at;
  std::optional<std::string> ready_at;
  std::optional<std::string> served_at;
  bool operator==(const OrderTicketView&) const = default;
};

// Built by position in kitchen_print_misses, with order_item_ids left empty at first and filled
// per ticket afterwards.
struct KitchenPrintMiss {
  std::string ticket_id;
  std::string order_id;
  std::string station;
  std::optional<std::int64_t> course;
  std::vector<std::string> order_item_ids;
  std::string fired_at;
  // The ticket's print_failed_at. Only tickets where it is set are read, so it is always present,
  // unlike the printer.
  std::string failed_at;
  std::optional<std::string> printer;
  bool operator==(const KitchenPrintMiss&) const = default;
};

// The tickets of the business date (and, whatever their date, the unserved tickets of platform
// orders scheduled for later or accepted and still open), of one station or all, served ones only
// when asked; never those of a voided order. In firing order.
db::Result<std::vector<KdsTicketView>> kds_tickets(SQLite::Database& conn,
                                                   const std::string& business_date,
                                                   const std::optional<std::string>& station,
                                                   bool include_served);

// In firing order, with ties settled by ticket id. Served tickets are included.
db::Result<std::vector<OrderTicketView>> order_tickets(SQLite::Database& conn,
                                                       const std::string& order_id);

// Tickets of open orders whose print failed and has not been recovered, oldest failure first.
db::Result<std::vector<KitchenPrintMiss>> kitchen_print_misses(SQLite::Database& conn);

// The overload is chosen by the type inside the tag; the argument itself carries nothing and stays
// unnamed.
constexpr auto describe(records::Tag<KdsNextCourse>) {
  using namespace records;
  return record<KdsNextCourse>("KdsNextCourse", skip_unknown,
                               field("course", &KdsNextCourse::course),
                               field("dishes", &KdsNextCourse::dishes));
}
// orderItemIds is the one field here marked defaulted and omit_none, as it is the only optional
// member.
constexpr auto describe(records::Tag<KdsTicketFlagView>) {
  using namespace records;
  using R = KdsTicketFlagView;
  return record<R>("KdsTicketFlagView", skip_unknown, field("id", &R::id),
                   field("reason", &R::reason),
                   field("orderItemIds", &R::order_item_ids).defaulted().omit_none(),
                   field("raisedAt", &R::raised_at),
                   field("raisedByStaffId", &R::raised_by_staff_id));
}
// The names given here are what outside readers see, so renaming a C++ member is free while
// changing a quoted name is not.
constexpr auto describe(records::Tag<KdsTicketItemView>) {
  using namespace records;
  using R = KdsTicketItemView;
  return record<R>(
      "KdsTicketItemView", skip_unknown, field("orderItemId", &R::order_item_id),
      field("catalogItemId", &R::catalog_item_id), field("name", &R::name), field("qty", &R::qty),
      field("qtyMilli", &R::qty_milli), field("measure", &R::measure), field("note", &R::note),
      field("status", &R::status), field("kitchenState", &R::kitchen_state),
      field("toGo", &R::to_go), field("brand", &R::brand),
      field("holdMinutes", &R::hold_minutes), field("modifiers", &R::modifiers));
}
// readySoon alone carries defaulted and omit_none; the other optional members are described
// without them, so they are not treated alike.
constexpr auto describe(records::Tag<KdsTicketView>) {
  using namespace records;
  using R = KdsTicketView;
  return record<R>(
      "KdsTicketView", skip_unknown, field("id", &R::id), field("orderId", &R::order_id),
      field("station", &R::station), field("status", &R::status), field("course", &R::course),
      field("firedAt", &R::fired_at), field("startedAt", &R::started_at),
      field("readyAt", &R::ready_at), field("servedAt", &R::served_at),
      field("tableId", &R::table_id), field("tabName", &R::tab_name),
      field("orderType", &R::order_type), field("source", &R::source),
      field("orderNumber", &R::order_number), field("platform", &R::platform),
      field("customerName", &R::customer_name), field("acceptedAt", &R::accepted_at),
      field("prepTimeMinutes", &R::prep_time_minutes), field("scheduledFor", &R::scheduled_for),
      field("prepLeadMinutes", &R::prep_lead_minutes),
      field("typeChangedFrom", &R::type_changed_from), field("recalledAt", &R::recalled_at),
      field("rushAt", &R::rush_at), field("nextCourse", &R::next_course),
      field("readySoon", &R::ready_soon).defaulted().omit_none(), field("flags", &R::flags),
      field("note", &R::note), field("customerNote", &R::customer_note),
      field("items", &R::items));
}
// Both optional times are plain fields here, without defaulted or omit_none.
constexpr auto describe(records::Tag<OrderTicketView>) {
  using namespace records;
  using R = OrderTicketView;
  return record<R>("OrderTicketView", skip_unknown, field("station", &R::station),
                   field("status", &R::status), field("firedAt", &R::fired_at),
                   field("readyAt", &R::ready_at), field("servedAt", &R::served_at));
}
// failedAt and printer are the outside names for the ticket's print_failed_at and
// print_failed_printer columns.
constexpr auto describe(records::Tag<KitchenPrintMiss>) {
  using namespace records;
  using R = KitchenPrintMiss;
  return record<R>("KitchenPrintMiss", skip_unknown, field("ticketId", &R::ticket_id),
                   field("orderId", &R::order_id), field("station", &R::station),
                   field("course", &R::course), field("orderItemIds", &R::order_item_ids),
                   field("firedAt", &R::fired_at), field("failedAt", &R::failed_at),
                   field("printer", &R::printer));
}

}  // namespace corvanto::queries
