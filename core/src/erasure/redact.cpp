/*
 * Replaces a guest's personal details with a placeholder or nothing, both in the payloads stored
 * in order_events and in the tables that hold the current state. redact_stored_events and
 * erase_projection each take a list of customer ids, such as ids_of gives, and a log position that
 * the events they look at must precede. Both work out the guest's reservations, pre-orders and
 * orders with the same lookups, from events as well as rows. Ids are left in payloads and rows, so
 * those links can still be found after either one has run.
 */
#include "erasure/redact.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <utility>

#include <SQLiteCpp/Statement.h>

#include "util/try.hpp"

namespace corvanto::erasure {
namespace {

// The kinds whose stored payloads can carry a guest's details, in the order they are bound.
constexpr std::array<const char*, 13> kRedactableKinds = {
    "customer.created",        "customer.updated",        "customer.synced",
    "order.customer_assigned", "order.delivery_set",      "order.split",
    "reservation.created",     "reservation.updated",     "pre_order.created",
    "pre_order.updated",       "loyalty.member_enrolled", "loyalty.member_code_set",
    "loyalty.member_synced"};

bool listed(const Ids& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void add_once(Ids& ids, std::string id) {
  // Keeps the order of first sight, which ids_of relies on for its levels and the other lookups
  // for a stable result.
  if (!listed(ids, id)) ids.push_back(std::move(id));
}

// Only a JSON string equal to one of the ids matches.
bool names_one_of(const Payload& object, std::string_view key, const Ids& ids) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  // The is_string test has to come before get_ref, which throws when the value has another type.
  return it != object.end() && it->is_string() && listed(ids, it->get_ref<const std::string&>());
}

// Absent or null, or a string naming one of the ids.
bool unowned_or_one_of(const Payload& object, std::string_view key, const Ids& ids) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  // A value that is neither null nor a string, such as a number, counts as somebody else's, so the
  // callers leave that record alone.
  return it->is_string() && listed(ids, it->get_ref<const std::string&>());
}

// Each text of the first column, NULLs and repeats left out, appended to `out`.
void collect(SQLite::Statement& q, Ids& out) {
  // An event without the wanted key gives NULL from json_extract and is passed over here, so no
  // empty id enters the list.
  while (q.executeStep())
    if (!q.getColumn(0).isNull()) add_once(out, q.getColumn(0).getString());
  // SQLite refuses new bindings on a statement that has been stepped and not reset, and the
  // callers bind the next id straight after this.
  q.reset();
}

// ?2 and ?3: the erasure's place in the log, which the events looked at come before.
void bind_position(SQLite::Statement& q, LogPosition before) {
  // Positions compare as pairs. With before at epoch 2, seq 5, the events (1, 900) and (2, 4) are
  // looked at, while (2, 5) itself is not.
  q.bind(2, static_cast<int64_t>(before.epoch));
  q.bind(3, static_cast<int64_t>(before.seq));
}

// Records found first through the events that name the guest in `fields.customerId`, then
// through the rows that hold the guest now.
db::Result<Ids> linked_records(SQLite::Database& conn, const Ids& erased, LogPosition before,
                               const char* from_events, const char* from_rows) {
  // from_events must take ?1 to ?3 and from_rows only ?1, each giving the record id in its first
  // column. Rows are read as well because a row can hold the guest when no matching event names
  // them. The result may include records that have since gone to another customer, so callers
  // check ownership again before they change anything.
  return db::guard([&] {
    Ids found;
    SQLite::Statement events(conn, from_events);
    SQLite::Statement rows(conn, from_rows);
    for (const auto& id : erased) {
      events.bind(1, id);
      bind_position(events, before);
      collect(events, found);
      events.clearBindings();
      rows.bind(1, id);
      collect(rows, found);
      rows.clearBindings();
    }
    return found;
  });
}

std::string compact(const Payload& payload) {
  // The replace handler turns invalid UTF-8 into the replacement character; with the default
  // handler, dump would throw on such text and stop the whole run.
  return payload.dump(-1, ' ', false, Payload::error_handler_t::replace);
}

// With exceptions turned off, text that is not JSON comes back as a discarded value, which callers
// must test for before using it.
Payload parsed(const std::string& text) { return Payload::parse(text, nullptr, false); }

// One payload to be written back, and where it is.
struct Rewrite {
  std::int64_t epoch;
  std::int64_t seq;
  std::string payload;
};

// Gathers the new payloads while the log is being read, so that nothing is written until the
// reading is done. An event is known by its (epoch, seq) pair and is held at most once.
class Rewrites {
 public:
  bool has(std::int64_t epoch, std::int64_t seq) const { return seen_.contains({epoch, seq}); }
  void add(std::int64_t epoch, std::int64_t seq, const Payload& payload) {
    // The first rewrite of an event wins and a later one is dropped, so a pass should ask has()
    // before it works on an event.
    if (!seen_.insert({epoch, seq}).second) return;
    list_.push_back({epoch, seq, compact(payload)});
  }
  const std::vector<Rewrite>& list() const { return list_; }

 private:
  // Holds the same pairs as list_, for quick lookup; both change only in add().
  std::set<std::pair<std::int64_t, std::int64_t>> seen_;
  std::vector<Rewrite> list_;
};

// Each event `found` selects (epoch, seq, payload) for one of `keys`, bound first with the position
// after it, that is JSON and not rewritten yet: `each(key, epoch, seq, payload)`.
template <class Each>
void each_found(SQLite::Statement& found, const Ids& keys, LogPosition before, const Rewrites& rewrites, Each&& each) {
  for (const auto& key : keys) {
    found.bind(1, key);
    bind_position(found, before);
    while (found.executeStep()) {
      const auto epoch = found.getColumn(0).getInt64();
      const auto seq = found.getColumn(1).getInt64();
      // Keys can select the same event twice, and an earlier pass may have dealt with it. The
      // stored text is still the old one at this point, so working from it again would start
      // without the earlier edits.
      if (rewrites.has(epoch, seq)) continue;
      Payload stored = parsed(found.getColumn(2).getString());
      if (!stored.is_discarded()) each(key, epoch, seq, stored);
    }
    found.reset();
  }
}

// The guest's bookings as they stand now: a reservation since passed to another customer is not
// the guest's any more, and one whose row has gone is nobody's.
db::Result<Ids> bookings_held(SQLite::Database& conn, const Ids& erased, const Ids& reservations) {
  return db::guard([&] {
    Ids held;
    SQLite::Statement owner(conn, "SELECT customer_id FROM reservations WHERE id = ?1");
    for (const auto& id : reservations) {
      owner.bind(1, id);
      // A booking with no customer counts as held, because its id came from an event or row that
      // named the guest. Only another customer's id, or a missing row, leaves it out.
      if (owner.executeStep() &&
          (owner.getColumn(0).isNull() || listed(erased, owner.getColumn(0).getString())))
        held.push_back(id);
      owner.reset();
    }
    return held;
  });
}

// Builds the fields anew from kind and the placeholder instead of removing keys one by one, so
// whatever else they held is dropped, including keys this code does not know. A missing kind
// becomes null.
void redact_fields_of_customer(Payload& payload) {
  Payload kind = nullptr;
  if (auto fields = payload.find("fields"); fields != payload.end() && fields->is_object())
    if (auto k = fields->find("kind"); k != fields->end()) kind = *k;
  payload["fields"] = Payload{{"kind", std::move(kind)}, {"displayName", kPlaceholder}};
}

// Edits by key, so anything not named here stays, customerId among it. reservations_of needs that
// id to find the booking again through its events. A new personal field in bookings has to be
// added here.
void redact_booking_fields(Payload& fields) {
  fields["partyName"] = kPlaceholder;
  if (fields.contains("customerDisplayName")) fields["customerDisplayName"] = kPlaceholder;
  for (const char* key : {"customerPhone", "phone", "note"}) fields.erase(key);
}

// Like the booking edit, this keeps customerId, which pre_orders_of searches for.
void redact_pre_order_fields(Payload& fields) {
  fields["customerName"] = kPlaceholder;
  fields.erase("customerPhone");
}

// The reservation and pre-order rules: the record is one of the guest's, and its fields name
// nobody else.
template <class Edit>
void redact_record_fields(Payload& payload, std::string_view id_key, const Ids& records,
                          const Ids& erased, Edit edit) {
  // Say r1 was created without a customer, then updated with c1, and later updated with c2. When
  // c1 is erased, r1 is among the records: the first event names nobody and is edited, the second
  // names c1 and is edited, and the third belongs to c2 and stays as it is.
  if (!names_one_of(payload, id_key, records)) return;
  auto fields = payload.find("fields");
  if (fields == payload.end() || !fields->is_object()) return;
  if (!unowned_or_one_of(*fields, "customerId", erased)) return;
  edit(*fields);
}

}  // namespace

// Follows merged_into downwards from the given customer, one level at a time. The given id comes
// first even when no such row exists. With c2 and c3 merged into c1, and c4 merged into c2, the
// levels are c1, then c2 and c3, then c4.
db::Result<Ids> ids_of(SQLite::Database& conn, const std::string& customer_id) {
  return db::guard([&] {
    Ids ids{customer_id};
    SQLite::Statement merged(conn, "SELECT id FROM customers WHERE merged_into = ?1 ORDER BY id");
    std::size_t level_start = 0;
    // Ends when a level adds nothing new, since level_start then equals the size. Because add_once
    // drops known ids, records merged in a circle cannot keep the loop going.
    while (level_start < ids.size()) {
      const std::size_t level_end = ids.size();
      Ids next;
      for (std::size_t i = level_start; i < level_end; ++i) {
        merged.bind(1, ids[i]);
        collect(merged, next);
        merged.clearBindings();
      }
      // Each query is sorted by itself, but a level joins the results of several parents, so it is
      // sorted again as a whole.
      std::sort(next.begin(), next.end());
      for (auto& id : next) add_once(ids, std::move(id));
      level_start = level_end;
    }
    return ids;
  });
}

db::Result<Ids> reservations_of(SQLite::Database& conn, const Ids& erased, LogPosition before) {
  // The CASE gives NULL for a payload that is not JSON, so the row simply fails the comparison;
  // json_extract on such text would raise an error and end the query.
  return linked_records(conn, erased, before,
                        "SELECT json_extract(payload, '$.reservationId') FROM order_events "
                        "WHERE type IN ('reservation.created', 'reservation.updated') "
                        "AND CASE WHEN json_valid(payload) THEN "
                        "json_extract(payload, '$.fields.customerId') END = ?1 "
                        "AND (epoch, seq) < (?2, ?3) ORDER BY epoch, seq",
                        "SELECT id FROM reservations WHERE customer_id = ?1");
}

db::Result<Ids> pre_orders_of(SQLite::Database& conn, const Ids& erased, LogPosition before) {
  return linked_records(conn, erased, before,
                        "SELECT json_extract(payload, '$.preOrderId') FROM order_events "
                        "WHERE type IN ('pre_order.created', 'pre_order.updated') "
                        "AND CASE WHEN json_valid(payload) THEN "
                        "json_extract(payload, '$.fields.customerId') END = ?1 "
                        "AND (epoch, seq) < (?2, ?3) ORDER BY epoch, seq",
                        "SELECT id FROM pre_orders WHERE customer_id = ?1");
}

// Includes orders that were assigned to the guest at some time and now belong to someone else.
// Whoever uses the list must therefore check which customer a delivery names.
db::Result<Ids> guest_orders_of(SQLite::Database& conn, const Ids& erased, LogPosition before) {
  return db::guard([&] {
    Ids found;
    SQLite::Statement rows(conn, "SELECT id FROM orders WHERE customer_id = ?1");
    SQLite::Statement events(conn,
                             "SELECT order_id FROM order_events "
                             "WHERE type = 'order.customer_assigned' AND order_id IS NOT NULL "
                             "AND CASE WHEN json_valid(payload) THEN "
                             "json_extract(payload, '$.customerId') END = ?1 "
                             "AND (epoch, seq) < (?2, ?3) ORDER BY epoch, seq");
    for (const auto& id : erased) {
      rows.bind(1, id);
      collect(rows, found);
      rows.clearBindings();
      events.bind(1, id);
      bind_position(events, before);
      collect(events, found);
      events.clearBindings();
    }
    return found;
  });
}

// The name and address are set even when absent, while the phone is removed. Running it twice
// gives the same payload, which lets callers detect a change by comparing.
void redact_delivery(Payload& payload) {
  if (!payload.is_object()) return;
  payload["contactName"] = kPlaceholder;
  payload["address"] = nullptr;
  payload.erase("contactPhone");
}

// Edits the payload in place and returns whether it differs from what came in. A payload that was
// already redacted, or whose kind is not handled, gives false and needs no write. The ids that tie
// it to the guest are kept.
bool redact_payload_with(std::string_view kind, Payload& payload, const Ids& erased,
                         const Ids& reservations, const Ids& pre_orders) {
  if (!payload.is_object()) return false;
  const Payload before = payload;
  if (kind == "customer.created" || kind == "customer.updated" || kind == "customer.synced") {
    if (names_one_of(payload, "customerId", erased)) redact_fields_of_customer(payload);
  } else if (kind == "order.customer_assigned") {
    if (names_one_of(payload, "customerId", erased)) {
      payload["displayName"] = kPlaceholder;
      for (const char* key : {"legalName", "legalNameIntl", "idNumber"}) payload.erase(key);
    }
  } else if (kind == "order.delivery_set") {
    // Only a delivery that names the guest is handled here. One without a customer can be judged
    // only by its order, which the payload rules are not given, so redact_stored_events does that
    // in a separate pass.
    if (names_one_of(payload, "customerId", erased)) redact_delivery(payload);
  } else if (kind == "order.split") {
    // Checks of one split can belong to different customers, so each is judged alone and the
    // others keep their names.
    if (auto checks = payload.find("checks"); checks != payload.end() && checks->is_array())
      for (auto& check : *checks)
        if (names_one_of(check, "customerId", erased)) check["customerDisplayName"] = kPlaceholder;
  } else if (kind == "reservation.created" || kind == "reservation.updated") {
    redact_record_fields(payload, "reservationId", reservations, erased, redact_booking_fields);
  } else if (kind == "pre_order.created" || kind == "pre_order.updated") {
    redact_record_fields(payload, "preOrderId", pre_orders, erased, redact_pre_order_fields);
  } else if (kind == "loyalty.member_enrolled" || kind == "loyalty.member_code_set" ||
             kind == "loyalty.member_synced") {
    if (names_one_of(payload, "customerId", erased)) payload.erase("code");
  }
  return payload != before;
}

// Works in three passes: payloads that mention one of the ids, deliveries on the guest's orders,
// and orders opened from the guest's bookings. Each adds to one Rewrites, which is written at the
// end. Returns the number of events rewritten; a second run over the same log and rows finds
// nothing to change and returns 0.
db::Result<std::size_t> redact_stored_events(SQLite::Database& conn, const Ids& erased,
                                             LogPosition before) {
  const Ids reservations = TRY(reservations_of(conn, erased, before));
  const Ids pre_orders = TRY(pre_orders_of(conn, erased, before));
  const Ids orders = TRY(guest_orders_of(conn, erased, before));
  const Ids bookings = TRY(bookings_held(conn, erased, reservations));
  return db::guard([&] {
    Rewrites rewrites;
    // Reservation and pre-order ids are searched for too, because an event of such a record may
    // name no customer at all and would be missed by a search for customer ids.
    Ids search = erased;
    search.insert(search.end(), reservations.begin(), reservations.end());
    search.insert(search.end(), pre_orders.begin(), pre_orders.end());

    std::string sql = "SELECT epoch, seq, type, payload FROM order_events WHERE type IN (";
    for (std::size_t i = 0; i < kRedactableKinds.size(); ++i) sql += i == 0 ? "?" : ", ?";
    // instr only narrows the candidates: it also hits an id inside a longer text or under an
    // unrelated key. redact_payload_with makes the exact decision.
    sql += ") AND instr(payload, ?) > 0 AND (epoch, seq) < (?, ?)";
    SQLite::Statement candidates(conn, sql);
    for (std::size_t i = 0; i < kRedactableKinds.size(); ++i)
      candidates.bindNoCopy(static_cast<int>(i + 1), kRedactableKinds[i]);
    // Plain question marks are numbered from 1, so the 13 kinds take 1 to 13, the searched id 14,
    // the epoch 15 and the seq 16. Computing the index keeps this right when a kind is added.
    const int value_index = static_cast<int>(kRedactableKinds.size() + 1);
    candidates.bind(value_index + 1, static_cast<int64_t>(before.epoch));
    candidates.bind(value_index + 2, static_cast<int64_t>(before.seq));
    for (const auto& value : search) {
      candidates.bind(value_index, value);
      while (candidates.executeStep()) {
        const auto epoch = candidates.getColumn(0).getInt64();
        const auto seq = candidates.getColumn(1).getInt64();
        if (rewrites.has(epoch, seq)) continue;
        Payload payload = parsed(candidates.getColumn(3).getString());
        if (payload.is_discarded()) continue;
        if (redact_payload_with(candidates.getColumn(2).getString(), payload, erased,
                                reservations, pre_orders))
          rewrites.add(epoch, seq, payload);
      }
      // Resetting keeps the bindings, so the kinds and the position stay bound and only the
      // searched id changes per round.
      candidates.reset();
    }

    // A delivery set on one of the guest's orders without naming a customer still names the guest.
    SQLite::Statement deliveries(conn,
                                 "SELECT epoch, seq, payload FROM order_events "
                                 "WHERE type = 'order.delivery_set' AND order_id = ?1 "
                                 "AND (epoch, seq) < (?2, ?3)");
    each_found(deliveries, orders, before, rewrites, [&](const std::string&, auto epoch, auto seq, const Payload& stored) {
      // The order may have passed to another customer, so a delivery that names someone outside
      // the erased ids is left as it is.
      if (!stored.is_object() || !unowned_or_one_of(stored, "customerId", erased)) return;
      Payload copy = stored;
      redact_delivery(copy);
      if (copy != stored) rewrites.add(epoch, seq, copy);
    });

    // An order opened from one of the guest's bookings was named after the party.
    SQLite::Statement opened(conn,
                             "SELECT epoch, seq, payload FROM order_events "
                             "WHERE type = 'order.opened' AND instr(payload, ?1) > 0 "
                             "AND (epoch, seq) < (?2, ?3)");
    // Uses bookings rather than reservations: once a booking has gone to another customer, the tab
    // name may be that customer's. The match on reservationId is exact, since instr may have found
    // the id elsewhere in the payload.
    each_found(opened, bookings, before, rewrites, [&](const std::string& booking, auto epoch, auto seq, Payload& stored) {
      if (!names_one_of(stored, "reservationId", Ids{booking}) || !stored.contains("tabName")) return;
      stored.erase("tabName");
      rewrites.add(epoch, seq, stored);
    });

    SQLite::Statement write(conn, "UPDATE order_events SET payload = ?3 WHERE epoch = ?1 AND seq = ?2");
    for (const auto& rewrite : rewrites.list()) {
      write.bind(1, rewrite.epoch);
      write.bind(2, rewrite.seq);
      // The text is bound without a copy, which holds because rewrites outlives the statement and
      // its list no longer changes.
      write.bindNoCopy(3, rewrite.payload);
      write.exec();
      write.reset();
    }
    return rewrites.list().size();
  });
}

// Clears the guest's details from the current tables and leaves the log untouched. The position
// limits only the lookups through events; the rows are taken as they stand. Rows are mostly
// blanked rather than deleted, so records that refer to the customer still find it, and erased_at
// marks it for is_erased.
db::Result<void> erase_projection(SQLite::Database& conn, const Ids& erased,
                                  const std::string& erased_at, LogPosition before) {
  const Ids reservations = TRY(reservations_of(conn, erased, before));
  const Ids pre_orders = TRY(pre_orders_of(conn, erased, before));
  // Passing the ids as one JSON array lets a single parameter stand for a list of any length,
  // which json_each unpacks in the query.
  const std::string erased_json = nlohmann::json(erased).dump();
  const std::string placeholder(kPlaceholder);
  TRY(db::guard([&] {
    SQLite::Statement pre_order(
        conn,
        "UPDATE pre_orders SET customer_name = ?2, customer_phone = NULL WHERE id = ?1 AND "
        "(customer_id IS NULL OR customer_id IN (SELECT value FROM json_each(?3)))");
    for (const auto& id : pre_orders) {
      pre_order.bind(1, id);
      pre_order.bind(2, placeholder);
      pre_order.bindNoCopy(3, erased_json);
      pre_order.exec();
      pre_order.reset();
    }
  }));
  // Run once for each erased id, with ?1 the customer and ?2 the placeholder. COALESCE keeps the
  // time of the first erasure when it is repeated, while updated_at moves on.
  static constexpr const char* kByCustomer[] = {
      "UPDATE customers SET display_name = ?2, legal_name = NULL, legal_name_intl = NULL, "
      "id_number = NULL, vat_payer = NULL, phone = NULL, email = NULL, address = NULL, "
      "contact_person = NULL, contact_phone = NULL, note = NULL, phone_digits = NULL, "
      "vat_number = NULL, country = NULL, group_id = NULL, birth_date = NULL, "
      "vat_exempt_basis = NULL, vat_exempt_reference = NULL, vat_treatment = 'standard', "
      "archived = 1, erased_at = COALESCE(erased_at, ?3), updated_at = ?3 WHERE id = ?1",
      "UPDATE orders SET customer_display_name = ?2 WHERE customer_id = ?1",
      "UPDATE checks SET customer_display_name = ?2 WHERE customer_id = ?1",
      "UPDATE order_deliveries SET contact_name = ?2, contact_phone = NULL, address_json = NULL "
      "WHERE customer_id = ?1"};
  const Ids orders = TRY(guest_orders_of(conn, erased, before));
  return db::guard([&] {
    for (const auto& id : erased) {
      for (const char* sql : kByCustomer) {
        SQLite::Statement s(conn, sql);
        s.bind(1, id);
        s.bind(2, placeholder);
        // Only the customers update has a ?3; binding an index that a statement lacks is an error.
        if (s.getBindParameterCount() >= 3) s.bind(3, erased_at);
        s.exec();
      }
    }
    SQLite::Statement delivery(conn,
                               "UPDATE order_deliveries SET contact_name = ?2, contact_phone = NULL, "
                               "address_json = NULL WHERE order_id = ?1 AND customer_id IS NULL");
    // Deliveries with a customer were covered by the loop above. These have none and are reached
    // through their order, so another customer's delivery on the same order is untouched.
    for (const auto& order : orders) {
      delivery.bind(1, order);
      delivery.bind(2, placeholder);
      delivery.exec();
      delivery.reset();
    }
    SQLite::Statement member(conn,
                             "UPDATE loyalty_members SET code = NULL, "
                             "left_at = COALESCE(left_at, ?2) WHERE customer_id = ?1");
    // The key spells out the address: it becomes the row's own id, so a later request to that
    // address is a request of its own.
    SQLite::Statement mail(conn,
                           "UPDATE email_outbox SET recipient = ?2, message = '{}', "
                           "idempotency_key = 'erased:' || id, "
                           "attachment = NULL, attachment_size = NULL, status = CASE status WHEN 'pending' THEN "
                           "'cancelled' ELSE status END WHERE customer_id = ?1");
    SQLite::Statement attachments(conn,
                                  "DELETE FROM email_outbox_attachments WHERE outbox_id IN "
                                  "(SELECT id FROM email_outbox WHERE customer_id = ?1)");
    for (const auto& id : erased) {
      member.bind(1, id);
      member.bind(2, erased_at);
      member.exec();
      member.reset();
      mail.bind(1, id);
      mail.bind(2, placeholder);
      mail.exec();
      mail.reset();
      // The outbox rows keep their customer_id through the update above, so the subquery still
      // finds the attachments that belong to them.
      attachments.bind(1, id);
      attachments.exec();
      attachments.reset();
    }
    SQLite::Statement owner(conn, "SELECT customer_id FROM reservations WHERE id = ?1");
    SQLite::Statement booking(
        conn,
        "UPDATE reservations SET party_name = ?2, customer_display_name = "
        "CASE WHEN customer_display_name IS NULL THEN NULL ELSE ?2 END, customer_phone = NULL, "
        "phone = NULL, note = NULL WHERE id = ?1");
    // An order opened from the booking carries the party's name as its tab.
    SQLite::Statement tab(conn, "UPDATE orders SET tab_name = NULL WHERE reservation_id = ?1");
    for (const auto& id : reservations) {
      owner.bind(1, id);
      const bool found = owner.executeStep();
      // The column may be read only when a row was found, so found is tested first. The rule is
      // the one in bookings_held: no customer or an erased one passes, another customer's booking
      // is skipped along with its tab name.
      const bool guests = found && (owner.getColumn(0).isNull() ||
                                    listed(erased, owner.getColumn(0).getString()));
      // Must come after the column has been read, as a reset ends access to the row.
      owner.reset();
      if (!guests) continue;
      booking.bind(1, id);
      booking.bind(2, placeholder);
      booking.exec();
      booking.reset();
      tab.bind(1, id);
      tab.exec();
      tab.reset();
    }
  });
}

db::Result<bool> is_erased(SQLite::Database& conn, const std::string& customer_id) {
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT EXISTS (SELECT 1 FROM customers WHERE id = ?1 AND erased_at IS NOT NULL)");
    q.bind(1, customer_id);
    // EXISTS gives one row in every case, so the result of the step needs no test. An unknown
    // customer reads as not erased.
    q.executeStep();
    return q.getColumn(0).getInt() != 0;
  });
}

}  // namespace corvanto::erasure
