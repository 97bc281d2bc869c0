#pragma once
// One row per setting: its key, written once here, the reader that gives the row its type, how it
// is written and the module it belongs to (the one switch of each module says so). A
// caller names the row (`read(db, row::costing_enabled)`), never the key, so that a key is read one
// way wherever it is read, and a caller expecting another type than the row's does not compile. A
// caller that keeps or compares the stored text whole asks for that (`stored(db, row)`).
//
// The plain values a page reads and writes are the rows of `kScalarRows`; each_setting_scalar, the
// settings read and the page's generated types all come from that one list.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "config/backup.hpp"
#include "config/bookings.hpp"
#include "config/customers.hpp"
#include "config/email.hpp"
#include "config/floor.hpp"
#include "config/kiosk.hpp"
#include "config/network.hpp"
#include "config/roles.hpp"
#include "config/routing.hpp"
#include "config/store.hpp"
#include "config/tax.hpp"
#include "config/text.hpp"
#include "config/venue.hpp"

namespace corvanto::config {

namespace detail {
template <class T>
struct page_form {
  using type = T;
};
template <class T>
struct page_form<std::optional<T>> {
  using type = T;
};
}  // namespace detail

// The type a page writes for a row read as T: the value itself where the reading may give none.
template <class T>
using page_form_t = typename detail::page_form<T>::type;

// How a key is written: the permission a write needs (or that it is refused), the permission of
// the settings tab that saves it, and whether a change is recorded with its texts in
// "config.updated". A key that a tab saves, and the few a first-run set-up writes besides
// (`unstaffed`), may be written by a pull or a script while nobody can sign in.
struct Writing {
  KeyGuard guard;
  std::string_view tab;  // empty: no settings tab saves it
  bool logged = false;
  bool unstaffed = false;

  constexpr Writing logging() const {
    Writing w = *this;
    w.logged = true;
    return w;
  }
  constexpr Writing on_tab(std::string_view permission) const {
    Writing w = *this;
    w.tab = permission;
    return w;
  }
  constexpr Writing before_staff() const {
    Writing w = *this;
    w.unstaffed = true;
    return w;
  }
  constexpr bool open_while_unstaffed() const { return !tab.empty() || unstaffed; }
};

namespace write {
// Saved by the settings tab that `permission` opens, and written with it.
constexpr Writing tab(std::string_view permission) { return {KeyGuard::needs(permission), permission}; }
// Written by whoever holds `permission`, from no tab of its own.
constexpr Writing needs(std::string_view permission) { return {KeyGuard::needs(permission), {}}; }
constexpr Writing needs_either(std::string_view permission, std::string_view alternative) {
  return {KeyGuard::needs_either(permission, alternative), {}};
}
// Never a config value: the roles editor writes it.
inline constexpr Writing roles_editor{KeyGuard::roles_editor(), {}};
// The settings tabs: the venue's (identity, hours, formats, VAT, modules, appearance, floor,
// orders, the module tabs), the hardware's (stations, displays, printers and documents, scanning,
// the scale), online orders', the cameras', the catalog's, fiscal's and the charges' (sales).
inline constexpr Writing venue = tab("venue.write");
inline constexpr Writing hardware = tab("hardware.write");
inline constexpr Writing intake = tab("intake.write");
inline constexpr Writing cameras = tab("cameras.write");
inline constexpr Writing catalog = tab("catalog.write");
inline constexpr Writing fiscal = tab("fiscal.write");
inline constexpr Writing sales = tab("sales.write");
}  // namespace write

// The module a key belongs to, by the id the modules table, the usage report and the page's list
// of modules name it (empty: the venue's own key, in no module), and whether the key is the one
// switch that turns that module on.
struct OfModule {
  std::string_view id;
  bool is_switch = false;
  constexpr OfModule its_switch() const { return {id, true}; }
};

namespace module_id {
inline constexpr OfModule cameras{"cameras"};
inline constexpr OfModule shelf_labels{"shelflabels"};
inline constexpr OfModule price_labels{"pricelabels"};
inline constexpr OfModule customers{"customers"};
inline constexpr OfModule loyalty{"loyalty"};
inline constexpr OfModule delivery{"delivery"};
inline constexpr OfModule devices{"devices"};
inline constexpr OfModule agent{"agent"};
inline constexpr OfModule b2b{"b2b"};
inline constexpr OfModule email{"email"};
inline constexpr OfModule floor{"floor"};
inline constexpr OfModule inventory{"inventory"};
inline constexpr OfModule purchasing{"purchasing"};
inline constexpr OfModule costing{"costing"};
inline constexpr OfModule kiosk{"kiosk"};
inline constexpr OfModule packaging{"packaging"};
inline constexpr OfModule languages{"languages"};
inline constexpr OfModule timeclock{"timeclock"};
inline constexpr OfModule preorders{"preorders"};
inline constexpr OfModule reservations{"reservations"};
inline constexpr OfModule scanning{"scanning"};
inline constexpr OfModule scale{"scale"};
inline constexpr OfModule stations{"stations"};
inline constexpr OfModule supply{"supply"};
}  // namespace module_id

template <class T, class Page = page_form_t<T>>
struct Row {
  using Type = T;
  using PageType = Page;
  std::string_view key;
  Read<T> (*reader)(SQLite::Database& db, std::string_view key);
  Writing write{};
  OfModule module{};
};

// A stored text's row: the key and how it is written, its text read as it stands. A document's
// row (`Document` below) names it and adds the document's typed reader and check.
using TextRow = Row<std::optional<std::string>>;

// A check's verdict on a text about to be written: the first reason its reader would not use it
// whole.
using Verdict = std::expected<void, std::string>;

// A document's row: its text row (the key and how it is written), the record a page reads it in
// (`V`), the engine's reader of its stored text, answering `R` (the record itself unless the
// reader keeps another form), and the check a new text must pass. Without a reader the record is
// read whole once the check passes.
template <class V, class R = V>
struct Document {
  using Type = V;
  using Reading = R;
  const TextRow* text;
  Read<std::optional<R>> (*reader)(SQLite::Database& db, std::string_view text) = nullptr;
  Verdict (*check)(std::string_view text) = nullptr;
  constexpr std::string_view key() const { return text->key; }
};

template <class T, class P>
Read<T> read(SQLite::Database& db, const Row<T, P>& row) {
  return row.reader(db, row.key);
}

// The row's stored text as it stands, for a caller that keeps or compares it whole.
template <class T, class P>
Read<std::optional<std::string>> stored(SQLite::Database& db, const Row<T, P>& row) {
  return value(db, row.key);
}

// A reader that reads its one key itself, named by the row all the same.
template <auto Reader>
auto keyless(SQLite::Database& db, std::string_view) -> decltype(Reader(db)) {
  return Reader(db);
}

// The stored text as it stands; nothing when the key has no row.
Read<std::optional<std::string>> as_stored(SQLite::Database& db, std::string_view key);
// A module's own switch, exact (`module_on`).
Read<bool> exact_switch(SQLite::Database& db, std::string_view key);
// A lenient switch (`switch_on`), off when absent.
Read<bool> trimmed_switch(SQLite::Database& db, std::string_view key);
// On unless stored as exactly "false"; absent is on.
Read<bool> on_unless_off(SQLite::Database& db, std::string_view key);
// The usage report's switch: absent or empty, on; a JSON boolean, its value; other JSON, on;
// text that is not JSON, off only when it is "false".
Read<bool> on_unless_false(SQLite::Database& db, std::string_view key);
bool on_unless_false(const std::optional<std::string>& stored);
// A whole number, blanks around it allowed (`parse_whole_trimmed`); nothing for any other text.
Read<std::optional<std::int64_t>> whole_or_none(SQLite::Database& db, std::string_view key);
// A plain finite number, blanks around it allowed; nothing for any other text.
Read<std::optional<double>> number_or_none(SQLite::Database& db, std::string_view key);
// The text trimmed, "" when none is stored.
Read<std::string> trimmed_or_empty(SQLite::Database& db, std::string_view key);
// The text trimmed, nothing when none is stored or it is blank.
Read<std::optional<std::string>> trimmed_or_none(SQLite::Database& db, std::string_view key);

// An approval threshold (`parse_threshold`).
Read<std::optional<std::int64_t>> approval_threshold(SQLite::Database& db, std::string_view key);

// The hour the business clock uses: the stored one (`parse_rollover_hour`), else the default.
Read<std::int64_t> rollover_hour(SQLite::Database& db, std::string_view key);

// The costing policy the deliveries are stamped with: "average" only as exactly that, else "last".
Read<std::string> costing_choice(SQLite::Database& db, std::string_view key);
// The money stamp's currency code and its digits.
Read<std::optional<std::string>> stamped_currency(SQLite::Database& db, std::string_view key);
Read<std::optional<std::int64_t>> stamped_currency_digits(SQLite::Database& db, std::string_view key);

namespace row {

// The venue.
inline constexpr Row<std::optional<std::string>> venue_name{"venue.name", keyless<stored_venue_name>, write::venue};
inline constexpr Row<std::optional<std::string>> venue_country{"venue.country", as_stored, write::venue};
inline constexpr Row<std::optional<std::string>> venue_currency{"venue.currency", stamped_currency, write::venue};
inline constexpr Row<std::optional<std::int64_t>> venue_currency_digits{"venue.currencyDigits",
                                                                       stamped_currency_digits, write::venue};
inline constexpr Row<std::int64_t> venue_vat_rate_bp{"venue.vatRateBp", keyless<headline_vat_bp>, write::venue};
inline constexpr Row<std::optional<std::string>> venue_timezone{"venue.timezone", as_stored, write::venue};
inline constexpr Row<std::optional<std::string>> tax_default_rate_id{"tax.defaultRateId", as_stored, write::venue};
inline constexpr Row<std::optional<std::string>> orders_item_sort{"orders.itemSort", as_stored, write::venue};
inline constexpr Row<std::optional<std::string>> appearance_skin{"appearance.skin", as_stored, write::venue.logging()};
inline constexpr Row<std::int64_t> business_date_rollover_hour{"businessDate.rolloverHour", rollover_hour, write::venue};
inline constexpr Row<std::optional<std::int64_t>> approvals_void_threshold{"approvals.voidThresholdMinor",
                                                                          approval_threshold, write::needs("venue.write").logging()};
inline constexpr Row<std::optional<std::int64_t>> approvals_discount_threshold{"approvals.discountThresholdMinor",
                                                                              approval_threshold, write::needs("venue.write").logging()};
inline constexpr Row<std::optional<std::int64_t>> approvals_comp_threshold{"approvals.compThresholdMinor",
                                                                          approval_threshold, write::needs("venue.write").logging()};

// Module switches.
inline constexpr Row<bool> timeclock_enabled{"timeclock.enabled", exact_switch, write::venue.logging(), module_id::timeclock.its_switch()};
inline constexpr Row<bool> stations_enabled{"stations.enabled", keyless<stations_on>, write::needs_either("hardware.write", "venue.write").on_tab("venue.write").logging(), module_id::stations.its_switch()};
inline constexpr Row<bool> scale_enabled{"scale.enabled", exact_switch, write::needs_either("hardware.write", "venue.write").on_tab("venue.write").logging(), module_id::scale.its_switch()};
inline constexpr Row<bool> kds_enabled{"kds.enabled", exact_switch, write::venue.logging(), module_id::stations};
inline constexpr Row<bool> inventory_enabled{"inventory.enabled", exact_switch, write::venue.logging(), module_id::inventory.its_switch()};
inline constexpr Row<bool> purchasing_enabled{"purchasing.enabled", exact_switch, write::venue.logging(), module_id::purchasing.its_switch()};
// "backoffice" where a back office approves purchases; only its connection writes it.
inline constexpr Row<std::optional<std::string>> purchasing_authority{"purchasing.authority", as_stored, write::needs("backoffice.write").on_tab("venue.write"), module_id::purchasing};
// The back office's scope that purchasing is shared under; written with the authority.
inline constexpr Row<std::optional<std::string>> purchasing_scope{"purchasing.scope", as_stored, write::needs("backoffice.write").on_tab("venue.write"), module_id::purchasing};
inline constexpr Row<bool> floor_enabled{"floor.enabled", keyless<config::floor_enabled>, write::venue.logging(), module_id::floor.its_switch()};
inline constexpr Row<bool> telemetry_enabled{"telemetry.enabled", on_unless_false, write::venue.logging()};
inline constexpr Row<bool> packaging_enabled{"packaging.enabled", exact_switch, write::venue.logging(), module_id::packaging.its_switch()};
inline constexpr Row<bool> loyalty_enabled{"loyalty.enabled", exact_switch, write::venue.logging(), module_id::loyalty.its_switch()};
inline constexpr Row<bool> intake_enabled{"intake.enabled", exact_switch, write::venue.logging(), module_id::delivery.its_switch()};
inline constexpr Row<bool> customers_enabled{"customers.enabled", exact_switch, write::venue.logging(), module_id::customers.its_switch()};
// The customer and loyalty pages' own values.
inline constexpr Row<bool> customers_require_on_order{"customers.requireOnOrder", exact_switch, write::venue, module_id::customers};
inline constexpr Row<bool> customers_scan_ids{"customers.scanIds", on_unless_off, write::venue, module_id::customers};
inline constexpr Row<std::optional<bool>> customers_second_name{"customers.secondName", customer_second_name, write::venue, module_id::customers};
inline constexpr Row<std::string> customers_default_kind{"customers.defaultKind", customer_default_kind, write::venue, module_id::customers};
inline constexpr Row<std::string> customers_id_check{"customers.idCheck", customer_id_check, write::venue, module_id::customers};
inline constexpr Row<std::string> customers_source{"customers.source", shared_source, write::venue, module_id::customers};
inline constexpr Row<std::string> loyalty_source{"loyalty.source", shared_source, write::venue, module_id::loyalty};
inline constexpr Row<bool> cameras_enabled{"cameras.enabled", exact_switch, write::venue.logging(), module_id::cameras.its_switch()};
// Whether the master keeps a login for the venue's restreamer: the login never leaves the master,
// so the other devices reach that restreamer through its relay. The back end writes it with the
// address, never from a page.
inline constexpr Row<bool> cameras_restreamer_login_kept{"cameras.restreamerLoginKept", exact_switch, write::cameras, module_id::cameras};
// The modules whose switch only the modules tab reads; the assistant's own command writes its one.
inline constexpr Row<bool> agent_enabled{"agent.enabled", exact_switch, write::needs("devices.write").logging(), module_id::agent.its_switch()};
inline constexpr Row<bool> b2b_enabled{"b2b.enabled", exact_switch, write::fiscal.logging(), module_id::b2b.its_switch()};
inline constexpr Row<bool> b2b_in_rail{"b2b.inRail", exact_switch, write::fiscal, module_id::b2b};
inline constexpr Row<bool> shelf_labels_enabled{"shelfLabels.enabled", exact_switch, write::venue.logging(), module_id::shelf_labels.its_switch()};
inline constexpr Row<bool> price_labels_enabled{"priceLabels.enabled", exact_switch, write::venue.logging(), module_id::price_labels.its_switch()};
// The stations tab's plain values and the signature line.
inline constexpr Row<std::optional<std::string>> appearance_signature{"appearance.signature", as_stored, write::venue.logging()};
inline constexpr Row<std::int64_t> stations_bump_grace_seconds{"stations.bumpGraceSeconds",
                                                              keyless<bump_grace_seconds>, write::hardware, module_id::stations};
inline constexpr Row<std::string> stations_intake_decision_point{"stations.intakeDecisionPoint",
                                                                keyless<intake_decision_point>, write::hardware, module_id::stations};
inline constexpr Row<std::optional<double>> intake_accept_window_minutes{"intake.acceptWindowMinutes", number_or_none, write::intake, module_id::delivery};
inline constexpr Row<std::optional<double>> intake_not_collected_after_minutes{"intake.notCollectedAfterMinutes",
                                                                              number_or_none, write::intake, module_id::delivery};
inline constexpr Row<bool> stations_accept_intake{"stations.acceptIntake", exact_switch, write::hardware, module_id::stations};
inline constexpr Row<bool> stations_item_timing{"stations.itemTiming", exact_switch, write::hardware, module_id::stations};
// Stock, costing, bookings and supply.
inline constexpr Row<bool> inventory_locations{"inventory.locations", exact_switch, write::venue, module_id::inventory};
inline constexpr Row<bool> inventory_recipes{"inventory.recipes", exact_switch, write::venue, module_id::inventory};
inline constexpr Row<bool> costing_enabled{"costing.enabled", exact_switch, write::venue.logging(), module_id::costing.its_switch()};
inline constexpr Row<std::string> costing_policy{"costing.policy", costing_choice, write::needs("costing.write"), module_id::costing};
inline constexpr Row<bool> reservations_enabled{"reservations.enabled", exact_switch, write::venue.logging(), module_id::reservations.its_switch()};
inline constexpr Row<bool> preorders_enabled{"preorders.enabled", exact_switch, write::venue.logging(), module_id::preorders.its_switch()};
inline constexpr Row<bool> supply_enabled{"supply.enabled", exact_switch, write::venue.logging(), module_id::supply.its_switch()};
inline constexpr Row<std::int64_t> reservations_default_duration_min{"reservations.defaultDurationMin",
                                                                    booking_duration_minutes, write::venue, module_id::reservations};
inline constexpr Row<std::int64_t> reservations_slot_min{"reservations.slotMin", booking_slot_minutes, write::venue, module_id::reservations};
inline constexpr Row<bool> reservations_deposits{"reservations.deposits", exact_switch, write::venue, module_id::reservations};
inline constexpr Row<bool> preorders_print_slip{"preorders.printSlip", on_unless_off, write::venue, module_id::preorders};
inline constexpr Row<std::string> supply_city{"supply.city", trimmed_or_empty, write::venue, module_id::supply};
// The till's order-taking and pay rules, and the time clock's threshold.
inline constexpr Row<std::optional<std::string>> orders_default_type{"orders.defaultType", as_stored, write::venue};
inline constexpr Row<std::optional<std::string>> orders_catalog_view{"orders.catalogView", as_stored, write::venue};
inline constexpr Row<std::optional<std::string>> orders_type_change_prices{"orders.typeChangePrices", as_stored, write::venue};
inline constexpr Row<bool> service_ask_customer_name{"service.askCustomerName", on_unless_off, write::venue.logging()};
inline constexpr Row<bool> orders_ask_guest_count{"orders.askGuestCount", on_unless_off, write::venue};
inline constexpr Row<bool> orders_order_note{"orders.orderNote", on_unless_off, write::venue};
inline constexpr Row<bool> orders_show_item_photos{"orders.showItemPhotos", on_unless_off, write::venue};
inline constexpr Row<bool> orders_show_allergen_chips{"orders.showAllergenChips", on_unless_off, write::venue};
inline constexpr Row<bool> orders_show_item_code{"orders.showItemCode", on_unless_off, write::venue};
inline constexpr Row<bool> orders_details_allergens{"orders.detailsAllergens", on_unless_off, write::venue};
inline constexpr Row<bool> orders_details_stock{"orders.detailsStock", on_unless_off, write::venue};
inline constexpr Row<bool> orders_details_product{"orders.detailsProduct", on_unless_off, write::venue};
inline constexpr Row<bool> coursing_enabled{"coursing.enabled", exact_switch, write::venue.logging()};
inline constexpr Row<bool> approvals_void_fired_always{"approvals.voidFiredAlways", keyless<void_fired_always>, write::needs("venue.write").logging()};
inline constexpr Row<std::int64_t> returns_window_days{"returns.windowDays", keyless<return_window_days>, write::venue};
inline constexpr Row<std::int64_t> timeclock_long_shift_hours{"timeclock.longShiftHours",
                                                             keyless<config::timeclock_long_shift_hours>, write::venue, module_id::timeclock};
// The scale and the scanner.
inline constexpr Row<std::optional<std::string>> scale_device{"scale.device", as_stored, write::hardware, module_id::scale};
inline constexpr Row<std::optional<std::string>> scale_device_serial{"scale.deviceSerial", as_stored, write::hardware, module_id::scale};
inline constexpr Row<bool> scan_enabled{"scan.enabled", exact_switch, write::needs_either("hardware.write", "venue.write").on_tab("venue.write").logging(), module_id::scanning.its_switch()};
inline constexpr Row<std::optional<std::string>> scan_handoff_host{"scan.handoffHost", as_stored, write::hardware, module_id::scanning};
inline constexpr Row<std::optional<std::string>> scan_transport{"scan.transport", as_stored, write::hardware, module_id::scanning};
inline constexpr Row<bool> scan_confirm_on_add{"scan.confirmOnAdd", exact_switch, write::hardware, module_id::scanning};
inline constexpr Row<std::optional<std::string>> scan_terminator{"scan.terminator", as_stored, write::hardware, module_id::scanning};
inline constexpr Row<std::optional<std::int64_t>> scan_idle_ms{"scan.idleMs", whole_or_none, write::hardware, module_id::scanning};
inline constexpr Row<std::optional<std::string>> scan_serial_port{"scan.serialPort", as_stored, write::hardware, module_id::scanning};
inline constexpr Row<std::optional<std::int64_t>> scan_serial_baud{"scan.serialBaud", whole_or_none, write::hardware, module_id::scanning};
inline constexpr Row<std::optional<std::string>> scan_label_layout{"scan.labelLayout", as_stored, write::hardware, module_id::scanning};
inline constexpr Row<std::optional<std::int64_t>> scan_label_weight_decimals{"scan.labelWeightDecimals",
                                                                            whole_or_none, write::hardware, module_id::scanning};
inline constexpr Row<bool> scan_label_price_wins{"scan.labelPriceWins", exact_switch, write::hardware, module_id::scanning};
// Mail.
inline constexpr Row<bool> email_enabled{"email.enabled", exact_switch, write::venue.logging(), module_id::email.its_switch()};
inline constexpr Row<std::string> email_close_to{"email.closeTo", keyless<config::email_close_to>, write::venue, module_id::email};
inline constexpr Row<std::string> email_attachment{"email.attachment", keyless<config::email_attachment>, write::venue, module_id::email};
// Table service, the kiosk switch and the kiosk's own plain values, as its rules read them.
inline constexpr Row<bool> floor_table_service{"floor.tableService", keyless<config::floor_table_service>, write::venue, module_id::floor};
inline constexpr Row<bool> kiosk_enabled{"kiosk.enabled", trimmed_switch, write::venue.logging(), module_id::kiosk.its_switch()};
inline constexpr Row<std::string> kiosk_payment{"kiosk.payment", kiosk_payment_choice, write::venue, module_id::kiosk};
inline constexpr Row<bool> kiosk_send_at_confirm{"kiosk.sendAtConfirm", trimmed_switch, write::venue, module_id::kiosk};
inline constexpr Row<std::int64_t> kiosk_max_open_unpaid{"kiosk.maxOpenUnpaid", kiosk_open_unpaid_limit, write::venue, module_id::kiosk};
inline constexpr Row<std::int64_t> kiosk_idle_seconds{"kiosk.idleSeconds", kiosk_idle_limit, write::venue, module_id::kiosk};
inline constexpr Row<bool> kiosk_collections_only{"kiosk.collectionsOnly", trimmed_switch, write::venue, module_id::kiosk};
inline constexpr Row<std::optional<std::string>> kiosk_idle_image{"kiosk.idleImage", trimmed_or_none, write::venue, module_id::kiosk};
inline constexpr Row<std::string> kiosk_tile_size{"kiosk.tileSize", kiosk_tile_choice, write::venue, module_id::kiosk};
inline constexpr Row<std::optional<std::string>> kiosk_first_language{"kiosk.firstLanguage", trimmed_or_none, write::venue, module_id::kiosk};
// The backups' encryption and the idle terminal's lock and cover.
inline constexpr Row<bool> backup_encrypted{"backup.encrypted", keyless<config::backup_encrypted>, write::needs("data.reset").before_staff()};
inline constexpr Row<std::string> security_idle_mode{"security.idleMode", keyless<idle_mode>, write::needs("venue.write").logging()};
inline constexpr Row<std::optional<double>> security_lock_after_minutes{"security.lockAfterMinutes",
                                                                       keyless<idle_lock_minutes>, write::needs("venue.write").logging()};
inline constexpr Row<bool> security_cover_before_roster{"security.coverBeforeRoster", exact_switch, write::needs("venue.write").logging()};
inline constexpr Row<std::optional<std::string>> security_cover_image{"security.coverImage", as_stored, write::needs("venue.write")};
// Whether the program checks for updates, and installs them, by itself.
inline constexpr Row<bool> updates_auto_check{"updates.autoCheck", on_unless_off, write::venue.logging()};
inline constexpr Row<bool> updates_auto_install{"updates.autoInstall", exact_switch, write::venue.logging()};
// Minutes between the master's catalog polls of its back office.
inline constexpr Row<std::optional<std::int64_t>> sync_catalog_poll_minutes{"sync.catalogPollMinutes",
                                                                           whole_or_none, write::needs("backoffice.write")};

// The documents and the texts their screens or readers keep whole.
inline constexpr TextRow agent_max_range_days_in_service{"agent.maxRangeDaysInService", as_stored, write::needs("devices.write"), module_id::agent};
inline constexpr TextRow agent_port{"agent.port", as_stored, write::needs("devices.write"), module_id::agent};
inline constexpr TextRow appearance_skin_document{"appearance.skinDocument", as_stored, write::venue};
inline constexpr TextRow approvals_manager_roles{"approvals.managerRoles", as_stored, write::needs("venue.write").logging()};
inline constexpr TextRow b2b_waybill_defaults{"b2b.waybillDefaults", as_stored, write::fiscal, module_id::b2b};
inline constexpr TextRow backup_custody{"backup.custody", as_stored, write::needs("data.reset").before_staff()};
inline constexpr TextRow backup_destination{"backup.destination", as_stored, write::needs("data.reset").before_staff().logging()};
inline constexpr TextRow brands{"brands", as_stored, write::venue};
inline constexpr TextRow cameras{"cameras", as_stored, write::venue, module_id::cameras};
inline constexpr TextRow cameras_host_device_id{"cameras.hostDeviceId", as_stored, write::cameras, module_id::cameras};
inline constexpr TextRow cameras_overlay{"cameras.overlay", as_stored, write::cameras, module_id::cameras};
inline constexpr TextRow cameras_prefer_live{"cameras.preferLive", as_stored, write::cameras, module_id::cameras};
inline constexpr TextRow cameras_providers{"cameras.providers", as_stored, write::cameras, module_id::cameras};
inline constexpr TextRow cameras_registry{"cameras.registry", as_stored, write::cameras, module_id::cameras};
inline constexpr TextRow cameras_restreamer_url{"cameras.restreamerUrl", as_stored, write::cameras, module_id::cameras};
inline constexpr TextRow cameras_view_roles{"cameras.viewRoles", as_stored, write::cameras, module_id::cameras};
inline constexpr TextRow cameras_wall{"cameras.wall", as_stored, write::cameras, module_id::cameras};
inline constexpr TextRow catalog_fields{"catalog.fields", as_stored, write::catalog};
inline constexpr TextRow catalog_item_noun{"catalog.itemNoun", as_stored, write::catalog};
inline constexpr TextRow catalog_languages{"catalog.languages", as_stored, write::catalog, module_id::languages};
inline constexpr TextRow catalog_local_preserved{"catalog.local.preserved", as_stored, write::catalog};
// The venue catalog under the name an earlier build stored it by: nothing writes it now (no row), but
// a copy left in a venue's settings must still reach a kiosk without its costs.
inline constexpr std::string_view catalog_local_earlier = "catalog.local";
inline constexpr TextRow catalog_measures{"catalog.measures", as_stored, write::catalog};
inline constexpr TextRow catalog_price_lists{"catalog.priceLists", as_stored, write::catalog};
inline constexpr TextRow channels{"channels", as_stored, write::venue};
inline constexpr TextRow charges{"charges", as_stored, write::sales};
inline constexpr TextRow coursing_names{"coursing.names", as_stored, write::venue};
inline constexpr TextRow customers_groups{"customers.groups", as_stored, write::venue, module_id::customers};
inline constexpr TextRow customers_id_shape{"customers.idShape", as_stored, write::venue, module_id::customers};
inline constexpr TextRow dayparts{"dayparts", as_stored, write::venue};
inline constexpr TextRow displays_camera_wall{"displays.cameraWall", as_stored, write::hardware};
inline constexpr TextRow displays_order_display{"displays.orderDisplay", as_stored, write::hardware};
inline constexpr TextRow displays_pickup_board{"displays.pickupBoard", as_stored, write::hardware};
inline constexpr TextRow documents_assign{"documents.assign", as_stored, write::hardware};
inline constexpr TextRow documents_bag_slip{"documents.bagSlip", as_stored, write::hardware};
inline constexpr TextRow documents_kitchen{"documents.kitchen", as_stored, write::hardware};
inline constexpr TextRow documents_profiles{"documents.profiles", as_stored, write::hardware};
inline constexpr TextRow documents_reports{"documents.reports", as_stored, write::hardware};
inline constexpr TextRow drawer{"drawer", as_stored, write::hardware};
inline constexpr TextRow email_documents{"email.documents", as_stored, write::venue, module_id::email};
inline constexpr TextRow email_sender{"email.sender", as_stored, write::venue, module_id::email};
inline constexpr TextRow email_templates{"email.templates", as_stored, write::venue, module_id::email};
inline constexpr TextRow email_transport{"email.transport", as_stored, write::venue, module_id::email};
inline constexpr TextRow fiscal_device{"fiscal.device", as_stored, write::fiscal};
inline constexpr TextRow fiscal_path{"fiscal.path", as_stored, write::fiscal};
inline constexpr TextRow floor_decor{"floorDecor", as_stored, write::venue, module_id::floor};
inline constexpr TextRow intake_accept_window_by_platform{"intake.acceptWindowByPlatform", as_stored, write::intake, module_id::delivery};
inline constexpr TextRow intake_adjustments_reviewed{"intake.adjustmentsReviewed", as_stored, write::intake, module_id::delivery};
inline constexpr TextRow intake_auto_accept{"intake.autoAccept", as_stored, write::intake, module_id::delivery};
inline constexpr TextRow intake_bridge{"intake.bridge", as_stored, write::intake, module_id::delivery};
inline constexpr TextRow intake_campaigns{"intake.campaigns", as_stored, write::intake, module_id::delivery};
inline constexpr TextRow intake_chimes{"intake.chimes", as_stored, write::intake, module_id::delivery};
inline constexpr TextRow intake_commission_terms{"intake.commissionTerms", as_stored, write::intake, module_id::delivery};
inline constexpr TextRow intake_last_published{"intake.lastPublished", as_stored, write::intake, module_id::delivery};
inline constexpr TextRow intake_listing_types{"intake.listingTypes", as_stored, write::intake, module_id::delivery};
inline constexpr TextRow intake_platform_hours{"intake.platformHours", as_stored, write::intake, module_id::delivery};
inline constexpr TextRow intake_platform_labels{"intake.platformLabels", as_stored, write::intake, module_id::delivery};
inline constexpr TextRow intake_price_list_bindings{"intake.priceListBindings", as_stored, write::intake, module_id::delivery};
inline constexpr TextRow intake_venue_map{"intake.venueMap", as_stored, write::intake, module_id::delivery};
inline constexpr TextRow inventory_fields{"inventory.fields", as_stored, write::venue, module_id::inventory};
inline constexpr TextRow inventory_location_list{"inventory.locationList", as_stored, write::venue, module_id::inventory};
inline constexpr TextRow kds_accept_intake{"kds.acceptIntake", as_stored, write::hardware, module_id::stations};
inline constexpr TextRow kds_age_thresholds{"kds.ageThresholds", as_stored, write::hardware, module_id::stations};
inline constexpr TextRow kds_bump_grace_seconds{"kds.bumpGraceSeconds", as_stored, write::hardware, module_id::stations};
inline constexpr TextRow kiosk_attract_text{"kiosk.attractText", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow kiosk_collections{"kiosk.collections", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow kiosk_display_scale{"kiosk.displayScale", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow kiosk_featured{"kiosk.featured", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow kiosk_hidden{"kiosk.hidden", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow kiosk_hours{"kiosk.hours", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow kiosk_idle_warning{"kiosk.idleWarning", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow kiosk_maintenance_code{"kiosk.maintenanceCode", as_stored, write::roles_editor.on_tab("venue.write"), module_id::kiosk};
inline constexpr TextRow kiosk_order_types{"kiosk.orderTypes", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow kiosk_screensaver{"kiosk.screensaver", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow kiosk_skin{"kiosk.skin", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow kiosk_skin_schedule{"kiosk.skinSchedule", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow kiosk_skin_served{"kiosk.skinServed", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow kiosk_skins{"kiosk.skins", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow kiosk_suggestions{"kiosk.suggestions", as_stored, write::venue, module_id::kiosk};
inline constexpr TextRow lan_advertise{"lan.advertise", as_stored, write::needs("devices.write").before_staff().logging(), module_id::devices};
inline constexpr TextRow lan_enabled{"lan.enabled", as_stored, write::needs("devices.write").before_staff().logging(), module_id::devices.its_switch()};
inline constexpr TextRow lan_min_client_version{"lan.minClientVersion", as_stored, write::needs("devices.write").before_staff(), module_id::devices};
inline constexpr TextRow lan_port{"lan.port", as_stored, write::needs("devices.write").before_staff().logging(), module_id::devices};
inline constexpr TextRow locale{"locale", as_stored, write::venue};
inline constexpr TextRow loyalty_claim_window_days{"loyalty.claimWindowDays", as_stored, write::venue, module_id::loyalty};
inline constexpr TextRow loyalty_consent_version{"loyalty.consentVersion", as_stored, write::venue, module_id::loyalty};
inline constexpr TextRow loyalty_offline_redeem_cap{"loyalty.offlineRedeemCap", as_stored, write::venue, module_id::loyalty};
inline constexpr TextRow loyalty_programs{"loyalty.programs", as_stored, write::venue, module_id::loyalty};
inline constexpr TextRow opening_hours{"openingHours", as_stored, write::venue};
inline constexpr TextRow orders_note_blocks{"orders.noteBlocks", as_stored, write::venue};
inline constexpr TextRow orders_reason_blocks{"orders.reasonBlocks", as_stored, write::venue};
inline constexpr TextRow payments_cash_rounding{"payments.cashRounding", as_stored, write::needs("venue.write").before_staff().logging()};
inline constexpr TextRow payments_change{"payments.change", as_stored, write::needs("sales.write").before_staff().logging()};
inline constexpr TextRow payments_choose{"payments.choose", as_stored, write::needs("sales.write").before_staff().logging()};
inline constexpr TextRow payments_methods{"payments.methods", as_stored, write::needs("sales.write").before_staff().logging()};
inline constexpr TextRow payments_terminals{"payments.terminals", as_stored, write::needs("sales.write").before_staff()};
inline constexpr TextRow payments_tips{"payments.tips", as_stored, write::needs("sales.write").before_staff().logging()};
inline constexpr TextRow permissions{"permissions", as_stored, write::roles_editor};
inline constexpr TextRow price_labels_sheet{"priceLabels.sheet", as_stored, write::needs("catalog.write"), module_id::price_labels};
inline constexpr TextRow price_labels_style{"priceLabels.style", as_stored, write::needs("catalog.write"), module_id::price_labels};
inline constexpr TextRow pricing_bindings{"pricing.bindings", as_stored, write::catalog};
inline constexpr TextRow printers{"printers", as_stored, write::hardware};
inline constexpr TextRow receipt{"receipt", as_stored, write::hardware};
inline constexpr TextRow reservations_bookable_kinds{"reservations.bookableKinds", as_stored, write::venue, module_id::reservations};
inline constexpr TextRow routing{"routing", as_stored, write::hardware, module_id::stations};
inline constexpr TextRow scan_recognizers{"scan.recognizers", as_stored, write::hardware, module_id::scanning};
inline constexpr TextRow scan_sources{"scan.sources", as_stored, write::hardware, module_id::scanning};
inline constexpr TextRow service_charge_percent{"service.chargePercent", as_stored, write::venue.logging()};
inline constexpr TextRow service_manual_order_types{"service.manualOrderTypes", as_stored, write::venue.logging()};
inline constexpr TextRow shelf_labels_connections{"shelfLabels.connections", as_stored, write::needs("catalog.write"), module_id::shelf_labels};
inline constexpr TextRow shelf_labels_designs{"shelfLabels.designs", as_stored, write::needs("catalog.write"), module_id::shelf_labels};
inline constexpr TextRow shelf_labels_style{"shelfLabels.style", as_stored, write::needs("catalog.write"), module_id::shelf_labels};
inline constexpr TextRow shelf_labels_style_owner{"shelfLabels.styleOwner", as_stored, write::needs("catalog.write"), module_id::shelf_labels};
inline constexpr TextRow stations{"stations", as_stored, write::hardware, module_id::stations};
inline constexpr TextRow stations_age_thresholds{"stations.ageThresholds", as_stored, write::hardware, module_id::stations};
inline constexpr TextRow tables{"tables", as_stored, write::venue, module_id::floor};
inline constexpr TextRow tax_rates{"tax.rates", as_stored, write::venue};
inline constexpr TextRow timeclock_pool_excluded_roles{"timeclock.poolExcludedRoles", as_stored, write::venue, module_id::timeclock};
inline constexpr TextRow updates_endpoint{"updates.endpoint", as_stored, write::venue};
inline constexpr TextRow venue_addresses{"venue.addresses", as_stored, write::venue};
inline constexpr TextRow venue_currency_changes{"venue.currencyChanges", as_stored, write::venue};
inline constexpr TextRow venue_legal_entity{"venue.legalEntity", as_stored, write::venue};
inline constexpr TextRow venue_local{"venue.local", as_stored, write::venue};
inline constexpr TextRow venue_local_preserved{"venue.local.preserved", as_stored, write::venue};
inline constexpr TextRow zones{"zones", as_stored, write::venue, module_id::floor};

}  // namespace row

// The plain values a page reads and writes, in the order the page's types list them.
inline constexpr auto kScalarRows = std::tuple{
    &row::venue_name, &row::venue_country, &row::venue_currency, &row::venue_currency_digits,
    &row::venue_vat_rate_bp, &row::venue_timezone, &row::tax_default_rate_id, &row::orders_item_sort,
    &row::appearance_skin, &row::business_date_rollover_hour, &row::approvals_void_threshold,
    &row::approvals_discount_threshold, &row::approvals_comp_threshold, &row::timeclock_enabled,
    &row::stations_enabled, &row::scale_enabled, &row::kds_enabled, &row::inventory_enabled,
    &row::purchasing_enabled, &row::purchasing_authority, &row::purchasing_scope, &row::floor_enabled,
    &row::telemetry_enabled, &row::packaging_enabled, &row::loyalty_enabled, &row::intake_enabled,
    &row::customers_enabled, &row::customers_require_on_order, &row::customers_scan_ids,
    &row::customers_second_name, &row::customers_default_kind, &row::customers_id_check,
    &row::customers_source, &row::loyalty_source, &row::cameras_enabled, &row::agent_enabled,
    &row::b2b_enabled, &row::b2b_in_rail, &row::shelf_labels_enabled, &row::price_labels_enabled,
    &row::appearance_signature, &row::stations_bump_grace_seconds, &row::stations_intake_decision_point,
    &row::intake_accept_window_minutes, &row::intake_not_collected_after_minutes, &row::stations_accept_intake,
    &row::stations_item_timing, &row::inventory_locations, &row::inventory_recipes, &row::costing_enabled,
    &row::costing_policy, &row::reservations_enabled, &row::preorders_enabled, &row::supply_enabled,
    &row::reservations_default_duration_min, &row::reservations_slot_min, &row::reservations_deposits,
    &row::preorders_print_slip, &row::supply_city, &row::orders_default_type, &row::orders_catalog_view,
    &row::orders_type_change_prices, &row::service_ask_customer_name, &row::orders_ask_guest_count,
    &row::orders_order_note, &row::orders_show_item_photos, &row::orders_show_allergen_chips,
    &row::orders_show_item_code, &row::orders_details_allergens, &row::orders_details_stock,
    &row::orders_details_product, &row::coursing_enabled, &row::approvals_void_fired_always,
    &row::returns_window_days, &row::timeclock_long_shift_hours, &row::scale_device,
    &row::scale_device_serial, &row::scan_enabled, &row::scan_handoff_host, &row::scan_transport,
    &row::scan_confirm_on_add, &row::scan_terminator, &row::scan_idle_ms, &row::scan_serial_port,
    &row::scan_serial_baud, &row::scan_label_layout, &row::scan_label_weight_decimals,
    &row::scan_label_price_wins, &row::email_enabled, &row::email_close_to, &row::email_attachment,
    &row::floor_table_service, &row::kiosk_enabled, &row::kiosk_payment, &row::kiosk_send_at_confirm,
    &row::kiosk_max_open_unpaid, &row::kiosk_idle_seconds, &row::kiosk_collections_only,
    &row::kiosk_idle_image, &row::kiosk_tile_size, &row::kiosk_first_language, &row::backup_encrypted,
    &row::security_idle_mode, &row::security_lock_after_minutes, &row::security_cover_before_roster,
    &row::security_cover_image, &row::updates_auto_check, &row::updates_auto_install,
    &row::sync_catalog_poll_minutes, &row::cameras_restreamer_login_kept};

// Every other key the program reads or writes: the documents (read by their own readers,
// documents.hpp) and the texts their screens or readers keep whole.
extern const std::span<const TextRow* const> kTextRows;
// The settings only the page reads (rows_page.cpp).
extern const std::span<const TextRow* const> kPageRows;

// The module `key` is in, from its row or its family's; in none for a key with neither.
OfModule module_of(std::string_view key);
// The key of the row that names itself module `id`'s switch; empty when none does.
std::string_view module_switch(std::string_view id);

// A family of keys, one per thing each names, all written alike.
struct Family {
  std::string_view prefix;
  bool (*names)(std::string_view rest);  // whether the key's rest after the prefix names one
  Writing write;
  OfModule module{};
};
// Any rest at all.
bool any_rest(std::string_view rest);
// One platform listing: the bridge venue (percent-encoded, dots kept), a dot and the platform.
bool listing_rest(std::string_view rest);

namespace row {
// Each role's permissions, written by the roles editor.
inline constexpr Family permissions_of_role{"permissions.", any_rest, write::roles_editor};
// The venue's own roles document, kept while a back office serves the roles: a member of that family.
inline constexpr std::string_view permissions_preserved = "permissions.preserved";
static_assert(permissions_preserved.starts_with(permissions_of_role.prefix));
// One platform listing's time zone and its stock sync.
inline constexpr Family intake_listing_timezone{"intake.listingTimezone.", listing_rest, write::intake, module_id::delivery};
inline constexpr Family intake_stock_sync{"intake.stockSync.", listing_rest, write::intake, module_id::delivery};
}  // namespace row

// The settings a training copy runs under, as stored texts: every service that reaches outside
// the till switched off.
inline constexpr std::pair<std::string_view, std::string_view> kTrainingSettings[] = {
    {row::lan_enabled.key, "false"},       {row::lan_advertise.key, "false"},    {row::agent_enabled.key, "false"},
    {row::intake_enabled.key, "false"},    {row::email_enabled.key, "false"},    {row::b2b_enabled.key, "false"},
    {row::fiscal_path.key, "\"none\""},    {row::payments_terminals.key, "[]"}, {row::kiosk_enabled.key, "false"},
    {row::telemetry_enabled.key, "false"}, {row::cameras_enabled.key, "false"},  {row::shelf_labels_enabled.key, "false"},
    {row::updates_auto_check.key, "false"},
};

// Hands `visit` each plain value's key, with the type a page writes as the template argument:
// text as it is, a switch as "true" or "false", a number in decimal.
template <class Visit>
void each_page_setting_scalar(Visit&& visit);  // rows_page.hpp
template <class Visit>
void each_setting_scalar(Visit&& visit) {
  std::apply([&](const auto*... rows) {
    (visit.template operator()<typename std::remove_cvref_t<decltype(*rows)>::PageType>(rows->key), ...);
  }, kScalarRows);
  // The plain values only the pages read.
  each_page_setting_scalar(visit);
}

// Whether `key` is one of the plain values.
bool is_setting_scalar(std::string_view key);

// The plain value under `key` as its row reads it, in JSON (null where the row reads none);
// nothing when `key` is no plain value.
Read<std::optional<nlohmann::json>> read_setting_scalar(SQLite::Database& db, std::string_view key);

}  // namespace corvanto::config
