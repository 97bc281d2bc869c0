#pragma once
// The customer register and customers on orders: create, edit and archive a record (every
// record passes one validation before it is stored), put a customer on an open order or take it
// off, or erase one for good (erase.hpp). Putting a customer on an empty order can choose another
// price list; taking off one whose VAT exemption came with it puts the lines' natural rates back;
// the tier discount follows.
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/customers/erase.hpp"
#include "engine/customers/feed.hpp"
#include "engine/error.hpp"
#include "records/customers.hpp"
#include "records/order_change.hpp"

namespace corvanto::engine::customers {

// INVARIANT "the customers module is switched off for this venue" unless "customers.enabled" is
// stored as exactly "true".
Result<void> require_customers_on(SQLite::Database& conn);

// The record normalised (trimmed, the country upper-cased, details that do not apply dropped),
// or the first rule it breaks. `current_group` is accepted as it is, listed or not.
Result<records::CustomerFields> validate_customer_fields(
    SQLite::Database& conn, records::CustomerFields fields,
    const std::optional<std::string>& current_group);

// Before the payload is read: the actor's "customers.write", then the module switch.
Result<void> require_customer_writer(Context& ctx);
Result<Drafts> customer_create(Context& ctx, const records::CustomerCreatePayload& payload);
Result<Drafts> customer_update(Context& ctx, const records::CustomerUpdatePayload& payload);
Result<Drafts> customer_archive(Context& ctx, const records::CustomerArchivePayload& payload);

// Before the payload is read: "order.write", and for assigning the module switch too.
Result<void> require_assigner(Context& ctx);
Result<void> require_order_writer(Context& ctx);
Result<Drafts> order_assign_customer(Context& ctx,
                                     const records::OrderAssignCustomerPayload& payload);
Result<Drafts> order_clear_customer(Context& ctx,
                                    const records::OrderClearCustomerPayload& payload);

// Only an order without a single line (voided ones count) takes the price list of its context
// again: none when it keeps its list, else the chosen list (itself none for no list).
struct Reselected {
  std::optional<std::string> price_list_id;
};
Result<std::optional<Reselected>> reselect_price_list(
    Context& ctx, const std::string& order_id, const std::optional<std::string>& customer_kind,
    const std::optional<std::string>& customer_group);
// Every line that is not voided back to its natural rate, oldest first.
Result<std::vector<records::RestampedLine>> restamp_lines(SQLite::Database& conn,
                                                          const std::string& order_id);

}  // namespace corvanto::engine::customers
