// When the program re-executes itself with the Wayland client library preloaded.
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "process_entry.hpp"

namespace process_entry_test {

namespace app = corvanto::app;

TEST(Reexec, OnlyOnceFromAnApplicationImageWithTheLibraryFirst) {
  struct Case {
    std::map<std::string, std::string> env;
    std::set<std::string> files;
    std::optional<std::string> ld_preload;  // none: no re-execution
  };
  const std::string x86 = "/usr/lib/x86_64-linux-gnu/libwayland-client.so";
  const Case cases[] = {
      {{{"APPIMAGE", "/a.AppImage"}}, {x86}, x86},
      {{{"APPIMAGE", "/a.AppImage"}, {"LD_PRELOAD", "/x.so"}}, {x86}, x86 + ":/x.so"},
      {{{"APPIMAGE", "/a.AppImage"}}, {x86, "/usr/lib/libwayland-client.so"}, "/usr/lib/libwayland-client.so"},
      {{{"APPIMAGE", "/a.AppImage"}, {"__CORVANTO_REEXEC", "1"}}, {x86}, std::nullopt},
      {{{"APPIMAGE", "/a.AppImage"}}, {}, std::nullopt},
      {{{"LD_PRELOAD", "/x.so"}}, {x86}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto plan = app::plan_reexec(
        [&](const char* name) -> std::optional<std::string> {
          auto it = c.env.find(name);
          if (it == c.env.end()) return std::nullopt;
          return it->second;
        },
        [&](const std::string& path) { return c.files.contains(path); });
    ASSERT_EQ(plan.has_value(), c.ld_preload.has_value());
    if (plan) {
      EXPECT_EQ(plan->ld_preload, *c.ld_preload);
    }
  }
}

TEST(Environment, TheDmaBufRendererIsTurnedOffOnlyWhenUnset) {
  const char* name = "WEBKIT_DISABLE_DMABUF_RENDERER";
  const char* before = std::getenv(name);
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::unsetenv(name);
  ASSERT_TRUE(app::disable_dmabuf_renderer());
  EXPECT_EQ(app::read_env(name), "1");
  // Any value already there stays, 0 included.
  ::setenv(name, "0", 1);
  ASSERT_TRUE(app::disable_dmabuf_renderer());
  EXPECT_EQ(app::read_env(name), "0");
  if (saved) ::setenv(name, saved->c_str(), 1);
  else ::unsetenv(name);
}

}  // namespace process_entry_test
