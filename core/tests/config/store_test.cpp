/*
 * Tests the settings store from the raw text up: reading a key, trimming and parsing its text,
 * deciding which right a write needs, choosing which changes are logged with their values, and the
 * network and time clock settings built on top. The fixture cases write text with `store` and read
 * it back through the readers; the plain ones call the functions directly. The readers share a
 * pattern: a database error fails the outer result, while a number or switch that cannot be used
 * gives a default or off, without an error.
 */
#include "config/store.hpp"

#include <nlohmann/json.hpp>

#include <set>

#include "config/documents.hpp"
#include "config/network.hpp"
#include "config/rows.hpp"
#include "config/text.hpp"
#include "config/venue.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"

namespace corvanto::config {
namespace {

using support::VenueTest;
using Store = VenueTest;

// Absent and empty are different results, and the text comes back with its spaces and line end
// intact, so trimming is up to whoever interprets it.
TEST_F(Store, ValueIsTheStoredTextOrNothing) {
  EXPECT_EQ(value(conn(), "venue.name").value(), std::nullopt);
  store("venue.name", "");
  EXPECT_EQ(value(conn(), "venue.name").value(), std::optional<std::string>(""));
  store("venue.name", " Café \n");
  EXPECT_EQ(value(conn(), "venue.name").value(), std::optional<std::string>(" Café \n"));
  EXPECT_EQ(value(conn(), "Venue.name").value(), std::nullopt) << "keys are case-sensitive";
}

// A text that parses as a JSON string is unwrapped; other text is the name as it stands. So `42`,
// though valid JSON, stays `42`.
TEST_F(Store, TheVenueNameIsPlainTextAndAnOlderJsonStringReadsAsItsText) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {"The Corner", "The Corner"},
      {"\"The Corner\"", "The Corner"},  // as an older first run wrote it
      {"\"Joe's\" bar", "\"Joe's\" bar"},  // quotes inside a name that is no JSON stay
      {"42", "42"},
  };
  // Nothing is erased between cases, so the absent one must stay first: once a name is stored,
  // each later case has one.
  for (const auto& [stored, read] : cases) {
    if (stored) store("venue.name", *stored);
    EXPECT_EQ(stored_venue_name(conn()).value(), read) << stored.value_or("(absent)");
    // Only this reader fills in a default name; `stored_venue_name` lets a caller see that none
    // was stored.
    EXPECT_EQ(venue_name(conn()).value(), read.value_or("Corvanto"));
  }
}

// A failure must not turn into a default, or a broken database would look like a venue that never
// changed its settings. `switch_on` is handed true as its default here and still has to fail.
TEST_F(Store, DatabaseErrorsPassUpFromEveryReader) {
  break_settings();
  auto raw = value(conn(), "lan.port");
  ASSERT_FALSE(raw);
  EXPECT_NE(raw.error().message.find("venue_config"), std::string::npos);
  EXPECT_FALSE(switch_on(conn(), "lan.advertise", true));
  EXPECT_FALSE(lan_enabled(conn()));
  EXPECT_FALSE(lan_port(conn()));
  EXPECT_FALSE(agent_port(conn()));
  EXPECT_FALSE(timeclock_long_shift_hours(conn()));
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim(" \t\r\n x y \v\f"), "x y");
  // These take two or three bytes each in UTF-8: U+00A0 is C2 A0 and U+0085 is C2 85. Trimming has
  // to work on whole characters, for a test on single bytes would miss them or leave half of one
  // behind.
  EXPECT_EQ(trim("\u00A0\u2003\u3000true\u2028\u0085"), "true");
  EXPECT_EQ(trim("\u200Btrue"), "\u200Btrue") << "a zero-width space is not white space";
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim("é"), "é");
  // C2 is the first byte of both two-byte spaces above. Alone at the end of the text it is no
  // character, so it must neither be dropped nor make the trim look past the end.
  EXPECT_EQ(trim("\xC2"), "\xC2") << "a broken sequence is kept";
}

// After trimming, the text must be exactly `true`: no other case, no number, no JSON quotes. A
// damaged text therefore reads as off.
TEST(Text, SwitchIsOnOnlyForTrimmedTrue) {
  for (const char* on : {"true", " true\n", "\u00A0true\t"}) EXPECT_TRUE(switch_text_on(on)) << on;
  for (const char* off : {"false", "", "null", "True", "TRUE", "1", "\"true\"", "tru e", "yes"})
    EXPECT_FALSE(switch_text_on(off)) << off;
}

// The target type sets the range and whether a minus is allowed. One leading plus is accepted and
// white space around the number is trimmed, but none is allowed inside it.
TEST(Text, WholeNumbersFollowTheirWidth) {
  EXPECT_EQ(parse_whole_trimmed<std::uint16_t>("+8080"), 8080);
  EXPECT_EQ(parse_whole_trimmed<std::uint16_t>(" 8080\n"), 8080);
  EXPECT_EQ(parse_whole_trimmed<std::uint16_t>("65535"), 65535);
  // 65536 is one past the 16-bit range and must be refused, not wrapped to 0. `-0` is refused here
  // because the type is unsigned, while the signed parse below reads it as 0.
  for (const char* bad :
       {"65536", "-1", "-0", "8080.0", "\"8080\"", "80 80", "", "+", "1e3", "++1", "0x10"})
    EXPECT_EQ(parse_whole_trimmed<std::uint16_t>(bad), std::nullopt) << bad;
  // The lowest int64 has no positive counterpart, so reading the digits as a positive int64 and
  // negating afterwards would overflow on this input.
  EXPECT_EQ(parse_whole_trimmed<std::int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parse_whole_trimmed<std::int64_t>("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parse_whole_trimmed<std::int64_t>("9223372036854775808"), std::nullopt);
  EXPECT_EQ(parse_whole_trimmed<std::int64_t>("-9223372036854775809"), std::nullopt);
  EXPECT_EQ(parse_whole_trimmed<std::int64_t>("-0"), 0);
  EXPECT_EQ(parse_whole_trimmed<std::int64_t>("-"), std::nullopt);
}

TEST(KeysOf, KeepsTrimmedBrandKeysOnceInFirstSeenOrder) {
  // A key needs text on both sides of its first slash, so `/i2`, `acme/` and `plain` drop out, as
  // do the number and the null. Trimming comes before the comparison, which makes the first two
  // entries one key. Further slashes belong to the item part, as in `acme/menu/i3`.
  auto doc = nlohmann::json::parse(
      R"([" acme/i1 ", "acme/i1", "/i2", "acme/", "plain", 7, "acme/menu/i3", null, "b/x"])");
  EXPECT_EQ(keys_of(&doc), (std::vector<std::string>{"acme/i1", "acme/menu/i3", "b/x"}));
  // Only an array is searched: the object and the bare string both contain `b/c` and still give
  // nothing. A null pointer, checked last, counts as an empty list too.
  for (const char* other : {R"({"a": "b/c"})", R"("b/c")", "null"}) {
    auto j = nlohmann::json::parse(other);
    EXPECT_TRUE(keys_of(&j).empty()) << other;
  }
  EXPECT_TRUE(keys_of(nullptr).empty());
}

// Rows can overlap in what they cover, so their order matters; a key that no row covers is unknown
// and gets no right at all.
TEST(KeyGuard, FirstMatchingRowDecides) {
  struct Case {
    const char* key;
    KeyGuard guard;
  };
  // Many cases come in pairs that differ by little. `lan.port` is known, while `Lan.port`, `
  // lan.port` and `lan.` are not: case, spaces and the whole key count. Switches often need
  // another right than their module's other keys: `intake.enabled` takes `venue.write` but
  // `intake.bridge` takes `intake.write`, and `stations.enabled` accepts either of two. The
  // listing keys carry two parts after their prefix, and both must be non-empty; the first may
  // contain dots, as `venue.one` does. When a row is added or moved, extend this table with the
  // key and a near miss.
  const Case cases[] = {
      {"permissions", KeyGuard::roles_editor()},
      {"permissions.preserved", KeyGuard::roles_editor()},
      {"kiosk.maintenanceCode", KeyGuard::roles_editor()},
      {"permissionsX", KeyGuard::unknown()},
      {"security.pinLength", KeyGuard::unknown()},
      {"security.", KeyGuard::unknown()},
      {"security", KeyGuard::unknown()},
      {"approvals.voidThresholdMinor", KeyGuard::needs("venue.write")},
      {"payments.cashRounding", KeyGuard::needs("venue.write")},
      {"payments.cashRoundingX", KeyGuard::unknown()},
      {"payments.methods", KeyGuard::needs("sales.write")},
      {"agent.enabled", KeyGuard::needs("devices.write")},
      {"lan.", KeyGuard::unknown()},
      {"lan.port", KeyGuard::needs("devices.write")},
      {"Lan.port", KeyGuard::unknown()},
      {"backup.destination", KeyGuard::needs("data.reset")},
      {"backup.encrypted", KeyGuard::needs("data.reset")},
      {"backup.custody", KeyGuard::needs("data.reset")},
      {"backup.encryptedX", KeyGuard::unknown()},
      {"shelfLabels.style", KeyGuard::needs("catalog.write")},
      {"priceLabels.sheet", KeyGuard::needs("catalog.write")},
      {"costing.policy", KeyGuard::needs("costing.write")},
      {"costing.enabled", KeyGuard::needs("venue.write")},
      {"stations", KeyGuard::needs("hardware.write")},
      {"routing", KeyGuard::needs("hardware.write")},
      {"stations.ageThresholds", KeyGuard::needs("hardware.write")},
      {"displays.orderDisplay", KeyGuard::needs("hardware.write")},
      {"stationsX", KeyGuard::unknown()},
      {"zones", KeyGuard::needs("venue.write")},
      {"floorDecor", KeyGuard::needs("venue.write")},
      {"cameras", KeyGuard::needs("venue.write")},
      {"floor.tableService", KeyGuard::needs("venue.write")},
      {"service.manualOrderTypes", KeyGuard::needs("venue.write")},
      {"orders.defaultType", KeyGuard::needs("venue.write")},
      {"coursing.names", KeyGuard::needs("venue.write")},
      {"returns.windowDays", KeyGuard::needs("venue.write")},
      {"timeclock.longShiftHours", KeyGuard::needs("venue.write")},
      {"catalog.fields", KeyGuard::needs("catalog.write")},
      {"catalog.itemNoun", KeyGuard::needs("catalog.write")},
      {" lan.port", KeyGuard::unknown()},
      // What each settings tab saves needs what opens the tab.
      {"venue.name", KeyGuard::needs("venue.write")},
      {"venue.local", KeyGuard::needs("venue.write")},
      {"venue", KeyGuard::unknown()},
      {"brands", KeyGuard::needs("venue.write")},
      {"brandsX", KeyGuard::unknown()},
      {"channels", KeyGuard::needs("venue.write")},
      {"dayparts", KeyGuard::needs("venue.write")},
      {"openingHours", KeyGuard::needs("venue.write")},
      {"businessDate.rolloverHour", KeyGuard::needs("venue.write")},
      {"locale", KeyGuard::needs("venue.write")},
      {"locale.uiLanguage", KeyGuard::unknown()},
      {"tax.rates", KeyGuard::needs("venue.write")},
      {"tax.defaultRateId", KeyGuard::needs("venue.write")},
      {"appearance.skin", KeyGuard::needs("venue.write")},
      {"updates.autoCheck", KeyGuard::needs("venue.write")},
      {"telemetry.enabled", KeyGuard::needs("venue.write")},
      {"telemetry.endpoint", KeyGuard::unknown()},
      {"timeclock.enabled", KeyGuard::needs("venue.write")},
      {"floor.enabled", KeyGuard::needs("venue.write")},
      {"stations.enabled", KeyGuard::needs_either("hardware.write", "venue.write")},
      {"shelfLabels.enabled", KeyGuard::needs("venue.write")},
      {"kiosk.enabled", KeyGuard::needs("venue.write")},
      {"kiosk.welcome", KeyGuard::unknown()},
      {"agent.enabled", KeyGuard::needs("devices.write")},
      {"scan.enabled", KeyGuard::needs_either("hardware.write", "venue.write")},
      {"scale.enabled", KeyGuard::needs_either("hardware.write", "venue.write")},
      {"scan.labelLayout", KeyGuard::needs("hardware.write")},
      {"scale.device", KeyGuard::needs("hardware.write")},
      {"fiscal.path", KeyGuard::needs("fiscal.write")},
      {"fiscal.device", KeyGuard::needs("fiscal.write")},
      {"scanner", KeyGuard::unknown()},
      {"charges", KeyGuard::needs("sales.write")},
      {"charges.x", KeyGuard::unknown()},
      {"catalog.priceLists", KeyGuard::needs("catalog.write")},
      {"catalog.languages", KeyGuard::needs("catalog.write")},
      {"pricing.bindings", KeyGuard::needs("catalog.write")},
      // Keys no tab saved once went unguarded: each now needs what opens its module's tab.
      {"intake.bridge", KeyGuard::needs("intake.write")},
      {"intake.commissionTerms", KeyGuard::needs("intake.write")},
      {"intake.enabled", KeyGuard::needs("venue.write")},
      {"customers.groups", KeyGuard::needs("venue.write")},
      {"loyalty.programs", KeyGuard::needs("venue.write")},
      {"inventory.recipes", KeyGuard::needs("venue.write")},
      {"inventory.fields", KeyGuard::needs("venue.write")},
      {"inventory.locations", KeyGuard::needs("venue.write")},
      {"inventory.locationList", KeyGuard::needs("venue.write")},
      {"kds.bumpGraceSeconds", KeyGuard::needs("hardware.write")},
      {"b2b.invoicePrefix", KeyGuard::unknown()},
      // Its switch too, though the modules tab shows it: documents go out in the company's name.
      {"b2b.enabled", KeyGuard::needs("fiscal.write")},
      {"b2b.waybillDefaults", KeyGuard::needs("fiscal.write")},
      {"cameras.viewRoles", KeyGuard::needs("cameras.write")},
      {"cameras.enabled", KeyGuard::needs("venue.write")},
      {"sync.catalogPollMinutes", KeyGuard::needs("backoffice.write")},
      {"made.up", KeyGuard::unknown()},
      {"", KeyGuard::unknown()},
      // Only the keys the program reads: a module's prefix alone does not make a key known.
      {"loyalty.rules", KeyGuard::unknown()},
      {"kiosk.zz.invented", KeyGuard::unknown()},
      {"cameras.insecureTls", KeyGuard::unknown()},
      {"kiosk.skins", KeyGuard::needs("venue.write")},
      {"cameras.providers", KeyGuard::needs("cameras.write")},
      {"shelfLabels.connections", KeyGuard::needs("catalog.write")},
      // The keys of one listing: its bridge venue, encoded, and its platform.
      {"intake.listingTimezone.v%201.wolt", KeyGuard::needs("intake.write")},
      {"intake.stockSync.venue.one.glovo", KeyGuard::needs("intake.write")},
      {"intake.stockSync.v1.", KeyGuard::unknown()},
      {"intake.listingTimezone..wolt", KeyGuard::unknown()},
  };
  for (const auto& c : cases) EXPECT_EQ(key_guard(c.key), c.guard) << c.key;
}

// The write path knows a key only by its row: a listed setting without one would be refused as
// unknown, and a key with two rows would be written by whichever the lookup met first.
TEST(KeyGuard, EveryListedSettingHasExactlyOneRow) {
  // A multiset keeps repeats, so `count` reveals a key listed twice, whether within one table or
  // across two.
  std::multiset<std::string_view> rows;
  // The scalar rows are held in a tuple, which a range loop cannot walk, so `std::apply` unpacks
  // it and the fold inserts each key.
  std::apply([&](const auto*... scalar) { (rows.insert(scalar->key), ...); }, kScalarRows);
  for (const auto* text : kTextRows) rows.insert(text->key);
  for (const auto* text : kPageRows) rows.insert(text->key);
  for (const auto key : rows) EXPECT_EQ(rows.count(key), 1u) << key;
  // The callback is called with the setting's type as a template argument, so the lambda has to be
  // a template although only the key is used here.
  each_setting_document([&]<class V>(std::string_view key) {
    EXPECT_EQ(rows.count(key), 1u) << key << " is a document without a row";
    EXPECT_NE(key_guard(key).kind, KeyGuard::Kind::Unknown) << key;
  });
  // For scalars it is enough to ask that the guard knows the key; the loop over `rows` has already
  // ruled out a repeated row.
  each_setting_scalar([&]<class V>(std::string_view key) {
    EXPECT_NE(key_guard(key).kind, KeyGuard::Kind::Unknown) << key;
  });
}

// The arguments are the key, the text before and the text after. The key must be listed and both
// texts short for the value to be logged; a missing earlier text is no obstacle.
TEST(LogsValue, ListedKeysWithShortTexts) {
  for (const char* key : {"approvals.voidThresholdMinor", "security.idleMode", "security.lockAfterMinutes",
                          "loyalty.enabled", "telemetry.enabled", "lan.port", "lan.enabled",
                          "payments.cashRounding", "service.manualOrderTypes"})
    EXPECT_TRUE(logs_value(key, std::nullopt, "x")) << key;
  // A key with no row is never written, so never logged, whatever its name looks like.
  for (const char* key : {"security.coverImage", "stations", "charges", "lan.portX", "enabled", "security.pinLength",
                          "made.enabled"})
    EXPECT_FALSE(logs_value(key, std::nullopt, "x")) << key;

  // The limit is 200 characters and holds for each side by itself: two texts of 200 pass together,
  // while 201 on either side is refused.
  const std::string k200(200, 'k'), k201(201, 'k');
  std::string wide;
  // Each of these letters is two bytes in UTF-8, so the text is 400 bytes long but 200 characters
  // and must still pass.
  for (int i = 0; i < 200; ++i) wide += "é";
  EXPECT_TRUE(logs_value("lan.port", std::nullopt, k200));
  EXPECT_FALSE(logs_value("lan.port", std::nullopt, k201));
  EXPECT_FALSE(logs_value("lan.port", k201, "1"));
  EXPECT_TRUE(logs_value("lan.port", k200, k200));
  EXPECT_TRUE(logs_value("lan.port", wide, wide)) << "characters count, not bytes";
}

// `keys` names each changed setting, while `values` carries texts for only some of them:
// `stations` is reported as changed without its content. A missing `before` is written as null, so
// a first write can be told from a change.
TEST(ConfigUpdatedPayload, JsonForm) {
  ConfigUpdatedPayload payload{{"lan.enabled", "stations"},
                               {{"lan.enabled", std::nullopt, "true"}}};
  EXPECT_EQ(records::to_text(payload),
            R"({"keys":["lan.enabled","stations"],"values":[{"key":"lan.enabled","before":null,)"
            R"("after":"true"}]})");
  // With no entries, `values` is left out of the text entirely instead of being written as an
  // empty list.
  EXPECT_EQ(records::to_text(ConfigUpdatedPayload{{"stations"}, {}}), R"({"keys":["stations"]})");
  auto read = records::read_text<ConfigUpdatedPayload>(
      R"({"keys":["a"],"values":[{"key":"a","before":"x","after":"y"}]})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->values.at(0).before, "x");
}

// ---- network, assistant and time clock -------------------------------------------------------

using Network = VenueTest;

// Until `lan.enabled` is written, the answer comes from the device registry: the master and the
// agent do not turn the network on, and neither does an inactive display; one active display does.
// Once the key is stored, its text alone decides.
TEST_F(Network, LanFollowsActiveDevicesUntilTheSwitchIsWritten) {
  conn().exec("INSERT INTO device_registry (id, name, role) VALUES ('m', 'Master', 'master')");
  conn().exec("INSERT INTO device_registry (id, name, role) VALUES ('a', 'Assistant', 'agent')");
  EXPECT_FALSE(lan_enabled(conn()).value());
  conn().exec("INSERT INTO device_registry (id, name, role, active) VALUES ('k', 'Kds', 'kds', 0)");
  EXPECT_FALSE(lan_enabled(conn()).value());
  conn().exec("UPDATE device_registry SET active = 1 WHERE id = 'k'");
  EXPECT_TRUE(lan_enabled(conn()).value());
  // The display is still active at this point, so a false result can only come from the stored
  // switch.
  store("lan.enabled", "false");
  EXPECT_FALSE(lan_enabled(conn()).value()) << "the registry is not consulted once written";
  store("lan.enabled", " true\n");
  EXPECT_TRUE(lan_enabled(conn()).value());
}

// Without a stored switch the registry has to be read, and its loss is an error. With the switch
// stored the missing table is never touched, so the same call succeeds.
TEST_F(Network, LanRegistryErrorPassesUp) {
  conn().exec("DROP TABLE device_registry");
  EXPECT_FALSE(lan_enabled(conn()));
  store("lan.enabled", "true");
  EXPECT_TRUE(lan_enabled(conn()).value());
}

// Usable ports run from 1024 to 65535. Anything else gives the default, 7355 for the network and
// 7356 for the agent, and is not moved to the nearest bound: 1023 becomes 7355, not 1024.
TEST_F(Network, PortsTakeOnlyUnprivilegedNumbers) {
  struct Case {
    std::optional<const char*> stored;
    std::uint16_t lan, agent;
  };
  const Case cases[] = {
      {std::nullopt, 7355, 7356}, {"1023", 7355, 7356},     {"1024", 1024, 1024},
      {"65535", 65535, 65535},    {"65536", 7355, 7356},    {"80.5", 7355, 7356},
      {"+8443", 8443, 8443},      {"-8443", 7355, 7356},    {"0", 7355, 7356},
      {" 7400 \n", 7400, 7400},   {"\"7400\"", 7355, 7356}, {"", 7355, 7356},
  };
  // Both keys get the same text, so the two columns differ only where the defaults apply. The
  // absent case erases the keys, which the others cannot stand for, since an empty text is still a
  // stored one.
  for (const auto& c : cases) {
    std::optional<std::string_view> text;
    if (c.stored) text = *c.stored;
    store_or_erase("lan.port", text);
    store_or_erase("agent.port", text);
    EXPECT_EQ(lan_port(conn()).value(), c.lan) << c.stored.value_or("absent");
    EXPECT_EQ(agent_port(conn()).value(), c.agent) << c.stored.value_or("absent");
  }
}

// The two switches have opposite defaults, on for `lan.advertise` and off for `agent.enabled`. A
// default holds only while no text is stored: an empty text or `null` turns advertising off and
// does not restore its default of on.
TEST_F(Network, SwitchDefaultsApplyOnlyWhenAbsent) {
  EXPECT_TRUE(lan_advertise(conn()).value());
  EXPECT_FALSE(agent_enabled(conn()).value());
  store("lan.advertise", "");
  EXPECT_FALSE(lan_advertise(conn()).value());
  store("lan.advertise", "null");
  EXPECT_FALSE(lan_advertise(conn()).value());
  store("agent.enabled", "  true  ");
  EXPECT_TRUE(agent_enabled(conn()).value());
  store("agent.enabled", "True");
  EXPECT_FALSE(agent_enabled(conn()).value());
}

TEST_F(Network, LongShiftHoursAtLeastOne) {
  EXPECT_EQ(timeclock_long_shift_hours(conn()).value(), 14);
  // Whole numbers from 1 up are taken and the rest give 14, fractions and quoted numbers included.
  // The last value is too large for 32 bits and must come through unchanged, so the hours need a
  // 64-bit type all the way.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"0", 14},    {"-3", 14},     {"1", 1},  {"48", 48},
      {"12.5", 14}, {"\"12\"", 14}, {"+9", 9}, {"99999999999", 99999999999}};
  for (auto [stored, hours] : cases) {
    store("timeclock.longShiftHours", stored);
    EXPECT_EQ(timeclock_long_shift_hours(conn()).value(), hours) << stored;
  }
}

// Unlike documents that do not parse, which log a warning, a bad number or switch falls back
// silently. The stored `{` still counts as a written switch, so it reads as off and the registry
// is not asked.
TEST_F(Network, UnusableNumbersAndSwitchesAreNeverLogged) {
  util::LogCapture capture;
  store("lan.port", "nonsense");
  store("lan.enabled", "{");
  store("timeclock.longShiftHours", "[]");
  EXPECT_EQ(lan_port(conn()).value(), 7355);
  EXPECT_FALSE(lan_enabled(conn()).value());
  EXPECT_EQ(timeclock_long_shift_hours(conn()).value(), 14);
  EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
}  // namespace corvanto::config
