#include "backoffice/feeds.hpp"

#include <algorithm>
#include <atomic>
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

namespace corvanto::app::backoffice {

namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr std::int64_t kPage = 100;
constexpr int kLabourWindowDays = 62;
constexpr std::int64_t kShelfResendMs = 86'400'000;
constexpr std::size_t kShelfConnections = 20;
constexpr std::size_t kShelfLabels = 10'000;

auto feed_log() { return util::logger("corvanto_pos::backoffice"); }

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// --- what each run reaches ----------------------------------------------------------------------

// A failure of this venue's own database or engine, logged as the commands log theirs.
void log_failure(engine::EngineError error) { (void)from_engine(std::move(error)); }
void log_failure(db::Error error) { (void)from_database(std::move(error)); }

// A run stops with one of these: waiting (retryable: the item is sent again next time) or failed.
struct Stop {
  bool waiting;
  std::string reason;
};

// One step on the master's engine, under the reader side of the runtime lock for that step only:
// a network wait never holds it.
template <class Work>
auto on_master(AppState& state, Work&& work) -> std::optional<decltype(work(std::declval<engine::Engine&>()))> {
  std::shared_lock lock(state.runtime_lock);
  auto engine = master_engine(state);
  if (!engine) return std::nullopt;
  return work(*engine);
}

// An engine or database read as JSON, or the feed stopped with `failed` (the cause is logged).
template <class Read>
Json read_json(AppState& state, Read&& read, std::string_view failed) {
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
Json query_json(AppState& state, Query&& query, std::string_view failed) {
  return read_json(state, [&](engine::Engine& engine) {
    auto guard = engine.lock();
    return query(guard->conn, engine.wall_clock()());
  }, failed);
}

std::optional<std::string> setting_text(AppState& state, std::string_view key) {
  auto read = on_master(state, [&](engine::Engine& engine) -> std::optional<std::string> {
    auto guard = engine.lock();
    auto value = corvanto::config::value(guard->conn, key);
    return value ? *value : std::nullopt;
  });
  return read ? *read : std::nullopt;
}

std::optional<Pairing> current_pairing(AppState& state) {
  auto held = state.secrets().get(kPairingKey);
  if (!held || !*held) return std::nullopt;
  return Pairing::from_json(**held);
}

bool in_training(AppState& state) {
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

const Json& field(const Json& object, std::string_view key) {
  static const Json kNone;
  if (!object.is_object()) return kNone;
  auto it = object.find(key);
  return it == object.end() ? kNone : *it;
}
std::string text_of(const Json& v, std::string_view or_else = "") {
  return v.is_string() ? v.get<std::string>() : std::string(or_else);
}
Json or_null(const Json& v) { return v.is_null() ? Json() : v; }
std::int64_t number_of(const Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_float() && std::isfinite(v.get<double>())) return static_cast<std::int64_t>(v.get<double>());
  return 0;
}
const Json& items_of(const Json& v) {
  static const Json kEmpty = Json::array();
  return v.is_array() ? v : kEmpty;
}

bool retryable_status(long status) { return status >= 500 || status == 429 || status == 408; }

// The reason of a failed answer: its code, and its message when the body has one.
std::string failure_reason(const Reply& reply) {
  const Json body = reply.json();
  if (body.is_discarded()) return fmt::format("HTTP_{}", reply.status);
  const std::string code = error_code(reply);
  std::string message = text_of(field(field(body, "error"), "message"));
  const auto first = message.find_first_not_of(" \t\r\n");
  message = first == std::string::npos ? "" : message.substr(first, message.find_last_not_of(" \t\r\n") - first + 1);
  return message.empty() ? code : code + ": " + message;
}

// The common rule of a push: network failures, 5xx, 429, 408 and 401 are tried again later.
Answered push_outcome(const std::expected<Reply, std::string>& reply) {
  if (!reply) return {AnswerKind::Retryable, reply.error().empty() ? "network error" : reply.error(), {}};
  if (reply->ok()) return {AnswerKind::Ok, "", {}};
  if (retryable_status(reply->status) || reply->status == 401) return {AnswerKind::Retryable, failure_reason(*reply), {}};
  return {AnswerKind::Refused, failure_reason(*reply), {}};
}

Answered close_outcome(const std::string& date, std::int64_t revision, const std::expected<Reply, std::string>& reply) {
  if (!reply) return {AnswerKind::Retryable, reply.error().empty() ? "network error" : reply.error(), {}};
  if (reply->ok()) {
    const Json body = reply->json();
    Answered ok{AnswerKind::Ok, "", {}};
    if (field(body, "replaced") == true)
      ok.warnings.push_back(fmt::format("REPLACED: the backoffice already held a close for {}; this push replaced it",
                                        text_of(field(body, "businessDate"), date)));
    for (const Json& w : items_of(field(body, "warnings")))
      if (w.is_object()) {
        const auto part = [&](const char* key) {
          const Json& v = field(w, key);
          return v.is_string() ? v.get<std::string>() : v.is_null() ? std::string() : v.dump();
        };
        ok.warnings.push_back(part("code") + ": " + part("message"));
      }
    return ok;
  }
  const std::string code = error_code(*reply);
  if (retryable_status(reply->status)) return {AnswerKind::Retryable, code, {}};
  if (reply->status == 401) return {AnswerKind::NeedsManager, code + ": credential refused — pair this terminal again", {}};
  if (code == "STALE_REVISION")
    return {AnswerKind::NeedsManager,
            fmt::format("{}: the backoffice already holds a newer close for {} (revision {} was sent) — was this "
                        "terminal's database restored?",
                        code, date, revision),
            {}};
  return {AnswerKind::NeedsManager, code, {}};
}

// An id as one path segment: no id reaches another route.
std::string segment(std::string_view id) { return commands::path_segment(id); }

std::string body_text(const Json& body) { return body.dump(-1, ' ', false, Json::error_handler_t::replace); }

// --- the daily close -----------------------------------------------------------------------------

// The body of POST /v2/close from a queued close document, or the needs-manager outcome of a
// close without its money stamp. Read member by member: a row an older build queued still goes up.
std::variant<Json, Answered> close_body(const Json& close, std::int64_t revision) {
  const auto c = [&](const char* key) -> const Json& { return field(close, key); };
  const std::string date = text_of(c("businessDate"));
  if (!c("currency").is_string() || c("currency").get<std::string>().empty() || !c("currencyDigits").is_number())
    return Answered{AnswerKind::NeedsManager,
                   fmt::format("NO_CURRENCY_STAMP: the close for {} carries no currency — it predates the money stamp", date),
                   {}};
  Json body = {{"businessDate", date}, {"revision", revision}, {"currency", c("currency")}, {"currencyDigits", c("currencyDigits")}};
  Json refs = Json::array();
  for (const Json& r : items_of(c("zReportRefs")))
    if (r.is_string()) refs.push_back(r);
  if (!refs.empty()) body["zReportRefs"] = refs;
  Json revenue = Json::array();
  for (const Json& r : items_of(c("revenue")))
    revenue.push_back({{"brand", text_of(field(r, "brand"))}, {"channel", text_of(field(r, "channel"))},
                       {"grossMinor", number_of(field(r, "grossMinor"))}});
  body["revenue"] = revenue;
  if (c("vatMinor").is_number()) body["vatMinor"] = c("vatMinor");
  for (const char* key : {"discountsMinor", "compsMinor", "voidsMinor", "tipsMinor", "writeOffsMinor", "unsettledMinor",
                          "roundingMinor", "refundsMinor"})
    body[key] = number_of(c(key));
  Json charges = Json::array();
  for (const Json& x : items_of(c("charges")))
    charges.push_back({{"id", text_of(field(x, "id"))}, {"label", text_of(field(x, "label"))},
                       {"amountMinor", number_of(field(x, "amountMinor"))}});
  if (!charges.empty()) body["charges"] = charges;
  const auto with_platform = [](Json out, const Json& from) {
    if (field(from, "platform").is_string() && !field(from, "platform").get<std::string>().empty())
      out["platform"] = field(from, "platform");
    return out;
  };
  Json payments = Json::array();
  for (const Json& p : items_of(c("payments"))) {
    Json one = with_platform({{"method", text_of(field(p, "method"))},
                              {"amountMinor", std::max<std::int64_t>(0, number_of(field(p, "amountMinor")))}},
                             p);
    if (number_of(field(p, "tipMinor")) > 0) one["tipMinor"] = number_of(field(p, "tipMinor"));
    payments.push_back(std::move(one));
  }
  body["payments"] = payments;
  Json sales = Json::array();
  for (const Json& x : items_of(c("itemSales"))) {
    Json one = {{"brand", text_of(field(x, "brand"))}, {"itemId", text_of(field(x, "itemId"))},
                {"qty", number_of(field(x, "qty"))}, {"grossMinor", number_of(field(x, "grossMinor"))},
                {"netMinor", number_of(field(x, "netMinor"))}};
    if (field(x, "daypart").is_string()) one["daypart"] = field(x, "daypart");
    sales.push_back(std::move(one));
  }
  body["itemSales"] = sales;
  Json loyalty = Json::array();
  for (const Json& l : items_of(c("loyalty"))) {
    Json one = {{"programId", text_of(field(l, "programId"))}};
    if (field(l, "programName").is_string()) one["programName"] = field(l, "programName");
    for (const char* key : {"unitsIssued", "unitsRedeemed", "unitsReversed", "unitsExpired", "unitsAdjusted", "discountMinor"})
      one[key] = number_of(field(l, key));
    loyalty.push_back(std::move(one));
  }
  if (!loyalty.empty()) body["loyalty"] = loyalty;
  if (const Json& d = c("deposits"); d.is_object()) {
    const auto moves = [&](const char* key) {
      Json out = Json::array();
      for (const Json& m : items_of(field(d, key)))
        out.push_back(with_platform({{"method", text_of(field(m, "method"))}, {"amountMinor", number_of(field(m, "amountMinor"))}}, m));
      return out;
    };
    body["deposits"] = {{"taken", moves("taken")},
                        {"returned", moves("returned")},
                        {"appliedMinor", number_of(field(d, "appliedMinor"))},
                        {"keptMinor", number_of(field(d, "keptMinor"))},
                        {"heldMinor", number_of(field(d, "heldMinor"))}};
  }
  body["terminalVersion"] = text_of(c("appVersion"));
  return body;
}

// The close document of a day's figures, as the close queue keeps it; a day with nothing in it
// takes the venue's money stamp from the settings.
OrderedJson close_document(const Json& view, const std::optional<std::string>& currency,
                           const std::optional<std::string>& digits) {
  const auto v = [&](const char* key) -> const Json& { return field(view, key); };
  OrderedJson doc;
  doc["businessDate"] = v("businessDate");
  if (v("currency").is_string() && !v("currency").get<std::string>().empty()) doc["currency"] = v("currency");
  if (v("currencyDigits").is_number()) doc["currencyDigits"] = v("currencyDigits");
  doc["zReportRefs"] = items_of(v("zReportRefs"));
  OrderedJson revenue = OrderedJson::array();
  for (const Json& r : items_of(v("revenue")))
    revenue.push_back({{"brand", field(r, "brand")}, {"channel", field(r, "channel")}, {"grossMinor", field(r, "grossMinor")}});
  doc["revenue"] = revenue;
  doc["vatMinor"] = nullptr;
  for (const char* key : {"discountsMinor", "compsMinor", "voidsMinor", "tipsMinor", "roundingMinor", "writeOffsMinor",
                          "unsettledMinor", "refundsMinor"})
    doc[key] = number_of(v(key));
  OrderedJson charges = OrderedJson::array();
  for (const Json& x : items_of(v("charges")))
    charges.push_back({{"id", field(x, "chargeId")}, {"label", field(x, "label")}, {"amountMinor", field(x, "amountMinor")}});
  doc["charges"] = charges;
  OrderedJson payments = OrderedJson::array();
  for (const Json& p : items_of(v("payments")))
    payments.push_back({{"method", field(p, "method")}, {"platform", or_null(field(p, "platform"))},
                        {"amountMinor", field(p, "amountMinor")}, {"tipMinor", field(p, "tipMinor")}});
  doc["payments"] = payments;
  OrderedJson sales = OrderedJson::array();
  for (const Json& s : items_of(v("itemSales")))
    sales.push_back({{"brand", field(s, "brand")}, {"itemId", field(s, "catalogItemId")}, {"daypart", or_null(field(s, "daypart"))},
                     {"qty", field(s, "qty")}, {"grossMinor", field(s, "grossMinor")}, {"netMinor", field(s, "netMinor")}});
  doc["itemSales"] = sales;
  doc["loyalty"] = items_of(v("loyalty"));
  if (v("deposits").is_object()) doc["deposits"] = v("deposits");
  doc["appVersion"] = fmt::format("corvanto/{}", config::kVersion);
  const bool empty = !doc.contains("currency") &&
                     std::ranges::all_of(std::initializer_list<const char*>{"revenue", "payments", "itemSales", "charges", "loyalty"},
                                         [&](const char* key) { return items_of(v(key)).empty(); }) &&
                     std::ranges::all_of(std::initializer_list<const char*>{"discountsMinor", "compsMinor", "voidsMinor", "tipsMinor",
                                                                            "roundingMinor", "writeOffsMinor", "unsettledMinor", "refundsMinor"},
                                         [&](const char* key) { return number_of(v(key)) == 0; });
  if (empty && currency && digits && digits->size() == 1 && std::isdigit(static_cast<unsigned char>((*digits)[0]))) {
    doc["currency"] = *currency;
    doc["currencyDigits"] = (*digits)[0] - '0';
  }
  return doc;
}

std::optional<std::string> build_close(AppState& state, const std::string& date) {
  auto view = on_master(state, [&](engine::Engine& engine) -> std::expected<Json, std::string> {
    auto read = engine.daily_close(date);
    if (!read) {
      const auto* rejection = read.error().rejection();
      log_failure(std::move(read.error()));
      return std::unexpected(rejection ? rejection->message : std::string("Could not build the daily close"));
    }
    return records::to_json(*read);
  });
  if (!view) return std::string("master-only operation");
  if (!*view) return view->error();
  if (field(**view, "currencyMixed") == true)
    return fmt::format("{}: this day's orders are in two currencies, so it cannot be closed as one number — a currency "
                       "change belongs at a day boundary",
                       date);
  const OrderedJson doc = close_document(**view, setting_text(state, "venue.currency"), setting_text(state, "venue.currencyDigits"));
  auto queued = on_master(state, [&](engine::Engine& engine) {
    return engine.close_queue_put(date, doc.dump(-1, ' ', false, OrderedJson::error_handler_t::replace)).has_value();
  });
  if (!queued || !*queued) return std::string("could not queue the close");
  return std::nullopt;
}

// --- the outbox and pull loops -------------------------------------------------------------------

struct Place {
  std::int64_t epoch = 0;
  std::int64_t seq = 0;
  bool after(const Place& other) const { return epoch > other.epoch || (epoch == other.epoch && seq > other.seq); }
};

Place place_of(const Json& stored) {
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

std::int64_t pull_cursor_of(const Json& stored) {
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

bool offers(const Pairing& p, std::string_view feature) {
  return p.capabilities.is_object() && p.capabilities.contains(feature) && p.capabilities[std::string(feature)].is_object();
}

std::optional<Switches> read_switches(AppState& state) {
  auto pairing = current_pairing(state);
  // Training runs standalone: nothing of it goes to the back office.
  if (!pairing || in_training(state)) return std::nullopt;
  if (!on_master(state, [](engine::Engine&) { return true; })) return std::nullopt;
  Switches on{*pairing};
  const bool customers = setting_text(state, "customers.source") == "backoffice";
  on.customers = offers(*pairing, "customers") && customers;
  on.customer_orders = on.customers && offers(*pairing, "customerOrders");
  on.loyalty = offers(*pairing, "loyalty") && offers(*pairing, "customers") && customers &&
               setting_text(state, "loyalty.source") == "backoffice";
  const auto& scope = pairing->purchasing_scope;
  if (offers(*pairing, "purchasing") && scope && setting_text(state, "purchasing.authority") == "backoffice" &&
      setting_text(state, "purchasing.scope") == *scope)
    on.purchasing = *scope;
  on.labour = offers(*pairing, "labour") && setting_text(state, "timeclock.enabled") == "true";
  on.shelf_labels = offers(*pairing, "shelfLabels") && setting_text(state, "shelfLabels.enabled") == "true";
  return on;
}

// --- customers and their orders -----------------------------------------------------------------

Json customer_event_body(const Json& event) {
  const Json& payload = field(event, "payload");
  const std::string type = text_of(field(event, "type"));
  Json body = {{"type", type}, {"customerId", or_null(field(payload, "customerId"))}, {"stamp", field(event, "createdAt")}};
  if (type == "customer.erased") return body;
  if (type == "customer.archived") {
    body["archived"] = field(payload, "archived") == true;
    return body;
  }
  body["fields"] = field(payload, "fields").is_object() ? field(payload, "fields") : Json::object();
  return body;
}

Json customer_change(const Json& c) {
  const Json& seq = field(c, "seq");
  const std::string kind = text_of(field(c, "kind"));
  if (kind == "record" && field(c, "record").is_object()) {
    const Json& r = c["record"];
    return {{"kind", "record"}, {"customerId", field(r, "customerId")}, {"fields", field(r, "fields")},
            {"archived", field(r, "archived") == true}, {"revision", seq}};
  }
  if (kind == "merged" && field(c, "mergedInto").is_string())
    return {{"kind", "merged"}, {"customerId", field(c, "customerId")}, {"mergedInto", c["mergedInto"]}, {"revision", seq}};
  if (kind == "erased" && field(c, "customerId").is_string() && !c["customerId"].get<std::string>().empty())
    return {{"kind", "erased"}, {"customerId", c["customerId"]}, {"revision", seq}};
  return Json();
}

template <class Outbox>
Json event_page(AppState& state, Outbox&& outbox, Place after) {
  return read_json(state, [&](engine::Engine& engine) { return outbox(engine, after.epoch, after.seq, kPage); },
                   "the log could not be read");
}

void customers_feed(Run& run) {
  run.push_outbox("sync_customers_pushed",
                  [&](Place after) {
                    return event_page(run.state(), [](engine::Engine& e, auto... a) { return e.customer_outbox(a...); }, after);
                  },
                  [&](const Json& event) {
                    const std::string id = text_of(field(event, "eventId"));
                    run.settle(push_outcome(run.send("PUT", "/v2/customers/events/" + segment(id), customer_event_body(event))),
                               field(field(event, "payload"), "customerId"), "event " + id);
                  });
  run.pull_changes("sync_customers_cursor", "/v2/customers/changes", customer_change,
                   [&](const Json& changes) {
                     return run.write_changes<records::CustomerSyncChange>(
                         changes, [](engine::Engine& e, const auto& c) { return e.apply_customer_sync(c); });
                   },
                   "the pulled customers could not be written");
}

void customer_orders_feed(Run& run) {
  const auto currency = setting_text(run.state(), "venue.currency");
  const auto digits_text = setting_text(run.state(), "venue.currencyDigits");
  const bool venue_code = currency && currency->size() == 3 &&
                          std::ranges::all_of(*currency, [](char c) { return c >= 'A' && c <= 'Z'; });
  std::optional<std::int64_t> venue_digits;
  if (digits_text) try {
      venue_digits = std::stoll(*digits_text);
    } catch (...) {
    }
  if ((!venue_digits || *venue_digits < 0) && venue_code) venue_digits = corvanto::config::usual_minor_digits(*currency);
  run.push_outbox("sync_customer_orders_pushed",
                  [&](Place after) {
                    return event_page(run.state(), [](engine::Engine& e, auto... a) { return e.customer_orders_due(a...); }, after);
                  },
                  [&](const Json& due) {
                    const std::string order_id = text_of(field(due, "orderId"));
                    const Json summary = read_json(run.state(), [&](engine::Engine& e) { return e.customer_order_summary(order_id); },
                                                   "an order could not be read");
                    if (!summary.is_object()) return;
                    const Json& stamped = field(summary, "currency");
                    Json currency_out = stamped.is_string() ? stamped : venue_code ? Json(*currency) : Json();
                    Json digits_out;
                    if (field(summary, "currencyDigits").is_number_integer()) digits_out = summary["currencyDigits"];
                    else if (stamped.is_string()) digits_out = corvanto::config::usual_minor_digits(stamped.get<std::string>());
                    else if (venue_digits) digits_out = *venue_digits;
                    else digits_out = 2;
                    Json lines = Json::array();
                    for (const Json& l : items_of(field(summary, "lines")))
                      lines.push_back({{"productId", field(l, "productId").is_string() && !l["productId"].get<std::string>().empty()
                                                         ? l["productId"] : Json()},
                                       {"name", or_null(field(l, "name"))},
                                       {"quantity", or_null(field(l, "quantity"))},
                                       {"lineTotalMinor", or_null(field(l, "lineTotalMinor"))}});
                    Json body = {{"customerId", or_null(field(summary, "customerId"))},
                                 {"businessDate", or_null(field(summary, "businessDate"))},
                                 {"closedAt", or_null(field(summary, "closedAt"))},
                                 {"channel", or_null(field(summary, "channel"))},
                                 {"status", or_null(field(summary, "status"))},
                                 {"currency", currency_out},
                                 {"currencyDigits", digits_out},
                                 {"totalMinor", or_null(field(summary, "totalMinor"))},
                                 {"discountMinor", or_null(field(summary, "discountMinor"))},
                                 {"refundedMinor", or_null(field(summary, "refundedMinor"))},
                                 {"revision", or_null(field(due, "revision"))},
                                 {"lines", lines}};
                    run.settle(push_outcome(run.send("PUT", "/v2/customers/orders/" + segment(order_id), body)),
                               field(summary, "customerId"), "order " + order_id);
                  });
}

// --- loyalty ---------------------------------------------------------------------------------------

std::vector<std::pair<std::string, Json>> loyalty_items(const Json& event) {
  const Json& p = field(event, "payload");
  const std::string type = text_of(field(event, "type"));
  const Json& stamp = field(event, "createdAt");
  const std::string member_path = "/v2/loyalty/members/" + segment(text_of(field(event, "eventId")));
  const auto entry_path = [](const Json& id) { return "/v2/loyalty/entries/" + segment(text_of(id)); };
  const Json who = {{"customerId", or_null(field(p, "customerId"))}, {"programId", or_null(field(p, "programId"))}};
  const auto with_who = [&](Json body) {
    body.update(who);
    return body;
  };
  if (type == "loyalty.member_enrolled")
    return {{member_path, with_who({{"type", "enrolled"}, {"stamp", stamp}, {"code", or_null(field(p, "code"))},
                                    {"consentMethod", or_null(field(p, "consentMethod"))}})}};
  if (type == "loyalty.member_code_set")
    return {{member_path, with_who({{"type", "code_set"}, {"stamp", stamp}, {"code", or_null(field(p, "code"))}})}};
  if (type == "loyalty.member_left") {
    std::vector<std::pair<std::string, Json>> items;
    const std::int64_t forfeited = number_of(field(p, "forfeited"));
    if (forfeited > 0)
      items.push_back({entry_path(field(p, "entryId")),
                       with_who({{"kind", "expired"}, {"stamp", stamp}, {"units", -forfeited}, {"businessDate", or_null(field(p, "businessDate"))}})});
    items.push_back({member_path, with_who({{"type", "left"}, {"stamp", stamp}})});
    return items;
  }
  if (type == "loyalty.earned" || type == "loyalty.reversed" || type == "loyalty.adjusted" || type == "loyalty.expired") {
    Json body = with_who({{"kind", type.substr(8)}, {"stamp", stamp}, {"units", or_null(field(p, "units"))},
                          {"businessDate", or_null(field(p, "businessDate"))}});
    if (field(p, "orderId").is_string() && !p["orderId"].get<std::string>().empty()) body["orderRef"] = p["orderId"];
    return {{entry_path(field(p, "entryId")), body}};
  }
  return {};
}

// The settled reward holds: a back-office hold released before anything went up is released
// there; otherwise each change of state goes up as an entry, under the hold's id the first time
// and the id, ":" and the counter after that.
void push_holds(Run& run) {
  const Json holds = read_json(run.state(), [](engine::Engine& e) { return e.loyalty_settled_holds(); },
                               "the holds could not be read");
  Json stored = run.marks().get("sync_loyalty_holds");
  if (stored.is_string()) stored = Json::parse(stored.get<std::string>(), nullptr, false);
  Json counters = Json::object();
  if (stored.is_object())
    for (const auto& [id, n] : stored.items())
      if (n.is_number_integer()) counters[id] = n;
  for (const Json& hold : items_of(holds)) {
    if (!field(hold, "holdId").is_string()) continue;
    const std::string id = hold["holdId"].get<std::string>();
    const std::int64_t counter = counters.contains(id) ? counters[id].get<std::int64_t>() : 0;
    const bool redeemed = field(hold, "state") == "redeemed";
    if (field(hold, "backofficeHold") == true && !redeemed && counter == 0) {
      const Answered outcome = push_outcome(run.send("DELETE", "/v2/loyalty/holds/" + segment(id)));
      if (outcome.kind == AnswerKind::Retryable) throw Stop{true, outcome.reason};
      counters[id] = -1;
      run.marks().set("sync_loyalty_holds", counters);
      continue;
    }
    if (counter < 0 || (counter % 2 == 1) == redeemed) continue;
    const std::int64_t cost = number_of(field(hold, "cost"));
    const std::string entry = counter == 0 ? id : fmt::format("{}:{}", id, counter);
    const Answered outcome = push_outcome(run.send(
        "PUT", "/v2/loyalty/entries/" + segment(entry),
        Json{{"kind", redeemed ? "redeemed" : "released"}, {"customerId", or_null(field(hold, "customerId"))},
             {"programId", or_null(field(hold, "programId"))}, {"stamp", or_null(field(hold, "createdAt"))},
             {"units", redeemed ? -cost : cost}, {"businessDate", or_null(field(hold, "businessDate"))},
             {"orderRef", or_null(field(hold, "orderId"))}}));
    run.settle(outcome, field(hold, "customerId"), "hold " + entry);
    if (outcome.kind == AnswerKind::Ok) {
      counters[id] = counter + 1;
      run.marks().set("sync_loyalty_holds", counters);
    }
  }
}

Json loyalty_change(const Json& c) {
  const std::string kind = text_of(field(c, "kind"));
  const auto text_or_null = [](const Json& v) { return v.is_string() ? v : Json(); };
  if (kind == "member" && field(c, "member").is_object()) {
    const Json& m = c["member"];
    return {{"kind", "member"}, {"customerId", field(m, "customerId")}, {"programId", field(m, "programId")},
            {"code", text_or_null(field(m, "code"))}, {"enrolledAt", field(m, "enrolledAt")},
            {"leftAt", text_or_null(field(m, "leftAt"))}, {"originVenue", text_or_null(field(m, "originVenue"))},
            {"revision", field(c, "seq")}};
  }
  if (kind == "entry" && field(c, "entry").is_object() && field(c["entry"], "units").is_number_integer()) {
    const Json& e = c["entry"];
    return {{"kind", "entry"}, {"entryId", field(e, "id")}, {"customerId", field(e, "customerId")},
            {"programId", field(e, "programId")}, {"entryKind", field(e, "kind")}, {"units", e["units"]},
            {"businessDate", field(e, "businessDate")}, {"originVenue", text_or_null(field(e, "originVenue"))},
            {"revision", field(c, "seq")}};
  }
  return Json();
}

void loyalty_feed(Run& run) {
  run.push_outbox("sync_loyalty_pushed",
                  [&](Place after) {
                    return event_page(run.state(), [](engine::Engine& e, auto... a) { return e.loyalty_outbox(a...); }, after);
                  },
                  [&](const Json& event) {
                    for (const auto& [path, body] : loyalty_items(event))
                      run.settle(push_outcome(run.send("PUT", path, body)), field(field(event, "payload"), "customerId"),
                                 "event " + text_of(field(event, "eventId")));
                  });
  push_holds(run);
  run.pull_changes("sync_loyalty_cursor", "/v2/loyalty/changes", loyalty_change,
                   [&](const Json& changes) {
                     return run.write_changes<records::LoyaltySyncChange>(
                         changes, [](engine::Engine& e, const auto& c) { return e.apply_loyalty_sync(c); });
                   },
                   "the pulled loyalty could not be written");
}

// --- purchasing ----------------------------------------------------------------------------------

std::optional<std::pair<std::string, Json>> purchasing_push(const Json& item, const std::string& scope) {
  const Json& order = field(item, "order");
  const Json& receipt = field(item, "receipt");
  const std::string id = segment(text_of(field(item, "id")));
  const std::string kind = text_of(field(item, "kind"));
  if (kind == "request") {
    const Json& supplier = field(order, "supplier");
    Json lines = Json::array();
    for (const Json& l : items_of(field(order, "lines"))) {
      Json line = Json::object();
      for (const char* key : {"id", "stockUnitId", "name", "measure", "qtyMilli", "supplierSku", "packMilli", "unitCostMinor", "packCostMinor"})
        line[key] = or_null(field(l, key));
      lines.push_back(std::move(line));
    }
    return std::pair{"/v2/purchasing/requests/" + id,
                     Json{{"supplierId", field(supplier, "ownerScope") == scope ? or_null(field(supplier, "id")) : Json()},
                          {"supplierName", or_null(field(supplier, "name"))},
                          {"staffId", or_null(field(item, "staffId"))},
                          {"staffName", text_of(field(item, "staffName"))},
                          {"note", or_null(field(order, "note"))},
                          {"businessDate", or_null(field(item, "businessDate"))},
                          {"submittedAt", or_null(field(item, "at"))},
                          {"currency", or_null(field(order, "currency"))},
                          {"currencyDigits", or_null(field(order, "currencyDigits"))},
                          {"lines", lines}}};
  }
  if (kind == "receipt") {
    Json lines = Json::array();
    for (const Json& l : items_of(field(receipt, "lines"))) {
      const Json& d = field(l, "delivery");
      lines.push_back({{"purchaseLineId", or_null(field(l, "purchaseLineId"))},
                       {"stockUnitId", text_of(field(d, "stockUnitId"))},
                       {"qtyMilli", or_null(field(d, "qtyMilli"))},
                       {"unitCostMinor", or_null(field(d, "unitCostMinor"))},
                       {"packMilli", or_null(field(d, "packMilli"))},
                       {"packCostMinor", or_null(field(d, "packCostMinor"))}});
    }
    return std::pair{"/v2/purchasing/receipts/" + id,
                     Json{{"purchaseOrderId", or_null(field(receipt, "purchaseOrderId"))},
                          {"purchaseOrderRevision", or_null(field(receipt, "purchaseRevision"))},
                          {"receivedAt", or_null(field(item, "at"))},
                          {"businessDate", or_null(field(item, "businessDate"))},
                          {"reference", or_null(field(receipt, "reference"))},
                          {"currency", or_null(field(receipt, "currency"))},
                          {"currencyDigits", or_null(field(receipt, "currencyDigits"))},
                          {"lines", lines}}};
  }
  if (kind == "reversal")
    return std::pair{"/v2/purchasing/reversals/" + id,
                     Json{{"receiptId", text_of(field(item, "receiptId"))},
                          {"reversedAt", or_null(field(item, "at"))},
                          {"businessDate", or_null(field(item, "businessDate"))}}};
  return std::nullopt;
}

Json purchasing_change(const Json& c) {
  const std::string kind = text_of(field(c, "kind"));
  const auto supplier_of = [](const Json& s) {
    Json ids = Json::array();
    for (const Json& i : items_of(field(s, "identifiers")))
      ids.push_back({{"country", or_null(field(i, "country"))}, {"kind", or_null(field(i, "kind"))}, {"value", or_null(field(i, "value"))}});
    return Json{{"id", field(s, "id")}, {"revision", or_null(field(s, "revision"))}, {"name", or_null(field(s, "name"))},
                {"email", or_null(field(s, "email"))}, {"phone", or_null(field(s, "phone"))},
                {"address", or_null(field(s, "address"))}, {"identifiers", ids}, {"archived", field(s, "archived") == true}};
  };
  if (kind == "supplier" && field(field(c, "supplier"), "id").is_string()) {
    Json out = supplier_of(c["supplier"]);
    out["kind"] = "supplier";
    if (out["revision"].is_null()) out["revision"] = field(c, "seq");
    return out;
  }
  const Json& request = field(c, "request");
  if (kind == "request" && field(request, "requestId").is_string() &&
      (field(request, "state") == "approved" || field(request, "state") == "declined"))
    return {{"kind", "request"}, {"requestId", request["requestId"]}, {"state", request["state"]},
            {"purchaseOrderId", field(request, "purchaseOrderId").is_string() ? request["purchaseOrderId"] : Json()},
            {"reason", field(request, "reason").is_string() ? request["reason"] : Json()}};
  const Json& o = field(c, "order");
  if (kind == "order" && field(o, "id").is_string() && field(o, "lines").is_array() && field(o, "supplier").is_object()) {
    Json supplier = supplier_of(o["supplier"]);
    supplier["ownerScope"] = nullptr;
    Json lines = Json::array();
    for (const Json& l : o["lines"]) {
      Json line = l.is_object() ? l : Json::object();
      for (const char* key : {"supplierSku", "packMilli", "unitCostMinor", "packCostMinor"}) line[key] = or_null(field(l, key));
      lines.push_back(std::move(line));
    }
    return {{"kind", "order"}, {"id", o["id"]}, {"revision", or_null(field(o, "revision"))}, {"status", or_null(field(o, "status"))},
            {"number", or_null(field(o, "number"))}, {"requestId", or_null(field(o, "requestId"))}, {"supplier", supplier},
            {"buyerName", or_null(field(o, "buyerName"))}, {"note", or_null(field(o, "note"))},
            {"closureNote", or_null(field(o, "closureNote"))}, {"currency", or_null(field(o, "currency"))},
            {"currencyDigits", or_null(field(o, "currencyDigits"))}, {"lines", lines}};
  }
  return Json();
}

void purchasing_feed(Run& run, const std::string& scope) {
  run.push_outbox("sync_purchasing_pushed:" + scope,
                  [&](Place after) {
                    return read_json(run.state(), [&](engine::Engine& e) { return e.purchasing_outbox(scope, after.epoch, after.seq, kPage); },
                                     "the log could not be read");
                  },
                  [&](const Json& item) {
                    const auto push = purchasing_push(item, scope);
                    if (!push) return;
                    const std::string kind = text_of(field(item, "kind"));
                    const std::string id = text_of(field(item, "id"));
                    auto reply = run.send("PUT", push->first, push->second);
                    Answered outcome = push_outcome(reply);
                    Json answer = outcome.kind == AnswerKind::Ok ? reply->json() : Json();
                    if (kind == "receipt" && outcome.kind == AnswerKind::Ok && !field(answer, "needsReconciliation").is_boolean())
                      outcome = {AnswerKind::Retryable, "SCHEMA_MISMATCH: the receipt answer is not one", {}};
                    if (outcome.kind == AnswerKind::Retryable) throw Stop{true, outcome.reason};
                    if (outcome.kind != AnswerKind::Ok) {
                      ++run.counts().refused;
                      feed_log()->info("[sync] purchasing: the backoffice refused {} {}: {}", kind, id, outcome.reason);
                      return;
                    }
                    ++run.counts().sent;
                    Json ack;
                    if (kind == "request") ack = {{"kind", "request"}, {"requestId", id}};
                    if (kind == "receipt") {
                      Json reasons = Json::array();
                      for (const Json& r : items_of(field(answer, "reasons")))
                        if (r.is_string()) reasons.push_back(r);
                      ack = {{"kind", "receipt"}, {"receiveId", id}, {"needsReconciliation", answer["needsReconciliation"]}, {"reasons", reasons}};
                    }
                    if (ack.is_null()) return;
                    auto acks = records::read<std::vector<records::PurchasingAck>>(Json::array({ack}));
                    if (!acks) throw Stop{false, "the log could not be read"};
                    read_json(run.state(), [&](engine::Engine& e) -> engine::Result<std::int64_t> {
                      auto written = e.purchasing_acknowledge(*acks);
                      if (!written) return std::unexpected(std::move(written.error()));
                      return static_cast<std::int64_t>(written->size());
                    }, "the log could not be read");
                  });
  run.pull_changes("sync_purchasing_cursor:" + scope, "/v2/purchasing/changes", purchasing_change,
                   [&](const Json& changes) {
                     return run.write_changes<records::PurchasingSyncChange>(
                         changes, [&](engine::Engine& e, const auto& c) { return e.apply_purchasing_sync(scope, c); });
                   },
                   "the pulled purchasing could not be written");
}

// --- hours worked ----------------------------------------------------------------------------------

std::string add_days(const std::string& date, int days) {
  std::tm at{};
  at.tm_year = std::stoi(date.substr(0, 4)) - 1900;
  at.tm_mon = std::stoi(date.substr(5, 2)) - 1;
  at.tm_mday = std::stoi(date.substr(8, 2)) + days;
  at.tm_hour = 12;
  const std::time_t t = timegm(&at);
  std::tm out{};
  gmtime_r(&t, &out);
  return fmt::format("{:04}-{:02}-{:02}", out.tm_year + 1900, out.tm_mon + 1, out.tm_mday);
}

// Per business date, per staff member by id: closed minutes, the open shift, the shifts and tips.
std::map<std::string, Json> hours_by_date(const Json& hours, const Json& tips, const Json& shifts, const Json& staff) {
  std::map<std::string, std::string> names;
  for (const Json& s : items_of(staff))
    if (field(s, "id").is_string()) names[s["id"].get<std::string>()] = text_of(field(s, "name"));
  std::map<std::string, std::map<std::string, Json>> days;
  const auto row = [&](const Json& date, const Json& staff_id, const Json& name) -> Json& {
    const std::string d = text_of(date, date.dump());
    const std::string id = text_of(staff_id, staff_id.dump());
    auto& day = days[d];
    auto it = day.find(id);
    if (it == day.end())
      it = day.emplace(id, Json{{"staffId", id},
                                {"staffName", name.is_string() ? name.get<std::string>() : names.count(id) ? names[id] : ""},
                                {"minutes", 0},
                                {"openShift", false},
                                {"shifts", Json::array()},
                                {"tips", Json::array()}})
               .first;
    return it->second;
  };
  for (const Json& h : items_of(hours)) {
    Json& r = row(field(h, "businessDate"), field(h, "staffId"), field(h, "staffName"));
    r["minutes"] = r["minutes"].get<std::int64_t>() + number_of(field(h, "closedMinutes"));
    if (field(h, "open") == true) r["openShift"] = true;
  }
  for (const Json& s : items_of(shifts)) {
    Json reasons = Json::array();
    for (const Json& x : items_of(field(s, "reasons"))) {
      std::string reason = text_of(field(x, "reason"));
      // The first 2000 characters, never cutting one in two.
      std::size_t at = 0, count = 0;
      while (at < reason.size() && count < 2000) {
        ++count;
        ++at;
        while (at < reason.size() && (static_cast<unsigned char>(reason[at]) & 0xC0) == 0x80) ++at;
      }
      reason.resize(at);
      reasons.push_back({{"kind", text_of(field(x, "kind"))}, {"reason", reason}, {"at", text_of(field(x, "at"))}});
    }
    row(field(s, "businessDate"), field(s, "staffId"), field(s, "staffName"))["shifts"].push_back(
        {{"clockIn", text_of(field(s, "clockedInAt"))}, {"clockOut", or_null(field(s, "clockedOutAt"))}, {"reasons", reasons}});
  }
  for (const Json& t : items_of(tips)) {
    if (!field(t, "currency").is_string()) continue;
    row(field(t, "businessDate"), field(t, "staffId"), Json())["tips"].push_back(
        {{"currency", t["currency"]}, {"amountMinor", number_of(field(t, "tipsMinor"))}});
  }
  std::map<std::string, Json> out;
  for (auto& [date, day] : days) {
    Json rows = Json::array();
    for (auto& [id, r] : day) {
      auto& s = r["shifts"];
      std::stable_sort(s.begin(), s.end(), [](const Json& a, const Json& b) { return a["clockIn"] < b["clockIn"]; });
      auto& t = r["tips"];
      std::stable_sort(t.begin(), t.end(), [](const Json& a, const Json& b) { return a["currency"] < b["currency"]; });
      rows.push_back(std::move(r));
    }
    out.emplace(date, std::move(rows));
  }
  return out;
}

// The rows of a day as sent and remembered: members in the order the body names them.
std::string rows_text(const Json& rows) {
  OrderedJson out = OrderedJson::array();
  for (const Json& r : rows) {
    OrderedJson one;
    for (const char* key : {"staffId", "staffName", "minutes", "openShift", "shifts", "tips"}) one[key] = OrderedJson::parse(field(r, key).dump());
    out.push_back(std::move(one));
  }
  return out.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

void labour_feed(Run& run) {
  AppState& state = run.state();
  const std::string failed = "the hours could not be read";
  auto today = on_master(state, [](engine::Engine& e) { return e.current_business_date(); });
  if (!today || !*today) throw Stop{false, failed};
  const std::string tomorrow = add_days(**today, 1);
  const std::string start = add_days(tomorrow, -kLabourWindowDays);
  const std::string from = "0000-01-01";
  const Json hours = query_json(state, [&](SQLite::Database& c, util::Instant now) { return queries::report_hours(c, from, tomorrow, now); }, failed);
  const Json tips = query_json(state, [&](SQLite::Database& c, util::Instant) { return queries::report_tips_by_day(c, from, tomorrow); }, failed);
  const Json shifts = query_json(state, [&](SQLite::Database& c, util::Instant) { return queries::labour_shifts(c, from, tomorrow); }, failed);
  const Json staff = query_json(state, [](SQLite::Database& c, util::Instant) { return queries::staff_list(c); }, failed);
  const auto days = hours_by_date(hours, tips, shifts, staff);
  const auto send = [&](const std::string& date, const std::string& rows) {
    return push_outcome(run.send("PUT", "/v2/labour/days/" + segment(date),
                                 Json{{"revision", now_ms()}, {"rows", Json::parse(rows)}}));
  };

  const Json history = run.marks().get("sync_labour_history");
  if (history != "done") {
    const std::string after = text_of(history);
    for (const auto& [date, rows] : days) {
      if (date >= start || date <= after) continue;
      const Answered outcome = send(date, rows_text(rows));
      if (outcome.kind == AnswerKind::Retryable) throw Stop{true, outcome.reason};
      if (outcome.kind == AnswerKind::Ok) {
        ++run.counts().sent;
      } else {
        ++run.counts().refused;
        feed_log()->info("[sync] labour: the backoffice refused {}: {}", date, outcome.reason);
      }
      run.marks().set("sync_labour_history", date);
    }
    run.marks().set("sync_labour_history", "done");
  }

  Json kept = run.marks().get("sync_labour_sent");
  Json remembered = Json::object();
  if (kept.is_object())
    for (const auto& [date, text] : kept.items())
      if (text.is_string() && date >= start && date <= tomorrow) remembered[date] = text;
  std::set<std::string> dates;
  for (const auto& [date, rows] : days)
    if (date >= start && date <= tomorrow) dates.insert(date);
  for (const auto& [date, text] : remembered.items()) dates.insert(date);
  std::optional<Stop> stopped;
  for (const std::string& date : dates) {
    auto found = days.find(date);
    const std::string rows = found == days.end() ? "[]" : rows_text(found->second);
    if (remembered.contains(date) && remembered[date] == rows) continue;
    const Answered outcome = send(date, rows);
    if (outcome.kind == AnswerKind::Retryable) {
      stopped = Stop{true, outcome.reason};
      break;
    }
    if (outcome.kind == AnswerKind::Refused) {
      feed_log()->info("[sync] labour: the backoffice refused {}: {}", date, outcome.reason);
      continue;
    }
    ++run.counts().sent;
    if (rows != "[]") remembered[date] = rows;
    else remembered.erase(date);
  }
  run.marks().set("sync_labour_sent", remembered);
  if (stopped) throw *stopped;
}

// --- the shelf-label state ----------------------------------------------------------------------

std::string cut(std::string text, std::size_t most) {
  if (text.size() <= most) return text;
  std::size_t at = most;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.resize(at);
  return text;
}

// The state of the venue's label connections as this master knows it: each connection with its
// system, and each bound label with its code, what it shows and its standing as the master's
// label service last published it.
Json shelf_state(AppState& state) {
  const Json connections_setting = [&] {
    auto text = setting_text(state, "shelfLabels.connections");
    return text ? Json::parse(*text, nullptr, false) : Json::array();
  }();
  const Json bindings = query_json(state, [](SQLite::Database& c, util::Instant) { return queries::shelf_label_bindings(c); },
                                   "the shelf labels could not be read");
  std::map<std::pair<std::string, std::string>, Json> standing;
  std::optional<std::string> published_at;
  on_master(state, [&](engine::Engine& engine) {
    if (auto s = engine.live().labels_standing()) {
      published_at = s->at;
      for (const auto& row : s->labels) standing[{row.connection_id, row.code}] = records::to_json(row);
    }
    return true;
  });
  Json connections = Json::array();
  for (const Json& c : items_of(connections_setting)) {
    if (connections.size() == kShelfConnections) break;
    if (!field(c, "id").is_string()) continue;
    const std::string id = c["id"].get<std::string>();
    Json labels = Json::array();
    std::size_t offline = 0;
    std::optional<std::string> offline_since;
    for (const Json& b : items_of(bindings)) {
      if (field(b, "connectionId") != id) continue;
      if (labels.size() == kShelfLabels) break;
      const std::string code = text_of(field(b, "code"));
      const auto st = standing.find({id, code});
      const std::string state_text = st == standing.end() ? "unknown" : text_of(field(st->second, "state"));
      if (state_text == "offline") {
        ++offline;
        const std::string since = text_of(field(st->second, "since"));
        if (!since.empty() && (!offline_since || since < *offline_since)) offline_since = since;
      }
      Json items = Json::array({{{"brand", cut(text_of(field(b, "brand")), 64)}, {"itemId", cut(text_of(field(b, "itemId")), 128)}}});
      if (const Json& second = field(b, "second"); second.is_object())
        items.push_back({{"brand", cut(text_of(field(second, "brand")), 64)}, {"itemId", cut(text_of(field(second, "itemId")), 128)}});
      labels.push_back({{"code", cut(code, 64)},
                        {"standing", cut(state_text, 32)},
                        {"health", nullptr},
                        {"model", nullptr},
                        {"pushesThisMonth", nullptr},
                        {"items", items},
                        {"stockLocation", nullptr},
                        {"layoutId", field(b, "layoutId").is_string() ? Json(cut(b["layoutId"].get<std::string>(), 64)) : Json()}});
    }
    // A connection none of whose labels answers has a problem; one label down is that label's.
    const bool down = !labels.empty() && offline == labels.size();
    connections.push_back({{"id", cut(id, 128)},
                           {"system", cut(text_of(field(c, "type")), 32)},
                           {"working", !down},
                           {"problem", down ? Json("no label answers") : Json()},
                           {"since", down && offline_since ? Json(*offline_since) : Json()},
                           {"labels", labels}});
  }
  return connections;
}

// --- the runs' own state --------------------------------------------------------------------------

std::mutex& runs_mutex() {
  static std::mutex m;
  return m;
}
OrderedJson& last_runs() {
  static OrderedJson runs = OrderedJson::object();
  return runs;
}
void remember(const std::string& what, OrderedJson run) {
  run["at"] = now_ms();
  std::lock_guard lock(runs_mutex());
  last_runs()[what] = std::move(run);
}

// One run of each feed at a time, whoever asks (the worker or a person's "run now").
std::mutex& feed_mutex(std::string_view feed) {
  static std::mutex customers, orders, loyalty, purchasing, labour, shelf, closes;
  if (feed == "customers") return customers;
  if (feed == "customer orders") return orders;
  if (feed == "loyalty") return loyalty;
  if (feed == "purchasing") return purchasing;
  if (feed == "labour") return labour;
  if (feed == "shelf labels") return shelf;
  return closes;
}

FeedRun reported(FeedRun run) {
  if (run.waiting)
    feed_log()->info("[sync] {}: waiting — {} ({} sent, {} received so far)", run.feed, *run.waiting, run.sent, run.received);
  else if (run.error)
    feed_log()->warn("[sync] {}: {}", run.feed, *run.error);
  remember(run.feed, run.to_json());
  return run;
}

FeedRun run_one(AppState& state, const Switches& on, std::string_view feed) {
  std::lock_guard once(feed_mutex(feed));
  Run run(state, on.pairing, std::string(feed));
  return reported(run.finish([&](Run& r) {
    if (feed == "customers") customers_feed(r);
    else if (feed == "customer orders") customer_orders_feed(r);
    else if (feed == "loyalty") loyalty_feed(r);
    else if (feed == "purchasing") purchasing_feed(r, *on.purchasing);
    else if (feed == "labour") labour_feed(r);
  }));
}

bool allowed(const Switches& on, std::string_view feed) {
  if (feed == "customers") return on.customers;
  if (feed == "customer orders") return on.customer_orders;
  if (feed == "loyalty") return on.loyalty;
  if (feed == "purchasing") return on.purchasing.has_value();
  if (feed == "labour") return on.labour;
  return false;
}

}  // namespace

OrderedJson FeedRun::to_json() const {
  OrderedJson out = {{"feed", feed}, {"sent", sent}, {"refused", refused}, {"received", received}};
  if (waiting) out["waiting"] = *waiting;
  if (error) out["error"] = *error;
  return out;
}

OrderedJson CloseReport::to_json() const {
  OrderedJson out = {{"pushed", OrderedJson::array()}, {"rejected", OrderedJson::array()}, {"retrying", OrderedJson::array()}};
  for (const auto& [date, warnings] : pushed) out["pushed"].push_back({{"date", date}, {"warnings", warnings}});
  for (const auto& [date, reason] : rejected) out["rejected"].push_back({{"date", date}, {"reason", reason}});
  for (const auto& [date, reason] : retrying) out["retrying"].push_back({{"date", date}, {"reason", reason}});
  return out;
}

CloseReport push_closes(AppState& state) {
  std::lock_guard once(feed_mutex("closes"));
  CloseReport report;
  auto rows = on_master(state, [](engine::Engine& engine) -> std::optional<Json> {
    auto list = engine.close_queue_list();
    if (!list) return std::nullopt;
    return records::to_json(*list);
  });
  if (!rows || !*rows) return report;
  // Training runs standalone: its closes are taken here and never leave the device.
  const auto pairing = in_training(state) ? std::nullopt : current_pairing(state);
  for (const Json& row : **rows) {
    if (field(row, "status") != "pending") continue;
    const std::string date = text_of(field(row, "businessDate"));
    const std::int64_t revision = number_of(field(row, "revision"));
    Answered outcome{AnswerKind::Ok, "", {}};
    if (pairing) {
      auto body = close_body(Json::parse(text_of(field(row, "payload")), nullptr, false), revision);
      if (auto* refused = std::get_if<Answered>(&body)) {
        outcome = *refused;
      } else {
        const Client client(pairing->base_url, pairing->credential);
        outcome = close_outcome(date, revision, client.send({"POST", "/v2/close", body_text(std::get<Json>(body)), std::nullopt}));
      }
    } else {
      feed_log()->info("[sync-standalone] close received (not persisted) {}", date);
    }
    const char* kind = outcome.kind == AnswerKind::Ok ? "pushed" : outcome.kind == AnswerKind::Retryable ? "retry" : "rejected";
    const std::string detail = outcome.kind == AnswerKind::Ok ? Json(outcome.warnings).dump() : outcome.reason;
    auto recorded = on_master(state, [&](engine::Engine& engine) {
      auto r = engine.close_queue_record_attempt(date, revision, kind, detail);
      return r && *r;
    });
    if (!pairing || !recorded || !*recorded) continue;
    if (outcome.kind == AnswerKind::Ok) report.pushed.emplace_back(date, outcome.warnings);
    else if (outcome.kind == AnswerKind::Retryable) report.retrying.emplace_back(date, outcome.reason);
    else report.rejected.emplace_back(date, outcome.reason);
  }
  remember("closes", report.to_json());
  return report;
}

std::optional<std::string> build_session_closes(AppState& state, std::string_view event_date, std::string_view session_id) {
  std::set<std::string> dates;
  if (!event_date.empty()) dates.insert(std::string(event_date));
  try {
    const Json session = query_json(state, [&](SQLite::Database& c, util::Instant) { return queries::register_session_view(c, session_id); },
                                    "the register session could not be read");
    if (const std::string own = text_of(field(session, "businessDate")); !own.empty()) {
      dates.insert(own);
      for (const Json& d : query_json(state, [&](SQLite::Database& c, util::Instant) { return queries::trading_dates_after(c, own); },
                                      "the trading dates could not be read"))
        if (d.is_string()) dates.insert(d.get<std::string>());
    }
    for (const Json& d : query_json(state, [&](SQLite::Database& c, util::Instant) { return queries::dates_settled_late(c, std::string(session_id)); },
                                    "the dates settled late could not be read"))
      if (d.is_string()) dates.insert(d.get<std::string>());
  } catch (const Stop& stop) {
    feed_log()->warn("[sync] the closes of register session {} could not be built: {}", session_id, stop.reason);
    return stop.reason;
  }
  for (const std::string& date : dates)
    if (auto failed = build_close(state, date)) {
      feed_log()->warn("[sync] the close of {} could not be built: {}", date, *failed);
      return failed;
    }
  return std::nullopt;
}

std::expected<std::string, std::string> build_day_close(AppState& state, std::optional<std::string> business_date) {
  if (!business_date) {
    auto today = on_master(state, [](engine::Engine& engine) -> std::optional<std::string> {
      auto date = engine.current_business_date();
      if (!date) {
        log_failure(std::move(date.error()));
        return std::nullopt;
      }
      return *date;
    });
    if (!today) return std::unexpected(std::string("master-only operation"));
    if (!*today) return std::unexpected(std::string("Could not build the daily close"));
    business_date = **today;
  }
  if (auto failed = build_close(state, *business_date)) return std::unexpected(*failed);
  return *business_date;
}

std::vector<FeedRun> run_feed_chain(AppState& state) {
  std::vector<FeedRun> runs;
  const auto on = read_switches(state);
  if (!on) return runs;
  for (std::string_view feed : {"customers", "customer orders", "loyalty", "purchasing", "labour"})
    if (allowed(*on, feed)) runs.push_back(run_one(state, *on, feed));
  if (!on->labour && !offers(on->pairing, "labour")) {
    const Marks marks(state);
    marks.remove("sync_labour_sent");
    marks.remove("sync_labour_history");
  }
  return runs;
}

namespace {
std::atomic<bool> chain_asked{false};
}  // namespace

void request_feed_chain() { chain_asked = true; }
bool take_feed_chain_request() { return chain_asked.exchange(false); }

std::optional<FeedRun> run_feed(AppState& state, std::string_view feed) {
  const auto on = read_switches(state);
  if (!on || !allowed(*on, feed)) return std::nullopt;
  return run_one(state, *on, feed);
}

std::optional<FeedRun> push_shelf_label_state(AppState& state) {
  const auto on = read_switches(state);
  if (!on) return std::nullopt;
  const Marks marks(state);
  if (!on->shelf_labels) {
    marks.remove("sync_shelf_labels_sent");
    return std::nullopt;
  }
  std::lock_guard once(feed_mutex("shelf labels"));
  Run run(state, on->pairing, "shelf labels");
  return reported(run.finish([&](Run& r) {
    const Json connections = shelf_state(state);
    const std::string key = util::sha256_hex(connections.dump());
    const Json sent = marks.get("sync_shelf_labels_sent");
    if (field(sent, "key") == key && now_ms() - number_of(field(sent, "at")) < kShelfResendMs) return;
    const Answered outcome = push_outcome(r.send("PUT", "/v2/shelf-labels/state", Json{{"revision", now_ms()}, {"connections", connections}}));
    if (outcome.kind != AnswerKind::Ok) {
      feed_log()->info("[sync] shelf labels: {} — {}", outcome.kind == AnswerKind::Retryable ? "retryable" : "refused", outcome.reason);
      if (outcome.kind == AnswerKind::Retryable) throw Stop{true, outcome.reason};
      ++r.counts().refused;
      return;
    }
    ++r.counts().sent;
    marks.set("sync_shelf_labels_sent", Json{{"key", key}, {"at", now_ms()}});
  }));
}

OrderedJson feed_state() {
  std::lock_guard lock(runs_mutex());
  return last_runs();
}

}  // namespace corvanto::app::backoffice
