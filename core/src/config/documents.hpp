#pragma once
// The settings this area reads as JSON documents through the codec, each under its key with the
// record its text is read into. The front end's settings types are written from this list.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/document_templates.hpp"
#include "config/email.hpp"
#include "config/kiosk.hpp"
#include "config/loyalty.hpp"
#include "config/appearance.hpp"
#include "config/b2b.hpp"
#include "config/backup.hpp"
#include "config/customers.hpp"
#include "config/floor.hpp"
#include "config/intake.hpp"
#include "config/money.hpp"
#include "config/pricing.hpp"
#include "config/printers.hpp"
#include "config/routing.hpp"
#include "config/rows.hpp"
#include "config/rows_page.hpp"
#include "config/tax.hpp"
#include "config/venue.hpp"
#include "config/venue_documents.hpp"
#include "records/codec.hpp"
#include "util/try.hpp"

namespace corvanto::config {

struct PriceListsDoc {
  std::vector<PriceList> lists;
  // The stamp of the settings screen's last save, which tills compare to notice a new document.
  std::optional<std::string> version;
};
constexpr auto describe(records::Tag<PriceListsDoc>) {
  using namespace records;
  return record<PriceListsDoc>("PriceListsDoc", skip_unknown,
                               field("lists", &PriceListsDoc::lists).defaulted(),
                               field("version", &PriceListsDoc::version).omit_none());
}

struct PricingBindingsDoc {
  std::vector<PricingRule> rules;
};
constexpr auto describe(records::Tag<PricingBindingsDoc>) {
  using namespace records;
  return record<PricingBindingsDoc>("PricingBindingsDoc", skip_unknown,
                                    field("rules", &PricingBindingsDoc::rules).defaulted());
}

// A daypart as stored, its times still text.
struct StoredDaypart {
  std::string id, start, end;
};
constexpr auto describe(records::Tag<StoredDaypart>) {
  using namespace records;
  return record<StoredDaypart>("Daypart", skip_unknown, field("id", &StoredDaypart::id),
                               field("start", &StoredDaypart::start),
                               field("end", &StoredDaypart::end));
}

// The part of "venue.legalEntity" the engine's VAT reading takes; the documents read more below.
struct Legal {
  std::optional<bool> vat_payer;
};
constexpr auto describe(records::Tag<Legal>) {
  using namespace records;
  return record<Legal>("Legal", skip_unknown, field("vatPayer", &Legal::vat_payer));
}

// A bank account of the legal entity, as a bill's payment block prints it.
struct PayeeAccountDoc {
  std::string id;
  std::string account;
  std::optional<std::string> label, bank_name, currency, extra;
};
constexpr auto describe(records::Tag<PayeeAccountDoc>) {
  using namespace records;
  using T = PayeeAccountDoc;
  return record<T>("PayeeAccountDoc", skip_unknown, field("id", &T::id),
                   field("account", &T::account).defaulted(), field("label", &T::label),
                   field("bankName", &T::bank_name), field("currency", &T::currency),
                   field("extra", &T::extra));
}

// The legal entity's name and address in another language, as a printed document's lines give them.
struct LegalTranslationDoc {
  std::optional<std::string> name, address;
};
constexpr auto describe(records::Tag<LegalTranslationDoc>) {
  using namespace records;
  return record<LegalTranslationDoc>("LegalTranslationDoc", skip_unknown, field("name", &LegalTranslationDoc::name),
                                     field("address", &LegalTranslationDoc::address));
}

// "venue.legalEntity" as documents print it: whether the venue pays VAT (as the engine charges
// it), its name, company id, address and phone, and the accounts a bill names. Read by its own lenient reader,
// so that a member of the wrong form costs only that member, never the VAT reading.
struct LegalEntityDoc {
  std::optional<bool> vat_payer;
  std::optional<std::string> name, company_id, address, phone;
  std::vector<PayeeAccountDoc> payment_accounts;
  // By language, for the printers' test page and the slips' venue lines.
  std::map<std::string, LegalTranslationDoc> translations;
};
constexpr auto describe(records::Tag<LegalEntityDoc>) {
  using namespace records;
  using T = LegalEntityDoc;
  return record<T>("LegalEntityDoc", skip_unknown, field("vatPayer", &T::vat_payer),
                   field("name", &T::name), field("companyId", &T::company_id),
                   field("address", &T::address), field("phone", &T::phone),
                   field("paymentAccounts", &T::payment_accounts).defaulted(),
                   field("translations", &T::translations).defaulted());
}

struct CustomerGroup {
  std::string id;
};
constexpr auto describe(records::Tag<CustomerGroup>) {
  using namespace records;
  return record<CustomerGroup>("CustomerGroup", skip_unknown,
                               field("id", &CustomerGroup::id).defaulted());
}

struct CustomerGroupsDoc {
  std::vector<CustomerGroup> groups;
};
constexpr auto describe(records::Tag<CustomerGroupsDoc>) {
  using namespace records;
  return record<CustomerGroupsDoc>("CustomerGroupsDoc", skip_unknown,
                                   field("groups", &CustomerGroupsDoc::groups).defaulted());
}

// The "loyalty.programs" document as the programmes in it read: an element that does not read
// as a programme is skipped (with a fault) rather than dropping the document.
struct LoyaltyProgramsDoc {
  std::vector<LoyaltyProgram> programs;
};
constexpr auto describe(records::Tag<LoyaltyProgramsDoc>) {
  using namespace records;
  return record<LoyaltyProgramsDoc>("LoyaltyProgramsDoc", skip_unknown,
                                    field("programs", &LoyaltyProgramsDoc::programs).defaulted());
}

// A kiosk's opening hours as stored, the times still "HH:MM" (the kiosk reader turns them into
// minutes).
struct StoredKioskHours {
  std::int64_t day = 0;
  std::string open, close;
};
constexpr auto describe(records::Tag<StoredKioskHours>) {
  using namespace records;
  return record<StoredKioskHours>("StoredKioskHours", skip_unknown,
                                  field("day", &StoredKioskHours::day),
                                  field("open", &StoredKioskHours::open),
                                  field("close", &StoredKioskHours::close));
}

// The fiscal device's settings as the page stores them. Its operator password is never part of
// them: the back end keeps that as a secret, and a copy an earlier build stored is left out of
// every answer, as is any setting that is not a text.
struct FiscalDeviceDoc {
  std::string driver_id;
  std::string owner_device_id = "master";
  std::map<std::string, std::string> settings;
};
constexpr auto describe(records::Tag<FiscalDeviceDoc>) {
  using namespace records;
  return record<FiscalDeviceDoc>("FiscalDeviceDoc", skip_unknown,
                                 field("driverId", &FiscalDeviceDoc::driver_id),
                                 field("ownerDeviceId", &FiscalDeviceDoc::owner_device_id),
                                 field("settings", &FiscalDeviceDoc::settings));
}

// A card terminal of "payments.terminals", as the payments tab stores it: the driver "manual"
// and the master's own when unset; its settings texts by name.
struct PaymentTerminalDoc {
  std::string id;
  std::string label;
  std::string driver = "manual";
  std::string owner_device_id = "master";
  std::map<std::string, std::string> settings;
};
constexpr auto describe(records::Tag<PaymentTerminalDoc>) {
  using namespace records;
  using T = PaymentTerminalDoc;
  return record<T>("PaymentTerminalDoc", skip_unknown, field("id", &T::id), field("label", &T::label).defaulted(),
                   field("driver", &T::driver).defaulted(),
                   field("ownerDeviceId", &T::owner_device_id).defaulted(),
                   field("settings", &T::settings).defaulted());
}

// "catalog.fields" and "catalog.itemNoun": by brand, the item fields the catalog editor shows and
// its word for an item.
using CatalogFieldsDoc = std::map<std::string, std::vector<std::string>>;
using CatalogItemNounsDoc = std::map<std::string, std::string>;
// ---- The printers, the drawer, brands and channels, the kitchen's and the displays' documents.
// None but the printers is read by the engine otherwise: each has a lenient reader below
// (documents.cpp) that keeps what the screens store and drops only what cannot be read.

// "drawer": the printer the cash drawer hangs on and the moments it opens at.
struct DrawerDoc {
  std::string printer_id;
  std::vector<std::string> kick_on{"cash_tender"};
};
constexpr auto describe(records::Tag<DrawerDoc>) {
  using namespace records;
  return record<DrawerDoc>("DrawerDoc", skip_unknown, field("printerId", &DrawerDoc::printer_id),
                           field("kickOn", &DrawerDoc::kick_on).defaulted());
}

// One of "brands": its catalog's key and the name the screens show, or its names by language
// (as the back office stores them), and the colour the till marks it with.
struct BrandDoc {
  std::string slug;
  std::optional<std::string> name;
  std::optional<std::map<std::string, std::string>> names;
  std::optional<std::string> color;
};
constexpr auto describe(records::Tag<BrandDoc>) {
  using namespace records;
  return record<BrandDoc>("BrandDoc", skip_unknown, field("slug", &BrandDoc::slug),
                          field("name", &BrandDoc::name), field("names", &BrandDoc::names).omit_none(),
                          field("color", &BrandDoc::color).omit_none());
}

// "stations.ageThresholds" (and the older "kds.ageThresholds"): after how many minutes a card
// turns amber and red; a member that is not a positive number reads as its default.
struct AgeThresholdsDoc {
  double amber_min = 8;
  double red_min = 15;
};
constexpr auto describe(records::Tag<AgeThresholdsDoc>) {
  using namespace records;
  return record<AgeThresholdsDoc>("AgeThresholdsDoc", skip_unknown,
                                  field("amberMin", &AgeThresholdsDoc::amber_min).defaulted(),
                                  field("redMin", &AgeThresholdsDoc::red_min).defaulted());
}

// "intake.autoAccept": whether online orders are taken without a tap, with the preparation time
// the kitchen counts from (whole minutes above zero) and the listings it holds for.
struct IntakeAutoAcceptDoc {
  std::optional<bool> enabled;
  std::optional<std::int64_t> prep_time_minutes;
  std::optional<records::Json> listings;
};
constexpr auto describe(records::Tag<IntakeAutoAcceptDoc>) {
  using namespace records;
  using T = IntakeAutoAcceptDoc;
  return record<T>("IntakeAutoAcceptDoc", skip_unknown, field("enabled", &T::enabled),
                   field("prepTimeMinutes", &T::prep_time_minutes), field("listings", &T::listings));
}

// "intake.chimes": the sound each online-order event plays (a new order, a new shop order, an
// unanswered order, an overdue one, a lost link).
struct IntakeChimesDoc {
  std::string new_order = "chime";
  std::string new_store_order = "bell";
  std::string pending_reminder = "ding";
  std::string overdue_reminder = "alarm";
  std::string disconnected = "siren";
};
constexpr auto describe(records::Tag<IntakeChimesDoc>) {
  using namespace records;
  using T = IntakeChimesDoc;
  return record<T>("IntakeChimesDoc", skip_unknown, field("newOrder", &T::new_order).defaulted(),
                   field("newStoreOrder", &T::new_store_order).defaulted(),
                   field("pendingReminder", &T::pending_reminder).defaulted(),
                   field("overdueReminder", &T::overdue_reminder).defaulted(),
                   field("disconnected", &T::disconnected).defaulted());
}

// "intake.bridge": where this master reaches the order bridge, trimmed and without a trailing
// slash; a blank address is none.
struct IntakeBridgeDoc {
  std::optional<std::string> base_url;
};
constexpr auto describe(records::Tag<IntakeBridgeDoc>) {
  using namespace records;
  return record<IntakeBridgeDoc>("IntakeBridgeDoc", skip_unknown, field("baseUrl", &IntakeBridgeDoc::base_url));
}

// "intake.acceptWindowByPlatform": a platform's own accept window in whole minutes, for orders
// whose platform gives no deadline.
using IntakeAcceptWindowsDoc = std::map<std::string, std::int64_t>;
// "intake.listingTypes": bridge venue to platform to "store" or "restaurant".
using IntakeListingTypesDoc = std::map<std::string, std::map<std::string, std::string>>;

// The guest-facing screens' settings: "displays.orderDisplay", "displays.pickupBoard" and
// "displays.cameraWall". The screens store only what differs from these defaults, so every member
// may be left out of a write.
struct OrderDisplayDoc {
  bool enabled = false;
  std::string theme = "system";  // "light", "dark" or "system"
  std::optional<std::string> locale, idle_text, logo_url, thanks_text;
  bool show_logo = true;
  bool show_modifiers = true;
  std::vector<std::string> order_types{"dine_in", "take_away", "delivery"};
};
constexpr auto describe(records::Tag<OrderDisplayDoc>) {
  using namespace records;
  using T = OrderDisplayDoc;
  return record<T>("OrderDisplayDoc", skip_unknown, field("enabled", &T::enabled).defaulted(),
                   field("theme", &T::theme).defaulted(), field("locale", &T::locale).defaulted(),
                   field("idleText", &T::idle_text).defaulted(), field("logoUrl", &T::logo_url).defaulted(),
                   field("thanksText", &T::thanks_text).defaulted(), field("showLogo", &T::show_logo).defaulted(),
                   field("showModifiers", &T::show_modifiers).defaulted(),
                   field("orderTypes", &T::order_types).defaulted());
}

struct PickupBoardDoc {
  bool enabled = false;
  std::string theme = "system";
  std::optional<std::string> locale;
  double ready_expiry_minutes = 30;
};
constexpr auto describe(records::Tag<PickupBoardDoc>) {
  using namespace records;
  using T = PickupBoardDoc;
  return record<T>("PickupBoardDoc", skip_unknown, field("enabled", &T::enabled).defaulted(),
                   field("theme", &T::theme).defaulted(), field("locale", &T::locale).defaulted(),
                   field("readyExpiryMinutes", &T::ready_expiry_minutes).defaulted());
}

struct CameraWallDoc {
  bool enabled = false;
  std::string theme = "system";
  std::optional<std::string> locale;
  bool show_names = true;
  bool overlay = true;
  bool rotate = false;
  std::int64_t page_size = 4;
  std::int64_t rotate_seconds = 20;
};
constexpr auto describe(records::Tag<CameraWallDoc>) {
  using namespace records;
  using T = CameraWallDoc;
  return record<T>("CameraWallDoc", skip_unknown, field("enabled", &T::enabled).defaulted(),
                   field("theme", &T::theme).defaulted(), field("locale", &T::locale).defaulted(),
                   field("showNames", &T::show_names).defaulted(), field("overlay", &T::overlay).defaulted(),
                   field("rotate", &T::rotate).defaulted(), field("pageSize", &T::page_size).defaulted(),
                   field("rotateSeconds", &T::rotate_seconds).defaulted());
}

// One of "cameras.registry": a camera the venue added, under the id every other setting names it
// by (stills, streams, wall selections, placements).
struct CameraEntryDoc {
  std::string id;
  std::optional<std::string> provider_id, external_id, name, quality, area;
};
constexpr auto describe(records::Tag<CameraEntryDoc>) {
  using namespace records;
  using T = CameraEntryDoc;
  return record<T>("CameraEntryDoc", skip_unknown, field("id", &T::id), field("providerId", &T::provider_id),
                   field("externalId", &T::external_id), field("name", &T::name), field("quality", &T::quality),
                   field("area", &T::area));
}

namespace document {
extern const Document<std::vector<Printer>> printers;
extern const Document<DrawerDoc> drawer;
extern const Document<std::vector<BrandDoc>> brands;
extern const Document<std::vector<std::string>> channels;
extern const Document<std::vector<std::string>> coursing_names;
extern const Document<AgeThresholdsDoc> stations_age_thresholds;
extern const Document<AgeThresholdsDoc> kds_age_thresholds;
extern const Document<IntakeAutoAcceptDoc> intake_auto_accept;
extern const Document<IntakeChimesDoc> intake_chimes;
extern const Document<std::vector<VenueMapEntryDoc>> intake_venue_map;
extern const Document<IntakeBridgeDoc> intake_bridge;
extern const Document<IntakeAcceptWindowsDoc> intake_accept_window_by_platform;
extern const Document<IntakeListingTypesDoc> intake_listing_types;
extern const Document<OrderDisplayDoc> displays_order_display;
extern const Document<PickupBoardDoc> displays_pickup_board;
extern const Document<CameraWallDoc> displays_camera_wall;
extern const Document<std::vector<CameraEntryDoc>> cameras_registry;
extern const Document<std::vector<ShelfLabelConnectionDoc>> shelf_labels_connections;
}  // namespace document

// Hands `visit` these documents' rows; each_document lists them.
template <class Visit>
void each_printing_and_kitchen_document(Visit&& visit) {
  visit(document::printers);
  visit(document::drawer);
  visit(document::brands);
  visit(document::channels);
  visit(document::coursing_names);
  visit(document::stations_age_thresholds);
  visit(document::kds_age_thresholds);
  visit(document::intake_auto_accept);
  visit(document::intake_chimes);
  visit(document::intake_venue_map);
  visit(document::intake_bridge);
  visit(document::intake_accept_window_by_platform);
  visit(document::intake_listing_types);
  visit(document::displays_order_display);
  visit(document::displays_pickup_board);
  visit(document::displays_camera_wall);
  visit(document::cameras_registry);
  visit(document::shelf_labels_connections);
}

// --- The till's own documents: what the order and pay screens keep, read leniently ----------

// A quick text under a note or reason field: a built-in one by its key, or the venue's own text.
struct NoteBlockDoc {
  std::optional<std::string> key, text;
};
constexpr auto describe(records::Tag<NoteBlockDoc>) {
  using namespace records;
  return record<NoteBlockDoc>("NoteBlockDoc", skip_unknown,
                              field("key", &NoteBlockDoc::key).omit_none(),
                              field("text", &NoteBlockDoc::text).omit_none());
}

// "orders.reasonBlocks": each kind's quick reasons; a kind not given keeps the built-in ones.
struct ReasonBlocksDoc {
  std::optional<std::vector<NoteBlockDoc>> void_reasons, comp, discount, refund;
};
constexpr auto describe(records::Tag<ReasonBlocksDoc>) {
  using namespace records;
  using T = ReasonBlocksDoc;
  return record<T>("ReasonBlocksDoc", skip_unknown, field("void", &T::void_reasons).omit_none(),
                   field("comp", &T::comp).omit_none(), field("discount", &T::discount).omit_none(),
                   field("refund", &T::refund).omit_none());
}

// "payments.tips": tips are asked for unless switched off.
struct TipsDoc {
  bool enabled = true;
};
constexpr auto describe(records::Tag<TipsDoc>) {
  using namespace records;
  return record<TipsDoc>("TipsDoc", skip_unknown, field("enabled", &TipsDoc::enabled).defaulted());
}

// "customers.groups" as the reports name the groups: the engine's own reading (the ids), with
// each group's name when it is a text.
struct NamedCustomerGroup {
  std::string id;
  std::optional<std::string> name;
};
constexpr auto describe(records::Tag<NamedCustomerGroup>) {
  using namespace records;
  return record<NamedCustomerGroup>("NamedCustomerGroup", skip_unknown,
                                    field("id", &NamedCustomerGroup::id),
                                    field("name", &NamedCustomerGroup::name).omit_none());
}
struct NamedCustomerGroupsDoc {
  std::vector<NamedCustomerGroup> groups;
};
constexpr auto describe(records::Tag<NamedCustomerGroupsDoc>) {
  using namespace records;
  return record<NamedCustomerGroupsDoc>("NamedCustomerGroupsDoc", skip_unknown,
                                        field("groups", &NamedCustomerGroupsDoc::groups).defaulted());
}

// "backup.custody": where the recovery sheet of an encrypted backup is kept ("sheet" printed or
// "elsewhere") and since when. Not the passphrase, which only the back end holds.
struct CustodyDoc {
  std::string kind, at;
};
constexpr auto describe(records::Tag<CustodyDoc>) {
  using namespace records;
  return record<CustodyDoc>("CustodyDoc", skip_unknown, field("kind", &CustodyDoc::kind),
                            field("at", &CustodyDoc::at));
}

// ---- The venue's identity ("venue.local") and its addresses ("venue.addresses"): the document the
// business, hours and VAT screens and the first run save and publish. The engine reads neither
// otherwise; each is read leniently (documents.cpp), a member of the wrong form left out alone.

// One address of the venue; each line kept as stored when it is a text.
struct VenueAddressDoc {
  std::optional<std::string> line1, line2, city, postcode, region, instructions, phone;
};
constexpr auto describe(records::Tag<VenueAddressDoc>) {
  using namespace records;
  using T = VenueAddressDoc;
  return record<T>("VenueAddressDoc", skip_unknown, field("line1", &T::line1).omit_none(),
                   field("line2", &T::line2).omit_none(), field("city", &T::city).omit_none(),
                   field("postcode", &T::postcode).omit_none(), field("region", &T::region).omit_none(),
                   field("instructions", &T::instructions).omit_none(), field("phone", &T::phone).omit_none());
}

// Where the venue trades and, when apart, where its deliveries go.
struct VenueAddressesDoc {
  std::optional<VenueAddressDoc> trading, deliveries;
};
constexpr auto describe(records::Tag<VenueAddressesDoc>) {
  using namespace records;
  using T = VenueAddressesDoc;
  return record<T>("VenueAddressesDoc", skip_unknown, field("trading", &T::trading).omit_none(),
                   field("deliveries", &T::deliveries).omit_none());
}

// A brand as the identity names it.
struct VenueBrandDoc {
  std::string slug, name;
};
constexpr auto describe(records::Tag<VenueBrandDoc>) {
  using namespace records;
  return record<VenueBrandDoc>("VenueBrandDoc", skip_unknown, field("slug", &VenueBrandDoc::slug),
                               field("name", &VenueBrandDoc::name));
}

// "venue.local": a member left out is one the screens compose from the published keys.
struct VenueIdentityDoc {
  std::string venue_name, currency;
  std::optional<std::string> country, timezone;
  std::vector<VenueBrandDoc> brands;
  std::int64_t vat_rate_bp = 0;
  std::optional<std::vector<std::string>> channels;
  std::optional<std::vector<StoredDaypart>> dayparts;
  std::optional<std::int64_t> business_date_rollover_hour;
  std::optional<std::vector<OpeningRangeDoc>> opening_hours;
  std::optional<LegalEntityDoc> legal_entity;
  std::optional<VenueAddressesDoc> addresses;
};
constexpr auto describe(records::Tag<VenueIdentityDoc>) {
  using namespace records;
  using T = VenueIdentityDoc;
  return record<T>("VenueIdentityDoc", skip_unknown, field("venueName", &T::venue_name),
                   field("currency", &T::currency), field("country", &T::country).omit_none(),
                   field("timezone", &T::timezone).omit_none(), field("brands", &T::brands),
                   field("vatRateBp", &T::vat_rate_bp), field("channels", &T::channels).omit_none(),
                   field("dayparts", &T::dayparts).omit_none(),
                   field("businessDateRolloverHour", &T::business_date_rollover_hour).omit_none(),
                   field("openingHours", &T::opening_hours).omit_none(),
                   field("legalEntity", &T::legal_entity).omit_none(), field("addresses", &T::addresses).omit_none());
}

// The stored texts as read: nothing when the identity is no object with a list of brands, or the
// addresses no object. `faults` hears of each member or element left out.
std::optional<VenueIdentityDoc> read_venue_identity(std::string_view text, Faults* faults = nullptr);
std::optional<VenueAddressesDoc> read_venue_addresses(std::string_view text, Faults* faults = nullptr);

namespace document {
extern const Document<VenueIdentityDoc> venue_local;
extern const Document<VenueAddressesDoc> venue_addresses;
}  // namespace document

template <class Visit>
void each_venue_identity_document(Visit&& visit) {
  visit(document::venue_local);
  visit(document::venue_addresses);
}

// The documents' rows, each defined in documents.cpp with its reader and its check.
namespace document {
extern const Document<std::vector<ChargeDef>> charges;
extern const Document<std::vector<PaymentMethodDef>> payments_methods;
extern const Document<CashRounding> payments_cash_rounding;
extern const Document<std::string> fiscal_path;
extern const Document<PriceListsDoc> catalog_price_lists;
extern const Document<PricingBindingsDoc> pricing_bindings;
extern const Document<std::vector<StoredDaypart>> dayparts;
extern const Document<std::vector<TaxRate>> tax_rates;
extern const Document<LegalEntityDoc> venue_legal_entity;
extern const Document<LocaleDoc> locale;
extern const Document<std::vector<OpeningRangeDoc>> opening_hours;
extern const Document<std::vector<std::string>> catalog_languages;
extern const Document<CurrencyChangesDoc> venue_currency_changes;
extern const Document<RegisterReportsDoc> documents_reports;
extern const Document<std::vector<Station>> stations;
extern const Document<std::vector<RoutingRule>> routing;
extern const Document<NamedCustomerGroupsDoc> customers_groups;
extern const Document<CustomerIdShapeDoc> customers_id_shape;
extern const Document<LoyaltyProgramsDoc> loyalty_programs;
extern const Document<std::vector<FloorTableDoc>, records::Json> tables;
extern const Document<FiscalDeviceDoc> fiscal_device;
extern const Document<std::vector<std::string>> service_manual_order_types;
extern const Document<std::vector<std::string>> kiosk_order_types;
extern const Document<KioskHidden> kiosk_hidden;
extern const Document<std::vector<std::string>> kiosk_featured;
extern const Document<std::vector<KioskSuggestion>> kiosk_suggestions;
extern const Document<std::vector<KioskCollection>> kiosk_collections;
extern const Document<std::vector<StoredKioskHours>> kiosk_hours;
extern const Document<KioskText> kiosk_attract_text;
extern const Document<KioskIdleWarning> kiosk_idle_warning;
extern const Document<KioskDisplayScale> kiosk_display_scale;
extern const Document<KioskScreensaverSettings> kiosk_screensaver;
extern const Document<std::vector<std::string>> inventory_fields;
extern const Document<std::vector<std::string>> inventory_location_list;
extern const Document<std::vector<std::string>> reservations_bookable_kinds;
extern const Document<std::vector<PaymentTerminalDoc>> payments_terminals;
extern const Document<CatalogFieldsDoc> catalog_fields;
extern const Document<CatalogItemNounsDoc> catalog_item_noun;
extern const Document<std::vector<NoteBlockDoc>> orders_note_blocks;
extern const Document<ReasonBlocksDoc> orders_reason_blocks;
extern const Document<TipsDoc> payments_tips;
extern const Document<std::vector<std::string>> timeclock_pool_excluded_roles;
extern const Document<std::vector<std::string>> scan_recognizers;
extern const Document<std::vector<std::string>> scan_sources;
extern const Document<CustodyDoc> backup_custody;
extern const Document<EmailSender> email_sender;
extern const Document<EmailTransport> email_transport;
extern const Document<EmailTemplates> email_templates;
extern const Document<EmailDocuments> email_documents;
extern const Document<B2bWaybillDefaults> b2b_waybill_defaults;
extern const Document<std::vector<FloorZoneDoc>, records::Json> zones;
extern const Document<std::vector<FloorDecorDoc>, records::Json> floor_decor;
extern const Document<std::vector<records::Json>, records::Json> cameras;
extern const Document<SkinDoc> appearance_skin_document;
extern const Document<OffsiteDestination> backup_destination;
extern const Document<std::string> updates_endpoint;
}  // namespace document

// Hands `visit` each document's row.
template <class Visit>
void each_document(Visit&& visit) {
  visit(document::charges);
  visit(document::payments_methods);
  visit(document::payments_cash_rounding);
  visit(document::fiscal_path);
  visit(document::catalog_price_lists);
  visit(document::pricing_bindings);
  visit(document::dayparts);
  visit(document::tax_rates);
  visit(document::venue_legal_entity);
  // The venue's own documents, which only the settings screens and the pages use.
  visit(document::locale);
  visit(document::opening_hours);
  visit(document::catalog_languages);
  visit(document::venue_currency_changes);
  visit(document::documents_reports);
  // The printed documents' templates, read leniently (document_templates.hpp).
  each_document_template(visit);
  visit(document::stations);
  visit(document::routing);
  visit(document::customers_groups);
  visit(document::customers_id_shape);
  visit(document::loyalty_programs);
  visit(document::tables);
  visit(document::fiscal_device);
  visit(document::service_manual_order_types);
  visit(document::kiosk_order_types);
  visit(document::kiosk_hidden);
  visit(document::kiosk_featured);
  visit(document::kiosk_suggestions);
  visit(document::kiosk_collections);
  visit(document::kiosk_hours);
  visit(document::kiosk_attract_text);
  visit(document::kiosk_idle_warning);
  visit(document::kiosk_display_scale);
  visit(document::kiosk_screensaver);
  each_printing_and_kitchen_document(visit);
  visit(document::inventory_fields);
  visit(document::inventory_location_list);
  visit(document::reservations_bookable_kinds);
  // The payments tab's terminals and the catalog editor's shapes, read leniently.
  visit(document::payments_terminals);
  visit(document::catalog_fields);
  visit(document::catalog_item_noun);
  // The till's own documents.
  visit(document::orders_note_blocks);
  visit(document::orders_reason_blocks);
  visit(document::payments_tips);
  visit(document::timeclock_pool_excluded_roles);
  visit(document::scan_recognizers);
  visit(document::scan_sources);
  visit(document::backup_custody);
  // The venue's identity and its addresses.
  each_venue_identity_document(visit);
  // How the venue's mail leaves, and what it says.
  visit(document::email_sender);
  visit(document::email_transport);
  visit(document::email_templates);
  visit(document::email_documents);
  visit(document::b2b_waybill_defaults);
  // The floor plan's other lists, the served skin and where the backups go.
  visit(document::zones);
  visit(document::floor_decor);
  visit(document::cameras);
  visit(document::appearance_skin_document);
  visit(document::backup_destination);
  // The update server a venue was given, as a JSON string.
  visit(document::updates_endpoint);
  // The documents only the pages read (rows_page.hpp).
  each_page_setting_document(visit);
}

// Hands `visit` each document's key, with its record as the template argument.
template <class Visit>
void each_setting_document(Visit&& visit) {
  each_document([&]<class V, class R>(const Document<V, R>& document) { visit.template operator()<V>(document.key()); });
}

// The document as its row reads it: nothing when it is absent, or when it has no reader of its
// own and its check or its record does not read it whole.
template <class V, class R>
Read<std::optional<R>> read(SQLite::Database& db, const Document<V, R>& document) {
  auto text = TRY(value(db, document.key()));
  if (!text) return std::optional<R>{};
  if (document.reader) return document.reader(db, *text);
  if constexpr (std::is_same_v<V, R>) {
    // The check first: it holds rules (names, dates, gates) beyond the record's form.
    if (document.check)
      if (auto whole = document.check(*text); !whole) {
        log_unparsable(document.key(), whole.error());
        return std::optional<R>{};
      }
    if (auto read = records::read_text<V>(*text)) return std::optional<R>{std::move(*read)};
  }
  return std::optional<R>{};
}

// Whether `key` is one of the documents above.
bool is_setting_document(std::string_view key);

// The document under `key` (one of the above) as this area reads it, written out again with its
// defaults filled in; nothing when it is absent or when its reader would not use it whole. The
// documents whose readers keep what they can (the loyalty programmes, the kiosk's lists) answer
// what those readers keep; "fiscal.path" answers the device's name, or nothing for none. A window
// asks for this rather than parsing the stored text itself.
Read<std::optional<records::Json>> read_setting_document(SQLite::Database& db, std::string_view key);

}  // namespace corvanto::config
