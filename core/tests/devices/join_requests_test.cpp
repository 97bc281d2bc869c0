// Devices asking to join without a code: the waiting list, its limits and lifetimes, the answer,
// and the one-time grant pairing redeems.
#include "devices_fixture.hpp"
#include "engine/devices/devices.hpp"

namespace devices_test {
namespace {

using records::RejectionCode;
using engine::JoinState;
// Drives a join request from asking, through the waiting list and the answer, to pair_device
// taking the approved grant in place of a pairing code. Each test runs on its own engine, started
// by the base fixture, and reads the result back from the pending list, the request's status or
// the registry rows. Lifetimes are stepped by moving mono, which the engine reads as its device
// clock, so the second on either side of a limit can be tested without waiting.
constexpr std::string_view kGone = "that request has expired or was already answered";
// Given in capitals while the pending record is expected to hold ab12cd, so the text comparison
// below also pins the lowercasing.
constexpr std::string_view kFingerprint = "AB12CD";

// Leaves the platform, the form factor and the device token empty; a test that needs the token
// sets it on the returned body.
engine::JoinRequestBody asking(std::string name, std::optional<std::string> install_id = std::nullopt,
                               std::string role = "terminal") {
  return {std::move(name), std::move(role), std::nullopt, std::nullopt, std::move(install_id)};
}

class JoinRequests : public DeviceVenue {
 protected:
  // For requests that must be let in: a refusal fails the test and yields an empty id. Tests that
  // expect a refusal call request_join themselves. No address is passed, so these requests are
  // listed with a null address.
  std::string ask(engine::JoinRequestBody body) {
    auto id = engine().devices().request_join(body, kFingerprint);
    if (!id) {
      ADD_FAILURE() << id.error().display();
      return {};
    }
    return *id;
  }
  // Call it after an approval. Reading the status does not use up the grant, and a missing grant
  // becomes an empty string instead of a read from an empty optional.
  std::string grant_of(const std::string& id) {
    auto status = engine().devices().join_request_status(id);
    EXPECT_EQ(status.status, JoinState::approved);
    return status.grant.value_or("");
  }
};

TEST_F(JoinRequests, AtMostFourWaitAndADeviceAskingAgainReplacesItsRequest) {
  // Subscribed before the first request, or the count at the end would miss signals.
  auto signals = engine().live().subscribe_join_requests();
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(ask(asking("Till " + std::to_string(i), "install-" + std::to_string(i))));
  // install-4 is not on the list, so this request needs a fifth place and is refused.
  auto fifth = engine().devices().request_join(asking("Till 4", "install-4"), kFingerprint);
  EXPECT_EQ(code_of(fifth), RejectionCode::IllegalState);
  EXPECT_EQ(message_of(fifth), "the main computer has too many devices waiting to join — try again in a few minutes");
  // The padded id matches install-0 once trimmed. The request replaces an entry instead of adding
  // one, which is why it gets in although the list is full.
  const std::string again = ask(asking("Till 0 again", " install-0 "));
  const auto pending = engine().devices().pending_join_requests();
  ASSERT_EQ(pending.size(), 4u);
  // The replacement goes to the end: the order is now 1, 2, 3, then the new request, so index 0
  // holds ids[1].
  EXPECT_EQ(pending[0].id, ids[1]);
  EXPECT_EQ(pending[3].id, again);
  EXPECT_EQ(pending[3].device_name, "Till 0 again");
  EXPECT_EQ(engine().devices().join_request_status(ids[0]).status, JoinState::gone);
  // Compares the whole text, so field names, their order and the explicit nulls for absent values
  // are all pinned.
  EXPECT_EQ(records::to_text(pending[0]),
            R"({"id":")" + ids[1] + R"(","deviceName":"Till 1","role":"terminal","platform":null,)"
            R"("formFactor":null,"certSha256":"ab12cd","rejoining":false,"address":null})");
  // Four first requests and one replacement make 5; the refused request sends no signal.
  int signalled = 0;
  while (signals.try_receive()) ++signalled;
  EXPECT_EQ(signalled, 5) << "each request that went in signals once";
}

TEST_F(JoinRequests, TheRequestIsCheckedBeforeTheList) {
  struct Case {
    engine::JoinRequestBody body;
    std::string message;
  };
  // The third case is wrong twice, with an empty name and a capitalised role, and the role message
  // wins, so the role is checked first. An agent cannot ask to join here, though pair_device
  // accepts that role with an assistant's code.
  const Case cases[] = {
      {asking("   "), "a device name of 1 to 64 characters"},
      {asking(std::string(65, 'n')), "a device name of 1 to 64 characters"},
      {asking("", std::nullopt, "Terminal"), "role must be terminal, kds, display or kiosk"},
      {asking("Helper", std::nullopt, "agent"), "role must be terminal, kds, display or kiosk"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(engine().devices().request_join(c.body, kFingerprint)), c.message);
  EXPECT_TRUE(engine().devices().pending_join_requests().empty());
  // 64 characters is the longest name let in, one less than the refused case above.
  EXPECT_TRUE(engine().devices().request_join(asking(std::string(64, 'n')), kFingerprint));
}

// Install ids are no secret: a request naming a registered installation comes back as its device
// only with that device's token; any other is let in as a new device and takes nothing from it.
TEST_F(JoinRequests, ARequestNamingAKnownInstallationRejoinsOnlyWithItsDevicesToken) {
  // The code stays empty because pair() mints one and fills it in.
  auto known = request("", "Bar");
  known.install_id = "install-1";
  const auto bar = pair(known);
  struct Case {
    const char* what;
    std::optional<std::string> token;
    bool rejoining;
  };
  // The second token has a real token's length and alphabet but belongs to no device. The real
  // token must come last: that rejoin ends it, and the earlier rounds check that it still works.
  const Case cases[] = {
      {"no token", std::nullopt, false},
      {"another token", std::string(64, 'a'), false},
      {"the device's token", bar.device_token, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto body = asking("Bar", " install-1 ");
    body.device_token = c.token;
    const std::string id = ask(body);
    const auto pending = engine().devices().pending_join_requests();
    // The previous round's request was answered and has left the list, so one entry remains.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].rejoining, c.rejoining);
    ASSERT_TRUE(engine().devices().answer_join_request(id, true, std::nullopt));
    auto joining = request(grant_of(id), "Bar");
    joining.install_id = "install-1";
    auto answer = engine().devices().pair_device(joining);
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(answer->rejoined, c.rejoining);
    // Compares two booleans, so it checks the same id on a rejoin and a different id for a
    // newcomer.
    EXPECT_EQ(answer->device_id == bar.device_id, c.rejoining);
    if (!c.rejoining) {
      EXPECT_EQ(engine().devices().authenticate_device(bar.device_token).value(), bar.device_id) << "the device keeps its token";
      EXPECT_EQ(nullable(answer->device_id, "install_id"), "NULL") << "the newcomer does not carry the id";
      EXPECT_EQ(nullable(bar.device_id, "name"), "Bar");
    } else {
      EXPECT_FALSE(engine().devices().authenticate_device(bar.device_token).value()) << "its old token ended";
    }
  }
  // Bar and the two newcomers make 3; the rejoin reuses Bar's row and adds none.
  EXPECT_EQ(one("SELECT COUNT(*) FROM device_registry WHERE role = 'terminal'"), "3");
  EXPECT_EQ(one("SELECT COUNT(*) FROM device_registry WHERE install_id = 'install-1'"), "1");
}

// A stranger naming a paired device's installation waits beside the device's own request, each
// with its address; only a request from the same address replaces one, and no address takes
// every place.
TEST_F(JoinRequests, RequestsFromOtherAddressesNeverReplaceOneAndCannotFillTheList) {
  auto known = request("", "Bar tablet");
  known.install_id = "bar-1";
  pair(known);
  const auto from = [&](const std::string& name, const char* install, const char* address) {
    return engine().devices().request_join(asking(name, std::string(install)), kFingerprint, address);
  };
  const auto own = from("Bar tablet", "bar-1", "10.0.0.5");
  const auto stranger = from("Bar tablet", "bar-1", "10.0.0.66");
  ASSERT_TRUE(own && stranger);
  EXPECT_EQ(engine().devices().join_request_status(*own).status, JoinState::pending);
  auto pending = engine().devices().pending_join_requests();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].address, std::optional<std::string>("10.0.0.5"));
  EXPECT_EQ(pending[1].address, std::optional<std::string>("10.0.0.66"));
  EXPECT_FALSE(pending[0].rejoining || pending[1].rejoining) << "neither proved it holds the device's token";

  const auto again = from("Bar tablet", " bar-1 ", "10.0.0.5");
  ASSERT_TRUE(again);
  EXPECT_EQ(engine().devices().join_request_status(*own).status, JoinState::gone) << "its own address asked again";
  EXPECT_EQ(engine().devices().join_request_status(*stranger).status, JoinState::pending);

  ASSERT_TRUE(from("Till", "other-1", "10.0.0.66"));
  auto third = from("Till 2", "other-2", "10.0.0.66");
  EXPECT_EQ(message_of(third), "this address already has devices waiting to join — try again in a few minutes");
  EXPECT_EQ(code_of(third), RejectionCode::IllegalState);
  EXPECT_TRUE(from("Kitchen", "kds-1", "10.0.0.7")) << "a place is left for another address";
  EXPECT_EQ(engine().devices().pending_join_requests().size(), 4u);
}

TEST_F(JoinRequests, AnsweredOnceAndGoneAfterItsTime) {
  const std::string waiting = ask(asking("Bar"));
  const std::string refused = ask(asking("Kitchen"));
  // One second before both requests would time out, so the refusal still finds its request
  // waiting.
  mono += 119s;
  ASSERT_TRUE(engine().devices().answer_join_request(refused, false, std::nullopt));
  auto twice = engine().devices().answer_join_request(refused, true, std::nullopt);
  EXPECT_EQ(code_of(twice), RejectionCode::NotFound);
  EXPECT_EQ(message_of(twice), kGone);
  EXPECT_EQ(engine().devices().pending_join_requests().size(), 1u);
  mono += 1s;
  EXPECT_TRUE(engine().devices().pending_join_requests().empty()) << "a waiting request lives 120 seconds";
  EXPECT_EQ(engine().devices().join_request_status(waiting).status, JoinState::gone);
  EXPECT_EQ(message_of(engine().devices().answer_join_request(waiting, true, std::nullopt)), kGone);
  // Both were asked at the same moment, but an answered request is kept for 60 seconds from its
  // answer at 119, so it stays readable until 179.
  EXPECT_EQ(engine().devices().join_request_status(refused).status, JoinState::refused);
  mono += 58s;  // 59 seconds after the answer
  EXPECT_EQ(engine().devices().join_request_status(refused).status, JoinState::refused);
  mono += 1s;
  EXPECT_EQ(engine().devices().join_request_status(refused).status, JoinState::gone);
}

TEST_F(JoinRequests, AGrantPairsOnceWithinAMinuteOfTheApproval) {
  const std::string id = ask(asking("Bar"));
  ASSERT_TRUE(engine().devices().answer_join_request(id, true, std::nullopt));
  const std::string grant = grant_of(id);
  EXPECT_EQ(grant.size(), 64u);
  EXPECT_NE(grant, id);

  // The grant travels in the code field. Success uses it up, and a second try is answered like any
  // wrong code.
  auto answer = engine().devices().pair_device(request(grant, "Bar"));
  ASSERT_TRUE(answer) << answer.error().display();
  EXPECT_EQ(engine().devices().join_request_status(id).status, JoinState::gone);
  EXPECT_EQ(message_of(engine().devices().pair_device(request(grant, "Bar"))), "invalid or expired pairing code");

  const std::string late = ask(asking("Kitchen", std::nullopt, "kds"));
  ASSERT_TRUE(engine().devices().answer_join_request(late, true, std::nullopt));
  const std::string late_grant = grant_of(late);
  // Exactly 60 seconds after approval both the status and the grant have ended.
  mono += 60s;
  EXPECT_EQ(engine().devices().join_request_status(late).status, JoinState::gone);
  EXPECT_FALSE(engine().devices().redeem_join_grant(late_grant));
}

TEST_F(JoinRequests, AGrantIsUsedUpEvenByARefusedPairing) {
  // Minted first so that the end of the test can show the refused grant did not disturb a live
  // code.
  const std::string code = engine().devices().generate_pairing_code();
  const std::string id = ask(asking("Bar"));
  ASSERT_TRUE(engine().devices().answer_join_request(id, true, std::nullopt));
  const std::string grant = grant_of(id);
  // The request was approved as a terminal, so pairing as kds is refused, and the grant is spent
  // all the same.
  EXPECT_EQ(message_of(engine().devices().pair_device(request(grant, "Bar", "kds"))),
            "this device asked to join as another kind of screen");
  EXPECT_FALSE(engine().devices().redeem_join_grant(grant));
  EXPECT_TRUE(engine().devices().pairing_code_alive(code)) << "the pairing state was not touched";
}

TEST_F(JoinRequests, TheApproversPersonalChoiceIsWrittenOnlyWhereItDiffersFromTheDefault) {
  struct Case {
    const char* what;
    std::optional<std::string> form_factor;
    bool personal;
    std::string stored;
  };
  // A phone is personal by default and a device with no form factor is shared. A choice equal to
  // the default stores NULL, and a differing one is written out as the policy.
  const Case cases[] = {
      {"a personal phone", "phone", true, "NULL"},
      {"a personal computer", std::nullopt, true, R"({"personal":true})"},
      {"a shared phone", "phone", false, R"({"personal":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = ask(asking(c.what));
    ASSERT_TRUE(engine().devices().answer_join_request(id, true, c.personal));
    auto r = request(grant_of(id), c.what);
    // The form factor is first told here, at pairing, so the approver's choice can be weighed
    // against the default no earlier.
    r.form_factor = c.form_factor;
    auto answer = engine().devices().pair_device(r);
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(nullable(answer->device_id, "policy"), c.stored);
  }
}

}  // namespace
}  // namespace devices_test
