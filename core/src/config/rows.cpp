/*
 * Implements the readers that the setting rows name, and the lookups that lead from a bare key
 * back to its row. The readers turn absent or unusable text into a default or into nothing, and
 * pass database errors up. Lookups by key search one sorted table, built on first use from the
 * scalar, text and page rows, and turn to the key families only when no row has that exact key.
 * Reading a plain value as JSON walks the scalar tuple instead, because the sorted table does not
 * keep the rows' readers or value types.
 */
#include "config/rows.hpp"

#include "config/rows_page.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/try.hpp"

namespace corvanto::config {

Read<std::optional<std::string>> as_stored(SQLite::Database& db, std::string_view key) { return value(db, key); }

Read<bool> exact_switch(SQLite::Database& db, std::string_view key) { return module_on(db, key); }

Read<bool> trimmed_switch(SQLite::Database& db, std::string_view key) { return switch_on(db, key, false); }

Read<bool> on_unless_off(SQLite::Database& db, std::string_view key) {
  const auto text = TRY(value(db, key));
  return !text || *text != "false";
}

// Unlike on_unless_off, this judges the parsed JSON value, not the exact text: ` false ` with
// blanks around it is off here and on there. The number `0` and the quoted `"false"` are JSON but
// not booleans, so they leave the switch on.
bool on_unless_false(const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return true;
  const auto parsed = nlohmann::json::parse(*stored, nullptr, false);
  if (parsed.is_discarded()) return *stored != "false";
  return parsed.is_boolean() ? parsed.get<bool>() : true;
}

Read<bool> on_unless_false(SQLite::Database& db, std::string_view key) {
  return on_unless_false(TRY(value(db, key)));
}

Read<std::optional<std::int64_t>> whole_or_none(SQLite::Database& db, std::string_view key) {
  const auto text = TRY(value(db, key));
  return text ? parse_whole_trimmed<std::int64_t>(*text) : std::nullopt;
}

Read<std::optional<double>> number_or_none(SQLite::Database& db, std::string_view key) {
  const auto text = TRY(value(db, key));
  if (!text) return std::optional<double>{};
  const auto number = trim(*text);
  double parsed = 0;
  const auto [end, fault] = std::from_chars(number.data(), number.data() + number.size(), parsed);
  // The whole trimmed text must be consumed, so "12.5kg" gives nothing even though 12.5 was
  // parsed. from_chars accepts "inf" and "nan", which the finite test removes; it takes no leading
  // plus sign, so "+5" gives nothing.
  if (fault == std::errc{} && end == number.data() + number.size() && std::isfinite(parsed)) return parsed;
  return std::optional<double>{};
}

Read<std::string> trimmed_or_empty(SQLite::Database& db, std::string_view key) {
  const auto text = TRY(value(db, key));
  return text ? std::string(trim(*text)) : std::string();
}

Read<std::optional<std::string>> trimmed_or_none(SQLite::Database& db, std::string_view key) {
  const auto text = TRY(value(db, key));
  if (!text || trim(*text).empty()) return std::optional<std::string>{};
  return std::string(trim(*text));
}

Read<std::optional<std::int64_t>> approval_threshold(SQLite::Database& db, std::string_view key) {
  const auto text = TRY(value(db, key));
  return text ? parse_threshold(*text) : std::nullopt;
}

Read<std::int64_t> rollover_hour(SQLite::Database& db, std::string_view key) {
  const auto text = TRY(value(db, key));
  // The default covers both an absent key and a text that parse_rollover_hour turns down.
  return text ? parse_rollover_hour(*text).value_or(kDefaultRolloverHour) : kDefaultRolloverHour;
}

Read<std::string> costing_choice(SQLite::Database& db, std::string_view key) {
  const auto text = TRY(value(db, key));
  return std::string(text && *text == "average" ? "average" : "last");
}

// The row's key goes unused: the code comes from `money_stamp`, as the digits below do, so the two
// rows cannot follow different reading rules.
Read<std::optional<std::string>> stamped_currency(SQLite::Database& db, std::string_view) {
  return TRY(money_stamp(db)).currency;
}

Read<std::optional<std::int64_t>> stamped_currency_digits(SQLite::Database& db, std::string_view) {
  const auto digits = TRY(money_stamp(db)).digits;
  return digits ? std::optional<std::int64_t>(*digits) : std::nullopt;
}

namespace {
// A text row declared in rows.hpp has to be listed here as well. Otherwise written_rows misses it,
// and writing_of and module_of find nothing for its key unless a family happens to cover it. The
// order is free, since written_rows sorts.
constexpr const TextRow* kTextRowList[] = {
    &row::agent_max_range_days_in_service,
    &row::agent_port,
    &row::appearance_skin_document,
    &row::approvals_manager_roles,
    &row::b2b_waybill_defaults,
    &row::backup_custody,
    &row::backup_destination,
    &row::brands,
    &row::cameras,
    &row::cameras_host_device_id,
    &row::cameras_overlay,
    &row::cameras_prefer_live,
    &row::cameras_providers,
    &row::cameras_registry,
    &row::cameras_restreamer_url,
    &row::cameras_view_roles,
    &row::cameras_wall,
    &row::catalog_fields,
    &row::catalog_item_noun,
    &row::catalog_languages,
    &row::catalog_local_preserved,
    &row::catalog_measures,
    &row::catalog_price_lists,
    &row::channels,
    &row::charges,
    &row::coursing_names,
    &row::customers_groups,
    &row::customers_id_shape,
    &row::dayparts,
    &row::displays_camera_wall,
    &row::displays_order_display,
    &row::displays_pickup_board,
    &row::documents_assign,
    &row::documents_bag_slip,
    &row::documents_kitchen,
    &row::documents_profiles,
    &row::documents_reports,
    &row::drawer,
    &row::email_documents,
    &row::email_sender,
    &row::email_templates,
    &row::email_transport,
    &row::fiscal_device,
    &row::fiscal_path,
    &row::floor_decor,
    &row::intake_accept_window_by_platform,
    &row::intake_adjustments_reviewed,
    &row::intake_auto_accept,
    &row::intake_bridge,
    &row::intake_campaigns,
    &row::intake_chimes,
    &row::intake_commission_terms,
    &row::intake_last_published,
    &row::intake_listing_types,
    &row::intake_platform_hours,
    &row::intake_platform_labels,
    &row::intake_price_list_bindings,
    &row::intake_venue_map,
    &row::inventory_fields,
    &row::inventory_location_list,
    &row::kds_accept_intake,
    &row::kds_age_thresholds,
    &row::kds_bump_grace_seconds,
    &row::kiosk_attract_text,
    &row::kiosk_collections,
    &row::kiosk_display_scale,
    &row::kiosk_featured,
    &row::kiosk_hidden,
    &row::kiosk_hours,
    &row::kiosk_idle_warning,
    &row::kiosk_maintenance_code,
    &row::kiosk_order_types,
    &row::kiosk_screensaver,
    &row::kiosk_skin,
    &row::kiosk_skin_schedule,
    &row::kiosk_skin_served,
    &row::kiosk_skins,
    &row::kiosk_suggestions,
    &row::lan_advertise,
    &row::lan_enabled,
    &row::lan_min_client_version,
    &row::lan_port,
    &row::locale,
    &row::loyalty_claim_window_days,
    &row::loyalty_consent_version,
    &row::loyalty_offline_redeem_cap,
    &row::loyalty_programs,
    &row::opening_hours,
    &row::orders_note_blocks,
    &row::orders_reason_blocks,
    &row::payments_cash_rounding,
    &row::payments_change,
    &row::payments_choose,
    &row::payments_methods,
    &row::payments_terminals,
    &row::payments_tips,
    &row::permissions,
    &row::price_labels_sheet,
    &row::price_labels_style,
    &row::pricing_bindings,
    &row::printers,
    &row::receipt,
    &row::reservations_bookable_kinds,
    &row::routing,
    &row::scan_recognizers,
    &row::scan_sources,
    &row::service_charge_percent,
    &row::service_manual_order_types,
    &row::shelf_labels_connections,
    &row::shelf_labels_designs,
    &row::shelf_labels_style,
    &row::shelf_labels_style_owner,
    &row::stations,
    &row::stations_age_thresholds,
    &row::tables,
    &row::tax_rates,
    &row::timeclock_pool_excluded_roles,
    &row::updates_endpoint,
    &row::venue_addresses,
    &row::venue_currency_changes,
    &row::venue_legal_entity,
    &row::venue_local,
    &row::venue_local_preserved,
    &row::zones,
};
}  // namespace

const std::span<const TextRow* const> kTextRows{kTextRowList};

bool any_rest(std::string_view) { return true; }

bool listing_rest(std::string_view rest) {
  const auto dot = rest.rfind('.');
  // The last dot is the separator because the part before it may hold dots itself: "a.b.web"
  // splits into "a.b" and "web". Both parts must be non-empty, so ".web" and "shop." are refused.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) return false;
  // Taking each character as unsigned char matters: isalnum is undefined for the negative values a
  // plain char can hold.
  return std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(dot) + 1, rest.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

namespace {

// What a row keeps once its value type is dropped, so that rows of different types fit in one
// table. `write` points into the row itself, which must therefore outlive the table; the rows in
// rows.hpp last as long as the program.
struct Written {
  std::string_view key;
  const Writing* write;
  OfModule module;
};

// Every row's key with how it is written, in byte order.
const std::vector<Written>& written_rows() {
  // Built once, on the first call, and unchanged afterwards, so the pointers written_row gives out
  // stay valid.
  static const std::vector<Written> rows = [] {
    std::vector<Written> all;
    // The scalar rows differ in type and cannot be looped over; the fold pushes them one by one.
    std::apply([&](const auto*... scalar) { (all.push_back({scalar->key, &scalar->write, scalar->module}), ...); }, kScalarRows);
    for (const auto* text : kTextRows) all.push_back({text->key, &text->write, text->module});
    for (const auto* text : kPageRows) all.push_back({text->key, &text->write, text->module});
    // The binary search in written_row depends on this order. Keys must be distinct across the
    // three lists, because the sort does not fix which of two equal keys comes first.
    std::sort(all.begin(), all.end(), [](const Written& a, const Written& b) { return a.key < b.key; });
    return all;
  }();
  return rows;
}

// A family takes part in lookups only when it is listed here.
constexpr const Family* kFamilies[] = {&row::permissions_of_role, &row::intake_listing_timezone,
                                       &row::intake_stock_sync};

template <class T>
nlohmann::json answer_of(const T& read) {
  // Presence is tested, not the value: an optional bool holding false becomes JSON `false`, and
  // only an empty one becomes null.
  if constexpr (requires { read.has_value(); *read; }) {
    return read ? nlohmann::json(*read) : nlohmann::json(nullptr);
  } else {
    return nlohmann::json(read);
  }
}

// The key's row, or null.
const Written* written_row(std::string_view key) {
  const auto& rows = written_rows();
  const auto found = std::lower_bound(rows.begin(), rows.end(), key,
                                      [](const Written& row, std::string_view k) { return row.key < k; });
  // lower_bound stops at the first key not less than the one sought, which may be a different key,
  // hence the equality test.
  return found != rows.end() && found->key == key ? &*found : nullptr;
}

// The family `key` is a member of, or null.
const Family* family_of(std::string_view key) {
  // For "intake.stockSync.shop.web" the prefix matches and listing_rest judges "shop.web"; with
  // "shop" alone as the rest, the key is in no family.
  for (const auto* family : kFamilies)
    if (key.starts_with(family->prefix) && family->names(key.substr(family->prefix.size()))) return family;
  return nullptr;
}

}  // namespace

// An exact row takes precedence over a family whose prefix also fits. Null means neither knows the
// key, so the result has to be tested before use.
const Writing* writing_of(std::string_view key) {
  if (const auto* row = written_row(key)) return row->write;
  if (const auto* family = family_of(key)) return &family->write;
  return nullptr;
}

OfModule module_of(std::string_view key) {
  if (const auto* row = written_row(key)) return row->module;
  if (const auto* family = family_of(key)) return family->module;
  // The empty id is also what a row outside any module gives, so this answer does not show whether
  // the key is known.
  return {};
}

// The table is sorted by key, not by module, so this is a linear walk. The id need not resemble
// the key: "delivery" gives "intake.enabled".
std::string_view module_switch(std::string_view id) {
  for (const Written& row : written_rows())
    if (row.module.is_switch && row.module.id == id) return row.key;
  return {};
}

bool is_setting_scalar(std::string_view key) {
  bool listed = false;
  // The visitor cannot stop the walk, so `listed ||` carries an earlier match through the
  // remaining keys. V goes unused, but each_setting_scalar passes a type to every call.
  each_setting_scalar([&]<class V>(std::string_view k) { listed = listed || k == key; });
  return listed;
}

Read<std::optional<nlohmann::json>> read_setting_scalar(SQLite::Database& db, std::string_view key) {
  // The starting answer, an empty optional, stands when no row matches. It differs from an
  // optional holding JSON null, which means the row was found but read no value.
  Read<std::optional<nlohmann::json>> answer = std::optional<nlohmann::json>{};
  const auto answer_row = [&](const auto& row) {
    if (row.key != key) return false;
    auto read_value = read(db, row);
    if (!read_value) answer = std::unexpected(std::move(read_value).error());
    else answer = answer_of(*read_value);
    return true;
  };
  // The `||` fold stops at the first row whose key matches, so at most one row is read from the
  // database. answer_row returns true after a failed read too, which leaves the error as the
  // answer.
  std::apply([&](const auto*... rows) { (answer_row(*rows) || ...); }, kScalarRows);
  return answer;
}

}  // namespace corvanto::config
