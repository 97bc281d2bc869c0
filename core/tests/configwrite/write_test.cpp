/*
 * Sends settings writes through the engine and checks them in up to three places: the rows of
 * venue_config, the event in order_events and the live broadcast. `update_config` is the write
 * without an actor, `update_config_as` names a staff member whose permissions are checked, and
 * `write_config` takes an optional actor and a flag for the key guards. A write that changes
 * something yields one event, one that changes nothing yields none, and a refused or failed write
 * must leave rows and events as they were. Tables whose cases need a clean store build a new venue
 * per case.
 */
#include <gtest/gtest.h>

#include "config/store.hpp"
#include "pin/pin.hpp"
#include "records/codec.hpp"
#include "support/refusal.hpp"
#include "support/venue.hpp"
#include "util/digest.hpp"

using namespace corvanto;
using config::ConfigValueChange;
using engine::ConfigEntries;
using records::RejectionCode;
using support::refusal_of;
using support::Rows;

namespace {

// Roles for the permission cases: "host" grants nothing, "cashier" sales.write only, "owner"
// everything.
constexpr const char* kRoles =
    R"({"roles":{"cashier":{"grants":["sales.write"]},"host":{"label":"Host"},"owner":"full"}})";

// The venue's roles and one active member of each.
void staff_the_venue(support::Venue& f) {
  // Laid down directly, because `update_config` and `update_config_as` both refuse the key
  // permissions. This also records no event, so a refusal test can expect an event count of 0 on a
  // staffed venue.
  f.store("permissions", kRoles);
  f.add_staff({"s-host", "s-host", "host"});
  f.add_staff({"s-cashier", "s-cashier", "cashier"});
  f.add_staff({"s-owner", "s-owner", "owner"});
}

config::ConfigUpdatedPayload payload_of(const records::Event& event) {
  auto read = records::read<config::ConfigUpdatedPayload>(event.payload);
  if (!read) throw std::runtime_error("config.updated payload does not read");
  return *read;
}

const std::string kStations = R"([{"id":"grill","name":"Grill"}])";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Effective writes and their one event

TEST(ConfigWrite, OneEventNamesEveryChangedKeyAndLogsTheListedOnes) {
  support::Venue f(support::running_engine);
  f.store("lan.port", "7355");
  auto stored = f.engine().settings().update_config(
      {{"lan.enabled", "true"}, {"stations", kStations}, {"lan.port", "8443"}});
  ASSERT_TRUE(stored) << stored.error().display();
  ASSERT_EQ(stored->size(), 1u);
  const auto& event = stored->front();
  EXPECT_EQ(event.type, "config.updated");
  EXPECT_EQ(event.order_id, std::nullopt);
  EXPECT_EQ(event.business_date, "2026-03-14");
  // Keys stand in the order of the entries. The values skip stations, a key whose text is not
  // logged, so the event says that it changed but not to what.
  EXPECT_EQ(payload_of(event),
            (config::ConfigUpdatedPayload{
                {"lan.enabled", "stations", "lan.port"},
                {ConfigValueChange{"lan.enabled", std::nullopt, "true"},
                 ConfigValueChange{"lan.port", "7355", "8443"}}}));
  EXPECT_EQ(f.rows("SELECT actor_staff_id, device_id FROM order_events"),
            (Rows{{"system", "master"}}));
  EXPECT_EQ(f.settings(),
            (Rows{{"lan.enabled", "true"}, {"lan.port", "8443"}, {"stations", kStations}}));
  // The live channel carries who acted, for the device streams to hand to terminals.
  EXPECT_EQ(f.broadcast(), (std::vector{engine::stamped(event, {"system", "master"})}));
}

TEST(ConfigWrite, UnchangedTextsAreNeitherWrittenNorRecorded) {
  support::Venue f(support::running_engine);
  f.store("venue.name", "Café Nika");
  // No entries, or entries equal to the stored text, is a success with an empty list and not a
  // refusal. A caller must therefore not take `front()` of a successful result without looking at
  // its size.
  EXPECT_EQ(f.engine().settings().update_config({}).value(), std::vector<records::Event>{});
  EXPECT_EQ(f.engine().settings().update_config({{"venue.name", "Café Nika"}}).value(),
            std::vector<records::Event>{});
  EXPECT_EQ(f.event_count(), 0);
  EXPECT_TRUE(f.broadcast().empty());

  // Alongside a real change only the changed key is named; "stations" is listed, not logged.
  auto stored = f.engine().settings().update_config({{"venue.name", "Café Nika"}, {"stations", kStations}});
  ASSERT_TRUE(stored);
  EXPECT_EQ(payload_of(stored->at(0)), (config::ConfigUpdatedPayload{{"stations"}, {}}));
  // `values` is left out of the stored payload when nothing is logged.
  EXPECT_EQ(f.rows("SELECT payload FROM order_events")[0][0], R"({"keys":["stations"]})");
}

// Two things decide whether an event carries the texts: the key (venue.name and
// security.coverImage are named but not quoted) and the length. The length rule covers the old
// text too, so replacing a long lan.advertise with "true" logs nothing. An empty new text is still
// logged.
TEST(ConfigWrite, LoggingRulesOfTheRecordedValues) {
  struct Case {
    const char* key;
    std::optional<std::string> before;
    std::string after;
    bool logged;
  };
  const std::string long_text(201, 'x');
  // The limit counts characters, not bytes: 200 times "é" is 400 bytes in UTF-8 and is logged,
  // while 201 one-byte letters are not.
  const std::string two_byte_200 = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "é";
    return s;
  }();
  const Case cases[] = {
      {"approvals.voidThresholdMinor", "500", "1000", true},
      {"loyalty.enabled", std::nullopt, "true", true},
      {"telemetry.enabled", "true", "false", true},
      {"security.coverImage", std::nullopt, "data:image/png;base64,AAAA", false},
      {"venue.name", "Old", "New", false},
      {"payments.change", std::nullopt, "", true},
      {"lan.advertise", std::nullopt, long_text, false},
      {"lan.advertise", long_text, "true", false},
      {"service.chargePercent", std::nullopt, two_byte_200, true},
  };
  for (const auto& c : cases) {
    support::Venue f(support::running_engine);
    if (c.before) f.store(c.key, *c.before);
    // The actor is recorded as given: no staff were added to this venue, yet the write passes with
    // "s-owner" as its actor. Permissions are checked on the `update_config_as` path; the false
    // here turns off the key guards.
    auto stored = f.engine().settings().write_config({{c.key, c.after}}, "s-owner", false);
    ASSERT_TRUE(stored) << c.key << ": " << stored.error().display();
    ASSERT_EQ(stored->size(), 1u) << c.key;
    auto payload = payload_of(stored->front());
    EXPECT_EQ(payload.keys, std::vector<std::string>{c.key});
    if (c.logged)
      EXPECT_EQ(payload.values, (std::vector{ConfigValueChange{c.key, c.before, c.after}})) << c.key;
    else
      EXPECT_TRUE(payload.values.empty()) << c.key;
    EXPECT_EQ(f.setting(c.key), c.after) << c.key;
    EXPECT_EQ(f.rows("SELECT actor_staff_id FROM order_events")[0][0], "s-owner");
  }
}

TEST(ConfigWrite, AKeyGivenTwiceIsComparedWithItsFirstEntry) {
  support::Venue f(support::running_engine);
  // Entries are taken in turn, each compared with what the earlier ones left. For lan.enabled that
  // gives nothing to "false", then "false" to "true": two changes, so the key is named twice. The
  // second "A" for venue.name equals the first and drops out, so that name is listed once.
  auto stored = f.engine().settings().update_config(
      {{"lan.enabled", "false"}, {"lan.enabled", "true"}, {"venue.name", "A"}, {"venue.name", "A"}});
  ASSERT_TRUE(stored);
  EXPECT_EQ(payload_of(stored->at(0)),
            (config::ConfigUpdatedPayload{
                {"lan.enabled", "lan.enabled", "venue.name"},
                {ConfigValueChange{"lan.enabled", std::nullopt, "false"},
                 ConfigValueChange{"lan.enabled", "false", "true"}}}));
  EXPECT_EQ(f.setting("lan.enabled"), "true");
  EXPECT_EQ(f.setting("venue.name"), "A");
}

TEST(ConfigWrite, EmptyTextOnAnAbsentKeyIsAChange) {
  support::Venue f(support::running_engine);
  // No row and a row with empty text are different states: the change is recorded from nothing to
  // "", and the key then reads as an empty text rather than as absent.
  auto stored = f.engine().settings().update_config({{"kiosk.enabled", ""}});
  ASSERT_TRUE(stored);
  EXPECT_EQ(payload_of(stored->at(0)).values,
            (std::vector{ConfigValueChange{"kiosk.enabled", std::nullopt, ""}}));
  EXPECT_EQ(f.setting("kiosk.enabled"), "");
}

TEST(ConfigWrite, TheEventIsDatedByTheClockTheWriteLeaves) {
  // 12:00 UTC: before a 13:00 roll-over the business day is still the 13th
  support::Venue f(support::running_engine);
  // The roll-over hour being written already dates its own event. Without that setting the same
  // clock gives 2026-03-14, as the first test shows; with the hour at 13 the day has not yet
  // rolled over at 12:00.
  auto stored = f.engine().settings().update_config({{"businessDate.rolloverHour", "13"}});
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->at(0).business_date, "2026-03-13");
}

// ---------------------------------------------------------------------------------------------
// Refusals: key guards, the pull rule and permissions

struct RefusalCase {
  const char* name;
  // Whether roles and staff exist before the write. It matters for writes without an actor:
  // lan.port passes on an unstaffed venue and is refused on a staffed one.
  bool staffed;
  std::optional<std::string> actor;  // with an actor the write is `update_config_as`
  ConfigEntries entries;
  std::optional<std::string> message;  // nothing: written
  // Filled only where a named permission is lacking. Refusals by the pull rule, by the roles
  // editor rule and for an actor who cannot sign in carry none.
  std::optional<std::string> permission = std::nullopt;
};

// Without an actor, keys fall into groups: those of the first-run set-up pass until the venue has
// staff, the agent, approvals and shelf label keys are refused even before that, and the
// permissions keys are left to the roles editor. With an actor, the permission belonging to the
// key is asked. Of several faulty entries the first is reported: costing.policy ahead of
// permissions gives the pull message, not the roles editor's.
TEST(ConfigWrite, GuardedWriteRefusals) {
  const std::string roles_editor = " is written through the roles editor, never as a config value";
  const std::string pull = " is changed by a signed-in manager, not by a pull or a script";
  const std::string cannot_sign_in = "changing the venue's settings needs someone who can sign in";
  const std::string may = "changing the venue's settings needs someone who may ";
  // One entry the actor may not write sinks the whole write. The cashier holds sales.write, which
  // covers payments.methods and charges; adding lan.port asks for devices.write, so neither entry
  // is stored. The prefix of a key does not settle its permission: payments.cashRounding needs
  // venue.write.
  const RefusalCase cases[] = {
      {"pull lan.port unstaffed", false, {}, {{"lan.port", "8443"}}, {}},
      {"pull payments unstaffed", false, {}, {{"payments.methods", "[]"}}, {}},
      {"pull backup.destination unstaffed", false, {}, {{"backup.destination", R"({"kind":"localPath","path":"/mnt"})"}}, {}},
      {"pull lan.port staffed", true, {}, {{"lan.port", "8443"}}, "lan.port" + pull},
      {"pull backup.destination staffed", true, {}, {{"backup.destination", R"({"kind":"localPath","path":"/mnt"})"}},
       "backup.destination" + pull},
      {"pull agent unstaffed", false, {}, {{"agent.enabled", "true"}}, "agent.enabled" + pull},
      {"pull approvals unstaffed", false, {}, {{"approvals.voidThresholdMinor", "500"}},
       "approvals.voidThresholdMinor" + pull},
      {"pull shelf labels", false, {}, {{"shelfLabels.style", "{}"}}, "shelfLabels.style" + pull},
      {"pull kiosk staffed", true, {}, {{"kiosk.skin", "Hi"}}, "kiosk.skin" + pull},
      {"pull kiosk unstaffed", false, {}, {{"kiosk.skin", "Hi"}}, {}},
      {"pull backup.encrypted staffed", true, {}, {{"backup.encrypted", "false"}}, "backup.encrypted" + pull},
      {"pull: first offending entry wins", true, {},
       {{"costing.policy", "fifo"}, {"permissions", "{}"}},
       "costing.policy" + pull},
      // The set-up tabs' keys are written by the first-run set-up before anyone can sign in.
      {"pull set-up tabs unstaffed", false, {},
       {{"stations", "[]"}, {"routing", "[]"}, {"tables", "[]"}, {"service.manualOrderTypes", "[]"},
        {"catalog.itemNoun", R"({"house":"dish"})"}},
       {}},
      {"pull stations staffed", true, {}, {{"stations", "[]"}}, "stations" + pull},
      {"pull permissions", false, {}, {{"permissions", "{}"}}, "permissions" + roles_editor},
      {"pull permissions.preserved", false, {}, {{"permissions.preserved", "{}"}},
       "permissions.preserved" + roles_editor},
      {"owner kiosk.maintenanceCode", true, "s-owner", {{"kiosk.maintenanceCode", "x"}},
       "kiosk.maintenanceCode" + roles_editor},
      {"owner permissions", true, "s-owner", {{"permissions", "{}"}}, "permissions" + roles_editor},
      {"owner anything guarded", true, "s-owner",
       {{"agent.enabled", "true"}, {"approvals.voidThresholdMinor", "500"}, {"lan.port", "8443"}},
       {}},
      {"role granting nothing", true, "s-host", {{"venue.name", "X"}}, cannot_sign_in},
      {"nothing granted, no entries", true, "s-host", {}, cannot_sign_in},
      {"unknown actor", true, "s-nobody", {{"venue.name", "X"}}, cannot_sign_in},
      {"cashier payments only", true, "s-cashier", {{"payments.methods", "[]"}}, {}},
      {"cashier payments and lan", true, "s-cashier",
       {{"payments.methods", "[]"}, {"lan.port", "8443"}}, may + "devices.write",
       "devices.write"},
      {"cashier cash rounding", true, "s-cashier",
       {{"payments.cashRounding", R"({"enabled":false})"}}, may + "venue.write", "venue.write"},
      {"cashier kiosk", true, "s-cashier", {{"kiosk.skin", "Hi"}}, may + "venue.write", "venue.write"},
      // Where the drawer-close reports go and how mail leaves belong to whoever runs the venue.
      {"cashier email", true, "s-cashier", {{"email.closeTo", "owner@example.test"}}, may + "venue.write",
       "venue.write"},
      // Re-pointing the order bridge chooses where a signed-out page connects.
      {"cashier order bridge", true, "s-cashier",
       {{"intake.bridge", R"({"baseUrl":"http://127.0.0.1:9"})"}}, may + "intake.write", "intake.write"},
      {"cashier commission terms", true, "s-cashier", {{"intake.commissionTerms", R"({"percent":1})"}},
       may + "intake.write", "intake.write"},
      {"owner order bridge", true, "s-owner", {{"intake.bridge", R"({"baseUrl":"http://127.0.0.1:9"})"}}, {}},
      {"cashier stations", true, "s-cashier", {{"stations", "[]"}}, may + "hardware.write", "hardware.write"},
      {"cashier order types", true, "s-cashier", {{"service.manualOrderTypes", "[]"}}, may + "venue.write",
       "venue.write"},
      {"cashier charges", true, "s-cashier", {{"charges", "[]"}}, {}},
      {"cashier venue name", true, "s-cashier", {{"venue.name", "X"}}, may + "venue.write", "venue.write"},
      {"cashier module switch", true, "s-cashier", {{"timeclock.enabled", "true"}}, may + "venue.write",
       "venue.write"},
      {"cashier price lists", true, "s-cashier", {{"catalog.priceLists", "[]"}}, may + "catalog.write",
       "catalog.write"},
      // The first-run set-up writes the venue's identity before anyone can sign in; after that
      // only a signed-in person may.
      {"pull venue set-up unstaffed", false, {},
       {{"venue.name", "X"}, {"tax.rates", "[]"}, {"floor.enabled", "true"}, {"charges", "[]"}}, {}},
      {"pull venue.name staffed", true, {}, {{"venue.name", "X"}}, "venue.name" + pull},
      {"pull charges staffed", true, {}, {{"charges", "[]"}}, "charges" + pull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::Venue f(support::running_engine);
    if (c.staffed) staff_the_venue(f);
    // A staffed venue already holds its permissions row, so a refusal is checked against this
    // snapshot and not against an empty store.
    const auto before = f.settings();
    auto result = c.actor ? f.engine().settings().update_config_as(*c.actor, c.entries)
                          : f.engine().settings().update_config(c.entries);
    if (!c.message) {
      ASSERT_TRUE(result) << result.error().display();
      // One event per write, not per entry: the five set-up keys written together still give a
      // single event.
      EXPECT_EQ(result->size(), 1u);
      continue;
    }
    const auto refusal = refusal_of(result);
    EXPECT_EQ(refusal.code, RejectionCode::Forbidden);
    EXPECT_EQ(refusal.message, *c.message);
    EXPECT_EQ(refusal.permission, c.permission);
    EXPECT_EQ(refusal.reason, std::nullopt);
    EXPECT_EQ(f.settings(), before);
    EXPECT_EQ(f.event_count(), 0);
    EXPECT_TRUE(f.broadcast().empty());
  }
}

TEST(ConfigWrite, AuthorizationNamesTheFirstMissingPermissionAndWritesNothing) {
  support::Venue f(support::running_engine);
  // The clerk holds one read permission and none that writes. That is enough to count as someone
  // who can sign in, so the refusal names a permission instead of using the wording given to
  // s-host, whose role grants nothing.
  f.store("permissions", R"({"roles":{"clerk":{"grants":["venue.read"]}}})");
  f.add_staff({"s-clerk", "s-clerk", "clerk"});
  // lan.port comes first and asks for devices.write, so that is the permission named; what
  // payments.methods would need is not mentioned.
  auto refused = f.engine().settings().authorize_config_write(
      "s-clerk", {{"lan.port", "1"}, {"payments.methods", "[]"}, {"lan.enabled", "true"}});
  const auto refusal = refusal_of(refused);
  EXPECT_EQ(refusal.code, RejectionCode::Forbidden);
  EXPECT_EQ(refusal.message, "changing the venue's settings needs someone who may devices.write");
  EXPECT_EQ(refusal.permission, std::optional<std::string>("devices.write"));
  EXPECT_EQ(refusal_of(f.engine().settings().authorize_config_write("s-clerk", {{"kiosk.skin", "Hi"}})).permission,
            std::optional<std::string>("venue.write"));
  // With no entries there is no permission to lack, so the clerk passes. The same empty write by
  // s-host is refused in the table above, because being able to sign in is asked whatever the
  // entries are.
  EXPECT_TRUE(f.engine().settings().authorize_config_write("s-clerk", {}));
  EXPECT_EQ(f.setting("kiosk.skin"), std::nullopt);
  EXPECT_EQ(f.event_count(), 0);
}

// The starter roles of a new venue: the owner and a manager open every settings tab, a cashier
// none of those that shape the venue.
TEST(ConfigWrite, StarterRolesOpenTheSettingsTabsTheyShould) {
  support::Venue f(support::running_engine);
  // Here cashier is the "standard" role, which lacks even sales.write, unlike the cashier of
  // `kRoles`; that is why charges is refused with that permission.
  f.store("permissions", R"({"roles":{"owner":"full","manager":"full","cashier":"standard"}})");
  for (const char* role : {"owner", "manager", "cashier"}) f.add_staff({role, role, role});
  const std::pair<const char*, const char*> keys[] = {
      {"tax.rates", "venue.write"}, {"venue.local", "venue.write"}, {"openingHours", "venue.write"},
      {"locale", "venue.write"},    {"telemetry.enabled", "venue.write"}, {"charges", "sales.write"},
      {"catalog.priceLists", "catalog.write"}};
  for (auto [key, permission] : keys) {
    SCOPED_TRACE(key);
    // `authorize_config_write` answers without storing, so both holders can be asked about the
    // same key and the event count at the end is still 0.
    for (const char* holder : {"owner", "manager"}) EXPECT_TRUE(f.engine().settings().authorize_config_write(holder, {{key, "[]"}}));
    const auto refusal = refusal_of(f.engine().settings().update_config_as("cashier", {{key, "[]"}}));
    EXPECT_EQ(refusal.code, RejectionCode::Forbidden);
    EXPECT_EQ(refusal.permission, std::optional<std::string>(permission));
    EXPECT_EQ(refusal.message, std::string("changing the venue's settings needs someone who may ") + permission);
  }
  EXPECT_EQ(f.event_count(), 0);
}

// The stock settings shape what a delivery asks for and where things are kept: a waiter who may
// count and receive (and even hold "inventory.write") may not change them.
TEST(ConfigWrite, StockSettingsNeedWhatOpensTheirTabs) {
  support::Venue f(support::running_engine);
  f.store("permissions", R"({"roles":{"owner":"full","waiter":{"grants":["inventory.read","inventory.write"]}}})");
  f.add_staff({"owner", "owner", "owner"});
  f.add_staff({"waiter", "waiter", "waiter"});
  const std::pair<const char*, const char*> entries[] = {{"inventory.fields", R"(["cost"])"},
                                                         {"inventory.locations", "true"},
                                                         {"inventory.locationList", R"(["Fridge 2"])"},
                                                         {"inventory.recipes", "true"}};
  for (auto [key, text] : entries) {
    SCOPED_TRACE(key);
    // The refusal names venue.write although the key starts with inventory and the waiter holds
    // inventory.write: the key's own rule decides, not its prefix.
    const auto refusal = refusal_of(f.engine().settings().update_config_as("waiter", {{key, text}}));
    EXPECT_EQ(refusal.code, RejectionCode::Forbidden);
    EXPECT_EQ(refusal.permission, std::optional<std::string>("venue.write"));
    EXPECT_EQ(f.setting(key), std::nullopt);
    // The owner sends the very text the waiter was refused, which shows that the person and not
    // the text was the ground. The check for an absent row has to come before this write.
    EXPECT_TRUE(f.engine().settings().update_config_as("owner", {{key, text}}));
    EXPECT_EQ(f.setting(key), std::optional<std::string>(text));
  }
}

// A key the program does not know is refused whoever writes it, and nothing of the write is kept.
TEST(ConfigWrite, UnknownKeysAreRefused) {
  struct Case {
    const char* name;
    bool staffed;
    std::optional<std::string> actor;
    ConfigEntries entries;
  };
  // An unknown key is reported as such whoever asks: the cashier gets the code Invariant, not
  // Forbidden for a missing permission. Names match exactly, letter case included ("Venue.name"),
  // and one unknown entry also discards the valid venue.name beside it.
  const Case cases[] = {
      {"owner", true, "s-owner", {{"venue.name", "X"}, {"made.up", "1"}}},
      {"cashier", true, "s-cashier", {{"a", "1"}}},
      {"pull unstaffed", false, {}, {{"venue.name", "X"}, {"zz.flood0", "x"}}},
      {"a near miss", true, "s-owner", {{"Venue.name", "X"}}},
      // Under a module's prefix, a key the module does not read is as unknown as any other.
      {"owner, a module's prefix", true, "s-owner", {{"loyalty.rules", "{}"}}},
      {"owner, deeper under a prefix", true, "s-owner", {{"kiosk.zz.invented", "1"}}},
      {"owner, a listing's family without its platform", true, "s-owner", {{"intake.listingTimezone.v1", "UTC"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::Venue f(support::running_engine);
    if (c.staffed) staff_the_venue(f);
    const auto before = f.settings();
    auto result = c.actor ? f.engine().settings().update_config_as(*c.actor, c.entries)
                          : f.engine().settings().update_config(c.entries);
    const auto refusal = refusal_of(result);
    EXPECT_EQ(refusal.code, RejectionCode::Invariant);
    EXPECT_EQ(refusal.message, "unknown setting");
    EXPECT_EQ(f.settings(), before);
    EXPECT_EQ(f.event_count(), 0);
  }
}

// Known keys cannot fill the store either: each value has its bound and the whole store another,
// and a write that shrinks a store already past it still passes.
TEST(ConfigWrite, TheStoreHasASizeBound) {
  support::Venue f(support::running_engine);
  staff_the_venue(f);
  // 60 KiB of text plus 11 characters of JSON around it make 61451 bytes, under the 64 KiB allowed
  // for one value. 4 MiB is 4194304 bytes, so about 68 such texts fit before the store's bound is
  // met.
  const std::string big(60 * 1024, 'x');
  const std::string document = R"({"text":")" + big + R"("})";
  // Keys of as many listings as it takes: one family of real keys, each a text of its own.
  const auto listing = [](int i) { return "intake.listingTimezone.venue-" + std::to_string(i) + ".wolt"; };
  int written = 0;
  std::optional<records::Rejection> refused;
  // The cap of 100 ends the loop even if no write is refused; the assertion after it then fails.
  for (int i = 0; i < 100 && !refused; ++i) {
    auto result = f.engine().settings().update_config_as("s-owner", {{listing(i), document}});
    if (result) {
      ++written;
    } else {
      refused = refusal_of(result);
    }
  }
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, RejectionCode::Invariant);
  EXPECT_EQ(refused->message, "the venue's settings would grow past 4 MiB");
  EXPECT_GT(written, 60);
  EXPECT_LT(written, 70);
  // Listings are numbered from 0, so `written` is also the number of the one refused: after 68
  // stored texts, 0 to 67, number 68 is absent.
  EXPECT_FALSE(f.setting(listing(written)));

  // Shortening a stored text is accepted on the nearly full store, and a small text for the key
  // refused a moment ago goes in as well: the bound is on size, not on the number of settings.
  EXPECT_TRUE(f.engine().settings().update_config_as("s-owner", {{listing(0), "short"}}));
  EXPECT_TRUE(f.engine().settings().update_config_as("s-owner", {{listing(written), "short"}}));
  EXPECT_EQ(refusal_of(f.engine().settings().update_config_as("s-owner", {{listing(0), big + big}})).message,
            "the setting " + listing(0) + " is larger than 64 KiB");
}

TEST(ConfigWrite, UnguardedWritesSkipTheKeyGuards) {
  support::Venue f(support::running_engine);
  staff_the_venue(f);
  // With the last argument false, a write without an actor may set permissions and the shelf label
  // style, both of which `update_config` refuses. The guards depend on the calling path, so a
  // caller passing false has to have settled who may write.
  auto stored = f.engine().settings().write_config(
      {{"permissions", R"({"roles":{}})"}, {"shelfLabels.style", "{}"}}, std::nullopt, false);
  ASSERT_TRUE(stored) << stored.error().display();
  EXPECT_EQ(payload_of(stored->at(0)).keys,
            (std::vector<std::string>{"permissions", "shelfLabels.style"}));
}

// ---------------------------------------------------------------------------------------------
// Module dependencies

TEST(ConfigWrite, CostingAndPurchasingStayBehindInventory) {
  // The wording follows the direction of the write: costing turned on without inventory asks for
  // Inventory first, and inventory turned off under costing asks for Costing off first. Purchasing
  // has one text for both directions.
  const std::string inventory_first = "Turn Inventory on first — Costing prices what Inventory counts";
  const std::string costing_off_first =
      "Costing is on and prices what Inventory counts — turn Costing off first";
  const std::string purchasing = "Purchasing requires Inventory — turn Purchasing off first";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> stored;
    ConfigEntries entries;
    std::optional<std::string> message;  // nothing: written
  };
  // The rule is judged on the state the write would leave, the stored rows overlaid with the
  // entries, so switching both modules together passes whichever is listed first. Only the exact
  // text "true" counts as on: "true " and "no" are off. Where a key comes twice the last entry
  // decides: inventory "true" and then "no" leaves it off under costing.
  const Case cases[] = {
      {"costing on, inventory off", {{"inventory.enabled", "false"}},
       {{"costing.enabled", "true"}}, inventory_first},
      {"costing on, inventory absent", {}, {{"costing.enabled", "true"}}, inventory_first},
      {"inventory off under costing", {{"inventory.enabled", "true"}, {"costing.enabled", "true"}},
       {{"inventory.enabled", "false"}}, costing_off_first},
      {"both off together", {{"inventory.enabled", "true"}, {"costing.enabled", "true"}},
       {{"inventory.enabled", "false"}, {"costing.enabled", "false"}}, {}},
      {"both on together", {}, {{"costing.enabled", "true"}, {"inventory.enabled", "true"}}, {}},
      {"stored inventory with a trailing space is off", {{"inventory.enabled", "true "}},
       {{"costing.enabled", "true"}}, inventory_first},
      {"the last entry of a key counts", {},
       {{"inventory.enabled", "true"}, {"costing.enabled", "true"}, {"inventory.enabled", "no"}},
       costing_off_first},
      {"purchasing on, inventory off", {}, {{"purchasing.enabled", "true"}}, purchasing},
      {"inventory off under purchasing", {{"inventory.enabled", "true"}, {"purchasing.enabled", "true"}},
       {{"inventory.enabled", "false"}}, purchasing},
      {"costing is checked before purchasing",
       {{"inventory.enabled", "true"}, {"costing.enabled", "true"}, {"purchasing.enabled", "true"}},
       {{"inventory.enabled", "false"}}, costing_off_first},
      {"unrelated keys are not checked", {{"costing.enabled", "true"}},
       {{"venue.name", "X"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::Venue f(support::running_engine);
    // Rows are laid down past the engine's checks, so a case can begin in a state that a write
    // would be refused for, such as costing on without inventory. A write that touches neither
    // switch still passes there.
    for (const auto& [key, text] : c.stored) f.store(key, text);
    const auto before = f.settings();
    // Checked on every path, guarded or not.
    auto result = f.engine().settings().write_config(c.entries, std::nullopt, false);
    if (!c.message) {
      ASSERT_TRUE(result) << result.error().display();
      continue;
    }
    const auto refusal = refusal_of(result);
    EXPECT_EQ(refusal, records::Rejection::make(RejectionCode::Invariant, *c.message));
    EXPECT_EQ(f.settings(), before);
    EXPECT_EQ(f.event_count(), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Documents are checked by the reader that will use them

TEST(ConfigWrite, ADocumentItsReaderWouldDropIsRefused) {
  support::Venue f(support::running_engine);
  // The faulty charges entry takes the valid venue.name down with it. The message carries the
  // parser's position: column 32 is the brace that closes the object lacking its label.
  auto refused = f.engine().settings().update_config(
      {{"venue.name", "X"}, {"charges", R"([{"id": "s", "basis": "percent"}])"}});
  EXPECT_EQ(refusal_of(refused),
            records::Rejection::make(RejectionCode::Invariant,
                                     "missing field `label` at line 1 column 32"));
  EXPECT_EQ(f.setting("venue.name"), std::nullopt);
  EXPECT_EQ(f.event_count(), 0);

  EXPECT_TRUE(f.engine().settings().update_config(
      {{"charges", R"([{"id": "s", "label": "S", "basis": "percent", "percentBp": 1000}])"}}));

  // A faulty document already stored does not block a write that leaves it as it is.
  f.store("stations", "not json");
  // The stations entry equals its stored text and drops out before its document is checked,
  // leaving venue.name as the one key in the event.
  auto stored = f.engine().settings().update_config({{"stations", "not json"}, {"venue.name", "Y"}});
  ASSERT_TRUE(stored) << stored.error().display();
  EXPECT_EQ(payload_of(stored->at(0)).keys, std::vector<std::string>{"venue.name"});
}

// ---------------------------------------------------------------------------------------------
// A failed write leaves nothing

TEST(ConfigWrite, AFailedEventAppendKeepsTheOldRows) {
  support::Venue f(support::running_engine);
  f.store("lan.port", "7355");
  // The trigger makes SQLite refuse the event while the settings rows themselves are acceptable.
  // Rows and event have to stand or fall together: after the failure lan.port still reads "7355"
  // and venue.name has no row.
  f.exec(
      "CREATE TRIGGER fail_config BEFORE INSERT ON order_events WHEN NEW.type = 'config.updated' "
      "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END");
  auto failed = f.engine().settings().update_config({{"lan.port", "8443"}, {"venue.name", "X"}});
  ASSERT_FALSE(failed);
  // A failing database is reported as a storage error, not as a refusal, so a caller can tell it
  // from a write that broke a rule.
  EXPECT_TRUE(failed.error().is_storage());
  EXPECT_EQ(f.settings(), (Rows{{"lan.port", "7355"}}));
  EXPECT_EQ(f.event_count(), 0);
  EXPECT_TRUE(f.broadcast().empty());

  f.exec("DROP TRIGGER fail_config");
  auto stored = f.engine().settings().update_config({{"lan.port", "8443"}});
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->at(0).seq, 1);  // the failed write used no number
}

TEST(ConfigWrite, AFailedRowWriteStoresNoEventAndNoEarlierRow) {
  support::Venue f(support::running_engine);
  // Here the second of two rows fails. The table accepts lan.enabled, which must still disappear
  // along with venue.name, since the write is undone as a whole.
  f.exec(
      "CREATE TRIGGER fail_row BEFORE INSERT ON venue_config WHEN NEW.key = 'venue.name' "
      "BEGIN SELECT RAISE(ABORT, 'row refused'); END");
  auto failed = f.engine().settings().update_config({{"lan.enabled", "true"}, {"venue.name", "X"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "storage: row refused");
  EXPECT_EQ(f.settings(), Rows{});
  EXPECT_EQ(f.event_count(), 0);
}

// ---------------------------------------------------------------------------------------------
// The kiosk's maintenance code

TEST(MaintenanceCode, FormRefusals) {
  support::Venue f(support::running_engine);
  // Five and nine digits fall just outside the allowed 6 to 8. The code is not trimmed (" 123456"
  // is refused), and an empty text is a faulty code, not a request to clear: clearing is done with
  // `std::nullopt`.
  for (const char* code : {"12345", "123456789", "12345a", "123 456", " 123456", ""}) {
    auto refused = f.engine().settings().set_kiosk_maintenance_code("s-owner", std::string(code));
    EXPECT_EQ(refusal_of(refused),
              records::Rejection::make(RejectionCode::Invariant,
                                       "a maintenance code is 6 to 8 digits"))
        << code;
  }
  EXPECT_EQ(f.event_count(), 0);
}

TEST(MaintenanceCode, StoredAsAPinRecordThatNoActiveStaffPinOpens) {
  support::Venue f(support::running_engine);
  f.add_staff({.id = "s-active", .name = "s-active", .role = "staff", .pin = "246810"});
  f.add_staff({.id = "s-gone", .name = "s-gone", .role = "staff", .active = false, .pin = "135790"});

  // `update_config_as` refuses this key even to the owner, so the code goes through a call of its
  // own, which compares it with the PINs of active staff and marks a match with its own reason.
  auto refused = f.engine().settings().set_kiosk_maintenance_code("s-owner", std::string("246810"));
  const auto refusal = refusal_of(refused);
  EXPECT_EQ(refusal.code, RejectionCode::Invariant);
  EXPECT_EQ(refusal.message,
            "this is a staff member's PIN — a maintenance code is typed where guests stand, so it "
            "must open nothing else");
  EXPECT_EQ(refusal.reason, records::RefusalReason::MaintenanceCodeIsAPin);
  EXPECT_EQ(refusal.permission, std::nullopt);
  EXPECT_EQ(f.event_count(), 0);

  // An inactive member's PIN opens nothing, so it may serve as the code.
  auto stored = f.engine().settings().set_kiosk_maintenance_code("s-owner", std::string("135790"));
  ASSERT_TRUE(stored) << stored.error().display();
  const auto record = f.setting("kiosk.maintenanceCode").value();
  EXPECT_TRUE(pin::parse(record));
  // The record is made over the SHA-256 hex digest of the digits, so what was typed has to be
  // hashed before it is handed to `pin::verify`.
  EXPECT_TRUE(pin::verify(record, util::sha256_hex("135790")));
  // The event names the key with no values: neither the code nor its record is repeated in the
  // event log.
  EXPECT_EQ(payload_of(stored->at(0)),
            (config::ConfigUpdatedPayload{{"kiosk.maintenanceCode"}, {}}));
  EXPECT_EQ(f.rows("SELECT actor_staff_id FROM order_events")[0][0], "s-owner");

  // Cleared once: the empty text; cleared again: nothing changes.
  auto cleared = f.engine().settings().set_kiosk_maintenance_code(std::nullopt, std::nullopt);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->size(), 1u);
  EXPECT_EQ(f.setting("kiosk.maintenanceCode"), "");
  // The row stays behind with empty text, which equals what a second clearing would write, so that
  // one yields no event.
  EXPECT_EQ(f.engine().settings().set_kiosk_maintenance_code(std::nullopt, std::nullopt)->size(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Label styles served by the back office

TEST(ServedLabelStyle, WritesGivenStylesAndClearsTheOwnerMark) {
  support::Venue f(support::running_engine);
  staff_the_venue(f);  // served styles are written whoever can sign in
  f.store("shelfLabels.styleOwner", R"({"by":"office"})");
  f.store("priceLabels.sheet", R"({"rows":8})");
  // A member that is set is written, with "" accepted for paper as a way to empty it; one left
  // unset, here sheet, keeps its stored row. The owner mark differs: left unset, it is emptied, so
  // the old mark does not outlive a style served without one.
  auto stored = f.engine().settings().set_served_label_style({.shelf = R"({"font":"A"})", .paper = ""});
  ASSERT_TRUE(stored) << stored.error().display();
  EXPECT_EQ(payload_of(stored->at(0)).keys,
            (std::vector<std::string>{"shelfLabels.style", "priceLabels.style",
                                      "shelfLabels.styleOwner"}));
  EXPECT_EQ(f.settings(), (Rows{{"permissions", kRoles},
                                {"priceLabels.sheet", R"({"rows":8})"},
                                {"priceLabels.style", ""},
                                {"shelfLabels.style", R"({"font":"A"})"},
                                {"shelfLabels.styleOwner", ""}}));
}

TEST(ServedLabelStyle, ARefusedMemberRefusesTheWholeStyle) {
  struct Case {
    engine::ServedLabelStyle style;
    std::string message;
  };
  // Each member has its own form and its own message. "3" is valid JSON but no object, designs
  // must be an array, and shelf refuses the empty text that paper accepts above. A valid shelf
  // beside a faulty paper or designs is not stored either.
  const Case cases[] = {
      {{.shelf = ""}, "a served label style is a JSON object"},
      {{.shelf = "[]"}, "a served label style is a JSON object"},
      {{.shelf = "{}", .paper = "not json"}, "a served printed-label style is a JSON object"},
      {{.sheet = "3"}, "a served label sheet is a JSON object"},
      {{.shelf = "{}", .designs = "{}"}, "served label designs are a JSON array"},
      {{.designs = ""}, "served label designs are a JSON array"},
      {{.owner = "[]"}, "a served owner mark is a JSON object"},
  };
  for (const auto& c : cases) {
    support::Venue f(support::running_engine);
    EXPECT_EQ(refusal_of(f.engine().settings().set_served_label_style(c.style)),
              records::Rejection::make(RejectionCode::Invariant, c.message));
    EXPECT_EQ(f.settings(), Rows{});
    EXPECT_EQ(f.event_count(), 0);
  }
}
