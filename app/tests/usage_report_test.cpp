// The usage facts the page asks for, and the daily report to a stand-in account service on
// loopback that answers what each test tells it to.
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "engine/staff/staff.hpp"
#include "usage_report.hpp"
#include "util/log.hpp"

namespace usage_report_test {

namespace app = corvanto::app;
namespace usage = corvanto::app::usage;
namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using app::Json;

// Answers each request with the next status it was given (200 once they run out), one request
// a connection, at most `limit` connections in all.
class AccountService {
 public:
  // One received POST as the tests inspect it: the request path, the content type header and the
  // raw body, all copied out of the HTTP message.
  struct Request {
    std::string target, content_type, body;
  };
  // Port 0 lets the system pick a free port, which url() reads back from the acceptor. The thread
  // starts in the constructor body, after every member exists, because its loop uses the acceptor,
  // the flag and the queues straight away.
  explicit AccountService(std::deque<unsigned> statuses, int limit = 16)
      : statuses_(std::move(statuses)), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this, limit] {
      for (int served = 0; served < limit && !stopping_; ++served) {
        tcp::socket socket(io_);
        boost::system::error_code ec;
        acceptor_.accept(socket, ec);
        // A failed accept and the destructor's wake-up connection both end the thread here, so the
        // wake-up is never recorded as a request.
        if (ec || stopping_) return;
        serve(socket);
      }
    });
  }
  // The thread may be blocked in accept(), so setting the flag is not enough: a throwaway
  // connection wakes it to see the flag. The flag has to be set first, or the wake-up would be
  // served as a request. Errors from connect are ignored, as the thread may already have ended at
  // its limit.
  ~AccountService() {
    stopping_ = true;
    boost::system::error_code ec;
    tcp::socket wake(io_);
    wake.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  std::string url() const { return fmt::format("http://127.0.0.1:{}/", acceptor_.local_endpoint().port()); }
  // Returns a copy taken under the lock, so a test can go on reading its list while later requests
  // are being added.
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  void answer_next(unsigned status) {
    std::lock_guard lock(mutex_);
    statuses_.push_back(status);
  }

 private:
  void serve(tcp::socket& socket) {
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    boost::system::error_code ec;
    http::read(socket, buffer, request, ec);
    if (ec) return;
    unsigned status = 200;
    {
      // The request is recorded before the response is written. Once a client has its answer,
      // requests() is therefore certain to include that request, and the tests need no waiting.
      std::lock_guard lock(mutex_);
      requests_.push_back({std::string(request.target()), std::string(request[http::field::content_type]),
                           request.body()});
      if (!statuses_.empty()) {
        status = statuses_.front();
        statuses_.pop_front();
      }
    }
    // The 11 is Beast's way of writing HTTP/1.1. Each connection serves a single request, so
    // keep-alive is turned off, and prepare_payload() declares the empty body's length.
    http::response<http::string_body> response{static_cast<http::status>(status), 11};
    response.keep_alive(false);
    response.prepare_payload();
    http::write(socket, response, ec);
  }

  std::mutex mutex_;
  std::deque<unsigned> statuses_;
  std::vector<Request> requests_;
  std::atomic<bool> stopping_{false};
  asio::io_context io_;
  // Has to stay below io_, which it is constructed from.
  tcp::acceptor acceptor_;
  std::thread thread_;
};

// The text must be valid RFC 3339, as the parse result is dereferenced without a check.
corvanto::util::Instant at(const char* text) { return *corvanto::util::parse_rfc3339(text); }

// Sets up a device in a scratch folder with one staff member and a few venue settings. Each test
// then drives it through run(), which takes the clock as an argument, and looks at both ends: what
// the account service received and what stored() finds in the page store.
class UsageReport : public ::testing::Test {
 protected:
  UsageReport() {
    auto state = app::set_up_device(shell_, dir_.path(), true);
    // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed setup is thrown
    // instead.
    if (!state) throw std::runtime_error(state.error());
    state_ = std::move(*state);
    // The values are untidy on purpose of the checks below: a lower-case country, a currency
    // stored as a quoted JSON string and a time zone with spaces around it. The first test expects
    // them as FR, EUR and Europe/Paris.
    sql("INSERT INTO venue_config (key, value) VALUES ('venue.country', 'fr'), ('venue.currency', '\"eur\"'), "
        "('venue.timezone', ' Europe/Paris '), ('floor.enabled', 'true'), ('timeclock.enabled', 'true')");
    app::master_engine(*state_)->with_conn(
        [](SQLite::Database& conn) { ASSERT_TRUE(corvanto::staff::create(conn, "Ana", "owner", std::nullopt, "ana")); });
  }
  void sql(const std::string& statement) {
    app::master_engine(*state_)->with_conn([&](SQLite::Database& conn) { conn.exec(statement); });
  }
  // Returns the outcome word, such as "sent", "failed", "off" or "unavailable". Each call reads
  // page_ afresh, so a test can change the page's facts between runs.
  std::string run(AccountService& service, const char* now) {
    return usage::send_usage_report(*state_, page_, usage::post_to(service.url()), at(now));
  }
  // A failed read and a key that is not there both come back as JSON null, which differs from the
  // empty array left once a queue has been delivered.
  Json stored(const char* key) {
    auto store = state_->stores().open(app::kPageStoreFile);
    auto value = (*store)->get(key);
    return value && *value ? **value : Json();
  }

  // Members are destroyed in reverse order, so the state goes before the shell and the folder it
  // was set up with.
  app_test::ScratchDir dir_;
  app_test::RecordingShell shell_;
  std::unique_ptr<app::AppState> state_;
  usage::PageFacts page_{"corvanto", "en", " fr-FR "};
};

TEST_F(UsageReport, OneReportCarriesTheVenuesRoughShapeAndNothingElse) {
  AccountService service({200});
  EXPECT_EQ(run(service, "2026-12-19T10:00:00.000Z"), "sent");
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The service's URL already ends in a slash, so this also checks that joining the path does not
  // double it.
  EXPECT_EQ(requests[0].target, "/v1/telemetry");
  EXPECT_EQ(requests[0].content_type, "application/json");
  const Json report = Json::parse(requests[0].body);
  EXPECT_EQ(report["country"], "FR");
  EXPECT_EQ(report["currency"], "EUR");
  EXPECT_EQ(report["timezone"], "Europe/Paris");
  // The page gave " fr-FR " with spaces; only the language part is reported, without the region.
  EXPECT_EQ(report["osLanguage"], "fr");
  EXPECT_EQ(report["staffSize"], "1");
  EXPECT_EQ(report["catalogSize"], "0");
  EXPECT_EQ(report["activity"], "unused");
  // The fixture switches on the floor and the time clock only. Stations appear because no stored
  // key turns them off.
  EXPECT_EQ(report["plugins"], Json::parse(R"(["floor","stations","timeclock"])"));
  EXPECT_EQ(report["devices"], 1);
  EXPECT_EQ(report["printer"], "none");
  EXPECT_EQ(report["fiscal"], "none");
  EXPECT_EQ(report["sentAt"], "2026-12-19T10:00:00.000Z");
  EXPECT_EQ(report["installId"], app::telemetry::install_identity(dir_.path())->install_id);
  // A delivered report leaves an empty array behind, not a missing key.
  EXPECT_EQ(stored(usage::kQueueKey), Json::array());
  EXPECT_EQ(stored(usage::kLastKey)["outcome"], "sent");
}

// A module is reported on as the engine reads its switch: the floor plan is on while tables are
// stored and no switch says otherwise, and the stations follow the older key while theirs is unset.
TEST_F(UsageReport, AModuleIsReportedAsTheEngineReadsItsSwitch) {
  // The settings are rows spliced into an INSERT after VALUES, and plugins is the expected list as
  // JSON text.
  struct Case {
    const char* settings;
    const char* plugins;
  };
  // An explicit switch wins over what is inferred: the third case stores a table but floor.enabled
  // is false, so the floor is left out, and the fifth has kds.enabled false but stations.enabled
  // true, so the stations are in. The time clock is in every list because the fixture's switch for
  // it is never deleted.
  const Case cases[] = {
      {"('tables', '[{\"id\": \"t1\", \"name\": \"1\"}]')", R"(["floor","stations","timeclock"])"},
      {"('tables', '[]')", R"(["stations","timeclock"])"},
      {"('tables', '[{\"id\": \"t1\"}]'), ('floor.enabled', 'false')", R"(["stations","timeclock"])"},
      {"('kds.enabled', 'false')", R"(["timeclock"])"},
      {"('kds.enabled', 'false'), ('stations.enabled', 'true')", R"(["stations","timeclock"])"},
  };
  AccountService service({200, 200, 200, 200, 200});
  // Every case gets a day of its own, clear of the "unavailable" answer that
  // NothingThePageWritesGoesOut shows for a second ask made straight after a sent report.
  const char* days[] = {"2026-12-15", "2026-12-16", "2026-12-17", "2026-12-18", "2026-12-19"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // This removes the fixture's own floor.enabled as well as the previous case's rows. Left in
    // place, that 'true' would hide whether stored tables alone turn the floor on.
    sql("DELETE FROM venue_config WHERE key IN ('floor.enabled', 'tables', 'kds.enabled', 'stations.enabled')");
    sql(std::string("INSERT INTO venue_config (key, value) VALUES ") + cases[i].settings);
    ASSERT_EQ(run(service, (std::string(days[i]) + "T10:00:00.000Z").c_str()), "sent") << cases[i].settings;
    const auto requests = service.requests();
    // Exactly one more request per case means nothing was queued or repeated, so the last request
    // belongs to this case.
    ASSERT_EQ(requests.size(), i + 1);
    EXPECT_EQ(Json::parse(requests.back().body)["plugins"], Json::parse(cases[i].plugins)) << cases[i].settings;
  }
}

TEST_F(UsageReport, AnUndeliveredReportWaitsOneADayAndGoesFirstOnceTheServiceAnswers) {
  // Four answers for four posts: the two runs on the 18th are refused, then the run on the 19th
  // posts the waiting report followed by its own.
  AccountService service({503, 503, 200, 200});
  EXPECT_EQ(run(service, "2026-12-18T00:30:00.000Z"), "failed");
  EXPECT_EQ(run(service, "2026-12-18T21:00:00.000Z"), "failed");
  const Json queue = stored(usage::kQueueKey);
  ASSERT_EQ(queue.size(), 1u) << "the later report of the day replaces the earlier";
  EXPECT_EQ(queue[0]["sentAt"], "2026-12-18T21:00:00.000Z");
  EXPECT_EQ(stored(usage::kLastKey)["outcome"], "failed");

  EXPECT_EQ(run(service, "2026-12-19T18:00:00.000Z"), "sent");
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(Json::parse(requests[2].body)["sentAt"], "2026-12-18T21:00:00.000Z") << "the oldest goes first";
  EXPECT_EQ(Json::parse(requests[3].body)["sentAt"], "2026-12-19T18:00:00.000Z");
  EXPECT_EQ(stored(usage::kQueueKey), Json::array());
}

TEST_F(UsageReport, SwitchingItOffEmptiesTheQueueAndSendsNothing) {
  // The single 503 puts a report in the queue for the switch to clear. Later posts would get the
  // default 200.
  AccountService service({503});
  EXPECT_EQ(run(service, "2026-12-18T09:00:00.000Z"), "failed");
  ASSERT_EQ(stored(usage::kQueueKey).size(), 1u);
  for (const char* off : {"false", "\"\"x", "\"false\""}) {
    sql(fmt::format("INSERT OR REPLACE INTO venue_config (key, value) VALUES ('telemetry.enabled', '{}')", off));
    // Every pass runs at the same instant, and a repeated ask can be answered "unavailable", so
    // the two values that leave the report on are only checked for not being "off".
    const std::string outcome = run(service, "2026-12-19T09:00:00.000Z");
    if (std::string(off) == "false") {
      EXPECT_EQ(outcome, "off");
      // Switching off leaves no queue at all, so the key reads as null and not as an empty array.
      EXPECT_TRUE(stored(usage::kQueueKey).is_null());
    } else {
      // Other JSON, and text that is not JSON and not "false", leave the report on.
      EXPECT_NE(outcome, "off") << off;
    }
  }
  sql("INSERT OR REPLACE INTO venue_config (key, value) VALUES ('telemetry.enabled', 'false')");
  // Counted here because the passes above that left the report on may have posted; only posts made
  // by the next run matter.
  const auto before = service.requests().size();
  EXPECT_EQ(run(service, "2026-12-20T09:00:00.000Z"), "off");
  EXPECT_EQ(service.requests().size(), before);
}

// The report is the back end's: of the page's word it takes names from fixed lists only, it sends
// again only what it queued itself, and a page asking twice posts once.
TEST_F(UsageReport, NothingThePageWritesGoesOut) {
  AccountService service({503, 200, 200});
  EXPECT_EQ(run(service, "2026-12-18T09:00:00.000Z"), "failed");
  Json queue = stored(usage::kQueueKey);
  ASSERT_EQ(queue.size(), 1u);
  // The genuine entry, kept whole so that the request sent later can be compared with it field by
  // field.
  const Json ours = queue[0];
  // Two altered copies of the genuine report: this one puts free text in a known field, the next
  // adds a field of its own. Both carry other days in sentAt, so their absence later cannot be
  // explained by one report a day replacing another.
  Json forged = ours;
  forged["sentAt"] = "2026-12-17T09:00:00.000Z";
  forged["skin"] = "Ana's PIN is 1234; guest Jane Doe";
  Json extra = ours;
  extra["sentAt"] = "2026-12-16T09:00:00.000Z";
  extra["note"] = "Ana's PIN is 1234";
  queue = Json::array({"Ana's PIN is 1234; guest Jane Doe", forged, extra, ours});
  auto store = state_->stores().open(app::kPageStoreFile);
  ASSERT_TRUE((*store)->set(usage::kQueueKey, queue));
  // Free text in all three page facts. The last one starts like a language tag, yet both languages
  // must come out as "other" and the skin as "custom".
  page_ = {"Ana's PIN is 1234", "guest Jane Doe", "x-Jane Doe"};

  EXPECT_EQ(run(service, "2026-12-19T09:00:00.000Z"), "sent");
  EXPECT_EQ(run(service, "2026-12-19T09:00:00.003Z"), "unavailable") << "a page asking again at once posts nothing";
  const auto requests = service.requests();
  // Three posts in all: the refused one on the 18th, the genuine queued report and the report of
  // the 19th. This count is what rules out the copy with the added note, which does not contain
  // the name searched for below.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(Json::parse(requests[1].body), ours) << "the one report this install queued goes again";
  const Json today = Json::parse(requests[2].body);
  EXPECT_EQ(std::vector({today["skin"], today["uiLanguage"], today["osLanguage"]}), std::vector<Json>({"custom", "other", "other"}));
  for (const auto& request : requests) EXPECT_EQ(request.body.find("Jane"), std::string::npos) << request.body;
}

// Checks both sides of each band's edge, for example 49 items giving "1-49" and 50 giving
// "50-299", or 5 staff giving "2-5" and 6 giving "6-15". A negative count is reported as "0".
TEST(UsageReportRules, BandsAndTheSevenDayQueue) {
  struct Band {
    std::int64_t count;
    const char* catalog;
    const char* staff;
  };
  for (const Band& b : {Band{-1, "0", "0"}, Band{0, "0", "0"}, Band{1, "1-49", "1"}, Band{2, "1-49", "2-5"},
                        Band{5, "1-49", "2-5"}, Band{6, "1-49", "6-15"}, Band{15, "1-49", "6-15"},
                        Band{16, "1-49", "16+"}, Band{49, "1-49", "16+"}, Band{50, "50-299", "16+"},
                        Band{299, "50-299", "16+"}, Band{300, "300-999", "16+"}, Band{999, "300-999", "16+"},
                        Band{1000, "1000+", "16+"}}) {
    EXPECT_EQ(usage::catalog_band(b.count), b.catalog) << b.count;
    EXPECT_EQ(usage::staff_band(b.count), b.staff) << b.count;
  }
  // The queue starts with two entries that are not reports. After eight daily reports seven
  // remain, the 2nd to the 8th: the two bad entries are dropped and the 1st is pushed out as the
  // oldest.
  Json queue = Json::array({"not a report", Json::object()});
  for (int day = 1; day <= 8; ++day)
    queue = usage::queue_with(queue, {{"sentAt", fmt::format("2026-12-{:02}T08:00:00.000Z", day)}});
  ASSERT_EQ(queue.size(), 7u);
  EXPECT_EQ(queue.front()["sentAt"], "2026-12-02T08:00:00.000Z");
  EXPECT_EQ(queue.back()["sentAt"], "2026-12-08T08:00:00.000Z");
}

// ---- the facts the page asks for ---------------------------------------------------------

app::Answer ask(app::AppState& state, const char* name) {
  // The last argument runs each task at once on the calling thread. A new dispatcher is built for
  // every question, so whatever carries over between two calls comes from the state or its folder.
  app::Dispatcher dispatcher(app::built_in_handlers(), state, nullptr, [](auto task) { task(); });
  return app_test::dispatch(dispatcher, name, Json::object());
}

// The state is built directly on an empty folder, without set_up_device(), so the identity has to
// work before any setup. The two commands at the end are refused in that same condition.
TEST(UsageFacts, TheIdentityNeedsNoRoleAndIsRemadeOnlyWhenItsFileIsUnusable) {
  app_test::ScratchDir dir;
  app::AppState state(dir.path());
  const auto first = ask(state, "telemetry_install");
  ASSERT_TRUE(first.ok) << first.value.text();
  // These two values hold only where the tests run on 64-bit x86 Linux.
  EXPECT_EQ(first.value.json()["os"], "linux");
  EXPECT_EQ(first.value.json()["arch"], "x86_64");
  // The hyphenated form of a UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(first.value.json()["installId"].get<std::string>().size(), 36u);
  const auto file_text = [&] {
    std::ifstream in(dir.path() / "install.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string minted = file_text();
  // An ordered_json keeps the keys in file order, so dumping it again gives the same text only if
  // the layout matches too.
  EXPECT_EQ(minted, nlohmann::ordered_json::parse(minted).dump(2));  // two-space indent, no newline at the end
  EXPECT_TRUE(minted.starts_with("{\n  \"installId\": ")) << minted;
  // The modification time catches a file rewritten with identical content, which comparing the
  // text alone would miss.
  const auto minted_at = std::filesystem::last_write_time(dir.path() / "install.json");
  EXPECT_EQ(ask(state, "telemetry_install").value, first.value);
  EXPECT_EQ(file_text(), minted);
  EXPECT_EQ(std::filesystem::last_write_time(dir.path() / "install.json"), minted_at);
  // Three ways to be unusable: broken JSON, an id that is not a UUID, and a good id with an empty
  // creation time.
  for (const char* unusable : {"{", R"({"installId":"nope","createdAt":"2026-01-01T00:00:00Z"})",
                               R"({"installId":"0b5a4f8e-3c1d-4e2a-9f00-1234567890ab","createdAt":""})"}) {
    // The temporary stream is closed at the end of this statement, so the full text is on disk
    // before the question is asked.
    std::ofstream(dir.path() / "install.json", std::ios::trunc) << unusable;
    // A new capture for each file, so that exactly one message is expected each time.
    corvanto::util::LogCapture logs;
    EXPECT_NE(ask(state, "telemetry_install").value.json()["installId"], first.value.json()["installId"]) << unusable;
    EXPECT_EQ(logs.messages("corvanto_pos_lib::telemetry"),
              std::vector<std::string>{"install.json, was unreadable \u2014 minting a new install id"});
  }
  // Any usual spelling of a UUID is kept exactly as it was stored.
  for (const char* id : {"0B5A4F8E-3C1D-4E2A-9F00-1234567890AB", "0b5a4f8e3c1d4e2a9f001234567890ab",
                         "{0b5a4f8e-3c1d-4e2a-9f00-1234567890ab}", "urn:uuid:0b5a4f8e-3c1d-4e2a-9f00-1234567890ab"}) {
    // The additional key shows that unknown content does not make the file unusable.
    std::ofstream(dir.path() / "install.json", std::ios::trunc)
        << Json{{"installId", id}, {"createdAt", "2026-01-01T00:00:00Z"}, {"extra", 1}}.dump();
    const auto kept = ask(state, "telemetry_install").value.json();
    EXPECT_EQ(kept["installId"], id);
    EXPECT_EQ(kept["createdAt"], "2026-01-01T00:00:00Z");
  }

  for (const char* command : {"telemetry_activity", "telemetry_sizes"}) {
    const auto refused = ask(state, command);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value.json()["message"], "device not set up") << command;
  }
}

TEST(UsageFacts, ActivityFollowsTheLastClosedRegisterSession) {
  app_test::ScratchDir dir;
  app_test::RecordingShell shell;
  auto state = app::set_up_device(shell, dir.path(), true);
  ASSERT_TRUE(state) << state.error();
  auto& engine = *app::master_engine(**state);
  // No register session has been closed yet, which is its own answer and not the same as "idle".
  EXPECT_EQ(ask(**state, "telemetry_activity").value, "unused");
  EXPECT_EQ(ask(**state, "telemetry_sizes").value, Json::parse(R"({"catalogItems":0,"staff":0})"));
  engine.with_conn([](SQLite::Database& conn) {
    conn.exec("INSERT INTO catalog_items (brand, catalog_item_id, section_id, payload) VALUES "
              "('b', 'i1', 's', '{}'), ('b', 'i2', 's', '{}'), ('b', 'i3', 's', '{}')");
    // Three are stored but one is inactive, so the staff count below is 2.
    conn.exec("INSERT INTO staff (id, name, role, active) VALUES ('a', 'Ann', 'server', 1), ('b', 'Bo', 'server', 1), "
              "('c', 'Cy', 'server', 0)");
  });
  EXPECT_EQ(ask(**state, "telemetry_sizes").value, Json::parse(R"({"catalogItems":3,"staff":2})"));
  const auto now = at("2026-12-19T12:00:00.000Z");
  struct Case {
    const char* closed_at;
    const char* activity;
  };
  // The limit is seven days, inclusive: with now at noon on the 19th, noon on the 12th is still
  // "active" and one second earlier is "idle". A closing time in the future counts as active. One
  // that cannot be read as a time gives "idle", not "unused", since a session does exist.
  for (const Case& c : {Case{"2026-12-13T12:00:00.000Z", "active"}, Case{"2026-12-12T12:00:00.000Z", "active"},
                        Case{"2026-12-12T11:59:59.000Z", "idle"}, Case{"2026-12-11T12:00:00Z", "idle"},
                        Case{"2027-01-01T00:00:00Z", "active"}, Case{"yesterday", "idle"}}) {
    engine.with_conn([&](SQLite::Database& conn) {
      // Leaves the case's own session as the only one, and frees the id 'r' for the insert.
      conn.exec("DELETE FROM register_sessions");
      SQLite::Statement q(conn,
                          "INSERT INTO register_sessions (id, business_date, device_id, opened_by_staff_id, "
                          "opened_at, opening_float_minor, closed_at) VALUES ('r', '2026-12-01', 'master', 's', "
                          "'2026-12-01T08:00:00Z', 0, ?1)");
      q.bind(1, c.closed_at);
      q.exec();
      // The query is called directly because it takes the current time as an argument, which the
      // command does not let a test choose.
      EXPECT_EQ(*corvanto::queries::venue_activity(conn, now), c.activity) << c.closed_at;
    });
  }
}

}  // namespace usage_report_test
