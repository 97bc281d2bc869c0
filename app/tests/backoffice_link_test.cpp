// The pairing with the venue's back office and the pulls and pushes through it, against the fake
// back office on loopback: what pairing refuses and keeps, where the credential lives, what a pull
// writes (and does not), and where a push may go.
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "app_config.hpp"
#include "backoffice/client.hpp"
#include "backoffice/feeds.hpp"
#include "master_fixture.hpp"
#include "python_peer.hpp"
#include "preference_store.hpp"
#include "secret_store.hpp"
#include "util/digest.hpp"

namespace backoffice_link_test {

namespace app = corvanto::app;
using app::Json;

class Paired : public app_test::BossAndWaiter {
 protected:
  Paired() : fake_("e2e/fake_backoffice.py", {}, "the fake back office"), base_(fake_.facts()["base"]) {
    tell({{"codes", {"CODE-1", "CODE-2"}}});
  }

  // One order to the fake ({"set": path, …}, {"codes": […]}, …); its answer.
  Json tell(const Json& order) {
    const Json answer = Json::parse(fake_.tell(order.dump()), nullptr, false);
    EXPECT_TRUE(answer.is_object()) << order.dump();
    return answer;
  }
  Json seen() { return tell({{"seen", true}})["seen"]; }
  std::vector<std::string> paths_seen() {
    std::vector<std::string> paths;
    for (const Json& r : seen()) paths.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
    return paths;
  }
  // A served answer changed for one path, until set again.
  void serve(const std::string& path, int status, const Json& body, const Json& headers = Json::object()) {
    tell({{"set", path}, {"status", status}, {"body", body}, {"headers", headers}});
  }
  void config_with(const std::function<void(Json&)>& change) {
    Json served = good_config();
    change(served);
    tell({{"config", served}});
  }
  static Json good_config() {
    return {{"protocolVersion", "2.3.0"},
            {"identity",
             {{"backofficeId", "bo-1"}, {"organizationId", "org-1"}, {"legalEntityId", "le-1"}, {"venueId", "venue-1"},
              {"installationId", "inst-1"}, {"stockLocationIds", Json::array()}}},
            {"capabilities", {{"customers", {{"version", 1}}}, {"labelStyle", {{"version", 1}}}}},
            {"connection",
             {{"id", "conn-1"},
              {"name", "Front till"},
              {"venue", {{"id", "venue-1"}, {"name", "Café Rosa"}, {"brands", {{{"slug", "rosa"}, {"name", {{"en", "Rosa"}}}}}}}}}},
            {"timezone", "Europe/Paris"},
            {"country", "FR"},
            {"currency", "EUR"},
            {"currencyDigits", 2},
            {"vatRateBp", 2000},
            {"businessDate", {{"rolloverHour", 5}}},
            {"channels", {"dine_in", "takeaway"}},
            {"dayparts", {{{"id", "lunch"}, {"start", "11:00"}, {"end", "15:00"}}}}};
  }

  app::Answer pair(const std::string& base, const std::string& code = "CODE-1") {
    return ask("backoffice_pair", {{"baseUrl", base}, {"code", code}});
  }
  void pair_ok() {
    sign_in("boss", "1111");
    const app::Answer a = pair(base_);
    ASSERT_TRUE(a.ok) << a.value.text();
  }
  std::string message(const app::Answer& a) {
    EXPECT_FALSE(a.ok);
    const Json v = a.value;
    return v.contains("rejection") ? v["rejection"]["message"].get<std::string>() : v.value("message", v.dump());
  }
  Json resync() { return ok("backoffice_resync"); }
  // Paired, with customers kept by the back office and `count` guests created here. The served
  // role map keeps the boss's role, so the boss still writes the settings after the pull.
  void guests_from_the_backoffice(int count) {
    tell({{"staff", {{"staff", Json::array()}, {"roles", {{{"role", "boss"}, {"label", "Boss"}, {"bundle", "full"}}}}}}});
    pair_ok();
    if (HasFatalFailure()) return;
    ASSERT_EQ(resync()["ok"], true);
    ok("set_venue_config_as", {{"actorStaffId", "boss"},
                               {"entries", Json::array({Json::array({"customers.enabled", "true"}),
                                                        Json::array({"customers.source", "backoffice"})})}});
    for (int n = 1; n <= count; ++n) {
      const Json command{{"commandId", "guest-" + std::to_string(n)}, {"type", "customer.create"}, {"deviceId", "master"},
                         {"staffId", "boss"}, {"issuedAt", "2026-03-14T12:00:00Z"},
                         {"payload", {{"fields", {{"kind", "individual"}, {"displayName", "Guest " + std::to_string(n)}}}}}};
      ASSERT_TRUE(ask("submit_command", {{"command", command}}).ok);
    }
  }
  std::string events(const std::string& type) {
    return one("SELECT COUNT(*) FROM order_events WHERE type = '" + type + "'");
  }
  std::string stored_credential() {
    auto held = state_->secrets().get(app::backoffice::kPairingKey);
    return held && *held ? (**held).value("credential", "") : "";
  }
  // Every file of the data folder but the secret file, as one text.
  std::string data_folder_text() {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (!entry.is_regular_file() || entry.path().filename() == app::kSecretsFile) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream read;
      read << in.rdbuf();
      all += read.str();
    }
    return all;
  }

  corvanto::test::PythonPeer fake_;
  std::string base_;
};

TEST_F(Paired, PairingAsksTheProtocolBeforeSpendingTheCode) {
  sign_in("boss", "1111");
  struct Case {
    Json info_status;  // the status /v2/info answers, with `info` as its body
    Json info;
    std::string message;
  };
  const Case cases[] = {
      {404, nullptr,
       "PROTOCOL_UNSUPPORTED: this backoffice does not speak protocol 2 — it needs updating before this terminal can pair"},
      {200, {{"protocolVersions", {"1.4", "3.0"}}},
       "PROTOCOL_UNSUPPORTED: this backoffice speaks 1.4, 3.0, not protocol 2 — it needs updating before this terminal "
       "can pair"},
      {200, {{"protocolVersions", "2.3.0"}},
       "PROBE_FAILED: the backoffice did not say which protocol it speaks; the code was not used"},
      {503, nullptr, "PROBE_FAILED: the backoffice answered HTTP 503 when asked its protocol; the code was not used"},
  };
  for (const Case& c : cases) {
    serve("/v2/info", c.info_status.get<int>(), c.info);
    EXPECT_EQ(message(pair(base_)), c.message);
  }
  for (const std::string& path : paths_seen()) EXPECT_EQ(path, "GET /v2/info");
  EXPECT_EQ(stored_credential(), "");
  EXPECT_EQ(ok("backoffice_status")["paired"], false);
}

TEST_F(Paired, PairingTakesOnlyASafeAddressAndAFreshCode) {
  sign_in("boss", "1111");
  for (const char* address : {"http://example.test", "ftp://127.0.0.1/", "http://user:pw@127.0.0.1:9", "", "  "})
    EXPECT_EQ(message(pair(address)), "The address has to start with https://.") << address;
  EXPECT_TRUE(seen().empty());
  // A loopback address with a trailing "/" is used without it.
  const app::Answer a = pair(base_ + "/");
  ASSERT_TRUE(a.ok) << a.value.text();
  EXPECT_EQ(a.value.json()["name"], "Café Rosa");
  EXPECT_EQ(a.value.json()["connectionId"], "conn-1");
  EXPECT_EQ(paths_seen(), (std::vector<std::string>{"GET /v2/info", "POST /v2/pair"}));
  // A venue with no details of its own keeps no copy.
  EXPECT_EQ(one("SELECT COUNT(*) FROM venue_config WHERE key = 'venue.local.preserved'"), "0");
  EXPECT_EQ(message(pair(base_, "CODE-1")), "PAIRING_INVALID: code is used, expired, or unknown — ask for a fresh one");
  // The refused re-pairing left the first pairing in place.
  EXPECT_EQ(ok("backoffice_status")["host"], base_.substr(std::string("http://").size()));
}

TEST_F(Paired, PairingKeepsTheVenuesOwnDetailsToOfferBack) {
  sign_in("boss", "1111");
  const Json own = {{"venueName", "Chez Ana"}, {"currency", "EUR"}, {"vatRateBp", 1000},
                    {"brands", {{{"slug", "house"}, {"name", "House"}}}}};
  ok("set_venue_config_as",
     {{"actorStaffId", "boss"}, {"entries", Json::array({Json::array({"venue.local", own.dump()})})}});
  ASSERT_TRUE(pair(base_).ok);
  const Json kept = Json::parse(one("SELECT value FROM venue_config WHERE key = 'venue.local.preserved'"), nullptr, false);
  EXPECT_EQ(kept["identity"], own);
  EXPECT_TRUE(kept["savedAt"].is_string());
  // The pull that follows publishes the back office's details, and leaves the copy as it was.
  ASSERT_EQ(resync()["ok"], true);
  EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'venue.name'"), "Café Rosa");
  EXPECT_EQ(Json::parse(one("SELECT value FROM venue_config WHERE key = 'venue.local.preserved'"))["identity"], own);
}

TEST_F(Paired, PairingNeedsSomeoneWhoMayWriteTheBackoffice) {
  sign_in("wes", "2222");
  EXPECT_EQ(message(pair(base_)), "pairing with a backoffice needs someone who may backoffice.write");
  EXPECT_TRUE(seen().empty());
}

TEST_F(Paired, TheCredentialStaysInTheBackEnd) {
  const Json roster = {{"members", Json::array({{{"id", "s1"}, {"name", "Sam"}, {"role", "waiter"}, {"avatarUrl", nullptr}}})}};
  sign_in("boss", "1111");
  // A bare credential an older build moved over from the page store is no pairing.
  ASSERT_TRUE(state_->secrets().put(app::backoffice::kPairingKey, Json("tok-from-a-page")));
  EXPECT_EQ(message(ask("set_staff", roster)),
            "the roster is the backoffice pull's to write, and this venue is not connected to one");
  const app::Answer paired = pair(base_);
  ASSERT_TRUE(paired.ok);
  // Once paired, the back office's own writes are let in.
  ok("set_staff", roster);
  const std::string credential = stored_credential();
  ASSERT_TRUE(credential.starts_with("cred-"));
  EXPECT_EQ(paired.value.text().find(credential), std::string::npos);
  const Json status = ok("backoffice_status");
  EXPECT_EQ(status.dump().find(credential), std::string::npos);
  EXPECT_EQ(status["paired"], true);
  // Later requests carry the credential and the protocol's headers.
  const Json summary = resync();
  EXPECT_EQ(summary["ok"], true) << summary.dump();
  EXPECT_EQ(summary.dump().find(credential), std::string::npos);
  const Json log = seen();
  ASSERT_GE(log.size(), 3u);
  for (std::size_t i = 2; i < log.size(); ++i) {
    EXPECT_EQ(log[i]["headers"].value("Authorization", ""), "Bearer " + credential) << log[i]["path"];
    EXPECT_EQ(log[i]["headers"].value("X-Protocol-Version", ""), "2.3.0");
    EXPECT_EQ(log[i]["headers"].value("X-Terminal-Version", ""), std::string("corvanto/") + std::string(app::config::kVersion));
  }
  EXPECT_EQ(log[0]["headers"].count("Authorization"), 0u);
  EXPECT_EQ(data_folder_text().find(credential), std::string::npos);
  // A page cannot set the credential.
  EXPECT_EQ(message(ask("set_secret", {{"key", "sync_credential"}, {"value", "planted"}})),
            "the backoffice credential is written only by pairing");
  EXPECT_EQ(stored_credential(), credential);
}

TEST_F(Paired, AGoodPullWritesOnceAsTheSystem) {
  pair_ok();
  const Json summary = resync();
  ASSERT_EQ(summary["ok"], true) << summary.dump();
  // One write of the venue's details, one of the served role map; both the system's.
  EXPECT_EQ(one("SELECT COUNT(*) FROM order_events WHERE type = 'config.updated' AND payload LIKE '%venue.timezone%'"), "1");
  const std::string configs = events("config.updated");
  EXPECT_EQ(one("SELECT group_concat(DISTINCT actor_staff_id || '@' || device_id) FROM order_events WHERE type = 'config.updated'"),
            "system@master");
  EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'venue.name'"), "Café Rosa");
  EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'venue.currencyDigits'"), "2");
  // Plain settings as their text, as the pages write them.
  EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'venue.currency'"), "EUR");
  EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'venue.timezone'"), "Europe/Paris");
  EXPECT_EQ(one("SELECT group_concat(id || ':' || source, ',') FROM (SELECT * FROM staff WHERE id LIKE 'bo-%' ORDER BY id)"),
            "bo-ana:sync,bo-tom:sync");
  EXPECT_EQ(one("SELECT etag FROM catalog_cache WHERE brand = 'rosa'"), "cat-1");
  EXPECT_EQ(summary["items"], 2);
  EXPECT_EQ(summary["itemsWithAllergens"], 1);
  EXPECT_EQ(summary["imageUrls"], Json::array({"http://127.0.0.1/pictures/soup.png"}));
  EXPECT_EQ(summary["labelStyle"], "own");
  const Json status = ok("backoffice_status");
  EXPECT_EQ(status["apiVersion"], "2.3.0");
  EXPECT_EQ(status["capabilities"],
            Json({{"catalogImport", {{"version", 1}}}, {"customers", {{"version", 1}}}, {"labelStyle", {{"version", 1}}}}));
  EXPECT_EQ(status["connectionMismatch"], nullptr);
  // The same answers again change nothing; a poll sends the tag and keeps the cache on a 304.
  resync();
  EXPECT_EQ(events("config.updated"), configs);
  const std::string catalog_events = events("catalog.updated");
  const Json poll = ok("backoffice_catalog_poll", {{"force", false}});
  EXPECT_EQ(poll["ok"], true) << poll.dump();
  EXPECT_EQ(poll["brandsUpdated"], 0);
  EXPECT_EQ(seen().back()["path"], "/v2/labels/style");
  bool tagged = false;
  for (const Json& r : seen())
    if (r["path"] == "/v2/catalog" && r["headers"].value("If-None-Match", "") == "cat-1") tagged = true;
  EXPECT_TRUE(tagged);
  EXPECT_EQ(events("catalog.updated"), catalog_events);
  EXPECT_EQ(one("SELECT etag FROM catalog_cache WHERE brand = 'rosa'"), "cat-1");
}

// Unpaired, a pull writes nothing, with or without the venue's own document: what the venue's
// pages saved stands.
TEST_F(Paired, UnpairedThePullWritesNothing) {
  sign_in("boss", "1111");
  ok("set_venue_config", {{"entries", Json::array({Json::array({"venue.currency", "GBP"}),
                                                   Json::array({"locale", R"({"currency":{"mark":"£"}})"})})}});
  const std::string before = events("config.updated");
  EXPECT_EQ(resync(), Json({{"ok", true}, {"standalone", true}}));
  EXPECT_EQ(events("config.updated"), before);

  const Json own = {{"venueName", "Chez Ana"}, {"currency", "EUR"}, {"country", "FR"}, {"vatRateBp", 1000},
                    {"brands", {{{"slug", "house"}, {"name", "House"}}}}};
  ok("set_venue_config", {{"entries", Json::array({Json::array({"venue.local", own.dump()})})}});
  const std::string after = events("config.updated");
  EXPECT_EQ(resync(), Json({{"ok", true}, {"standalone", true}}));
  EXPECT_EQ(events("config.updated"), after);
  EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'venue.currency'"), "GBP");
  // Nothing went to any back office.
  EXPECT_TRUE(seen().empty());
}

// A served skin becomes the venue's, once; a kiosk skin is handed on only when its address is
// https and its digest one.
TEST_F(Paired, AServedSkinIsWrittenAndAKioskSkinHandedOnOnlyWhenWhole) {
  pair_ok();
  const Json skin = {{"id", "rosa"}, {"colors", {{"light", {{"accent", "#c00"}}}, {"dark", {{"accent", "#f66"}}}}}};
  const std::string digest(64, 'a');
  struct Case {
    Json kiosk;
    Json handed;
  };
  const Json good = {{"url", "https://bo.example/skins/rosa.zip"}, {"sha256", digest}};
  const Case cases[] = {
      {good, good},
      {{{"url", "http://bo.example/skins/rosa.zip"}, {"sha256", digest}}, nullptr},
      {{{"url", "https://bo.example/a b.zip"}, {"sha256", digest}}, nullptr},
      {{{"url", "https://bo.example/skins/rosa.zip"}, {"sha256", std::string(64, 'A')}}, nullptr},
      {nullptr, nullptr},
  };
  std::string configs;
  for (const auto& c : cases) {
    config_with([&](Json& served) {
      served["skin"] = skin;
      if (!c.kiosk.is_null()) served["kioskSkin"] = c.kiosk;
    });
    const Json summary = resync();
    ASSERT_EQ(summary["ok"], true) << summary.dump();
    EXPECT_EQ(summary["kioskSkin"], c.handed) << c.kiosk.dump();
    EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'appearance.skin'"), "rosa");
    EXPECT_EQ(Json::parse(one("SELECT value FROM venue_config WHERE key = 'appearance.skinDocument'")), skin);
    // Written by the first pull only.
    if (configs.empty()) configs = events("config.updated");
    EXPECT_EQ(events("config.updated"), configs);
  }
}

TEST_F(Paired, AFaultyOrRefusedPullWritesNothing) {
  pair_ok();
  struct Case {
    std::function<void()> serve;
    std::string error;
    const char* mark;  // the summary's member telling the page what to record, or none
  };
  const Case cases[] = {
      {[&] { config_with([](Json& c) { c["currencyDigits"] = 5; }); },
       "config: SCHEMA_MISMATCH — currencyDigits is not an integer 0–4", nullptr},
      {[&] { config_with([](Json& c) { c["identity"].erase("venueId"); }); },
       "config: SCHEMA_MISMATCH — identity is missing or incomplete", nullptr},
      {[&] { config_with([](Json& c) { c["dayparts"][0]["end"] = "24:00"; }); },
       "config: SCHEMA_MISMATCH — dayparts is not a list of windows", nullptr},
      {[&] { serve("/v2/config", 401, {{"error", {{"code", "UNAUTHENTICATED"}}}}); },
       "config: UNAUTHENTICATED — this terminal's credential was refused", "credentialRefused"},
      {[&] { serve("/v2/config", 500, "not json"); }, "config: HTTP_500", nullptr},
  };
  for (const Case& c : cases) {
    c.serve();
    const Json summary = resync();
    EXPECT_EQ(summary["ok"], false);
    EXPECT_EQ(summary["error"], c.error);
    if (c.mark) {
      EXPECT_EQ(summary[c.mark], true) << c.error;
    }
    EXPECT_EQ(events("config.updated"), "0") << c.error;
    EXPECT_EQ(one("SELECT COUNT(*) FROM catalog_cache"), "0") << c.error;
    tell({{"unset", "/v2/config"}});
    tell({{"config", good_config()}});
  }
}

TEST_F(Paired, ACatalogRefusedForWantOfPricesKeepsTheOneLastReceived) {
  pair_ok();
  ASSERT_EQ(resync()["ok"], true);
  serve("/v2/catalog", 422, {{"error", {{"code", "NO_PRICES"}, {"message", "no EUR prices"}}}});
  const Json poll = ok("backoffice_catalog_poll", {{"force", true}});
  EXPECT_EQ(poll["error"],
            "The backoffice has no prices in this venue's currency and refused the catalog. This terminal keeps "
            "selling the catalog it last received.");
  EXPECT_EQ(poll["catalogRefused"], true);
  EXPECT_EQ(one("SELECT etag FROM catalog_cache WHERE brand = 'rosa'"), "cat-1");
}

TEST_F(Paired, CapabilitiesNeedWhatTheyBuildOn) {
  pair_ok();
  config_with([](Json& c) {
    c["capabilities"] = {{"loyalty", {{"version", 1}}},
                         {"customerOrders", {{"version", 1}}},
                         {"labour", {{"version", 2}}},
                         {"purchasing", {{"version", 1}, {"authority", "venue"}}},
                         {"shelfLabels", {{"version", 1}}}};
  });
  ASSERT_EQ(resync()["ok"], true);
  Json status = ok("backoffice_status");
  EXPECT_EQ(status["capabilities"], Json({{"shelfLabels", {{"version", 1}}}}));
  EXPECT_EQ(status["purchasingScope"], nullptr);
  config_with([](Json& c) {
    c["capabilities"] = {{"purchasing", {{"version", 1}, {"authority", "backoffice"}}}};
    c["connection"]["id"] = "conn-9";
  });
  ASSERT_EQ(resync()["ok"], true);
  status = ok("backoffice_status");
  EXPECT_EQ(status["purchasingScope"], "bo-1/org-1");
  EXPECT_EQ(status["connectionMismatch"], "conn-9");
}

// The feeds, the closes and the shelf-label state are the back end's own worker's: what a page
// may still send with the venue's credential is the till's hold handed back, by the person signed
// in on that window holding loyalty.redeem.
TEST_F(Paired, APageSendsOnlyAHoldBackAndOnlyForThePersonSignedIn) {
  sign_in("boss", "1111");
  const Json hold = {{"method", "DELETE"}, {"path", "/v2/loyalty/holds/h-1"}};
  EXPECT_EQ(message(ask("backoffice_request", hold)), "this terminal is not paired with a backoffice");
  ASSERT_TRUE(pair(base_).ok);
  Json answer = ok("backoffice_request", hold);
  EXPECT_EQ(answer["status"], 404);
  EXPECT_EQ(paths_seen().back(), "DELETE /v2/loyalty/holds/h-1");
  // Nothing else goes out: not the feeds' own routes, not an id whose escapes leave its segment.
  const auto asked = seen().size();
  struct Refused {
    const char* method;
    const char* path;
  };
  for (const auto& [method, path] : {Refused{"POST", "/v2/close"}, Refused{"PUT", "/v2/customers/events/e1"},
                                     Refused{"GET", "/v2/loyalty/changes?cursor=42"}, Refused{"PUT", "/v2/labour/days/2026-03-01"},
                                     Refused{"PUT", "/v2/shelf-labels/state"}, Refused{"DELETE", "/v2/echo?catalog=all"},
                                     Refused{"GET", "/v2/config"}, Refused{"DELETE", "/v2/loyalty/holds/%2e%2e"},
                                     Refused{"DELETE", "/v2/loyalty/holds/a%2fb"}, Refused{"DELETE", "/v2/loyalty/holds/a%2"},
                                     Refused{"DELETE", "/v2/loyalty/holds/"}, Refused{"DELETE", "/v2/loyalty/holds/a/b"},
                                     Refused{"DELETE", "/v2/%2e%2e/loyalty/holds/h"}, Refused{"PUT", "/v2/loyalty/holds/h-1"},
                                     Refused{"DELETE", "//evil.test/v2/loyalty/holds/h"}}) {
    EXPECT_EQ(message(ask("backoffice_request", {{"method", method}, {"path", path}})),
              fmt::format("{} {} is not a request the backoffice feeds send", method, path));
  }
  // A colleague who may not redeem, and a window nobody is signed in on, are refused.
  sign_in("wes", "2222");
  EXPECT_EQ(message(ask("backoffice_request", hold)), "releasing a loyalty hold needs someone who may loyalty.redeem");
  ASSERT_TRUE(ask("report_presence", {{"staffId", nullptr}}).ok);
  for (const char* cmd : {"backoffice_request", "backoffice_push_closes", "backoffice_feed_run"})
    EXPECT_EQ(message(ask(cmd, {{"method", "delete"}, {"path", "/v2/loyalty/holds/h-1"}, {"feed", "customers"}})),
              "sign in on this screen first")
        << cmd;
  EXPECT_EQ(seen().size(), asked);
  // A redirect is answered as it came, never followed with the credential.
  sign_in("boss", "1111");
  serve("/v2/loyalty/holds/h-1", 307, nullptr, {{"Location", base_ + "/elsewhere"}});
  answer = ok("backoffice_request", {{"method", "delete"}, {"path", "/v2/loyalty/holds/h-1"}});
  EXPECT_EQ(answer["status"], 307);
  EXPECT_NE(seen().back()["path"], "/elsewhere");
}

// The back end's close push run: each answer of the back office as the queue records it, the body
// in the wire form, and a close without its money stamp never sent.
TEST_F(Paired, TheClosePushRecordsEachAnswerAsTheProtocolSays) {
  pair_ok();
  const Json payments = Json::array({{{"method", "card"}, {"platform", nullptr}, {"amountMinor", 1250}, {"tipMinor", 50}},
                                     {{"method", "cash"}, {"platform", "wolt"}, {"amountMinor", -20}, {"tipMinor", 0}}});
  const auto queue = [&](const std::string& date, bool stamped = true) {
    Json document = {{"businessDate", date}, {"zReportRefs", Json::array()}, {"payments", payments},
                     {"itemSales", {{{"brand", "rosa"}, {"itemId", "soup"}, {"daypart", nullptr}, {"qty", 2},
                                     {"grossMinor", 1200}, {"netMinor", 1000}}}},
                     {"appVersion", "corvanto/9.9"}};
    if (stamped) document.update({{"currency", "EUR"}, {"currencyDigits", 2}});
    ok("close_queue_put", {{"businessDate", date}, {"payload", document.dump()}});
  };
  const auto row = [&](const std::string& date) {
    return one("SELECT status || '|' || IFNULL(last_error, '') || '|' || IFNULL(warnings, '') FROM close_queue "
               "WHERE business_date = '" + date + "'");
  };
  const auto closes_sent = [&] {
    Json sent = Json::array();
    for (const Json& r : seen())
      if (r["path"] == "/v2/close") sent.push_back(Json::parse(r["body"].get<std::string>()));
    return sent;
  };

  // Without its money stamp a close waits for a manager and nothing is sent.
  queue("2026-12-01", false);
  auto report = app::backoffice::push_closes(*state_);
  EXPECT_EQ(row("2026-12-01"),
            "rejected|NO_CURRENCY_STAMP: the close for 2026-12-01 carries no currency — it predates the money stamp|");
  EXPECT_EQ(closes_sent(), Json::array());
  ASSERT_EQ(report.rejected.size(), 1u);

  struct Case {
    const char* date;
    int status;
    Json body;
    const char* recorded;
  };
  const Case cases[] = {
      {"2026-12-02", 200, {{"replaced", true}, {"businessDate", "2026-11-30"}, {"warnings", {{{"code", "X"}, {"message", "y"}}}}},
       "pushed||[\"REPLACED: the backoffice already held a close for 2026-11-30; this push replaced it\",\"X: y\"]"},
      {"2026-12-03", 409, {{"error", {{"code", "STALE_REVISION"}}}},
       "rejected|STALE_REVISION: the backoffice already holds a newer close for 2026-12-03 (revision 1 was sent) — was this "
       "terminal's database restored?|"},
      {"2026-12-04", 401, {{"error", {{"code", "UNAUTHENTICATED"}}}},
       "rejected|UNAUTHENTICATED: credential refused — pair this terminal again|"},
      {"2026-12-05", 422, {{"error", {{"code", "VALIDATION"}, {"message", "tipsMinor is negative"}}}}, "rejected|VALIDATION|"},
      {"2026-12-06", 503, {{"error", {{"code", "UNAVAILABLE"}, {"message", "later"}}}}, "pending|UNAVAILABLE|"},
  };
  for (const Case& c : cases) {
    queue(c.date);
    tell({{"set", "/v2/close"}, {"status", c.status}, {"body", c.body}, {"times", 1}});
    app::backoffice::push_closes(*state_);
    EXPECT_EQ(row(c.date), c.recorded) << c.date;
  }
  const Json sent = closes_sent();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0], (Json{{"businessDate", "2026-12-02"}, {"revision", 1}, {"currency", "EUR"}, {"currencyDigits", 2},
                           {"revenue", Json::array()}, {"discountsMinor", 0}, {"compsMinor", 0}, {"voidsMinor", 0},
                           {"tipsMinor", 0}, {"writeOffsMinor", 0}, {"unsettledMinor", 0}, {"roundingMinor", 0},
                           {"refundsMinor", 0},
                           {"payments", {{{"method", "card"}, {"amountMinor", 1250}, {"tipMinor", 50}},
                                         {{"method", "cash"}, {"platform", "wolt"}, {"amountMinor", 0}}}},
                           {"itemSales", {{{"brand", "rosa"}, {"itemId", "soup"}, {"qty", 2}, {"grossMinor", 1200}, {"netMinor", 1000}}}},
                           {"terminalVersion", "corvanto/9.9"}}));
  // The one the back office could not take goes again at the next run, and only it.
  report = app::backoffice::push_closes(*state_);
  EXPECT_EQ(row("2026-12-06"), "pushed||[]");
  ASSERT_EQ(report.pushed.size(), 1u);
  EXPECT_EQ(report.pushed[0].first, "2026-12-06");
  EXPECT_EQ(closes_sent().size(), 6u);
}

// The back end's customers feed keeps its place item by item: a guest the back office erased is
// passed (and said once), one it could not take yet stops the feed before it, and the next run
// starts there; the changes are asked only once the pushes are through.
TEST_F(Paired, TheCustomersFeedKeepsItsPlaceItemByItem) {
  guests_from_the_backoffice(3);
  if (HasFatalFailure()) return;
  std::vector<std::pair<std::string, std::string>> events;  // id, place
  engine().with_conn([&](SQLite::Database& conn) {
    SQLite::Statement q(conn, "SELECT event_id, epoch || ':' || seq FROM order_events WHERE type = 'customer.created' ORDER BY seq");
    while (q.executeStep()) events.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
  });
  ASSERT_EQ(events.size(), 3u);
  tell({{"set", "/v2/customers/events/" + events[1].first}, {"status", 409},
        {"body", {{"error", {{"code", "CUSTOMER_ERASED"}, {"message", "gone"}}}}}});
  tell({{"set", "/v2/customers/events/" + events[2].first}, {"status", 503}, {"body", {{"error", {{"code", "UNAVAILABLE"}}}}},
        {"times", 1}});
  const auto place = [&] {
    auto file = state_->stores().open(app::kPageStoreFile);
    auto held = (*file)->get("sync_customers_pushed");
    return held && *held ? (**held).get<std::string>() : std::string("none");
  };
  const auto pulls = [&] {
    return std::ranges::count_if(paths_seen(), [](const std::string& p) { return p.starts_with("GET /v2/customers/changes"); });
  };
  auto run = app::backoffice::run_feed(*state_, "customers");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->to_json().dump(), R"({"feed":"customers","sent":1,"refused":1,"received":0,"waiting":"UNAVAILABLE"})");
  EXPECT_EQ(place(), events[1].second);
  EXPECT_EQ(pulls(), 0);
  const Json pushed = tell({{"pushed", true}})["pushed"]["venue-1"]["customers/events"];
  ASSERT_TRUE(pushed.contains(events[0].first));
  EXPECT_EQ(pushed[events[0].first]["fields"]["displayName"], "Guest 1");
  EXPECT_EQ(pushed[events[0].first]["type"], "customer.created");

  run = app::backoffice::run_feed(*state_, "customers");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->to_json().dump(), R"({"feed":"customers","sent":1,"refused":0,"received":0})");
  EXPECT_EQ(place(), events[2].second);
  EXPECT_EQ(pulls(), 1);
  EXPECT_EQ(paths_seen().back(), "GET /v2/customers/changes?cursor=0");
  // Handed back to the venue, the feed does not run.
  ok("set_venue_config_as", {{"actorStaffId", "boss"}, {"entries", Json::array({Json::array({"customers.source", "local"})})}});
  EXPECT_FALSE(app::backoffice::run_feed(*state_, "customers"));
}

// A full page of the outbox (100 items) is followed by the next from the 100th item's place.
TEST_F(Paired, AFullPageOfTheOutboxIsFollowedByTheNext) {
  guests_from_the_backoffice(101);
  if (HasFatalFailure()) return;
  const auto run = app::backoffice::run_feed(*state_, "customers");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->sent, 101);
  EXPECT_EQ(tell({{"pushed", true}})["pushed"]["venue-1"]["customers/events"].size(), 101u);
  auto file = state_->stores().open(app::kPageStoreFile);
  EXPECT_EQ((**(*file)->get("sync_customers_pushed")).get<std::string>(),
            one("SELECT epoch || ':' || seq FROM order_events WHERE type = 'customer.created' ORDER BY seq DESC LIMIT 1"));
}

// Hours worked: the history before the 62-day window goes once, a window day goes again only when
// its rows changed, and a day whose only shift was voided goes up as an empty list and is forgotten.
TEST_F(Paired, HoursWorkedGoUpOnceAndAgainOnlyWhenADayChanged) {
  tell({{"staff", {{"staff", Json::array()}, {"roles", {{{"role", "boss"}, {"label", "Boss"}, {"bundle", "full"}}}}}}});
  config_with([](Json& c) { c["capabilities"]["labour"] = {{"version", 1}}; });
  pair_ok();
  ASSERT_EQ(resync()["ok"], true);
  ok("set_venue_config_as", {{"actorStaffId", "boss"}, {"entries", Json::array({Json::array({"timeclock.enabled", "true"})})}});
  const std::string today = *engine().settings().current_business_date();
  const auto day = [&](int back) {
    const auto ymd = std::chrono::year_month_day(std::chrono::sys_days(std::chrono::year_month_day(
                         std::chrono::year(std::stoi(today.substr(0, 4))), std::chrono::month(std::stoi(today.substr(5, 2))),
                         std::chrono::day(std::stoi(today.substr(8, 2))))) - std::chrono::days(back));
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
  };
  int commands = 0;
  const auto submit = [&](const char* type, const Json& payload) {
    const Json command{{"commandId", "hours-" + std::to_string(++commands)}, {"type", type}, {"deviceId", "master"},
                       {"staffId", "boss"}, {"issuedAt", "2026-03-14T12:00:00Z"}, {"payload", payload}};
    const app::Answer a = ask("submit_command", {{"command", command}});
    EXPECT_TRUE(a.ok) << a.value.text();
    return a.value.json();
  };
  const auto shift = [&](int back) {
    return submit("timeclock.add_shift", {{"staffId", "wes"}, {"in", day(back) + "T10:00"},
                                          {"out", day(back) + "T12:30"}, {"reason", "forgot to clock in"}});
  };
  shift(100);
  const Json added = shift(2);
  const auto days_put = [&] {
    std::vector<std::string> put;
    for (const std::string& p : paths_seen())
      if (p.starts_with("PUT /v2/labour/days/")) put.push_back(p.substr(20));
    return put;
  };
  const auto mark = [&](const char* key) {
    auto file = state_->stores().open(app::kPageStoreFile);
    auto held = (*file)->get(key);
    return held && *held ? **held : Json();
  };
  ASSERT_TRUE(app::backoffice::run_feed(*state_, "labour"));
  EXPECT_EQ(days_put(), (std::vector<std::string>{day(100), day(2)}));
  const Json sent = tell({{"pushed", true}})["pushed"]["venue-1"]["labour/days"];
  ASSERT_EQ(sent[day(2)]["rows"].size(), 1u);
  EXPECT_EQ(sent[day(2)]["rows"][0]["staffId"], "wes");
  EXPECT_EQ(sent[day(2)]["rows"][0]["minutes"], 150);
  EXPECT_EQ(sent[day(2)]["rows"][0]["shifts"][0]["reasons"][0]["reason"], "forgot to clock in");
  EXPECT_EQ(mark("sync_labour_history"), "done");
  EXPECT_TRUE(mark("sync_labour_sent").contains(day(2)));

  // Nothing changed: nothing goes.
  ASSERT_TRUE(app::backoffice::run_feed(*state_, "labour"));
  EXPECT_EQ(days_put().size(), 2u);
  // The window day's only shift voided: the day goes up empty and is forgotten.
  std::string shift_id;
  for (const Json& e : added["events"])
    if (e["type"] == "timeclock.shift_added") shift_id = e["payload"]["shiftId"].get<std::string>();
  ASSERT_FALSE(shift_id.empty()) << added.dump();
  submit("timeclock.void_shift", {{"shiftId", shift_id}, {"reason", "entered twice"}});
  ASSERT_TRUE(app::backoffice::run_feed(*state_, "labour"));
  EXPECT_EQ(days_put(), (std::vector<std::string>{day(100), day(2), day(2)}));
  EXPECT_EQ(tell({{"pushed", true}})["pushed"]["venue-1"]["labour/days"][day(2)]["rows"], Json::array());
  EXPECT_FALSE(mark("sync_labour_sent").contains(day(2)));
}

TEST_F(Paired, ForgettingThePairingProvesAndNamesTheVenue) {
  // The served role map keeps the boss's role, so the boss's PIN still proves backoffice.write.
  tell({{"staff", {{"staff", Json::array()},
                   {"roles", {{{"role", "boss"}, {"label", "Boss"}, {"bundle", "full"}},
                              {{"role", "waiter"}, {"label", "Waiter"}, {"bundle", "waiter"}}}}}}});
  pair_ok();
  ASSERT_EQ(resync()["ok"], true);
  const auto forget = [&](const char* typed, const char* pin) {
    return ask("backoffice_forget", {{"staffId", "boss"}, {"pinProof", pin_proof(pin)}, {"confirmVenueName", typed}});
  };
  EXPECT_EQ(message(forget("Cafe Rosa", "1111")), "the venue name does not match");
  EXPECT_EQ(message(forget("café rosa", "0000")),
            "disconnecting the backoffice needs someone who may backoffice.write, and their PIN");
  EXPECT_EQ(ok("backoffice_status")["paired"], true);
  ASSERT_TRUE(forget("CAFÉ ROSA", "1111").ok);
  EXPECT_EQ(ok("backoffice_status")["paired"], false);
  EXPECT_EQ(stored_credential(), "");
  EXPECT_EQ(message(ask("set_served_roles", {{"roles", Json::array()}})),
            "the role map is the backoffice pull's to write, and this venue is not connected to one");
  // Unpaired, a pull asks nobody and writes nothing.
  const auto asked = seen().size();
  EXPECT_EQ(resync()["standalone"], true);
  EXPECT_EQ(seen().size(), asked);
}

// The venue's own menus from before pairing, sent for review: kept at pairing, sent only where the
// back office takes imports and only by someone who may act for the venue there, under the id the
// body's digest names, and every answer read as the import's outcome.
TEST_F(Paired, TheOwnCatalogGoesForReviewAndEachAnswerIsReadAsItsOutcome) {
  // The served role map keeps the boss's role, and with it backoffice.write.
  tell({{"staff", {{"staff", Json::array()},
                   {"roles", {{{"role", "boss"}, {"label", "Boss"}, {"bundle", "full"}},
                              {{"role", "waiter"}, {"label", "Waiter"}, {"bundle", "waiter"}}}}}}});
  config_with([](Json& c) { c["capabilities"]["catalogImport"] = {{"version", 1}}; });
  sign_in("boss", "1111");
  engine().with_conn([](SQLite::Database& conn) {
    conn.exec(R"(INSERT OR REPLACE INTO venue_config (key, value) VALUES ('brands', '[{"slug":"house","name":"House"}]'))");
  });
  const Json menu = {{"version", "local-1"},
                     {"brands", {{{"brand", "house"}, {"sections", {{{"id", "s"}, {"items", {{{"id", "tea"}, {"priceMinor", 300}}}}}}}}}}};
  ok("set_catalog_cache", {{"brand", "house"}, {"etag", "local-1"}, {"payload", menu.dump()}});
  pair_ok();
  ASSERT_EQ(resync()["ok"], true);
  // While paired the cache holds the served menus; a re-pairing keeps the copy from before.
  ASSERT_TRUE(pair(base_, "CODE-2").ok);
  EXPECT_EQ(Json::parse(one("SELECT value FROM venue_config WHERE key = 'catalog.local.preserved'"))["catalog"]["brands"],
            menu["brands"]);
  ASSERT_EQ(resync()["ok"], true);

  sign_in("wes", "2222");
  EXPECT_EQ(message(ask("backoffice_catalog_import")),
            "sending the catalog to the backoffice needs someone who may backoffice.write");
  sign_in("boss", "1111");
  const Json sent = ok("backoffice_catalog_import");
  EXPECT_EQ(sent["outcome"], "ok");
  EXPECT_EQ(sent["state"], "received");
  EXPECT_EQ(sent["itemCount"], 1);
  const std::string id = sent["id"];
  const Json put = seen().back();
  EXPECT_EQ(put["method"], "PUT");
  EXPECT_EQ(put["path"], "/v2/catalog/imports/" + id);
  EXPECT_EQ(id, "cat-" + corvanto::util::sha256_hex(put["body"].get<std::string>()).substr(0, 40));
  EXPECT_EQ(Json::parse(put["body"].get<std::string>())["currency"], "EUR");

  struct Case {
    int status;
    Json body;
    std::string outcome;
    std::string said;  // the reason, or the state read
  };
  const Case cases[] = {
      {503, {{"error", {{"code", "UNAVAILABLE"}, {"message", " later "}}}}, "retryable", "UNAVAILABLE: later"},
      {429, nullptr, "retryable", "HTTP_429"},
      {408, {{"error", {{"code", "TIMEOUT"}}}}, "retryable", "TIMEOUT"},
      // Unlike the feeds' pushes, a refused credential is not worth sending again.
      {401, {{"error", {{"code", "UNAUTHENTICATED"}, {"message", ""}}}}, "refused", "UNAUTHENTICATED"},
      {422, "not json", "refused", "HTTP_422"},
      {200, {{"state", ""}}, "refused", "SCHEMA_MISMATCH: the backoffice answered with no state"},
      {200, {{"state", "archived"}, {"version", "7"}}, "ok", "under_review"},
      {200, {{"state", "published"}, {"version", 8}}, "ok", "published"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"backoffice_catalog_import", "backoffice_catalog_import_state"}) {
      SCOPED_TRACE(std::string(command) + " " + std::to_string(c.status) + " " + c.body.dump());
      serve("/v2/catalog/imports/" + id, c.status, c.body);
      const Json answer = ok(command, command == std::string("backoffice_catalog_import_state") ? Json{{"id", id}} : Json::object());
      EXPECT_EQ(answer["outcome"], c.outcome);
      EXPECT_EQ(answer.value(c.outcome == "ok" ? "state" : "reason", ""), c.said);
      // Only a text version is kept.
      EXPECT_EQ(answer.contains("version"), c.body.is_object() && c.body.contains("version") && c.body["version"].is_string());
      EXPECT_EQ(answer["id"], id);
    }
  }
  EXPECT_EQ(seen().back()["method"], "GET");

  // Where the back office takes no imports, nothing is asked.
  config_with([](Json&) {});
  ASSERT_EQ(resync()["ok"], true);
  const auto asked = seen().size();
  EXPECT_EQ(message(ask("backoffice_catalog_import")), "the backoffice takes no catalog from this terminal");
  EXPECT_EQ(seen().size(), asked);
}

// Paired with a back office that takes loyalty and gives links; loyalty handed over to it; Ann, a
// member with no units here, on an open order of 500 where a reward of 40 units takes 100 off.
class SharedLoyalty : public Paired {
 protected:
  SharedLoyalty() {
    // The served role map keeps the boss's role, and with it loyalty.redeem.
    tell({{"staff", {{"staff", Json::array()},
                     {"roles", {{{"role", "boss"}, {"label", "Boss"}, {"bundle", "full"}},
                                {{"role", "waiter"}, {"label", "Waiter"}, {"bundle", "waiter"}}}}}}});
    config_with([](Json& c) {
      c["capabilities"]["loyalty"] = {{"version", 1}};
      c["capabilities"]["loyaltyLink"] = {{"version", 1}};
    });
    pair_ok();
    EXPECT_EQ(resync()["ok"], true);
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"customers.enabled", "true"},
             {"loyalty.enabled", "true"},
             {"customers.source", "backoffice"},
             {"loyalty.source", "backoffice"},
             {"loyalty.programs", R"({"programs": [{"id": "p", "name": "Points", "unit": "points", "rewards": [)"
                                  R"({"id": "r", "name": "Treat", "cost": 40, "kind": "amount", "value": 100}]}]})"}})
      exec("INSERT OR REPLACE INTO venue_config (key, value) VALUES ('" + key + "', '" + value + "')");
    exec("INSERT INTO orders (id, business_date, order_type, channel, brand, status, source, opened_by_staff_id, "
         "opened_at, created_at, updated_at, customer_id) VALUES ('o-1', '2026-03-14', 'dine_in', 'dine_in', 'main', "
         "'open', 'pos', 'boss', 't', 't', 't', 'ann')");
    exec("INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, qty, unit_price_minor, "
         "line_total_minor, status, created_at, updated_at) VALUES ('l-1', 'o-1', 'c1', 'main', 'Soup', 1, 500, 500, "
         "'pending', 't', 't')");
    exec("INSERT INTO loyalty_members (customer_id, program_id, consent_method, consent_staff_id, enrolled_at, "
         "enrolled_business_date) VALUES ('ann', 'p', 'paper form', 'boss', 't', '2026-03-01')");
  }
  void exec(const std::string& sql) {
    engine().with_conn([&](SQLite::Database& conn) { conn.exec(sql); });
  }
  Json hold() { return ok("loyalty_hold", {{"orderId", "o-1"}, {"programId", "p"}, {"rewardId", "r"}}); }
  app::Answer redeem(const Json& hold_id) {
    Json payload = {{"orderId", "o-1"}, {"programId", "p"}, {"rewardId", "r"}};
    if (!hold_id.is_null()) payload["holdId"] = hold_id;
    const Json command{{"commandId", "redeem-" + std::to_string(++commands_)}, {"type", "loyalty.apply_reward"},
                       {"deviceId", "master"}, {"staffId", "boss"}, {"issuedAt", "2026-03-14T12:00:00Z"},
                       {"payload", payload}};
    return ask("submit_command", {{"command", command}});
  }
  std::string refusal(const app::Answer& a) {
    const Json v = a.value;
    return v.contains("rejection") ? v["rejection"]["code"].get<std::string>() + " " + v["rejection"]["message"].get<std::string>()
                                   : v.dump();
  }
  int commands_ = 0;
};

TEST_F(SharedLoyalty, AHoldTheBackofficePlacedPaysForTheRewardOnce) {
  const Json held = hold();
  ASSERT_EQ(held["outcome"], "held") << held.dump();
  const Json at_fake = tell({{"holds", true}})["holds"][held["holdId"].get<std::string>()];
  EXPECT_EQ(at_fake["units"], 40);
  EXPECT_EQ(at_fake["customerId"], "ann");
  EXPECT_EQ(at_fake["expiresAt"], held["expiresAt"]);
  // Ann has nothing here; the back office holds her units.
  const app::Answer redeemed = redeem(held["holdId"]);
  ASSERT_TRUE(redeemed.ok) << redeemed.value.text();
  EXPECT_EQ(one("SELECT id || ' ' || cost || ' ' || backoffice_hold FROM loyalty_holds"),
            held["holdId"].get<std::string>() + " 40 1");
  EXPECT_EQ(one("SELECT json_extract(payload, '$.backofficeHold') FROM order_events WHERE type = 'loyalty.reserved'"), "1");
  exec("DELETE FROM discounts");  // the reward comes off, the hold id stays spent
  EXPECT_EQ(refusal(redeem(held["holdId"])), "INVARIANT This hold was used already.");
  EXPECT_EQ(refusal(redeem("made-up")), "FORBIDDEN this hold was not placed by this terminal");
  EXPECT_EQ(one("SELECT COUNT(*) FROM loyalty_holds"), "1");
}

// The worker's account of settled holds: a back-office hold handed back before anything went up is
// released there once and never sent as an entry; a redemption undone and redone goes up as "h"
// (redeemed), "h:1" (released) and "h:2" (redeemed), each once.
TEST_F(SharedLoyalty, SettledHoldsGoUpOnceEachTimeTheirStateChanges) {
  const auto entries_and_releases = [&] {
    std::vector<std::string> sent;
    for (const std::string& p : paths_seen())
      if (p.starts_with("PUT /v2/loyalty/entries/") || p.starts_with("DELETE /v2/loyalty/holds/")) sent.push_back(p);
    return sent;
  };
  const auto run = [&] {
    const auto ran = app::backoffice::run_feed(*state_, "loyalty");
    ASSERT_TRUE(ran);
    EXPECT_FALSE(ran->waiting || ran->error) << ran->to_json().dump();
  };
  const std::string first = hold()["holdId"].get<std::string>();
  ASSERT_TRUE(redeem(first).ok);
  run();
  EXPECT_EQ(entries_and_releases(), std::vector<std::string>{});  // still held on the open order
  exec("UPDATE discounts SET removed = 1");
  run();
  run();
  EXPECT_EQ(entries_and_releases(), std::vector<std::string>{"DELETE /v2/loyalty/holds/" + first});

  const std::string second = hold()["holdId"].get<std::string>();
  ASSERT_TRUE(redeem(second).ok) << "a second reward on the order";
  const std::string discount = one("SELECT discount_id FROM loyalty_holds WHERE id = '" + second + "'");
  exec("UPDATE orders SET status = 'closed' WHERE id = 'o-1'");
  run();
  exec("UPDATE discounts SET removed = 1 WHERE id = '" + discount + "'");
  run();
  exec("UPDATE discounts SET removed = 0 WHERE id = '" + discount + "'");
  run();
  run();
  EXPECT_EQ(entries_and_releases(), (std::vector<std::string>{"DELETE /v2/loyalty/holds/" + first,
                                                              "PUT /v2/loyalty/entries/" + second,
                                                              "PUT /v2/loyalty/entries/" + second + "%3A1",
                                                              "PUT /v2/loyalty/entries/" + second + "%3A2"}));
  const Json entries = tell({{"pushed", true}})["pushed"]["venue-1"]["loyalty/entries"];
  EXPECT_EQ(entries[second]["kind"], "redeemed");
  EXPECT_EQ(entries[second]["units"], -40);
  EXPECT_EQ(entries[second + "%3A1"]["kind"], "released");
  EXPECT_EQ(entries[second + "%3A1"]["units"], 40);
  EXPECT_EQ(entries[second + "%3A2"]["orderRef"], "o-1");
}

TEST_F(SharedLoyalty, WithoutAHoldTheTillGoesOnAlone) {
  const auto posts = [&] {
    int n = 0;
    for (const Json& r : seen()) n += r["path"] == "/v2/loyalty/holds";
    return n;
  };
  tell({{"holdPlan", {{"answer", "refused"}, {"available", 30}}}});
  EXPECT_EQ(hold(), Json({{"outcome", "refused"}, {"available", 30}}));
  tell({{"holdPlan", {{"answer", "refused"}}}});
  EXPECT_EQ(hold(), Json({{"outcome", "refused"}, {"available", nullptr}}));
  serve("/v2/loyalty/holds", 503, {{"error", {{"code", "UNAVAILABLE"}, {"message", "down"}}}}, {});
  EXPECT_EQ(hold(), Json({{"outcome", "offline"}, {"reason", "UNAVAILABLE: down"}}));
  tell({{"unset", "/v2/loyalty/holds"}});
  // An answer later than the till waits is no answer: the redemption goes on under this venue's
  // own balance, which Ann does not have.
  tell({{"holdPlan", {{"answer", "held"}, {"delay", 4}}}});
  EXPECT_EQ(hold()["outcome"], "offline");
  EXPECT_EQ(refusal(redeem(nullptr)), "INVARIANT Treat costs 40 and the member has 0 to spend.");
  // Kept here, loyalty asks nobody.
  const int asked = posts();
  exec("UPDATE venue_config SET value = 'local' WHERE key = 'loyalty.source'");
  EXPECT_EQ(hold()["outcome"], "offline");
  EXPECT_EQ(posts(), asked);
  // Only someone who may redeem asks.
  sign_in("wes", "2222");
  EXPECT_EQ(message(ask("loyalty_hold", {{"orderId", "o-1"}, {"programId", "p"}, {"rewardId", "r"}})),
            "redeeming a reward needs someone who may loyalty.redeem");
}

// The back office's programmes are installed only in the money the venue is served in (its
// currency may move in the same pull), and only while both loyalty and customers are shared.
TEST_F(SharedLoyalty, ServedProgrammesAreInstalledInTheVenuesMoneyOnly) {
  const auto programme = [](const char* id, const char* currency) {
    Json p = {{"id", id}, {"name", id}, {"unit", "points"}, {"rewards", Json::array()}};
    if (currency) p["currency"] = currency;
    return p;
  };
  const std::string before = one("SELECT value FROM venue_config WHERE key = 'loyalty.programs'");
  struct Case {
    const char* venue_currency;
    const char* kept_here;  // the one of loyalty.source / customers.source left with this venue, or none
    std::vector<std::string> installed;  // programme ids, or empty for "what was there stands"
  };
  const Case cases[] = {
      {"EUR", nullptr, {"eur", "plain"}},
      {"GEL", nullptr, {"gel", "plain"}},
      {"EUR", "loyalty.source", {}},
      {"EUR", "customers.source", {}},
  };
  for (const Case& c : cases) {
    exec("UPDATE venue_config SET value = '" + before + "' WHERE key = 'loyalty.programs'");
    exec("UPDATE venue_config SET value = 'backoffice' WHERE key IN ('loyalty.source', 'customers.source')");
    if (c.kept_here) exec(std::string("UPDATE venue_config SET value = 'local' WHERE key = '") + c.kept_here + "'");
    config_with([&](Json& served) {
      served["currency"] = c.venue_currency;
      served["capabilities"]["loyalty"] = {
          {"version", 1},
          {"programs", Json::array({programme("eur", "EUR"), programme("usd", "USD"), programme("gel", "GEL"),
                                    programme("plain", nullptr)})}};
    });
    const Json summary = resync();
    ASSERT_EQ(summary["ok"], true) << summary.dump();
    EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'venue.currency'"), c.venue_currency);
    const Json stored = Json::parse(one("SELECT value FROM venue_config WHERE key = 'loyalty.programs'"));
    if (c.installed.empty()) {
      EXPECT_EQ(stored, Json::parse(before)) << c.kept_here;
      continue;
    }
    std::vector<std::string> ids;
    for (const Json& p : stored["programs"]) ids.push_back(p["id"].get<std::string>());
    EXPECT_EQ(ids, c.installed) << c.venue_currency;
  }
}

TEST_F(SharedLoyalty, AMembersLinkIsAskedOfTheBackoffice) {
  tell({{"links", {{"ann", "https://points.test/m/ann"}}}});
  EXPECT_EQ(ok("loyalty_link", {{"customerId", "ann"}}), Json({{"outcome", "link"}, {"url", "https://points.test/m/ann"}}));
  EXPECT_EQ(seen().back()["path"], "/v2/loyalty/links/ann");
  EXPECT_EQ(ok("loyalty_link", {{"customerId", "bea/../x"}}), Json({{"outcome", "none"}}));
  EXPECT_EQ(seen().back()["path"], "/v2/loyalty/links/bea%2F..%2Fx");
  tell({{"links", {{"ann", "javascript:alert(1)"}}}});
  EXPECT_EQ(ok("loyalty_link", {{"customerId", "ann"}})["outcome"], "unknown");
  exec("UPDATE venue_config SET value = 'local' WHERE key = 'loyalty.source'");
  const auto asked = seen().size();
  EXPECT_EQ(ok("loyalty_link", {{"customerId", "ann"}})["outcome"], "unknown");
  EXPECT_EQ(seen().size(), asked);
}

}  // namespace backoffice_link_test
