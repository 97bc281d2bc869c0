// The client-version rule: how two versions compare, and the minimum the master accepts.
#include <gtest/gtest.h>

#include "compat/version.hpp"

namespace compat_test {

namespace compat = corvanto::compat;

struct Below {
  std::string a;
  std::string b;
  bool below;
};

struct Minimum {
  std::optional<std::string> configured;
  std::optional<std::string> declared;
  std::string own;
  std::optional<std::string> answer;
};

using VersionCase = std::variant<Below, Minimum>;

class VersionRule : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionRule, Holds) {
  std::visit(
      [](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, Below>) {
          EXPECT_EQ(compat::version_below(c.a, c.b), c.below) << '"' << c.a << "\" below \"" << c.b << '"';
        } else {
          EXPECT_EQ(compat::effective_min_client_version(c.configured, c.declared, c.own), c.answer)
              << c.configured.value_or("none") << ", " << c.declared.value_or("none") << ", " << c.own;
        }
      },
      GetParam());
}

const std::string kTwentyOneDigits = "123456789012345678901";

INSTANTIATE_TEST_SUITE_P(
    Tables, VersionRule,
    ::testing::Values(
        VersionCase(Below{"0.6.0", "0.6.1", true}), VersionCase(Below{"0.6.1", "0.6.1", false}),
        VersionCase(Below{"0.10.0", "0.9.9", false}), VersionCase(Below{"1.2", "1.2.0", false}),
        VersionCase(Below{"1.2.0", "1.2", false}), VersionCase(Below{"0.6.1-beta", "0.6.1", true}),
        VersionCase(Below{"0.6.2-rc1", "0.6.1", true}), VersionCase(Below{"+1.0", "0.9", false}),
        VersionCase(Below{"", "0.0.1", true}), VersionCase(Below{"x", "0", false}),
        VersionCase(Below{kTwentyOneDigits, "1", true}),
        // The largest part that fits, and one more.
        VersionCase(Below{"18446744073709551614", "18446744073709551615", true}),
        VersionCase(Below{"18446744073709551616", "1", true}),
        VersionCase(Below{"1..2", "1.0.1", false}), VersionCase(Below{"1.-1", "1.0.1", true}),
        VersionCase(Minimum{std::nullopt, "0.6.1", "0.7.0", "0.6.1"}),
        VersionCase(Minimum{std::nullopt, "0.6.1", "0.5.9", "0.5.9"}),
        VersionCase(Minimum{"0.8.0", "0.6.1", "0.7.0", "0.8.0"}),
        VersionCase(Minimum{"0.5.0", "0.6.1", "0.7.0", "0.6.1"}),
        VersionCase(Minimum{"0.6.1.0", "0.6.1", "0.7.0", "0.6.1.0"}),
        VersionCase(Minimum{"0.9.0", std::nullopt, "0.1.0", "0.9.0"}),
        VersionCase(Minimum{std::nullopt, std::nullopt, "0.7.0", std::nullopt}),
        // A declared minimum equal to the own version keeps the declared text.
        VersionCase(Minimum{std::nullopt, "0.6.1.0", "0.6.1", "0.6.1.0"})));

}  // namespace compat_test
