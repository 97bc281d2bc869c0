#pragma once
// The order-level arms: the order row, the charges stamped on it, write-offs, the reservation
// seated on it, and the stock work closing, reopening, voiding and writing off set off.
#include "projection/replay.hpp"
#include "records/order.hpp"

namespace corvanto::projection::arms {

// One charge stamped on an order; a row with the same order and charge id is replaced.
void insert_stamped_charge(Replay&, const std::string& order_id, const records::StampedCharge&,
                           const std::string& at);

Applied order_opened(Replay&, const records::Event&, const records::OrderOpenedPayload&);
Applied order_updated(Replay&, const records::Event&, const records::OrderUpdatedPayload&);
Applied order_closed(Replay&, const records::Event&, const records::OrderClosedPayload&);
Applied order_voided(Replay&, const records::Event&, const records::OrderVoidedPayload&);
Applied order_reopened(Replay&, const records::Event&, const records::OrderReopenedPayload&);
Applied order_written_off(Replay&, const records::Event&, const records::OrderWrittenOffPayload&);
Applied order_transferred(Replay&, const records::Event&, const records::OrderTransferredPayload&);
Applied order_age_verified(Replay&, const records::Event&, const records::OrderAgeVerifiedPayload&);
Applied order_rush_set(Replay&, const records::Event&, const records::OrderRushSetPayload&);
Applied order_charge_removed(Replay&, const records::Event&,
                             const records::OrderChargeRemovedPayload&);
Applied order_tier_discount_set(Replay&, const records::Event&,
                                const records::OrderTierDiscountSetPayload&);

}  // namespace corvanto::projection::arms
