#pragma once
// The records every change travels in: the command that asks for it, the event that records it
// and the draft a handler returns before the engine numbers it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "records/codec.hpp"

namespace corvanto::records {

struct Command {
  std::string command_id;
  std::string type;  // the command kind, "order.open"
  std::string device_id;
  std::string staff_id;  // a staff id or a pseudo-actor: "system", "kiosk", "kds", "intake-bridge"
  std::string issued_at;  // RFC 3339 as the issuing device wrote it; not checked here
  Json payload;           // decoded per kind; any JSON value, null included
  // Set only by a replica replaying an order's offline rows: true while more of that order's
  // rows follow this one, false on its last. Not part of what the command does.
  std::optional<bool> arriving;

  bool operator==(const Command&) const = default;
};

constexpr auto describe(Tag<Command>) {
  return record<Command>("Command", skip_unknown,
                         field("commandId", &Command::command_id),
                         field("type", &Command::type),
                         field("deviceId", &Command::device_id),
                         field("staffId", &Command::staff_id),
                         field("issuedAt", &Command::issued_at),
                         field("payload", &Command::payload),
                         field("arriving", &Command::arriving).defaulted().omit_none());
}

// Two readers of one command's text must never see two different commands.
template <>
inline constexpr bool strict_text<Command> = true;

struct Event {
  std::int64_t epoch = 0;
  std::int64_t seq = 0;
  std::string event_id;
  std::string command_id;
  std::string type;  // the event kind, "order.opened"
  std::int32_t v = 1;
  std::string business_date;  // "YYYY-MM-DD"
  std::optional<std::string> order_id;
  Json payload;
  std::string created_at;
  // Who acted and on which device, as the log's own columns hold them: set only on the copies
  // sent to a terminal (`engine::stamped`) and on what a replica reads from its master; the
  // record itself, as the engine answers it and a window receives it, names neither.
  std::optional<std::string> actor_staff_id;
  std::optional<std::string> device_id;

  bool operator==(const Event&) const = default;
};

// orderId is left out, not written as null, when the event concerns no order; the array form
// still needs the first ten values.
constexpr auto describe(Tag<Event>) {
  return record<Event>("Event", skip_unknown,
                       field("epoch", &Event::epoch),
                       field("seq", &Event::seq),
                       field("eventId", &Event::event_id),
                       field("commandId", &Event::command_id),
                       field("type", &Event::type),
                       field("v", &Event::v),
                       field("businessDate", &Event::business_date),
                       field("orderId", &Event::order_id).omit_none(),
                       field("payload", &Event::payload),
                       field("createdAt", &Event::created_at),
                       field("actorStaffId", &Event::actor_staff_id).defaulted().omit_none(),
                       field("deviceId", &Event::device_id).defaulted().omit_none());
}

// A number the engine mints into a draft's payload while it stores the draft, inside the
// transaction that stores it: read and taken under one lock and one transaction, so a refused
// command uses none up and two orders opened by one command still get two numbers.
enum class Minted : std::uint8_t {
  nothing,
  order_number,          // "orderNumber"
  order_number_as_tab,   // "orderNumber", and the same digits as "tabName"
};

// Names a record type at run time: the address of its key.
template <class P>
inline constexpr char record_key = 0;

// The record a draft's payload was made from, kept so that the projection of the same command
// reads the record itself rather than its text back.
struct DraftedRecord {
  std::shared_ptr<const void> value;
  const void* type = nullptr;  // &record_key<P> of the record `value` points at

  template <class P>
  const P* as() const {
    return type == &record_key<P> ? static_cast<const P*>(value.get()) : nullptr;
  }
};

// What a handler returns for each event it wants stored; the engine adds the rest.
struct EventDraft {
  std::string type;  // the event kind, fixed in the program
  std::optional<std::string> order_id;
  Json payload;
  Minted minted = Minted::nothing;  // never travels: the stored payload holds the number
  // When drafted from a record: the payload's stored text (what write_text(payload) gives),
  // written once from the record, and the record. Both describe `payload` as it was drafted, so
  // an edit goes through edit_payload(), which drops them.
  std::string written_text;
  DraftedRecord record;

  Json& edit_payload() {
    written_text.clear();
    record = {};
    return payload;
  }

  // What was written from the record only repeats the payload.
  bool operator==(const EventDraft& other) const {
    return type == other.type && order_id == other.order_id && payload == other.payload &&
           minted == other.minted;
  }
};

constexpr auto describe(Tag<EventDraft>) {
  return record<EventDraft>("EventDraft", skip_unknown,
                            field("type", &EventDraft::type),
                            field("orderId", &EventDraft::order_id).defaulted().omit_none(),
                            field("payload", &EventDraft::payload));
}

}  // namespace corvanto::records
