#pragma once
// The arms of bill splits, order-type changes, the customer on an order and VAT exemption.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/error.hpp"
#include "projection/replay.hpp"
#include "records/bill_split.hpp"
#include "records/order_change.hpp"

namespace corvanto::projection {

// The line step the two VAT exemption kinds share: each line in list order takes both rates as
// given (none clears them) and its total and removed VAT where given, and `at` as its update
// time. Stops at the first database error, leaving the later lines as they were.
db::Result<void> restamp_exempt_lines(SQLite::Database& conn,
                                      const std::vector<records::RestampedLine>& lines,
                                      const std::string& at);

}  // namespace corvanto::projection

namespace corvanto::projection::arms {

// Bill split into checks or child orders.
Applied order_split(Replay&, const records::Event&, const records::OrderSplitEventPayload&);
Applied order_unsplit(Replay&, const records::Event&, const records::OrderUnsplitEventPayload&);
Applied order_split_into_orders(Replay&, const records::Event&,
                                const records::OrderSplitIntoOrdersPayload&);
Applied order_split_undone(Replay&, const records::Event&,
                           const records::OrderSplitUndonePayload&);

// Order type, customer, VAT exemption.
Applied order_type_changed(Replay&, const records::Event&,
                           const records::OrderTypeChangedPayload&);
Applied order_customer_assigned(Replay&, const records::Event&,
                                const records::OrderCustomerAssignedPayload&);
Applied order_customer_cleared(Replay&, const records::Event&,
                               const records::OrderCustomerClearedPayload&);
Applied order_vat_exemption_applied(Replay&, const records::Event&,
                                    const records::OrderVatExemptionAppliedPayload&);
Applied order_vat_exemption_removed(Replay&, const records::Event&,
                                    const records::OrderVatExemptionRemovedPayload&);

}  // namespace corvanto::projection::arms
