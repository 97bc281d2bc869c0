#include <gtest/gtest.h>

#include "config/text.hpp"

namespace corvanto::config {
namespace {

// The two switch rules side by side: a lenient setting is read trimmed, a module's own switch
// byte for byte.
TEST(Switch, TrimmedAndExactDisagreeOnlyAroundTheWord) {
  struct Case {
    const char* text;
    bool trimmed, exact;
  };
  const Case cases[] = {
      {"true", true, true},
      {" true", true, false},
      {"true\n", true, false},
      {"\u00A0true\u3000", true, false},
      {"\xC0\xA0true", false, false},  // an overlong space is no space
      {"True", false, false},
      {"\"true\"", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(switch_text_on(c.text), c.trimmed) << c.text;
    EXPECT_EQ(module_text_on(c.text), c.exact) << c.text;
  }
}

}  // namespace
}  // namespace corvanto::config
