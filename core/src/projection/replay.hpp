#pragma once
// Inside the projection: one connection with the statements its arms have prepared, and the
// shapes every arm shares. A single live event prepares what it uses; a rebuild keeps one Replay
// for the whole log so each statement is prepared once.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/error.hpp"
#include "db/statement_cache.hpp"
#include "projection/apply.hpp"
#include "projection/error.hpp"
#include "projection/stored_payload.hpp"
#include "records/codec.hpp"
#include "records/command.hpp"
#include "records/kitchen.hpp"
#include "util/try.hpp"

namespace corvanto::projection {

using Applied = std::expected<void, ProjectionError>;

class Replay {
 public:
  explicit Replay(SQLite::Database& conn);

  SQLite::Database& conn() { return conn_; }

  // `sql` must be a string with static storage: its address keys the cache. The statement comes
  // back reset with no bindings.
  SQLite::Statement& statement(const char* sql);

  Applied apply(const records::Event& event);
  // The same for an event read back from the log with its payload left as the stored text (the
  // event's own payload is not looked at): a kind without effect never reads it, and the others
  // read it from the text where that is the same (the rebuild's whole log goes through here).
  Applied apply_stored(const records::Event& event, std::string_view payload_text);

  // The same for an event just appended, whose payload was written as `payload_text`: an arm
  // whose record is `record` reads it, the kinds that read the same from the text read it from
  // there, the others the event's own payload.
  Applied apply_written(const records::Event& event, std::string_view payload_text,
                        const records::DraftedRecord& record = {});

  // The orders the caller's transaction already knows (none: each read reads the row). See
  // KnownOrders.
  void know_orders(KnownOrders* known) { known_ = known; }
  const KnownOrders::Order* known_order(std::string_view order_id) const {
    return known_ ? known_->find(order_id) : nullptr;
  }
  const std::optional<std::string>* known_open_session() const {
    return known_ && known_->open_session ? &*known_->open_session : nullptr;
  }
  // Said by the arms that write a register session: what the transaction read of the open one
  // no longer holds.
  void forget_open_session() {
    if (known_) known_->open_session.reset();
  }

  // Whether each order an event touches is counted anew among its kiosk's open unpaid orders (a
  // rebuild counts them all once at its end instead).
  void keep_kiosk_counts(bool keep) { keeps_kiosk_counts_ = keep; }
  // Moves `order_id` in or out of its kiosk's open unpaid orders as its rows now stand.
  db::Result<void> recount_kiosk_order(const std::string& order_id);

  // A rebuild holds a ticket just fired in memory while only whole-ticket bumps follow it (what a
  // kitchen does with most tickets), writing its lines once as they end up rather than once at
  // the fire and again at every bump. Any other event writes it out first, so every other arm
  // reads the rows the live path would have left. Live commands never hold one.
  struct HeldTicket {
    std::string ticket_id;
    struct Line {
      std::string order_item_id;
      std::optional<std::int64_t> hold_minutes;
    };
    std::vector<Line> lines;
    records::TicketState state = records::TicketState::new_;
    // When the lines reached "in_progress", "ready" and "served", as the bumps stamped them.
    std::optional<std::string> reached[3];
  };
  void hold_tickets(bool hold) { holds_tickets_ = hold; }
  bool holds_tickets() const { return holds_tickets_; }
  std::optional<HeldTicket>& held_ticket() { return held_ticket_; }
  // Writes the held ticket's lines and status as the live path would have left them.
  db::Result<void> write_held_ticket();

  // The stored text of the event being applied by apply_stored.
  const std::optional<std::string_view>& stored_payload() const { return stored_payload_; }
  // The written text of the event being applied by apply_written.
  const std::optional<std::string_view>& written_payload() const { return written_payload_; }
  // The record the event being applied by apply_written was drafted from, when it is a P.
  template <class P>
  const P* written_record() const {
    return written_record_ ? written_record_->as<P>() : nullptr;
  }

 private:
  SQLite::Database& conn_;
  // The engine's kept statements while it applies a command's events; else the replay's own.
  db::StatementCache* kept_ = nullptr;
  std::unordered_map<const char*, std::unique_ptr<SQLite::Statement>> statements_;
  std::optional<std::string_view> stored_payload_;
  std::optional<std::string_view> written_payload_;
  const records::DraftedRecord* written_record_ = nullptr;
  KnownOrders* known_ = nullptr;
  bool keeps_kiosk_counts_ = true;
  bool holds_tickets_ = false;
  std::optional<HeldTicket> held_ticket_;
};

// Sets the order's updated_at and nothing else.
Applied touch_order_row(Replay& replay, const std::string& order_id, const std::string& at);

// Binds a text that outlives the statement's execution, or NULL.
inline void bind_text(SQLite::Statement& s, int index, const std::string& value) {
  s.bindNoCopy(index, value);
}
inline void bind_text(SQLite::Statement& s, int index, const std::optional<std::string>& value) {
  if (value)
    s.bindNoCopy(index, *value);
  else
    s.bind(index);
}

// The business date of the order, or the event's own when the order has no row: a payment taken
// after the day rolled over still counts for its order's day.
db::Result<std::string> reporting_date(Replay& replay, const std::string& order_id,
                                       const records::Event& event);

// The open register session; of several, the latest opened (ties: the greater id).
db::Result<std::optional<std::string>> open_session_id(Replay& replay);

// Binds the approver of a guarded act at `index` and, at the next index, the permission the
// approval stood in for; both NULL when nobody approved. `permission` is a literal.
inline void bind_approval(SQLite::Statement& s, int index,
                          const std::optional<std::string>& approver, const char* permission) {
  bind_text(s, index, approver);
  if (approver)
    s.bindNoCopy(index + 1, permission);
  else
    s.bind(index + 1);
}

// Binds a whole number of the payload, or NULL when it has none.
inline void bind_number(SQLite::Statement& s, int index, const std::optional<std::int64_t>& value) {
  if (value)
    s.bind(index, *value);
  else
    s.bind(index);
}

// The payload read into its record; a failure names the event.
template <records::Codable P>
std::expected<P, ProjectionError> decode(const Replay& replay, const records::Event& event) {
  std::expected<P, records::ReadError> payload;
  if (const auto& text = replay.stored_payload()) {
    if constexpr (reads_same_from_text<P>()) {
      if (auto read = records::read_text<P>(*text)) return std::move(*read);
    }
    payload = records::read<P>(parse_stored_payload(*text));
  } else {
    // Reading the text the payload was just written as skips the value's member look-ups.
    if constexpr (reads_same_from_text<P>()) {
      if (const auto& written = replay.written_payload())
        if (auto read = records::read_text<P>(*written)) return std::move(*read);
    }
    payload = records::read<P>(event.payload);
  }
  if (!payload)
    return std::unexpected(ProjectionError::Payload{event.type, event.epoch, event.seq,
                                                    std::move(payload).error()});
  return std::move(*payload);
}

// The payload read into its record after `upcast` has rewritten a copy of it: for kinds whose
// older payloads were written in another form. A failure names the event.
template <records::Codable P>
std::expected<P, ProjectionError> decode_upcast(const Replay& replay, const records::Event& event,
                                                void (*upcast)(std::string_view, records::Json&)) {
  records::Json value =
      replay.stored_payload() ? parse_stored_payload(*replay.stored_payload()) : event.payload;
  upcast(event.type, value);
  auto payload = records::read<P>(std::move(value));
  if (!payload)
    return std::unexpected(ProjectionError::Payload{event.type, event.epoch, event.seq,
                                                    std::move(payload).error()});
  return std::move(*payload);
}

// One kind's effect. Every arm decodes first, then checks the order id when its kind needs one,
// then writes: a bad event fails before any statement has run.
using Arm = Applied (*)(Replay&, const records::Event&, bool needs_order_id);

inline Applied check_order_id(const records::Event& event, bool needs_order_id) {
  if (needs_order_id && !event.order_id)
    return std::unexpected(ProjectionError::MissingOrderId{event.type, event.epoch, event.seq});
  return {};
}

// The usual arm: the payload record P, then `write`, whose SQLite failures become Db.
template <class P, Applied (*write)(Replay&, const records::Event&, const P&)>
Applied decoded(Replay& replay, const records::Event& event, bool needs_order_id) {
  if (const P* drafted = replay.written_record<P>()) {
    TRY(check_order_id(event, needs_order_id));
    return db::guard([&] { return write(replay, event, *drafted); });
  }
  auto payload = TRY(decode<P>(replay, event));
  TRY(check_order_id(event, needs_order_id));
  return db::guard([&] { return write(replay, event, payload); });
}

// The usual arm over a payload upcast first (see decode_upcast).
template <class P, void (*upcast)(std::string_view, records::Json&),
          Applied (*write)(Replay&, const records::Event&, const P&)>
Applied upcast_decoded(Replay& replay, const records::Event& event, bool needs_order_id) {
  auto payload = TRY(decode_upcast<P>(replay, event, upcast));
  TRY(check_order_id(event, needs_order_id));
  return db::guard([&] { return write(replay, event, payload); });
}

}  // namespace corvanto::projection
