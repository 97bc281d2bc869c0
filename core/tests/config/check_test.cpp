/*
 * Pins down, key by key, which setting texts check_document accepts and what it says when it
 * refuses one. The tests are tables of rows run through expect: a row without a refusal must pass,
 * and one with a refusal must fail with exactly that sentence. Some sentences come from reading
 * the JSON into a record and end in a line and column, while others state a rule of the setting in
 * plain words. Since they are compared whole, rewording a message breaks its row, and so does
 * changing the spacing of a row's JSON when that moves the reported column.
 */
#include "config/check.hpp"

#include <gtest/gtest.h>

#include "util/log.hpp"

namespace corvanto::config {
namespace {

// One row of the tables below. Key and text point at string literals, which outlive the loop. An
// optional refusal keeps "accepted" apart from any sentence, so {} in a row means the check must
// pass.
struct Case {
  const char* key;
  // The raw text as it would be stored. It may be blank, which several keys accept, or no JSON at
  // all.
  const char* text;
  std::optional<std::string> refusal;  // nothing: accepted
};

// Runs one row. A failed ASSERT leaves only this helper, not the test that called it, so the
// remaining rows still run and one run shows every row that broke. Key and text are added to the
// messages because failures from all tables are reported at the same few lines.
void expect(const Case& c) {
  auto checked = check_document(c.key, c.text);
  if (!c.refusal) {
    EXPECT_TRUE(checked) << c.key << " = " << c.text << ": " << (checked ? "" : checked.error());
  } else {
    // This has to be an ASSERT: an accepted document holds no error, so the comparison after it
    // must not be reached.
    ASSERT_FALSE(checked) << c.key << " = " << c.text;
    EXPECT_EQ(checked.error(), *c.refusal) << c.key << " = " << c.text;
  }
}

TEST(CheckDocument, KeysThatAreNoDocumentsPass) {
  // The text is broken on purpose, so a key whose form is checked would be refused here. "Charges"
  // shows that keys are matched with their case, since "charges" is a document with rows below.
  // Sharing a prefix with a document does not make a key one either: kiosk.enabled passes, while
  // kiosk.hours refuses a lone brace.
  for (const char* key : {"venue.name", "lan.port", "kiosk.enabled", "kiosk.payment",
                          "tax.defaultRateId", "shelfLabels.style", "Charges"})
    EXPECT_TRUE(check_document(key, "{not json")) << key;
}

// Some rules only show when rows are compared. Blank text passes for openingHours, fiscal.path and
// venue.legalEntity, yet the JSON null is refused for the last two. Inside a document null passes
// for toGoBp but not for when. A repeated id in a station is refused, while a price list may name
// x twice. Whole-number members refuse 5.0 just as they refuse 1.5. Opening from 18:00 to 02:00
// passes, so a range may close at an earlier hour than it opens, and only equal times are refused.
TEST(CheckDocument, WholeDocumentsRefuseWhatTheirReaderDrops) {
  // The column is that of the last character read when the fault showed. In the second charges row
  // the object closes at column 32, and only there is label known to be missing. The amount 1.5
  // ends at column 73, and a bare null ends at column 4. In the stations row with two ids the
  // second name ends at column 21, so the repeat is refused before its value "bar" is read.
  const Case cases[] = {
      {"charges", R"([{"id": "s", "label": "S", "basis": "percent", "percentBp": 1000}])", {}},
      {"charges", R"([{"id": "s", "basis": "percent"}])",
       "missing field `label` at line 1 column 32"},
      {"charges", R"([{"id": "s", "label": "S", "basis": "fixed_per_order", "amountMinor": 1.5}])",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 73"},
      {"payments.methods", R"([{"id": "cash", "kind": "cash"}])", {}},
      {"payments.methods", R"([{"id": "cash", "enabled": "yes"}])",
       "invalid type: string \"yes\", expected a boolean at line 1 column 32"},
      {"payments.methods",
       R"([{"id": "card", "kind": "card", "surcharge": {"basis": "fixed", "amountMinor": 30,
           "gate": {"direction": "at_or_above", "totalMinor": 1000}}}])",
       {}},
      // A gate of neither direction would let no fee through, where a reader of the document
      // might drop the gate instead and ask for the fee.
      {"payments.methods",
       R"([{"id": "card", "kind": "card", "surcharge": {"basis": "fixed", "amountMinor": 30,
           "gate": {"direction": "between", "totalMinor": 1000}}}])",
       "unknown surcharge gate direction: between"},
      {"stations", R"([{"id": "grill", "name": "Grill", "output": "both", "itemLabels": {"printerId": "l1", "auto": true}}])", {}},
      {"stations", R"([{"id": "k"}, {"name": "no id"}])", "missing field `id` at line 1 column 31"},
      {"locale", R"({"weekStart": "sun", "holidays": [{"date": "2025-01-07", "name": "Christmas", "closed": true}]})", {}},
      {"locale", R"({"weekStart": "tue"})", "weekStart is not one of the offered choices"},
      {"locale", R"({"holidays": [{"date": "2025-02-30"}]})", "a holiday has no calendar date (YYYY-MM-DD)"},
      {"openingHours", R"([{"day": 4, "open": "18:00", "close": "02:00"}])", {}},
      {"openingHours", "", {}},
      {"openingHours", R"([{"day": 7, "open": "09:00", "close": "10:00"}])", "an opening range names a day that is not a weekday"},
      {"openingHours", R"([{"day": 1, "open": "10:00", "close": "10:00"}])", "a day cannot open and close at the same minute"},
      {"payments.cashRounding", R"({"enabled": true, "incrementMinor": 5})", {}},
      // The reader rounds nothing without a step, so an enabled rounding without one is refused.
      {"payments.cashRounding", R"({"enabled": true})", "cash rounding needs an increment"},
      {"payments.cashRounding", R"({"enabled": true, "incrementMinor": 0})", "cash rounding needs an increment"},
      {"payments.cashRounding", R"({"enabled": false})", {}},
      {"payments.cashRounding", R"({"enabled": true, "incrementMinor": 5.0})",
       "invalid type: floating point `5.0`, expected i64 at line 1 column 39"},
      {"fiscal.path", R"("daisy")", {}},
      {"fiscal.path", R"("none")", {}},
      {"fiscal.path", "", {}},
      {"fiscal.path", R"("epson")",
       "unknown fiscal path `epson`, expected one of `daisy`, `manual`, `bank_terminal` or `none`"},
      {"fiscal.path", "null", "invalid type: null, expected a string at line 1 column 4"},
      {"fiscal.device", R"({"driverId": "daisy", "settings": {"port": "/dev/ttyUSB0"}})", {}},
      // Even blank: a field the page may fill is one the venue's copy must never carry.
      {"fiscal.device", R"({"driverId": "daisy", "settings": {"operatorPassword": ""}})",
       "the operator password is a credential, which the back end keeps: set it with set_secret"},
      {"fiscal.device", R"({"driverId": "daisy", "settings": {"port": "/dev/ttyUSB0", "operatorPassword": "0000"}})",
       "the operator password is a credential, which the back end keeps: set it with set_secret"},
      {"catalog.priceLists", R"({"lists": [{"id": "a", "prices": {"x": 1, "x": 2}}]})", {}},
      {"catalog.priceLists", R"({"lists": [{"name": "no id"}]})",
       "missing field `id` at line 1 column 28"},
      {"pricing.bindings", R"({"rules": [{"priceListId": "a", "when": {"channel": "bar"}}]})", {}},
      {"pricing.bindings", R"({"rules": [{"priceListId": "a", "when": null}]})",
       "invalid type: null, expected struct PricingWhen at line 1 column 44"},
      {"dayparts", R"([{"id": "lunch", "start": "11:00", "end": "15:00"}])", {}},
      {"dayparts",
       R"([{"id": "lunch", "start": "11:00", "end": "15:00"}, {"id": "b", "start": "9:00", "end": "11:00"}])",
       "daypart `b` start `9:00` is not a time of day HH:MM"},
      {"dayparts", R"([{"id": "lunch", "start": "11:00"}])",
       "missing field `end` at line 1 column 34"},
      {"tax.rates", R"([{"id": "standard", "bp": 2000, "toGoBp": null}])", {}},
      {"tax.rates", R"([{"id": "standard"}])", "missing field `bp` at line 1 column 19"},
      {"venue.legalEntity", R"({"vatPayer": false, "name": "Ltd"})", {}},
      {"venue.legalEntity", "  ", {}},
      {"venue.legalEntity", "null", "invalid type: null, expected struct Legal at line 1 column 4"},
      {"receipt", R"({"numbering": {"mode": "local", "start": 5}})", {}},
      {"receipt", R"({"numbering": {"mode": 1}})",
       "invalid type: integer `1`, expected a string at line 1 column 24"},
      {"stations", R"([{"id": "grill"}])", {}},
      {"stations", R"([{"id": "grill", "id": "bar"}])", "duplicate field `id` at line 1 column 21"},
      {"routing", R"([{"match": {"brand": "x"}, "stationId": "grill"}])", {}},
      {"routing", R"([{"stationId": "grill"}])", "missing field `match` at line 1 column 23"},
      {"customers.groups", R"({"groups": [{"id": "vip"}]})", {}},
      {"customers.groups", R"({"groups": [{"id": 5}]})",
       "invalid type: integer `5`, expected a string at line 1 column 20"},
      {"loyalty.programs", R"({"programs": [{"id": "p", "name": "P", "unit": "points"}]})", {}},
      {"loyalty.programs",
       R"({"programs": [{"id": "p", "name": "P", "unit": "points", "tiers": [{"id": "t", "name": "T"}]}]})",
       "loyalty program p: a tier cannot be read (missing field `threshold`)"},
      {"loyalty.programs", R"({"programs": [{"id": "p", "name": "P", "unit": "miles"}]})",
       "loyalty program p cannot be read (unit: unknown variant `miles`, expected one of `points`, "
       "`stamps`, `visits`)"},
  };
  // Set up before the first check, so that the assertion after the loop covers accepted and
  // refused rows alike. A check that reported a refusal through the log as well as its result
  // would fail here.
  util::LogCapture capture;
  for (const auto& c : cases) expect(c);
  EXPECT_TRUE(capture.lines().empty()) << "a check logs nothing";
}

// Entries are counted from 1 in these sentences: when the second collection reuses the id "a", the
// refusal names kiosk.collections 2. Repeats are judged by key, since kiosk.hidden may list a/i1
// twice. Blank texts differ too: an empty "de" in kiosk.attractText passes, but a collection whose
// only title is a space has no title.
TEST(CheckDocument, KioskDocumentsRefuseWhatTheReaderLeavesOut) {
  // Several rows sit right at a limit, so a bound moved by one shows up. Eight featured items pass
  // and nine are refused, an idle warning of 60 seconds passes and 4 is below the least of 5, and
  // a screensaver image of 2 seconds is below the least of 3. A null imageSeconds passes as if it
  // were not given. The display scale is a list and not a range: 80 lies between 75 and 90 and is
  // still refused. Choices are matched with their case, so "Still" is not "still".
  const Case cases[] = {
      {"kiosk.orderTypes", R"(["dine_in", "take_away"])", {}},
      {"kiosk.orderTypes", "[]", {}},
      {"kiosk.orderTypes", R"(["dine_in", "bar"])",
       "\"bar\" is not an order type (dine_in, take_away or delivery)"},
      {"service.manualOrderTypes", R"("dine_in")",
       "a list of order types is a JSON array of texts"},
      {"kiosk.hidden", R"({"categories": ["a/drinks"], "items": ["a/i1", "a/i1"]})", {}},
      {"kiosk.hidden", R"({"categories": ["drinks"]})",
       "kiosk.hidden categories: \"drinks\" is not a key of a brand, \"/\" and an id"},
      {"kiosk.hidden", R"(["a/b"])", "kiosk.hidden is a JSON object"},
      {"kiosk.featured", R"(["a/1", "a/2", "a/3", "a/4", "a/5", "a/6", "a/7", "a/8"])", {}},
      {"kiosk.featured", R"(["a/1", "a/2", "a/3", "a/4", "a/5", "a/6", "a/7", "a/8", "a/9"])",
       "kiosk.featured holds 9 items; the kiosk shows at most 8"},
      {"kiosk.suggestions",
       R"([{"offer": ["a/1"], "whenCategory": "collection:x", "title": {"en": "Hi"}}])",
       {}},
      {"kiosk.suggestions", R"([{"offer": ["a/1", "a/2", "a/3", "a/4"]}])",
       "kiosk.suggestions 1 offers 4 items; at most 3 are offered"},
      {"kiosk.suggestions", R"([{"offer": []}])", "kiosk.suggestions 1 offers no item"},
      {"kiosk.suggestions", R"([{"offer": ["a/1"], "whenCategory": "drinks"}])",
       "kiosk.suggestions 1: \"drinks\" is neither a section key nor \"collection:\" and an id"},
      {"kiosk.suggestions", R"([{"offer": ["a/1"], "timing": "later"}])",
       "kiosk.suggestions 1: timing \"later\" is neither \"checkout\" nor \"after_add\""},
      {"kiosk.collections",
       R"([{"id": "summer", "title": {"en": "Summer"}, "items": ["a/1"]}])",
       {}},
      {"kiosk.collections", R"([{"id": "a b", "title": {"en": "A"}}])",
       "kiosk.collections 1: the id is not 1 to 64 letters, digits, \"-\" or \"_\""},
      {"kiosk.collections",
       R"([{"id": "a", "title": {"en": "A"}}, {"id": "a", "title": {"en": "B"}}])",
       "kiosk.collections 2: the id \"a\" is used twice"},
      {"kiosk.collections", R"([{"id": "a", "title": {"en": " "}}])",
       "kiosk.collections 1 has no title"},
      {"kiosk.hours", R"([{"day": 3, "open": "22:00", "close": "02:00"}])", {}},
      {"kiosk.hours", R"([{"day": 3, "open": "9:00", "close": "17:00"}])",
       "kiosk.hours 1: open is not a time HH:MM"},
      {"kiosk.hours", R"([{"day": 7, "open": "09:00", "close": "17:00"}])",
       "kiosk.hours 1: day is not a whole number from 0 to 6"},
      {"kiosk.hours", R"([{"day": 1, "open": "09:00", "close": "09:00"}])",
       "kiosk.hours 1: open and close are the same time"},
      {"kiosk.attractText", R"({"en": "Welcome", "de": ""})", {}},
      {"kiosk.attractText", R"({"en": 1})", "kiosk.attractText: the text for \"en\" is not a text"},
      {"kiosk.idleWarning", R"({"enabled": true, "seconds": 60})", {}},
      {"kiosk.idleWarning", R"({"seconds": 4})",
       "kiosk.idleWarning seconds is not a whole number from 5 to 60"},
      {"kiosk.displayScale", R"({"percent": 125, "devices": {"k1": 90}})", {}},
      {"kiosk.displayScale", R"({"percent": 80})",
       "kiosk.displayScale percent 80 is not one of 50, 67, 75, 90, 100, 110, 125, 150"},
      {"kiosk.screensaver", R"({"mode": "still", "overlay": "skin", "imageSeconds": null})", {}},
      {"kiosk.screensaver", R"({"mode": "Still"})",
       "kiosk.screensaver mode \"Still\" is not \"skin\", \"still\" or \"off\""},
      {"kiosk.screensaver", R"({"imageSeconds": 2})",
       "kiosk.screensaver imageSeconds is not a whole number from 3 to 120"},
  };
  for (const auto& c : cases) expect(c);
  // Kept out of the table because expect compares whole sentences, and here only the start is
  // fixed: what follows the colon is left open. The key is one whose form is checked, unlike those
  // that accept broken JSON above.
  auto not_json = check_document("kiosk.hours", "{");
  ASSERT_FALSE(not_json);
  EXPECT_TRUE(not_json.error().starts_with("kiosk.hours is not JSON: ")) << not_json.error();
}

// The venue's identity: what the business tab writes passes; a member its reader would leave out
// is refused with the reader's sentence, so no save stores what the next read drops.
TEST(CheckDocument, TheVenuesIdentityRefusesWhatItsReaderDrops) {
  // A blank identity passes, but an object has to carry a list of brands, which may be empty. The
  // legalEntity row reports column 17, although that member starts further along in the document.
  // The count is taken inside the member's own JSON written without spaces: {"vatPayer":"yes"} has
  // the closing quote of "yes" at 17, where the spaced form in the row would give 18. So spacing
  // inside that member does not move the column, unlike in the rows for venue.legalEntity itself.
  const Case cases[] = {
      {"venue.local",
       R"({"venueName": "Chez Test", "currency": "EUR", "country": "FR", "brands": [{"slug": "house", "name": "House"}],
           "vatRateBp": 2000, "channels": ["dine_in"], "dayparts": [{"id": "lunch", "start": "12:00", "end": "17:00"}],
           "businessDateRolloverHour": 6, "openingHours": [{"day": 4, "open": "18:00", "close": "02:00"}],
           "legalEntity": {"name": "Test SARL", "vatPayer": true, "paymentAccounts": [{"id": "a1", "account": "GB82"}]},
           "addresses": {"trading": {"line1": "1 Rue", "city": "Paris"}}})",
       {}},
      {"venue.local", "", {}},
      {"venue.local", R"({"venueName": "No brands"})", "the venue's identity is not an object with a list of brands"},
      {"venue.local", R"({"brands": [], "vatRateBp": 1850.5})", "vatRateBp is not a whole number"},
      {"venue.local", R"({"brands": [], "venueName": 5})", "venueName is not a text"},
      {"venue.local", R"({"brands": ["house"]})", "a brand is not an object"},
      {"venue.local", R"({"brands": [], "dayparts": [{"id": "b", "start": "9:00", "end": "11:00"}]})",
       "a daypart does not read as an id with times HH:MM"},
      {"venue.local", R"({"brands": [], "businessDateRolloverHour": 24})", "businessDateRolloverHour is not an hour 0 to 23"},
      {"venue.local", R"({"brands": [], "openingHours": [{"day": 7, "open": "09:00", "close": "10:00"}]})",
       "an opening range names a day that is not a weekday"},
      {"venue.local", R"({"brands": [], "legalEntity": {"vatPayer": "yes"}})",
       "legalEntity: invalid type: string \"yes\", expected a boolean at line 1 column 17"},
      {"venue.local", R"({"brands": [], "addresses": {"trading": {"city": 5}}})", "the trading address's city is not a text"},
      {"venue.addresses", R"({"trading": {"line1": "1 Rue"}, "deliveries": {"line1": "Yard"}})", {}},
      {"venue.addresses", "", {}},
      {"venue.addresses", R"({"deliveries": "yard"})", "the deliveries address is not an object"},
  };
  // The same helper serves both keys, so a refused address reads alike whether it stands in
  // venue.local or in venue.addresses.
  for (const auto& c : cases) expect(c);
}

}  // namespace
}  // namespace corvanto::config
