// The RTSP probe: its address rules, and its exchanges with a scripted TCP responder that gives
// the odd answers cameras give (bare line feeds, no Content-Length, an HTTP status line, a close
// mid-body), and with GStreamer's RTSP server behind Basic and Digest. The responder listens on an address of a network namespace this test makes, since
// the probe refuses loopback; those cases run in the test program started again inside it.
#include <arpa/inet.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "cameras/http.hpp"
#include "cameras/rtsp.hpp"

namespace camera_rtsp_test {

namespace rtsp = corvanto::rtsp;

// Tests the RTSP probe at three depths: address parsing without a network, exchanges with scripted
// answers, and a session with a real server. A case of the CameraRtspPeer fixture begins with
// ran_outside, which starts the test program again in a new network namespace with kInside set and
// checks its exit status; in that child the same call returns false and the body runs. There a
// Responder or GstPeer listens on kCamera before the probe is called. Responder works in its own
// thread, so the request heads it recorded are read through heads(), which joins that thread
// first.
constexpr const char* kCamera = "10.77.0.2";
// The presence of this variable marks the child process; its value is not looked at.
constexpr const char* kInside = "CORVANTO_CAMERA_RTSP_NETNS";

// Folds success and failure into one string, so that a single comparison covers both and a
// mismatch prints the status or the error.
std::string outcome(const std::expected<rtsp::RtspResponse, std::string>& r) {
  return r ? "status " + std::to_string(r->status) : r.error();
}

TEST(CameraRtsp, AddressesParseByTheRules) {
  struct Case {
    const char* url;
    const char* result;  // the request address, or the failure
    std::uint16_t port;
  };
  const std::vector<Case> cases = {
      {" rtsp://cam ", "rtsp://cam/", 554},
      {"rtsp://user:pw@cam:8554/live?x#y", "rtsp://cam:8554/live?x#y", 8554},
      {"rtsp://cam:+554/s", "rtsp://cam/s", 554},
      {"rtsp://[2001:db8::7]:8554/s", "rtsp://[2001:db8::7]:8554/s", 8554},
      {"rtsp://[2001:db8::7]x/s", "rtsp://[2001:db8::7]/s", 554},
      {"RTSP://cam", "the address must start with rtsp://", 0},
      {"rtsps://cam", "an rtsps:// stream cannot be checked from here \u2014 it is verified when the view is opened live", 0},
      {"rtsp://2001:db8::7/s", "\"db8::7\" is not a port number", 0},
      {"rtsp://cam:65536/", "\"65536\" is not a port number", 0},
      {"rtsp://cam:/", "\"\" is not a port number", 0},
      {"rtsp://[2001:db8::7/s", "the address has an unclosed [ ]", 0},
      {"rtsp://:8554/", "the address names no camera", 0},
      {"rtsp:///s", "the address names no camera", 0},
  };
  for (const auto& c : cases) {
    const auto t = rtsp::parse_target(c.url);
    EXPECT_EQ(t ? t->request_address : t.error(), c.result) << c.url;
    // A failed parse has no port to compare; the 0 in those rows is a filler.
    if (t) {
      EXPECT_EQ(t->port, c.port) << c.url;
    }
  }
  rtsp::RtspRequest bad{"rtsp://cam", "play", {}, {}};
  EXPECT_EQ(outcome(rtsp::request(bad, "")), "unsupported RTSP method \"play\"");
  // The name localhost gets the same refusal as the two numeric loopback addresses.
  for (const char* url : {"rtsp://[::1]/", "rtsp://127.0.0.1:8554/s", "rtsp://localhost/"}) {
    rtsp::RtspRequest local{url, "options", {}, {}};
    EXPECT_EQ(outcome(rtsp::request(local, "")), corvanto::cameras::kThisMachine) << url;
  }
}

// Answers each connection with the next script, after reading the request's head; keeps the heads.
class Responder {
 public:
  // Listening starts before the thread does, so a probe that connects straight after construction
  // waits in the backlog instead of being refused.
  Responder(std::uint16_t port, std::vector<std::string> scripts) : scripts_(std::move(scripts)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    // The cases bind port 8554 again and again, and this side closes its connections first, which
    // leaves them in TIME_WAIT. Without this option the next bind could fail with the address in
    // use.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, kCamera, &a.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 4) != 0)
      throw std::runtime_error("the responder could not listen");
    thread_ = std::thread([this] {
      for (const std::string& script : scripts_) {
        const int c = accept(fd_, nullptr, nullptr);
        // The destructor's shutdown makes accept fail, which ends the thread when fewer
        // connections came than there are scripts.
        if (c < 0) return;
        std::string head;
        char byte;
        while (head.find("\r\n\r\n") == std::string::npos && recv(c, &byte, 1, 0) == 1) head.push_back(byte);
        heads_.push_back(head);
        // send may take just part of a long script, so the loop continues from the count sent.
        // MSG_NOSIGNAL turns a peer that has already closed into an error return; the SIGPIPE
        // raised otherwise would end the whole test program.
        for (std::size_t sent = 0; sent < script.size();) {
          const ssize_t n = send(c, script.data() + sent, script.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
        // The close is part of the script: it is what the probe sees after 10 of 100 promised
        // bytes, or at once when the script is empty.
        close(c);
      }
    });
  }
  ~Responder() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  // Joins before returning, so the thread no longer writes to the vector the caller reads. It
  // blocks until the scripts are used up, so call it after the probe has made its connections. The
  // empty thread put in place gives the destructor something to join, since joining a thread twice
  // throws.
  const std::vector<std::string>& heads() {
    thread_.join();
    thread_ = std::thread([] {});
    return heads_;
  }

 private:
  int fd_;
  std::vector<std::string> scripts_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

class CameraRtspPeer : public ::testing::Test {
 protected:
  // True means the case is finished here, passed or failed, and the caller must return; false
  // means this is the child and the body should run.
  bool ran_outside() {
    if (std::getenv(kInside)) return false;
    if (std::system("command -v ip >/dev/null && unshare -rn true 2>/dev/null") != 0) {
      ADD_FAILURE() << "ip or a network namespace is missing (scripts/setup)";
      return true;
    }
    // Resolved before the shell starts, because inside it the same link would name the shell.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The -r option maps the user to root in the new namespace, which ip needs there. The local
    // route makes the kernel treat kCamera as its own address, so bind and connect both work
    // without a network card. exec hands the test program's exit code through to std::system. The
    // child's output is discarded, so drop the redirection to see why a case failed.
    const std::string inside = std::string("unshare -rn sh -c 'ip link set lo up && ip route add local ") + kCamera +
                               "/32 dev lo && " + kInside + "=1 exec \"" + self + "\" --gtest_filter=CameraRtspPeer." +
                               name + " >/dev/null 2>&1'";
    EXPECT_EQ(std::system(inside.c_str()), 0) << "the case inside the namespace failed";
    return true;
  }
  static rtsp::RtspRequest probe(std::string url, std::string method = "describe") {
    return {std::move(url), std::move(method), std::nullopt, std::nullopt, 3000};
  }
};

TEST_F(CameraRtspPeer, OneChallengeAnsweredOnAFreshConnection) {
  if (ran_outside()) return;
  // The default port, and the address without its user info.
  {
    // Port 554 is below 1024; binding it works because the child is root within its namespace.
    Responder camera(554, {"RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE\r\n\r\n"});
    const auto r = rtsp::request(probe(std::string("rtsp://me:pw@") + kCamera, "options"), "");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->reason, "OK");
    EXPECT_EQ(r->headers.size(), 2u);
    // The whole head is compared, so user info, an Accept line or an Authorization line slipping
    // into a plain OPTIONS request would show.
    EXPECT_EQ(camera.heads().at(0), std::string("OPTIONS rtsp://") + kCamera +
                                        "/ RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Corvanto\r\n\r\n");
  }
  const std::string url = std::string("rtsp://") + kCamera + ":8554/live";
  // Basic comes first on purpose: the probe must look past it and choose Digest, which needs both
  // header lines of the same name.
  const std::string challenge =
      "RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
      "WWW-Authenticate: Digest realm=\"cam\", nonce=\"abc\"\r\n\r\n";
  const std::string sdp = "v=0\r\no=- 1 1 IN IP4 10.77.0.2\r\ns=cam\r\n";
  Responder camera(8554, {challenge, "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Type: application/sdp\r\nContent-Length: " +
                                         std::to_string(sdp.size()) + "\r\n\r\n" + sdp});
  auto call = probe(url);
  call.login.username = "viewer";
  const auto r = rtsp::request(call, "s3cret");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->authenticated);
  EXPECT_EQ(r->body, sdp);
  const auto& heads = camera.heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_NE(heads[0].find("CSeq: 1\r\n"), std::string::npos);
  EXPECT_NE(heads[0].find("Accept: application/sdp\r\n"), std::string::npos);
  // Credentials go out after the camera has asked for them, not with the first request.
  EXPECT_EQ(heads[0].find("Authorization"), std::string::npos);
  EXPECT_NE(heads[1].find("CSeq: 2\r\n"), std::string::npos);
  // HA1 = md5("viewer:cam:s3cret"), HA2 = md5("DESCRIBE:" + url): the short form, no qop offered.
  std::smatch m;
  // The response is checked for its form, 32 hex digits, not for its value. That the hash is right
  // is shown by the GStreamer case, where the server accepts one password and refuses another.
  ASSERT_TRUE(std::regex_search(heads[1], m, std::regex("Authorization: Digest username=\"viewer\", realm=\"cam\", "
                                                        "nonce=\"abc\", uri=\"([^\"]+)\", response=\"([0-9a-f]{32})\"\r\n")))
      << heads[1];
  EXPECT_EQ(m[1].str(), url);
}

TEST_F(CameraRtspPeer, OddAnswers) {
  if (ran_outside()) return;
  struct Case {
    const char* script;
    const char* expected;  // "status N body=<body>" or the failure
  };
  const std::string big(300000, 'x');
  // A head with bare line feeds never reaches the blank line that ends it, so the close counts as
  // no answer. Bytes after a head without Content-Length are not body, and a length that is no
  // number counts as missing. A lower-case version and an absent reason are accepted, but two
  // spaces before the code leave the code empty.
  const std::vector<Case> cases = {
      {"RTSP/1.0 200 OK\nCSeq: 1\n\n", "the camera closed the connection without answering"},
      {"RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\nnot counted", "status 200 body="},
      {"HTTP/1.1 200 OK\r\n\r\n", "that host answered, but not in RTSP \u2014 check the port"},
      {"RTSP/1.0  200 OK\r\n\r\n", "the camera's answer had no status code"},
      {"RTSP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b", "status 200 body=only ten b"},
      {"rtsp/1.0 404\r\nContent-Length: x\r\n\r\nbody", "status 404 body="},
      {"", "the camera closed the connection without answering"},
  };
  for (const auto& c : cases) {
    Responder camera(8554, {c.script});
    const auto r = rtsp::request(probe(std::string("rtsp://") + kCamera + ":8554/s"), "");
    EXPECT_EQ(r ? "status " + std::to_string(r->status) + " body=" + r->body : r.error(), c.expected) << c.script;
  }
  {
    Responder camera(8554, {"RTSP/1.0 200 OK\r\nContent-Length: 1000000\r\n\r\n" + big});
    const auto r = rtsp::request(probe(std::string("rtsp://") + kCamera + ":8554/s"), "");
    ASSERT_TRUE(r) << r.error();
    // The camera promises 1,000,000 bytes and sends 300,000; the probe stops at its own limit,
    // which must stay within 300,000 for this check to hold.
    EXPECT_EQ(r->body.size(), rtsp::kLongestBody);
  }
  // A 401 without a user name, or without a challenge the probe answers, is the answer.
  for (const char* script : {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"x\"\r\n\r\n",
                             "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Bearer\r\n\r\n"}) {
    Responder camera(8554, {script});
    auto call = probe(std::string("rtsp://") + kCamera + ":8554/s");
    // The Digest script runs without a user name and the Bearer script with one, so the two 401
    // answers stand for different reasons.
    if (std::string(script).find("Bearer") != std::string::npos) call.login.username = "viewer";
    const auto r = rtsp::request(call, "pw");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 401);
    EXPECT_FALSE(r->authenticated);
    EXPECT_EQ(camera.heads().size(), 1u);
  }
  // Nothing binds port 9 in the fresh namespace, so the kernel refuses the connection at once.
  EXPECT_EQ(outcome(rtsp::request(probe(std::string("rtsp://") + kCamera + ":9/"), "")),
            std::string("nothing is listening on ") + kCamera +
                ":9 \u2014 check the port, and that the camera has RTSP switched on");
}

// GStreamer's RTSP server (app/tests/gst_rtsp_peer.py) serving a test picture at /live; it stops
// when its standard input closes.
class GstPeer {
 public:
  GstPeer(std::uint16_t port, const char* method) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Were the child to keep this write end of its own standard input, it would never see the end
    // of input when the destructor closes the parent's end.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = std::string(CORVANTO_APP_TESTS_DIR) + "/gst_rtsp_peer.py";
    const std::string port_text = std::to_string(port);
    std::vector<const char*> argv = {"/usr/bin/python3", script.c_str(), kCamera, port_text.c_str(), method,
                                     "viewer", "s3cret", nullptr};
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // With the parent's copy of the write end open, the read below would hang if the child died
    // before printing a line.
    close(out[1]);
    stdin_ = in[1];
    if (rc != 0) throw std::runtime_error("the GStreamer peer could not start");
    std::string line;
    char c;
    while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) line.push_back(c);
    close(out[0]);
    // A child that exits early, for example for want of a Python module, gives end of file and a
    // line that does not match, so ready() is false.
    ready_ = line == "listening\n";
  }
  ~GstPeer() {
    close(stdin_);
    int status = 0;
    // Allows up to 50 waits of 100 ms, about 5 seconds, for the child to end by itself.
    for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(100000);
    // Zero here means the child still runs. If the loop already collected it, waitpid returns -1
    // and no signal goes to a process number that may belong to another program.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  bool ready_ = false;
};

TEST_F(CameraRtspPeer, GStreamerAcceptsOurDigestAndBasicAndDescribesInSdp) {
  if (ran_outside()) return;
  for (const char* method : {"digest", "basic"}) {
    SCOPED_TRACE(method);
    // Destroyed at the end of each round, which frees port 8554 for the next method.
    GstPeer camera(8554, method);
    ASSERT_TRUE(camera.ready()) << "python3-gi and GStreamer's RTSP server (scripts/setup)";
    auto call = probe(std::string("rtsp://") + kCamera + ":8554/live");
    call.login.username = "viewer";
    const auto r = rtsp::request(call, "s3cret");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_TRUE(r->authenticated);
    EXPECT_EQ(r->body.rfind("v=0\r\n", 0), 0u) << r->body;
    // The leading line break ties the match to the start of a line, so "m=video" inside another
    // field does not count.
    EXPECT_NE(r->body.find("\r\nm=video "), std::string::npos) << r->body;
    // A wrong password is GStreamer's refusal, told as the answer it is.
    const auto refused = rtsp::request(call, "wrong");
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(refused->status, 401);
    EXPECT_FALSE(refused->authenticated);
  }
}

}  // namespace camera_rtsp_test
