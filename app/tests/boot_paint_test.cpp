// The boot paint's decision, the reload budget of a window whose page died, and the window
// calls a page makes to the shell.
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "boot_paint.hpp"
#include "reload_budget.hpp"

namespace boot_paint_test {

namespace app = corvanto::app;
namespace paint = corvanto::app::boot_paint;
using app::Json;

std::optional<Json> json(const char* text) {
  if (!text) return std::nullopt;
  return Json::parse(text);
}

TEST(BootPaint, DecidesThemeAndColourFromTheStoreAndTheSystem) {
  constexpr const char* kRecord =
      R"({"mode":"dark","light":"#FAFAFA","dark":"#101112","lightMuted":"#5F625E","darkMuted":"#B3B0A8"})";
  struct Case {
    const char* what;
    const char* record;
    const char* preferences;
    bool system_dark;
    bool dark;
    std::optional<paint::Colour> colour;
  };
  const Case cases[] = {
      {"nothing stored, dark desktop", nullptr, nullptr, true, true, paint::Colour{0x1F, 0x22, 0x20}},
      {"nothing stored, light desktop", nullptr, nullptr, false, false, paint::Colour{0xF7, 0xF4, 0xEE}},
      {"the preferences' light wins over the record's dark", kRecord,
       R"({"appearance":{"themeMode":"light"}})", true, false, paint::Colour{0xFA, 0xFA, 0xFA}},
      {"the record's mode", kRecord, nullptr, false, true, paint::Colour{0x10, 0x11, 0x12}},
      {"system on a light desktop", R"({"mode":"system","light":"#FAFAFA","dark":"#101112"})", nullptr, false,
       false, paint::Colour{0xFA, 0xFA, 0xFA}},
      {"a mode that is no mode follows the system", R"({"mode":"sepia","dark":"#101112"})", nullptr, true, true,
       paint::Colour{0x10, 0x11, 0x12}},
      {"a preference that is not text leaves the record's mode", kRecord,
       R"({"appearance":{"themeMode":7}})", false, true, paint::Colour{0x10, 0x11, 0x12}},
      {"six bytes: no colour, the theme still set", R"({"mode":"dark","dark":"#12345"})", nullptr, false, true,
       std::nullopt},
      {"seven bytes without #", R"({"mode":"dark","dark":"1234567"})", nullptr, false, true, std::nullopt},
      {"not hexadecimal", R"({"mode":"dark","dark":"#12345G"})", nullptr, false, true, std::nullopt},
      {"a number takes the default", R"({"mode":"dark","dark":1})", nullptr, false, true,
       paint::Colour{0x1F, 0x22, 0x20}},
      {"a missing member takes the default", R"({"mode":"light"})", nullptr, true, false,
       paint::Colour{0xF7, 0xF4, 0xEE}},
      {"mixed case digits", R"({"mode":"light","light":"#aBcDeF"})", nullptr, true, false,
       paint::Colour{0xAB, 0xCD, 0xEF}},
      {"a record that is not an object", R"("dark")", nullptr, false, false, paint::Colour{0xF7, 0xF4, 0xEE}},
  };
  for (const Case& c : cases) {
    const auto decided = paint::decide(json(c.record), json(c.preferences), c.system_dark);
    EXPECT_EQ(decided, (paint::Paint{c.dark, c.colour})) << c.what;
  }
}

TEST(BootPaint, ReadsTheStoreFileAndTreatsAnUnreadableOneAsEmpty) {
  app_test::ScratchDir dir;
  {
    app::PreferenceStores stores(dir.path());
    EXPECT_EQ(paint::from_store(stores, true), (paint::Paint{true, paint::Colour{0x1F, 0x22, 0x20}}));
  }
  std::ofstream(dir.path() / "pos-storage.json")
      << R"({"boot_paint":{"mode":"dark","dark":"#123456"},"user_preferences":{"appearance":{}}})";
  {
    app::PreferenceStores stores(dir.path());
    EXPECT_EQ(paint::from_store(stores, false), (paint::Paint{true, paint::Colour{0x12, 0x34, 0x56}}));
  }
  std::ofstream(dir.path() / "pos-storage.json") << "{not json";
  {
    app::PreferenceStores stores(dir.path());
    EXPECT_EQ(paint::from_store(stores, false), (paint::Paint{false, paint::Colour{0xF7, 0xF4, 0xEE}}));
  }
}

TEST(ReloadBudget, ThreeReloadsInAnyMinute) {
  app::ReloadBudget budget;
  const auto t0 = app::ReloadBudget::Clock::time_point{} + std::chrono::hours(1);
  using std::chrono::seconds;
  EXPECT_TRUE(budget.take(t0));
  EXPECT_TRUE(budget.take(t0 + seconds(10)));
  EXPECT_TRUE(budget.take(t0 + seconds(20)));
  EXPECT_FALSE(budget.take(t0 + seconds(59)));
  // A minute after the first, one place is free again, and only one.
  EXPECT_TRUE(budget.take(t0 + seconds(60)));
  EXPECT_FALSE(budget.take(t0 + seconds(65)));
}

// A shell that keeps its windows in a list.
class WindowListShell final : public app::Shell {
 public:
  bool notify(std::string_view, const std::optional<std::string>&, std::string_view, std::string_view,
              bool) override {
    return false;
  }
  void emit(std::string_view, const Json&, const std::optional<std::string>&) override {}
  std::expected<void, std::string> create_window(const app::WindowRequest& request) override {
    requests.push_back(request);
    return {};
  }
  std::vector<std::string> window_labels() override { return {"main", "kds"}; }
  bool bring_to_front(std::string_view label) override {
    fronted.emplace_back(label);
    return label == "kds" || label == "main";
  }
  bool set_fullscreen(std::string_view label, std::optional<bool> on) override {
    set.push_back(fmt::format("{} fullscreen {}", label, on ? (*on ? "on" : "off") : "toggled"));
    return label != "gone";
  }
  bool set_theme(std::string_view label, bool dark) override {
    set.push_back(fmt::format("{} theme {}", label, dark ? "dark" : "light"));
    return label != "gone";
  }
  bool fullscreen_held(std::string_view label) override { return label == held; }
  std::string held;  // the window the kiosk lock holds full screen
  std::vector<app::WindowRequest> requests;
  std::vector<std::string> fronted;
  std::vector<std::string> set;  // what the calls asked of a window, in order
};

// Full screen and theme apply to the window that asks, never to one the payload names.
TEST(ShellPlugins, AWindowSetsItsOwnFullScreenAndTheme) {
  app_test::ScratchDir dir;
  app::PreferenceStores stores(dir.path());
  struct Case {
    const char* window;
    const char* name;
    Json payload;
    const char* done;     // what the shell was asked, or none for a refusal before it
    const char* refusal;  // the answer's text when refused
  };
  const Case cases[] = {
      {"kds", "plugin:window|set_fullscreen", {{"fullscreen", false}, {"label", "main"}}, "kds fullscreen off", nullptr},
      {"main", "plugin:window|set_fullscreen", {{"fullscreen", true}}, "main fullscreen on", nullptr},
      {"kds", "plugin:window|toggle_fullscreen", Json::object(), "kds fullscreen toggled", nullptr},
      {"kds", "plugin:window|set_fullscreen", {{"fullscreen", "yes"}}, nullptr,
       "invalid args `fullscreen` for command `set_fullscreen`: expected a boolean"},
      {"display-order", "plugin:window|set_theme", {{"theme", "dark"}}, "display-order theme dark", nullptr},
      {"main", "plugin:window|set_theme", {{"theme", "light"}}, "main theme light", nullptr},
      {"main", "plugin:window|set_theme", {{"theme", nullptr}}, nullptr,
       "invalid args `theme` for command `set_theme`: expected \"light\" or \"dark\""},
      {"gone", "plugin:window|set_theme", {{"theme", "dark"}}, "gone theme dark", "window not found: gone"},
  };
  for (const Case& c : cases) {
    WindowListShell shell;
    auto answer = app_test::plugin_call(stores, &shell, c.name, c.payload, c.window);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(shell.set, c.done ? std::vector<std::string>{c.done} : std::vector<std::string>{}) << c.name;
    if (c.refusal) {
      EXPECT_EQ(answer->value, c.refusal) << c.name;
      EXPECT_FALSE(answer->ok) << c.name;
    } else {
      EXPECT_TRUE(answer->ok) << c.name << " " << answer->value.text();
    }
  }
}

// A locked kiosk's window goes on into full screen at its page's word, never out of it.
TEST(ShellPlugins, TheKioskLockHoldsItsWindowFullScreen) {
  app_test::ScratchDir dir;
  app::PreferenceStores stores(dir.path());
  WindowListShell shell;
  shell.held = "main";
  const std::string refusal = "the kiosk lock keeps this window full screen";
  for (const auto& [name, payload] : std::vector<std::pair<std::string, Json>>{
           {"plugin:window|set_fullscreen", {{"fullscreen", false}}}, {"plugin:window|toggle_fullscreen", Json::object()}}) {
    auto answer = app_test::plugin_call(stores, &shell, name, payload, "main");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok) << name;
    EXPECT_EQ(answer->value, refusal) << name;
  }
  EXPECT_TRUE(app_test::plugin_call(stores, &shell, "plugin:window|set_fullscreen", {{"fullscreen", true}}, "main")->ok);
  EXPECT_TRUE(app_test::plugin_call(stores, &shell, "plugin:window|toggle_fullscreen", Json::object(), "kds")->ok);
  EXPECT_EQ(shell.set, (std::vector<std::string>{"main fullscreen on", "kds fullscreen toggled"}));
}

TEST(ShellPlugins, WindowCallsReachTheShell) {
  app_test::ScratchDir dir;
  app::PreferenceStores stores(dir.path());
  WindowListShell shell;
  std::vector<app::Answer> answers;
  auto call = [&](std::string name, Json payload) {
    auto answer = app_test::plugin_call(stores, &shell, std::move(name), std::move(payload));
    if (answer) answers.push_back(std::move(*answer));
    return answer.has_value();
  };
  EXPECT_TRUE(call("plugin:webview|create_webview_window",
                   Json{{"options",
                         {{"label", "display-order"}, {"url", "/?display=order"}, {"title", "Customer display"},
                          {"width", 1280}, {"height", 800}}}}));
  EXPECT_TRUE(call("plugin:webview|create_webview_window", Json{{"options", {{"label", "x"}}}}));
  EXPECT_TRUE(call("plugin:window|get_all_windows", Json::object()));
  EXPECT_TRUE(call("plugin:window|set_focus", Json{{"label", "kds"}}));
  EXPECT_TRUE(call("plugin:window|set_focus", Json{{"label", "nowhere"}}));
  EXPECT_FALSE(call("plugin:window|minimize", Json::object()));
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_TRUE(answers[0].ok);
  ASSERT_EQ(shell.requests.size(), 1u);
  EXPECT_EQ(shell.requests[0].label, "display-order");
  EXPECT_EQ(shell.requests[0].url, "/?display=order");
  EXPECT_EQ(shell.requests[0].title, "Customer display");
  EXPECT_EQ(shell.requests[0].width, 1280);
  EXPECT_EQ(shell.requests[0].height, 800);
  EXPECT_FALSE(answers[1].ok) << "a window needs its address";
  EXPECT_EQ(answers[2].value, (Json{"main", "kds"}));
  EXPECT_TRUE(answers[3].ok);
  EXPECT_EQ(answers[4].value, "window not found: nowhere");

  // The kitchen window's way back brings the till to the front, and nothing else.
  const auto from_kitchen = [&](const char* label) {
    return app_test::plugin_call(stores, &shell, "plugin:window|set_focus", Json{{"label", label}}, "kds");
  };
  const auto back = from_kitchen("main");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->ok);
  const auto elsewhere = from_kitchen("display-order");
  ASSERT_TRUE(elsewhere);
  EXPECT_FALSE(elsewhere->ok);
  EXPECT_EQ(shell.fronted, (std::vector<std::string>{"kds", "nowhere", "main"})) << "never the customer display";
}

}  // namespace boot_paint_test
