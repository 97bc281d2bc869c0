#pragma once
// The back office's feeds on the master: the customer, loyalty and purchasing events that leave
// for it after a cursor, what its pulls bring back, stored as the system, and the day's close with
// the queue it is pushed through. A part of the Engine (`Engine::feeds()`); the reads and
// decisions are the domains' own (each domain's feed).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/close_queue.hpp"
#include "engine/engine_part.hpp"
#include "engine/error.hpp"
#include "queries/daily_close.hpp"
#include "records/customers.hpp"
#include "records/command.hpp"
#include "records/loyalty.hpp"
#include "records/purchasing.hpp"
#include "util/time.hpp"

namespace corvanto::engine {

class Feeds : public EnginePart {
 public:
  using EnginePart::EnginePart;

  // The back office's customer feed: the customer events that arose here after the cursor, in log
  // order, at most `limit` (engine/customers/feed.hpp).
  Result<std::vector<records::Event>> customer_outbox(std::int64_t after_epoch, std::int64_t after_seq,
                                                      std::int64_t limit);
  // The changes the back office's pull brought (records, merges, erasures), those that change
  // anything stored as one command of "system" on "master": the stored events, none when nothing
  // changed (engine/feeds.cpp).
  Result<std::vector<records::Event>> apply_customer_sync(const std::vector<records::CustomerSyncChange>& changes);
  // The back office's customer order history: the events that finished or changed a customer's
  // order, after the cursor in log order, at most `limit`; and one such order's summary.
  Result<std::vector<records::CustomerOrderDue>> customer_orders_due(std::int64_t after_epoch, std::int64_t after_seq,
                                                                     std::int64_t limit);
  Result<std::optional<records::CustomerOrderSummary>> customer_order_summary(const std::string& order_id);
  // The back office's purchasing exchange (engine/purchasing/feed.cpp): the requests submitted to
  // the scope, the deliveries booked against its orders and their reversals, after the cursor;
  // the suppliers, orders and answers it sent, each checked against the stored documents; its
  // acknowledgements of what it took. Both writers store as one command of "system" on "master"
  // and answer the stored events.
  Result<std::vector<records::PurchasingOutboxItem>> purchasing_outbox(const std::string& scope,
                                                                       std::int64_t after_epoch,
                                                                       std::int64_t after_seq, std::int64_t limit);
  Result<std::vector<records::Event>> apply_purchasing_sync(const std::string& scope,
                                                            const std::vector<records::PurchasingSyncChange>& changes);
  Result<std::vector<records::Event>> purchasing_acknowledge(const std::vector<records::PurchasingAck>& acks);
  // Stores the drafts as one command of "system" on "master"; none at once for no drafts.
  Result<std::vector<records::Event>> append_purchasing(std::vector<records::EventDraft> drafts);
  // The back office's loyalty feed: members enrolling, leaving and given a code, and ledger entries,
  // after the cursor in log order, at most `limit` (engine/loyalty/outbox.hpp).
  Result<std::vector<records::Event>> loyalty_outbox(std::int64_t after_epoch, std::int64_t after_seq,
                                                     std::int64_t limit);
  // Every reward hold no longer held, by creation and id, with what became of it.
  Result<std::vector<records::LoyaltySettledHold>> loyalty_settled_holds();
  // Stores, as one command of "system" on "master", the pulled changes that change something here;
  // the events stored, none when nothing changed.
  Result<std::vector<records::Event>> apply_loyalty_sync(const std::vector<records::LoyaltySyncChange>& changes);
  // A hold the back office placed at this terminal's asking: "loyalty.apply_reward" takes it in
  // place of the venue's own balance and cap until it expires.
  void note_placed_hold(std::string hold_id, util::Instant expires_at);

  // The daily-close document of the business date, read under the engine lock so that its
  // figures come from one state of the read tables (engine/close_queue.cpp, beside the queue it
  // is pushed through).
  Result<queries::DailyCloseView> daily_close(const std::string& business_date);

  // The daily-close push queue (engine/close_queue.hpp), each call under the engine lock: no
  // events. Whether an attempt settled the entry; a stale one is ignored (no).
  Result<void> close_queue_put(std::string_view business_date, std::string_view payload);
  Result<std::vector<CloseQueueRow>> close_queue_list();
  Result<bool> close_queue_record_attempt(std::string_view business_date, std::int64_t revision,
                                          std::string_view outcome,
                                          const std::optional<std::string>& detail);
};

}  // namespace corvanto::engine
