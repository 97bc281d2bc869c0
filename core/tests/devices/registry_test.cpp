// The device registry: the list and its last actions, naming, revoking, forgetting, what a device
// is for and which payments it takes, and the records they store.
#include "devices_fixture.hpp"
#include "engine/devices/devices.hpp"
#include "records/device.hpp"
#include "records/json_text.hpp"

namespace devices_test {
namespace {

using records::DeviceLeave;
using records::RejectionCode;
using Jobs = std::optional<std::vector<std::string>>;

// The list includes the master, which no test pairs, so two pairings give three rows. The fixed
// indexes below rely on the order by name: Bar, Kitchen, Master.
TEST_F(DeviceVenue, TheListShowsEveryDeviceByNameWithItsLastAction) {
  const auto till = paired("Bar");
  const auto kds = paired("Kitchen", "kds");
  // This goes straight to the table, past the setters, to leave text in the row that is not JSON.
  // Listing must still succeed and show the device instead of failing the whole list over one bad
  // column.
  exec("UPDATE device_registry SET payments = 'oops', policy = 'not json', model = 'T1' WHERE id = '" + till + "'");
  // A revoked device stays in the list as an inactive row. Its revocation is an event too, yet
  // Kitchen must still show no last action further down.
  ASSERT_TRUE(engine().devices().revoke_device(kds));
  // A staff member's act on the till; device events are the system's and never count.
  exec("INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, order_id, "
       "payload, created_at, actor_staff_id, device_id) VALUES (1, 900, 'e', 'c', '2026-03-14', "
       "'order.opened', 1, NULL, '{}', '2026-03-14T12:30:00.000Z', 'ada', '" + till + "')");
  auto list = engine().devices().device_list();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].name, "Bar");
  EXPECT_EQ((*list)[1].name, "Kitchen");
  EXPECT_EQ((*list)[2].name, "Master");
  const auto& bar = (*list)[0];
  EXPECT_EQ(bar.last_action, (engine::DeviceLastAction{"2026-03-14T12:30:00.000Z", "order.opened", "ada"}));
  // An engaged value with an empty list is not the same as no value: the first takes no payment,
  // the second sets no limit. Unreadable text falls to the first.
  EXPECT_EQ(bar.payments, engine::DevicePayments{}) << "unreadable payments take nothing";
  // Text that cannot be read is not taken for an unset policy. It lists as leave by the master, no
  // jobs named and both flags false, whereas Kitchen, which was never given a policy, is written
  // as an empty object below.
  EXPECT_EQ(bar.policy, (engine::DevicePolicy{DeviceLeave::master, std::nullopt, false, false}));
  EXPECT_FALSE((*list)[1].active);
  EXPECT_EQ((*list)[1].last_action, std::nullopt);
  // With no last action the record writes one null for the whole of it, so none of its inner
  // members, such as the staff id, may appear in the text.
  const auto text = records::to_text((*list)[1]);
  EXPECT_EQ(text.find("actorStaffId"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("payments":null,"policy":{},"formFactor":null,"lastAction":null)"), std::string::npos) << text;
}

TEST_F(DeviceVenue, RenamingTrimsAndRecordsOnlyAChange) {
  const auto till = paired("Bar");
  const std::string master = engine().devices().master_device_id();
  struct Case {
    std::string device, name;
    std::optional<std::string> refusal;  // none: accepted
  };
  // The cases run in order on the same row, and each starts from what the last one left. The
  // padded Bar trims to the name already held, so it is accepted but is no change. The
  // 64-character name is a change, and the refusals after it must leave it in place.
  const Case cases[] = {
      {till, "  Bar  ", std::nullopt},
      {till, std::string(64, 'n'), std::nullopt},
      {till, std::string(65, 'n'), "a device name is at most 64 characters"},
      {till, " \t ", "a device name cannot be blank"},
      {"nope", "X", "device nope not found"},
      {master, "Back office", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto renamed = engine().devices().rename_device(c.device, c.name);
    if (c.refusal)
      EXPECT_EQ(message_of(renamed), *c.refusal);
    else
      EXPECT_TRUE(renamed);
  }
  // The 65-character and blank names came after this one was stored, so finding it here shows that
  // a refused rename leaves the row alone.
  EXPECT_EQ(column(till, "name"), std::string(64, 'n'));
  const auto events = device_events();
  // The three are the pairing, the till's rename to 64 characters and the master's rename. The
  // trimmed Bar and the three refusals add none, which is why index 1 is the long name with Bar as
  // its previous one.
  ASSERT_EQ(events.size(), 3u) << "paired, and two real renames";
  EXPECT_EQ(events[1][1], R"({"deviceId":")" + till + R"(","name":")" + std::string(64, 'n') +
                              R"(","previousName":"Bar","role":"terminal"})");
}

TEST_F(DeviceVenue, RevokingEndsTheTokenAndForgettingNeedsARevokedDevice) {
  const auto till = pair(request("", "Bar"));
  // The subscription has to exist before the revocation, because the notice is looked for
  // afterwards with a single try.
  auto revoked = engine().live().subscribe_revoked();
  // An active device can't be forgotten, and the refusal covers an unknown id and an unrevoked one
  // in the same words. Neither this call nor the refused one on the master may add an event, or
  // the count of four below would be off.
  EXPECT_EQ(message_of(engine().devices().forget_device(till.device_id)), "device " + till.device_id + " not found, or not revoked");
  EXPECT_EQ(message_of(engine().devices().revoke_device(engine().devices().master_device_id())), "cannot revoke the master");
  ASSERT_TRUE(engine().devices().revoke_device(till.device_id));
  // Revoking keeps the row: it clears the active flag and removes the token hash, so no hash is
  // left for the old token to match.
  EXPECT_EQ(rows("SELECT active, lan_token_hash FROM device_registry WHERE id = '" + till.device_id + "'"),
            (support::Rows{{"0", "NULL"}}));
  EXPECT_EQ(revoked.try_receive().value_or(""), till.device_id);
  // A second revocation is refused as not found and does not quietly succeed, so a caller that
  // retries must expect this answer.
  auto again = engine().devices().revoke_device(till.device_id);
  EXPECT_EQ(code_of(again), RejectionCode::NotFound);
  EXPECT_EQ(message_of(again), "device " + till.device_id + " not found or already revoked");
  // To the policy setter a revoked device does not exist, though its row is still there and the
  // rename on the next line accepts it.
  EXPECT_EQ(message_of(engine().devices().set_device_policy(till.device_id, {})), "device " + till.device_id + " not found");
  EXPECT_TRUE(engine().devices().rename_device(till.device_id, "Old bar")) << "a revoked row keeps a name";
  ASSERT_TRUE(engine().devices().forget_device(till.device_id));
  const auto events = device_events();
  // The four are paired, revoked, renamed and forgotten, in that order. The revoked event carries
  // the name held at that moment, Bar, not the later Old bar.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1], (std::vector<std::string>{"device.revoked", R"({"deviceId":")" + till.device_id +
                                                                       R"(","name":"Bar","role":"terminal"})"}));
  EXPECT_EQ(events[3][0], "device.forgotten");
  // Grouping by both columns folds the device events into their distinct pairs, so a single row
  // proves that each was recorded as the system acting on the master. The device concerned is
  // named only in the payload.
  EXPECT_EQ(rows("SELECT actor_staff_id, device_id FROM order_events WHERE type LIKE 'device.%' GROUP BY 1, 2"),
            (support::Rows{{"system", "master"}}));
}

// A change and its event are one transaction: when the event cannot be stored, the change is
// not made either, and the caller hears of the failure.
TEST_F(DeviceVenue, ARegistryChangeWhoseEventFailsChangesNothing) {
  const auto till = paired("Bar");
  const auto old = paired("Old");
  // Forgetting needs a revoked device, so this one is revoked while events can still be stored.
  // Otherwise the forget below would fail for that reason and prove nothing about the transaction.
  ASSERT_TRUE(engine().devices().revoke_device(old));
  // The snapshot is taken after the setup and before events are refused, so it holds one active
  // and one revoked row. Ordering by id keeps the two readings comparable.
  const auto before = rows("SELECT * FROM device_registry ORDER BY id");
  refuse_events();
  EXPECT_FALSE(engine().devices().rename_device(till, "Front"));
  EXPECT_FALSE(engine().devices().revoke_device(till));
  EXPECT_FALSE(engine().devices().forget_device(old));
  EXPECT_FALSE(engine().devices().set_device_policy(till, {DeviceLeave::confirm, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_FALSE(engine().devices().set_device_payments(till, engine::DevicePayments{{"cash"}}));
  EXPECT_EQ(rows("SELECT * FROM device_registry ORDER BY id"), before);
}

TEST_F(DeviceVenue, APolicyIsStoredNormalised) {
  const auto till = paired();
  struct Case {
    const char* what;
    Jobs jobs;
    std::optional<std::string> stored;   // the column afterwards ("NULL" for none)
    std::optional<std::string> refusal;
  };
  // Jobs are put in a fixed order and repeats are dropped, so count, orders, count is stored as
  // orders, count. When the result is just the five defaults nothing is stored at all. Names must
  // match exactly: neither case nor padding is forgiven.
  const Case cases[] = {
      {"the five defaults, shuffled and repeated", std::vector<std::string>{"labels", "orders", "price", "count", "receive", "orders"},
       "NULL", std::nullopt},
      {"intake alone", std::vector<std::string>{"intake"}, R"({"jobs":["intake"]})", std::nullopt},
      {"canonical order", std::vector<std::string>{"count", "orders", "count"}, R"({"jobs":["orders","count"]})", std::nullopt},
      {"a capital letter", std::vector<std::string>{"Orders"}, std::nullopt, "unknown job in a device policy"},
      {"a padded job", std::vector<std::string>{" price"}, std::nullopt, "unknown job in a device policy"},
      {"no job at all", std::vector<std::string>{}, std::nullopt, "a device must be for at least one job"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same known policy. A refusal can then be seen to leave it alone,
    // and an accepted call to replace it whole: after intake alone the stored text has no leave
    // member left. Being plain SQL, this adds no device event.
    exec("UPDATE device_registry SET policy = '{\"leave\":\"confirm\"}' WHERE id = '" + till + "'");
    auto set = engine().devices().set_device_policy(till, {std::nullopt, c.jobs, std::nullopt, std::nullopt});
    if (c.refusal) {
      EXPECT_EQ(message_of(set), *c.refusal);
      EXPECT_EQ(column(till, "policy"), R"({"leave":"confirm"})");
    } else {
      ASSERT_TRUE(set);
      EXPECT_EQ(nullable(till, "policy"), *c.stored);
    }
  }
  // The last case was refused, so the column still holds the leave policy set by SQL. That is the
  // previous value expected in the event below.
  const engine::DevicePolicy counting{std::nullopt, std::vector<std::string>{"count", "orders"}, std::nullopt, std::nullopt};
  ASSERT_TRUE(engine().devices().set_device_policy(till, counting));
  const auto stored = device_events().back();
  // The same policy again records nothing.
  const auto events = device_events().size();
  // The jobs are given as count, orders but stored as orders, count. The call counts as no change
  // only because the policy is normalised before it is compared.
  ASSERT_TRUE(engine().devices().set_device_policy(till, counting));
  EXPECT_EQ(device_events().size(), events);
  EXPECT_EQ(stored[0], "device.policy_set");
  EXPECT_EQ(stored[1], R"({"deviceId":")" + till + R"(","name":"Till","policy":{"jobs":["orders","count"]},)"
                       R"("previous":{"leave":"confirm"},"role":"terminal"})");

  const auto assistant_code = [&] {
    add_staff({"ada", "Ada", "owner"});
    return *engine().devices().generate_agent_pairing_code("ada");
  }();
  auto agent = request(assistant_code, "Helper", "agent");
  const auto helper = engine().devices().pair_device(agent);
  ASSERT_TRUE(helper);
  // An agent and the master are both active, so the refusal is about what kind of device it is. It
  // comes even though the policy given is empty.
  EXPECT_EQ(message_of(engine().devices().set_device_policy(helper->device_id, {})), "only a paired device has a policy");
  EXPECT_EQ(message_of(engine().devices().set_device_policy(engine().devices().master_device_id(), {})), "only a paired device has a policy");
}

TEST_F(DeviceVenue, PaymentOptionsAreTrimmedDeduplicatedAndLimited) {
  const auto till = paired();
  const auto kiosk = paired("Kiosk", "kiosk");
  std::vector<std::string> fifty, fifty_one;
  // The first fifty ids go to one list and the last, option-50, to the other. The next line puts
  // the fifty in front of it, giving lists of exactly 50 and 51 ids, either side of the limit.
  for (int i = 0; i < 51; ++i) (i < 50 ? fifty : fifty_one).push_back("option-" + std::to_string(i));
  fifty_one.insert(fifty_one.begin(), fifty.begin(), fifty.end());
  struct Case {
    const char* what;
    std::optional<std::vector<std::string>> options;
    std::optional<std::string> stored;
    std::optional<std::string> refusal;
  };
  // An empty list and no list are different settings: the first is stored as an empty options
  // array and takes no payment, the second clears the column to NULL. Their order matters, since
  // the event checked after the loop is the change from one to the other.
  const Case cases[] = {
      {"trimmed, blanks and repeats dropped", std::vector<std::string>{" card ", "card", "", "cash"},
       R"({"options":["card","cash"]})", std::nullopt},
      {"fifty ids", fifty, std::nullopt, std::nullopt},
      {"fifty-one ids", fifty_one, std::nullopt, "too many or too long payment option ids"},
      {"a 65-character id", std::vector<std::string>{std::string(65, 'c')}, std::nullopt,
       "too many or too long payment option ids"},
      {"no payment at all", std::vector<std::string>{}, R"({"options":[]})", std::nullopt},
      {"every option again", std::nullopt, "NULL", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases build on each other here, so the column is read afresh each time to show that a
    // refusal leaves the last accepted value.
    const auto before = nullable(till, "payments");
    std::optional<engine::DevicePayments> given;
    if (c.options) given = engine::DevicePayments{*c.options};
    auto set = engine().devices().set_device_payments(till, given);
    if (c.refusal) {
      EXPECT_EQ(message_of(set), *c.refusal);
      EXPECT_EQ(nullable(till, "payments"), before);
    } else {
      ASSERT_TRUE(set);
      if (c.stored) {
        EXPECT_EQ(nullable(till, "payments"), *c.stored);
      }
    }
  }
  const auto last = device_events().back();
  EXPECT_EQ(last[1], R"({"deviceId":")" + till + R"(","name":"Till","options":null,"previous":[],"role":"terminal"})");
  const auto events = device_events().size();
  ASSERT_TRUE(engine().devices().set_device_payments(till, std::nullopt));
  EXPECT_EQ(device_events().size(), events) << "clearing what is clear records nothing";
  // The change is judged on what the column reads as, not on its text. Unreadable text reads as an
  // empty list, so setting an empty list is no change and adds no event.
  exec("UPDATE device_registry SET payments = 'oops' WHERE id = '" + till + "'");
  ASSERT_TRUE(engine().devices().set_device_payments(till, engine::DevicePayments{}));
  EXPECT_EQ(device_events().size(), events) << "an empty list equals unreadable text";
  EXPECT_EQ(message_of(engine().devices().set_device_payments(kiosk, engine::DevicePayments{{"card"}})),
            "only an order screen has a payment setting");
}

// --- The records ------------------------------------------------------------------------------

TEST(DeviceRecords, APolicyReadsLeaveInEitherFormAndComparesMemberByMember) {
  struct Case {
    const char* text;
    std::optional<records::DevicePolicy> read;  // none: refused
  };
  // An enum value may be a plain string or an object with that one key and null inside; a second
  // key, another inner value or a capital is refused. Unknown members are ignored and null means
  // absent, but a repeated member is refused. An empty jobs list reads well, although
  // set_device_policy refuses it.
  const Case cases[] = {
      {R"({"leave":"manager"})", records::DevicePolicy{DeviceLeave::manager}},
      {R"({"leave":{"manager":null}})", records::DevicePolicy{DeviceLeave::manager}},
      {R"({"leave":{"manager":true}})", std::nullopt},
      {R"({"leave":{"manager":null,"master":null}})", std::nullopt},
      {R"({"leave":"Manager"})", std::nullopt},
      {R"({"leave":null,"jobs":null,"extra":1})", records::DevicePolicy{}},
      {R"({"jobs":["orders"],"jobs":["price"]})", std::nullopt},
      {R"({"jobs":[]})", records::DevicePolicy{std::nullopt, std::vector<std::string>{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = records::read_text<records::DevicePolicy>(c.text);
    ASSERT_EQ(read.has_value(), c.read.has_value()) << (read ? "" : read.error().text());
    if (read) {
      EXPECT_EQ(*read, *c.read);
    }
  }
  const records::DevicePolicy price_orders{std::nullopt, std::vector<std::string>{"price", "orders"}};
  const records::DevicePolicy orders_price{std::nullopt, std::vector<std::string>{"orders", "price"}};
  // Records compare jobs in the order given, so two lists with the same jobs are unequal until
  // they are normalised.
  EXPECT_NE(price_orders, orders_price);
  // Leaving jobs out and naming five of them are different records. Treating the defaults as no
  // policy is the setter's work, and code that compares raw records does not get it.
  EXPECT_NE(records::DevicePolicy{}, (records::DevicePolicy{std::nullopt, std::vector<std::string>(engine::kJobs, engine::kJobs + 5)}));
  EXPECT_FALSE((records::DevicePolicy{DeviceLeave::confirm}.empty()));
  EXPECT_EQ(engine::policy_to_json(records::DevicePolicy{DeviceLeave::confirm}), std::optional<std::string>(R"({"leave":"confirm"})"));
}

TEST(DeviceRecords, ARegistryRowWritesItsAbsencesAsTheReferenceDataExpects) {
  records::DeviceRegistryRow row{"d1", "Bar", "terminal"};
  // A row built from only an id, a name and a role is active by default. Its missing values are
  // written as null, except the policy, which is written as an empty object.
  EXPECT_EQ(records::to_text(row),
            R"({"id":"d1","name":"Bar","role":"terminal","lanTokenHash":null,"active":true,"lastSeenAt":null,)"
            R"("appVersion":null,"platform":null,"payments":null,"policy":{}})");
  EXPECT_TRUE(records::read_text<records::DeviceRegistryRow>(R"({"id":"d1","name":"Bar","role":"kds","active":false})"));
  // The policy may be left out, as the line above shows, but may not be null. The same holds for
  // the previous policy in the event payload below: no policy is an empty object there.
  EXPECT_FALSE(records::read_text<records::DeviceRegistryRow>(R"({"id":"d1","name":"Bar","role":"kds","active":false,"policy":null})"));
  EXPECT_FALSE(records::read_text<records::DevicePaymentsSetPayload>(R"({"deviceId":"d","name":"n"})"));
  EXPECT_FALSE(records::read_text<records::DevicePolicySetPayload>(
      R"({"deviceId":"d","name":"n","role":"terminal","policy":{},"previous":null})"));
}

}  // namespace
}  // namespace devices_test
