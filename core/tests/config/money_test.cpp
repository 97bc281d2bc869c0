#include "config/money.hpp"

#include "support/venue.hpp"
#include "util/log.hpp"

namespace corvanto::config {
namespace {

using support::VenueTest;
using Money = VenueTest;

const std::string unparsable_prefix = "venue_config ";

std::vector<std::string> config_lines(const util::LogCapture& capture) {
  return capture.messages("corvanto_pos_core::config");
}

TEST_F(Money, ChargesReadInOrderAndOneFaultDropsAll) {
  util::LogCapture capture;
  EXPECT_TRUE(charges(conn()).value().empty());
  store("charges", R"([
    {"id": "svc", "label": "Service", "basis": "percent", "percentBp": 1000, "channels": ["dine_in"],
     "appliesToFixedCharges": true, "extra": {"ignored": 1}},
    {"id": "cover", "label": "Cover", "kind": null, "basis": "fixed_per_guest", "amountMinor": 250,
     "removalRequiresApproval": null}])");
  auto read = charges(conn()).value();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].id, "svc");
  EXPECT_EQ(read[0].percent_bp, 1000);
  EXPECT_EQ(read[0].channels, std::vector<std::string>{"dine_in"});
  EXPECT_EQ(read[0].applies_to_fixed_charges, true);
  EXPECT_EQ(read[1].kind, std::nullopt);
  EXPECT_TRUE(read[1].channels.empty());
  EXPECT_EQ(read[1].amount_minor, 250);
  EXPECT_TRUE(config_lines(capture).empty());

  store("charges",
        R"([{"id": "a", "label": "A", "basis": "percent"}, {"id": "b", "basis": "percent"}])");
  EXPECT_TRUE(charges(conn()).value().empty());
  EXPECT_EQ(config_lines(capture),
            std::vector<std::string>{
                "venue_config charges does not parse: missing field `label` at line 1 column 79"});
  capture.clear();
  for (const char* bad : {"not json", R"({"id": "a"})",
                          R"([{"id": "a", "label": "A", "basis": "percent", "percentBp": 10.0}])",
                          R"([{"id": "a", "label": "A", "basis": "percent", "percentBp": 1e3}])",
                          R"([{"id": "a", "label": "A", "basis": "percent", "channels": null}])",
                          R"([{"id": "a", "label": "A", "label": "B", "basis": "percent"}])"}) {
    store("charges", bad);
    EXPECT_TRUE(charges(conn()).value().empty()) << bad;
  }
  auto lines = config_lines(capture);
  ASSERT_EQ(lines.size(), 6u);
  for (const auto& line : lines)
    EXPECT_TRUE(line.starts_with("venue_config charges does not parse: ")) << line;
  EXPECT_EQ(lines.back(),
            "venue_config charges does not parse: duplicate field `label` at line 1 column 34");
  EXPECT_EQ(capture.lines().front().level, spdlog::level::err);
}

TEST(ChargeDef, Stampable) {
  auto charge = [](std::optional<std::string> kind, std::string basis,
                   std::optional<std::int64_t> bp, std::optional<std::int64_t> amount) {
    ChargeDef c{"id", "label", std::move(kind), std::move(basis), bp, amount, {}, {}, {}};
    return c.is_stampable();
  };
  EXPECT_TRUE(charge({}, "percent", 10000, {}));
  EXPECT_TRUE(charge({}, "percent", 0, {}));
  EXPECT_FALSE(charge({}, "percent", 10001, {}));
  EXPECT_FALSE(charge({}, "percent", -1, {}));
  EXPECT_FALSE(charge({}, "percent", {}, 100));
  EXPECT_TRUE(charge({}, "fixed_per_guest", {}, 0));
  EXPECT_TRUE(charge("discount", "fixed_per_order", {}, 500));
  EXPECT_TRUE(charge("charge", "fixed_per_order", {}, 500));
  EXPECT_FALSE(charge({}, "fixed_per_guest", {}, -1));
  EXPECT_FALSE(charge({}, "fixed_per_guest", {}, {}));
  EXPECT_FALSE(charge("Discount", "percent", 100, {}));
  EXPECT_FALSE(charge({}, "fixed", {}, 100)) << "fixed is a surcharge basis";
}

TEST(SurchargeDef, Amounts) {
  SurchargeDef fixed{{}, "fixed", {}, 150, {}};
  EXPECT_EQ(fixed.amount(1000, 1000), 150);
  EXPECT_EQ(fixed.amount(0, 1000), 0);
  EXPECT_EQ(fixed.amount(-5, 1000), 0);
  EXPECT_EQ((SurchargeDef{{}, "fixed", {}, -5, {}}).amount(1000, 0), 0);
  SurchargeDef percent{{}, "percent", 250, {}, {}};
  EXPECT_EQ(percent.amount(1000, 0), 25);
  EXPECT_EQ(percent.amount(20, 0), 1) << "one half rounds up";
  EXPECT_EQ(percent.amount(19, 0), 0);
  EXPECT_EQ((SurchargeDef{{}, "percent", 100, {}, {}}).amount(250, 0), 3);
  EXPECT_EQ((SurchargeDef{{}, "percent", 0, {}, {}}).amount(1000, 0), 0);
  EXPECT_EQ((SurchargeDef{{}, "percent", 10001, {}, {}}).amount(1000, 0), 0);
  EXPECT_EQ((SurchargeDef{{}, "percent", 10000, {}, {}}).amount(INT64_MAX, 0), INT64_MAX)
      << "no overflow on the largest base";
  EXPECT_EQ((SurchargeDef{{}, "other", 100, 100, {}}).amount(1000, 0), 0);

  SurchargeDef below{SurchargeGateDef{"below", 5000}, "fixed", {}, 50, {}};
  EXPECT_EQ(below.amount(100, 4999), 50);
  EXPECT_EQ(below.amount(100, 5000), 0);
  SurchargeDef above{SurchargeGateDef{"at_or_above", 5000}, "fixed", {}, 50, {}};
  EXPECT_EQ(above.amount(100, 5000), 50);
  EXPECT_EQ(above.amount(100, 4999), 0);
  SurchargeDef odd{SurchargeGateDef{"above", 0}, "fixed", {}, 50, {}};
  EXPECT_EQ(odd.amount(100, 1'000'000), 0);
}

TEST_F(Money, PaymentOptionKinds) {
  struct Case {
    std::optional<const char*> methods;
    const char* id;
    std::optional<std::string> kind;
  };
  const char* cash_and_disabled =
      R"([{"id": "cash", "kind": "cash"}, {"id": "voucher", "kind": "other", "enabled": false}])";
  const char* only_platform =
      R"([{"id": "wolt", "kind": "platform"}, {"id": " ", "kind": "card"}])";
  const char* spaced_card = R"([{"id": " card ", "kind": "card", "label": "Card"}])";
  const char* twice =
      R"([{"id": "x", "kind": "card", "enabled": false}, {"id": "x", "kind": "other"}])";
  const Case cases[] = {
      {std::nullopt, "cash", "cash"},
      {std::nullopt, "card", "card"},
      {std::nullopt, "Cash", {}},
      {std::nullopt, "voucher", {}},
      {cash_and_disabled, "cash", "cash"},
      {cash_and_disabled, "voucher", {}},
      {cash_and_disabled, "card", {}},
      {only_platform, "cash", "cash"},
      {only_platform, "card", "card"},
      {only_platform, "wolt", {}},
      {spaced_card, "card", "card"},
      {spaced_card, " card ", {}},
      {twice, "x", "other"},
      {"garbage", "cash", "cash"},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> text;
    if (c.methods) text = *c.methods;
    store_or_erase("payments.methods", text);
    EXPECT_EQ(payment_option_kind(conn(), c.id).value(), c.kind)
        << c.methods.value_or("absent") << " / " << c.id;
  }
}

TEST_F(Money, PaymentMethodsReadSurcharges) {
  store("payments.methods", R"([{"id": "card", "kind": "card", "surcharge": {"basis": "percent",
    "percentBp": 150, "gate": {"direction": "below", "totalMinor": 1000}, "label": "Card fee"}},
    {"id": "cash", "kind": "cash", "surcharge": null}])");
  auto methods = payment_methods(conn()).value();
  ASSERT_EQ(methods.size(), 2u);
  ASSERT_TRUE(methods[0].surcharge);
  EXPECT_EQ(methods[0].surcharge->gate, (SurchargeGateDef{"below", 1000}));
  EXPECT_EQ(methods[0].surcharge->label, "Card fee");
  EXPECT_EQ(methods[0].label, "");
  EXPECT_FALSE(methods[1].surcharge);
  store("payments.methods",
        R"([{"id": "card", "surcharge": {"basis": "percent", "gate": {"direction": "below"}}}])");
  EXPECT_TRUE(payment_methods(conn()).value().empty()) << "a gate without its total drops the list";
}

TEST_F(Money, CashRoundingStep) {
  util::LogCapture capture;
  const std::pair<std::optional<const char*>, std::optional<std::int64_t>> cases[] = {
      {std::nullopt, {}},
      {R"({"enabled": true, "incrementMinor": 5})", 5},
      {R"({"enabled": true, "incrementMinor": 1})", {}},
      {R"({"enabled": true, "incrementMinor": 0})", {}},
      {R"({"enabled": true, "incrementMinor": -5})", {}},
      {R"({"enabled": false, "incrementMinor": 5})", {}},
      {"{}", {}},
      {R"({"enabled": true, "incrementMinor": 5.0})", {}},
  };
  for (auto [stored, step] : cases) {
    std::optional<std::string_view> text;
    if (stored) text = *stored;
    store_or_erase("payments.cashRounding", text);
    EXPECT_EQ(cash_rounding_step(conn()).value(), step) << stored.value_or("absent");
  }
  EXPECT_EQ(config_lines(capture).size(), 1u) << "only the fraction is logged";
}

TEST_F(Money, FiscalPathHasOneAnswerForEveryCaller) {
  struct Case {
    std::optional<const char*> stored;
    std::optional<std::string> path;
    bool logged;
  };
  const Case cases[] = {
      {std::nullopt, {}, false},
      {R"("daisy")", "daisy", false},
      {R"("manual")", "manual", false},
      {R"("bank_terminal")", "bank_terminal", false},
      {R"("none")", {}, false},
      {R"("")", {}, false},
      {"", {}, false},
      {"  \n", {}, false},
      {R"("Daisy")", {}, true},
      {R"("epson")", {}, true},
      {"daisy", {}, true},
      {"null", {}, true},
      {"42", {}, true},
  };
  for (const auto& c : cases) {
    util::LogCapture capture;
    std::optional<std::string_view> text;
    if (c.stored) text = *c.stored;
    store_or_erase("fiscal.path", text);
    const char* shown = c.stored.value_or("absent");
    EXPECT_EQ(fiscal_path(conn()).value(), c.path) << shown;
    EXPECT_EQ(preorder_deposits_are_money(conn()).value(), !c.path.has_value()) << shown;
    auto lines = config_lines(capture);
    EXPECT_EQ(lines.size(), c.logged ? 2u : 0u) << shown;
    for (const auto& line : lines)
      EXPECT_TRUE(line.starts_with("venue_config fiscal.path does not parse: "));
  }
  util::LogCapture capture;
  store("fiscal.path", R"("epson")");
  (void)fiscal_path(conn());
  EXPECT_EQ(config_lines(capture).at(0),
            "venue_config fiscal.path does not parse: unknown fiscal path `epson`, expected one of "
            "`daisy`, `manual`, `bank_terminal` or `none`");
}

TEST_F(Money, DatabaseErrorsPassUp) {
  break_settings();
  EXPECT_FALSE(charges(conn()));
  EXPECT_FALSE(payment_methods(conn()));
  EXPECT_FALSE(payment_option_kind(conn(), "cash"));
  EXPECT_FALSE(cash_rounding_step(conn()));
  EXPECT_FALSE(fiscal_path(conn()));
  EXPECT_FALSE(preorder_deposits_are_money(conn()));
}

}  // namespace
}  // namespace corvanto::config
