#include <gtest/gtest.h>

#include "records/json_text.hpp"
#include "support/stand_ins.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"

using namespace corvanto;
using support::Drafts;
using Kind = engine::Handled::Kind;

namespace {

// Takes the order id last, unlike EventDraft itself, so that drafts without an order can leave it
// out.
records::EventDraft draft(std::string kind, records::Json payload = records::Json::object(),
                          std::optional<std::string> order_id = std::nullopt) {
  return {std::move(kind), std::move(order_id), std::move(payload)};
}

}  // namespace

TEST(EngineState, NewDatabaseMintsTheMasterOnceWithItsRegistryRow) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  // Epoch 0 with sequence 0 means that no event is stored yet: creating the master's identity does
  // not use up a number.
  EXPECT_EQ(f.engine().copies().head(), (std::pair<std::int64_t, std::int64_t>{0, 0}));
  const std::string id = f.engine().devices().master_device_id();
  EXPECT_EQ(id.size(), 36u);
  // In the text form of a UUID, eight digits, a dash, four digits and a dash come first, so index
  // 14 is the version digit. Version 7 ids begin with a timestamp.
  EXPECT_EQ(id[14], '7');
  EXPECT_EQ(f.rows("SELECT id, name, role FROM device_registry"),
            (std::vector<std::vector<std::string>>{{id, "Master", "master"}}));

  // The second start must find the stored id and reuse it. Minting again would change the id or
  // leave a second registry row.
  f.restart_engine();
  EXPECT_EQ(f.engine().devices().master_device_id(), id);
  EXPECT_EQ(f.rows("SELECT COUNT(*) FROM device_registry")[0][0], "1");
}

TEST(EngineState, AMasterIdWithoutItsRowGetsTheRowAtTheNextStart) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  const std::string id = f.engine().devices().master_device_id();
  // The master id is kept apart from the registry, so deleting the rows does not lose it, and the
  // restart writes the row again under the same id.
  f.exec("DELETE FROM device_registry");
  f.restart_engine();
  EXPECT_EQ(f.rows("SELECT id, role FROM device_registry"),
            (std::vector<std::vector<std::string>>{{id, "master"}}));
}

TEST(EngineState, NextSequenceFollowsTheHighestStoredOfTheEpoch) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  // These rows go in behind the engine's back, so it is restarted to take its position from the
  // table. The engine is in epoch 0, where 41 is the highest number; the 99 belongs to epoch 1 and
  // must not count, or the next event would leave a gap.
  f.exec(
      "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
      "actor_staff_id, device_id, payload, created_at) VALUES "
      "(0, 41, 'e41', 'c', '2026-01-01', 'x', 1, 's', 'd', '{}', 't'),"
      "(1, 99, 'e99', 'c', '2026-01-01', 'x', 1, 's', 'd', '{}', 't')");
  f.restart_engine();
  EXPECT_EQ(f.engine().copies().head(), (std::pair<std::int64_t, std::int64_t>{0, 41}));
}

TEST(EngineState, VenueInfoDeviceRoleAndCertificate) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  // With no venue.name configured a built-in name is used. The configured one below comes back
  // with its outer spaces and its accent untouched.
  EXPECT_EQ(f.engine().devices().venue_info()->name, "Corvanto");
  f.exec("INSERT INTO venue_config (key, value) VALUES ('venue.name', ' Café Nika ')");
  EXPECT_EQ(f.engine().devices().venue_info()->name, " Café Nika ");

  f.exec(
      "INSERT INTO device_registry (id, name, role, active) VALUES ('k1', 'Kiosk', 'kiosk', 1), "
      "('t1', 'Old till', 'terminal', 0)");
  // There are two layers here: the star unwraps the result of the read, and the optional inside
  // says whether the device has a role.
  EXPECT_EQ(*f.engine().devices().device_role("k1"), std::optional<std::string>("kiosk"));
  // A deactivated device reads like an unknown one, so a caller cannot tell the two apart by its
  // role.
  EXPECT_EQ(*f.engine().devices().device_role("t1"), std::nullopt);
  EXPECT_EQ(*f.engine().devices().device_role("nobody"), std::nullopt);

  // The fingerprint is stored in lower case, so code that compares against this column must use
  // lower case too.
  ASSERT_TRUE(f.engine().devices().record_master_cert("ABCDEF01"));
  EXPECT_EQ(f.rows("SELECT cert_sha256 FROM device_registry WHERE role = 'master'")[0][0],
            "abcdef01");
}

TEST(EventAppend, NumbersStoresAndBroadcastsOneCommandsEvents) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  // The three drafts cover an order id with a payload, neither of them, and a payload alone. In
  // the rows below a missing order id is stored as NULL and a missing payload as {}.
  stand_ins.on("order.open", [](SQLite::Database&, const records::Command&) {
    return engine::Result<Drafts>(Drafts{draft("a.one", {{"n", 1}}, "o-1"), draft("a.two"),
                                         draft("a.three", {{"price_minor", 250}})});
  });
  // Subscribed before the command is sent, so that its events reach this listener.
  auto listener = f.engine().subscribe();
  auto handled = f.engine().handle_from(support::command("order.open"), std::nullopt);
  ASSERT_TRUE(handled) << handled.error().display();
  ASSERT_EQ(handled->kind, Kind::Applied);
  ASSERT_EQ(handled->events.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const auto& e = handled->events[i];
    EXPECT_EQ(e.seq, i + 1);
    EXPECT_EQ(e.created_at, "2026-03-14T12:00:00.125Z");
    EXPECT_EQ(e.business_date, "2026-03-14");
    EXPECT_EQ(e.command_id, "c-1");
    EXPECT_EQ(e.v, 1);
    // The answer is the record; only the live copy, which the device server passes on to
    // terminals alone, names who acted and on which device.
    EXPECT_FALSE(e.actor_staff_id || e.device_id);
    // Taking one event per turn also checks that the broadcast keeps the sequence order.
    auto received = listener.try_receive();
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, engine::stamped(e, {"s-1", "dev-1"}));
  }
  // Who acted is returned beside the events and not inside them, so a caller that needs it, as for
  // the live copy, can still put it back.
  EXPECT_EQ(handled->acting.staff_id, "s-1");
  EXPECT_EQ(handled->acting.device_id, "dev-1");
  // Three events were stored and three received, so nothing is broadcast twice.
  EXPECT_FALSE(listener.try_receive());
  EXPECT_EQ(f.rows("SELECT seq, type, order_id, actor_staff_id, device_id, payload FROM "
                   "order_events ORDER BY seq"),
            (std::vector<std::vector<std::string>>{
                {"1", "a.one", "o-1", "s-1", "dev-1", R"({"n":1})"},
                {"2", "a.two", "NULL", "s-1", "dev-1", "{}"},
                {"3", "a.three", "NULL", "s-1", "dev-1", R"({"price_minor":250})"}}));
  EXPECT_EQ(f.engine().copies().head().second, 3);
}

TEST(EventAppend, AFailureStoresNothingAndTheNextEventTakesTheSameNumber) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  // The failing draft is in the middle on purpose. By then the first insert has succeeded, so the
  // empty table below proves that it was rolled back and not merely that nothing was tried.
  stand_ins.on("order.open", [](SQLite::Database&, const records::Command&) {
    return engine::Result<Drafts>(Drafts{draft("ok"), draft("boom"), draft("ok")});
  });
  stand_ins.echo("item.add", "order.bill_requested");
  // The second insert of the command fails inside the append's transaction.
  f.exec(
      "CREATE TRIGGER fail_boom BEFORE INSERT ON order_events WHEN NEW.type = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END");
  auto listener = f.engine().subscribe();
  auto failed = f.engine().handle_from(support::command("order.open"), std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is_storage());
  EXPECT_EQ(failed.error().display(), "storage: refused by trigger");
  EXPECT_EQ(f.rows("SELECT COUNT(*) FROM order_events")[0][0], "0");
  // The first event was inserted before the failure, yet the listener gets nothing: subscribers
  // must not hear of events that were rolled back.
  EXPECT_FALSE(listener.try_receive());

  auto next = f.engine().handle_from(support::command("item.add", "c-2"), std::nullopt);
  ASSERT_TRUE(next);
  // The failed command had already given number 1 to its first draft. That number is free again,
  // so the log has no gap.
  EXPECT_EQ(next->events.at(0).seq, 1);
  // Nothing was stored for the failed command, so submitting it again runs it again.
  auto again = f.engine().handle_from(support::command("order.open"), std::nullopt);
  // The trigger is still in place, so the second run fails as well.
  EXPECT_FALSE(again);
  // Three dispatches are counted: the failed open, the item.add and the open once more. Had the
  // repeat been answered from the log, there would be two.
  EXPECT_EQ(stand_ins.dispatched.size(), 3u);
}

// An empty list of drafts is a success and not an error, and the head stays where it was.
TEST(EventAppend, AHandlerWithNoDraftsStoresNothing) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  stand_ins.on("order.request_bill",
               [](SQLite::Database&, const records::Command&) { return engine::Result<Drafts>(Drafts{}); });
  auto handled = f.engine().handle_from(support::command("order.request_bill"), std::nullopt);
  ASSERT_TRUE(handled);
  EXPECT_TRUE(handled->events.empty());
  EXPECT_EQ(f.engine().copies().head().second, 0);
}

TEST(Replay, SameCommandFromOneDeviceIsAnsweredFromTheLogAndBroadcastOnce) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  stand_ins.echo("item.add", "order.bill_requested");
  auto listener = f.engine().subscribe();
  auto cmd = support::command("item.add", "c-9", "dev-1", "s-1", {{"qty", 2}});
  auto first = f.engine().handle_from(cmd, std::nullopt);
  // The clock moves on a day between the two sends. If the second answer were built afresh, its
  // timestamps and business date would differ, so equal events show that they were read back from
  // the log.
  f.clock.set("2026-03-15T12:00:00Z");
  auto second = f.engine().handle_from(cmd, std::nullopt);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->kind, Kind::Applied);
  EXPECT_EQ(second->kind, Kind::Duplicate);
  EXPECT_EQ(second->events, first->events);
  EXPECT_EQ(second->acting.staff_id, "s-1");
  EXPECT_EQ(second->acting.device_id, "dev-1");
  // The handler ran once, so a resend cannot repeat its side effects.
  EXPECT_EQ(stand_ins.dispatched.size(), 1u);
  EXPECT_TRUE(listener.try_receive());
  EXPECT_FALSE(listener.try_receive());

  // The same id from another device is another command.
  auto other = f.engine().handle_from(support::command("item.add", "c-9", "dev-2"),
                                      std::nullopt);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->kind, Kind::Applied);
  // The second device's command is stored as a new event with the next number, although its id
  // "c-9" is already in the log.
  EXPECT_EQ(other->events.at(0).seq, 2);
}

TEST(Replay, ACommandIdReusedForADifferentCommandIsRefused) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  // Two events, so that the digest is looked for on the command's first row.
  stand_ins.on("item.add", [](SQLite::Database&, const records::Command& c) {
    return engine::Result<Drafts>(
        Drafts{{"order.bill_requested", std::nullopt, c.payload}, {"receipt.printed", std::nullopt, c.payload}});
  });
  stand_ins.echo("item.remove", "receipt.printed");
  ASSERT_TRUE(f.engine().handle_from(
      support::command("item.add", "c-1", "dev-1", "s-1", {{"qty", 2}}), std::nullopt));
  // The digest is stored on the command's first row alone; the second event of the same command
  // holds NULL.
  EXPECT_EQ(f.rows("SELECT seq, digest IS NOT NULL FROM order_events ORDER BY seq"),
            (std::vector<std::vector<std::string>>{{"1", "1"}, {"2", "0"}}));
  // The first variant keeps the kind and changes qty from 2 to 3, the second keeps the payload and
  // changes the kind. Both are refused, so the digest has to cover the two together.
  for (auto reused : {support::command("item.add", "c-1", "dev-1", "s-1", {{"qty", 3}}),
                      support::command("item.remove", "c-1", "dev-1", "s-1", {{"qty", 2}})}) {
    auto refused = f.engine().handle_from(reused, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(),
              "Invariant: this command id was already used for a different command");
  }
  // A command stored while digests had a table of their own is judged by that table.
  f.exec("INSERT INTO command_digests (command_id, device_id, digest) "
         "SELECT command_id, device_id, digest FROM order_events WHERE digest IS NOT NULL");
  // The digests have to be copied to the table before this line clears them, because the copy
  // selects the rows that still hold one.
  f.exec("UPDATE order_events SET digest = NULL");
  // With no digest on the row the table is consulted, and it still tells qty 3 from the stored qty
  // 2.
  ASSERT_FALSE(f.engine().handle_from(
      support::command("item.add", "c-1", "dev-1", "s-1", {{"qty", 3}}), std::nullopt));
  // Events stored before digests were kept are answered as before.
  f.exec("DELETE FROM command_digests");
  // Now neither place holds a digest, so there is nothing to compare with. Even a changed payload
  // is answered with the stored events, as the command id and device match.
  auto legacy = f.engine().handle_from(
      support::command("item.add", "c-1", "dev-1", "s-1", {{"qty", 3}}), std::nullopt);
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->kind, Kind::Duplicate);
}

// A command's rows are answered in sequence order, judged by the digest on the first of them,
// whatever order the rows were stored in.
TEST(Replay, RowsStoredOutOfOrderAreAnsweredInSequenceAndJudgedByTheFirstRowsDigest) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  stand_ins.echo("item.add", "order.bill_requested");
  // Kept in a variable because the same command supplies the digest of the stored row and is then
  // sent, so the two must agree.
  const auto sent = support::command("item.add", "c-5", "dev-1", "s-1", {{"qty", 2}});
  const std::string insert =
      "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
      "actor_staff_id, device_id, payload, created_at, digest) VALUES ";
  // The later event is inserted first and has no digest. If the engine took rows in storage order,
  // it would find the NULL here and treat the command as one stored before digests were kept.
  f.exec(insert + "(0, 8, 'e8', 'c-5', '2026-03-14', 'b.second', 1, 's-1', 'dev-1', '{}', 't', NULL)");
  f.exec(insert + "(0, 6, 'e6', 'c-5', '2026-03-14', 'a.first', 1, 's-1', 'dev-1', '{}', 't', '" +
         engine::command_digest(sent) + "')");
  auto answered = f.engine().handle_from(sent, std::nullopt);
  ASSERT_TRUE(answered) << answered.error().display();
  EXPECT_EQ(answered->kind, Kind::Duplicate);
  ASSERT_EQ(answered->events.size(), 2u);
  EXPECT_EQ(answered->events[0].seq, 6);
  EXPECT_EQ(answered->events[1].seq, 8);
  // This proves that the digest on row 6 was used. Judged by row 8 the changed payload would pass
  // as a duplicate, as in the test above.
  auto reused = f.engine().handle_from(
      support::command("item.add", "c-5", "dev-1", "s-1", {{"qty", 3}}), std::nullopt);
  ASSERT_FALSE(reused);
  EXPECT_EQ(reused.error().display(),
            "Invariant: this command id was already used for a different command");
  // Both sends were settled from the stored rows, without reaching a handler.
  EXPECT_TRUE(stand_ins.dispatched.empty());
}

// The digest keeps no proof in any form a payload may take: two commands that differ only in a
// proof digest alike, and like the payload with the proof blanked.
TEST(Replay, TheDigestKeepsNoPinProofWhateverItsForm) {
  using records::Json;
  // The ids stay fixed, so two digests can differ just through the kind or the payload.
  const auto digest = [](const char* kind, Json payload) {
    return engine::command_digest(support::command(kind, "c-1", "dev-1", "s-1", std::move(payload)));
  };
  struct Case {
    const char* kind;
    Json with_proof;
    Json other_proof;
    Json blanked;
  };
  // The rows cover a named field, a plain array of staff id and proof, an approval written as such
  // a pair, and an approval nested inside an array within an object. Blanking that looked at
  // top-level fields alone would miss the last.
  const Case cases[] = {
      {"timeclock.clock_in", {{"staffId", "w"}, {"pinProof", "aa"}},
       {{"staffId", "w"}, {"pinProof", "bb"}}, {{"staffId", "w"}, {"pinProof", ""}}},
      {"timeclock.clock_in", {"w", "aa"}, {"w", "bb"}, {"w", ""}},
      {"item.void", {{"orderItemId", "l"}, {"approval", {"mia", "aa"}}},
       {{"orderItemId", "l"}, {"approval", {"mia", "bb"}}},
       {{"orderItemId", "l"}, {"approval", {"mia", ""}}}},
      {"item.void", {{"x", {{{"approval", {{"staffId", "mia"}, {"pinProof", "aa"}}}}}}},
       {{"x", {{{"approval", {{"staffId", "mia"}, {"pinProof", "bb"}}}}}}},
       {{"x", {{{"approval", {{"staffId", "mia"}, {"pinProof", ""}}}}}}}},
  };
  for (const auto& c : cases) {
    // If the proof counted, a resend with a newly made proof would be refused as a different
    // command. It would also leave a trace of the proof in the stored digest.
    EXPECT_EQ(digest(c.kind, c.with_proof), digest(c.kind, c.other_proof)) << c.with_proof;
    EXPECT_EQ(digest(c.kind, c.with_proof), digest(c.kind, c.blanked)) << c.with_proof;
  }
  // Only a kind that checks its own person's PIN has a proof in its array's second place.
  EXPECT_NE(digest("item.add", {"w", "aa"}), digest("item.add", {"w", "bb"}));

  // A payload with nothing to blank digests as its kind, a NUL and its text, as stored digests
  // were made: a replay of a command sent before must still match.
  for (const Json& plain : {Json{{"orderId", "o"}, {"modifiers", {{{"name", "x"}}}}},
                            Json::object(), Json{{"pin", "1"}, {"proof", {"a", "b"}}}}) {
    // The NUL is added as a character, because appended as a string literal it would end the text
    // at once and add nothing. It marks where the kind stops and the payload starts.
    std::string text = "item.add";
    text.push_back('\0');
    text += records::write_text(plain);
    // The third payload has keys named "pin" and "proof", which resemble the blanked field but are
    // not it, so their values stay in the digest.
    EXPECT_EQ(digest("item.add", plain), util::sha256_hex(text)) << plain;
  }
}

TEST(BusinessDate, FixedAtTheMomentOfHandlingInTheVenueZone) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  // Written after the engine has started and without a restart, so the zone and the rollover hour
  // must be read when a command is handled.
  f.exec(
      "INSERT INTO venue_config (key, value) VALUES ('venue.timezone', 'Europe/Berlin'), "
      "('businessDate.rolloverHour', '6')");
  stand_ins.echo("item.add", "order.bill_requested");
  // Traced for the last row: 05:00Z on 29 March is 07:00 in Berlin, already summer time. Six hours
  // earlier is 23:00Z on the 28th, before the change, which is 00:00 local on the 29th. One second
  // less gives 23:59:59 on the 28th, the row before it. Subtracting from the local clock reading
  // instead would start the day at 06:00.
  struct Case {
    const char* now;
    const char* business_date;
  } cases[] = {
      {"2026-03-14T04:59:59Z", "2026-03-13"},  // 05:59 in Berlin: still the evening before
      {"2026-03-14T05:00:00Z", "2026-03-14"},  // 06:00 local
      // The instant moves back six hours before its local date is taken, so on the night the
      // clocks go forward the new day starts at 07:00 CEST.
      {"2026-03-29T04:59:59Z", "2026-03-28"},
      {"2026-03-29T05:00:00Z", "2026-03-29"},
  };
  // Each case needs its own command id. With a repeated one the engine would answer from the log,
  // with the business date of the first case.
  int n = 0;
  for (const auto& c : cases) {
    f.clock.set(c.now);
    auto handled = f.engine().handle_from(
        support::command("item.add", "c-" + std::to_string(++n)), std::nullopt);
    ASSERT_TRUE(handled);
    EXPECT_EQ(handled->events.at(0).business_date, c.business_date) << c.now;
  }
  // The clock still stands at the last case, so asking for the current date must agree with the
  // date stamped on that event.
  EXPECT_EQ(*f.engine().settings().current_business_date(), "2026-03-29");
}

TEST(EventLog, EventsAfterPagesThroughOneEpoch) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  // The rows hold a normal event, one whose payload is not JSON, one left over for paging, and one
  // in another epoch.
  f.exec(
      "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
      "order_id, actor_staff_id, device_id, payload, created_at) VALUES "
      "(0, 5, 'e5', 'c', '2026-01-01', 'x', 1, 'o1', 's', 'd', '{\"a\":1}', 't5'),"
      "(0, 6, 'e6', 'c', '2026-01-01', 'x', 1, NULL, 's', 'd', 'not json', 't6'),"
      "(0, 7, 'e7', 'c', '2026-01-01', 'x', 1, NULL, 's', 'd', '{}', 't7'),"
      "(1, 8, 'e8', 'c', '2026-01-01', 'x', 1, NULL, 's', 'd', '{}', 't8')");
  util::LogCapture log;
  // The arguments are the epoch, the number to start after and the page size, so this asks for at
  // most two events after 4 and gets 5 and 6, leaving 7 for another page.
  auto page = f.engine().copies().events_after(0, 4, 2);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 2u);
  EXPECT_EQ((*page)[0].seq, 5);
  EXPECT_EQ((*page)[0].order_id, "o1");
  EXPECT_EQ((*page)[0].payload, records::Json({{"a", 1}}));
  EXPECT_EQ((*page)[1].seq, 6);
  // An unreadable payload becomes null and the event is still returned. Dropping it would leave a
  // hole in the numbers, and failing would stop a reader at this event for good.
  EXPECT_TRUE((*page)[1].payload.is_null());
  EXPECT_EQ((*page)[1].created_at, "t6");
  ASSERT_EQ(log.messages().size(), 1u);
  // Searching backwards from position 0 can match just at the start, so this is a prefix test. The
  // rest of the message, which may change with the parser, is left open.
  EXPECT_EQ(log.messages()[0].rfind("event (epoch 0, seq 6) has a payload that does not parse", 0),
            0u);
  // The start number itself is excluded, so 7 is not sent again, and the event with number 8 is
  // not returned because it belongs to epoch 1.
  EXPECT_EQ(f.engine().copies().events_after(0, 7, 10)->size(), 0u);
  EXPECT_EQ(f.engine().copies().events_after(1, 0, 10)->size(), 1u);
}

TEST(EventLog, RecordStartupStoresAndBroadcastsDeviceStarted) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  auto listener = f.engine().subscribe();
  ASSERT_TRUE(f.engine().devices().record_startup("1.4.2"));
  auto event = listener.try_receive();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->type, "device.started");
  // The payload carries the minted master id, while the device column checked below holds the
  // plain word "master". A query that joins the column to the registry by id would not find this
  // event.
  EXPECT_EQ(event->payload, records::Json({{"deviceId", f.engine().devices().master_device_id()},
                                           {"role", "master"},
                                           {"appVersion", "1.4.2"}}));
  EXPECT_EQ(f.rows("SELECT actor_staff_id, device_id FROM order_events"),
            (std::vector<std::vector<std::string>>{{"system", "master"}}));
}

TEST(EngineLock, AHolderThatFailsMidCommandIsRolledBackAndRecoveredOnce) {
  support::StandIns stand_ins;
  support::Venue f(support::running_engine, stand_ins.dispatch());
  // The handler opens a transaction of its own, inserts a row and throws without closing it, which
  // leaves the connection in the middle of a transaction.
  stand_ins.on("order.open", [](SQLite::Database& conn, const records::Command&) -> engine::Result<Drafts> {
    conn.exec("BEGIN");
    conn.exec(
        "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
        "actor_staff_id, device_id, payload, created_at) VALUES "
        "(0, 1, 'half', 'c', 'd', 'x', 1, 's', 'd', '{}', 't')");
    throw std::runtime_error("handler fell over");
  });
  stand_ins.echo("item.add", "order.bill_requested");
  util::LogCapture log;
  // The exception reaches the caller and is not turned into an error result.
  EXPECT_THROW((void)f.engine().handle_from(support::command("order.open"), std::nullopt),
               std::runtime_error);
  // SQLite refuses a BEGIN inside an open transaction, so this command can succeed just because
  // the leftover one is rolled back first.
  auto next = f.engine().handle_from(support::command("item.add", "c-2"), std::nullopt);
  ASSERT_TRUE(next) << next.error().display();
  // Number 1 was used by the half-written row, and it is free again after the rollback.
  EXPECT_EQ(next->events.at(0).seq, 1);
  // One row remains, the event of the second command, so the row "half" is gone.
  EXPECT_EQ(f.rows("SELECT event_id FROM order_events").size(), 1u);
  EXPECT_EQ(log.messages("corvanto_pos_core::engine"),
            std::vector<std::string>{"engine lock was poisoned by an earlier panic — recovering; "
                                     "the interrupted command was rolled back"});
  // Recovery clears the poisoned state, so a further command runs without a second warning.
  ASSERT_TRUE(f.engine().handle_from(support::command("item.add", "c-3"), std::nullopt));
  EXPECT_EQ(log.messages("corvanto_pos_core::engine").size(), 1u);
}
