// The daily closes: the body of a queued close and what each answer records, the close document
// of a day's figures, and the builds of a day and of a closed register session.
#include "backoffice/feed_run.hpp"

namespace corvanto::app::backoffice {

namespace feed_run {
namespace {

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


// --- the daily close -----------------------------------------------------------------------------

// The day's figures a close carries beside its lists, each a whole number of minor units, in the
// order the queued document keeps them.
constexpr const char* kCloseFigures[] = {"discountsMinor", "compsMinor", "voidsMinor", "tipsMinor",
                                         "roundingMinor", "writeOffsMinor", "unsettledMinor", "refundsMinor"};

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
  for (const char* key : kCloseFigures) body[key] = number_of(c(key));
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
OrderedJson close_document(const Json& view, const corvanto::config::MoneyStamp& venue) {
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
  for (const char* key : kCloseFigures) doc[key] = number_of(v(key));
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
                     std::ranges::all_of(kCloseFigures, [&](const char* key) { return number_of(v(key)) == 0; });
  if (empty && venue.currency && venue.digits) {
    doc["currency"] = *venue.currency;
    doc["currencyDigits"] = static_cast<int>(*venue.digits);
  }
  return doc;
}

std::optional<std::string> build_close(AppState& state, const std::string& date) {
  auto view = on_master(state, [&](engine::Engine& engine) -> std::expected<Json, std::string> {
    auto read = engine.feeds().daily_close(date);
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
  const OrderedJson doc = close_document(**view, venue_money(state));
  auto queued = on_master(state, [&](engine::Engine& engine) {
    return engine.feeds().close_queue_put(date, doc.dump(-1, ' ', false, OrderedJson::error_handler_t::replace)).has_value();
  });
  if (!queued || !*queued) return std::string("could not queue the close");
  return std::nullopt;
}


}  // namespace
}  // namespace feed_run

nlohmann::ordered_json CloseReport::to_json() const {
  using namespace feed_run;
  OrderedJson out = {{"pushed", OrderedJson::array()}, {"rejected", OrderedJson::array()}, {"retrying", OrderedJson::array()}};
  for (const auto& [date, warnings] : pushed) out["pushed"].push_back({{"date", date}, {"warnings", warnings}});
  for (const auto& [date, reason] : rejected) out["rejected"].push_back({{"date", date}, {"reason", reason}});
  for (const auto& [date, reason] : retrying) out["retrying"].push_back({{"date", date}, {"reason", reason}});
  return out;
}

CloseReport push_closes(AppState& state) {
  using namespace feed_run;
  std::lock_guard once(feed_mutex("closes"));
  CloseReport report;
  auto rows = on_master(state, [](engine::Engine& engine) -> std::optional<Json> {
    auto list = engine.feeds().close_queue_list();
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
      auto r = engine.feeds().close_queue_record_attempt(date, revision, kind, detail);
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
  using namespace feed_run;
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
  using namespace feed_run;
  if (!business_date) {
    auto today = on_master(state, [](engine::Engine& engine) -> std::optional<std::string> {
      auto date = engine.settings().current_business_date();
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

}  // namespace corvanto::app::backoffice
