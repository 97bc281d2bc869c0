#pragma once
// What the back-office runs (feeds.cpp, closes.cpp, shelf_state.cpp) share: a step on the master's
// engine, the page store's marks, the answer rules of a push, the outbox and pull loops, the feed
// switches and the runs' own state. Private to those files.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <variant>

#include <fmt/format.h>

#include "app_config.hpp"
#include "app_state.hpp"
#include "backoffice/client.hpp"
#include "command_failure.hpp"
#include "commands/master.hpp"
#include "config/rows.hpp"
#include "config/store.hpp"
#include "config/tax.hpp"
#include "config/venue.hpp"
#include "engine/engine.hpp"
#include "preference_store.hpp"
#include "queries/business_days.hpp"
#include "queries/label_reads.hpp"
#include "queries/register_views.hpp"
#include "queries/reports_sales.hpp"
#include "queries/reports_staff.hpp"
#include "queries/shifts.hpp"
#include "queries/staff_list.hpp"
#include "records/codec.hpp"
#include "runtime/profile.hpp"
#include "secret_store.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"
#include "backoffice/feeds.hpp"

namespace corvanto::app::backoffice::feed_run {


using OrderedJson = nlohmann::ordered_json;

inline constexpr std::int64_t kPage = 100;
constexpr int kLabourWindowDays = 62;
constexpr std::int64_t kShelfResendMs = 86'400'000;
constexpr std::size_t kShelfConnections = 20;
constexpr std::size_t kShelfLabels = 10'000;

inline auto feed_log() { return util::logger("corvanto_pos::backoffice"); }

inline std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// --- what each run reaches ----------------------------------------------------------------------

// A failure of this venue's own database or engine, logged as the commands log theirs.
inline void log_failure(engine::EngineError error) { (void)from_engine(std::move(error)); }
inline void log_failure(db::Error error) { (void)from_database(std::move(error)); }

// A run stops with one of these: waiting (retryable: the item is sent again next time) or failed.
struct Stop {
  bool waiting;
  std::string reason;
};

// One step on the master's engine, under the reader side of the runtime lock for that step only:
// a network wait never holds it.
template <class Work>
inline auto on_master(AppState& state, Work&& work) -> std::optional<decltype(work(std::declval<engine::Engine&>()))> {
  std::shared_lock lock(state.runtime_lock);
  auto engine = master_engine(state);
  if (!engine) return std::nullopt;
  return work(*engine);
}

// An engine or database read as JSON, or the feed stopped with `failed` (the cause is logged).
template <class Read>
inline Json read_json(AppState& state, Read&& read, std::string_view failed) {
  auto answer = on_master(state, [&](engine::Engine& engine) -> std::optional<Json> {
    auto value = read(engine);
    if (!value) {
      log_failure(std::move(value.error()));
      return std::nullopt;
    }
    return records::to_json(*value);
  });
  if (!answer || !*answer) throw Stop{false, std::string(failed)};
  return std::move(**answer);
}

// A read of the master's database under the engine lock.
template <class Query>
inline Json query_json(AppState& state, Query&& query, std::string_view failed) {
  return read_json(state, [&](engine::Engine& engine) {
    auto guard = engine.lock();
    return query(guard->conn, engine.wall_clock()());
  }, failed);
}

inline std::optional<std::string> setting_text(AppState& state, std::string_view key) {
  auto read = on_master(state, [&](engine::Engine& engine) -> std::optional<std::string> {
    auto guard = engine.lock();
    auto value = corvanto::config::value(guard->conn, key);
    return value ? *value : std::nullopt;
  });
  return read ? *read : std::nullopt;
}

// A module's own switch, read as its commands read it (exactly "true").
inline bool module_switched_on(AppState& state, std::string_view key) {
  auto read = on_master(state, [&](engine::Engine& engine) {
    auto guard = engine.lock();
    auto on = corvanto::config::module_on(guard->conn, key);
    return on && *on;
  });
  return read && *read;
}

// The venue's currency and its minor digits, read as the engine stamps its orders with them.
inline corvanto::config::MoneyStamp venue_money(AppState& state) {
  auto read = on_master(state, [&](engine::Engine& engine) {
    auto guard = engine.lock();
    auto stamp = corvanto::config::money_stamp(guard->conn);
    return stamp ? *stamp : corvanto::config::MoneyStamp{};
  });
  return read ? *read : corvanto::config::MoneyStamp{};
}

inline std::optional<Pairing> current_pairing(AppState& state) {
  auto held = state.secrets().get(kPairingKey);
  if (!held || !*held) return std::nullopt;
  return Pairing::from_json(**held);
}

inline bool in_training(AppState& state) {
  auto profile = runtime::load_profile(state.data_dir);
  return profile && profile->training.has_value();
}

// The page store's marks of the runs, each written out at once so that a restart finds them.
class Marks {
 public:
  explicit Marks(AppState& state) {
    auto opened = state.stores().open(kPageStoreFile);
    if (opened) file_ = *opened;
  }
  Json get(std::string_view key) const {
    if (!file_) return Json();
    auto value = file_->get(key);
    return value && *value ? **value : Json();
  }
  void set(const std::string& key, Json value) const {
    if (!file_) throw Stop{false, "the page store could not be opened"};
    if (auto put = file_->set(key, std::move(value)); !put) throw Stop{false, put.error()};
    if (auto saved = file_->save(); !saved) throw Stop{false, saved.error()};
  }
  void remove(std::string_view key) const {
    if (!file_) return;
    if (auto gone = file_->remove(key); gone && *gone) (void)file_->save();
  }

 private:
  PreferenceFile* file_ = nullptr;
};

// --- answers ------------------------------------------------------------------------------------

enum class AnswerKind { Ok, Retryable, Refused, NeedsManager };
struct Answered {
  AnswerKind kind;
  std::string reason;
  std::vector<std::string> warnings;
};

inline const Json& field(const Json& object, std::string_view key) {
  static const Json kNone;
  if (!object.is_object()) return kNone;
  auto it = object.find(key);
  return it == object.end() ? kNone : *it;
}
inline std::string text_of(const Json& v, std::string_view or_else = "") {
  return v.is_string() ? v.get<std::string>() : std::string(or_else);
}
inline Json or_null(const Json& v) { return v.is_null() ? Json() : v; }
// `keys` carried across from `from` into `into` as they stand there, each null where it is
// missing: a pushed body names every field it knows, given or not.
inline Json carried(const Json& from, std::initializer_list<const char*> keys, Json into = Json::object()) {
  for (const char* key : keys) into[key] = or_null(field(from, key));
  return into;
}
inline std::int64_t number_of(const Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_float() && std::isfinite(v.get<double>())) return static_cast<std::int64_t>(v.get<double>());
  return 0;
}
inline const Json& items_of(const Json& v) {
  static const Json kEmpty = Json::array();
  return v.is_array() ? v : kEmpty;
}

inline bool retryable_status(long status) { return status >= 500 || status == 429 || status == 408; }

// The reason of a failed answer: its code, and its message when the body has one.
inline std::string failure_reason(const Reply& reply) {
  const Json body = reply.json();
  if (body.is_discarded()) return fmt::format("HTTP_{}", reply.status);
  const std::string code = error_code(reply);
  std::string message = text_of(field(field(body, "error"), "message"));
  const auto first = message.find_first_not_of(" \t\r\n");
  message = first == std::string::npos ? "" : message.substr(first, message.find_last_not_of(" \t\r\n") - first + 1);
  return message.empty() ? code : code + ": " + message;
}

// The common rule of a push: network failures, 5xx, 429, 408 and 401 are tried again later.
inline Answered push_outcome(const std::expected<Reply, std::string>& reply) {
  if (!reply) return {AnswerKind::Retryable, reply.error().empty() ? "network error" : reply.error(), {}};
  if (reply->ok()) return {AnswerKind::Ok, "", {}};
  if (retryable_status(reply->status) || reply->status == 401) return {AnswerKind::Retryable, failure_reason(*reply), {}};
  return {AnswerKind::Refused, failure_reason(*reply), {}};
}

// An id as one path segment: no id reaches another route.
inline std::string segment(std::string_view id) { return commands::path_segment(id); }

inline std::string body_text(const Json& body) { return body.dump(-1, ' ', false, Json::error_handler_t::replace); }

// --- the outbox and pull loops -------------------------------------------------------------------

struct Place {
  std::int64_t epoch = 0;
  std::int64_t seq = 0;
  bool after(const Place& other) const { return epoch > other.epoch || (epoch == other.epoch && seq > other.seq); }
};

inline Place place_of(const Json& stored) {
  const std::string text = text_of(stored);
  const auto colon = text.find(':');
  if (colon == std::string::npos) return {};
  try {
    std::size_t used = 0;
    const std::int64_t epoch = std::stoll(text.substr(0, colon), &used);
    if (used != colon) return {};
    const std::string rest = text.substr(colon + 1);
    const std::int64_t seq = std::stoll(rest, &used);
    if (used != rest.size()) return {};
    return {epoch, seq};
  } catch (...) {
    return {};
  }
}

inline std::int64_t pull_cursor_of(const Json& stored) {
  if (stored.is_number()) return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(stored.get<double>())));
  if (stored.is_string()) try {
      return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(std::stod(stored.get<std::string>()))));
    } catch (...) {
    }
  return 0;
}

class Run {
 public:
  Run(AppState& state, const Pairing& pairing, std::string feed)
      : state_(state), marks_(state), client_(pairing.base_url, pairing.credential) {
    run_.feed = std::move(feed);
  }

  FeedRun finish(const std::function<void(Run&)>& body) {
    try {
      body(*this);
    } catch (const Stop& stop) {
      (stop.waiting ? run_.waiting : run_.error) = stop.reason;
    }
    return run_;
  }

  AppState& state() { return state_; }
  const Marks& marks() const { return marks_; }
  FeedRun& counts() { return run_; }

  std::expected<Reply, std::string> send(std::string method, std::string path, std::optional<Json> body = std::nullopt) {
    return client_.send({std::move(method), std::move(path), body ? std::optional(body_text(*body)) : std::nullopt, std::nullopt});
  }

  // An item's outcome: ok counts, refused is logged and passed, retryable stops before the item.
  void settle(const Answered& outcome, const Json& customer, std::string_view what) {
    if (outcome.kind == AnswerKind::Retryable) throw Stop{true, outcome.reason};
    if (outcome.kind == AnswerKind::Ok) {
      ++run_.sent;
      return;
    }
    refused(outcome.reason, customer, what);
  }

  void refused(const std::string& reason, const Json& customer, std::string_view what) {
    ++run_.refused;
    if (reason == "CUSTOMER_ERASED" || reason.starts_with("CUSTOMER_ERASED:")) {
      static std::mutex noted_mutex;
      static std::set<std::string> noted;
      std::lock_guard lock(noted_mutex);
      if (noted.insert(run_.feed + '\0' + text_of(customer)).second)
        feed_log()->info("[sync] {}: the backoffice erased this guest; their queued updates are skipped", run_.feed);
      return;
    }
    feed_log()->info("[sync] {}: the backoffice refused {}: {}", run_.feed, what, reason);
  }

  // Pages the outbox 100 at a time after the stored place, hands each item to `send` and stores
  // its place once the back office answered it; a full page asks again from there.
  template <class Page, class Send>
  void push_outbox(const std::string& key, Page&& page, Send&& send) {
    Place after = place_of(marks_.get(key));
    for (;;) {
      const Json items = page(after);
      if (!items.is_array()) throw Stop{false, "the log could not be read"};
      const Place from = after;
      for (const Json& item : items) {
        send(item);
        after = {number_of(field(item, "epoch")), number_of(field(item, "seq"))};
        marks_.set(key, fmt::format("{}:{}", after.epoch, after.seq));
      }
      if (static_cast<std::int64_t>(items.size()) < kPage) return;
      // A full page that did not move the place would be asked for again and again.
      if (!after.after(from)) throw Stop{false, "the log could not be read"};
    }
  }

  // The changes feed after its stored cursor, each page written through `apply`, while there is more.
  template <class Keep, class Apply>
  void pull_changes(const std::string& key, std::string_view path, Keep&& keep, Apply&& apply, std::string_view unwritten) {
    for (;;) {
      const std::int64_t cursor = pull_cursor_of(marks_.get(key));
      auto reply = send("GET", fmt::format("{}?cursor={}", path, cursor));
      const Answered outcome = push_outcome(reply);
      if (outcome.kind == AnswerKind::Retryable) throw Stop{true, outcome.reason};
      if (outcome.kind != AnswerKind::Ok) throw Stop{false, outcome.reason};
      const Json page = reply->json();
      const Json& changes = field(page, "changes");
      if (!changes.is_array() || !field(page, "cursor").is_number())
        throw Stop{false, "SCHEMA_MISMATCH: the changes page is not one"};
      Json kept = Json::array();
      for (const Json& change : changes)
        if (change.is_object())
          if (auto one = keep(change); !one.is_null()) kept.push_back(std::move(one));
      if (!kept.empty()) {
        auto written = apply(kept);
        if (!written) throw Stop{false, std::string(unwritten)};
        run_.received += *written;
      }
      const std::int64_t next = pull_cursor_of(field(page, "cursor"));
      marks_.set(key, next);
      if (field(page, "more") != true) return;
      if (next <= cursor) throw Stop{false, "SCHEMA_MISMATCH: the changes page does not move on"};
    }
  }

  // A pulled batch written by the engine as the system: the back end's own worker writes it.
  template <class Change, class Write>
  std::optional<std::int64_t> write_changes(const Json& changes, Write&& write) {
    std::vector<Change> decoded;
    for (const Json& change : changes) {
      auto one = records::read<Change>(change);
      if (!one) {
        feed_log()->warn("[sync] {}: a pulled change does not read: {}", run_.feed, one.error().message);
        return std::nullopt;
      }
      decoded.push_back(std::move(*one));
    }
    auto stored = on_master(state_, [&](engine::Engine& engine) -> std::optional<std::int64_t> {
      auto events = write(engine, decoded);
      if (!events) {
        log_failure(std::move(events.error()));
        return std::nullopt;
      }
      return static_cast<std::int64_t>(events->size());
    });
    return stored ? *stored : std::nullopt;
  }

 private:
  AppState& state_;
  Marks marks_;
  Client client_;
  FeedRun run_;
};

// --- switches ------------------------------------------------------------------------------------

struct Switches {
  Pairing pairing;
  bool customers = false;
  bool customer_orders = false;
  bool loyalty = false;
  std::optional<std::string> purchasing;
  bool labour = false;
  bool shelf_labels = false;
};

inline bool offers(const Pairing& p, std::string_view feature) {
  return p.capabilities.is_object() && p.capabilities.contains(feature) && p.capabilities[std::string(feature)].is_object();
}

inline std::optional<Switches> read_switches(AppState& state) {
  auto pairing = current_pairing(state);
  // Training runs standalone: nothing of it goes to the back office.
  if (!pairing || in_training(state)) return std::nullopt;
  if (!on_master(state, [](engine::Engine&) { return true; })) return std::nullopt;
  Switches on{*pairing};
  const bool customers = setting_text(state, corvanto::config::row::customers_source.key) == "backoffice";
  on.customers = offers(*pairing, "customers") && customers;
  on.customer_orders = on.customers && offers(*pairing, "customerOrders");
  on.loyalty = offers(*pairing, "loyalty") && offers(*pairing, "customers") && customers &&
               setting_text(state, corvanto::config::row::loyalty_source.key) == "backoffice";
  const auto& scope = pairing->purchasing_scope;
  if (offers(*pairing, "purchasing") && scope && setting_text(state, corvanto::config::row::purchasing_authority.key) == "backoffice" &&
      setting_text(state, corvanto::config::row::purchasing_scope.key) == *scope)
    on.purchasing = *scope;
  on.labour = offers(*pairing, "labour") && module_switched_on(state, corvanto::config::row::timeclock_enabled.key);
  on.shelf_labels = offers(*pairing, "shelfLabels") && module_switched_on(state, corvanto::config::row::shelf_labels_enabled.key);
  return on;
}

// --- the runs' own state --------------------------------------------------------------------------

inline std::mutex& runs_mutex() {
  static std::mutex m;
  return m;
}
inline OrderedJson& last_runs() {
  static OrderedJson runs = OrderedJson::object();
  return runs;
}
inline void remember(const std::string& what, OrderedJson run) {
  run["at"] = now_ms();
  std::lock_guard lock(runs_mutex());
  last_runs()[what] = std::move(run);
}

// One run of each feed at a time, whoever asks (the worker or a person's "run now").
inline std::mutex& feed_mutex(std::string_view feed) {
  static std::mutex customers, orders, loyalty, purchasing, labour, shelf, closes;
  if (feed == "customers") return customers;
  if (feed == "customer orders") return orders;
  if (feed == "loyalty") return loyalty;
  if (feed == "purchasing") return purchasing;
  if (feed == "labour") return labour;
  if (feed == "shelf labels") return shelf;
  return closes;
}

inline FeedRun reported(FeedRun run) {
  if (run.waiting)
    feed_log()->info("[sync] {}: waiting — {} ({} sent, {} received so far)", run.feed, *run.waiting, run.sent, run.received);
  else if (run.error)
    feed_log()->warn("[sync] {}: {}", run.feed, *run.error);
  remember(run.feed, run.to_json());
  return run;
}


}  // namespace corvanto::app::backoffice::feed_run
