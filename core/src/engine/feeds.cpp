// The Engine's side of the back office's feeds of guests, loyalty and purchasing: each read taken
// under the engine lock, and each pulled batch stored as one command of "system" on "master". What
// is read and what a batch changes are the domains' own (customers, loyalty, purchasing).
#include <algorithm>
#include <iterator>
#include <optional>
#include <set>

#include <SQLiteCpp/SQLiteCpp.h>

#include "engine/customers/customers.hpp"
#include "engine/engine.hpp"
#include "engine/feeds.hpp"
#include "engine/loyalty/loyalty.hpp"
#include "engine/payload.hpp"
#include "engine/purchasing/purchasing.hpp"
#include "erasure/redact.hpp"
#include "queries/customers.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine {

// The guard lives until the return value is built, so the rows are already in the vector when the
// engine lock is released. The position is the pair of epoch and sequence; both are plain 64-bit
// numbers, so swapping them would still compile.
Result<std::vector<records::Event>> Feeds::customer_outbox(std::int64_t after_epoch, std::int64_t after_seq,
                                                            std::int64_t limit) {
  auto guard = lock();
  return TRY(::corvanto::customers::outbox(guard->conn, after_epoch, after_seq, limit));
}

Result<std::vector<records::CustomerOrderDue>> Feeds::customer_orders_due(std::int64_t after_epoch,
                                                                           std::int64_t after_seq,
                                                                           std::int64_t limit) {
  auto guard = lock();
  return TRY(::corvanto::customers::orders_due(guard->conn, after_epoch, after_seq, limit));
}

// Two layers of absence: the outer Result carries a failed read, the inner optional a summary that
// is not there.
Result<std::optional<records::CustomerOrderSummary>> Feeds::customer_order_summary(const std::string& order_id) {
  auto guard = lock();
  return TRY(::corvanto::customers::order_summary(guard->conn, order_id));
}

namespace {

// The record's details as the register compares them: a VAT treatment left out is "standard".
records::Json compared_fields(records::CustomerFields fields) {
  // The fields are taken by value, so this default stays in the copy and never reaches the record
  // being stored. A stored guest with no treatment and an incoming one with "standard" therefore
  // compare equal.
  if (!fields.vat_treatment) fields.vat_treatment = "standard";
  return records::to_json(fields);
}

}  // namespace

// Turns a pulled batch into drafts in one pass, then stores them together; an error at any point
// returns before anything is stored. The inner block bounds the engine lock, because the erasure
// register must be used outside it, both before and after.
Result<std::vector<records::Event>> Feeds::apply_customer_sync(const std::vector<records::CustomerSyncChange>& changes) {
  // Read before the engine lock: the register's own lock is never taken under it.
  const std::set<std::string> registered = registered_erasures();
  std::vector<records::Event> stored;
  {
    auto guard = lock();
    auto& state = *guard;
    auto& conn = state.conn;
    CommandScope scope(state);
    TRY(scope.begin());
    // Read once, so the business date and the stored time come from the same instant even when the
    // batch runs across a change of day.
    const auto now = clock();
    std::optional<std::string> date;
    // Looked up on first use and then kept: a batch that changes nothing never reads the business
    // clock, and all drafts of one batch share a date.
    const auto business_date = [&]() -> Result<std::string> {
      if (!date) date = TRY(read_business_clock(conn, state.statements)).date_of(now);
      return *date;
    };
    Drafts drafts;
    std::set<std::string> erased_in_batch;
    const auto erase = [&](const std::string& customer_id) -> Result<void> {
      // insert reports false for a guest already handled, so a batch that merges a guest into an
      // erased one and also erases that guest drafts the erasure once.
      if (!erased_in_batch.insert(customer_id).second) return {};
      auto more = TRY(customers::erasure_drafts(conn, customer_id, records::ErasureOrigin::backoffice, std::nullopt,
                                                TRY(business_date())));
      std::ranges::move(more, std::back_inserter(drafts));
      return {};
    };
    // Drafts are only gathered in this loop, so every test reads the tables as they stood before
    // the batch. What an earlier change did to a guest is known only through erased_in_batch.
    for (const auto& change : changes) {
      if (const auto* record = std::get_if<records::CustomerSyncRecord>(&change.change)) {
        // An erased guest must not come back through a later sync, so both the database and the
        // register's copy taken above are asked.
        if (TRY(::corvanto::erasure::is_erased(conn, record->customer_id)) || registered.contains(record->customer_id)) continue;
        const auto known = TRY(::corvanto::queries::customer_by_id(conn, record->customer_id));
        // Skips a record that would change nothing. The revision is not compared, so a new
        // revision with the same details stores no event. A guest marked as merged is always
        // drafted, even with equal details.
        if (known && !known->merged_into && known->view.archived == record->archived &&
            compared_fields(known->view.fields) == compared_fields(record->fields))
          continue;
        drafts.push_back(draft(std::nullopt, records::CustomerSyncedPayload{record->customer_id, record->fields,
                                                                            record->archived, record->revision}));
      } else if (const auto* merged = std::get_if<records::CustomerSyncMerged>(&change.change)) {
        const auto known = TRY(::corvanto::queries::customer_by_id(conn, merged->customer_id));
        // Merges are taken only for guests known here, and repeating a merge into the same guest
        // stores nothing.
        if (!known || known->merged_into == merged->merged_into) continue;
        drafts.push_back(draft(std::nullopt, records::CustomerMergedPayload{merged->customer_id, merged->merged_into,
                                                                            merged->revision}));
        // A guest merged into an erased one is erased with it.
        if (TRY(::corvanto::erasure::is_erased(conn, merged->merged_into)) && !TRY(::corvanto::erasure::is_erased(conn, merged->customer_id)))
          TRY(erase(merged->customer_id));
      } else {
        // The last of the three kinds; std::get would throw if the variant held another one, so a
        // new kind needs its own branch above.
        const auto& erased = std::get<records::CustomerSyncErased>(change.change);
        const auto known = TRY(::corvanto::queries::customer_by_id(conn, erased.customer_id));
        if (known && !TRY(::corvanto::erasure::is_erased(conn, erased.customer_id))) TRY(erase(erased.customer_id));
      }
    }
    if (drafts.empty()) return stored;
    stored = TRY(store_as_system(scope, engine_.live(), TRY(business_date()), std::move(drafts), now));
  }
  // Runs after the block has released the engine lock, since noting erasures uses the register.
  engine_.erasures().note(stored);
  return stored;
}

Result<std::vector<records::Event>> Feeds::loyalty_outbox(std::int64_t after_epoch, std::int64_t after_seq,
                                                           std::int64_t limit) {
  auto guard = lock();
  // The leading :: is needed: inside this namespace, plain loyalty:: would find engine::loyalty,
  // which settled_holds below uses.
  return TRY(::corvanto::loyalty::outbox(guard->conn, after_epoch, after_seq, limit));
}

Result<std::vector<records::LoyaltySettledHold>> Feeds::loyalty_settled_holds() {
  auto guard = lock();
  return TRY(::corvanto::engine::loyalty::settled_holds(guard->conn));
}

Result<std::vector<records::Event>> Feeds::apply_loyalty_sync(
    const std::vector<records::LoyaltySyncChange>& changes) {
  auto guard = lock();
  auto& state = *guard;
  // Every test reads the tables before anything of the batch is stored.
  auto drafts = TRY(::corvanto::engine::loyalty::sync_drafts(state.conn, changes));
  // An empty batch leaves before a command scope is opened, so it adds no command and tells no
  // listener.
  if (drafts.empty()) return std::vector<records::Event>{};
  CommandScope scope(state);
  TRY(scope.begin());
  const auto now = clock();
  const auto date = TRY(read_business_clock(state.conn, state.statements)).date_of(now);
  // One fresh id covers the whole batch, which makes all its events a single command.
  auto stored = TRY(append_and_project_then(scope, util::uuid_v7(), "system", "master", date, std::move(drafts),
                                            nullptr, now, std::nullopt));
  // Must come before the broadcast: when the commit fails, TRY returns here and listeners hear
  // nothing of events that were not kept.
  TRY(scope.commit(stored));
  // Sent under the engine lock, as every stored event is, so listeners see the log's order.
  broadcast_stored(engine_.live(), stored, {"system", "master"});
  return stored;
}

// Records the hold in the engine's guarded state rather than as an event. The clock is read once
// the lock is held, so time spent waiting for it counts against the expiry.
void Feeds::note_placed_hold(std::string hold_id, util::Instant expires_at) {
  auto guard = lock();
  guard->placed_holds.place(std::move(hold_id), expires_at, clock());
}

Result<std::vector<records::PurchasingOutboxItem>> Feeds::purchasing_outbox(const std::string& scope,
                                                                             std::int64_t after_epoch,
                                                                             std::int64_t after_seq,
                                                                             std::int64_t limit) {
  auto guard = lock();
  return purchasing::outbox(guard->conn, scope, after_epoch, after_seq, limit);
}

Result<std::vector<records::Event>> Feeds::apply_purchasing_sync(
    const std::string& scope, const std::vector<records::PurchasingSyncChange>& changes) {
  // A scope of spaces alone is refused before anything is read. Trimming serves this test only;
  // the scope is passed on as it was given.
  if (util::utf8::trim(scope).empty()) return std::unexpected(invariant("a purchasing pull needs its scope"));
  // The callback decides the drafts from the connection it is handed, so it must not take the
  // engine lock itself.
  return append_decided([&](SQLite::Database& conn) { return purchasing::pulled_drafts(conn, scope, changes); });
}

Result<std::vector<records::Event>> Feeds::purchasing_acknowledge(const std::vector<records::PurchasingAck>& acks) {
  return append_decided([&](SQLite::Database& conn) { return purchasing::acknowledged_drafts(conn, acks); });
}

// For drafts that are already decided: the callback ignores the connection and hands them over as
// they are.
Result<std::vector<records::Event>> Feeds::append_purchasing(std::vector<records::EventDraft> drafts) {
  if (drafts.empty()) return std::vector<records::Event>{};
  // The drafts are moved out, so the callback can deliver them only once.
  return append_decided([&](SQLite::Database&) -> Result<Drafts> { return std::move(drafts); });
}

}  // namespace corvanto::engine
