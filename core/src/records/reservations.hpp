/*
 * Carries a booking's changes from command to event. Create and update commands bring a whole
 * ReservationFields, the other four name the booking by id, and each event has its command's
 * members plus the staff member who acted. The describe overloads give the codec the keys of each
 * record and say which may be absent. Their field order shapes the plain record text only; stored
 * payloads are sorted by key, so a created event is stored as createdByStaffId, fields,
 * reservationId.
 */
#pragma once
// Table reservations: a booking's fields with the tables and staff it claims, and the command and
// event payloads of its six commands. The command payloads refuse unknown keys at their top level;
// the fields, the claims and the event payloads ignore them. Optional keys are left out when they
// hold nothing. Erasure finds a guest's bookings by the top-level "reservationId" and by
// "fields.customerId" of the created and updated events, so those keys keep their places.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::records {

// The kind is plain text rather than an enumeration, so decoding accepts any word and a reader has
// to compare the text itself.
struct ReservationResource {
  std::string resource_kind;  // "table" or "staff"
  std::string resource_id;
  bool operator==(const ReservationResource&) const = default;
};

// Shared by the create and update commands and their two events, so a change here alters all four.
// Created and updated events already stored must still decode, which means a key added later has
// to be one that may be absent.
struct ReservationFields {
  std::string party_name;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_display_name;  // filled from the customer, never as sent
  std::optional<std::string> customer_phone;
  std::optional<std::string> phone;
  std::optional<std::int64_t> party_size;
  std::string starts_at;  // kept as sent: local wall time "YYYY-MM-DDTHH:MM"
  std::int64_t duration_min = 0;
  std::optional<std::string> note;
  std::optional<std::int64_t> deposit_minor;  // a record only; no money moves
  std::optional<std::string> deposit_note;
  // Equality compares the claims in order: the same two tables listed the other way round make two
  // unequal bookings.
  std::vector<ReservationResource> resources;
  bool operator==(const ReservationFields&) const = default;
};

// Has no reservation id; the created event is where the id first appears beside the fields.
struct ReservationCreatePayload {
  ReservationFields fields;
  bool operator==(const ReservationCreatePayload&) const = default;
};
// Holds the complete set of fields, not a patch. A note left out decodes as none, exactly like a
// booking without a note, so the record cannot express "leave the note as it was".
struct ReservationUpdatePayload {
  std::string reservation_id;
  ReservationFields fields;
  bool operator==(const ReservationUpdatePayload&) const = default;
};
struct ReservationCancelPayload {
  std::string reservation_id;
  std::optional<std::string> reason;
  bool operator==(const ReservationCancelPayload&) const = default;
};
struct ReservationNoShowPayload {
  std::string reservation_id;
  bool operator==(const ReservationNoShowPayload&) const = default;
};
// Ties the booking to an order; the seated event has the same pair of ids, so the link can be read
// from the log alone.
struct ReservationSeatPayload {
  std::string reservation_id;
  std::string order_id;
  bool operator==(const ReservationSeatPayload&) const = default;
};
struct ReservationCompletePayload {
  std::string reservation_id;
  bool operator==(const ReservationCompletePayload&) const = default;
};

struct ReservationCreatedPayload {
  std::string reservation_id;
  ReservationFields fields;
  std::string created_by_staff_id;
  bool operator==(const ReservationCreatedPayload&) const = default;
};
struct ReservationUpdatedPayload {
  std::string reservation_id;
  ReservationFields fields;
  std::string updated_by_staff_id;
  bool operator==(const ReservationUpdatedPayload&) const = default;
};
// A cancellation without a reason holds none here, which equality keeps apart from an empty text.
struct ReservationCancelledPayload {
  std::string reservation_id;
  std::optional<std::string> reason;
  std::string cancelled_by_staff_id;
  bool operator==(const ReservationCancelledPayload&) const = default;
};
struct ReservationNoShowRecordedPayload {
  std::string reservation_id;
  std::string recorded_by_staff_id;
  bool operator==(const ReservationNoShowRecordedPayload&) const = default;
};
struct ReservationSeatedPayload {
  std::string reservation_id;
  std::string order_id;
  std::string seated_by_staff_id;
  bool operator==(const ReservationSeatedPayload&) const = default;
};
struct ReservationCompletedPayload {
  std::string reservation_id;
  std::string completed_by_staff_id;
  bool operator==(const ReservationCompletedPayload&) const = default;
};

constexpr auto describe(Tag<ReservationResource>) {
  using R = ReservationResource;
  return record<R>("ReservationResource", skip_unknown, field("resourceKind", &R::resource_kind),
                   field("resourceId", &R::resource_id));
}
constexpr auto describe(Tag<ReservationFields>) {
  using R = ReservationFields;
  // Unknown keys are skipped here even when the enclosing command refuses them: a stray key inside
  // "fields" is ignored, while the same key beside "fields" fails the command.
  return record<R>("ReservationFields", skip_unknown, field("partyName", &R::party_name),
                   field("customerId", &R::customer_id).omit_none(),
                   field("customerDisplayName", &R::customer_display_name).omit_none(),
                   field("customerPhone", &R::customer_phone).omit_none(),
                   field("phone", &R::phone).omit_none(),
                   field("partySize", &R::party_size).omit_none(),
                   field("startsAt", &R::starts_at), field("durationMin", &R::duration_min),
                   field("note", &R::note).defaulted().omit_none(),
                   field("depositMinor", &R::deposit_minor).defaulted().omit_none(),
                   field("depositNote", &R::deposit_note).defaulted().omit_none(),
                   field("resources", &R::resources).defaulted().omit_default());
}
// With "fields" as the one known key, a create command that sends a "reservationId" of its own is
// refused.
constexpr auto describe(Tag<ReservationCreatePayload>) {
  using R = ReservationCreatePayload;
  return record<R>("ReservationCreatePayload", refuse_unknown, field("fields", &R::fields));
}
constexpr auto describe(Tag<ReservationUpdatePayload>) {
  using R = ReservationUpdatePayload;
  return record<R>("ReservationUpdatePayload", refuse_unknown,
                   field("reservationId", &R::reservation_id), field("fields", &R::fields));
}
// The reason is defaulted but not omit_none, so a command without one is written with "reason":
// null, and reading accepts the key missing as well. The cancelled event leaves the key out
// instead.
constexpr auto describe(Tag<ReservationCancelPayload>) {
  using R = ReservationCancelPayload;
  return record<R>("ReservationCancelPayload", refuse_unknown,
                   field("reservationId", &R::reservation_id),
                   field("reason", &R::reason).defaulted());
}
constexpr auto describe(Tag<ReservationNoShowPayload>) {
  using R = ReservationNoShowPayload;
  return record<R>("ReservationNoShowPayload", refuse_unknown,
                   field("reservationId", &R::reservation_id));
}
// Neither id is defaulted, so seating cannot be sent without naming an order.
constexpr auto describe(Tag<ReservationSeatPayload>) {
  using R = ReservationSeatPayload;
  return record<R>("ReservationSeatPayload", refuse_unknown,
                   field("reservationId", &R::reservation_id), field("orderId", &R::order_id));
}
constexpr auto describe(Tag<ReservationCompletePayload>) {
  using R = ReservationCompletePayload;
  return record<R>("ReservationCompletePayload", refuse_unknown,
                   field("reservationId", &R::reservation_id));
}
// Events skip unknown keys so that a reader without a newly added key can still decode them; a
// command with such a key would be refused by that reader.
constexpr auto describe(Tag<ReservationCreatedPayload>) {
  using R = ReservationCreatedPayload;
  return record<R>("ReservationCreatedPayload", skip_unknown,
                   field("reservationId", &R::reservation_id), field("fields", &R::fields),
                   field("createdByStaffId", &R::created_by_staff_id));
}
// Keep "customerId" nested under "fields" here as in the created event: an update can be the first
// event to name the customer, and erasure searches both.
constexpr auto describe(Tag<ReservationUpdatedPayload>) {
  using R = ReservationUpdatedPayload;
  return record<R>("ReservationUpdatedPayload", skip_unknown,
                   field("reservationId", &R::reservation_id), field("fields", &R::fields),
                   field("updatedByStaffId", &R::updated_by_staff_id));
}
constexpr auto describe(Tag<ReservationCancelledPayload>) {
  using R = ReservationCancelledPayload;
  return record<R>("ReservationCancelledPayload", skip_unknown,
                   field("reservationId", &R::reservation_id),
                   field("reason", &R::reason).omit_none(),
                   field("cancelledByStaffId", &R::cancelled_by_staff_id));
}
constexpr auto describe(Tag<ReservationNoShowRecordedPayload>) {
  using R = ReservationNoShowRecordedPayload;
  return record<R>("ReservationNoShowRecordedPayload", skip_unknown,
                   field("reservationId", &R::reservation_id),
                   field("recordedByStaffId", &R::recorded_by_staff_id));
}
constexpr auto describe(Tag<ReservationSeatedPayload>) {
  using R = ReservationSeatedPayload;
  return record<R>("ReservationSeatedPayload", skip_unknown,
                   field("reservationId", &R::reservation_id), field("orderId", &R::order_id),
                   field("seatedByStaffId", &R::seated_by_staff_id));
}
// Like the no-show event, this one has no fields, so it leads back to a guest only through the
// top-level reservation id.
constexpr auto describe(Tag<ReservationCompletedPayload>) {
  using R = ReservationCompletedPayload;
  return record<R>("ReservationCompletedPayload", skip_unknown,
                   field("reservationId", &R::reservation_id),
                   field("completedByStaffId", &R::completed_by_staff_id));
}

}  // namespace corvanto::records
