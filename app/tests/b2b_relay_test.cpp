// The revenue-service documents' relay: the host rule on its own, then the real `b2b_http` over
// https to the service's host names, which a hosts file bind-mounted inside a namespace this test
// makes (`unshare -rmn`) maps to 10.99.0.1, trusting an authority the test makes; an unlisted
// name points at 10.99.0.2, where a listener counts what reaches it.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "b2b/hosts.hpp"
#include "master_fixture.hpp"
#include "python_peer.hpp"

namespace {

using Json = nlohmann::json;

// The suite runs in two processes. B2bRelay prepares certificates and a hosts file, then starts
// this same binary again inside a namespace with both variables set. The first marks the inner
// run, and the second carries the scratch folder where the inner cases find the peer's certificate
// and key.
constexpr const char* kB2bInside = "CORVANTO_B2B_RELAY_NETNS";
constexpr const char* kB2bCerts = "CORVANTO_B2B_RELAY_CERTS";

TEST(B2bHosts, OnlyHttpsOnTheServicesOwnHosts) {
  using corvanto::app::b2b::host_allowed;
  // The refused rows place a listed name where a loose text match would accept it: as the front of
  // a longer host, in the query, or with no scheme. Capitals, a port and user details leave the
  // host itself unchanged, so those rows pass.
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://services.rs.ge/WayBillService/WayBillService.asmx", true},
      {"https://SERVICES.RS.GE:8443/x?y#z", true},
      {"https://user:pw@eapi.rs.ge/api", true},
      {"http://services.rs.ge/WayBillService/WayBillService.asmx", false},
      {"https://services.rs.ge.example.test/", false},
      {"https://evil.test/?services.rs.ge", false},
      {"services.rs.ge/x", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(host_allowed(c.url), c.allowed) << c.url;
  EXPECT_EQ(corvanto::app::b2b::refusal("http://x"), "refused: http://x is not a Revenue Service host");
}

class B2bRelayInside : public app_test::BossAndWaiter {
 protected:
  void SetUp() override {
    // The skip has to come before the certificate folder is read: outside the namespace that
    // variable is normally unset, and building a std::string from a null pointer is undefined. It
    // also ends SetUp, so no peer is started.
    if (!std::getenv(kB2bInside)) GTEST_SKIP() << "runs inside the namespace B2bRelay.InANamespaceOfItsOwn makes";
    const std::string certs = std::getenv(kB2bCerts);
    peer_ = std::make_unique<corvanto::test::PythonPeer>("b2b_relay_peer.py",
                                                         std::vector<std::string>{certs + "/server.pem", certs + "/server.key"},
                                                         "the revenue-service peer");
  }
  // The host varies but the port is the peer's own, so any listed name reaches the same listener
  // through the hosts file.
  std::string service(std::string_view host, std::string_view path) const {
    return fmt::format("https://{}:{}{}", host, peer_->facts()["https"].get<int>(), path);
  }
  std::string unlisted(std::string_view path) const {
    return fmt::format("https://elsewhere.test:{}{}", peer_->facts()["unlisted"].get<int>(), path);
  }
  static Json request(const std::string& url, std::optional<std::string> body = std::nullopt,
                      std::string type = "text/xml; charset=utf-8", std::optional<std::string> placeholder = std::nullopt) {
    // The arrays are spelled out because a braced list holding one pair of strings would be read
    // as a JSON object, not as a list of header pairs.
    Json r{{"url", url}, {"method", "POST"}, {"headers", Json::array({Json::array({"Content-Type", type})})},
           {"body", body ? Json(*body) : Json(nullptr)}};
    if (placeholder) r["secretPlaceholder"] = *placeholder;
    return {{"request", r}};
  }
  std::string sentence(const corvanto::app::Answer& a) { return a.ok ? "ok" : a.value.json().value("message", a.value.text()); }
  // Asks the peer, through the relay and a listed host, how many connections the unlisted listener
  // took. The count arrives as JSON text inside the body, hence the second parse.
  int unlisted_reached() {
    const Json answer = ok("b2b_http", {{"request", {{"url", service("www.rs.ge", "/unlisted-accepted")}, {"method", "GET"}, {"headers", Json::array()}}}});
    return Json::parse(answer["body"].get<std::string>()).get<int>();
  }
  std::unique_ptr<corvanto::test::PythonPeer> peer_;
};

TEST_F(B2bRelayInside, RefusesEveryAddressOffTheServiceAndSendsNothingThere) {
  // The host is a listed one, so the http scheme alone causes this refusal.
  const auto plain = "http://services.rs.ge:" + std::to_string(peer_->facts()["https"].get<int>()) + "/echo";
  EXPECT_EQ(sentence(ask("b2b_http", request(plain, "x"))), "refused: " + plain + " is not a Revenue Service host");
  EXPECT_EQ(sentence(ask("b2b_http", request(unlisted("/"), "x"))),
            "refused: " + unlisted("/") + " is not a Revenue Service host");
  // A listed host that sends the request on to an unlisted one: refused at that hop.
  const auto away = service("services.rs.ge", "/redirect?to=" + unlisted("/"));
  // The sentence names the address of the refused hop, not the one first asked for.
  EXPECT_EQ(sentence(ask("b2b_http", request(away, "x"))), "refused: " + unlisted("/") + " is not a Revenue Service host");
  // Read after all three refusals, so one zero covers the direct request and the redirect.
  EXPECT_EQ(unlisted_reached(), 0);
  // Capitals and a port pass, and TLS is checked against the authority the namespace trusts.
  const Json answer = ok("b2b_http", request(service("SERVICES.RS.GE", "/echo"), "<a/>"));
  EXPECT_EQ(answer["status"], 200);
  EXPECT_EQ(Json::parse(answer["body"].get<std::string>())["body"], "<a/>");
}

TEST_F(B2bRelayInside, ThePasswordIsWrittenForTheBodyAndNeverComesBack) {
  const std::string placeholder = "corvanto-b2b-placeholder-51c2";
  const auto echo = service("services.rs.ge", "/echo");
  EXPECT_EQ(sentence(ask("b2b_http", request(echo, "<sp>" + placeholder + "</sp>", "text/xml", placeholder))),
            "no Revenue Service password is saved");
  sign_in("boss", "1111");
  // The value mixes characters that XML and JSON escape differently, so using the wrong escaping
  // for a body would show.
  ASSERT_TRUE(ask("set_secret", {{"key", "b2b_credential"}, {"value", R"(p<&"'\x)"}, {"actorStaffId", "boss"}}).ok);
  // The default path answers with the body reversed. An answer holding the password forwards would
  // be masked, as the /raw request below shows, and the case could not see what was really sent.
  const auto sent = [&](const std::string& body, const std::string& type, const std::string& path = "/reversed") {
    const Json answer = ok("b2b_http", request(service("services.rs.ge", path), body, type, placeholder));
    return Json::parse(answer["body"].get<std::string>()).get<std::string>();
  };
  const auto reversed = [](std::string text) { return std::string(text.rbegin(), text.rend()); };
  // In XML the <, &, " and ' become entities and the backslash stays. In the JSON body that
  // follows, only the quote and the backslash gain a backslash.
  EXPECT_EQ(reversed(sent("<sp>" + placeholder + "</sp>", "text/xml; charset=utf-8")), R"(<sp>p&lt;&amp;&quot;&apos;\x</sp>)");
  EXPECT_EQ(reversed(sent(R"({"password":")" + placeholder + R"("})", "application/json")),
            R"({"password":"p<&\"'\\x"})");
  // What the service says back is masked again before the page reads it.
  const Json raw = ok("b2b_http", request(service("services.rs.ge", "/raw"), "<sp>" + placeholder + "</sp>", "text/xml", placeholder));
  EXPECT_EQ(raw["body"], "<sp>" + placeholder + "</sp>");
  // A password is saved and the boss is signed in by now, so only the form content type is left to
  // refuse.
  EXPECT_EQ(sentence(ask("b2b_http", request(echo, "sp=" + placeholder, "application/x-www-form-urlencoded", placeholder))),
            "the Revenue Service password goes only into an XML or JSON body");
}

TEST(B2bRelay, InANamespaceOfItsOwn) {
  if (std::getenv(kB2bInside)) GTEST_SKIP() << "the cases run in B2bRelayInside";
  // Runs unshare for real, because having the tool does not mean that this user may make a
  // namespace.
  if (std::system("command -v ip >/dev/null && command -v openssl >/dev/null && unshare -rmn true 2>/dev/null") != 0)
    GTEST_SKIP() << "no network namespace can be made here";
  app_test::ScratchDir dir;
  const std::string d = dir.path().string();
  std::string names;
  for (auto host : corvanto::app::b2b::kRevenueServiceHosts) names += fmt::format("{}DNS:{}", names.empty() ? "" : ",", host);
  // The certificate also covers the unlisted name, so a name mismatch cannot be what keeps a
  // request away from that listener. The unnamed stream closes at the end of the statement, which
  // puts the file on disk before openssl reads it.
  std::ofstream(d + "/ext.cnf") << "subjectAltName=" << names << ",DNS:elsewhere.test\n";
  std::ofstream hosts(d + "/hosts");
  hosts << "127.0.0.1 localhost\n";
  for (auto host : corvanto::app::b2b::kRevenueServiceHosts) hosts << "10.99.0.1 " << host << "\n";
  hosts << "10.99.0.2 elsewhere.test\n";
  // This stream has a name and would stay open to the end of the test, so it is closed here to
  // flush the lines before the file is mounted.
  hosts.close();
  // The authority comes first because its key signs the server's request. The && chain stops at
  // the first step that fails, and the status is checked below.
  const std::string make_certs = fmt::format(
      "cd '{0}' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key "
      "-out ca.pem -subj /CN=Corvanto-test-authority -days 2 >/dev/null 2>&1 && "
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
      "-subj /CN=services.rs.ge >/dev/null 2>&1 && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
      "-extfile ext.cnf >/dev/null 2>&1",
      d);
  ASSERT_EQ(std::system(make_certs.c_str()), 0) << "the test authority could not be made";
  // Resolved here because inside the shell the same link would name the shell, not this test
  // binary.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The hosts file is mounted and both local routes exist before the binary starts, since its
  // fixture and cases depend on them. The mount is seen only inside the new namespace. The exec
  // makes the binary's exit status the shell's own, so a failing inner case reaches the check
  // below.
  const std::string inside = fmt::format(
      "unshare -rmn sh -c 'mount --bind \"{0}/hosts\" /etc/hosts && ip link set lo up && "
      "ip route add local 10.99.0.1/32 dev lo && ip route add local 10.99.0.2/32 dev lo && "
      "{1}=1 {2}=\"{0}\" SSL_CERT_FILE=\"{0}/ca.pem\" exec \"{3}\" --gtest_filter=B2bRelayInside.* >&2'",
      d, kB2bInside, kB2bCerts, self);
  EXPECT_EQ(std::system(inside.c_str()), 0) << "a case inside the namespace failed";
}

}  // namespace
