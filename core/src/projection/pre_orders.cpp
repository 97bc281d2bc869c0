// Pre-orders and their deposit ledger. A ledger row carries the register session open when it is
// applied, so the session's expected cash moves with a cash deposit taken or returned through it;
// the held amount is never stored, only summed from these rows.
#include <string>

#include "projection/arms_bookings.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"

namespace corvanto::projection::arms {

namespace {

// An edit carries the full list, so the old lines go first and the new ones are numbered from 0:
// going from three lines to two leaves positions 0 and 1. An empty list leaves no lines.
void replace_lines(Replay& replay, const std::string& pre_order_id,
                   const std::vector<records::PreOrderLine>& lines) {
  auto& drop = replay.statement("DELETE FROM pre_order_lines WHERE pre_order_id = ?1");
  bind_text(drop, 1, pre_order_id);
  drop.exec();
  static constexpr const char* insert =
      "INSERT INTO pre_order_lines (pre_order_id, position, brand, catalog_item_id, name, qty, "
      "qty_milli, measure, price_basis, unit_price_minor, modifiers, line_total_minor, note) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
  std::int64_t position = 0;
  for (const auto& line : lines) {
    auto& s = replay.statement(insert);
    const std::string modifiers = records::write_text(records::to_json(line.modifiers));
    bind_text(s, 1, pre_order_id);
    s.bind(2, position++);
    bind_text(s, 3, line.brand);
    bind_text(s, 4, line.catalog_item_id);
    bind_text(s, 5, line.name);
    s.bind(6, line.qty);
    bind_number(s, 7, line.qty_milli);
    bind_text(s, 8, line.measure);
    bind_number(s, 9, line.price_basis);
    s.bind(10, line.unit_price_minor);
    bind_text(s, 11, modifiers);
    s.bind(12, line.line_total_minor);
    bind_text(s, 13, line.note);
    s.exec();
    // The same statement runs for each line, and SQLite refuses new bindings on a statement that
    // has run until it is reset.
    s.reset();
  }
}

// Several members are references into the event's payload, so a row must not outlive the
// write_ledger call it is built for. Callers fill it by position, and approved_by, reason and
// currency share one type: swapping two of them here would still compile and store values in the
// wrong columns.
struct LedgerRow {
  const std::string& id;
  const std::string& pre_order_id;
  const char* kind;
  std::optional<std::string> method;
  const std::optional<std::string>& method_id;
  std::int64_t amount = 0;
  std::optional<std::string> session_id;
  const std::string& staff_id;
  const std::optional<std::string>& approved_by;
  const std::optional<std::string>& reason;
  const std::optional<std::string>& currency;
  std::optional<std::int64_t> currency_digits;
};

// Date and time come from the event, not from the clock, so a rebuild writes the same values. OR
// REPLACE lets a row that meets its own key again take the old one's place, where a second row
// would count twice in the held amount.
void write_ledger(Replay& replay, const records::Event& event, const LedgerRow& r) {
  static constexpr const char* sql =
      "INSERT OR REPLACE INTO pre_order_deposits (id, pre_order_id, kind, method, method_id, "
      "amount_minor, session_id, business_date, staff_id, approved_by_staff_id, reason, "
      "created_at, currency, currency_digits) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";
  auto& s = replay.statement(sql);
  bind_text(s, 1, r.id);
  bind_text(s, 2, r.pre_order_id);
  // bindNoCopy keeps just the pointer, so the text must live until exec; the callers pass string
  // literals, which do.
  s.bindNoCopy(3, r.kind);
  bind_text(s, 4, r.method);
  bind_text(s, 5, r.method_id);
  // The amount is not negated for money going out. The direction is in kind, so a sum has to read
  // both.
  s.bind(6, r.amount);
  bind_text(s, 7, r.session_id);
  bind_text(s, 8, event.business_date);
  bind_text(s, 9, r.staff_id);
  bind_text(s, 10, r.approved_by);
  bind_text(s, 11, r.reason);
  bind_text(s, 12, event.created_at);
  bind_text(s, 13, r.currency);
  bind_number(s, 14, r.currency_digits);
  s.exec();
}

// Gives the reference members of LedgerRow an empty value that outlives the row.
const std::optional<std::string> kNoText;

}  // namespace

Applied pre_order_created(Replay& replay, const records::Event& event,
                          const records::PreOrderCreatedPayload& p) {
  // Replacing an existing row starts it over, with status open and neither order nor reason.
  static constexpr const char* sql =
      "INSERT OR REPLACE INTO pre_orders (id, number, customer_id, customer_name, customer_phone, "
      "pickup_at, note, status, order_id, total_minor, price_list_id, deposit_note_minor, "
      "deposit_note, reason, created_by_staff_id, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'open', NULL, ?8, ?9, ?10, ?11, NULL, ?12, ?13, ?13)";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.pre_order_id);
  s.bind(2, p.number);
  bind_text(s, 3, p.fields.customer_id);
  bind_text(s, 4, p.fields.customer_name);
  bind_text(s, 5, p.fields.customer_phone);
  bind_text(s, 6, p.fields.pickup_at);
  bind_text(s, 7, p.fields.note);
  s.bind(8, p.total_minor);
  bind_text(s, 9, p.price_list_id);
  bind_number(s, 10, p.fields.deposit_note_minor);
  bind_text(s, 11, p.fields.deposit_note);
  bind_text(s, 12, p.created_by_staff_id);
  bind_text(s, 13, event.created_at);
  s.exec();
  replace_lines(replay, p.pre_order_id, p.lines);
  return {};
}

Applied pre_order_updated(Replay& replay, const records::Event& event,
                          const records::PreOrderUpdatedPayload& p) {
  // There is no COALESCE here: the event brings the full set of fields, and one left empty does
  // not keep its old value. Status, order and number are not touched.
  static constexpr const char* sql =
      "UPDATE pre_orders SET customer_id = ?2, customer_name = ?3, customer_phone = ?4, "
      "pickup_at = ?5, note = ?6, total_minor = ?7, price_list_id = ?8, deposit_note_minor = ?9, "
      "deposit_note = ?10, updated_at = ?11 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.pre_order_id);
  bind_text(s, 2, p.fields.customer_id);
  bind_text(s, 3, p.fields.customer_name);
  bind_text(s, 4, p.fields.customer_phone);
  bind_text(s, 5, p.fields.pickup_at);
  bind_text(s, 6, p.fields.note);
  s.bind(7, p.total_minor);
  bind_text(s, 8, p.price_list_id);
  bind_number(s, 9, p.fields.deposit_note_minor);
  bind_text(s, 10, p.fields.deposit_note);
  bind_text(s, 11, event.created_at);
  s.exec();
  replace_lines(replay, p.pre_order_id, p.lines);
  return {};
}

Applied pre_order_cancelled(Replay& replay, const records::Event& event,
                            const records::PreOrderCancelledPayload& p) {
  // Cancelling writes nothing to the ledger; a refund comes as its own event through
  // pre_order_deposit_returned.
  auto& s = replay.statement(
      "UPDATE pre_orders SET status = 'cancelled', reason = ?2, updated_at = ?3 WHERE id = ?1");
  bind_text(s, 1, p.pre_order_id);
  bind_text(s, 2, p.reason);
  bind_text(s, 3, event.created_at);
  s.exec();
  return {};
}

Applied pre_order_deposit_taken(Replay& replay, const records::Event& event,
                                const records::PreOrderDepositTakenPayload& p) {
  const auto session = TRY(open_session_id(replay));
  // The two kNoText values stand for approver and reason, which a taken deposit does not record.
  write_ledger(replay, event,
               {p.deposit_id, p.pre_order_id, "taken", std::string(records::wire(p.method)),
                p.method_id, p.amount_minor, session, p.taken_by_staff_id, kNoText, kNoText,
                p.currency, p.currency_digits});
  return {};
}

Applied pre_order_deposit_returned(Replay& replay, const records::Event& event,
                                   const records::PreOrderDepositReturnedPayload& p) {
  // This is the session open at the return, which need not be the one that took the deposit.
  const auto session = TRY(open_session_id(replay));
  write_ledger(replay, event,
               {p.deposit_id, p.pre_order_id, "returned", std::string(records::wire(p.method)),
                p.method_id, p.amount_minor, session, p.returned_by_staff_id,
                p.approved_by_staff_id, p.reason, p.currency, p.currency_digits});
  return {};
}

Applied pre_order_kept(Replay& replay, const records::Event& event,
                       const records::PreOrderKeptPayload& p) {
  // The ledger row refers to the reason, so it sits in a named local that lives through the write.
  const std::optional<std::string> reason = p.reason;
  // Keeping the deposit moves no money through the register, so the row names neither method nor
  // session. The ledger row and the status change belong together: the one ends the held amount,
  // the other the pre-order.
  write_ledger(replay, event,
               {p.deposit_id, p.pre_order_id, "kept", std::nullopt, kNoText, p.amount_minor,
                std::nullopt, p.kept_by_staff_id, p.approved_by_staff_id, reason, p.currency,
                p.currency_digits});
  auto& s = replay.statement(
      "UPDATE pre_orders SET status = 'not_collected', reason = ?2, updated_at = ?3 WHERE id = ?1");
  bind_text(s, 1, p.pre_order_id);
  bind_text(s, 2, p.reason);
  bind_text(s, 3, event.created_at);
  s.exec();
  return {};
}

// What was held is applied to the new order, so the pre-order holds nothing afterwards.
Applied pre_order_collected(Replay& replay, const records::Event& event,
                            const records::PreOrderCollectedPayload& p) {
  // Without a deposit_id no ledger row is written, yet the status still moves to collected. If
  // 5000 was taken and 1000 returned, an applied row of 4000 brings the held amount to 0. It has
  // no session, so the expected cash does not move a second time.
  if (p.deposit_id)
    write_ledger(replay, event,
                 {*p.deposit_id, p.pre_order_id, "applied", std::nullopt, kNoText, p.applied_minor,
                  std::nullopt, p.collected_by_staff_id, kNoText, kNoText, kNoText, std::nullopt});
  auto& s = replay.statement(
      "UPDATE pre_orders SET status = 'collected', order_id = ?2, updated_at = ?3 WHERE id = ?1");
  bind_text(s, 1, p.pre_order_id);
  bind_text(s, 2, p.order_id);
  bind_text(s, 3, event.created_at);
  s.exec();
  return {};
}

}  // namespace corvanto::projection::arms
