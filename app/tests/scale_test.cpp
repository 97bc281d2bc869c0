// USB scales: the weight reports decoded, the reader's throttle of unchanged weights on a clock of
// the test's, the order of the device list, and the failure texts.
#include "hardware/scale/scale.hpp"

#include <deque>

#include <gtest/gtest.h>

namespace {

namespace scale = corvanto::app::scale;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Each report holds status, unit, a signed power of ten and a 16-bit weight, low byte first, with
// an optional leading report number 3. The first case: 0xFF is -1 and 0x04D2 is 1234, so 123.4 g,
// or 123400 thousandths. The second rounds 1234.5 up to 1235. Motion keeps its weight, while zero,
// under_zero and unknown statuses give 0 whatever the weight bytes hold.
TEST(ScaleReport, ReportsAreDecodedIntoThousandthsOfTheirUnit) {
  struct Case {
    Bytes report;
    const char* status;  // nullptr: not a scale report
    const char* unit;
    // The expected weight in thousandths of the unit. A weight too large for 64 bits is held at
    // the largest value, as the 10^20 case shows, and one too small rounds to 0.
    std::int64_t milli;
  } cases[] = {
      {{0x03, 0x04, 0x02, 0xFF, 0xD2, 0x04}, "stable", "g", 123400},
      {{0x04, 0x0C, 0xFC, 0x39, 0x30}, "stable", "lb", 1235},
      {{0x03, 0x02, 0xFD, 0x10, 0x00}, "motion", "g", 16},  // 5 bytes starting 3 are data
      {{0x03, 0x03, 0x03, 0xFD, 0x10, 0x00, 0x99}, "motion", "kg", 16},  // the 7th byte ignored
      {{0x04, 0x04, 0x02, 0xFD}, nullptr, nullptr, 0},
      {{0x01, 0x04, 0x02, 0xFD, 0x10, 0x00, 0x00, 0x00}, nullptr, nullptr, 0},
      {{}, nullptr, nullptr, 0},
      {{0x09, 0x02, 0xFD, 0x10, 0x00}, "unknown", "g", 0},
      {{0x04, 0x00, 0xFD, 0x10, 0x00}, "stable", "unknown", 16},
      {{0x04, 0x0D, 0xFD, 0x10, 0x00}, "stable", "unknown", 16},
      {{0x02, 0x02, 0xFD, 0x10, 0x00}, "zero", "g", 0},
      {{0x05, 0x02, 0xFD, 0x10, 0x00}, "under_zero", "g", 0},
      {{0x04, 0x02, 0x00, 0x07, 0x00}, "stable", "g", 7000},
      {{0x04, 0x02, 0xFA, 0xDC, 0x05}, "stable", "g", 2},             // 1500 at 10^-6: 1.5 rounds up
      {{0x04, 0x02, 0xFA, 0xDB, 0x05}, "stable", "g", 1},             // 1499
      {{0x04, 0x02, 0x9C, 0xFF, 0xFF}, "stable", "g", 0},             // 10^-100
      {{0x04, 0x02, 0xF7, 0xFF, 0xFF}, "stable", "g", 0},             // 10^-9
      {{0x04, 0x02, 0x14, 0x01, 0x00}, "stable", "g", 9223372036854775807},  // 10^20
      {{0x04, 0x02, 0x7F, 0x00, 0x00}, "stable", "g", 0},
  };
  for (const Case& c : cases) {
    const auto got = scale::parse_report("/dev/hidraw0", c.report);
    // A null status must be tested before the comparison below, which would otherwise build a
    // string from a null pointer.
    if (!c.status) {
      EXPECT_FALSE(got) << json(c.report).dump();
      continue;
    }
    ASSERT_TRUE(got) << json(c.report).dump();
    // The whole reading is compared, so the raw bytes must come back as they arrived, including an
    // ignored seventh byte.
    EXPECT_EQ(*got, (scale::ScaleReading{"/dev/hidraw0", c.status, c.unit, c.milli, c.report})) << json(c.report).dump();
  }
}

// A device that answers the reports of its script one read each, advancing the test's clock by
// each step's wait; at the end it fails as an unplugged scale does.
class ScriptedScale final : public scale::ScaleDevice {
 public:
  struct Step {
    std::chrono::milliseconds after;
    Bytes report;  // empty: nothing within the read's wait
  };
  ScriptedScale(std::deque<Step> steps, std::chrono::steady_clock::time_point& clock)
      : steps_(std::move(steps)), clock_(clock) {}
  // Follows the device contract the loop relies on: a positive count is a report, 0 means nothing
  // came within the wait, and -1 is a failure that error() then explains. The wait argument is
  // ignored, as time passes only through the script.
  int read(std::uint8_t* into, std::size_t size, int) override {
    if (steps_.empty()) return -1;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    // The clock moves before the report is handed over, so the reader sees the time at which the
    // report arrived.
    clock_ += step.after;
    std::copy_n(step.report.begin(), std::min(size, step.report.size()), into);
    return static_cast<int>(step.report.size());
  }
  std::string error() override { return "No such device"; }

 private:
  std::deque<Step> steps_;
  // A reference to the clock in run(), which the reader's clock callback reads too; a copy would
  // leave the reader's time standing still.
  std::chrono::steady_clock::time_point& clock_;
};

// Runs the reader on the calling thread until the script is used up and collects what it sends,
// each event stamped with the test clock in milliseconds. The stop flag is never set and the
// callback accepts each event, so the device's final -1 is what ends the loop.
std::vector<json> run(std::deque<ScriptedScale::Step> steps, std::uint64_t heartbeat_ms) {
  std::chrono::steady_clock::time_point clock{};
  ScriptedScale device(std::move(steps), clock);
  std::vector<json> sent;
  std::atomic<bool> stop{false};
  scale::read_loop(
      device, "/dev/hidraw3", heartbeat_ms, stop,
      [&](std::string_view event, const json& payload) {
        sent.push_back({{"event", event}, {"at", clock.time_since_epoch() / 1ms}, {"payload", payload}});
        return true;
      },
      [&] { return clock; });
  return sent;
}

// The reports arrive at 0, 100, 300, 700, 900 and 950 ms, with an empty read at 200. At 100 the
// weight is unchanged and too recent, and at 700 only 400 ms have passed since 351 was sent, so
// both are held back.
TEST(ScaleReader, AnUnchangedWeightIsSentOncePerHeartbeatAndAChangeAtOnce) {
  const Bytes g350{0x04, 0x02, 0xFD, 0x5E, 0x01}, g351{0x04, 0x02, 0xFD, 0x5F, 0x01};
  const auto sent = run({{0ms, g350}, {100ms, g350}, {100ms, {}}, {100ms, g351}, {400ms, g351}, {200ms, g351},
                         {50ms, {0x01, 0x02}}},
                        500);
  std::vector<std::int64_t> at;
  for (const auto& e : sent)
    if (e["event"] == scale::kReadingEvent) at.push_back(e["at"]);
  EXPECT_EQ(at, (std::vector<std::int64_t>{0, 300, 900}));  // 350; 351 at once; 351 again after 600 ms
  // Three readings and the closing error. The two-byte report at 950 ms is no scale report and
  // sends nothing, not even an error.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent.back()["event"], scale::kErrorEvent);
  EXPECT_EQ(sent.back()["payload"],
            (json{{"path", "/dev/hidraw3"}, {"message", "the scale stopped answering: No such device"}}));
  EXPECT_EQ(sent.front()["payload"],
            (json{{"path", "/dev/hidraw3"}, {"status", "stable"}, {"unit", "g"}, {"valueMilli", 350},
                  {"raw", json::array({4, 2, 253, 94, 1})}}));
}

// The reports come at 0, 40, 60 and 70 ms. Those at 40 and 70 fall within 50 ms of the last one
// sent and are dropped; a heartbeat taken literally as zero would send all four.
TEST(ScaleReader, AHeartbeatOfZeroIsFiftyMilliseconds) {
  const Bytes g{0x04, 0x02, 0xFD, 0x5E, 0x01};
  const auto sent = run({{0ms, g}, {40ms, g}, {20ms, g}, {10ms, g}}, 0);
  ASSERT_EQ(sent.size(), 3u);  // two readings (0 and 60 ms) and the error
  EXPECT_EQ(sent[1]["at"], 60);
}

TEST(ScaleList, AScaleCollectionMarksItsDeviceOnce) {
  using I = scale::HidScaleInfo;
  // The same path appears twice, first unmarked and then marked as a scale. The two entries must
  // merge into one that keeps the mark, whichever comes first, and the marked device leads
  // although hidraw0 sorts before it. The rest follow by path.
  const auto listed = scale::scales_first({
      I{"/dev/hidraw2", 1, 2, "Maker", "Keyboard", {}, false},
      I{"/dev/hidraw1", 3, 4, "Scales Ltd", "S1", "X9", false},
      I{"/dev/hidraw1", 3, 4, "Scales Ltd", "S1", "X9", true},
      I{"/dev/hidraw0", 5, 6, {}, {}, {}, false},
  });
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].path, "/dev/hidraw1");
  EXPECT_TRUE(listed[0].likely);
  EXPECT_EQ(listed[1].path, "/dev/hidraw0");
  EXPECT_EQ(listed[2].path, "/dev/hidraw2");
}

TEST(ScaleList, OpenFailuresOnPermissionCarryTheUdevAdvice) {
  EXPECT_EQ(scale::open_error_hint("/dev/hidraw0", "No such file or directory"),
            "could not open /dev/hidraw0: No such file or directory");
  // The advice depends on words in the error text and not on their case, since the upper-case
  // ACCESS must be recognised as well.
  for (const char* error : {"Permission denied", "ACCESS refused", "open denied"})
    EXPECT_TRUE(scale::open_error_hint("/dev/hidraw0", error)
                    .ends_with("to /etc/udev/rules.d/, reload udev, and re-plug the scale."))
        << error;
  EXPECT_NE(scale::open_error_hint("/dev/hidraw0", "Permission denied")
                .find("`SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"<vid>\", MODE=\"0660\", GROUP=\"plugdev\"`"),
            std::string::npos);
  scale::ScaleState state;
  const auto missing = state.open("/dev/corvanto-no-such-scale", 500, [](std::string_view, const json&) { return true; });
  ASSERT_FALSE(missing);
  // Only the start is compared, because the text after it comes from the system and can differ
  // between machines.
  EXPECT_TRUE(missing.error().starts_with("could not open /dev/corvanto-no-such-scale: ")) << missing.error();
  state.close("/dev/corvanto-no-such-scale");  // not open: accepted
  EXPECT_TRUE(scale::list_hid_scales());       // this machine may have none, but listing works
}

}  // namespace
