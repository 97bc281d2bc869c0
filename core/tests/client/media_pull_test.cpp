// Kiosk films between a master and a replica: the master's ranged route, and the replica's pull
// piece by piece into its own media folder, resuming where an earlier pull stopped.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "client/blocking.hpp"
#include "client/lan_client.hpp"
#include "media/store.hpp"
#include "server/lan_fixture.hpp"
#include "support/loopback.hpp"
#include "util/digest.hpp"

namespace {

using namespace corvanto;
using client::Answered;

class MediaPull : public lan_test::LanTest {
 protected:
  MediaPull() {
    venue.engine().cache().set_media_store(media::MediaStore(master_dir.path() / "kiosk-media"));
    start();
    device = pair();
  }
  client::LanClient till() {
    return client::LanClient::new_with_pin_as("https://127.0.0.1:" + std::to_string(port()), device.token, device.id,
                                              identity.fingerprint());
  }
  // A film of `size` bytes held by the master; its name.
  std::string master_film(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    const auto name = util::sha256_hex(bytes);
    media::MediaStore store(master_dir.path() / "kiosk-media");
    for (std::size_t at = 0; at < size; at += media::kMaxPiece) {
      const auto n = std::min<std::size_t>(media::kMaxPiece, size - at);
      EXPECT_TRUE(store.append(name, at, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, n)));
    }
    EXPECT_TRUE(store.finish(name));
    films[name] = bytes;
    return name;
  }
  Answered ranged(const std::string& name, std::optional<std::string> range) {
    client::Request request;
    request.path = "/v1/media/" + name;
    if (range) request.headers.emplace_back("Range", *range);
    const auto lan = till();  // a coroutine of the client outlives the call that made it
    auto answer = client::blocking<client::Exchange>([&] { return lan.call(request); });
    auto* answered = std::get_if<Answered>(&answer);
    return answered ? *answered : Answered{};
  }
  client::Result<bool> fetch(const media::MediaStore& store, const std::string& name) {
    const auto lan = till();
    return client::blocking<client::Result<bool>>([&] { return lan.fetch_media(store, name); });
  }
  std::string held_bytes(const media::MediaStore& store, const std::string& name) {
    std::ifstream in(*store.file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  support::TempDir master_dir;
  support::TempDir replica_dir;
  lan_test::Paired device;
  std::map<std::string, std::string> films;
};

TEST_F(MediaPull, TheMasterHandsOutAFilmOnlyInClosedRanges) {
  const auto name = master_film(1000);
  auto piece = ranged(name, "bytes=900-1999");
  EXPECT_EQ(piece.status, 206);
  EXPECT_EQ(piece.header("content-range"), "bytes 900-999/1000");
  EXPECT_EQ(piece.header("content-type"), "application/octet-stream");
  EXPECT_EQ(piece.header("cache-control"), "no-store");
  EXPECT_TRUE(piece.body == films[name].substr(900));
  EXPECT_TRUE(ranged(name, "bytes=+0-+9").body == films[name].substr(0, 10));

  struct Case {
    std::string name;
    std::optional<std::string> range;
    int status;
    std::string code;
  };
  const std::string absent(64, 'a');
  for (const auto& c : std::vector<Case>{
           {absent, std::nullopt, 400, "RANGE_REQUIRED"},  // the range is read before the name
           {name, "bytes=-500", 400, "RANGE_REQUIRED"},
           {name, "bytes=100-", 400, "RANGE_REQUIRED"},
           {name, "bytes=0-9,20-29", 400, "RANGE_REQUIRED"},
           {name, "bytes=9-0", 400, "RANGE_REQUIRED"},
           {name, "items=0-9", 400, "RANGE_REQUIRED"},
           {absent, "bytes=0-99", 404, "NOT_FOUND"},
           {"ABC", "bytes=0-99", 404, "NOT_FOUND"},
           {name, "bytes=1000-1099", 416, "RANGE"},
           {name, "bytes=0-18446744073709551615", 416, "RANGE"},
           {name, "bytes=0-8388608", 416, "RANGE"},  // one byte more than a piece may be
       }) {
    auto answer = ranged(c.name, c.range);
    EXPECT_EQ(answer.status, c.status) << c.range.value_or("no range");
    auto body = records::Json::parse(answer.body, nullptr, false);
    EXPECT_EQ(body.is_object() ? body["error"]["code"] : records::Json(), c.code) << c.range.value_or("no range");
  }
}

TEST_F(MediaPull, AReplicaPullsAFilmPieceByPieceAndResumesWhereItStopped) {
  const auto name = master_film(10000000);  // three pieces of 4 MiB
  media::MediaStore mine(replica_dir.path() / "kiosk-media");
  auto pulled = fetch(mine, name);
  ASSERT_TRUE(pulled) << pulled.error().display();
  EXPECT_TRUE(*pulled);
  EXPECT_TRUE(held_bytes(mine, name) == films[name]);

  // Held already: answered without asking, so even a stopped master cannot make it fail.
  stop();
  auto again = fetch(mine, name);
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_TRUE(*again);
  start();

  // Half a film left by an earlier pull: the rest follows on from its length.
  media::MediaStore other(replica_dir.path() / "other");
  const std::string& bytes = films[name];
  ASSERT_TRUE(other.append(name, 0, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), 5000000)));
  auto resumed = fetch(other, name);
  ASSERT_TRUE(resumed) << resumed.error().display();
  EXPECT_TRUE(*resumed);
  EXPECT_TRUE(held_bytes(other, name) == bytes);
}

TEST_F(MediaPull, AFilmTheMasterLacksIsFalseAndAFailureIsAnError) {
  media::MediaStore mine(replica_dir.path() / "kiosk-media");
  auto missing = fetch(mine, std::string(64, 'b'));
  ASSERT_TRUE(missing) << missing.error().display();
  EXPECT_FALSE(*missing);

  auto bad = fetch(mine, "not-a-film");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), "io: media store: not a media name");

  // Another master's certificate: the pull fails as a transport failure and stores nothing.
  const auto name = master_film(100);
  const auto stranger = client::LanClient::new_with_pin_as("https://127.0.0.1:" + std::to_string(port()), device.token,
                                                           device.id, std::string(64, 'c'));
  auto refused = client::blocking<client::Result<bool>>([&] { return stranger.fetch_media(mine, name); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, client::ClientError::Kind::Http);
  EXPECT_FALSE(*mine.held(name));
  EXPECT_EQ(*mine.part_len(name), 0u);
}

// Passes loopback connections on to `to` byte for byte (TLS and all) and counts them; with a
// budget, it cuts every connection once that many bytes in all have come back from `to`.
class CountingForwarder {
 public:
  explicit CountingForwarder(std::uint16_t to, std::optional<std::size_t> budget = std::nullopt)
      : to_(to), budget_(budget) {
    const auto listening = support::listen_on_loopback(8);
    listener_ = listening.fd;
    port_ = listening.port;
    accepting_ = std::thread([this] { accept_loop(); });
  }
  ~CountingForwarder() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    accepting_.join();
    for (auto& pump : pumps_) pump.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  void accept_loop() {
    for (;;) {
      const int in = ::accept(listener_, nullptr, nullptr);
      if (in < 0) return;
      ++accepted_;
      const int out = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in master{};
      master.sin_family = AF_INET;
      master.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      master.sin_port = htons(to_);
      if (::connect(out, reinterpret_cast<sockaddr*>(&master), sizeof master) != 0) {
        ::close(in);
        ::close(out);
        continue;
      }
      pumps_.emplace_back([this, in, out] { pump(in, out); });
    }
  }
  // Both ways until either side ends, or the forwarder stops (bounded: a poll wakes every 100 ms).
  void pump(int a, int b) {
    char buffer[65536];
    pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    while (!stopping_) {
      if (::poll(ends, 2, 100) <= 0) continue;
      bool done = false;
      for (int i = 0; i < 2 && !done; ++i) {
        if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        auto n = ::read(ends[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          done = true;
          break;
        }
        if (i == 1 && budget_) {
          const auto sent_back = returned_.fetch_add(static_cast<std::size_t>(n));
          const auto left = sent_back < *budget_ ? *budget_ - sent_back : 0;
          if (static_cast<std::size_t>(n) >= left) {
            n = static_cast<ssize_t>(left);
            done = true;
          }
        }
        for (ssize_t sent = 0; sent < n;) {
          const auto w = ::write(ends[1 - i].fd, buffer + sent, static_cast<std::size_t>(n - sent));
          if (w <= 0) {
            done = true;
            break;
          }
          sent += w;
        }
      }
      if (done) break;
    }
    ::close(a);
    ::close(b);
  }

  std::uint16_t to_;
  std::optional<std::size_t> budget_;
  std::atomic<std::size_t> returned_{0};
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stopping_{false};
  std::thread accepting_;
  std::vector<std::thread> pumps_;
};

// The film's pieces follow one another over one connection, not one connection each.
TEST_F(MediaPull, APullTakesAllItsPiecesOverOneConnection) {
  const auto name = master_film(10000000);  // three pieces
  CountingForwarder forwarder(port());
  const auto lan = client::LanClient::new_with_pin_as("https://127.0.0.1:" + std::to_string(forwarder.port()),
                                                      device.token, device.id, identity.fingerprint());
  media::MediaStore mine(replica_dir.path() / "kiosk-media");
  auto pulled = client::blocking<client::Result<bool>>([&] { return lan.fetch_media(mine, name); });
  ASSERT_TRUE(pulled) << pulled.error().display();
  EXPECT_TRUE(*pulled);
  EXPECT_TRUE(held_bytes(mine, name) == films[name]);
  EXPECT_EQ(forwarder.accepted(), 1);
}

// A piece cut off keeps what arrived of it, and the next pull asks from there: the film is whole
// and its digest checked across the two pulls.
TEST_F(MediaPull, APullCutOffMidPieceKeepsWhatCameAndTheNextGoesOnFromIt) {
  const auto name = master_film(10000000);  // three pieces
  media::MediaStore mine(replica_dir.path() / "kiosk-media");
  {
    CountingForwarder cutting(port(), 6000000);  // the first piece and about half the second
    const auto lan = client::LanClient::new_with_pin_as("https://127.0.0.1:" + std::to_string(cutting.port()),
                                                        device.token, device.id, identity.fingerprint());
    auto cut = client::blocking<client::Result<bool>>([&] { return lan.fetch_media(mine, name); });
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, client::ClientError::Kind::Http);
  }
  const auto kept = *mine.part_len(name);
  EXPECT_GT(kept, client::kMediaPiece);
  EXPECT_LT(kept, 2 * client::kMediaPiece);
  EXPECT_FALSE(*mine.held(name));

  auto resumed = fetch(mine, name);
  ASSERT_TRUE(resumed) << resumed.error().display();
  EXPECT_TRUE(*resumed);
  EXPECT_TRUE(held_bytes(mine, name) == films[name]);
}

TEST(CameraStreamAddress, TheFirstHttpBecomesWsAndNothingIsEscaped) {
  auto wss = client::LanClient::new_with_pin_as("https://10.0.0.5:7355", "t", "d", std::nullopt);
  EXPECT_EQ(wss.camera_stream_ws_url("cam1", "t0"), "wss://10.0.0.5:7355/v1/camera-stream/cam1/ws?ticket=t0");
  auto ws = client::LanClient::new_with_pin_as("http://127.0.0.1:7355/http", "t", "d", std::nullopt);
  EXPECT_EQ(ws.camera_stream_ws_url("a b", "x&y"), "ws://127.0.0.1:7355/http/v1/camera-stream/a b/ws?ticket=x&y");
}

}  // namespace

// A part that already holds every byte (the program stopped before its finish) is finished on the
// next pull from the master's 416; one that holds the wrong bytes is pulled again from the start.
TEST_F(MediaPull, ACompleteUnfinishedPartIsFinishedAndAWrongOneStartsAgain) {
  const auto name = master_film(5000000);
  const std::string& bytes = films[name];
  media::MediaStore whole(replica_dir.path() / "whole");
  ASSERT_TRUE(whole.append(name, 0, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  auto finished = fetch(whole, name);
  ASSERT_TRUE(finished) << finished.error().display();
  EXPECT_TRUE(*finished);
  EXPECT_TRUE(held_bytes(whole, name) == bytes);

  media::MediaStore wrong(replica_dir.path() / "wrong");
  const std::string garbled(bytes.size(), 'x');
  ASSERT_TRUE(wrong.append(name, 0, std::span(reinterpret_cast<const std::uint8_t*>(garbled.data()), garbled.size())));
  auto again = fetch(wrong, name);
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_TRUE(*again);
  EXPECT_TRUE(held_bytes(wrong, name) == bytes);
}
