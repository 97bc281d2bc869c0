/*
 * Keeps the erasure register and the database in step in both directions: erasures freshly stored
 * in the log are copied into the register, and at start the register's entries are applied again
 * to a database that shows those guests unerased. The register has a lock of its own, and no
 * function here holds it together with the engine lock. `set_register` works on the register it
 * was given and attaches it last, so `note` records nothing before the first such call.
 */
#include "engine/erasures.hpp"

#include "db/db.hpp"
#include "engine/context.hpp"
#include "engine/customers/customers.hpp"
#include "engine/engine.hpp"
#include "util/log.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine {

namespace {

constexpr std::string_view kErasuresLog = "corvanto_pos_core::engine";

// True only for a row that is present with no erasure time. A registered guest this database does
// not hold gives false, so the pass at start skips them. EXISTS always yields one row, so the
// column can be read without testing the step.
db::Result<bool> back_unerased(SQLite::Database& conn, const std::string& customer_id) {
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT EXISTS (SELECT 1 FROM customers WHERE id = ?1 AND erased_at IS NULL)");
    q.bind(1, customer_id);
    q.executeStep();
    return q.getColumn(0).getInt() != 0;
  });
}

}  // namespace

void Erasures::note(std::span<const records::Event> events) {
  auto held = register_.lock();
  if (!*held) return;
  for (const auto& event : events) {
    if (event.type != "customer.erased") continue;
    auto payload = records::read<records::CustomerErasedPayload>(records::Json(event.payload));
    if (!payload) continue;
    // The time kept is that of the stored event, not of this call, and a failed write is logged
    // without stopping the events after it.
    auto recorded = (*held)->record({payload->customer_id, event.created_at, payload->origin});
    if (!recorded)
      util::logger(kErasuresLog)->error("the erasure register could not be written: {}", recorded.error());
  }
}

Result<std::int64_t> Erasures::set_register(erasure::Register reg) {
  std::int64_t count = 0;
  // Each guest is erased by a command of its own; a failure keeps those already done.
  auto repeated = [&]() -> Result<void> {
    for (const auto& entry : reg.entries()) {
      {
        // Taken anew for each guest, so other engine calls can run between two erasures. The clock
        // and business date are read again too, so a pass that runs over a change of day dates
        // each erasure by its own moment.
        auto guard = lock();
        auto& state = *guard;
        if (!TRY(back_unerased(state.conn, entry.customer_id))) continue;
        CommandScope scope(state);
        TRY(scope.begin());
        const auto now = clock();
        const auto date = TRY(read_business_clock(state.conn, state.statements)).date_of(now);
        auto drafts = TRY(customers::erasure_drafts(state.conn, entry.customer_id, entry.origin,
                                                    std::nullopt, date));
        TRY(store_as_system(scope, engine_.live(), date, std::move(drafts), now));
      }
      // Reached only once this guest's drafts are stored. With three entries of which one is
      // already erased here, the result is 2.
      ++count;
    }
    return {};
  }();
  // Attached even after a failure: the erasures of this run must still reach the file, and the
  // entries not yet handled are in it for the next start.
  *register_.lock() = std::move(reg);
  if (count > 0)
    util::logger(kErasuresLog)
        ->warn("{} erased guest(s) were back in this database (a restored backup) and were erased "
               "again",
               count);
  // The warning above comes first because a failure returns only the error, and the count would be
  // lost.
  if (!repeated) return std::unexpected(std::move(repeated.error()));
  return count;
}

Result<records::CustomerErasurePreview> Erasures::preview(const std::string& customer_id) {
  auto guard = lock();
  return customers::erasure_preview(guard->conn, customer_id);
}

std::set<std::string> Erasures::listed() {
  std::set<std::string> registered;
  auto held = register_.lock();
  if (*held)
    for (const auto& entry : (*held)->entries()) registered.insert(entry.customer_id);
  return registered;
}

}  // namespace corvanto::engine
