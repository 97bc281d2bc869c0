#pragma once
// The master's daily usage report to the maker's account service: where and how the install is
// used, never an order, an amount or a name. A report that cannot be delivered waits in the page
// store's "telemetry_queue" (one a UTC day, seven at most) and goes out with the next run that
// reaches the service; switching the report off empties that queue.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "telemetry.hpp"
#include "queries/usage_facts.hpp"
#include "util/time.hpp"

namespace corvanto::app {
struct AppState;
}

namespace corvanto::app::usage {

inline constexpr const char* kQueueKey = "telemetry_queue";
inline constexpr const char* kLastKey = "telemetry_last";
inline constexpr const char* kReportPath = "/v1/telemetry";
inline constexpr const char* kAccountService = "https://account.corvanto.com";
inline constexpr std::size_t kQueueDays = 7;

// What only the window knows: the skin it shows and the languages it speaks. The page's word is
// taken only from fixed lists (page_facts_in_lists): nothing it types reaches the report.
struct PageFacts {
  std::string skin;
  std::string ui_language;
  std::optional<std::string> os_language;
};

// What the master's database says, read under one engine lock.
struct VenueFacts {
  telemetry::InstallIdentity identity;
  std::string activity;
  queries::Sizes sizes;
  std::optional<std::string> country, timezone, currency;  // as stored
  std::optional<std::string> fiscal_path;
  std::vector<std::string> plugins;  // sorted, each once
  std::uint32_t devices = 1;
  std::string printer = "none";
};

// The built-in skins' ids, else "custom"; an interface language, else "other"; the web view's
// language as its primary subtag when that is an interface language, else "other", none when empty.
PageFacts page_facts_in_lists(const PageFacts& page);

// Whether a queued report is one this install built: its members, in order, each within what the
// back end writes there. A report the page put in the queue is dropped unsent.
bool is_report_of(const nlohmann::json& queued, const telemetry::InstallIdentity& identity, util::Instant now);

// Runs that post stay this far apart: the schedule's runs are a day apart, and a page that asks
// again at once gets "unavailable" and posts nothing.
inline constexpr std::chrono::hours kPostingPeriod{20};

std::string catalog_band(std::int64_t items);
std::string staff_band(std::int64_t staff);

nlohmann::ordered_json build_report(const VenueFacts& venue, const PageFacts& page, util::Instant sent_at);

// The queue after today's report joins it: reports of the same UTC date as `report` dropped, the
// rest in `sentAt` order, the last seven kept. Anything in the stored queue that is not a report
// object is dropped.
std::vector<nlohmann::json> queue_with(const nlohmann::json& stored, const nlohmann::json& report);

// One delivery attempt of a report body: a success status is true; another status is false; an
// error or time-out is its text.
using Delivery = std::expected<bool, std::string>;
using Post = std::function<Delivery(const std::string& body)>;

// POSTs to `base` + "/v1/telemetry" as JSON with an eight-second limit, over http or https only.
Post post_to(std::string base);
// The service address: CORVANTO_ACCOUNT_URL when set (tests point it at a stand-in), else the
// maker's.
std::string account_service();

// One run: "not_master", "off", "unavailable", "sent" or "failed".
std::string send_usage_report(AppState& state, const PageFacts& page, const Post& post, util::Instant now);

// Empties the queue of undelivered reports (when the switch goes off).
void forget_queued_reports(AppState& state);

}  // namespace corvanto::app::usage
