// The stream session's frame rules, against a master of the test's own (testdata/lan/fake_master.py,
// a python websockets server on 127.0.0.1) that sends exactly the frames each case names.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "client/lan_client.hpp"
#include "db/db.hpp"
#include "replica/replica.hpp"
#include "replica/session.hpp"
#include "server/lan_fixture.hpp"
#include "support/venue.hpp"

namespace {

using namespace corvanto;
using records::Json;

// One session against a fake master sending `frames` on each of its `streams`; the session's end
// text ("<closed>" when the master closed the stream). The paths the fake master was asked for are
// written, a line each, to `requests` when given. A fresh replica meeting a master of its own
// epoch loads the snapshot and then opens its stream again: two streams.
std::string session_against(const Json& frames, const support::TempDir& dir, replica::Channels& channels,
                            const std::optional<std::filesystem::path>& requests = std::nullopt, int streams = 2) {
  const char* data = std::getenv("CORVANTO_TEST_DATA");
  const std::string script = std::string(data ? data : "testdata") + "/lan/fake_master.py";
  const auto port_file = dir.path() / "port";
  std::filesystem::remove(port_file);
  const std::string command = "timeout 60 /usr/bin/python3 " + script + " --port-file " + port_file.string() + " --frames " +
                              lan_test::quoted(frames.dump()) + " --streams " + std::to_string(streams) +
                              (requests ? " --requests-file " + requests->string() : std::string()) + " >/dev/null 2>&1 &";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("could not start the fake master");
  std::string port;
  // Up to 50 s: Python's start with its websockets import took over 15 s on a machine running
  // thirty tests at once.
  for (int i = 0; i < 1000 && port.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream(port_file) >> port;
  }
  if (port.empty()) throw std::runtime_error("the fake master did not start");

  auto conn = db::open(dir.path() / "replica.db");
  if (!conn) throw std::runtime_error(conn.error().message);
  auto r = replica::Replica::open(std::make_unique<SQLite::Database>(std::move(*conn)));
  if (!r) throw std::runtime_error(r.error().display());
  replica::SharedReplica store(std::move(*r));
  std::string ended = "<none>";
  auto client = client::LanClient::new_with_pin_as("http://127.0.0.1:" + port, "t", "d", std::nullopt);
  boost::asio::io_context ioc;
  boost::asio::co_spawn(ioc, replica::session(client, replica::stream_url_of(client.master_url()), store, channels),
                        [&](std::exception_ptr, replica::SessionEnd end) { ended = end.value_or("<closed>"); });
  ioc.run();
  std::filesystem::remove(dir.path() / "replica.db");
  return ended;
}

Json text(const Json& frame) { return Json{{"text", frame.dump()}}; }

const Json kHello = {{"type", "hello"}, {"epoch", 0}, {"version", "1.0.0"}};

TEST(SessionFrames, TheMastersHelloMustCarryAWholeEpoch) {
  support::TempDir dir;
  struct Case {
    Json frames;
    std::string end;
    int streams = 1;
  };
  const std::vector<Case> cases = {
      {Json::array({text({{"type", "hello"}, {"epoch", 3.5}})}), "hello without epoch"},
      {Json::array({text({{"type", "hello"}, {"epoch", "3"}})}), "hello without epoch"},
      {Json::array({text({{"type", "heartbeat"}, {"seq", 4}})}), "hello without epoch"},
      {Json::array({Json{{"binary", "x"}}}), "unexpected pre-hello frame: binary"},
      {Json::array(), "stream closed before hello"},
      {Json::array({text(kHello), text({{"type", "event"}})}), "event frame without event", 2},
  };
  for (const auto& c : cases) {
    replica::Channels channels;
    EXPECT_EQ(session_against(c.frames, dir, channels, std::nullopt, c.streams), c.end) << c.frames.dump();
    EXPECT_EQ(channels.status.get().word, replica::LinkWord::connecting) << "no status before streaming";
  }
}

TEST(SessionFrames, SignalsArePublishedAndUnknownFramesIgnored) {
  support::TempDir dir;
  const Json frames = Json::array({text(kHello), text({{"type", "presence"}}), text({{"type", "Event"}}),
                                   text({{"type", "display_scroll"}, {"deviceId", 7}, {"top", 3}}),
                                   text({{"type", "display_scroll"}, {"deviceId", "d1"}, {"top", 120}}),
                                   text({{"type", "display_focus"}, {"deviceId", "d2"}, {"orderId", "o-1"}}),
                                   text({{"type", "update_requested"}}), text({{"type", "heartbeat"}})});
  replica::Channels channels;
  auto scrolls = channels.scroll.subscribe();
  auto focus = channels.focus.subscribe();
  auto updates = channels.updates.subscribe();
  EXPECT_EQ(session_against(frames, dir, channels), "<closed>");
  // A heartbeat without a seq: live at the hello's epoch, seq 0.
  EXPECT_EQ(channels.status.get(), (replica::ClientStatus{replica::LinkWord::live, 0, 0}));
  auto scroll = scrolls.try_receive();
  ASSERT_TRUE(scroll);
  EXPECT_EQ(*scroll, (engine::DisplayScroll{"d1", 120.0}));
  EXPECT_FALSE(scrolls.try_receive()) << "a numeric device id publishes nothing";
  auto focused = focus.try_receive();
  ASSERT_TRUE(focused);
  EXPECT_EQ(*focused, (engine::DisplayFocus{"d2", std::string("o-1")}));
  auto update = updates.try_receive();
  ASSERT_TRUE(update);
  EXPECT_FALSE(update->device_id);
  EXPECT_FALSE(update->version);
}

// A till coming back after an evening of roster changes pulls the reference data once, with its
// snapshot, and again only for what the master stores after its first hello named its head.
TEST(SessionFrames, TheCatchUpNeedsNoReferencePullOfItsOwn) {
  support::TempDir dir;
  auto staff_event = [](std::int64_t seq) {
    return text({{"type", "event"},
                 {"event",
                  {{"epoch", 0}, {"seq", seq}, {"eventId", "e" + std::to_string(seq)}, {"commandId", "c" + std::to_string(seq)},
                   {"type", "staff.updated"}, {"v", 1}, {"businessDate", "2026-03-14"}, {"payload", {{"count", 1}}},
                   {"createdAt", "2026-03-14T12:00:00Z"}}}});
  };
  const Json frames = Json::array({text({{"type", "hello"}, {"epoch", 0}, {"seq", 3}, {"version", "1.0.0"}}),
                                   staff_event(1), staff_event(2), staff_event(3), staff_event(4)});
  const auto requests = dir.path() / "requests";
  replica::Channels channels;
  EXPECT_EQ(session_against(frames, dir, channels, requests), "<closed>");
  EXPECT_EQ(channels.status.get(), (replica::ClientStatus{replica::LinkWord::live, 0, 4})) << "every event applied";
  std::ifstream in(requests);
  std::vector<std::string> asked;
  for (std::string line; std::getline(in, line);) asked.push_back(line);
  EXPECT_EQ(asked, (std::vector<std::string>{"/v1/stream", "/v1/snapshot", "/v1/reference", "/v1/stream",
                                              "/v1/reference"}));
}

}  // namespace
