// Tenders, refunds, returns and the cash register. A tender or refund belongs to the register
// session open when it is applied; since every node applies the log in the same order, that is
// the same session everywhere. A tender's business day is its order's, so a payment taken after
// the day rolled over still counts for the day of the sale; a refund's is its tender's.
#include <cstdint>
#include <optional>
#include <string>

#include "projection/apply.hpp"
#include "projection/arms.hpp"
#include "queries/order_totals.hpp"
#include "projection/stock_sales.hpp"
#include "util/try.hpp"

namespace corvanto::projection::arms {

namespace {

// Enumeration names are literals, so SQLite may keep pointing at them.
template <records::DescribedEnum E>
void bind_payment_wire(SQLite::Statement& s, int index, E value) {
  s.bindNoCopy(index, records::wire(value).data());
}

}  // namespace

Applied tender_applied(Replay& replay, const Event& event, const records::TenderAppliedPayload& p) {
  const std::string& order_id = *event.order_id;
  const auto session_id = TRY(open_session_id(replay));
  const auto business_date = TRY(reporting_date(replay, order_id, event));

  static constexpr const char* insert_tender =
      "INSERT INTO tenders (id, order_id, check_id, business_date, method, method_id, "
      "fiscal_path, platform, amount_minor, tip_minor, change_minor, rounding_minor, staff_id, "
      "session_id, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
  auto& s = replay.statement(insert_tender);
  bind_text(s, 1, p.tender_id);
  bind_text(s, 2, order_id);
  bind_text(s, 3, p.check_id);
  bind_text(s, 4, business_date);
  bind_payment_wire(s, 5, p.method);
  bind_text(s, 6, p.method_id);
  bind_text(s, 7, p.fiscal_path);
  bind_text(s, 8, p.platform);
  s.bind(9, p.amount_minor);
  s.bind(10, p.tip_minor);
  s.bind(11, p.change_minor);
  s.bind(12, p.rounding_minor);
  bind_text(s, 13, p.applied_by_staff_id);
  bind_text(s, 14, session_id);
  bind_text(s, 15, event.created_at);
  s.exec();

  // The surcharge becomes a charge of the order, keyed by its tender so a tender has at most one;
  // a negative surcharge is booked too.
  if (p.surcharge_minor == 0) return {};
  static constexpr const char* insert_surcharge =
      "INSERT INTO order_charges (order_id, charge_id, label, kind, basis, percent_bp, "
      "amount_config_minor, applies_to_fixed, removal_requires_approval, created_at) "
      "VALUES (?1, ?2, ?3, 'charge', 'payment_surcharge', NULL, ?4, 0, 1, ?5)";
  static const std::string kDefaultSurchargeLabel = "Payment fee";
  const std::string charge_id = queries::surcharge_charge_id(p.tender_id);
  auto& c = replay.statement(insert_surcharge);
  bind_text(c, 1, order_id);
  bind_text(c, 2, charge_id);
  bind_text(c, 3, p.surcharge_label ? *p.surcharge_label : kDefaultSurchargeLabel);
  c.bind(4, p.surcharge_minor);
  bind_text(c, 5, event.created_at);
  c.exec();
  return {};
}

namespace {

// The change a tip event makes, booked to the session open now: a cash tip is cash in the drawer
// that took it, not in the tender's (maybe closed) session. Written before the tender's tip is,
// so that a set tip's change is read against the tip it replaces.
Applied book_tip_change(Replay& replay, const Event& event, const std::string& tender_id,
                        std::optional<std::int64_t> set_to, std::int64_t added) {
  const auto session_id = TRY(open_session_id(replay));
  static constexpr const char* sql =
      "INSERT INTO tender_tips (event_id, tender_id, session_id, amount_minor, created_at) "
      "SELECT ?1, t.id, ?3, COALESCE(?4 - t.tip_minor, ?5), ?6 FROM tenders t WHERE t.id = ?2";
  auto& s = replay.statement(sql);
  bind_text(s, 1, event.event_id);
  bind_text(s, 2, tender_id);
  bind_text(s, 3, session_id);
  if (set_to)
    s.bind(4, *set_to);
  else
    s.bind(4);
  s.bind(5, added);
  bind_text(s, 6, event.created_at);
  s.exec();
  return {};
}

}  // namespace

// The whole new tip replaces the old one.
Applied tender_tip_set(Replay& replay, const Event& event, const records::TenderTipSetPayload& p) {
  TRY(book_tip_change(replay, event, p.tender_id, p.amount_minor, 0));
  static constexpr const char* sql = "UPDATE tenders SET tip_minor = ?2 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.tender_id);
  s.bind(2, p.amount_minor);
  s.exec();
  return {};
}

Applied tender_tip_added(Replay& replay, const Event& event,
                         const records::TenderTipAddedPayload& p) {
  TRY(book_tip_change(replay, event, p.tender_id, std::nullopt, p.amount_minor));
  static constexpr const char* sql = "UPDATE tenders SET tip_minor = tip_minor + ?2 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.tender_id);
  s.bind(2, p.amount_minor);
  s.exec();
  return {};
}

Applied tender_fiscalized(Replay& replay, const Event&,
                          const records::TenderFiscalizedPayload& p) {
  static constexpr const char* sql = "UPDATE tenders SET fiscal_receipt_ref = ?2 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.tender_id);
  bind_text(s, 2, p.fiscal_receipt_ref);
  s.exec();
  return {};
}

Applied tender_terminal_ref_recorded(Replay& replay, const Event&,
                                     const records::TenderTerminalRefRecordedPayload& p) {
  static constexpr const char* sql = "UPDATE tenders SET terminal_receipt_ref = ?2 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.tender_id);
  bind_text(s, 2, p.terminal_receipt_ref);
  s.exec();
  return {};
}

// Refunds that belong to a return are written by the return; this one has no return id.
Applied refund_applied(Replay& replay, const Event& event, const records::RefundAppliedPayload& p) {
  const auto session_id = TRY(open_session_id(replay));

  static constexpr const char* tender_day = "SELECT business_date FROM tenders WHERE id = ?1";
  auto& q = replay.statement(tender_day);
  bind_text(q, 1, p.original_tender_id);
  const std::string business_date = q.executeStep() ? q.getColumn(0).getString()
                                                    : event.business_date;
  q.reset();

  static constexpr const char* insert_refund =
      "INSERT INTO refunds (id, original_tender_id, business_date, method, method_id, "
      "amount_minor, reason, staff_id, approved_by_staff_id, approved_permission, session_id, "
      "created_at, rounding_minor) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
  auto& s = replay.statement(insert_refund);
  bind_text(s, 1, p.refund_id);
  bind_text(s, 2, p.original_tender_id);
  bind_text(s, 3, business_date);
  bind_payment_wire(s, 4, p.method);
  bind_text(s, 5, p.method_id);
  s.bind(6, p.amount_minor);
  bind_text(s, 7, p.reason);
  bind_text(s, 8, p.refunded_by_staff_id);
  bind_approval(s, 9, p.approved_by_staff_id, "order.refund");
  bind_text(s, 11, session_id);
  bind_text(s, 12, event.created_at);
  s.bind(13, p.rounding_minor);
  s.exec();
  return {};
}

// The return, its refunds and its lines are stock keeping's to write.
Applied return_applied(Replay& replay, const Event& event,
                       const records::ReturnAppliedPayload& p) {
  TRY(stock::apply_return(replay.conn(), *event.order_id, p, event.business_date,
                          event.created_at));
  return {};
}

// The device is the payload's (the one that opened the register), not the one storing the event.
Applied register_opened(Replay& replay, const Event& event,
                        const records::RegisterOpenedPayload& p) {
  static constexpr const char* sql =
      "INSERT INTO register_sessions (id, business_date, device_id, opened_by_staff_id, "
      "opened_at, opening_float_minor, currency, currency_digits) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.session_id);
  bind_text(s, 2, event.business_date);
  bind_text(s, 3, p.device_id);
  bind_text(s, 4, p.opened_by_staff_id);
  bind_text(s, 5, event.created_at);
  s.bind(6, p.opening_float_minor);
  bind_text(s, 7, p.currency);
  bind_number(s, 8, p.currency_digits);
  s.exec();
  replay.forget_open_session();
  return {};
}

// The figures are stored as the closing command worked them out; every column is written, so an
// absent optional key clears what a former close left.
Applied register_closed(Replay& replay, const Event& event,
                        const records::RegisterClosedPayload& p) {
  static constexpr const char* sql =
      "UPDATE register_sessions SET closed_by_staff_id = ?2, closed_at = ?3, counted_minor = ?4, "
      "expected_minor = ?5, over_short_minor = ?6, z_report_ref = ?7, open_orders_note = ?8, "
      "open_orders_count = ?9, open_orders_minor = ?10, grand_payments_minor = ?11, "
      "grand_refunds_minor = ?12 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.session_id);
  bind_text(s, 2, p.closed_by_staff_id);
  bind_text(s, 3, event.created_at);
  s.bind(4, p.counted_minor);
  s.bind(5, p.expected_minor);
  s.bind(6, p.over_short_minor);
  bind_text(s, 7, p.z_report_ref);
  bind_text(s, 8, p.open_orders_note);
  bind_number(s, 9, p.open_orders_count);
  bind_number(s, 10, p.open_orders_minor);
  bind_number(s, 11, p.grand_payments_minor);
  bind_number(s, 12, p.grand_refunds_minor);
  s.exec();
  replay.forget_open_session();
  return {};
}

Applied cash_moved(Replay& replay, const Event& event, const records::CashMovedPayload& p) {
  static constexpr const char* sql =
      "INSERT INTO cash_movements (id, session_id, kind, amount_minor, reason, staff_id, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.movement_id);
  bind_text(s, 2, p.session_id);
  bind_payment_wire(s, 3, p.kind);
  s.bind(4, p.amount_minor);
  bind_text(s, 5, p.reason);
  bind_text(s, 6, p.moved_by_staff_id);
  bind_text(s, 7, event.created_at);
  s.exec();
  return {};
}

}  // namespace corvanto::projection::arms
