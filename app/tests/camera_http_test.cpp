// The camera HTTP request against a real console: Debian's lighttpd with mod_auth (Basic and
// Digest MD5) over HTTPS with a self-signed certificate. The console listens on an address of a
// network namespace this test makes (the command refuses loopback), so the cases that need it run
// in the test program started again inside `unshare -rn`.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "cameras/credential.hpp"
#include "cameras/http.hpp"
#include "images/images.hpp"
#include "master_fixture.hpp"
#include "secret_store.hpp"
#include "util/log.hpp"

namespace camera_http_test {

namespace cameras = corvanto::cameras;
using corvanto::app::Json;

// ran_outside() routes this address to lo inside the namespace, so both consoles below can bind
// it. It is a private address and neither loopback nor link-local, so request() does not refuse it
// as this machine.
constexpr const char* kConsole = "10.77.0.1";
// Set on the run inside the namespace. ran_outside() checks only that it exists, whatever its
// value, and this stops the inner run from starting another.
constexpr const char* kInside = "CORVANTO_CAMERA_HTTP_NETNS";

// Flattens a result to one string, so a single comparison covers both outcomes. An HTTP error is
// still an answer: a 404 reads "status 404", while a refusal or a failed connection reads as its
// message.
std::string fails_with(const std::expected<cameras::CameraHttpResponse, std::string>& r) {
  return r ? "status " + std::to_string(r->status) : r.error();
}

// The method is lower case on purpose: the scripted console further down sees it arrive as "GET".
// Accepting any certificate is the default because the test console signs its own.
cameras::CameraHttpRequest get(std::string url, bool insecure = true) {
  cameras::CameraHttpRequest r;
  r.url = std::move(url);
  r.method = "get";
  r.insecure_tls = insecure;
  return r;
}

TEST(CameraHttp, ThisMachineIsRefusedBeforeConnecting) {
  const std::vector<std::pair<const char*, bool>> addresses = {
      {"127.0.0.1", true},   {"127.9.8.7", true},  {"0.0.0.0", true},       {"0.1.2.3", true},
      {"169.254.1.1", true}, {"::1", true},        {"::", true},            {"fe80::1", true},
      {"::ffff:127.0.0.1", true}, {"10.0.0.5", false}, {"192.168.1.20", false}, {"2001:db8::7", false},
      {"::ffff:10.0.0.5", false}, {"not-an-address", false},
  };
  for (const auto& [address, local] : addresses) EXPECT_EQ(cameras::is_this_machine(address), local) << address;
  for (const char* url : {"http://127.0.0.1:7356/", "https://localhost/x", "http://[::1]:11984/api",
                          "http://169.254.169.254/latest", "http://0.0.0.0:1/", "http://[::ffff:127.0.0.1]/"}) {
    // Comparing with the exact message matters: a connection that was tried and failed would also
    // be an error, but with other words.
    auto r = get(url);
    EXPECT_EQ(fails_with(cameras::request(r, std::nullopt)), cameras::kThisMachine) << url;
  }
}

TEST(CameraHttp, MethodsTimeOutsAndTargets) {
  auto spaced = get("http://10.0.0.5/");
  spaced.method = "get x";
  // A space would split the request line in the wrong place, so such a method is refused, and the
  // message quotes it as it was given.
  EXPECT_EQ(fails_with(cameras::request(spaced, std::nullopt)), "unsupported HTTP method \"get x\"");
  auto empty = get("http://10.0.0.5/");
  empty.method = "";
  EXPECT_EQ(fails_with(cameras::request(empty, std::nullopt)), "unsupported HTTP method \"\"");
  // No time at all ends the call at once, before any connection.
  auto instant = get("http://10.0.0.5/");
  // Zero is a real limit and differs from an unset one, which becomes 8000 ms. Later cases use it
  // to get past the address checks without needing a console.
  instant.timeout_ms = 0;
  EXPECT_EQ(fails_with(cameras::request(instant, std::nullopt)), "timed out \u2014 the console did not answer");
  // User info and fragment are left out of the target, an empty path becomes "/", and a bare "?"
  // is kept. Text that does not parse as a URL comes back unchanged.
  const std::vector<std::pair<const char*, const char*>> targets = {
      {"http://cam", "/"}, {"http://u:p@cam/a/b?x=1&y#frag", "/a/b?x=1&y"}, {"http://cam/p?", "/p?"},
      {"not a url", "not a url"},
  };
  for (const auto& [url, target] : targets) EXPECT_EQ(cameras::request_target(url), target) << url;
  // Unset gives the default of 8 seconds, a longer wish is cut to 30 seconds (60000 becomes
  // 30000), and a value below the cap is kept.
  EXPECT_EQ(cameras::effective_timeout(std::nullopt), 8000u);
  EXPECT_EQ(cameras::effective_timeout(60000), 30000u);
  EXPECT_EQ(cameras::effective_timeout(1500), 1500u);
}

// Every camera provider of the venue, as the settings screen saves them.
void save_providers(corvanto::engine::Engine& engine, const Json& providers) {
  engine.with_conn([&](SQLite::Database& conn) {
    // The whole list lives under one key, so saving again replaces every provider saved before.
    // Tests rely on this to change a console's settings between requests.
    SQLite::Statement q(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES ('cameras.providers', ?1)");
    q.bind(1, providers.dump());
    q.exec();
  });
}

TEST(CameraCredentialAddress, ReachesItsHostAndPort) {
  using Reach = cameras::Reach;
  // Two addresses are compared by scheme, host and port, so each part is brought to one form:
  // lower case, no brackets, surrounding space trimmed, the scheme's default port filled in, and
  // 0554 read as 554. The last @ ends the user info, so p@ss@cam reaches cam. A backslash, a port
  // that is not a number or a missing host or scheme gives nullopt, since parsers could disagree
  // about where such a URL leads.
  const std::vector<std::pair<std::string, std::optional<Reach>>> cases = {
      {"https://Cam.Local/x", Reach{"https", "cam.local", "443"}},
      {" http://u:p@10.0.0.5:8080/a?b", Reach{"http", "10.0.0.5", "8080"}},
      {"rtsp://[2001:DB8::7]:0554/s", Reach{"rtsp", "2001:db8::7", "554"}},
      {"RTSPS://cam?x", Reach{"rtsps", "cam", "554"}},
      {"http://p@ss@cam#x", Reach{"http", "cam", "80"}},
      {"http://evil.example\\@cam/", std::nullopt},
      {"http://cam:8o/", std::nullopt},
      {"http:///p", std::nullopt},
      {"cam/p", std::nullopt},
  };
  for (const auto& [url, reach] : cases) EXPECT_EQ(cameras::reach_of(url), reach) << url;
  const std::vector<std::string> saved = {"rtsp://10.0.0.5/live", "http://10.0.0.5/snap.jpg"};
  // Port 80 written out equals the port the saved URL leaves out, and the path plays no part. In
  // the next line the user name is ignored as well.
  EXPECT_TRUE(cameras::reaches_saved("http://10.0.0.5:80/other", saved));
  EXPECT_TRUE(cameras::reaches_saved("rtsp://viewer@10.0.0.5:554/sub", saved));
  EXPECT_FALSE(cameras::reaches_saved("https://10.0.0.5/snap.jpg", saved));
  EXPECT_FALSE(cameras::reaches_saved("http://10.0.0.50/snap.jpg", saved));
  // The same host and port under another scheme: a secret saved for one never goes over the other.
  EXPECT_FALSE(cameras::reaches_saved("http://10.0.0.5:554/live", saved));
  // Both sides use port 443 here, so only the scheme tells them apart; sending the secret over
  // plain http would expose what was saved for https.
  EXPECT_FALSE(cameras::reaches_saved("http://10.0.0.9:443/x", {"https://10.0.0.9"}));
  EXPECT_TRUE(cameras::reaches_saved("https://10.0.0.9:443/x", {"https://10.0.0.9"}));
}

class CameraCredential : public app_test::BossAndWaiter {};

// A page names the camera whose secret a request carries; the secret goes only to an address that
// camera's provider was saved with, and every other target is refused before connecting.
TEST_F(CameraCredential, TheStoredSecretGoesOnlyToTheCamerasSavedAddress) {
  // The two providers keep their address in different places: cp_1 in its settings, with one URL
  // for the stream and one for stills, and cp_2 in host, with stray spaces and a closing slash
  // that must not spoil the match.
  save_providers(engine(), Json::array({
      {{"id", "cp_1"}, {"type", "rtsp"}, {"host", ""},
       {"settings", {{"url", "rtsp://10.0.0.5/live"}, {"snapshotUrl", "http://10.0.0.5/snap.jpg"}}}},
      {{"id", "cp_2"}, {"type", "unifi"}, {"host", " https://10.0.0.9/ "}, {"settings", Json::object()}},
  }));
  // cp_3 gets a secret but has no saved provider. With all three secrets in place, a refusal below
  // cannot come from a missing credential.
  for (const char* id : {"cp_1", "cp_2", "cp_3"})
    ASSERT_TRUE(state_->secrets().put(std::string("camera_credential_") + id, Json("s3cret")));
  const auto http = [](const std::string& url, const std::string& of) {
    // With timeoutMs at 0 even an accepted target ends in an error. That is why the loop can
    // expect ok to be false for every row and tell the outcomes apart by message alone.
    return Json{{"request", {{"url", url}, {"method", "GET"}, {"headers", Json::array()}, {"insecureTls", true},
                             {"timeoutMs", 0}, {"username", "viewer"}, {"secretOf", of}}}};
  };
  struct Case {
    std::string command;
    Json payload;
    std::string_view message;
  };
  const std::string_view refused = cameras::kNotTheCamerasAddress;
  const std::string_view passed = "timed out \u2014 the console did not answer";  // no time: nothing is sent
  // The refused rows each change one thing: another host, another port, an address that belongs to
  // a different camera (cp_2 asking for cp_1's), and a camera without a provider. The last two
  // show that the RTSP and stream commands apply the same rule.
  const std::vector<Case> cases = {
      {"camera_http", http("http://10.0.0.5/snap.jpg", "cp_1"), passed},
      {"camera_http", http("https://10.0.0.9/proxy/protect/integration/v1/cameras", "cp_2"), passed},
      {"camera_http", http("http://10.0.0.6/snap.jpg", "cp_1"), refused},
      {"camera_http", http("http://10.0.0.5:8080/snap.jpg", "cp_1"), refused},
      {"camera_http", http("https://10.0.0.5/snap.jpg", "cp_2"), refused},
      {"camera_http", http("http://10.0.0.5/snap.jpg", "cp_3"), refused},
      {"camera_rtsp",
       {{"request", {{"url", "rtsp://10.0.0.6/live"}, {"method", "DESCRIBE"}, {"username", "v"}, {"secretOf", "cp_1"}}}},
       refused},
      {"camera_stream_put",
       {{"request", {{"name", "bar"}, {"url", "rtsp://10.0.0.6/live"}, {"insecureTls", false}, {"secretOf", "cp_1"}}}},
       refused},
  };
  for (const auto& c : cases) {
    const auto answer = ask(c.command, c.payload);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(Json::parse(answer.value.text()), (Json{{"kind", "internal"}, {"message", c.message}}))
        << c.command << " " << c.payload.dump();
  }
}

// Through the commands: a target on this machine is refused before anything connects, and
// nothing is logged.
TEST_F(CameraCredential, ThisMachinesOwnServicesAreNeverReached) {
  namespace asio = boost::asio;
  asio::io_context ioc;
  // Port 0 lets the system pick a free port, which the URLs below read back. Nothing accepts
  // during the requests, so a connection that got through would wait in the listen queue.
  asio::ip::tcp::acceptor v4(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  asio::ip::tcp::acceptor v6(ioc, {asio::ip::make_address("::1"), 0});
  // Without this, the accept at the end would block for good on an empty queue, which is exactly
  // the result the test hopes for.
  v4.non_blocking(true);
  v6.non_blocking(true);
  // Created before the first command so that it catches whatever the refusals might log.
  corvanto::util::LogCapture logs;
  const auto refused = [&](const std::string& command, const Json& request) {
    const auto answer = ask(command, {{"request", request}});
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(Json::parse(answer.value.text()), (Json{{"kind", "internal"}, {"message", cameras::kThisMachine}}))
        << request.dump();
  };
  // Each URL points at a port that really listens, so the refusal cannot be mistaken for a failed
  // connection.
  for (const std::string& url : {"http://127.0.0.1:" + std::to_string(v4.local_endpoint().port()) + "/v1/ask",
                                "http://[::1]:" + std::to_string(v6.local_endpoint().port()) + "/api/streams"})
    refused("camera_http", {{"url", url}, {"method", "POST"}, {"headers", Json::array()}, {"insecureTls", false},
                            {"body", "{}"}});
  refused("camera_rtsp", {{"url", "rtsp://[::1]:" + std::to_string(v6.local_endpoint().port()) + "/live"},
                          {"method", "OPTIONS"}});
  for (auto* door : {&v4, &v6}) {
    boost::system::error_code ec;
    asio::ip::tcp::socket came(ioc);
    door->accept(came, ec);
    // would_block means the queue is empty. Success here would mean that some request had
    // connected before it was refused.
    EXPECT_EQ(ec, asio::error::would_block) << "a connection reached " << door->local_endpoint();
  }
  // front() on an empty list is not reached: gtest evaluates the streamed text only when the check
  // fails, and then there is at least one message.
  EXPECT_TRUE(logs.messages().empty()) << logs.messages().front();
}

// The console: lighttpd on kConsole, plain on 8080 and TLS on 8443, "/basic/" and "/digest/"
// behind the user "viewer" with the password "s3cret pw".
class Console {
 public:
  explicit Console(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir / "www/basic");
    std::filesystem::create_directories(dir / "www/digest");
    write(dir / "www/basic/still.jpg", "basic still");
    write(dir / "www/digest/still.jpg", "digest still");
    // An empty file, used to check that an answer without a body is a success and not an error.
    write(dir / "www/open.txt", "");
    // These two files sit on either side of the limit: exactly kLargestBody bytes must be read,
    // and one byte more must be refused.
    write(dir / "www/exact.bin", std::string(cameras::kLargestBody, 'x'));
    write(dir / "www/over.bin", std::string(cameras::kLargestBody + 1, 'x'));
    write(dir / "users", "viewer:s3cret pw\n");
    const std::string pem = (dir / "server.pem").string();
    // openssl writes the key and the certificate to separate files. The certificate is then
    // appended to the key's file, because ssl.pemfile below names a single file for both.
    const std::string cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=console -keyout " + pem +
                             " -out " + pem + ".crt >/dev/null 2>&1 && cat " + pem + ".crt >> " + pem;
    if (std::system(cert.c_str()) != 0) throw std::runtime_error("openssl could not make the certificate");
    write(dir / "lighttpd.conf",
          "server.modules = (\"mod_openssl\", \"mod_auth\", \"mod_authn_file\")\n"
          "server.document-root = \"" + (dir / "www").string() + "\"\n"
          "server.bind = \"" + kConsole + "\"\nserver.port = 8080\n"
          "server.errorlog = \"" + (dir / "error.log").string() + "\"\n"
          "mimetype.assign = (\".jpg\" => \"image/jpeg\", \".txt\" => \"text/plain\")\n"
          "auth.backend = \"plain\"\nauth.backend.plain.userfile = \"" + (dir / "users").string() + "\"\n"
          "auth.require = (\"/basic/\" => (\"method\" => \"basic\", \"realm\" => \"cams\", \"require\" => \"valid-user\"),\n"
          "                \"/digest/\" => (\"method\" => \"digest\", \"realm\" => \"cams\", \"algorithm\" => \"MD5\", "
          "\"require\" => \"valid-user\"))\n"
          "$SERVER[\"socket\"] == \"" + kConsole + ":8443\" {\n  ssl.engine = \"enable\"\n  ssl.pemfile = \"" + pem +
          "\"\n}\n");
    // The files, the certificate and the configuration must all exist by now, since lighttpd reads
    // them as it starts.
    pid_ = fork();
    if (pid_ == 0) {
      // -D keeps lighttpd in the foreground, so pid_ is the server itself and the destructor's
      // signal and waitpid reach it. Without it the server would move to another process and
      // outlive the test.
      execlp("lighttpd", "lighttpd", "-D", "-f", (dir / "lighttpd.conf").c_str(), nullptr);
      // Reached only if exec fails. _exit skips the exit handlers and buffered output that the
      // child copied from the test program.
      _exit(127);
    }
    // Waits at most about 5 seconds (100 tries, 50 ms apart). The constructor returns even if the
    // port never opens, so a test has to check up() before sending requests.
    for (int i = 0; i < 100 && !listening(8443); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~Console() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool up() { return listening(8080) && listening(8443); }

 private:
  static void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }
  static bool listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, kConsole, &a.sin_addr);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
  }
  std::filesystem::path dir_;
  pid_t pid_ = -1;
};

std::string body_of(const cameras::CameraHttpResponse& r) {
  // Undecodable base64 gives a marker text instead of an empty string, so it cannot pass for an
  // empty body.
  const auto bytes = corvanto::images::from_base64(r.body_base64);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<not base64>";
}

class CameraHttpConsole : public app_test::BossAndWaiter {
 protected:
  // Runs the case again inside a namespace of its own; false when this is the run inside.
  bool ran_outside() {
    // False means the caller should go on with the test body; after true it must return at once,
    // because the case has already run elsewhere or cannot run.
    if (std::getenv(kInside)) return false;
    // unshare is tried out and not just looked up, since a system can have the tool and still
    // forbid new namespaces. A missing piece fails the test, so these cases cannot drop out
    // unnoticed.
    if (std::system("command -v lighttpd >/dev/null && command -v ip >/dev/null && unshare -rn true 2>/dev/null") != 0) {
      ADD_FAILURE() << "lighttpd, ip or a network namespace is missing (scripts/setup)";
      return true;
    }
    // Resolved here because inside the shell /proc/self would be the shell, not this test program.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // -r makes the user root inside the namespace, which the ip commands need, and -n gives it an
    // empty network where even lo is down. The local route then makes kConsole an address of this
    // machine. The filter runs just the current case, so a test that calls ran_outside() must
    // belong to CameraHttpConsole.
    const std::string inside = std::string("unshare -rn sh -c 'ip link set lo up && ip route add local ") + kConsole +
                               "/32 dev lo && " + kInside + "=1 exec \"" + self +
                               "\" --gtest_filter=CameraHttpConsole." + name + " >/dev/null 2>&1'";
    // The inner run's output is thrown away, so its exit status is all that comes back; the
    // message tells how to see the details.
    EXPECT_EQ(std::system(inside.c_str()), 0) << "the case inside the namespace failed (run it with " << kInside
                                              << "=1 inside unshare -rn to see why)";
    return true;
  }
  std::string https(const std::string& path) { return std::string("https://") + kConsole + ":8443" + path; }
  std::string http(const std::string& path) { return std::string("http://") + kConsole + ":8080" + path; }
};

TEST_F(CameraHttpConsole, BasicAndDigestAnsweredOnceWithTheStoredSecret) {
  if (ran_outside()) return;
  Console console(dir_.path() / "console");
  ASSERT_TRUE(console.up());
  for (const char* path : {"/basic/still.jpg", "/digest/still.jpg"}) {
    auto r = get(https(path));
    r.login.username = "viewer";
    const auto answer = cameras::request(r, std::string("s3cret pw"));
    ASSERT_TRUE(answer) << path << ": " << answer.error();
    EXPECT_EQ(answer->status, 200) << path;
    EXPECT_EQ(answer->content_type, "image/jpeg");
    // The second character of the path, b or d, tells the two folders apart. Different texts prove
    // that each answer came from its own folder.
    EXPECT_EQ(body_of(*answer), path[1] == 'b' ? "basic still" : "digest still");
    // Without a user name the 401 is the answer; a wrong password gets the second 401.
    r.login.username.reset();
    EXPECT_EQ(fails_with(cameras::request(r, std::string("s3cret pw"))), "status 401") << path;
    r.login.username = "viewer";
    EXPECT_EQ(fails_with(cameras::request(r, std::string("wrong"))), "status 401") << path;
  }
  // Through the command: the page names the camera, the back end reads its secret.
  const Json request = {{"url", https("/digest/still.jpg")}, {"method", "get"}, {"headers", Json::array()},
                        {"insecureTls", true}, {"username", "viewer"}, {"secretOf", "cam-1"}};
  // Neither a secret nor a provider is stored yet, and the missing secret is what gets reported.
  // The next two steps add both, and the same request then succeeds.
  auto missing = ask("camera_http", {{"request", request}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value.text().find("no credential is stored for this camera"), std::string::npos)
      << missing.value.text();
  ASSERT_TRUE(state_->secrets().put("camera_credential_cam-1", Json("s3cret pw")));
  save_providers(engine(), Json::array({{{"id", "cam-1"}, {"type", "rtsp"},
                                         {"settings", {{"snapshotUrl", https("/digest/still.jpg")}}}}}));
  const Json answer = ok("camera_http", {{"request", request}});
  EXPECT_EQ(answer.at("status"), 200);
  EXPECT_EQ(answer.at("contentType"), "image/jpeg");
  // The base64 of "digest still": 12 bytes make 16 characters, without padding.
  EXPECT_EQ(answer.at("bodyBase64"), "ZGlnZXN0IHN0aWxs");
  // The console's own certificate is accepted as the provider was saved, whatever the page asks.
  save_providers(engine(), Json::array({{{"id", "cam-1"}, {"type", "rtsp"}, {"insecureTls", false},
                                         {"settings", {{"snapshotUrl", https("/digest/still.jpg")}}}}}));
  const auto refused = ask("camera_http", {{"request", request}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.value.text().find("the console's certificate was rejected"), std::string::npos) << refused.value.text();
}

// Whether a console's own certificate is taken is the saved console's choice, also for a request
// that carries no stored secret: the page's flag can only ask for the stricter check.
TEST_F(CameraHttpConsole, TheOwnCertificateIsTheSavedConsolesChoice) {
  if (ran_outside()) return;
  Console console(dir_.path() / "console");
  ASSERT_TRUE(console.up());
  const std::string host = std::string(kConsole) + ":8443";
  // Accepts its own certificate, but for another host. It shows that the choice counts only for
  // the console it was saved with.
  const Json elsewhere = {{"id", "cp_other"}, {"type", "unifi"}, {"host", "10.0.0.9:8443"}, {"insecureTls", true}};
  struct Case {
    const char* what;
    Json providers;
    bool asked;
    bool reaches;
  };
  // A self-signed certificate passes only if the page asks for it, a provider is saved for this
  // host, and that provider does not say false. A provider without the setting counts as
  // accepting. Host and port match with or without a scheme, as the second and third rows show.
  const std::vector<Case> cases = {
      {"no console saved for the host", Json::array({elsewhere}), true, false},
      {"saved before the choice existed", Json::array({{{"id", "cp_1"}, {"type", "unifi"}, {"host", host}}}), true, true},
      {"saved to accept it", Json::array({elsewhere, {{"id", "cp_1"}, {"type", "unifi"}, {"host", "https://" + host + "/"}, {"insecureTls", true}}}), true, true},
      {"saved to refuse it", Json::array({{{"id", "cp_1"}, {"type", "unifi"}, {"host", host}, {"insecureTls", false}}}), true, false},
      {"the page asks for the check", Json::array({{{"id", "cp_1"}, {"type", "unifi"}, {"host", host}, {"insecureTls", true}}}), false, false},
  };
  for (const auto& c : cases) {
    save_providers(engine(), c.providers);
    // The file needs no login and the request names no camera, so the certificate check alone
    // decides the outcome.
    const Json request = {{"url", https("/open.txt")}, {"method", "GET"}, {"headers", Json::array()}, {"insecureTls", c.asked}};
    const auto answer = ask("camera_http", {{"request", request}});
    EXPECT_EQ(answer.ok, c.reaches) << c.what << ": " << answer.value.text();
    if (!c.reaches) {
      EXPECT_NE(answer.value.text().find("the console's certificate was rejected"), std::string::npos)
          << c.what << ": " << answer.value.text();
    }
  }
}

TEST_F(CameraHttpConsole, SizesCertificatesAndRefusals) {
  if (ran_outside()) return;
  Console console(dir_.path() / "console");
  ASSERT_TRUE(console.up());
  const auto exact = cameras::request(get(http("/exact.bin")), std::nullopt);
  ASSERT_TRUE(exact) << exact.error();
  // Base64 turns each started group of 3 bytes into 4 characters: (16777216 + 2) / 3 is 5592406,
  // times 4 is 22369624.
  EXPECT_EQ(exact->body_base64.size(), (cameras::kLargestBody + 2) / 3 * 4);
  EXPECT_EQ(fails_with(cameras::request(get(http("/over.bin")), std::nullopt)),
            "response is 16777217 bytes \u2014 too large to read here");
  const auto empty = cameras::request(get(http("/open.txt")), std::nullopt);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->body_base64, "");
  EXPECT_EQ(empty->content_type, "text/plain");
  EXPECT_EQ(fails_with(cameras::request(get(https("/open.txt"), false), std::nullopt)),
            "could not connect \u2014 the console's certificate was rejected (it is self-signed; tick \"accept "
            "self-signed certificate\")");
  EXPECT_EQ(fails_with(cameras::request(get(https("/open.txt"), true), std::nullopt)), "status 200");
  // Nothing listens on port 9 in the fresh namespace, so the connection is refused at once and
  // does not time out.
  EXPECT_EQ(fails_with(cameras::request(get(std::string("http://") + kConsole + ":9/"), std::nullopt)),
            "could not connect \u2014 connection refused");
  EXPECT_EQ(fails_with(cameras::request(get(http("/nothing-here")), std::nullopt)), "status 404");
}

// A console that answers each connection with the next script after reading the request's head,
// and keeps the heads; with `hold` it keeps the connection open after the script, sending nothing
// more, until the client goes.
class ScriptedConsole {
 public:
  ScriptedConsole(std::vector<std::string> scripts, bool hold = false) : scripts_(std::move(scripts)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    // Lets the next console bind port 8081 straight after the last one, while closed connections
    // may still linger in TIME_WAIT.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(8081);
    inet_pton(AF_INET, kConsole, &a.sin_addr);
    // The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns, even if accept has not been called yet.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 4) != 0)
      throw std::runtime_error("the scripted console could not listen");
    thread_ = std::thread([this, hold] {
      // Each script serves one connection, so the number of heads kept is the number of
      // connections the client made.
      for (const std::string& script : scripts_) {
        const int c = accept(fd_, nullptr, nullptr);
        // accept fails once heads() or the destructor has shut the listener down, and that is how
        // the thread ends with scripts left over.
        if (c < 0) return;
        std::string head;
        char byte;
        while (head.find("\r\n\r\n") == std::string::npos && recv(c, &byte, 1, 0) == 1) head.push_back(byte);
        heads_.push_back(head);
        // MSG_NOSIGNAL turns a client that has already gone into an error return; the default
        // SIGPIPE would end the whole test program.
        send(c, script.data(), script.size(), MSG_NOSIGNAL);
        // Limits each wait under hold to 10 seconds, so a client that never closes cannot keep the
        // destructor's join waiting forever.
        timeval wait{10, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        while (hold && recv(c, &byte, 1, 0) == 1) {
        }
        close(c);
      }
    });
  }
  ~ScriptedConsole() {
    // shutdown wakes a thread blocked in accept, which close alone would not do on Linux, and the
    // join below would then hang.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    // heads() may have joined the thread already, and joining it twice would throw.
    if (thread_.joinable()) thread_.join();
  }
  // The heads it read, once every connection it will take has come or the listener has closed.
  std::vector<std::string> heads() {
    // Call this once, after the requests have returned. The join comes before the read because the
    // thread writes heads_ without a lock.
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    return heads_;
  }

 private:
  int fd_;
  std::vector<std::string> scripts_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

TEST_F(CameraHttpConsole, OneRetryAfterAChallengeAndAnOversizeRefusedBeforeItsBody) {
  if (ran_outside()) return;
  // Closing the connection after the challenge sends the retry over a new one, where the next
  // script answers it and its head is kept separately.
  const std::string challenge =
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"c\", nonce=\"n\"\r\n"
      "Content-Length: 0\r\nConnection: close\r\n\r\n";
  const std::string url = std::string("http://") + kConsole + ":8081/still.jpg";
  for (const bool named : {true, false}) {
    // One script more than the client should use: a third attempt would be answered and counted,
    // and the size check below would fail.
    ScriptedConsole console({challenge, challenge, challenge});
    auto r = get(url);
    r.timeout_ms = 3000;
    if (named) r.login.username = "viewer";
    EXPECT_EQ(fails_with(cameras::request(r, std::string("pw"))), "status 401") << named;
    const auto heads = console.heads();
    // With a user name there is one plain request and one answer to the challenge. Without a name
    // the password has nothing to go with, so the first 401 stands.
    ASSERT_EQ(heads.size(), named ? 2u : 1u);
    EXPECT_TRUE(heads[0].starts_with("GET /still.jpg HTTP/1.1\r\n")) << heads[0];
    // Even with a name and password at hand, the first request carries no credentials; they go out
    // only after the console has asked.
    EXPECT_EQ(heads[0].find("Authorization:"), std::string::npos);
    if (named) {
      EXPECT_NE(heads[1].find("Authorization: Digest username=\"viewer\", realm=\"c\""), std::string::npos)
          << heads[1];
    }
  }
  // The body never comes: a call that waited for it would time out instead.
  ScriptedConsole console({"HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n"}, true);
  auto r = get(url);
  r.timeout_ms = 5000;
  EXPECT_EQ(fails_with(cameras::request(r, std::nullopt)), "response is 16777217 bytes \u2014 too large to read here");
}

}  // namespace camera_http_test
