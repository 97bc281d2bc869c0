// Where the windows were, kept between starts, and the program's log file.
#include <sys/stat.h>

#include <fstream>

#include "app_test_support.hpp"
#include "log_file.hpp"
#include "util/log.hpp"
#include "window_state.hpp"

namespace window_state_test {

namespace fs = std::filesystem;
using corvanto::app::ScreenArea;
using corvanto::app::WindowPlacement;

// A file that cannot be opened reads as an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const fs::path& p) {
  // Zeroed first, so a failed stat gives mode 0, which matches none of the modes the tests expect.
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(WindowState, KeepsEachLabelsPlaceAndReadsABadFileAsNothing) {
  app_test::ScratchDir dir;
  // Nothing here creates the config folder, so writing the states has to.
  const fs::path file = dir.path() / "config" / "window-state.json";
  corvanto::app::WindowStates states{{"main", {40, 30, 1100, 700, false, true, true, false}},
                                     {"kds", {0, 0, 1024, 768, true, true, false, true}}};
  ASSERT_TRUE(corvanto::app::write_window_states(file, states));
  // Readable and writable by the owner only.
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(corvanto::app::read_window_states(file), states);

  // Records of the wrong shape are skipped; the good ones stay.
  std::ofstream(file) << R"({"main": {"x": 1, "y": 2, "width": 300, "height": 200},
                             "kds": {"x": "far", "y": 0, "width": 10, "height": 10},
                             "display-order": {"x": 0, "y": 0, "width": 0, "height": 10},
                             "display-pickup": [1, 2]})";
  const auto read_back = corvanto::app::read_window_states(file);
  // Only "main" survives: "kds" has text for x, "display-order" has no width and "display-pickup"
  // is an array. One bad record does not cost the others their place.
  ASSERT_EQ(read_back.size(), 1u);
  // The record in the file has no flags, so they must equal the defaults of WindowPlacement.
  EXPECT_EQ(read_back.at("main"), (WindowPlacement{1, 2, 300, 200}));
  std::ofstream(file) << "{not json";
  EXPECT_TRUE(corvanto::app::read_window_states(file).empty());
  EXPECT_TRUE(corvanto::app::read_window_states(dir.path() / "none.json").empty());

  EXPECT_TRUE(corvanto::app::remembers_window("main"));
  EXPECT_FALSE(corvanto::app::remembers_window("kiosk-preview"));
}

TEST(WindowState, RestoresAPositionOnlyOnAConnectedMonitor) {
  const ScreenArea one[] = {{0, 0, 1024, 768}};
  const ScreenArea two[] = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    WindowPlacement at;
    std::span<const ScreenArea> monitors;
    bool restored;
  };
  // What counts is how much of the window lies on some monitor. At x -1060 a width of 1100 ends at
  // 40, too little; at -1000 it ends at 100, enough. At x 3000 the second monitor, which spans
  // 1920 to 3200, shows 200 pixels. The first case runs past the right edge, 1140 against 1024,
  // and is still restored.
  for (const Case& c : {Case{{40, 30, 1100, 700}, one, true},
                        Case{{3000, 30, 1100, 700}, one, false},     // the second monitor was unplugged
                        Case{{3000, 30, 1100, 700}, two, true},
                        Case{{-1060, 30, 1100, 700}, one, false},    // 40 pixels showing: not enough to grab
                        Case{{-1000, 30, 1100, 700}, one, true},     // 100 pixels showing
                        Case{{100, 740, 400, 300}, one, false},      // 28 pixels showing below
                        Case{{100, -5000, 400, 300}, two, false}})
    EXPECT_EQ(corvanto::app::position_on_a_monitor(c.at, c.monitors), c.restored) << c.at.x << "," << c.at.y;
}

TEST(LogFile, GetsTheConsolesLinesPrivatelyAndKeepsTwoOlderFiles) {
  app_test::ScratchDir dir;
  const fs::path folder = dir.path() / "state" / "logs";
  auto file = corvanto::app::open_log_file(folder, 4096);
  ASSERT_TRUE(file) << file.error();
  auto log = corvanto::util::logger("corvanto_pos_lib::log_test");
  log->info("the first line of this run");
  // Each message is at least 125 characters, so a hundred make over 12,500 bytes, more than three
  // files of 4096. That forces enough rotation to reach the limit of two older files.
  for (int i = 0; i < 100; ++i) log->info("line {} of a long run, long enough to fill the file more than once{:>60}", i, ".");
  log->info("the last line of this run");
  corvanto::app::close_log_file(*file);
  log->info("after the file was closed");

  EXPECT_EQ(mode_of(folder), 0700u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
    EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
    // The 200 bytes of slack let a file pass its limit by about one line.
    EXPECT_LE(fs::file_size(entry.path()), 4096u + 200u) << entry.path();
  }
  // Directory iteration has no fixed order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"corvanto.1.log", "corvanto.2.log", "corvanto.log"}));
  const std::string current = read(folder / "corvanto.log");
  EXPECT_NE(current.find("the last line of this run"), std::string::npos);
  // Closing must detach the file from loggers that already exist: log was obtained before the
  // close and is used again after it.
  EXPECT_EQ(current.find("after the file was closed"), std::string::npos);
}

}  // namespace window_state_test
