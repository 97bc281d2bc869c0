// The main window's calls that reach the desktop through the shell: addresses for the browser
// within the build's patterns, the message dialog, and the program started afresh.
#include "app_test_support.hpp"

namespace shell_services_test {

namespace app = corvanto::app;
using nlohmann::json;

// Calls the opener, dialog and process plugins by command name with a shell that records what
// reaches it instead of touching the desktop. Each case compares the plugin's answer with that
// record, which tells a call stopped by the plugin from one passed on to the shell. The answer to
// a dialog is chosen beforehand through the shell's `answer` field.
class RecordingShell final : public app::Shell {
 public:
  bool notify(std::string_view, const std::optional<std::string>&, std::string_view, std::string_view, bool) override {
    return false;
  }
  void emit(std::string_view, const json&, const std::optional<std::string>&) override {}
  std::expected<void, std::string> open_url(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
  // Calls `done` before returning, so the plugin's answer is complete when plugin_call comes back.
  // The result `true` says that a dialog was shown, not which button was pressed.
  bool show_message(const app::MessageDialog& dialog, std::function<void(bool)> done) override {
    shown.push_back(dialog);
    done(answer);
    return true;
  }
  void relaunch() override { ++relaunches; }
  std::vector<std::string> opened;
  std::vector<app::MessageDialog> shown;
  bool answer = true;
  int relaunches = 0;
};

TEST(ShellServices, OnlyTheBuildsSitesReachTheBrowser) {
  app_test::ScratchDir home;
  app::PreferenceStores stores(home.path());
  RecordingShell shell;
  struct Case {
    const char* url;
    bool opened;
  };
  // Scheme, host and port all have to match: plain http passes only for localhost on port 8787.
  // Some refused addresses merely begin with an allowed host name; where an @ follows it, that
  // name is user information and the real host comes after the sign.
  for (const Case& c : {Case{"https://corvanto.com/", true}, {"https://corvanto.com/pricing?x=1", true},
                        {"https://partners.corvanto-delivery.com/venues/42", true},
                        {"https://account.corvanto.com/", true}, {"https://account.staging.corvanto.com/a/b", true},
                        {"http://localhost:8787/dev", true}, {"http://localhost:8787", true},
                        {"https://corvanto.com", true},
                        {"mailto:a@b.c", false}, {"tel:1", false}, {"https://example.com/", false},
                        {"http://corvanto.com/", false}, {"https://corvanto.com.evil.example/", false},
                        {"https://corvanto.com@evil.example/", false}, {"http://localhost:8788/", false},
                        {"https://account.corvanto.com.evil.example/", false}, {"javascript:alert(1)", false}}) {
    // One shell serves all the cases, so the record is emptied to make the count below belong to
    // this address.
    shell.opened.clear();
    auto answer = app_test::plugin_call(stores, &shell, "plugin:opener|open_url", {{"url", c.url}});
    ASSERT_TRUE(answer) << c.url;
    EXPECT_EQ(answer->ok, c.opened) << c.url << " " << answer->value.text();
    EXPECT_EQ(shell.opened.size(), c.opened ? 1u : 0u) << c.url;
    if (!c.opened) {
      EXPECT_EQ(answer->value, fmt::format("url not allowed on the configured scope: {}", c.url));
    }
  }
}

TEST(ShellServices, TheMessageAnswersItsFirstButtonAndRestartAsksTheShell) {
  app_test::ScratchDir home;
  app::PreferenceStores stores(home.path());
  RecordingShell shell;
  auto yes = app_test::plugin_call(stores, &shell, "plugin:dialog|message",
                                   {{"title", "Close the day"}, {"message", "Sure?"}, {"kind", "warning"},
                                    {"okLabel", "Close"}, {"cancelLabel", "Not yet"}});
  // From here the shell reports the second button, so the next dialog has to answer false.
  shell.answer = false;
  auto no = app_test::plugin_call(stores, &shell, "plugin:dialog|message", {{"message", "Sure?"}});
  // Without a message the call fails before the shell is asked, which is why only two dialogs are
  // recorded below.
  auto bad = app_test::plugin_call(stores, &shell, "plugin:dialog|message", {{"title", "no message"}});
  ASSERT_TRUE(yes && no && bad);
  EXPECT_EQ(yes->value, true);
  EXPECT_EQ(no->value, false);
  EXPECT_FALSE(bad->ok);
  ASSERT_EQ(shell.shown.size(), 2u);
  EXPECT_EQ(shell.shown[0].ok_label, "Close");
  EXPECT_EQ(shell.shown[0].cancel_label, "Not yet");
  EXPECT_EQ(shell.shown[0].kind, "warning");
  // No cancel label was given, and none is made up for the shell.
  EXPECT_FALSE(shell.shown[1].cancel_label);

  // A shell that shows no dialogs says so; nothing pretends the user answered.
  class Plain final : public app::Shell {
   public:
    bool notify(std::string_view, const std::optional<std::string>&, std::string_view, std::string_view, bool) override {
      return false;
    }
    void emit(std::string_view, const json&, const std::optional<std::string>&) override {}
  } plain;
  // This shell defines only notify and emit, so the call gets the answer that comes without any
  // dialog support.
  auto none = app_test::plugin_call(stores, &plain, "plugin:dialog|open", {{"directory", true}});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->value, "dialogs cannot be shown here");

  auto restarted = app_test::plugin_call(stores, &shell, "plugin:process|restart", json::object());
  ASSERT_TRUE(restarted && restarted->ok);
  // The shell only counts the request, so the test's own process carries on.
  EXPECT_EQ(shell.relaunches, 1);
}

}  // namespace shell_services_test
