/*
 * Lays settings texts into a venue database and checks what the tax, money and receipt readers
 * make of them. An absent, blank or faulty text gives an empty or default answer inside a
 * successful result, while an error is kept for a database that fails. Within a test one database
 * serves case after case, so a row is replaced or erased before the next read.
 */
#include "config/tax.hpp"

#include "support/venue.hpp"
#include "util/log.hpp"

namespace corvanto::config {
namespace {

using support::VenueTest;
using Tax = VenueTest;

const char* rates = R"([{"id": "standard", "name": "Standard", "bp": 2200},
                        {"id": "reduced", "bp": 900, "toGoBp": 500},
                        {"id": "standard", "bp": 1}])";

// A venue counts as a VAT payer unless the stored object holds the JSON value false: null, the
// text "false" and unparsable text leave it a payer. Three of the ten cases log a line, and only
// its beginning is compared, as the rest depends on the fault.
TEST_F(Tax, VatPayerUnlessExplicitlyFalse) {
  util::LogCapture capture;
  const std::pair<std::optional<const char*>, bool> cases[] = {
      {std::nullopt, true},
      {"", true},
      {" \n", true},
      {"{}", true},
      {R"({"vatPayer": null, "name": "Bistro Ltd"})", true},
      {R"({"vatPayer": true})", true},
      {R"({"vatPayer": false})", false},
      {"not json", true},
      {"null", true},
      {R"({"vatPayer": "false"})", true},
  };
  for (auto [stored, payer] : cases) {
    std::optional<std::string_view> text;
    if (stored) text = *stored;
    store_or_erase("venue.legalEntity", text);
    EXPECT_EQ(venue_is_vat_payer(conn()).value(), payer) << stored.value_or("absent");
  }
  auto lines = capture.messages("corvanto_pos_core::config");
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines)
    EXPECT_TRUE(line.starts_with("venue_config venue.legalEntity does not parse: "));
}

// Ids match byte for byte, so "Standard" and " reduced" find no rate. A to-go line takes `toGoBp`
// where the rate has one ("reduced": 500 against 900) and otherwise `bp` ("standard": 2200 both
// ways).
TEST_F(Tax, RateOfALine) {
  store("tax.rates", rates);
  struct Case {
    std::optional<const char*> id;
    bool to_go;
    std::optional<std::int64_t> bp;
  };
  const Case cases[] = {
      {"reduced", false, 900},  {"reduced", true, 500},
      {"standard", true, 2200}, {"standard", false, 2200} /* the first of two equal ids */,
      {"Standard", false, {}},  {" reduced", false, {}},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> id;
    if (c.id) id = *c.id;
    EXPECT_EQ(tax_bp_for(conn(), id, c.to_go).value(), c.bp) << c.id.value_or("none") << c.to_go;
  }
}

TEST_F(Tax, DefaultRateAndMissingRates) {
  util::LogCapture capture;
  store("tax.rates", rates);
  EXPECT_EQ(tax_bp_for(conn(), std::nullopt, false).value(), std::nullopt);
  EXPECT_TRUE(capture.lines().empty()) << "no default rate is not logged";
  store("tax.defaultRateId", "standard");
  EXPECT_EQ(tax_bp_for(conn(), std::nullopt, false).value(), 2200);
  // The default id is taken as raw text, not as JSON: the quotes become part of the id, which then
  // matches nothing.
  store("tax.defaultRateId", R"("standard")");
  EXPECT_EQ(tax_bp_for(conn(), std::nullopt, false).value(), std::nullopt);
  EXPECT_EQ(tax_bp_for(conn(), "zero", false).value(), std::nullopt);
  EXPECT_EQ(capture.messages("corvanto_pos_core::config"),
            (std::vector<std::string>{
                "catalog item asks for tax rate \"standard\", which the venue does not define",
                "catalog item asks for tax rate zero, which the venue does not define"}));
  EXPECT_EQ(capture.lines().at(0).level, spdlog::level::err);

  capture.clear();
  // One rate without `bp` spoils the whole list, so the well-formed "standard" is not found
  // either. Column 50 is the brace that closes the second rate.
  store("tax.rates", R"([{"id": "standard", "bp": 2200}, {"id": "reduced"}])");
  EXPECT_EQ(tax_bp_for(conn(), "standard", false).value(), std::nullopt);
  EXPECT_EQ(capture.messages("corvanto_pos_core::config"),
            std::vector<std::string>{
                "venue_config tax.rates does not parse: missing field `bp` at line 1 column 50"});
  conn().exec("DELETE FROM venue_config WHERE key = 'tax.rates'");
  EXPECT_EQ(tax_bp_for(conn(), "standard", false).value(), std::nullopt);
}

TEST_F(Tax, NonPayerPaysZeroWhateverTheRates) {
  store("venue.legalEntity", R"({"vatPayer": false})");
  EXPECT_EQ(tax_bp_for(conn(), "reduced", true).value(), 0);
  EXPECT_EQ(tax_bp_for(conn(), std::nullopt, false).value(), 0);
  // A non-payer's 0 is a real rate, unlike the empty answer for an unknown id. The switch is read
  // first, so the unparsable rates stored here leave no log line.
  store("tax.rates", "garbage");
  util::LogCapture capture;
  EXPECT_EQ(tax_bp_for(conn(), "unknown", false).value(), 0);
  EXPECT_TRUE(capture.lines().empty()) << "nothing else is read";
}

// Currency is trimmed and put in upper case; digits are trimmed and accepted from 0 to 4, with a
// sign allowed on zero. A half that fails stays empty without touching the other: "EUR" with "5"
// gives EUR and no digits.
TEST_F(Tax, MoneyStampHalvesAreIndependent) {
  struct Case {
    std::optional<const char*> currency, digits;
    MoneyStamp stamp;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {}}, {" eur \n", " 2 ", {"EUR", 2}},
      {"huf", "+0", {"HUF", 0}},        {"  ", "-0", {{}, 0}},
      {"EUR", "4", {"EUR", 4}},         {"EUR", "5", {"EUR", {}}},
      {"EUR", "-1", {"EUR", {}}},       {"EUR", "2.0", {"EUR", {}}},
      {"EUR", "two", {"EUR", {}}},      {"EUR", "", {"EUR", {}}},
      {"EUR", "+", {"EUR", {}}},        {"EUR", "99999999999999999999", {"EUR", {}}},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> currency, digits;
    if (c.currency) currency = *c.currency;
    if (c.digits) digits = *c.digits;
    store_or_erase("venue.currency", currency);
    store_or_erase("venue.currencyDigits", digits);
    EXPECT_EQ(money_stamp(conn()).value(), c.stamp)
        << c.currency.value_or("absent") << " / " << c.digits.value_or("absent");
  }
}

// Numbering is answered only for the exact mode "local", with an empty prefix and start 1 where
// they are left out. Another mode silently means no numbering; a value of the wrong type is
// logged, which accounts for the two lines: mode 1 (column 24) and start "5".
TEST_F(Tax, ReceiptNumberingOnlyInLocalMode) {
  util::LogCapture capture;
  using N = std::optional<ReceiptNumbering>;
  const std::pair<std::optional<const char*>, N> cases[] = {
      {std::nullopt, {}},
      {R"({"paper": 80})", {}},
      {R"({"numbering": null})", {}},
      {R"({"numbering": {"mode": "local"}})", ReceiptNumbering{"local", "", 1}},
      {R"({"numbering": {"mode": "local", "prefix": "A-", "start": 1000}})",
       ReceiptNumbering{"local", "A-", 1000}},
      {R"({"numbering": {"mode": "Local"}})", {}},
      {R"({"numbering": {"mode": "none", "prefix": "A"}})", {}},
      {R"({"numbering": {"mode": ""}})", {}},
      {R"({"numbering": {"mode": 1}})", {}},
      {R"({"numbering": {"mode": "local", "start": "5"}})", {}},
  };
  for (const auto& [stored, numbering] : cases) {
    std::optional<std::string_view> text;
    if (stored) text = *stored;
    store_or_erase("receipt", text);
    EXPECT_EQ(receipt_numbering(conn()).value(), numbering) << stored.value_or("absent");
  }
  auto lines = capture.messages("corvanto_pos_core::config");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      lines[0],
      "venue_config receipt does not parse: invalid type: integer `1`, expected a string at line 1 "
      "column 24");
}

// A failed read must not pass for a missing setting, which would give a default or an empty
// answer.
TEST_F(Tax, DatabaseErrorsPassUp) {
  break_settings();
  EXPECT_FALSE(tax_bp_for(conn(), "standard", false));
  EXPECT_FALSE(venue_is_vat_payer(conn()));
  EXPECT_FALSE(money_stamp(conn()));
  EXPECT_FALSE(receipt_numbering(conn()));
}

}  // namespace
}  // namespace corvanto::config
