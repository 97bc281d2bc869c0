/*
 * Pairs plain structs for the loyalty commands, events and read rows with describe() overloads
 * that tie members to written keys, so a record and its stored form are changed side by side. A
 * command says what is asked for; the matching event adds what came of it, such as entry ids,
 * staff ids and the business date. Rewards, holds and discounts refer to each other by id alone.
 * Back-office changes arrive in a tagged variant and are kept as events of their own: the member
 * change through an alias, the entry change in a near copy with one key renamed.
 */
#pragma once
// The payloads of the loyalty commands and events, and the rows the loyalty reads answer.
// Command payloads ignore unknown keys (as the programme settings do); event payloads write
// their keys in order and ignore unknown ones when read.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "records/codec.hpp"
#include "records/tagged.hpp"

namespace corvanto::records {

// ---------------------------------------------------------------------------------------------
// Membership.

struct LoyaltyEnrolPayload {
  std::string customer_id;
  std::string program_id;
  std::string consent_method;
  // A missing key reads as none and none is not written, so an enrolment without a code has no
  // "code" key at all.
  std::optional<std::string> code;
  bool operator==(const LoyaltyEnrolPayload&) const = default;
};

// The Tag argument only carries the type: overload resolution on it picks the right description. A
// new record therefore needs its own overload here, or a Codec specialisation as LoyaltySyncChange
// has.
constexpr auto describe(Tag<LoyaltyEnrolPayload>) {
  using R = LoyaltyEnrolPayload;
  // The order of the field() calls is the order in which the keys are written. Key and member are
  // paired by hand, and the ids are both std::string, so swapping the two members would still
  // compile and would silently exchange customer and programme.
  return record<R>("LoyaltyEnrolPayload", skip_unknown, field("customerId", &R::customer_id),
                   field("programId", &R::program_id),
                   field("consentMethod", &R::consent_method),
                   field("code", &R::code).defaulted().omit_none());
}

struct LoyaltyLeavePayload {
  std::string customer_id;
  std::string program_id;
  std::string reason;
  bool operator==(const LoyaltyLeavePayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyLeavePayload>) {
  using R = LoyaltyLeavePayload;
  // Reason is not marked defaulted(), unlike the code of an enrolment, so a leave command is
  // expected to carry the key even when its text is empty.
  return record<R>("LoyaltyLeavePayload", skip_unknown, field("customerId", &R::customer_id),
                   field("programId", &R::program_id), field("reason", &R::reason));
}

struct LoyaltySetCodePayload {
  std::string customer_id;
  std::string program_id;
  // Since a missing key also reads as none, leaving "code" out clears the code just as an explicit
  // null does. The command has no way to say "keep the present code".
  std::optional<std::string> code;  // none clears the member's code
  bool operator==(const LoyaltySetCodePayload&) const = default;
};

constexpr auto describe(Tag<LoyaltySetCodePayload>) {
  using R = LoyaltySetCodePayload;
  return record<R>("LoyaltySetCodePayload", skip_unknown, field("customerId", &R::customer_id),
                   field("programId", &R::program_id),
                   field("code", &R::code).defaulted().omit_none());
}

struct LoyaltyMemberEnrolledPayload {
  std::string customer_id;
  std::string program_id;
  std::string consent_method;
  // The enrol command has no such member, so whoever drafts the event supplies it; none leaves the
  // key out.
  std::optional<std::string> consent_text_version;
  // The command carries no staff id either. Who recorded the consent has to come from the context
  // in which the command runs.
  std::string recorded_by_staff_id;
  std::optional<std::string> code;
  std::string business_date;
  bool operator==(const LoyaltyMemberEnrolledPayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyMemberEnrolledPayload>) {
  using R = LoyaltyMemberEnrolledPayload;
  return record<R>("LoyaltyMemberEnrolledPayload", skip_unknown,
                   field("customerId", &R::customer_id), field("programId", &R::program_id),
                   field("consentMethod", &R::consent_method),
                   field("consentTextVersion", &R::consent_text_version).defaulted().omit_none(),
                   field("recordedByStaffId", &R::recorded_by_staff_id),
                   field("code", &R::code).defaulted().omit_none(),
                   field("businessDate", &R::business_date));
}

struct LoyaltyMemberLeftPayload {
  std::string customer_id;
  std::string program_id;
  std::string entry_id;
  // Written even when it is 0, so a member who leaves with nothing to lose still yields an
  // explicit number beside the entry id.
  std::int64_t forfeited = 0;
  std::string reason;
  std::string staff_id;
  std::string business_date;
  bool operator==(const LoyaltyMemberLeftPayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyMemberLeftPayload>) {
  using R = LoyaltyMemberLeftPayload;
  return record<R>("LoyaltyMemberLeftPayload", skip_unknown, field("customerId", &R::customer_id),
                   field("programId", &R::program_id), field("entryId", &R::entry_id),
                   field("forfeited", &R::forfeited), field("reason", &R::reason),
                   field("staffId", &R::staff_id), field("businessDate", &R::business_date));
}

struct LoyaltyMemberCodeSetPayload {
  std::string customer_id;
  std::string program_id;
  std::optional<std::string> code;
  std::string staff_id;
  bool operator==(const LoyaltyMemberCodeSetPayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyMemberCodeSetPayload>) {
  using R = LoyaltyMemberCodeSetPayload;
  // An event that clears a code is written without the "code" key. Code that applies it must take
  // the missing key as "now none", not as "unchanged". The tier event below does it the other way
  // and writes null.
  return record<R>("LoyaltyMemberCodeSetPayload", skip_unknown,
                   field("customerId", &R::customer_id), field("programId", &R::program_id),
                   field("code", &R::code).defaulted().omit_none(),
                   field("staffId", &R::staff_id));
}

// ---------------------------------------------------------------------------------------------
// Earning.

// One earning rule as it paid; `trigger` is "amount", "quantity" or "visit".
struct LoyaltyEarnStamp {
  // This initialiser is part of the stored format. The key is left out when the trigger is
  // "amount" and a missing key falls back to this value, so changing it would turn stored amount
  // stamps into stamps of another kind.
  std::string trigger = "amount";
  std::int64_t per_minor = 0;
  // Counted in thousandths, as measured quantities are elsewhere: 1500 stands for 1.5. Left out
  // while 0, so stamps of amount rules stay short.
  std::int64_t per_milli = 0;
  std::int64_t units = 0;
  std::int64_t base_minor = 0;
  std::int64_t base_milli = 0;
  bool operator==(const LoyaltyEarnStamp&) const = default;
};

constexpr auto describe(Tag<LoyaltyEarnStamp>) {
  using R = LoyaltyEarnStamp;
  // For example, an amount stamp with per_minor 1000, units 5 and base_minor 5300 writes just
  // perMinor, units and baseMinor. A "visit" stamp writes its trigger too, and still writes
  // perMinor and baseMinor when they are 0, since those two are not omitted.
  return record<R>("LoyaltyEarnStamp", skip_unknown,
                   field("trigger", &R::trigger).defaulted().omit_default(),
                   field("perMinor", &R::per_minor),
                   field("perMilli", &R::per_milli).defaulted().omit_default(),
                   field("units", &R::units), field("baseMinor", &R::base_minor),
                   field("baseMilli", &R::base_milli).defaulted().omit_default());
}

struct LoyaltyEarnedPayload {
  std::string entry_id;
  std::string customer_id;
  std::string program_id;
  std::string order_id;
  // The total is stored beside the stamps and is not worked out from them on reading, so the
  // booked figure stays as it was even if the earning rules change later.
  std::int64_t units = 0;
  // The order of the stamps counts in comparison: the same stamps in another order make two
  // payloads unequal.
  std::vector<LoyaltyEarnStamp> rules;
  std::string business_date;
  std::optional<std::string> claimed_by_staff_id;
  std::optional<std::string> tier_id;
  // The 0 is also what a missing key gives, so an event written without a multiplier reads the
  // same as one that no tier touched.
  std::int64_t multiplier_bp = 0;  // 0: no tier applied
  bool operator==(const LoyaltyEarnedPayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyEarnedPayload>) {
  using R = LoyaltyEarnedPayload;
  return record<R>("LoyaltyEarnedPayload", skip_unknown, field("entryId", &R::entry_id),
                   field("customerId", &R::customer_id), field("programId", &R::program_id),
                   field("orderId", &R::order_id), field("units", &R::units),
                   field("rules", &R::rules), field("businessDate", &R::business_date),
                   field("claimedByStaffId", &R::claimed_by_staff_id).defaulted().omit_none(),
                   field("tierId", &R::tier_id).defaulted().omit_none(),
                   field("multiplierBp", &R::multiplier_bp).defaulted().omit_default());
}

// Names no programme, unlike the other membership and reward commands. Which programmes pay for
// the order is therefore decided outside the payload, and the earned event names the programme.
struct LoyaltyClaimPayload {
  std::string order_id;
  std::string customer_id;
  bool operator==(const LoyaltyClaimPayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyClaimPayload>) {
  using R = LoyaltyClaimPayload;
  return record<R>("LoyaltyClaimPayload", skip_unknown, field("orderId", &R::order_id),
                   field("customerId", &R::customer_id));
}

struct LoyaltyReversedPayload {
  std::string entry_id;
  std::string customer_id;
  std::string program_id;
  std::string order_id;
  // The sign is part of the value: taking back 4 units is stored as -4, so 10 earned and -4
  // reversed add up to 6 without looking at the event type. A positive number here would add units
  // instead.
  std::int64_t units = 0;  // below 0
  // Held as plain text, so decoding does not limit it to the listed causes. Code that branches on
  // it has to deal with other text itself.
  std::string cause;       // "refund", "return" or "reopened"
  std::string business_date;
  bool operator==(const LoyaltyReversedPayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyReversedPayload>) {
  using R = LoyaltyReversedPayload;
  return record<R>("LoyaltyReversedPayload", skip_unknown, field("entryId", &R::entry_id),
                   field("customerId", &R::customer_id), field("programId", &R::program_id),
                   field("orderId", &R::order_id), field("units", &R::units),
                   field("cause", &R::cause), field("businessDate", &R::business_date));
}

// ---------------------------------------------------------------------------------------------
// Rewards.

struct LoyaltyApplyRewardPayload {
  std::string order_id;
  std::string program_id;
  std::string reward_id;
  // Optional in the command, while the reserved event must name a hold. When none is given, the id
  // has to be settled before that event is drafted.
  std::optional<std::string> hold_id;
  std::optional<std::string> order_item_id;
  bool operator==(const LoyaltyApplyRewardPayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyApplyRewardPayload>) {
  using R = LoyaltyApplyRewardPayload;
  return record<R>("LoyaltyApplyRewardPayload", skip_unknown, field("orderId", &R::order_id),
                   field("programId", &R::program_id), field("rewardId", &R::reward_id),
                   field("holdId", &R::hold_id).defaulted().omit_none(),
                   field("orderItemId", &R::order_item_id).defaulted().omit_none());
}

struct LoyaltyReservedPayload {
  std::string hold_id;
  std::string customer_id;
  std::string program_id;
  std::string reward_id;
  // Name and cost are kept in the event itself, so it can be read and replayed without looking up
  // the reward, whatever becomes of that later.
  std::string reward_name;
  std::int64_t cost = 0;
  // Ties the hold to a discount. In the other direction, a discount's DiscountOrigin holds the
  // programme, reward and hold ids, so each side can be found from the other and the ids must
  // agree.
  std::string discount_id;
  // Left out when false, so a missing key means the hold is not a back-office one.
  bool backoffice_hold = false;
  bool operator==(const LoyaltyReservedPayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyReservedPayload>) {
  using R = LoyaltyReservedPayload;
  return record<R>("LoyaltyReservedPayload", skip_unknown, field("holdId", &R::hold_id),
                   field("customerId", &R::customer_id), field("programId", &R::program_id),
                   field("rewardId", &R::reward_id), field("rewardName", &R::reward_name),
                   field("cost", &R::cost), field("discountId", &R::discount_id),
                   field("backofficeHold", &R::backoffice_hold).defaulted().omit_default());
}

// ---------------------------------------------------------------------------------------------
// Tiers, adjustments and expiry.

struct LoyaltyTierChangedPayload {
  std::string customer_id;
  std::string program_id;
  std::optional<std::string> tier_id;  // none: out of every tier
  std::optional<std::string> tier_name;
  std::int64_t measure = 0;
  std::string cause;  // "earn" or "sweep"
  std::string business_date;
  bool operator==(const LoyaltyTierChangedPayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyTierChangedPayload>) {
  using R = LoyaltyTierChangedPayload;
  // Neither tierId nor tierName is marked omit_none(), so a member who drops out of every tier
  // gets both keys written as null. That keeps "no tier now" visible in the event, where a missing
  // key could be taken for "not said".
  return record<R>("LoyaltyTierChangedPayload", skip_unknown,
                   field("customerId", &R::customer_id), field("programId", &R::program_id),
                   field("tierId", &R::tier_id), field("tierName", &R::tier_name),
                   field("measure", &R::measure), field("cause", &R::cause),
                   field("businessDate", &R::business_date));
}

struct LoyaltyAdjustPayload {
  std::string customer_id;
  std::string program_id;
  std::int64_t units = 0;
  std::string reason;
  bool operator==(const LoyaltyAdjustPayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyAdjustPayload>) {
  using R = LoyaltyAdjustPayload;
  return record<R>("LoyaltyAdjustPayload", skip_unknown, field("customerId", &R::customer_id),
                   field("programId", &R::program_id), field("units", &R::units),
                   field("reason", &R::reason));
}

// Also what a refund gives back of redeemed rewards; that one is drafted with its order's id.
struct LoyaltyAdjustedPayload {
  // There is no order id among the members. For a refund that gives units back, the link to the
  // order is on the event, not in this payload, so it cannot be recovered from the payload alone.
  std::string entry_id;
  std::string customer_id;
  std::string program_id;
  std::int64_t units = 0;
  std::string reason;
  std::string staff_id;
  std::string business_date;
  bool operator==(const LoyaltyAdjustedPayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyAdjustedPayload>) {
  using R = LoyaltyAdjustedPayload;
  return record<R>("LoyaltyAdjustedPayload", skip_unknown, field("entryId", &R::entry_id),
                   field("customerId", &R::customer_id), field("programId", &R::program_id),
                   field("units", &R::units), field("reason", &R::reason),
                   field("staffId", &R::staff_id), field("businessDate", &R::business_date));
}

struct LoyaltyExpiredPayload {
  std::string entry_id;
  std::string customer_id;
  std::string program_id;
  // As with a reversal, the sign is stored: 30 expired units are -30.
  std::int64_t units = 0;  // below 0
  std::string earned_before;
  std::string business_date;
  bool operator==(const LoyaltyExpiredPayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyExpiredPayload>) {
  using R = LoyaltyExpiredPayload;
  return record<R>("LoyaltyExpiredPayload", skip_unknown, field("entryId", &R::entry_id),
                   field("customerId", &R::customer_id), field("programId", &R::program_id),
                   field("units", &R::units), field("earnedBefore", &R::earned_before),
                   field("businessDate", &R::business_date));
}

// ---------------------------------------------------------------------------------------------
// Rows of the loyalty reads, only ever written.

struct LoyaltyMemberView {
  std::string customer_id;
  std::string program_id;
  std::optional<std::string> code;
  std::string enrolled_at;
  std::int64_t balance = 0;
  // Kept apart from the balance and always written. Nothing here derives one from the other, so
  // whoever fills the row must set both.
  std::int64_t available = 0;
  std::optional<std::string> tier_id;
  bool operator==(const LoyaltyMemberView&) const = default;
};

constexpr auto describe(Tag<LoyaltyMemberView>) {
  using R = LoyaltyMemberView;
  // The optional members need no defaulted(), since these rows are not read back; omit_none()
  // alone keeps empty ones out of the answer.
  return record<R>("LoyaltyMemberView", skip_unknown, field("customerId", &R::customer_id),
                   field("programId", &R::program_id), field("code", &R::code).omit_none(),
                   field("enrolledAt", &R::enrolled_at), field("balance", &R::balance),
                   field("available", &R::available), field("tierId", &R::tier_id).omit_none());
}

struct LoyaltyLedgerRow {
  std::string id;
  std::string kind;
  std::int64_t units = 0;
  // One row shape serves entries of different kinds, so what only some kinds have is optional and
  // its key is missing where it does not apply.
  std::optional<std::string> order_id;
  std::optional<std::string> reason;
  std::optional<std::string> cause;
  std::string business_date;
  std::string created_at;
  std::optional<std::string> origin_venue;
  bool operator==(const LoyaltyLedgerRow&) const = default;
};

constexpr auto describe(Tag<LoyaltyLedgerRow>) {
  using R = LoyaltyLedgerRow;
  return record<R>("LoyaltyLedgerRow", skip_unknown, field("id", &R::id), field("kind", &R::kind),
                   field("units", &R::units), field("orderId", &R::order_id).omit_none(),
                   field("reason", &R::reason).omit_none(), field("cause", &R::cause).omit_none(),
                   field("businessDate", &R::business_date), field("createdAt", &R::created_at),
                   field("originVenue", &R::origin_venue).omit_none());
}

// Carries no customer id, so a notice means something only next to the member it was made for.
struct LoyaltyExpiryNotice {
  std::string program_id;
  std::int64_t units = 0;
  std::string on;
  bool operator==(const LoyaltyExpiryNotice&) const = default;
};

constexpr auto describe(Tag<LoyaltyExpiryNotice>) {
  using R = LoyaltyExpiryNotice;
  return record<R>("LoyaltyExpiryNotice", skip_unknown, field("programId", &R::program_id),
                   field("units", &R::units), field("on", &R::on));
}

// ---------------------------------------------------------------------------------------------
// The back office's loyalty: what it sends down, what this venue stores of it, and the settled
// holds it is told of.

// A membership as the back office holds it.
struct LoyaltyMemberChange {
  std::string customer_id;
  std::string program_id;
  std::optional<std::string> code;
  std::string enrolled_at;
  std::optional<std::string> left_at;
  std::optional<std::string> origin_venue;
  std::int64_t revision = 0;
  bool operator==(const LoyaltyMemberChange&) const = default;
};

constexpr auto describe(Tag<LoyaltyMemberChange>) {
  using R = LoyaltyMemberChange;
  // Code and leftAt are written as null when none, while originVenue is left out. A change states
  // the whole membership, so null says outright that there is no code or that the member has not
  // left.
  return record<R>("LoyaltyMemberChange", skip_unknown, field("customerId", &R::customer_id),
                   field("programId", &R::program_id), field("code", &R::code),
                   field("enrolledAt", &R::enrolled_at), field("leftAt", &R::left_at),
                   field("originVenue", &R::origin_venue).omit_none(),
                   field("revision", &R::revision));
}

// A ledger entry as the back office holds it; its own kind travels as `entryKind`.
struct LoyaltyEntryChange {
  std::string entry_id;
  std::string customer_id;
  std::string program_id;
  // Cannot be called `kind` on the wire: LoyaltySyncChange writes its own "kind" tag beside these
  // keys, and the two would collide.
  std::string entry_kind;
  std::int64_t units = 0;
  std::string business_date;
  std::optional<std::string> origin_venue;
  std::int64_t revision = 0;
  bool operator==(const LoyaltyEntryChange&) const = default;
};

constexpr auto describe(Tag<LoyaltyEntryChange>) {
  using R = LoyaltyEntryChange;
  return record<R>("LoyaltyEntryChange", skip_unknown, field("entryId", &R::entry_id),
                   field("customerId", &R::customer_id), field("programId", &R::program_id),
                   field("entryKind", &R::entry_kind), field("units", &R::units),
                   field("businessDate", &R::business_date),
                   field("originVenue", &R::origin_venue).omit_none(),
                   field("revision", &R::revision));
}

// One pulled change, tagged by "kind" ("member" or "entry") beside its own keys.
struct LoyaltySyncChange {
  // Holds exactly one of the two changes. A default-made object holds an empty member change, the
  // first alternative, and changes of different alternatives never compare equal.
  std::variant<LoyaltyMemberChange, LoyaltyEntryChange> change;
  bool operator==(const LoyaltySyncChange&) const = default;
};

// The names go by position: "member" belongs to the first alternative of the variant and "entry"
// to the second. Reordering the variant without the names would decode each change as the other,
// and a third alternative needs a third name and a count of 3.
inline constexpr tagged::Tags<decltype(LoyaltySyncChange::change), 2> kLoyaltySyncChangeTags{
    "LoyaltySyncChange", {"member", "entry"}};

// Takes the place of a describe() overload, because a tagged variant is not a fixed list of
// fields. The specialisation must be declared before anything makes the compiler instantiate
// Codec<LoyaltySyncChange>.
template <>
struct Codec<LoyaltySyncChange>
    : tagged::Codec<LoyaltySyncChange, &LoyaltySyncChange::change, kLoyaltySyncChangeTags> {};

// "loyalty.member_synced": the member change as it came, in its own keys and order.
using LoyaltyMemberSyncedPayload = LoyaltyMemberChange;

// "loyalty.entry_synced": the entry change as it came, its kind under `kind` again.
struct LoyaltyEntrySyncedPayload {
  std::string entry_id;
  std::string customer_id;
  std::string program_id;
  // Same value as entry_kind of the change. Once stored as an event there is no tag beside it, so
  // the plain key is free again.
  std::string kind;
  std::int64_t units = 0;
  std::string business_date;
  std::optional<std::string> origin_venue;
  std::int64_t revision = 0;
  bool operator==(const LoyaltyEntrySyncedPayload&) const = default;
};

constexpr auto describe(Tag<LoyaltyEntrySyncedPayload>) {
  using R = LoyaltyEntrySyncedPayload;
  // Apart from "kind" for "entryKind", keys and order match LoyaltyEntryChange. This is a separate
  // type, so a field added to the change does not reach the event until it is added here too,
  // whereas the member event follows by its alias.
  return record<R>("LoyaltyEntrySyncedPayload", skip_unknown, field("entryId", &R::entry_id),
                   field("customerId", &R::customer_id), field("programId", &R::program_id),
                   field("kind", &R::kind), field("units", &R::units),
                   field("businessDate", &R::business_date),
                   field("originVenue", &R::origin_venue).omit_none(),
                   field("revision", &R::revision));
}

// A reward hold no longer held, as the back office is told of it; written only.
struct LoyaltySettledHold {
  std::string hold_id;
  std::string customer_id;
  std::string program_id;
  std::int64_t cost = 0;
  std::string state;  // "redeemed" or "released"
  std::string business_date;
  std::string order_id;
  bool backoffice_hold = false;
  std::string created_at;
  bool operator==(const LoyaltySettledHold&) const = default;
};

constexpr auto describe(Tag<LoyaltySettledHold>) {
  using R = LoyaltySettledHold;
  // Here backofficeHold is written even when false, unlike in LoyaltyReservedPayload, so the back
  // office gets an explicit answer for each hold.
  return record<R>("LoyaltySettledHold", skip_unknown, field("holdId", &R::hold_id),
                   field("customerId", &R::customer_id), field("programId", &R::program_id),
                   field("cost", &R::cost), field("state", &R::state),
                   field("businessDate", &R::business_date), field("orderId", &R::order_id),
                   field("backofficeHold", &R::backoffice_hold), field("createdAt", &R::created_at));
}

}  // namespace corvanto::records
