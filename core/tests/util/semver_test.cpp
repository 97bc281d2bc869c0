/*
 * Checks how parsed versions are ordered, which texts parse_semver accepts, and when two versions
 * are equal. The ordering table goes through one loop that asks for candidate > current, so a row
 * states one direction and the reverse needs a row of its own.
 */
#include <gtest/gtest.h>

#include "util/semver.hpp"

using corvanto::util::parse_semver;

namespace {

// newer is the expected result of candidate > current; false covers an equal candidate as well as
// an older one.
struct OrderCase {
  const char* candidate;
  const char* current;
  bool newer;
};

// Whether a release announced as `candidate` is offered to a program at `current`.
const OrderCase kOrderCases[] = {
    {"0.7.1", "0.7.0", true},
    {"0.7.0", "0.7.0", false},
    {"0.6.9", "0.7.0", false},
    {"0.10.0", "0.9.0", true},
    {"1.0.0", "0.99.99", true},
    {"0.7.0+7", "0.7.0", true},
    {"0.7.0+8", "0.7.0+7", true},
    {"0.7.0+10", "0.7.0+9", true},
    {"0.7.0+9", "0.7.0+10", false},
    {"0.7.0+007", "0.7.0+7", true},  // same value, longer text
    {"0.7.0+7", "0.7.0+007", false},
    {"0.7.0+a", "0.7.0+9", true},    // digits below anything else
    {"0.7.0+ab", "0.7.0+a", true},   // a prefix below the longer text
    {"0.7.0+7.1", "0.7.0+7", true},  // the shorter list first
    {"1.6.0-rc.1", "1.6.0", false},
    {"1.6.0", "1.6.0-rc.1", true},
    {"1.6.0-rc.1", "1.5.9", true},
    {"1.6.0-rc.2", "1.6.0-rc.1", true},
    {"1.6.0-rc.10", "1.6.0-rc.9", true},
    {"1.6.0-rc", "1.6.0-2", true},
    {"1.6.0-rc.1", "1.6.0-rc", true},
    {"1.6.0-beta", "1.6.0-alpha", true},
    {"1.6.0-rc.1+9", "1.6.0-rc.1+10", false},
};

TEST(SemVer, OrdersReleasesWithBuildMetadataLast) {
  for (const auto& c : kOrderCases) {
    const auto a = parse_semver(c.candidate);
    const auto b = parse_semver(c.current);
    // Stops the test before an empty result is dereferenced below.
    ASSERT_TRUE(a && b) << c.candidate << " / " << c.current;
    EXPECT_EQ(*a > *b, c.newer) << c.candidate << " against " << c.current;
  }
}

TEST(SemVer, ReadsOnlyTheStrictForm) {
  for (const char* good : {"0.7.0", "1.6.0-rc.1+7", "1.0.0-0.3.7", "1.0.0-x-y.z--", "1.0.0+007.exp-1"}) {
    const auto v = parse_semver(good);
    ASSERT_TRUE(v) << good << ": " << v.error();
    // The text must come back unchanged, leading zeros in the build metadata included, since they
    // take part in the order.
    EXPECT_EQ(v->text(), good);
  }
  // Leading zeros are refused in the three numbers and in a numeric pre-release part such as 01,
  // though build metadata may have them.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-01", "1.2.3-",
                          "1.2.3+", "1.2.3-a..b", "1.2.3+a_b", "v1.2.3", "1.2.x", "1.2.3 ", "-1.2.3",
                          "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semver(bad)) << '"' << bad << '"';
}

TEST(SemVer, EqualityTakesBuildMetadataAsWritten) {
  EXPECT_EQ(*parse_semver("1.5.0+7"), *parse_semver("1.5.0+7"));
  EXPECT_NE(*parse_semver("1.5.0+7"), *parse_semver("1.5.0"));
  EXPECT_NE(*parse_semver("1.5.0+007"), *parse_semver("1.5.0+7"));
  // All leading lower-case v letters are removed, but a capital V stays.
  EXPECT_EQ(corvanto::util::without_v("vv1.5.0"), "1.5.0");
  EXPECT_EQ(corvanto::util::without_v("V1.5.0"), "V1.5.0");
}

}  // namespace
