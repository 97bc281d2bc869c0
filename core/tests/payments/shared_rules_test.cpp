// The money rules the till applies too, from the case file both test suites read
// (testdata/money_rules.json): what the till proposes is what the master then takes.
#include <gtest/gtest.h>

#include "config/money.hpp"
#include "engine/payments/tender_apply.hpp"
#include "register/cashier.hpp"
#include "support/cases.hpp"

namespace shared_rules_test {

using corvanto::records::Json;
using corvanto::register_cashier::Cashier;
using corvanto::support::refusal_of;

const Json& cases(const char* rule) { return corvanto::support::shared_cases("money_rules.json", rule); }

// A card option with a fixed fee of 30 behind the case's gate.
std::string card_with_gate(const Json& gate) {
  Json surcharge = {{"basis", "fixed"}, {"amountMinor", 30}};
  if (!gate.is_null()) surcharge["gate"] = gate;
  return Json::array({{{"id", "card"}, {"label", "Card"}, {"kind", "card"}, {"surcharge", surcharge}}})
      .dump();
}

// The master takes the case's fee and refuses the other one, whatever the gate's direction.
TEST(SharedRules, SurchargeGate) {
  for (const auto& c : cases("surchargeGate")) {
    const auto name = c.at("name").get<std::string>();
    const auto total = c.at("orderTotal").get<long long>();
    const auto fee = c.at("fee").get<long long>();
    Cashier till;
    till.store("payments.methods", card_with_gate(c.at("gate")));
    till.open_register();
    const auto order = till.order_of(total);
    // A fee the till did not propose (none is never checked: the master counts only a fee sent).
    const long long other = fee == 0 ? 30 : fee + 1;
    auto refusal = refusal_of(till.send("tender.apply", {{"orderId", order},
                                                         {"method", "card"},
                                                         {"methodId", "card"},
                                                         {"amountMinor", total + other},
                                                         {"surchargeMinor", other}}));
    EXPECT_EQ(refusal.message, fmt::format("fee is {} on {}, not {}", fee, total, other)) << name;
    auto taken = till.send("tender.apply", {{"orderId", order},
                                            {"method", "card"},
                                            {"methodId", "card"},
                                            {"amountMinor", total + fee},
                                            {"surchargeMinor", fee}});
    EXPECT_TRUE(taken) << name << ": " << (taken ? "" : taken.error().display());
  }
}

TEST(SharedRules, CashRounding) {
  for (const auto& c : cases("cashRounding")) {
    const auto name = c.at("name").get<std::string>();
    Cashier till;
    till.store("payments.cashRounding", c.at("rounding").dump());
    const auto step = till.with_conn([](SQLite::Database& conn) {
      return corvanto::config::cash_rounding_step(conn).value();
    });
    auto rounded = corvanto::engine::payments::cash_rounded(c.at("amount").get<long long>(), step);
    ASSERT_TRUE(rounded) << name;
    EXPECT_EQ(*rounded, c.at("rounded").get<long long>()) << name;
  }
}

}  // namespace shared_rules_test
