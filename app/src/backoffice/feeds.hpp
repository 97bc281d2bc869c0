#pragma once
// The master's own runs with the paired back office: the daily closes, the feeds of customers,
// customer orders, loyalty, purchasing and hours worked, and the shelf-label state. They run in
// the back end (the feed worker, or a person's "run now"), read the engine's queues and outboxes
// directly, send through the back-office client with the credential only the back end holds, and
// keep their places in the page store under the keys the screens read, item by item, so that a
// restart carries on where a run stopped.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvanto::app {
struct AppState;
}

namespace corvanto::app::backoffice {

// How one feed run ended: what it sent and wrote, and why it stopped early.
struct FeedRun {
  std::string feed;
  std::int64_t sent = 0;
  std::int64_t refused = 0;
  std::int64_t received = 0;
  std::optional<std::string> waiting;  // a retryable answer: it carries on at the next run
  std::optional<std::string> error;    // a read or write of this venue failed
  nlohmann::ordered_json to_json() const;
};

// What a close push run recorded, as the screens announce it.
struct CloseReport {
  std::vector<std::pair<std::string, std::vector<std::string>>> pushed;  // date, warnings
  std::vector<std::pair<std::string, std::string>> rejected;             // date, reason
  std::vector<std::pair<std::string, std::string>> retrying;
  nlohmann::ordered_json to_json() const;
};

// Every pending close pushed and its attempt recorded. Without a pairing the closes are taken as
// pushed on this device, as a standalone venue's are.
CloseReport push_closes(AppState& state);

// One business day's close built and queued (today's when none is named): the date, or why not.
std::expected<std::string, std::string> build_day_close(AppState& state, std::optional<std::string> business_date);

// The closes of a closed register session built and queued, in date order: the close event's own
// date, the session's date and every trading date after it, and the dates it settled late. The
// first failure's text, when one failed.
std::optional<std::string> build_session_closes(AppState& state, std::string_view event_date,
                                                std::string_view session_id);

// The feed chain: customers, customer orders, loyalty, purchasing, hours worked, each when its
// switch allows; a feed that stopped does not stop the next. Nothing when not paired.
std::vector<FeedRun> run_feed_chain(AppState& state);
// Asks the worker for the feed chain at its next turn (after a reference pull took the
// configuration), and whether it was asked since the last time this was answered.
void request_feed_chain();
bool take_feed_chain_request();

// One feed by name ("customers", "loyalty", "purchasing", "customer orders", "labour") when its
// switch allows, else none.
std::optional<FeedRun> run_feed(AppState& state, std::string_view feed);

// The shelf-label state sent when the back office takes it and it changed (or a day passed).
std::optional<FeedRun> push_shelf_label_state(AppState& state);

// The last run of each feed and of the close push, for the screens' status lines.
nlohmann::ordered_json feed_state();

}  // namespace corvanto::app::backoffice
