#pragma once
// The customer register and the loyalty tables: members, the ledger of entries and the reward
// holds. What a hold became is never stored; the reads derive it from its discount and order.
#include "projection/replay.hpp"
#include "records/customers.hpp"
#include "records/loyalty.hpp"

namespace corvanto::projection::arms {

Applied customer_created(Replay&, const records::Event&, const records::CustomerCreatedPayload&);
Applied customer_updated(Replay&, const records::Event&, const records::CustomerUpdatedPayload&);
Applied customer_archived(Replay&, const records::Event&, const records::CustomerArchivedPayload&);
Applied customer_synced(Replay&, const records::Event&, const records::CustomerSyncedPayload&);
Applied customer_merged(Replay&, const records::Event&, const records::CustomerMergedPayload&);
// The stored events that name the guest rewritten, then the read tables blanked.
Applied customer_erased(Replay&, const records::Event&, const records::CustomerErasedPayload&);

Applied loyalty_member_enrolled(Replay&, const records::Event&,
                                const records::LoyaltyMemberEnrolledPayload&);
Applied loyalty_member_code_set(Replay&, const records::Event&,
                                const records::LoyaltyMemberCodeSetPayload&);
Applied loyalty_member_left(Replay&, const records::Event&,
                            const records::LoyaltyMemberLeftPayload&);
Applied loyalty_earned(Replay&, const records::Event&, const records::LoyaltyEarnedPayload&);
Applied loyalty_reserved(Replay&, const records::Event&, const records::LoyaltyReservedPayload&);
Applied loyalty_reversed(Replay&, const records::Event&, const records::LoyaltyReversedPayload&);
Applied loyalty_adjusted(Replay&, const records::Event&, const records::LoyaltyAdjustedPayload&);
Applied loyalty_expired(Replay&, const records::Event&, const records::LoyaltyExpiredPayload&);
// From the back office: a membership made or changed elsewhere, and an entry made elsewhere.
Applied loyalty_member_synced(Replay&, const records::Event&,
                              const records::LoyaltyMemberSyncedPayload&);
Applied loyalty_entry_synced(Replay&, const records::Event&,
                             const records::LoyaltyEntrySyncedPayload&);
Applied loyalty_tier_changed(Replay&, const records::Event&,
                             const records::LoyaltyTierChangedPayload&);

}  // namespace corvanto::projection::arms
