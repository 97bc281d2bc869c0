// Event append and event-log reading: the only writer of new events on the main terminal.
#include <cassert>

#include <fmt/format.h>
#include <sqlite3.h>

#include "config/store.hpp"
#include "engine/engine.hpp"
#include "engine/payload.hpp"
#include "erasure/carries.hpp"
#include "erasure/scrub.hpp"
#include "engine/orders/orders.hpp"
#include "engine/preorders/preorders.hpp"
#include "projection/apply.hpp"
#include "records/json_text.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine {

namespace {

constexpr std::string_view kAppendLogTarget = "corvanto_pos_core::engine";

constexpr const char* kInsertEvent =
    "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type,\n"
    "v, order_id, actor_staff_id, device_id, payload, created_at, digest)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

// Fills in the number a draft asked for, counted over what this transaction has stored so far.
Result<void> mint_into(SQLite::Database& conn, std::string_view business_date,
                       records::EventDraft& draft) {
  if (draft.minted == records::Minted::nothing) return {};
  const std::int64_t number = TRY(order_number::mint(conn, business_date));
  auto& payload = draft.edit_payload();
  payload["orderNumber"] = number;
  if (draft.minted == records::Minted::order_number_as_tab)
    payload["tabName"] = std::to_string(number);
  return {};
}

}  // namespace

Result<std::vector<records::Event>> append_and_project_then(
    CommandScope& scope, std::string_view command_id, std::string_view actor_staff_id,
    std::string_view device_id, std::string_view business_date,
    std::vector<records::EventDraft> drafts, const records::Command* follow_up,
    util::Instant now, const std::optional<std::string>& command_digest,
    projection::KnownOrders* known) {
  projection::KnownOrders own_known;
  if (!known) known = &own_known;
  const std::string created_at = util::rfc3339_millis(now);
  EngineState& state = scope.state();
  auto& conn = state.conn;
  // Outside a transaction each row would commit on its own and a failure could leave half.
  if (sqlite3_get_autocommit(conn.getHandle()) != 0)
    return std::unexpected(
        EngineError(db::Error::other("events are appended inside a begun command scope")));

  std::vector<records::Event> stored;
  auto store = [&](std::vector<records::EventDraft>& batch) -> Result<void> {
    for (auto& draft : batch) {
      TRY(mint_into(conn, business_date, draft));
      records::Event event;
      event.epoch = state.epoch;
      event.seq = state.next_seq;
      event.event_id = util::uuid_v7();
      event.command_id = std::string(command_id);
      event.type = std::move(draft.type);
      event.v = 1;
      event.business_date = std::string(business_date);
      event.order_id = std::move(draft.order_id);
      event.payload = std::move(draft.payload);
      event.created_at = created_at;
      // A draft made from its record brings the text written from it; any other is written here.
      const std::string payload_text = draft.written_text.empty()
                                           ? records::write_text(event.payload)
                                           : std::move(draft.written_text);
      assert(payload_text == records::write_text(event.payload));
      TRY(db::guard([&] {
        auto& insert = state.statements.get(conn, kInsertEvent);
        insert.bind(1, static_cast<int64_t>(event.epoch));
        insert.bind(2, static_cast<int64_t>(event.seq));
        insert.bind(3, event.event_id);
        insert.bind(4, event.command_id);
        insert.bind(5, event.business_date);
        insert.bind(6, event.type);
        insert.bind(7, event.v);
        if (event.order_id)
          insert.bind(8, *event.order_id);
        else
          insert.bind(8);
        insert.bind(9, std::string(actor_staff_id));
        insert.bind(10, std::string(device_id));
        insert.bindNoCopy(11, payload_text);
        insert.bind(12, event.created_at);
        // The command's digest rides on its first row: a row of its own would cost the commit
        // another b-tree's pages.
        if (command_digest && stored.empty())
          insert.bind(13, *command_digest);
        else
          insert.bind(13);
        insert.exec();
      }));
      TRY(projection::apply_written(conn, event, payload_text, draft.record, known));
      ++state.next_seq;
      stored.push_back(std::move(event));
    }
    return {};
  };

  TRY(store(drafts));
  if (follow_up) {
    auto ctx = TRY(Context::make(conn, state.statements, *follow_up, now));
    auto more = TRY(preorders::after_collect(ctx));
    TRY(store(more));
  }

  const bool erasure = erasure::carries_erasure(stored);
  if (erasure) TRY(erasure::mark_scrub_pending(conn));
  return stored;
}

CommandScope::CommandScope(EngineState& state)
    : state_(state), tx_(state.conn, &state.statements), start_seq_(state.next_seq) {}

CommandScope::~CommandScope() {
  // Whatever was numbered is rolled back with the transaction.
  if (!committed_) state_.next_seq = start_seq_;
}

Result<void> CommandScope::begin() { return tx_.begin(); }

Result<void> CommandScope::commit(const std::vector<records::Event>& stored) {
  TRY(tx_.commit());
  committed_ = true;
  // Compacting cannot run inside the transaction; the mark made with the events carries the
  // scrub to the next open should this fail.
  if (erasure::carries_erasure(stored)) erasure::scrub_files(state_.conn);
  return {};
}

db::Result<records::Event> row_to_event(SQLite::Statement& row) {
  return db::guard([&] {
    auto text_of = [&](int i) {
      auto column = row.getColumn(i);
      if (!column.isText())
        throw SQLite::Exception(
            fmt::format("column {} of an event row is not text", column.getName()), SQLITE_MISMATCH);
      return column.getString();
    };
    auto int_of = [&](int i) {
      auto column = row.getColumn(i);
      if (!column.isInteger())
        throw SQLite::Exception(
            fmt::format("column {} of an event row is not an integer", column.getName()),
            SQLITE_MISMATCH);
      return column.getInt64();
    };
    std::string payload_text = text_of(8);
    records::Event event;
    event.epoch = int_of(0);
    event.seq = int_of(1);
    event.event_id = text_of(2);
    event.command_id = text_of(3);
    event.business_date = text_of(4);
    event.type = text_of(5);
    const std::int64_t v = int_of(6);
    if (v < INT32_MIN || v > INT32_MAX)
      throw SQLite::Exception("column v of an event row is out of range", SQLITE_MISMATCH);
    event.v = static_cast<std::int32_t>(v);
    if (!row.getColumn(7).isNull()) event.order_id = text_of(7);
    if (auto parsed = records::parse(payload_text)) {
      event.payload = std::move(*parsed);
    } else {
      // Served as null so one damaged row cannot stop a device catching up, but never silently.
      util::logger(kAppendLogTarget)
          ->error("event (epoch {}, seq {}) has a payload that does not parse: {}", event.epoch,
                  event.seq, parsed.error().text());
    }
    event.created_at = text_of(9);
    // Statements that select the acting staff member and the device carry them on.
    if (row.getColumnCount() > 11) {
      if (!row.getColumn(10).isNull()) event.actor_staff_id = text_of(10);
      if (!row.getColumn(11).isNull()) event.device_id = text_of(11);
    }
    return event;
  });
}

db::Result<std::vector<records::Event>> rows_to_events(SQLite::Statement& rows) {
  std::vector<records::Event> events;
  for (;;) {
    const bool more = TRY(db::guard([&] { return rows.executeStep(); }));
    if (!more) break;
    events.push_back(TRY(row_to_event(rows)));
  }
  return events;
}

Result<std::vector<records::Event>> store_as_system(CommandScope& scope, LiveChannels<records::Event>& live,
                                                    std::string_view business_date,
                                                    std::vector<records::EventDraft> drafts, util::Instant now) {
  auto stored = TRY(append_and_project_then(scope, util::uuid_v7(), "system", "master", business_date,
                                            std::move(drafts), nullptr, now, std::nullopt));
  TRY(scope.commit(stored));
  // Sent before the lock is released, like every other append, so that listeners see events in
  // sequence order.
  broadcast_stored(live, stored, {"system", "master"});
  return stored;
}

records::Event stamped(records::Event event, const Acting& acting) {
  event.actor_staff_id = acting.staff_id;
  event.device_id = acting.device_id;
  return event;
}

void broadcast_stored(LiveChannels<records::Event>& live, const std::vector<records::Event>& stored,
                      const Acting& acting) {
  // The stamped copy is made only for listeners: with none, a command copies nothing.
  for (const auto& event : stored) live.send_event_made([&] { return stamped(event, acting); });
}

}  // namespace corvanto::engine
