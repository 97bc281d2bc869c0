// The customers table, kept from the customer events. A record always states the whole set of
// details, so every write sets every record column; phone_digits follows the phone.
#include "projection/arms_customers.hpp"
#include "projection/phone_digits.hpp"

#include <algorithm>

#include "erasure/redact.hpp"

namespace corvanto::projection::arms {

namespace {

// The record's columns as ?2 to ?20, in this order.
constexpr const char* kCustomerColumns =
    "kind, display_name, legal_name, legal_name_intl, id_number, vat_treatment, vat_payer, "
    "phone, email, address, contact_person, contact_phone, note, phone_digits, vat_number, "
    "country, group_id, birth_date, vat_exempt_basis, vat_exempt_reference";

// Values worked out while binding, which the record itself does not hold. The caller declares the
// struct beside its statement, so both strings outlive exec() whether or not the binding copies
// them.
struct BoundFields {
  std::string treatment;
  std::optional<std::string> digits;
};

// Binds ?2 to ?21, the twenty record columns in the order of kCustomerColumns. ?1 and everything
// from ?22 on are the caller's, because the insert and the update use those slots differently. A
// new column has to be added to the column list, to both statements and here, and the later
// numbers shift with it.
BoundFields bind_fields(SQLite::Statement& s, const records::CustomerFields& f, BoundFields& kept) {
  // A record without a VAT treatment is stored as "standard".
  kept.treatment = f.vat_treatment.value_or("standard");
  // Worked out again on every write, so the digits cannot lag behind a changed or removed phone.
  kept.digits = phone_digits(f.phone ? std::optional<std::string_view>(*f.phone) : std::nullopt);
  bind_text(s, 2, f.kind);
  bind_text(s, 3, f.display_name);
  bind_text(s, 4, f.legal_name);
  bind_text(s, 5, f.legal_name_intl);
  bind_text(s, 6, f.id_number);
  bind_text(s, 7, kept.treatment);
  bind_text(s, 8, f.vat_payer);
  bind_text(s, 9, f.phone);
  bind_text(s, 10, f.email);
  bind_text(s, 11, f.address);
  bind_text(s, 12, f.contact_person);
  bind_text(s, 13, f.contact_phone);
  bind_text(s, 14, f.note);
  bind_text(s, 15, kept.digits);
  bind_text(s, 16, f.vat_number);
  bind_text(s, 17, f.country);
  bind_text(s, 18, f.group_id);
  bind_text(s, 19, f.birth_date);
  bind_text(s, 20, f.vat_exempt_basis);
  bind_text(s, 21, f.vat_exempt_reference);
  return kept;
}

// Here ?22 is the archived flag and ?23 the event time, used for both created_at and updated_at:
// 24 columns from 23 parameters. OR REPLACE drops an existing row with the same id, so columns not
// listed, such as merged_into and erased_at, do not keep their old values.
const std::string& insert_customer_sql() {
  static const std::string sql = std::string("INSERT OR REPLACE INTO customers (id, ") +
                                 kCustomerColumns +
                                 ", archived, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, "
                                 "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
                                 "?19, ?20, ?21, ?22, ?23, ?23)";
  return sql;
}

// The last two slots are the other way round from the insert: ?22 is the time and ?23 the archived
// flag. created_at, merged_into and erased_at are left alone.
const std::string& update_customer_sql() {
  static const std::string sql =
      "UPDATE customers SET kind = ?2, display_name = ?3, legal_name = ?4, legal_name_intl = ?5, "
      "id_number = ?6, vat_treatment = ?7, vat_payer = ?8, phone = ?9, email = ?10, address = "
      "?11, contact_person = ?12, contact_phone = ?13, note = ?14, phone_digits = ?15, vat_number "
      "= ?16, country = ?17, group_id = ?18, birth_date = ?19, vat_exempt_basis = ?20, "
      "vat_exempt_reference = ?21, updated_at = ?22, archived = COALESCE(?23, archived) "
      "WHERE id = ?1";
  return sql;
}

// Without a row for the id this changes nothing; it never creates one.
void update_customer(Replay& replay, const records::Event& event, const std::string& id,
                     const records::CustomerFields& fields, std::optional<bool> archived) {
  auto& s = replay.statement(update_customer_sql().c_str());
  BoundFields kept;
  bind_text(s, 1, id);
  bind_fields(s, fields, kept);
  bind_text(s, 22, event.created_at);
  // Binding no value leaves ?23 NULL, and COALESCE then keeps the stored flag: a row with archived
  // = 1 stays 1 after a plain update, while a synced record with archived = false sets it to 0.
  if (archived)
    s.bind(23, *archived ? 1 : 0);
  else
    s.bind(23);
  s.exec();
}

}  // namespace

Applied customer_created(Replay& replay, const records::Event& event,
                         const records::CustomerCreatedPayload& p) {
  auto& s = replay.statement(insert_customer_sql().c_str());
  BoundFields kept;
  bind_text(s, 1, p.customer_id);
  bind_fields(s, p.fields, kept);
  s.bind(22, 0);
  bind_text(s, 23, event.created_at);
  s.exec();
  return {};
}

Applied customer_updated(Replay& replay, const records::Event& event,
                         const records::CustomerUpdatedPayload& p) {
  update_customer(replay, event, p.customer_id, p.fields, std::nullopt);
  return {};
}

// Works both ways: a payload with archived = false brings the customer back.
Applied customer_archived(Replay& replay, const records::Event& event,
                          const records::CustomerArchivedPayload& p) {
  static constexpr const char* sql =
      "UPDATE customers SET archived = ?2, updated_at = ?3 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.customer_id);
  s.bind(2, p.archived ? 1 : 0);
  bind_text(s, 3, event.created_at);
  s.exec();
  return {};
}

// The back office's record replaces ours, except on a row whose details were erased here.
Applied customer_synced(Replay& replay, const records::Event& event,
                        const records::CustomerSyncedPayload& p) {
  // Three outcomes: no row inserts the record, a row with erased_at NULL is updated, and a row
  // with erased_at set is left untouched so that a sync cannot bring the erased details back.
  auto& known = replay.statement("SELECT erased_at IS NOT NULL FROM customers WHERE id = ?1");
  bind_text(known, 1, p.customer_id);
  const bool exists = known.executeStep();
  const bool erased = exists && known.getColumn(0).getInt64() != 0;
  // The column has to be read before this; the reset ends the read before the same table is
  // written.
  known.reset();
  if (!exists) {
    auto& s = replay.statement(insert_customer_sql().c_str());
    BoundFields kept;
    bind_text(s, 1, p.customer_id);
    bind_fields(s, p.fields, kept);
    s.bind(22, p.archived ? 1 : 0);
    bind_text(s, 23, event.created_at);
    s.exec();
  } else if (!erased) {
    update_customer(replay, event, p.customer_id, p.fields, p.archived);
  }
  return {};
}

// The record merged away is archived and points at the one that remains, which takes over its
// ledger: entries and holds move, and so does a membership the remaining record does not hold.
Applied customer_merged(Replay& replay, const records::Event& event,
                        const records::CustomerMergedPayload& p) {
  auto& s = replay.statement(
      "UPDATE customers SET merged_into = ?2, archived = 1, updated_at = ?3 WHERE id = ?1");
  bind_text(s, 1, p.customer_id);
  bind_text(s, 2, p.merged_into);
  bind_text(s, 3, event.created_at);
  s.exec();
  // OR IGNORE skips a membership whose move would break a uniqueness rule. If both customers hold
  // the same one, the remaining record keeps its own and the other row stays under the archived
  // id.
  for (const char* move : {"UPDATE loyalty_entries SET customer_id = ?2 WHERE customer_id = ?1",
                           "UPDATE loyalty_holds SET customer_id = ?2 WHERE customer_id = ?1",
                           "UPDATE OR IGNORE loyalty_members SET customer_id = ?2 "
                           "WHERE customer_id = ?1"}) {
    auto& m = replay.statement(move);
    bind_text(m, 1, p.customer_id);
    bind_text(m, 2, p.merged_into);
    m.exec();
  }
  return {};
}

// The erased ids are the guest and every record merged into it as this database knows them,
// then any the event names that this database has not seen merged.
Applied customer_erased(Replay& replay, const records::Event& event,
                        const records::CustomerErasedPayload& p) {
  auto ids = TRY(erasure::ids_of(replay.conn(), p.customer_id));
  // The search runs over the growing list, so an id named twice in the event, or already known
  // here, is added once.
  for (const auto& merged : p.merged_ids)
    if (std::find(ids.begin(), ids.end(), merged) == ids.end()) ids.push_back(merged);
  const erasure::LogPosition at{event.epoch, event.seq};
  // Stored events and read tables are both cleared, for the same ids and up to the same log
  // position; clearing only the tables would leave the details in the log.
  TRY(erasure::redact_stored_events(replay.conn(), ids, at));
  TRY(erasure::erase_projection(replay.conn(), ids, event.created_at, at));
  return {};
}

}  // namespace corvanto::projection::arms
