// The desktop integration of a program started from an application image: its state file, the
// decision between taking over and handing off, and the whole start-up task against a home
// folder of the test's own.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "desktop_integration/integrate.hpp"
#include "desktop_integration/state.hpp"
#include "util/log.hpp"

namespace desktop_integration_test {

namespace fs = std::filesystem;
namespace di = corvanto::app::desktop_integration;
using corvanto::util::parse_semver;
using corvanto::util::SemVer;
using app_test::ScratchDir;

// Checks the integration at three levels: the version decision and the state text alone, file
// writes in a scratch folder, and di::run as a whole. For the last, Start supplies a Host whose
// callbacks record questions, launches, cache commands and exits, while image, entry, icon and
// state are really written under its own home. A test prepares an earlier installation or state
// text, sets the answers, runs, and then compares files, log lines and recorded calls. This helper
// dereferences the parse result unchecked, so give it text known to parse.
SemVer v(std::string_view text) { return *parse_semver(text); }

// A file that cannot be opened reads as an empty string, so tests for absence ask fs::exists
// instead.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces existing content. The stream is a temporary, closed at the end of the statement, so the
// bytes can be read back on the next line.
void put(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Keeps the order of logging and drops lines of other loggers, so tests can compare the whole
// list.
std::vector<std::string> lines_of(const corvanto::util::LogCapture& log, spdlog::level::level_enum level) {
  std::vector<std::string> out;
  for (const auto& line : log.lines())
    if (line.logger == di::kLogger && line.level == level) out.push_back(line.message);
  return out;
}

TEST(IntegrationAdoption, DecidesByTheInstalledVersion) {
  using K = di::Adoption::Kind;
  struct Case {
    std::string running;
    std::optional<std::string> installed;
    K kind;
    std::optional<std::string> downgrade_to;
  };
  // A release ranks above its own candidates, and rc.2 below rc.10 because the numbers compare as
  // numbers. Build parts count as well: 1.5.0+8 takes over from 1.5.0+7, and plain 1.5.0 ranks
  // below 1.5.0+7. Equal versions hand off, and so does a version that does not parse, such as
  // "1.2" or an empty text, because nothing shows that the running one is newer.
  const Case cases[] = {
      {"0.7.0", std::nullopt, K::Adopt, {}},
      {"0.7.0", "0.6.0", K::Adopt, {}},
      {"0.7.0", "0.7.0", K::HandOff, {}},
      {"0.7.0", "0.8.0", K::Downgrade, "0.8.0"},
      {"0.8.0-rc.1", "0.8.0", K::Downgrade, "0.8.0"},
      {"0.8.0", "0.8.0-rc.1", K::Adopt, {}},
      {"0.8.0-rc.2", "0.8.0-rc.10", K::Downgrade, "0.8.0-rc.10"},
      {"1.5.0+8", "1.5.0+7", K::Adopt, {}},
      {"1.5.0", "1.5.0+7", K::Downgrade, "1.5.0+7"},
      {"0.10.0", "0.9.9", K::Adopt, {}},
      {"0.7.0", "1.2", K::HandOff, {}},
      {"0.7.0", "word", K::HandOff, {}},
      {"0.7.0", "", K::HandOff, {}},
  };
  for (const Case& c : cases) {
    di::IntegrationState state;
    state.installed_version = c.installed;
    const auto decided = di::Adoption::decide(state, v(c.running));
    EXPECT_EQ(decided.kind, c.kind) << c.running << " over " << c.installed.value_or("null");
    // The decision carries the installed version for a downgrade, where the question has to name
    // it; for the other kinds it must be empty.
    EXPECT_EQ(decided.installed ? std::optional(decided.installed->text()) : std::nullopt, c.downgrade_to)
        << c.running << " over " << c.installed.value_or("null");
  }
}

TEST(IntegrationAdoption, LogsTheUnknownAndTheUnparseableVersion) {
  corvanto::util::LogCapture log;
  di::IntegrationState state;
  // The results are dropped because the log lines are what counts: a state without a version gives
  // an information line, one with a malformed version a warning.
  di::Adoption::decide(state, v("0.7.0"));
  state.installed_version = "1.2";
  di::Adoption::decide(state, v("0.7.0"));
  EXPECT_EQ(lines_of(log, spdlog::level::info),
            std::vector<std::string>{
                "application image integration: installed version unknown (pre-v2 state); adopting v0.7.0"});
  const auto warnings = lines_of(log, spdlog::level::warn);
  ASSERT_EQ(warnings.size(), 1u);
  // The parser's reason stands between the parentheses. Checking both ends leaves its wording free
  // to change.
  EXPECT_TRUE(warnings[0].starts_with("application image integration: installed version \"1.2\" unparseable ("))
      << warnings[0];
  EXPECT_TRUE(warnings[0].ends_with("); handing off")) << warnings[0];
}

TEST(IntegrationStateFile, ReadsWhatItMayAndRefusesTheRest) {
  struct Case {
    std::string text;
    std::optional<di::IntegrationState> state;  // none: unreadable
  };
  di::IntegrationState full{2, di::IntegrationStatus::integrated, {"/a", "/b", "/c"}, 1700000000, "0.7.0"};
  // Absent and null members take their defaults, and unknown members are ignored. A repeated key,
  // an unknown status, a wrong type, a negative number or text after the object makes the whole
  // file unreadable. 4294967296 is 2 to the power of 32, one more than a 32-bit unsigned number
  // holds. Schema 3 still parses, which lets the start-up task see that the file is newer and
  // leave it.
  const Case cases[] = {
      {"{}", di::IntegrationState{}},
      {R"({"schema_version":2,"status":"integrated","installed_files":["/a","/b","/c"],)"
       R"("last_integrated_at":1700000000,"installed_version":"0.7.0"})",
       full},
      {R"({"status":"declined","other":{"x":[1]},"last_integrated_at":null,"installed_version":null})",
       di::IntegrationState{0, di::IntegrationStatus::declined, {}, std::nullopt, std::nullopt}},
      {R"({"schema_version":3})", di::IntegrationState{3, di::IntegrationStatus::unknown, {}, {}, {}}},
      {R"({"status":"integrated","status":"declined"})", std::nullopt},
      {R"({"status":"maybe"})", std::nullopt},
      {R"({"status":1})", std::nullopt},
      {R"({"schema_version":-1})", std::nullopt},
      {R"({"schema_version":4294967296})", std::nullopt},
      {R"({"schema_version":"2"})", std::nullopt},
      {R"({"installed_files":"/a"})", std::nullopt},
      {R"({"installed_files":[1]})", std::nullopt},
      {R"({"last_integrated_at":-5})", std::nullopt},
      {R"({"installed_version":7})", std::nullopt},
      {"[]", std::nullopt},
      {"", std::nullopt},
      {"{} x", std::nullopt},
  };
  for (const Case& c : cases) {
    auto read = di::parse_state(c.text);
    if (c.state) {
      ASSERT_TRUE(read) << c.text << ": " << read.error();
      EXPECT_EQ(*read, *c.state) << c.text;
    } else {
      EXPECT_FALSE(read) << c.text;
    }
  }
}

TEST(IntegrationStateFile, WritesEveryMemberInOrderPrettyWithoutAFinalLineFeed) {
  di::IntegrationState state{2, di::IntegrationStatus::integrated, {"/h/a", "/h/b"}, 1700000000, "0.7.0"};
  EXPECT_EQ(di::state_text(state),
            "{\n"
            "  \"schema_version\": 2,\n"
            "  \"status\": \"integrated\",\n"
            "  \"installed_files\": [\n"
            "    \"/h/a\",\n"
            "    \"/h/b\"\n"
            "  ],\n"
            "  \"last_integrated_at\": 1700000000,\n"
            "  \"installed_version\": \"0.7.0\"\n"
            "}");
  // An empty list stays on one line and missing values are written as null, so the five members
  // are present whatever the state.
  EXPECT_EQ(di::state_text(di::IntegrationState{2, di::IntegrationStatus::declined, {}, {}, {}}),
            "{\n  \"schema_version\": 2,\n  \"status\": \"declined\",\n  \"installed_files\": [],\n"
            "  \"last_integrated_at\": null,\n  \"installed_version\": null\n}");

  ScratchDir dir;
  // Neither folder exists yet, so write_state has to create the whole chain.
  const auto file = dir.path() / "deep/er/integration.json";
  ASSERT_TRUE(di::write_state(file, state));
  EXPECT_EQ(slurp(file), di::state_text(state));
  EXPECT_EQ(*di::read_state(file), state);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(IntegrationStateFile, ReadAndWriteFailuresCarryTheirContext) {
  ScratchDir dir;
  const auto missing = di::read_state(dir.path() / "none.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "reading state file: No such file or directory");
  put(dir.path() / "bad.json", "{\"status\":\"maybe\"}");
  const auto bad = di::read_state(dir.path() / "bad.json");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("parsing state file: ")) << bad.error();

  // A plain file where a folder is needed makes the creation fail for root too, which a test built
  // on permissions would not.
  put(dir.path() / "file", "x");
  const auto under_file = di::write_state(dir.path() / "file/integration.json", {});
  ASSERT_FALSE(under_file);
  EXPECT_TRUE(under_file.error().starts_with("creating state dir: ")) << under_file.error();

  // An empty path has no last part to write to, and a bare name has no folder for the temporary
  // file to stand in.
  EXPECT_EQ(di::write_atomic("", "x").error(), "path has no filename");
  EXPECT_EQ(di::write_atomic("name", "x").error(), "path has no parent");
  // A file cannot be renamed onto a folder, so this write gets through the temporary file and
  // fails at its last step.
  fs::create_directories(dir.path() / "folder/inside");
  const auto onto_folder = di::write_atomic(dir.path() / "folder", "x");
  ASSERT_FALSE(onto_folder);
  EXPECT_TRUE(onto_folder.error().starts_with("renaming temp file into place: ")) << onto_folder.error();
  // The temporary file of the failed rename stays, named for this process.
  EXPECT_TRUE(fs::exists(dir.path() / (".folder.tmp." + std::to_string(::getpid()))));
}

TEST(IntegrationTexts, EntryAndQuestions) {
  EXPECT_EQ(di::desktop_entry("/home/ana/.local/share/corvantopos/CorvantoPOS.AppImage"),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Corvanto POS\n"
            "Comment=Corvanto POS desktop application\n"
            "Exec=\"/home/ana/.local/share/corvantopos/CorvantoPOS.AppImage\" %U\nIcon=corvantopos\nTerminal=false\n"
            "Categories=Office;\nStartupWMClass=Pos\nStartupNotify=true\n");
  // A home with a space, and the characters Exec quoting escapes, stay one argument.
  const auto exec_line = [](const std::string& path) {
    // Cuts out the value between "Exec=" and the end of its line; the 5 is the length of "Exec=".
    const auto entry = di::desktop_entry(path);
    const auto start = entry.find("Exec=") + 5;
    return entry.substr(start, entry.find('\n', start) - start);
  };
  EXPECT_EQ(exec_line("/home/Ana Maria/CorvantoPOS.AppImage"), "\"/home/Ana Maria/CorvantoPOS.AppImage\" %U");
  // Two layers of escaping add up. Quoting puts a backslash before the quote, the dollar sign, the
  // backquote and the backslash, then the string rules of desktop files double the backslashes. So
  // a quote ends up behind two backslashes, and one backslash becomes four. The percent sign is
  // doubled because %f would otherwise be a field code.
  EXPECT_EQ(exec_line("/home/a\"b$c`d\\e%f/x"), "\"/home/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f/x\" %U");
  const auto install = di::install_question();
  EXPECT_EQ(install.title, "Install Corvanto POS");
  EXPECT_EQ(install.message,
            "Install Corvanto POS to your Applications menu?\n\nThis will copy Corvanto POS to "
            "~/.local/share/corvantopos/ and add it to your applications menu. Future updates will replace this copy "
            "automatically.\n\nYou can decline and still use the app from this file.");
  EXPECT_EQ(install.yes, "Install");
  EXPECT_EQ(install.no, "Not now");
  // The running version comes first, the installed one second; swapped, each button would promise
  // the other version.
  const auto downgrade = di::downgrade_question(v("0.7.0"), v("0.8.0"));
  EXPECT_EQ(downgrade.title, "Open the older Corvanto POS?");
  EXPECT_EQ(downgrade.message,
            "You are opening Corvanto POS v0.7.0, but v0.8.0 is installed.\n\nReplacing the installed version with "
            "this older one is a downgrade. Do that only if you were asked to \u2014 it will not undo changes an "
            "upgrade already made to this device's database.\n\nOtherwise, open the installed v0.8.0.");
  EXPECT_EQ(downgrade.yes, "Downgrade to v0.7.0");
  EXPECT_EQ(downgrade.no, "Open v0.8.0");
  EXPECT_TRUE(di::same_path("/a/b/c", "/a/b/c"));
  // For paths that do not exist, ".." is not folded away: two spellings of one place count as
  // different.
  EXPECT_FALSE(di::same_path("/a/b/c", "/a/b/../b/c"));
  EXPECT_FALSE(di::same_path("/a/b", "/a/b/c"));
}

// The start-up task against a home folder of the test's own: the questions answered from a list,
// the started programs and the exit recorded.
struct Start {
  // Must stay the first member: the initialisers of home, download, bundled_icon and env below are
  // built from it, and members are initialised in the order they are declared.
  ScratchDir dir;
  fs::path home = dir.path() / "home";
  fs::path download = home / "Downloads/CorvantoPOS-0.7.0-x86_64.AppImage";
  fs::path bundled_icon = dir.path() / "resources/icons/512x512.png";
  // run() looks variables up here and not in the process environment, so the real home folder of
  // whoever runs the tests is not involved.
  std::map<std::string, std::string> env{{"HOME", home.string()}, {"APPIMAGE", download.string()}};
  // Taken from the front, one for each question; once the list is empty, the answer is no.
  std::vector<bool> answers;
  std::vector<di::Question> asked;
  std::vector<fs::path> started;
  std::vector<std::string> cache_programs;
  int exits = 0;
  // Fixed, so that the time in a written state can be compared exactly.
  std::uint64_t clock = 1700000000;

  Start() {
    put(download, "image 0.7.0 bytes");
    // Not executable, like a file fresh from a browser. The 0755 expected on the installed copy
    // must therefore be set by the integration and cannot come along with the copy.
    fs::permissions(download, fs::perms(0644));
    put(bundled_icon, "PNG icon");
  }

  // The callbacks hold a pointer to this Start, so the Host must not outlive it.
  di::Host host(std::string_view running = "0.7.0") {
    di::Host h;
    h.running_version = v(running);
    h.bundled_icon = [this]() -> std::expected<fs::path, std::string> { return bundled_icon; };
    h.ask = [this](const di::Question& q) {
      asked.push_back(q);
      // A question the test did not plan for gets a no instead of reading from an empty list; the
      // size of asked still gives it away.
      if (answers.empty()) return false;
      const bool a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
    h.start_detached = [this](const fs::path& p) -> std::expected<void, std::string> {
      started.push_back(p);
      return {};
    };
    // Unlike a real exit this returns, so di::run goes on to its own end and the test can look at
    // the results.
    h.exit_program = [this] { ++exits; };
    h.run_and_wait = [this](const std::string& program, const std::vector<std::string>& args) {
      std::string line = program;
      for (const auto& a : args) line += " " + a;
      cache_programs.push_back(line);
    };
    h.now_seconds = [this]() -> std::optional<std::uint64_t> { return clock; };
    return h;
  }

  // May be called repeatedly to play several starts. The files stay, and asked, started,
  // cache_programs and exits keep growing, so later checks count from the first run.
  void run(std::string_view running = "0.7.0") {
    di::run(host(running), [this](const char* name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    });
  }

  di::Paths paths() const { return di::paths_of(home); }
  fs::path state_file() const { return di::state_file_path(home); }
  // A missing and an unreadable state file both come back as nullopt.
  std::optional<di::IntegrationState> state() const {
    auto s = di::read_state(state_file());
    return s ? std::optional(*s) : std::nullopt;
  }
  void write_state_text(std::string_view text) { put(state_file(), text); }
  // An installation of `version` made earlier, its copy holding `bytes`.
  void installed(std::string_view version, std::string_view bytes = "installed image bytes") {
    // The image bytes, the icon text and the time 1600000000 all differ from what a new
    // integration would write, so a test can tell which files were replaced and which were left.
    const auto p = paths();
    put(p.installed_image, bytes);
    fs::permissions(p.installed_image, fs::perms(0755));
    put(p.entry, di::desktop_entry(p.installed_image));
    put(p.icon, "old icon");
    ASSERT_TRUE(di::write_state(state_file(), {2, di::IntegrationStatus::integrated,
                                               {p.installed_image.string(), p.entry.string(), p.icon.string()},
                                               1600000000, std::string(version)}));
  }
};

TEST(IntegrationTask, OutsideAnImageNothingHappens) {
  // The variable is absent in one round; in the other it names a file that does not exist.
  for (const auto& missing : {std::string("APPIMAGE"), std::string("file")}) {
    Start s;
    corvanto::util::LogCapture log;
    if (missing == "APPIMAGE") s.env.erase("APPIMAGE");
    else s.env["APPIMAGE"] = (s.home / "gone.AppImage").string();
    s.run();
    EXPECT_TRUE(s.asked.empty());
    // No settings folder means that no state was written either, so a later start from an image
    // still begins fresh.
    EXPECT_FALSE(fs::exists(s.home / ".config")) << missing;
    EXPECT_FALSE(fs::exists(s.home / ".local")) << missing;
    EXPECT_TRUE(lines_of(log, spdlog::level::warn).empty()) << missing;
  }
}

TEST(IntegrationTask, FirstStartInstallCopiesWritesAndHandsOver) {
  Start s;
  s.answers = {true};
  corvanto::util::LogCapture log;
  s.run();
  ASSERT_EQ(s.asked.size(), 1u);
  EXPECT_EQ(s.asked[0].title, "Install Corvanto POS");
  const auto warnings = lines_of(log, spdlog::level::warn);
  // A first start has no state file. That is logged as one warning, and the start goes on to ask.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "integration state unreadable (reading state file: No such file or directory); treating as fresh");
  const auto p = s.paths();
  EXPECT_EQ(slurp(p.installed_image), slurp(s.download));
  EXPECT_EQ(fs::status(p.installed_image).permissions(), fs::perms(0755));
  EXPECT_EQ(slurp(p.entry), di::desktop_entry(p.installed_image));
  EXPECT_EQ(slurp(p.icon), "PNG icon");
  // Spelled out in full, because the checks above take their paths from paths_of and would follow
  // any change to it. Moving one of these would lose track of installations already made.
  EXPECT_EQ(p.installed_image, s.home / ".local/share/corvantopos/CorvantoPOS.AppImage");
  EXPECT_EQ(p.entry, s.home / ".local/share/applications/com.corvanto.pos.desktop");
  EXPECT_EQ(p.icon, s.home / ".local/share/icons/hicolor/512x512/apps/corvantopos.png");
  EXPECT_EQ(s.state_file(), s.home / ".config/corvantopos/integration.json");
  EXPECT_EQ(slurp(s.state_file()),
            di::state_text({2, di::IntegrationStatus::integrated,
                            {p.installed_image.string(), p.entry.string(), p.icon.string()}, 1700000000, "0.7.0"}));
  // The list is compared in order: the desktop database first, then the icon cache.
  EXPECT_EQ(s.cache_programs,
            (std::vector<std::string>{"update-desktop-database " + p.applications_dir.string(),
                                      "gtk-update-icon-cache -q -t " + p.icon_theme_dir.string()}));
  // After a first install the program goes on as the installed copy: that one is started and this
  // one ends once.
  EXPECT_EQ(s.started, std::vector<fs::path>{p.installed_image});
  EXPECT_EQ(s.exits, 1);
  // The copy went through a temporary file beside it, now gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(p.install_dir), fs::directory_iterator()), 1);
}

TEST(IntegrationTask, NotNowIsRememberedAndNeverAskedAgain) {
  Start s;
  s.answers = {false};
  s.run();
  ASSERT_EQ(s.asked.size(), 1u);
  const std::string written = slurp(s.state_file());
  EXPECT_EQ(written, di::state_text({2, di::IntegrationStatus::declined, {}, std::nullopt, std::nullopt}));
  EXPECT_FALSE(fs::exists(s.paths().installed_image));
  EXPECT_TRUE(s.started.empty());
  EXPECT_EQ(s.exits, 0);
  // Equal text alone would not show a rewrite with the same content; the unchanged time does.
  const auto before = fs::last_write_time(s.state_file());
  s.run();
  EXPECT_EQ(s.asked.size(), 1u);
  EXPECT_EQ(slurp(s.state_file()), written);
  EXPECT_EQ(fs::last_write_time(s.state_file()), before);
}

TEST(IntegrationTask, InstalledVersionsAgainstTheRunningOne) {
  struct Case {
    std::string name;
    std::string state_text;  // empty: an installation of `installed` made by installed()
    std::string installed;
    std::vector<bool> answers;
    std::size_t questions;
    bool copy_replaced;   // the installed copy holds the running image afterwards
    bool handed_over;     // the installed copy was started and this program ended
    std::string info;     // an information line that must be among the logged ones, or ""
  };
  // Taking over leaves the running program open, so those rows expect no launch and no exit.
  // Handing off starts the installed copy and ends this program.
  const Case cases[] = {
      {"older installed", "", "0.6.0", {}, 0, true, false,
       "application image integration: taking over the install at {copy} with v0.7.0"},
      {"same installed", "", "0.7.0", {}, 0, false, true, ""},
      {"newer installed, open it", "", "0.8.0", {false}, 1, false, true, ""},
      {"newer installed, downgrade", "", "0.8.0", {true}, 1, true, false, ""},
      {"unparseable installed", "", "1.2", {}, 0, false, true, ""},
      {"pre-v2 state", "", "", {}, 0, true, false,
       "application image integration: installed version unknown (pre-v2 state); adopting v0.7.0"},
  };
  for (const Case& c : cases) {
    Start s;
    corvanto::util::LogCapture log;
    const auto p = s.paths();
    // The row without a version installs 0.9.0, newer than the running 0.7.0. Were that version
    // believed, the start would ask about a downgrade; the row expects no question and a takeover,
    // so the old schema number must overrule it.
    s.installed(c.installed.empty() ? "0.9.0" : c.installed);
    if (c.installed.empty()) {
      // Written by the first layout: its version cannot be trusted.
      auto old = *s.state();
      old.schema_version = 1;
      ASSERT_TRUE(di::write_state(s.state_file(), old));
    }
    // Taken after the set-up and before the run, so that a rewritten entry shows in its time even
    // when the text is the same.
    const auto entry_time = fs::last_write_time(p.entry);
    s.answers = c.answers;
    s.run();
    EXPECT_EQ(s.asked.size(), c.questions) << c.name;
    if (c.questions) {
      EXPECT_EQ(s.asked[0].title, "Open the older Corvanto POS?") << c.name;
      EXPECT_EQ(s.asked[0].no, "Open v" + c.installed) << c.name;
    }
    // The two images hold different bytes, so the content tells whether the copy was replaced.
    EXPECT_EQ(slurp(p.installed_image), c.copy_replaced ? slurp(s.download) : "installed image bytes") << c.name;
    EXPECT_EQ(s.started, c.handed_over ? std::vector<fs::path>{p.installed_image} : std::vector<fs::path>{}) << c.name;
    EXPECT_EQ(s.exits, c.handed_over ? 1 : 0) << c.name;
    const auto state = s.state();
    ASSERT_TRUE(state) << c.name;
    // Also after starting from schema 1: taking over brings the file up to the current layout.
    EXPECT_EQ(state->schema_version, 2u) << c.name;
    EXPECT_EQ(state->status, di::IntegrationStatus::integrated) << c.name;
    // A hand-off with nothing missing touches nothing but the state file.
    if (c.handed_over) {
      // Handing off keeps the version on record, even the malformed "1.2", since the copy it
      // describes was not replaced.
      EXPECT_EQ(state->installed_version, c.installed) << c.name;
      EXPECT_EQ(fs::last_write_time(p.entry), entry_time) << c.name;
      EXPECT_EQ(slurp(p.icon), "old icon") << c.name;
    } else {
      EXPECT_EQ(state->installed_version, "0.7.0") << c.name;
      EXPECT_EQ(state->last_integrated_at, 1700000000u) << c.name;
      EXPECT_EQ(slurp(p.icon), "PNG icon") << c.name;
    }
    if (!c.info.empty()) {
      std::string info = c.info;
      // The copy's path depends on the scratch folder, so the table holds a mark that is filled in
      // here; 6 is the length of "{copy}".
      if (auto at = info.find("{copy}"); at != std::string::npos) info.replace(at, 6, p.installed_image.string());
      const auto infos = lines_of(log, spdlog::level::info);
      EXPECT_NE(std::find(infos.begin(), infos.end(), info), infos.end()) << c.name;
    }
    if (c.installed == "1.2") {
      const auto warnings = lines_of(log, spdlog::level::warn);
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_TRUE(warnings[0].starts_with("application image integration: installed version \"1.2\" unparseable"));
    }
  }
}

TEST(IntegrationTask, ANewerSchemaIsLeftAlone) {
  Start s;
  corvanto::util::LogCapture log;
  // The member "future" stands for data this program does not know. A rewrite would drop it, so
  // the file must stay the same byte for byte.
  const std::string text = R"({"schema_version":3,"status":"unknown","future":true})";
  s.write_state_text(text);
  s.run();
  EXPECT_TRUE(s.asked.empty());
  EXPECT_EQ(slurp(s.state_file()), text);
  // Nothing is installed either: a newer schema stops the whole task, not just the writing of the
  // state.
  EXPECT_FALSE(fs::exists(s.home / ".local"));
  EXPECT_EQ(lines_of(log, spdlog::level::warn),
            std::vector<std::string>{
                "integration state schema v3 is newer than this app understands (v2); leaving it alone"});
}

TEST(IntegrationTask, AMissingEntryIsRepairedFromTheInstalledCopy) {
  Start s;
  corvanto::util::LogCapture log;
  s.installed("0.7.0");
  const auto p = s.paths();
  // The versions are equal, so the decision alone would be a plain hand-off; the missing file is
  // what brings in the repair before it.
  fs::remove(p.entry);
  s.run();
  EXPECT_EQ(slurp(p.entry), di::desktop_entry(p.installed_image));
  // Repaired from the installed copy itself: the download was not copied.
  EXPECT_EQ(slurp(p.installed_image), "installed image bytes");
  const auto infos = lines_of(log, spdlog::level::info);
  EXPECT_NE(std::find(infos.begin(), infos.end(), "1 integration file(s) missing; re-integrating to repair"),
            infos.end());
  // The repair does not replace the hand-off: the installed copy is still started afterwards.
  EXPECT_EQ(s.started, std::vector<fs::path>{p.installed_image});
  EXPECT_EQ(s.exits, 1);
}

TEST(IntegrationTask, TheInstalledCopyItselfIsNotStartedAgain) {
  Start s;
  s.installed("0.7.0");
  const auto p = s.paths();
  // The running image is now the installed copy. A hand-off from here would start the same file
  // again, and that start the next, without end.
  s.env["APPIMAGE"] = p.installed_image.string();
  fs::remove(p.icon);
  s.run();
  // A missing file is still repaired, although nothing is copied or started.
  EXPECT_EQ(slurp(p.icon), "PNG icon");
  EXPECT_TRUE(s.started.empty());
  EXPECT_EQ(s.exits, 0);
  // After an update in place to a newer version: taken over, no copy onto itself.
  s.run("0.9.0");
  // The recorded version follows the running program while the image bytes stay, because source
  // and target are the same file.
  EXPECT_EQ(s.state()->installed_version, "0.9.0");
  EXPECT_EQ(slurp(p.installed_image), "installed image bytes");
  EXPECT_TRUE(s.started.empty());
}

TEST(IntegrationTask, AFailedInstallWritesNoStateAndAsksAgain) {
  Start s;
  corvanto::util::LogCapture log;
  // A folder with something in it at the icon's path cannot be replaced by a file, so the icon
  // step fails.
  fs::create_directories(s.paths().icon / "inside");
  s.answers = {true};
  s.run();
  // The state must not claim an installation that was not completed; without it the next start
  // asks again.
  EXPECT_FALSE(fs::exists(s.state_file()));
  EXPECT_TRUE(s.started.empty());
  const auto warnings = lines_of(log, spdlog::level::warn);
  // The first warning is about the missing state file, the second about the failed install.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(warnings[1].starts_with("application image integration: integration failed: copying icon: "))
      << warnings[1];
  s.run();
  // The one answer was used up by the first run, so this question gets a no and the second run
  // adds no failed install to the log.
  EXPECT_EQ(s.asked.size(), 2u);
  // No state was written, so each start finds none and says so, once.
  const auto after = lines_of(log, spdlog::level::warn);
  EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const std::string& line) {
              return line.ends_with("; treating as fresh");
            }), 2);
}

TEST(IntegrationTask, AFailedRelaunchKeepsThisProgramRunning) {
  Start s;
  corvanto::util::LogCapture log;
  s.installed("0.7.0");
  // Start::run builds a fresh Host on each call, so a changed callback has to be passed to di::run
  // directly.
  auto host = s.host();
  host.start_detached = [](const fs::path&) -> std::expected<void, std::string> {
    return std::unexpected("Permission denied");
  };
  di::run(host, [&](const char* name) -> std::optional<std::string> {
    auto it = s.env.find(name);
    return it == s.env.end() ? std::nullopt : std::optional(it->second);
  });
  // The exit must wait for a successful launch; otherwise a failed one would leave the user with
  // no program open.
  EXPECT_EQ(s.exits, 0);
  EXPECT_EQ(lines_of(log, spdlog::level::warn),
            std::vector<std::string>{
                "application image integration: relaunching from install path: Permission denied"});
}

TEST(IntegrationTask, AProgramKilledDuringTheCopyLeavesTheInstalledCopyWhole) {
  Start s;
  s.installed("0.6.0");
  // 1 MiB, well above the 64 KiB the child may write, so the limit strikes in the middle of the
  // copy.
  put(s.download, std::string(1 << 20, 'n'));
  const auto p = s.paths();
  auto host = s.host();
  // The file size limit ends the process that exceeds it, so the copy runs in a child and the test
  // program lives on to check the result.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The system ends the program at the 64 KiB written: a copy cut half-way.
    rlimit limit{65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // A default state is enough, since the child is meant to die before a finished state would
    // matter.
    di::IntegrationState state;
    (void)di::integrate(host, state, s.home, s.download);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Guards the checks below: a child that finished or returned an error would leave through
  // _exit(0), and the copy would not have been interrupted.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  // Holds because the new bytes go to a temporary file that is renamed into place once complete.
  // Writing straight over the installed copy would leave 64 KiB of "n" here.
  EXPECT_EQ(slurp(p.installed_image), "installed image bytes");
  EXPECT_EQ(fs::status(p.installed_image).permissions(), fs::perms(0755));
}

}  // namespace desktop_integration_test
