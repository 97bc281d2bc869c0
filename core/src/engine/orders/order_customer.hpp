#pragma once
// A customer put on an order, as the "order.customer_assigned" event stores it: assigning one, a
// split handing the parent's to a child and a type change keeping it all stamp the same fields.
#include <string>

#include "engine/orders/order_reads.hpp"
#include "records/order_change.hpp"

namespace corvanto::engine::orders {

// Never made VAT exempt by this (the exemption is only offered), no lines restamped, the price
// list as the caller decides.
records::OrderCustomerAssignedPayload customer_assignment(const std::string& customer_id,
                                                          const CustomerRow& customer,
                                                          const std::string& staff_id);

}  // namespace corvanto::engine::orders
