/*
 * Copies a customer's row into an assignment event's payload, so the event carries the names and
 * numbers as they were when it was made.
 */
#include "engine/orders/order_customer.hpp"

namespace corvanto::engine::orders {

records::OrderCustomerAssignedPayload customer_assignment(const std::string& customer_id,
                                                          const CustomerRow& customer,
                                                          const std::string& staff_id) {
  records::OrderCustomerAssignedPayload p;
  p.customer_id = customer_id;
  p.kind = customer.kind;
  p.group_id = customer.group_id;
  p.display_name = customer.display_name;
  p.legal_name = customer.legal_name;
  p.legal_name_intl = customer.legal_name_intl;
  p.id_number = customer.id_number;
  p.vat_exempt = false;
  // Exactly "exempt" raises the offer; any other treatment leaves it false.
  p.offers_vat_exemption = customer.vat_treatment == "exempt";
  p.assigned_by_staff_id = staff_id;
  return p;
}

}  // namespace corvanto::engine::orders
