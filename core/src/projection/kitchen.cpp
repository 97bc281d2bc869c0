// The kitchen tickets as the kitchen screen, the order screen and the ticket commands read them.
// Lines carry their own kitchen state; a ticket's status follows its lines that are not voided,
// except after a whole-ticket revert, which sets it outright. Ticket rows are never deleted here.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "projection/arms.hpp"
#include "util/try.hpp"

namespace corvanto::projection {
namespace {

using records::TicketState;

// The column that records reaching a state, on tickets and lines alike. "new" has none: a
// ticket's fired_at stands for it.
constexpr std::array<const char*, 4> kTicketStateColumn = {nullptr, "started_at", "ready_at",
                                                           "served_at"};

// Statement texts that name the column of a state ({0}) and a condition that a line's
// kitchen_state is one of the states before it ({1}), one per state, made once: the statement
// cache is keyed by the text's address, so each text lives as long as the program. The condition
// is a chain of equalities rather than an IN list: SQLite builds a temporary table for an IN list
// of three texts on every run of the statement.
class TicketSqlByState {
 public:
  explicit TicketSqlByState(std::string_view pattern) {
    std::string earlier = "kitchen_state = 'new'";
    for (std::size_t i = 1; i < kTicketStateColumn.size(); ++i) {
      texts_[i] = fmt::format(fmt::runtime(pattern), kTicketStateColumn[i], earlier);
      earlier +=
          fmt::format(" OR kitchen_state = '{}'", records::wire(static_cast<TicketState>(i)));
    }
  }
  // Never asked for "new", which has no column.
  const char* operator[](TicketState state) const {
    return texts_.at(static_cast<std::size_t>(state)).c_str();
  }

 private:
  std::array<std::string, 4> texts_;
};

constexpr const char* kDeleteTicketFlag = "DELETE FROM ticket_flags WHERE id = ?1";

// The wire names are literals, so they outlive any statement.
const char* ticket_state_text(TicketState state) { return records::wire(state).data(); }

// A reverted line or ticket empties the column of the state it leaves, the one after `to`.
TicketState ticket_state_left(TicketState to) {
  return static_cast<TicketState>(static_cast<int>(to) + 1);
}

void bump_ticket_line(Replay& replay, const std::string& ticket_id,
                      const std::string& order_item_id, TicketState to, const std::string& at) {
  static const TicketSqlByState sql(
      "UPDATE kds_ticket_items SET kitchen_state = ?3, {0} = ?4 "
      "WHERE ticket_id = ?1 AND order_item_id = ?2");
  auto& s = replay.statement(sql[to]);
  bind_text(s, 1, ticket_id);
  bind_text(s, 2, order_item_id);
  s.bindNoCopy(3, ticket_state_text(to));
  bind_text(s, 4, at);
  s.exec();
}

void set_ticket_status(Replay& replay, const std::string& ticket_id, TicketState status,
                       const std::string& at) {
  if (status == TicketState::new_) {
    auto& s = replay.statement("UPDATE kds_tickets SET status = ?2 WHERE id = ?1");
    bind_text(s, 1, ticket_id);
    s.bindNoCopy(2, ticket_state_text(status));
    s.exec();
    return;
  }
  // COALESCE keeps the first time the ticket reached the status, across recalls and reverts
  // that did not empty it.
  static const TicketSqlByState sql(
      "UPDATE kds_tickets SET status = ?2, {0} = COALESCE({0}, ?3) "
      "WHERE id = ?1");
  auto& s = replay.statement(sql[status]);
  bind_text(s, 1, ticket_id);
  s.bindNoCopy(2, ticket_state_text(status));
  bind_text(s, 3, at);
  s.exec();
}

// A line fired again on a later ticket keeps the status it has.
constexpr const char* kLineFired =
    "UPDATE order_items SET status = 'fired', updated_at = ?2 "
    "WHERE id = ?1 AND status = 'pending'";

// The first hold naming the line counts.
std::optional<std::int64_t> hold_minutes_of(const records::TicketFiredPayload& p,
                                            const std::string& order_item_id) {
  for (const auto& hold : p.holds)
    if (hold.order_item_id == order_item_id) return static_cast<std::int64_t>(hold.minutes);
  return std::nullopt;
}

}  // namespace

db::Result<void> Replay::write_held_ticket() {
  if (!held_ticket_) return {};
  const HeldTicket held = std::move(*held_ticket_);
  held_ticket_.reset();
  return db::guard([&] {
    for (const auto& line : held.lines) {
      auto& s = statement(
          "INSERT INTO kds_ticket_items (ticket_id, order_item_id, kitchen_state, started_at, "
          "ready_at, served_at, hold_minutes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      bind_text(s, 1, held.ticket_id);
      bind_text(s, 2, line.order_item_id);
      s.bindNoCopy(3, ticket_state_text(held.state));
      for (int i = 0; i < 3; ++i) bind_text(s, 4 + i, held.reached[i]);
      bind_number(s, 7, line.hold_minutes);
      s.exec();
    }
    if (held.state == TicketState::new_) return;
    // The ticket was fired with none of these stamped, so each is the bump's own.
    auto& s = statement(
        "UPDATE kds_tickets SET status = ?2, started_at = ?3, ready_at = ?4, served_at = ?5 "
        "WHERE id = ?1");
    bind_text(s, 1, held.ticket_id);
    s.bindNoCopy(2, ticket_state_text(held.state));
    for (int i = 0; i < 3; ++i) bind_text(s, 3 + i, held.reached[i]);
    s.exec();
  });
}

db::Result<void> derive_ticket_status(Replay& replay, const std::string& ticket_id,
                                      const std::string& at) {
  return db::guard([&] {
    std::optional<TicketState> lowest;
    std::optional<TicketState> highest;
    {
      auto& q = replay.statement(
          "SELECT ti.kitchen_state FROM kds_ticket_items ti "
          "JOIN order_items oi ON oi.id = ti.order_item_id "
          "WHERE ti.ticket_id = ?1 AND oi.status != 'voided'");
      bind_text(q, 1, ticket_id);
      while (q.executeStep()) {
        // A text that is no state counts as no line at all.
        const auto state = records::parse_ticket_state(q.getColumn(0).getText());
        if (!state) continue;
        if (!lowest || *state < *lowest) lowest = state;
        if (!highest || *state > *highest) highest = state;
      }
      q.reset();
    }
    if (!lowest) return;
    const TicketState status = *lowest == TicketState::new_ && *highest != TicketState::new_
                                   ? TicketState::in_progress
                                   : *lowest;
    set_ticket_status(replay, ticket_id, status, at);
  });
}

db::Result<void> derive_ticket_status(SQLite::Database& conn, const std::string& ticket_id,
                                      const std::string& at) {
  Replay replay(conn);
  return derive_ticket_status(replay, ticket_id, at);
}

namespace arms {

Applied ticket_fired(Replay& replay, const Event& event, const records::TicketFiredPayload& p) {
  {
    auto& s = replay.statement(
        "INSERT INTO kds_tickets (id, order_id, station, status, course, fired_at) "
        "VALUES (?1, ?2, ?3, 'new', ?4, ?5)");
    bind_text(s, 1, p.ticket_id);
    bind_text(s, 2, event.order_id);
    bind_text(s, 3, p.station);
    if (p.course)
      s.bind(4, static_cast<std::int64_t>(*p.course));
    else
      s.bind(4);
    bind_text(s, 5, event.created_at);
    s.exec();
  }
  if (replay.holds_tickets()) {
    // Held only when every line went from "pending" to "fired" here: then each exists, is not
    // voided, so the whole-ticket bumps that follow move them all.
    Replay::HeldTicket held{p.ticket_id, {}, TicketState::new_, {}};
    bool holdable = true;
    for (const auto& order_item_id : p.order_item_ids) {
      auto& fired = replay.statement(kLineFired);
      bind_text(fired, 1, order_item_id);
      bind_text(fired, 2, event.created_at);
      holdable = fired.exec() == 1 && holdable;
      held.lines.push_back({order_item_id, hold_minutes_of(p, order_item_id)});
    }
    replay.held_ticket() = std::move(held);
    // A line that was not pending writes the lines now, as the live path does.
    if (!holdable) TRY(replay.write_held_ticket());
    return {};
  }
  for (const auto& order_item_id : p.order_item_ids) {
    auto& line = replay.statement(
        "INSERT INTO kds_ticket_items (ticket_id, order_item_id, kitchen_state, hold_minutes) "
        "VALUES (?1, ?2, 'new', ?3)");
    bind_text(line, 1, p.ticket_id);
    bind_text(line, 2, order_item_id);
    bind_number(line, 3, hold_minutes_of(p, order_item_id));
    line.exec();

    auto& fired = replay.statement(kLineFired);
    bind_text(fired, 1, order_item_id);
    bind_text(fired, 2, event.created_at);
    fired.exec();
  }
  return {};
}

Applied ticket_bumped(Replay& replay, const Event& event, const records::TicketBumpedPayload& p) {
  if (p.to == TicketState::new_) return {};
  if (auto& held = replay.held_ticket()) {
    // The whole held ticket moving forward: every line moves, and the ticket's status with them.
    if (held->ticket_id == p.ticket_id && !p.order_item_ids && p.to > held->state) {
      held->state = p.to;
      held->reached[static_cast<std::size_t>(p.to) - 1] = event.created_at;
      return {};
    }
    TRY(replay.write_held_ticket());
  }
  if (p.order_item_ids) {
    // Named lines move whatever became of their order line.
    for (const auto& order_item_id : *p.order_item_ids)
      bump_ticket_line(replay, p.ticket_id, order_item_id, p.to, event.created_at);
  } else {
    // Only the lines still short of `to` move: one already there or further keeps its state and
    // its times. The order line is looked up row by row: an IN over every order line would scan
    // the whole table per bump.
    static const TicketSqlByState sql(
        "UPDATE kds_ticket_items SET kitchen_state = ?2, {0} = ?3 WHERE ticket_id = ?1 AND "
        "({1}) AND "
        "EXISTS (SELECT 1 FROM order_items oi WHERE oi.id = kds_ticket_items.order_item_id "
        "AND oi.status != 'voided')");
    auto& s = replay.statement(sql[p.to]);
    bind_text(s, 1, p.ticket_id);
    s.bindNoCopy(2, ticket_state_text(p.to));
    bind_text(s, 3, event.created_at);
    // Every line that counts (not voided, in a known state) now stands at `to` or beyond. When
    // one moved, `to` is the lowest and not "new": the status deriving from the lines would give,
    // without reading them back.
    if (s.exec() > 0) {
      set_ticket_status(replay, p.ticket_id, p.to, event.created_at);
      return {};
    }
  }
  TRY(derive_ticket_status(replay, p.ticket_id, event.created_at));
  return {};
}

Applied ticket_item_bumped(Replay& replay, const Event& event,
                           const records::TicketItemBumpedPayload& p) {
  if (p.to == TicketState::new_) return {};
  bump_ticket_line(replay, p.ticket_id, p.order_item_id, p.to, event.created_at);
  TRY(derive_ticket_status(replay, p.ticket_id, event.created_at));
  return {};
}

// Voided lines come back to "ready" too; the ticket's ready_at keeps its first value.
Applied ticket_recalled(Replay& replay, const Event& event,
                        const records::TicketRecalledPayload& p) {
  auto& lines = replay.statement(
      "UPDATE kds_ticket_items SET kitchen_state = 'ready', served_at = NULL "
      "WHERE ticket_id = ?1 AND kitchen_state = 'served'");
  bind_text(lines, 1, p.ticket_id);
  lines.exec();
  auto& ticket =
      replay.statement("UPDATE kds_tickets SET recalled_at = ?2, served_at = NULL WHERE id = ?1");
  bind_text(ticket, 1, p.ticket_id);
  bind_text(ticket, 2, event.created_at);
  ticket.exec();
  TRY(derive_ticket_status(replay, p.ticket_id, event.created_at));
  return {};
}

Applied ticket_reverted(Replay& replay, const Event& event,
                        const records::TicketRevertedPayload& p) {
  if (p.to == TicketState::served) return {};  // nothing lies beyond "served" to leave
  const TicketState left = ticket_state_left(p.to);
  if (p.order_item_id) {
    static const TicketSqlByState sql(
        "UPDATE kds_ticket_items SET kitchen_state = ?3, {0} = NULL "
        "WHERE ticket_id = ?1 AND order_item_id = ?2");
    auto& s = replay.statement(sql[left]);
    bind_text(s, 1, p.ticket_id);
    bind_text(s, 2, *p.order_item_id);
    s.bindNoCopy(3, ticket_state_text(p.to));
    s.exec();
    TRY(derive_ticket_status(replay, p.ticket_id, event.created_at));
    return {};
  }
  // The whole ticket goes back as one: its status is set, not derived, even when some of its
  // lines were behind it.
  static const TicketSqlByState ticket_sql(
      "UPDATE kds_tickets SET status = ?2, {0} = NULL WHERE id = ?1");
  static const TicketSqlByState lines_sql(
      "UPDATE kds_ticket_items SET kitchen_state = ?2, {0} = NULL WHERE ticket_id = ?1 AND "
      "EXISTS (SELECT 1 FROM order_items oi WHERE oi.id = kds_ticket_items.order_item_id "
      "AND oi.status != 'voided')");
  for (const auto* sql : {&ticket_sql, &lines_sql}) {
    auto& s = replay.statement((*sql)[left]);
    bind_text(s, 1, p.ticket_id);
    s.bindNoCopy(2, ticket_state_text(p.to));
    s.exec();
  }
  return {};
}

Applied ticket_flagged(Replay& replay, const Event& event, const records::TicketFlaggedPayload& p) {
  for (const auto& flag_id : p.supersedes) {
    auto& s = replay.statement(kDeleteTicketFlag);
    bind_text(s, 1, flag_id);
    s.exec();
  }
  // null for the whole ticket; an empty list is kept as "[]".
  std::optional<std::string> order_item_ids;
  if (p.order_item_ids) order_item_ids = records::to_text(*p.order_item_ids);
  auto& s = replay.statement(
      "INSERT OR REPLACE INTO ticket_flags (id, ticket_id, reason, order_item_ids, raised_at, "
      "raised_by_staff_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  bind_text(s, 1, p.flag_id);
  bind_text(s, 2, p.ticket_id);
  bind_text(s, 3, p.reason);
  bind_text(s, 4, order_item_ids);
  bind_text(s, 5, event.created_at);
  bind_text(s, 6, p.flagged_by_staff_id);
  s.exec();
  return {};
}

Applied ticket_flag_cleared(Replay& replay, const Event&,
                            const records::TicketFlagClearedPayload& p) {
  auto& s = replay.statement(kDeleteTicketFlag);
  bind_text(s, 1, p.flag_id);
  s.exec();
  return {};
}

Applied ticket_print_failed(Replay& replay, const Event& event,
                            const records::TicketPrintFailedPayload& p) {
  auto& s = replay.statement(
      "UPDATE kds_tickets SET print_failed_at = ?2, print_failed_printer = ?3 WHERE id = ?1");
  bind_text(s, 1, p.ticket_id);
  bind_text(s, 2, event.created_at);
  bind_text(s, 3, p.printer);
  s.exec();
  return {};
}

Applied ticket_print_recovered(Replay& replay, const Event&,
                               const records::TicketPrintRecoveredPayload& p) {
  auto& s = replay.statement(
      "UPDATE kds_tickets SET print_failed_at = NULL, print_failed_printer = NULL WHERE id = ?1");
  bind_text(s, 1, p.ticket_id);
  s.exec();
  return {};
}

}  // namespace arms
}  // namespace corvanto::projection
