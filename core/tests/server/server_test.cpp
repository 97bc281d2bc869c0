// The device server from outside: TLS, the gates, the body rules, commands and catch-up, pairing
// and the display routes, each through curl or openssl against a real listening server.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "server/lan_fixture.hpp"
#include "support/rows.hpp"

extern char** environ;

namespace lan_test {
namespace {

// The server listens from the constructor on, with the default limits. Tests that need limits of
// their own build on LanTest instead and call start() themselves, because the limits are handed
// over at the start.
class Served : public LanTest {
 protected:
  Served() { start(); }
};

// echo gives s_client an input that ends at once, so that it leaves after the handshake instead of
// waiting for more. The identity's fingerprint is the SHA-256 of the certificate in DER form,
// which is what the pipe through x509 and dgst computes from the certificate actually presented.
TEST_F(Served, TheCertificateOpensslSeesIsTheIdentityAndOnlyHttp11IsOffered) {
  const std::string s_client = "echo | timeout 20 openssl s_client -connect 127.0.0.1:" + std::to_string(port());
  const std::string seen =
      run(s_client + " -alpn http/1.1 2>/dev/null | openssl x509 -outform DER | openssl dgst -sha256 -r");
  EXPECT_EQ(seen.substr(0, 64), identity.fingerprint());
  EXPECT_NE(run(s_client + " -alpn http/1.1").find("ALPN protocol: http/1.1"), std::string::npos);
  const std::string h2 = run(s_client + " -alpn h2");
  EXPECT_NE(h2.find("No ALPN negotiated"), std::string::npos) << h2;
  EXPECT_EQ(h2.find("ALPN protocol: h2"), std::string::npos);
}

// Which refusal a bad token earns depends on the device id sent beside it: the id of a revoked or
// forgotten device is told so, an id this master has no trace of is called unknown, and without an
// id, or with one of 65 characters, the answer is the general one. A revoked device's own token
// without its id gets the general text as well.
TEST_F(Served, TheTokenGateTellsItsRefusalsApart) {
  const auto till = pair();
  const auto gone = pair("terminal", "Old till");
  ASSERT_TRUE(venue.engine().devices().revoke_device(gone.id));
  const auto forgotten = pair("terminal", "Older till");
  ASSERT_TRUE(venue.engine().devices().revoke_device(forgotten.id));
  ASSERT_TRUE(venue.engine().devices().forget_device(forgotten.id));
  struct Case {
    std::vector<std::string> headers;
    int status;
    std::string code, message;
  };
  const std::string bad = "Authorization: Bearer " + std::string(64, 'a');
  const std::vector<Case> cases = {
      {{}, 401, "UNAUTHENTICATED", "missing bearer token"},
      {{"Authorization: bearer " + till.token}, 401, "UNAUTHENTICATED", "missing bearer token"},
      {{"Authorization: Bearer x"}, 401, "UNAUTHENTICATED", "invalid or revoked device token"},
      {{bad}, 401, "UNAUTHENTICATED", "invalid or revoked device token"},
      {{bad, "X-Corvanto-Device: " + gone.id}, 401, "DEVICE_REVOKED", "this device was revoked"},
      {{bad, "X-Corvanto-Device: " + forgotten.id}, 401, "DEVICE_REVOKED", "this device was revoked"},
      {{bad, "X-Corvanto-Device: never-seen"}, 401, "DEVICE_UNKNOWN", "this master has never paired this device"},
      {{bad, "X-Corvanto-Device: " + std::string(65, 'd')}, 401, "UNAUTHENTICATED", "invalid or revoked device token"},
      {{"Authorization: Bearer " + gone.token}, 401, "UNAUTHENTICATED", "invalid or revoked device token"},
  };
  // The nine refusals stay under the thirty that shut an address out; with many more cases the
  // paired till's 200 at the end would turn into a 429. The whole error object is compared, so an
  // additional field fails too.
  for (const auto& c : cases) {
    const auto reply = curl("GET", "/v1/events?afterSeq=0&epoch=1", c.headers);
    SCOPED_TRACE(reply.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(json(reply), (records::Json{{"error", {{"code", c.code}, {"message", c.message}}}}));
  }
  EXPECT_EQ(curl("GET", "/v1/events?afterSeq=0&epoch=1", bearer(till)).status, 200);
}

// The budget reads the fixture's mono, which stands still until a test adds to it. All thirty
// refusals therefore carry the same instant, however long the curl runs take: 59 seconds later
// they still count, at 60 they have lapsed.
TEST_F(Served, ThirtyRefusedTokensShutAnAddressOutForSixtySeconds) {
  const auto till = pair();
  for (int i = 0; i < 30; ++i) ASSERT_EQ(curl("GET", "/v1/display-showing", {"Authorization: Bearer no"}).status, 401);
  auto spent = curl("GET", "/v1/display-showing", bearer(till));
  EXPECT_EQ(spent.status, 429);
  EXPECT_EQ(json(spent)["error"]["code"], "RATE_LIMITED");
  // Without a token the header is refused first, whatever the budget says.
  EXPECT_EQ(curl("GET", "/v1/display-showing").status, 401);
  mono += 59s;
  EXPECT_EQ(curl("GET", "/v1/display-showing", bearer(till)).status, 429);
  mono += 1s;
  EXPECT_EQ(curl("GET", "/v1/display-showing", bearer(till)).status, 200);
}

// Wrong codes and bad tokens are counted together: one code and 29 tokens make thirty, and that
// closes the pairing route as well.
TEST_F(Served, WrongPairingCodesSpendTheSameBudget) {
  auto pairing = [&](const std::string& code) {
    return curl("POST", "/v1/pair", {},
                records::Json{{"code", code}, {"deviceName", "Till"}, {"role", "terminal"}, {"appVersion", "1.2.0"}}.dump());
  };
  // No code has been generated yet, so 000000 cannot happen to be the right one.
  const auto wrong = pairing("000000");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(json(wrong)["error"]["message"], "invalid or expired pairing code");
  for (int i = 0; i < 29; ++i) ASSERT_EQ(curl("GET", "/v1/events", {"Authorization: Bearer no"}).status, 401);
  // The 31st refusal is never looked at: not even the right code pairs from this address now.
  const auto code = venue.engine().devices().generate_pairing_code();
  EXPECT_EQ(pairing(code).status, 429);
  mono += 60s;
  const auto paired = pairing(code);
  ASSERT_EQ(paired.status, 200) << paired.body;
  EXPECT_EQ(json(paired)["certSha256"], identity.fingerprint());
}

// The gates answer in a set order, which the texts reveal. For a command the kind is checked
// before the kiosk switch: order.close gets the counter's text although the kiosks are off. At the
// assistant's endpoint the role comes before the venue's switch: the till is told that the
// endpoint is not for devices, while assistants are switched off too.
TEST_F(Served, RoleGatesAndTheRoutesNotInThisBuildAnswerTheirTexts) {
  // An assistant's code is issued in the name of a staff member, so the owner is added before the
  // code is asked for. pair() uses the ordinary code, which is why the agent is paired by hand
  // here.
  const auto agent_code = [&] {
    venue.add_staff({"s-own", "Owner", "owner"});
    return *venue.engine().devices().generate_agent_pairing_code("s-own");
  }();
  engine::PairRequest r{agent_code, "Helper", "agent", "1.2.0", std::nullopt, std::nullopt, std::nullopt};
  auto agent_answer = venue.engine().devices().pair_device(r);
  ASSERT_TRUE(agent_answer) << agent_answer.error().display();
  const Paired agent{agent_answer->device_id, agent_answer->device_token};
  const auto kiosk = pair("kiosk", "Kiosk");
  const auto till = pair();

  auto error_of = [&](const Reply& reply) { return json(reply)["error"]; };
  auto events = curl("GET", "/v1/events?afterSeq=0&epoch=1", bearer(agent));
  EXPECT_EQ(events.status, 403);
  EXPECT_EQ(error_of(events)["message"], "an assistant reads through the agent endpoint, not through the device wire");
  auto frame = curl("GET", "/v1/frames/k", bearer(kiosk));
  EXPECT_EQ(frame.status, 403);
  EXPECT_EQ(error_of(frame)["message"], "a kiosk does not see the cameras");
  EXPECT_EQ(curl("GET", "/v1/events?afterSeq=0&epoch=1", bearer(kiosk)).status, 200);

  // A till passes the camera gate: no still yet.
  EXPECT_EQ(curl("GET", "/v1/frames/k", bearer(till)).status, 204);
  // This master was started without a kiosk media folder: it holds no film at all.
  EXPECT_EQ(error_of(curl("GET", "/v1/media/abc", bearer(till)))["code"], "NOT_FOUND");
  auto switched_off = curl("POST", "/v1/mcp", bearer(agent), R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  EXPECT_EQ(switched_off.status, 403);
  EXPECT_EQ(error_of(switched_off)["message"], "assistants are switched off on this venue");
  auto terminal = curl("POST", "/v1/mcp", bearer(till), "{}");
  EXPECT_EQ(terminal.status, 403);
  EXPECT_EQ(error_of(terminal)["message"], "this endpoint is for a connected assistant; a device uses the /v1 wire");

  // A kiosk's command meets the kiosk rules on the master: here the kiosks are switched off, and
  // a kind outside the kiosk's few is the counter's.
  auto kiosk_command = curl("POST", "/v1/commands", bearer(kiosk),
                            records::write_text(records::to_json(support::command("item.add", "k-1", kiosk.id))));
  EXPECT_EQ(kiosk_command.status, 422);
  EXPECT_EQ(error_of(kiosk_command),
            (records::Json{{"code", "FORBIDDEN"},
                           {"message", "the kiosk is switched off at this venue — please order at the counter"},
                           {"reason", "kiosk_off"}}));
  auto counter_kind = curl("POST", "/v1/commands", bearer(kiosk),
                           records::write_text(records::to_json(support::command("order.close", "k-2", kiosk.id))));
  EXPECT_EQ(counter_kind.status, 422);
  EXPECT_EQ(error_of(counter_kind),
            (records::Json{{"code", "FORBIDDEN"},
                           {"message", "a kiosk may open, fill, send and void its own order, and nothing else — "
                                       "order.close is the counter's"},
                           {"reason", nullptr}}));
}

// The statuses keep three faults apart: 415 for a media type that is not JSON, even around a good
// body; 400 for text that does not parse, which includes anything after the closing brace; 422 for
// JSON of the wrong shape, where a field given twice is refused like a missing one.
TEST_F(Served, BodiesAreRefusedInPlainTextByTheBodyRules) {
  const auto till = pair();
  struct Case {
    std::string body, content_type;
    int status;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"{\"top\":0.5}", "text/plain", 415, "Expected request with `Content-Type: application/json`"},
      {"{", "application/json", 400, "Failed to parse the request body as JSON: "},
      {"{} x", "application/json", 400, "Failed to parse the request body as JSON: "},
      {"{\"top\":0.2,\"top\":0.3}", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: duplicate field `top`"},
      {"{}", "application/json", 422, "Failed to deserialize the JSON body into the target type: missing field `top`"},
      {"1", "application/json", 422, "struct DisplayScrollBody"},
  };
  for (const auto& c : cases) {
    const auto reply = curl("POST", "/v1/display-scroll", bearer(till), c.body, c.content_type);
    SCOPED_TRACE(c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_NE(reply.body.find(c.text), std::string::npos) << reply.body;
    EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8");
  }
  EXPECT_NE(curl("POST", "/v1/display-scroll", bearer(till), "{").body.find("line 1 column 2"), std::string::npos);
  // Three MiB of spaces would not parse either. The 413 shows that the length is checked before
  // the parser judges the body.
  const auto big = curl("POST", "/v1/display-scroll", bearer(till), std::string(3 * 1024 * 1024, ' '));
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.body, "Failed to buffer the request body: length limit exceeded");
  // A media type with the +json suffix passes as JSON, and a field the route does not know is
  // ignored.
  EXPECT_EQ(curl("POST", "/v1/display-scroll", bearer(till), "{\"top\":0.5,\"extra\":[1]}", "application/vnd.x+json").status, 200);
}

using SlowRequests = LanTest;

// The bytes come well inside the limit one by one, so a timer that began anew at every read would
// not fire. The limit has to run over the request as a whole. Python's ssl.SSLError is an OSError,
// so a connection cut with a TLS error prints CLOSED as well.
TEST_F(SlowRequests, AHeaderSentByteByBytePastItsLimitIsClosed) {
  server::TimeLimits limits;
  limits.request = 1s;
  start(limits);
  // One header byte every 200 ms: the request would take some 6 seconds, its limit is 1.
  const std::string script =
      "import socket,ssl,time\n"
      "c=ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT);c.check_hostname=False;c.verify_mode=ssl.CERT_NONE\n"
      "s=c.wrap_socket(socket.create_connection(('127.0.0.1'," + std::to_string(port()) + ")))\n"
      "r='GET /v1/identity HTTP/1.1\\r\\nHost: x\\r\\n\\r\\n'\n"
      "try:\n"
      "  for b in r:\n"
      "    s.send(b.encode()); time.sleep(0.2)\n"
      "  print('ANSWER', s.recv(100))\n"
      "except OSError as e: print('CLOSED')\n";
  std::ofstream(tls_dir.path() / "slow.py") << script;
  const std::string out = run("timeout 20 /usr/bin/python3 " + (tls_dir.path() / "slow.py").string());
  EXPECT_NE(out.find("CLOSED"), std::string::npos) << out;
}

TEST_F(SlowRequests, AnAnswerAfterACommandLongerThanTheRequestsLimitStillLeaves) {
  server::TimeLimits limits;
  limits.request = 1s;
  start(limits);
  // Held past the request's whole limit: the answer has its own time to leave.
  stand_ins.on("item.add", [](SQLite::Database&, const records::Command&) {
    std::this_thread::sleep_for(1500ms);
    return engine::Result<support::Drafts>(support::Drafts{{"order.bill_requested", std::nullopt, records::Json::object()}});
  });
  const auto till = pair();
  const auto slow = curl("POST", "/v1/commands", bearer(till),
                         records::write_text(records::to_json(support::command("item.add", "slow", till.id))));
  EXPECT_EQ(slow.status, 200) << slow.body;
  EXPECT_EQ(json(slow)["events"].size(), 1u) << slow.body;
}

// The held connections are plain TCP without a TLS handshake, so they count from the accept on.
// The half-second sleeps give the server time to take them in and, later, to notice that they are
// gone. The last handshake stands outside the try: were the address still full, the script would
// end in a traceback and AGAIN SERVED would be missing.
TEST_F(SlowRequests, OneAddressHoldsAtMostItsShareOfConnections) {
  server::TimeLimits limits;
  limits.connections_per_address = 2;
  start(limits);
  // Two connections that never speak hold the address's share; a third is closed at once, and
  // once they are gone the address is served again.
  const std::string script =
      "import socket,ssl\n"
      "c=ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT);c.check_hostname=False;c.verify_mode=ssl.CERT_NONE\n"
      "a=('127.0.0.1'," + std::to_string(port()) + ")\n"
      "held=[socket.create_connection(a) for _ in range(2)]\n"
      "import time; time.sleep(0.5)\n"
      "try:\n"
      "  c.wrap_socket(socket.create_connection(a)); print('THIRD SERVED')\n"
      "except OSError: print('THIRD CLOSED')\n"
      "for h in held: h.close()\n"
      "time.sleep(0.5)\n"
      "s=c.wrap_socket(socket.create_connection(a)); print('AGAIN SERVED')\n";
  std::ofstream(tls_dir.path() / "crowd.py") << script;
  const std::string out = run("timeout 20 /usr/bin/python3 " + (tls_dir.path() / "crowd.py").string());
  EXPECT_NE(out.find("THIRD CLOSED"), std::string::npos) << out;
  EXPECT_NE(out.find("AGAIN SERVED"), std::string::npos) << out;
}

// A client that lost the first answer may send the command again under the same id. The 409 brings
// the events of the first run, so the sender can carry on as if that answer had arrived, and the
// log holds them once.
TEST_F(Served, ACommandSentTwiceRunsOnceAndAnswersTheSameEvents) {
  const auto till = pair();
  // The command names another device; the event is stored under the device the token belongs to,
  // as the query on device_id below shows.
  const std::string body = records::write_text(records::to_json(support::command("item.add", "twice", "someone-else")));
  const auto first = curl("POST", "/v1/commands", bearer(till), body);
  ASSERT_EQ(first.status, 200) << first.body;
  const auto again = curl("POST", "/v1/commands", bearer(till), body);
  ASSERT_EQ(again.status, 409) << again.body;
  EXPECT_EQ(json(again)["error"]["code"], "DUPLICATE");
  EXPECT_EQ(json(again)["error"]["events"], json(first)["events"]);
  EXPECT_EQ(json(first)["events"].size(), 1u);
  EXPECT_EQ(venue.one("SELECT COUNT(*) FROM order_events WHERE command_id = 'twice'"), "1");
  EXPECT_EQ(venue.one("SELECT device_id FROM order_events WHERE command_id = 'twice'"), till.id);
  // Keys leave in byte order at every depth.
  EXPECT_TRUE(first.body.starts_with("{\"events\":[{\"actorStaffId\":\"s-1\",\"businessDate\":")) << first.body;

  // A terminal keeps a log of its own, so it learns who acted on which device; a kitchen screen
  // catching up does not.
  EXPECT_EQ(json(first)["events"][0]["deviceId"], till.id);
  EXPECT_EQ(json(first)["events"][0]["actorStaffId"], "s-1");
  const auto kds = pair("kds", "Kitchen");
  // The page must be asked for in the current epoch. For a foreign one the answer is an empty
  // list, and the loop over the fields would check nothing; the ASSERT after it guards against
  // that.
  const auto seen = json(curl("GET", "/v1/events?afterSeq=0&epoch=" + std::to_string(venue.engine().copies().epoch()), bearer(kds)));
  ASSERT_FALSE(seen["events"].empty());
  for (const auto& e : seen["events"]) EXPECT_FALSE(e.contains("deviceId") || e.contains("actorStaffId")) << e;
  // Nor in the answer to its own command.
  const auto bumped = curl("POST", "/v1/commands", bearer(kds),
                           records::write_text(records::to_json(support::command("ticket.bump", "k-1", kds.id, "kds"))));
  ASSERT_EQ(bumped.status, 200) << bumped.body;
  EXPECT_FALSE(json(bumped)["events"][0].contains("deviceId")) << bumped.body;

  const auto display = pair("display", "Screen");
  const auto refused = curl("POST", "/v1/commands", bearer(display),
                            records::write_text(records::to_json(support::command("item.add", "d-1"))));
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(json(refused)["error"],
            (records::Json{{"code", "FORBIDDEN"}, {"message", "display devices are read-only"}, {"reason", nullptr}}));
}

// A page holds up to 500 events and says in done whether the log ends there. The reader goes on
// from the seq of the last event it got, so 1200 events come as 500, 500 and 200.
TEST_F(Served, CatchUpPagesFiveHundredAtATime) {
  const auto till = pair();
  const auto epoch = venue.engine().copies().head().first;
  const auto before = head();
  store_events(1200);
  auto page = [&](std::int64_t after, std::int64_t in_epoch) {
    return curl("GET", "/v1/events?afterSeq=" + std::to_string(after) + "&epoch=" + std::to_string(in_epoch), bearer(till));
  };
  std::vector<std::pair<std::size_t, bool>> pages;
  std::int64_t after = before;
  // Five rounds bound the loop should done stay false. The break comes before back(), which needs
  // a page that is not empty, and a finished page may be empty.
  for (int i = 0; i < 5; ++i) {
    const auto got = json(page(after, epoch));
    pages.emplace_back(got["events"].size(), got["done"].get<bool>());
    if (got["done"].get<bool>()) break;
    after = got["events"].back()["seq"].get<std::int64_t>();
  }
  EXPECT_EQ(pages, (std::vector<std::pair<std::size_t, bool>>{{500, false}, {500, false}, {200, true}}));
  // A remainder of exactly 500 fills the page and is still the end. A server that took a full page
  // for a sign of more would answer done: false and cost the reader an empty request.
  const auto exactly = json(page(head() - 500, epoch));
  EXPECT_EQ(exactly["events"].size(), 500u);
  EXPECT_TRUE(exactly["done"].get<bool>());
  // An epoch that is not this master's is not an error: the answer is an empty, finished page. A
  // query without an epoch, or with a field given twice, is refused with 400.
  EXPECT_EQ(json(page(0, epoch + 40)), (records::Json{{"done", true}, {"events", records::Json::array()}}));
  const auto no_epoch = curl("GET", "/v1/events?afterSeq=0", bearer(till));
  EXPECT_EQ(no_epoch.status, 400);
  EXPECT_EQ(no_epoch.body, "Failed to deserialize query string: missing field `epoch`");
  EXPECT_EQ(curl("GET", "/v1/events?afterSeq=0&afterSeq=1&epoch=1", bearer(till)).status, 400);
}

// A newcomer has no token yet, so the identity, joining and pairing routes answer without one. The
// later part follows a device through its life: paired, renamed, and gone by its own request,
// after which its token is refused.
TEST_F(Served, PairingJoiningAndTheIdentityAreOpen) {
  const auto identity_reply = curl("GET", "/v1/identity");
  EXPECT_EQ(json(identity_reply), (records::Json{{"certSha256", identity.fingerprint()},
                                                 {"masterDeviceId", venue.engine().devices().master_device_id()}}));
  const auto asked = curl("POST", "/v1/join-requests", {}, "{\"deviceName\":\" Bar till \",\"role\":\"terminal\"}");
  ASSERT_EQ(asked.status, 202) << asked.body;
  const std::string id = json(asked)["requestId"];
  EXPECT_EQ(json(curl("GET", "/v1/join-requests/" + id)), (records::Json{{"status", "pending"}}));
  EXPECT_EQ(json(curl("GET", "/v1/join-requests/nothing")), (records::Json{{"status", "gone"}}));
  // The doubled backslash sends the JSON escape, so the character takes shape only when the body
  // is parsed; the name rule has to look at the parsed text.
  const auto named = curl("POST", "/v1/join-requests", {}, "{\"deviceName\":\"Till\\u202e\",\"role\":\"terminal\"}");
  EXPECT_EQ(named.status, 422);
  EXPECT_EQ(json(named)["error"]["message"], "device name holds a control or bidirectional-override character");

  const auto code = venue.engine().devices().generate_pairing_code();
  const auto paired = curl("POST", "/v1/pair", {},
                           records::Json{{"code", code}, {"deviceName", "Till"}, {"role", "terminal"}, {"appVersion", "1.2.0"}}.dump());
  ASSERT_EQ(paired.status, 200) << paired.body;
  EXPECT_EQ(json(paired)["venue"], (records::Json{{"epoch", venue.engine().copies().epoch()}, {"name", "Rosa"}}));
  const Paired till{json(paired)["deviceId"], json(paired)["deviceToken"]};
  const auto blank = curl("POST", "/v1/devices/rename", bearer(till), "{\"name\":\"  \"}");
  EXPECT_EQ(blank.status, 422);
  EXPECT_EQ(json(blank)["error"], (records::Json{{"code", "INVARIANT"}, {"message", "a device name cannot be blank"}}));
  EXPECT_EQ(curl("POST", "/v1/devices/rename", bearer(till), "{\"name\":\"Front\"}").status, 200);
  EXPECT_EQ(venue.one("SELECT name FROM device_registry WHERE id = '" + till.id + "'"), "Front");
  const auto left = curl("POST", "/v1/devices/leave", bearer(till));
  EXPECT_EQ(left.status, 200);
  EXPECT_EQ(left.body, "");
  EXPECT_EQ(curl("POST", "/v1/devices/leave", bearer(till)).status, 401);
}

// A promoted master's log starts at a snapshot: its identity says where, so that an old master
// rejoining counts as lost only what this one never took in.
TEST_F(Served, APromotedMastersIdentityNamesWhereItsLogBegins) {
  // The stored text is the epoch and the seq with a colon between them: 4:17 is served as epoch 4
  // and seq 17. It is written while the server runs, and the next identity request already carries
  // it.
  venue.engine().with_conn([](SQLite::Database& conn) {
    conn.exec("INSERT INTO sync_state (key, value) VALUES ('log.baseline', '4:17')");
  });
  EXPECT_EQ(json(curl("GET", "/v1/identity")),
            (records::Json{{"certSha256", identity.fingerprint()},
                           {"masterDeviceId", venue.engine().devices().master_device_id()},
                           {"promotedFrom", {{"epoch", 4}, {"seq", 17}}}}));
}

// The till's focus is kept under its own device id, and a screen reads it by that id; an id nobody
// wrote under gives a null order. Unknown fields do no harm, as extra shows.
TEST_F(Served, DisplaysAndPresenceLiveInMemory) {
  const auto till = pair();
  const auto screen = pair("display", "Screen");
  EXPECT_EQ(curl("POST", "/v1/display-focus", bearer(till), "{\"orderId\":\"A\",\"extra\":1}").status, 200);
  EXPECT_EQ(json(curl("GET", "/v1/display-focus/" + till.id, bearer(screen))), (records::Json{{"orderId", "A"}}));
  EXPECT_EQ(json(curl("GET", "/v1/display-focus/never", bearer(screen))), (records::Json{{"orderId", nullptr}}));
  // Subscribed before the posts, since try_receive takes just what is already waiting. The
  // position is clamped to the range 0 to 1: 7 arrives as 1.0 and -0.5 as 0.0, in the order sent.
  auto scrolls = venue.engine().live().subscribe_scroll();
  EXPECT_EQ(curl("POST", "/v1/display-scroll", bearer(till), "{\"top\":7}").status, 200);
  EXPECT_EQ(curl("POST", "/v1/display-scroll", bearer(till), "{\"top\":-0.5}").status, 200);
  EXPECT_EQ(scrolls.try_receive()->top, 1.0);
  EXPECT_EQ(scrolls.try_receive()->top, 0.0);
  EXPECT_EQ(curl("POST", "/v1/display-showing", bearer(screen), "{\"orderId\":\"A\",\"viewportW\":800}").status, 200);
  EXPECT_EQ(json(curl("GET", "/v1/display-showing", bearer(till))),
            (records::Json{{"showing", {{{"deviceId", screen.id}, {"orderId", "A"}}}}}));
  EXPECT_EQ(curl("POST", "/v1/presence", bearer(till), "{\"staffId\":\"s-1\"}").status, 200);
  EXPECT_EQ(curl("POST", "/v1/presence", bearer(till), "{\"staffId\":\"   \"}").status, 200);
}

// A program started while the server runs (the on-screen keyboard lives for minutes) takes
// neither its listener nor its connections: with the listener it would keep the port bound, and
// the next start (a device revoked, the port changed) could not listen on it.
TEST_F(Served, AProgramStartedWhileServingHoldsNoSocketAndThePortListensAgain) {
  const std::uint16_t held_port = port();
  // SOCK_CLOEXEC keeps the test's own end out of the child; otherwise it would show up in the list
  // of sockets and be taken for one of the server's.
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(held_port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Even without a TLS handshake the connection gives the server an accepted socket, a second
  // descriptor besides the listener that a child could inherit.
  ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // accepted meanwhile
  pid_t child = 0;
  char name[] = "sleep", seconds[] = "30";
  char* argv[] = {name, seconds, nullptr};
  // No file actions and no attributes are given, so the child inherits whatever descriptor lacks
  // the close-on-exec flag. Those are what the loop below looks for in the child's fd folder.
  ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  std::vector<std::string> sockets;
  for (const auto& fd : std::filesystem::directory_iterator(std::filesystem::path("/proc") / std::to_string(child) / "fd")) {
    std::error_code ec;
    // The error_code form gives an empty path for an entry that cannot be read, where the other
    // form would throw and leave the child running.
    const auto target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (target.starts_with("socket:")) sockets.push_back(fd.path().filename().string() + " " + target);
  }
  ::close(client);
  // The child is still alive here and has to be until the second start has been tried: a listener
  // it had inherited would keep the port bound after this stop.
  stop();
  server::ServerOptions options;
  options.host = "127.0.0.1";
  options.port = held_port;
  options.budget = budget;
  auto again = server::Server::start_tls(venue.shared_engine(), identity, options);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The checks wait until the child is killed and reaped, since a failing ASSERT returns from the
  // test and would leave it behind.
  EXPECT_EQ(sockets, std::vector<std::string>{});
  ASSERT_TRUE(again) << again.error();
  (*again)->stop();
}

TEST_F(Served, AfterTheStopNothingListens) {
  stop();
  const std::string at = url("/v1/identity");
  EXPECT_EQ(curl_outcome(at), "000 7\n") << "the port is refused at once";
}

}  // namespace
}  // namespace lan_test

namespace lan_test {
namespace {

// The snapshot names the seq it stands at, which equals the head as the test stores nothing
// between the two reads. The number of tables is fixed as well: a table that joins or leaves the
// snapshot has to change the 41 here.
TEST_F(Served, SnapshotAndReferenceAreTheRolesCuts) {
  const auto till = pair();
  const auto kiosk = pair("kiosk", "Kiosk");
  store_events(3);
  const auto snapshot = curl("GET", "/v1/snapshot", bearer(till));
  ASSERT_EQ(snapshot.status, 200) << snapshot.body.substr(0, 300);
  EXPECT_EQ(snapshot.content_type, "application/json");
  const auto body = json(snapshot);
  EXPECT_EQ(body["seq"], head());
  EXPECT_EQ(body["tables"].size(), 41u);
  // Only a terminal learns the devices' token hashes.
  auto token_hash_of = [&](const Paired& reader, const std::string& id) {
    const auto reference = json(curl("GET", "/v1/reference", bearer(reader)));
    for (const auto& d : reference["devices"])
      if (d["id"] == id) return d["lanTokenHash"];
    // A text and not null, so that a row missing from the kiosk's list fails the null check below
    // instead of passing for a withheld hash.
    return records::Json("<no row>");
  };
  EXPECT_TRUE(token_hash_of(till, till.id).is_string());
  EXPECT_TRUE(token_hash_of(kiosk, till.id).is_null());
  EXPECT_EQ(curl("GET", "/v1/snapshot").status, 401);
}

}  // namespace
}  // namespace lan_test

namespace lan_test {
namespace {

// hex(randomblob(300)) makes a note of 600 characters, so the notes of the 20000 orders alone come
// to 12 million; the other columns and the field names add the rest. The rows go in by plain SQL,
// so they leave no events in the log.
class LargeBodies : public LanTest {
 protected:
  LargeBodies() {
    start();
    // Some 25 MB of snapshot: far more than the few pieces the server may hold at once.
    venue.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO orders (id, business_date, order_type, channel, brand, status, opened_by_staff_id, "
        "opened_at, created_at, updated_at, note) SELECT printf('o-%06d', i), '2026-03-01', 'dine_in', "
        "'dine_in', 'main', 'closed', 's-1', 't', 't', 't', hex(randomblob(300)) FROM n");
  }

  // The same body straight from the engine, gathered from its pieces without the server between.
  // Comparing it with a served one holds only while nothing in the snapshot changes between the
  // two.
  std::string direct_snapshot() {
    std::string whole;
    auto written = venue.engine().copies().snapshot([&](std::string_view piece) {
      whole.append(piece);
      return true;
    });
    if (!written) throw std::runtime_error(written.error().display());
    return whole;
  }
};

TEST_F(LargeBodies, ASnapshotLeavesInPiecesAndArrivesWhole) {
  const auto till = pair();
  const auto file = tls_dir.path() / "snapshot.json";
  std::string command = "timeout 60 curl -sk --http1.1 -m 50 -o " + file.string() + " -w '%{http_code}'";
  for (const auto& h : bearer(till)) command += " -H " + quoted(h);
  EXPECT_EQ(run(command + " " + quoted(url("/v1/snapshot"))), "200");
  std::ifstream in(file, std::ios::binary);
  const std::string served((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string expected = direct_snapshot();
  // The size is asserted first because it gives the memory bound its meaning: 512 KiB is a
  // fortieth of 20 MiB, so a server that gathered the body before sending it would overshoot by
  // far.
  ASSERT_GT(expected.size(), 20u * 1024 * 1024);
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both texts, megabytes long, on a
  // difference.
  EXPECT_TRUE(served == expected) << served.size() << " bytes served, " << expected.size() << " expected";
  // A peak of zero would mean that nothing was counted at all, and the upper bound below would
  // then pass without saying anything.
  EXPECT_GT(lan->body_bytes_peak(), 0u);
  EXPECT_LE(lan->body_bytes_peak(), 512u * 1024) << "the server held the body whole";
}

// The client leaves after some 200000 bytes with most of the body still to come, so the server is
// left writing to a peer that is gone. It has to end the snapshot there, or the writer would keep
// its thread.
TEST_F(LargeBodies, AReaderThatGoesAwayMidwayStopsTheWritingAndTheServerServesOn) {
  const auto till = pair();
  // The client takes the header and a little of the body, then hangs up on the rest.
  const std::string script =
      "import socket,ssl\n"
      "c=ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT);c.check_hostname=False;c.verify_mode=ssl.CERT_NONE\n"
      "s=c.wrap_socket(socket.create_connection(('127.0.0.1'," + std::to_string(port()) + ")))\n"
      "s.sendall(b'GET /v1/snapshot HTTP/1.1\\r\\nHost: x\\r\\nAuthorization: Bearer " + till.token +
      "\\r\\nX-Corvanto-Device: " + till.id + "\\r\\n\\r\\n')\n"
      "got=b''\n"
      "while len(got) < 200000:\n"
      "  more=s.recv(65536)\n"
      "  if not more: break\n"
      "  got+=more\n"
      "print('HEAD', got.split(b'\\r\\n')[0].decode(), b'transfer-encoding: chunked' in got.lower())\n"
      "s.close()\n";
  std::ofstream(tls_dir.path() / "hangup.py") << script;
  const std::string out = run("timeout 30 /usr/bin/python3 " + (tls_dir.path() / "hangup.py").string());
  EXPECT_NE(out.find("HEAD HTTP/1.1 200 OK True"), std::string::npos) << out;
  // The writer let go of its read transaction: a second reader gets the whole body, and the stop
  // (which waits for the blocking pool) returns.
  const auto again = curl("GET", "/v1/snapshot", bearer(till));
  EXPECT_EQ(again.status, 200);
  EXPECT_TRUE(again.body == direct_snapshot());
  stop();
}

}  // namespace
}  // namespace lan_test

namespace lan_test {
namespace {

// The limits on peers that hold a connection without using it, shortened so that a test sees
// them pass; the peer itself waits far longer before it gives up.
TEST_F(SlowRequests, AKeepAliveConnectionLeftIdleIsClosed) {
  server::TimeLimits limits;
  limits.idle = 1s;
  start(limits);
  // The first answer must come through, for the limit concerns the time after it; the loop reads
  // up to the closing brace of the identity. socket.timeout is itself an OSError, so it has to be
  // caught first, or a connection still open after 15 seconds would be printed as CLOSED.
  const std::string script =
      "import socket,ssl\n"
      "c=ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT);c.check_hostname=False;c.verify_mode=ssl.CERT_NONE\n"
      "s=c.wrap_socket(socket.create_connection(('127.0.0.1'," + std::to_string(port()) + ")))\n"
      "s.sendall(b'GET /v1/identity HTTP/1.1\\r\\nHost: x\\r\\n\\r\\n')\n"
      "got=b''\n"
      "while b'}' not in got: got+=s.recv(4096)\n"
      "print('ANSWERED', b'keep-alive' in got.lower() or b'connection: close' not in got.lower())\n"
      "s.settimeout(15)\n"
      "try:\n"
      "  print('CLOSED' if s.recv(100) == b'' else 'MORE')\n"
      "except socket.timeout: print('STILL OPEN')\n"
      "except OSError: print('CLOSED')\n";
  std::ofstream(tls_dir.path() / "idle.py") << script;
  const std::string out = run("timeout 30 /usr/bin/python3 " + (tls_dir.path() / "idle.py").string());
  EXPECT_NE(out.find("ANSWERED True"), std::string::npos) << out;
  EXPECT_NE(out.find("CLOSED"), std::string::npos) << out;
}

TEST_F(SlowRequests, AStreamWhoseHelloNeverComesIsDropped) {
  server::TimeLimits limits;
  limits.hello = 1s;
  start(limits);
  const auto till = pair();
  // The client waits 8 seconds for a frame; the master drops it after one without a word.
  const auto lines = stream_client(till, "", "--silent --seconds 8");
  ASSERT_FALSE(lines.empty());
  // 1006 is the WebSocket code for a connection that ended without a close frame. The device must
  // not be left among the connected ones either.
  EXPECT_EQ(lines.back(), "CLOSED 1006");
  EXPECT_TRUE(venue.engine().devices().connected_devices().empty());
}

// Besides a valid token, three things must hold before a request is served: the venue's switch is
// on, the assistant is bound to a staff member, and the request passes the checks on origin and
// version. The test begins with everything in order and then breaks the conditions in turn.
TEST_F(Served, TheAssistantEndpointAnswersOnlyABoundAssistantOfASwitchedOnVenue) {
  venue.add_staff({"s-own", "Owner", "owner"});
  venue.store("agent.enabled", "true");
  const auto code = *venue.engine().devices().generate_agent_pairing_code("s-own");
  engine::PairRequest r{code, "Helper", "agent", "1.2.0", std::nullopt, std::nullopt, std::nullopt};
  auto paired = venue.engine().devices().pair_device(r);
  ASSERT_TRUE(paired) << paired.error().display();
  const Paired agent{paired->device_id, paired->device_token};
  const std::string ping = R"({"jsonrpc":"2.0","id":7,"method":"ping"})";
  auto with = [&](std::vector<std::string> extra) {
    auto headers = bearer(agent);
    headers.insert(headers.end(), extra.begin(), extra.end());
    return headers;
  };
  auto error_of = [&](const Reply& reply) { return json(reply)["error"]; };

  auto served = curl("POST", "/v1/mcp", bearer(agent), ping);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, R"({"id":7,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(curl("POST", "/v1/mcp", with({"mcp-protocol-version: 2024-11-05"}), ping).status, 200);
  // In curl's notation a header name followed by a semicolon is sent with an empty value. An empty
  // version is refused like an unknown one, while a request without the header is served.
  for (const char* version : {"mcp-protocol-version;", "mcp-protocol-version: 1999-01-01"}) {
    auto refused = curl("POST", "/v1/mcp", with({version}), ping);
    EXPECT_EQ(refused.status, 400) << version;
    EXPECT_EQ(error_of(refused), (records::Json{{"code", "UNSUPPORTED_PROTOCOL_VERSION"},
                                                {"message", "this server speaks MCP 2025-06-18"}}));
  }
  // The Origin is refused whatever else the request holds, a bad version and body included.
  auto browser = curl("POST", "/v1/mcp", with({"Origin: http://127.0.0.1", "mcp-protocol-version: 1999-01-01"}), "{");
  EXPECT_EQ(browser.status, 403);
  EXPECT_EQ(error_of(browser)["message"], "this endpoint does not serve browser origins");
  // Text cut short, an array where an object is expected, and a key given twice all count as
  // unreadable. The id in the answer is null even for the last, since two different ids leave none
  // to answer to.
  for (const char* body : {"{", "[]", R"({"jsonrpc":"2.0","id":1,"id":2,"method":"ping"})"}) {
    auto unreadable = curl("POST", "/v1/mcp", bearer(agent), body);
    EXPECT_EQ(unreadable.status, 400) << body;
    EXPECT_EQ(json(unreadable)["error"]["code"], -32700) << body;
    EXPECT_TRUE(json(unreadable)["id"].is_null());
    EXPECT_TRUE(json(unreadable)["error"]["message"].get<std::string>().starts_with("could not parse the request: "));
  }
  // A message without an id is a notification: JSON-RPC gives it no response, so the body stays
  // empty and 202 just confirms the receipt.
  auto note = curl("POST", "/v1/mcp", bearer(agent), R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  EXPECT_EQ(note.status, 202);
  EXPECT_EQ(note.body, "");
  auto listed = curl("POST", "/v1/mcp", bearer(agent), R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  EXPECT_EQ(json(listed)["result"]["tools"].size(), 21u);

  auto get = curl("GET", "/v1/mcp", bearer(agent));
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(error_of(get), (records::Json{{"code", "NO_STREAM"}, {"message", "this server sends nothing unasked"}}));
  auto del = curl("DELETE", "/v1/mcp", bearer(agent));
  EXPECT_EQ(del.status, 405);
  EXPECT_EQ(error_of(del), (records::Json{{"code", "NO_SESSION"}, {"message", "this server keeps no session"}}));
  // The token gate stands before the method check: without a token the same GET is a 401 and not a
  // 405.
  EXPECT_EQ(curl("GET", "/v1/mcp").status, 401);

  // The peer client, pinned to this master's certificate: initialize, the notification, then a call.
  const char* data = std::getenv("CORVANTO_TEST_DATA");
  const std::string client = std::string(data ? data : "testdata") + "/../tools/mcp_client.py";
  std::istringstream lines(run("timeout 60 /usr/bin/python3 " + client + " --url " + url("/v1/mcp") + " --token " +
                               agent.token + " --device " + agent.id + " --fingerprint " + identity.fingerprint() +
                               " " + quoted(R"(call staff_list {})")));
  std::vector<records::Json> replies;
  for (std::string line; std::getline(lines, line);) replies.push_back(records::Json::parse(line));
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0]["body"]["result"]["protocolVersion"], "2025-06-18");
  EXPECT_EQ(replies[1], (records::Json{{"body", nullptr}, {"status", 202}}));
  EXPECT_EQ(replies[2]["body"]["result"]["structuredContent"]["scope"]["says"], "1 people on the roster, 1 of them active.");
  const auto wrong_pin = run("timeout 60 /usr/bin/python3 " + client + " --url " + url("/v1/mcp") + " --token " +
                             agent.token + " --fingerprint " + std::string(64, '0') + " ping");
  EXPECT_NE(wrong_pin.find("not the pinned one"), std::string::npos) << wrong_pin;

  // Unbound by SQL, the assistant keeps its row and its token, so the answer is 403 and not 401.
  // In the last step it is still unbound, yet hears about the switch: that is checked before the
  // binding.
  venue.exec("UPDATE device_registry SET actor_staff_id = NULL WHERE id = '" + agent.id + "'");
  auto unbound = curl("POST", "/v1/mcp", bearer(agent), ping);
  EXPECT_EQ(unbound.status, 403);
  EXPECT_EQ(error_of(unbound)["message"], "this assistant is not bound to anyone; disconnect it and connect it again");
  venue.store("agent.enabled", "false");
  EXPECT_EQ(error_of(curl("POST", "/v1/mcp", bearer(agent), ping))["message"], "assistants are switched off on this venue");
}

// Every call ends abnormally, as an unforeseen fault inside a read would.
class FallingTools final : public agent::mcp::Tools {
 public:
  agent::mcp::Json list() override { return agent::mcp::Json::array(); }
  // The return type has a place for an ordinary failure, the error text of std::expected. Throwing
  // goes past it and leaves the caller to catch what the interface does not provide for.
  std::expected<agent::mcp::Json, std::string> call(const std::string&, const agent::mcp::Json&) override {
    throw std::runtime_error("the read fell over");
  }
};

TEST_F(Served, TheAssistantDoorPairsAndAnswersAToolThatEndsAbnormallyAndKeepsServing) {
  venue.add_staff({"s-own", "Owner", "owner"});
  venue.store("agent.enabled", "true");
  server::ServerOptions options;
  // With one thread for the connections and one for the blocking work there is no spare: had the
  // exception ended or blocked either, the ping after it would go unanswered. The second round
  // shows that the first left the door working.
  options.io_threads = 1;
  options.blocking_threads = 1;
  options.agent_tools = [](SQLite::Database&, const std::string&) -> std::unique_ptr<agent::mcp::Tools> {
    return std::make_unique<FallingTools>();
  };
  // From here on url() points at the door, so curl() speaks plain HTTP to it although the device
  // server is running as well.
  open_door(options);
  const auto code = *venue.engine().devices().generate_agent_pairing_code("s-own");
  const auto pairing =
      records::Json{{"code", code}, {"deviceName", "Helper"}, {"role", "agent"}, {"appVersion", "1.2.0"}};
  auto paired = curl("POST", "/v1/pair", {}, pairing.dump());
  ASSERT_EQ(paired.status, 200) << paired.body;
  const Paired agent{json(paired)["deviceId"], json(paired)["deviceToken"]};
  const std::string ping = R"({"jsonrpc":"2.0","id":7,"method":"ping"})";
  const std::string tool_call = R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"staff_list"}})";

  util::LogCapture logs;
  for (int round = 0; round < 2; ++round) {
    auto failed = curl("POST", "/v1/mcp", bearer(agent), tool_call);
    EXPECT_EQ(failed.status, 500);
    // The caller learns nothing of the cause; the text of the exception goes to the log, where it
    // is looked for after the loop.
    EXPECT_EQ(json(failed)["error"], (records::Json{{"code", "INTERNAL"}, {"message", "internal error"}}));
    auto served = curl("POST", "/v1/mcp", bearer(agent), ping);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, R"({"id":7,"jsonrpc":"2.0","result":{}})");
  }
  EXPECT_TRUE(logged(logs, "agent tool failed: the read fell over"));
  // The door's refusals are the LAN route's own.
  EXPECT_EQ(json(curl("POST", "/v1/mcp", {"Origin: http://localhost"}, ping))["error"]["message"], "missing bearer token");
  auto browser = curl("POST", "/v1/mcp", [&] {
    auto headers = bearer(agent);
    headers.push_back("Origin: http://localhost");
    return headers;
  }(), ping);
  EXPECT_EQ(browser.status, 403);
  EXPECT_EQ(json(browser)["error"]["message"], "this endpoint does not serve browser origins");
  EXPECT_EQ(curl("GET", "/v1/mcp", bearer(agent)).status, 405);
  // Only the assistant's routes are on the door.
  EXPECT_EQ(curl("GET", "/v1/events", bearer(agent)).status, 404);
}

}  // namespace
}  // namespace lan_test
