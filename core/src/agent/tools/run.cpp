#include "agent/tools/run.hpp"

#include <chrono>
#include <functional>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "agent/tools/gates.hpp"
#include "config/rows.hpp"
#include "config/store.hpp"
#include "config/tax.hpp"
#include "config/venue.hpp"
#include "permissions/authorize.hpp"
#include "queries/business_days.hpp"
#include "queries/day_summary.hpp"
#include "queries/event_log.hpp"
#include "queries/label_reads.hpp"
#include "queries/order_lists.hpp"
#include "queries/order_parts.hpp"
#include "queries/order_view.hpp"
#include "queries/platform_orders.hpp"
#include "queries/reports_items.hpp"
#include "queries/reports_sales.hpp"
#include "queries/reports_service.hpp"
#include "queries/reports_staff.hpp"
#include "queries/staff_list.hpp"
#include "records/json_text.hpp"
#include "util/time.hpp"

namespace corvanto::agent::tools {

namespace {

using Handler = std::function<Answer(SQLite::Database&, const Json&)>;

// Ends the handler with the sentence of a failed step.
#define AGENT_TRY(expression)                                         \
  __extension__({                                                     \
    auto agent_try_result_ = (expression);                            \
    if (!agent_try_result_) return std::unexpected(std::move(agent_try_result_).error()); \
    std::move(*agent_try_result_);                                    \
  })

template <class T>
std::expected<T, std::string> read(db::Result<T> result) {
  if (!result) return std::unexpected(db(result.error()));
  return std::move(*result);
}

template <class T>
Answer answer(Json scope, std::optional<Json> money, const T& rows) {
  auto json = AGENT_TRY(rows_of(rows));
  return envelope(std::move(scope), std::move(money), std::move(json));
}

// A range tool: range arguments and gate, the money of the range when it carries money, one read.
template <class Query>
Handler range_tool(std::string_view noun, bool money, Query query) {
  return [noun, money, query](SQLite::Database& conn, const Json& args) -> Answer {
    const auto [from, to] = AGENT_TRY(range_args(args, conn));
    std::optional<Json> stated;
    if (money) stated = AGENT_TRY(money_for(conn, from, to));
    const auto rows = AGENT_TRY(read(query(conn, from, to)));
    return answer(range_scope(from, to, rows.size(), noun), std::move(stated), rows);
  };
}

template <class Query>
Handler date_tool(std::string_view noun, bool money, Query query) {
  return [noun, money, query](SQLite::Database& conn, const Json& args) -> Answer {
    const auto date = AGENT_TRY(date_arg(args, conn));
    std::optional<Json> stated;
    if (money) stated = AGENT_TRY(money_for(conn, date, date));
    const auto rows = AGENT_TRY(read(query(conn, date)));
    return answer(date_scope(date, rows.size(), noun), std::move(stated), rows);
  };
}

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

bool open_only(const Json& args) {
  if (!args.is_object()) return false;
  const auto found = args.find("openOnly");
  return found != args.end() && found->is_boolean() && found->get<bool>();
}

std::expected<std::optional<std::string>, std::string> optional_date(const Json& args, std::string_view key) {
  const auto given = opt_str(args, key);
  if (!given) return std::optional<std::string>{};
  auto date = business_date(*given, key);
  if (!date) return std::unexpected(std::move(date).error());
  return std::optional<std::string>(std::move(*date));
}

// A setting the tools carry: a failed read counts as absent, with no error.
template <class T>
std::optional<T> quietly(db::Result<std::optional<T>> read) {
  if (!read) return std::nullopt;
  return std::move(*read);
}


// The headline VAT rate as the engine applies it, so the model estimates with the rate the screens
// use; null when the venue never entered one.
Json vat_rate_or_null(SQLite::Database& conn) {
  const auto rate = quietly(config::entered_headline_vat_bp(conn));
  return rate ? Json(*rate) : Json(nullptr);
}

Json setting_document(SQLite::Database& conn, const config::Row<std::optional<std::string>>& row) {
  const auto text = quietly(config::read(conn, row));
  if (!text) return nullptr;
  auto parsed = records::parse(*text);
  return parsed ? *parsed : Json(nullptr);
}

Json digits_or_null(const config::MoneyStamp& stamp) {
  return stamp.digits ? Json(static_cast<int>(*stamp.digits)) : Json(nullptr);
}

std::string calendar_date_utc() {
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(util::system_now())};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                     static_cast<unsigned>(day.day()));
}

Answer venue_facts(SQLite::Database& conn, const Json&) {
  const auto today = AGENT_TRY(read(queries::business_date_of(conn, util::system_now())));
  const auto stamp = AGENT_TRY(read(config::money_stamp(conn)));
  Json facts{{"businessDateToday", today},
             {"calendarDateToday", calendar_date_utc()},
             {"currency", text_or_null(stamp.currency)},
             {"minorUnitDigits", digits_or_null(stamp)},
             {"says",
              "businessDateToday is the day this venue is trading under. A service that runs past midnight keeps "
              "the date it opened on, so it is not always the calendar date."},
             {"timeZone", text_or_null(quietly(config::venue_timezone(conn)))},
             {"venueName", text_or_null(quietly(config::stored_venue_name(conn)))}};
  return envelope(Json{{"says", "This venue, as it stands right now."}}, std::nullopt, std::move(facts));
}

Answer terms_and_campaigns(SQLite::Database& conn, const Json&) {
  const auto stamp = AGENT_TRY(read(config::money_stamp(conn)));
  Json money{{"currency", text_or_null(stamp.currency)},
             {"minorUnitDigits", digits_or_null(stamp)},
             {"says", "perOrderMinor is a whole number of minor units in this currency."}};
  Json rows{{"commissionTerms", setting_document(conn, config::row::intake_commission_terms)},
            {"declaredCampaigns", setting_document(conn, config::row::intake_campaigns)},
            {"venueVatRateBp", vat_rate_or_null(conn)}};
  return envelope(Json{{"says",
                        "The commission terms and campaigns this venue entered itself, as they stand now. Absent or "
                        "null means none entered."}},
                  std::move(money), std::move(rows));
}

Answer day_summary(SQLite::Database& conn, const Json& args) {
  const auto date = AGENT_TRY(date_arg(args, conn));
  auto money = AGENT_TRY(money_for(conn, date, date));
  const auto view = AGENT_TRY(read(queries::day_summary(conn, date)));
  return answer(Json{{"businessDate", date}, {"says", fmt::format("The whole of business date {}.", date)}},
                std::move(money), view);
}

Answer orders_list(SQLite::Database& conn, const Json& args) {
  const auto date = AGENT_TRY(date_arg(args, conn));
  const bool open = open_only(args);
  auto money = AGENT_TRY(money_for(conn, date, date));
  const auto rows = AGENT_TRY(read(queries::order_list(conn, date, open)));
  Json scope{{"businessDate", date},
             {"openOnly", open},
             {"rowCount", rows.size()},
             {"says", fmt::format("{} {} on business date {}.", rows.size(),
                                  open ? "orders still open" : "orders, open and closed", date)}};
  return answer(std::move(scope), std::move(money), rows);
}

Answer orders_search(SQLite::Database& conn, const Json& args) {
  const auto from = AGENT_TRY(optional_date(args, "from"));
  const auto to = AGENT_TRY(optional_date(args, "to"));
  if (auto refused = open_range_gate(conn, from, to)) return std::unexpected(std::move(*refused));
  const bool open = open_only(args);
  const auto query = opt_str(args, "query");
  const auto customer = opt_str(args, "customerId");
  const auto limit = opt_limit(args, 100, 500);
  std::optional<Json> money;
  if (from && to) money = AGENT_TRY(money_for(conn, *from, *to));
  const auto found = AGENT_TRY(read(queries::order_search(conn, from, to, open, query, customer, limit)));
  Json scope{{"customerId", text_or_null(customer)},
             {"from", text_or_null(from)},
             {"limit", limit},
             {"openOnly", open},
             {"query", text_or_null(query)},
             {"rowCount", found.rows.size()},
             {"says", search_scope_sentence(from, to, open, query, customer, found.rows.size(), found.truncated)},
             {"to", text_or_null(to)},
             {"truncated", found.truncated}};
  return answer(std::move(scope), std::move(money), found.rows);
}

Answer order_get(SQLite::Database& conn, const Json& args) {
  const auto id = AGENT_TRY(req_str(args));
  const auto order = AGENT_TRY(read(queries::get_order(conn, id)));
  if (!order) return std::unexpected(fmt::format("There is no order with the id {}.", id));
  auto money = AGENT_TRY(money_for(conn, order->business_date, order->business_date));
  Json scope{{"businessDate", order->business_date},
             {"orderId", order->id},
             {"says", fmt::format("One order, opened on business date {}.", order->business_date)}};
  return answer(std::move(scope), std::move(money), *order);
}

Answer order_events(SQLite::Database& conn, const Json& args) {
  const auto id = AGENT_TRY(req_str(args));
  const auto rows = AGENT_TRY(read(queries::order_events(conn, id)));
  Json scope{{"orderId", id},
             {"rowCount", rows.size()},
             {"says", fmt::format("{} events on order {}, oldest first.", rows.size(), id)}};
  return answer(std::move(scope), std::nullopt, rows);
}

Answer event_log(SQLite::Database& conn, const Json& args) {
  const auto from = AGENT_TRY(optional_date(args, "from"));
  const auto to = AGENT_TRY(optional_date(args, "to"));
  std::vector<std::string> types;
  if (args.is_object())
    if (const auto given = args.find("types"); given != args.end() && given->is_array())
      for (const auto& element : *given)
        if (element.is_string()) types.push_back(element.get<std::string>());
  const auto actor = opt_str(args, "actorStaffId");
  const auto query = opt_str(args, "query");
  const auto limit = opt_limit(args, 200, 1000);
  if (auto refused = open_range_gate(conn, from, to)) return std::unexpected(std::move(*refused));
  static const std::vector<std::string> withheld = {"timeclock.", "loyalty."};
  const auto found =
      AGENT_TRY(read(queries::event_log_withholding(conn, from, to, types, actor, query, limit, withheld)));
  std::string range = " over the whole log";
  if (from && to)
    range = fmt::format(" between {} and {}", *from, *to);
  else if (from)
    range = fmt::format(" from {} on", *from);
  else if (to)
    range = fmt::format(" up to {}", *to);
  const std::string kinds = types.empty() ? "" : fmt::format(", of types {}", fmt::join(types, ", "));
  Json scope{{"actorStaffId", text_or_null(actor)},
             {"from", text_or_null(from)},
             {"limit", limit},
             {"query", text_or_null(query)},
             {"rowCount", found.rows.size()},
             {"says", fmt::format("{} events{}{}. {}", found.rows.size(), range, kinds,
                                  found.truncated ? "The limit cut this short \u2014 these are not all of them."
                                                  : "That is all of them.")},
             {"to", text_or_null(to)},
             {"truncated", found.truncated},
             {"types", types}};
  return answer(std::move(scope), std::nullopt, found.rows);
}

Answer staff_list(SQLite::Database& conn, const Json&) {
  const auto rows = AGENT_TRY(read(queries::staff_list(conn)));
  const auto active = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.active; });
  Json scope{{"rowCount", rows.size()},
             {"says", fmt::format("{} people on the roster, {} of them active.", rows.size(), active)}};
  return answer(std::move(scope), std::nullopt, rows);
}

Answer catalog(SQLite::Database& conn, const Json& args) {
  const auto brand = opt_str(args, "brand");
  if (!brand) {
    const auto brands = AGENT_TRY(read(queries::catalog_brands(conn)));
    Json rows = Json::array();
    for (const auto& [id, bytes] : brands) rows.push_back(Json{{"brand", id}, {"bytes", bytes}});
    Json scope{{"rowCount", brands.size()},
               {"says", fmt::format("{} brands have a catalog here. Ask again with one of these brand ids for its "
                                    "items.",
                                    brands.size())}};
    return envelope(std::move(scope), std::nullopt, std::move(rows));
  }
  const auto text = AGENT_TRY(read(queries::menu_payload(conn, *brand)));
  if (!text) return std::unexpected(fmt::format("No catalog is cached for the brand {}.", quote_text(*brand)));
  auto document = records::parse(*text);
  if (!document)
    return std::unexpected(
        fmt::format("this venue's catalog for {} could not be read: {}", quote_text(*brand), document.error().text()));
  Json scope{{"brand", *brand},
             {"says", fmt::format("The whole catalog document for brand {}. Prices in it are minor units, like every "
                                  "other figure here.",
                                  *brand)}};
  return envelope(std::move(scope), std::nullopt, std::move(*document));
}

const std::map<std::string, Handler, std::less<>>& handlers() {
  static const std::map<std::string, Handler, std::less<>> all = {
      {"venue_facts", venue_facts},
      {"report_days", range_tool("business dates that traded", true, queries::report_range_days)},
      {"report_items", range_tool("item rows", true, queries::report_item_sales)},
      {"platform_hours",
       range_tool("platform \u00d7 listing \u00d7 date \u00d7 hour rows with offers", true,
                  queries::report_platform_slots)},
      {"platform_endings", range_tool("platform ending rows", false, queries::report_platform_endings)},
      {"platform_items", range_tool("platform item rows", true, queries::report_platform_items)},
      {"platform_terms_and_campaigns", terms_and_campaigns},
      {"report_staff", range_tool("people who sold", true, queries::report_staff_sales)},
      {"report_hours", date_tool("hours that traded", true, queries::report_hourly)},
      {"report_payments", range_tool("payment methods used", true, queries::report_payment_mix)},
      {"report_service_times", range_tool("stations", false, queries::report_service_times)},
      {"report_table_turns", range_tool("tables", false, queries::report_table_turns)},
      {"report_occupancy", date_tool("hours with anyone in", false, queries::report_occupancy)},
      {"day_summary", day_summary},
      {"orders_list", orders_list},
      {"orders_search", orders_search},
      {"order_get", order_get},
      {"order_events", order_events},
      {"event_log", event_log},
      {"staff_list", staff_list},
      {"catalog", catalog},
  };
  return all;
}

#undef AGENT_TRY

}  // namespace

Answer run(SQLite::Database& conn, const std::string& name, const Json& args) {
  const auto& all = handlers();
  const auto found = all.find(name);
  if (found == all.end()) return std::unexpected(fmt::format("There is no tool called {}.", name));
  return found->second(conn, args);
}

Answer call(SQLite::Database& conn, std::string_view staff_id, const std::string& name, const Json& args) {
  const auto& catalogue = table();
  const auto tool = std::find_if(catalogue.begin(), catalogue.end(), [&](const Tool& t) { return t.name == name; });
  if (tool == catalogue.end()) return std::unexpected(fmt::format("There is no tool called {}.", name));
  // A deactivated person's assistant answers nothing, not even what needs no permission.
  auto active = permissions::is_active(conn, staff_id);
  if (!active) return std::unexpected(db(active.error()));
  if (!*active) return std::unexpected(std::string(kNoLongerActive));
  if (tool->permission) {
    auto held = permissions::of_staff(conn, staff_id);
    if (!held) return std::unexpected(db(held.error()));
    if (!held->contains(*tool->permission))
      return std::unexpected(fmt::format(
          "The person this assistant acts as may not {}, so {} is not available to it. A venue manager can change "
          "that in Settings, People.",
          tool->permission->id(), name));
  }
  return run(conn, name, args);
}

}  // namespace corvanto::agent::tools
