// The revenue-service outbox's commands behind the real dispatcher: who a document is asked for
// as, who may record an answer, and the sender's cycle as the page drives it.
#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "master_fixture.hpp"

namespace {

using corvanto::app::Answer;
using corvanto::app::Json;

// Each case sends commands by name through the fixture and compares either the JSON returned or
// the one-line text from failure_of. Where a refusal must leave nothing behind, the case also
// counts the rows in the database. The payload builders keep everything but the person fixed, so
// two calls differ only in who is asking.
class B2bCommands : public app_test::BossAndWaiter {
 protected:
  // Flattens an answer into one comparable string. A success becomes "ok: " plus its text, so an
  // unexpected success fails the comparison and shows what came back. A rejection with code
  // INVARIANT and message "x" becomes "INVARIANT x".
  static std::string failure_of(const Answer& a) {
    if (a.ok) return "ok: " + a.value.text();
    const Json value = a.value.json();
    // value() throws on JSON that is not an object, so a bare string or null is dumped as it
    // stands.
    if (!value.is_object()) return value.dump();
    if (value.contains("rejection"))
      return value["rejection"]["code"].get<std::string>() + " " + value["rejection"]["message"].get<std::string>();
    return value.value("message", a.value.text());
  }
  // The draft is JSON text inside a string, not a nested object, and its lines add up to
  // grossTotal: 500 + 250 = 750.
  static Json invoice(std::string requested_by) {
    return {{"request",
             {{"kind", "invoice"}, {"orderId", "o-1"}, {"buyerTin", "204567890"}, {"buyerName", "Acme"},
              {"buyerVerified", false}, {"businessDate", "2026-05-01"},
              {"draft", R"({"lines":[{"amount":500},{"amount":250}]})"}, {"grossTotal", 750},
              {"requestedBy", std::move(requested_by)}, {"sellerTin", "405000111"}}}};
  }
  // Carries no person: the actor travels beside the request. The companyTin and simulated values
  // are the ones the b2b_answers lookup asks for later.
  static Json answer() {
    return {{"kind", "waybill"}, {"externalRef", "RS-1"}, {"companyTin", "405000111"}, {"simulated", false},
            {"answer", "confirmed"}, {"number", "0042"}};
  }
};

TEST_F(B2bCommands, ADocumentIsAskedForOnlyAsTheWindowsPerson) {
  EXPECT_EQ(failure_of(ask("b2b_enqueue", invoice(""))), "UNAUTHENTICATED sign in on this screen first");
  sign_in("wes", "2222");
  EXPECT_EQ(failure_of(ask("b2b_enqueue", invoice("boss"))), "UNAUTHENTICATED this screen is signed in as someone else");
  EXPECT_EQ(one("SELECT count(*) FROM b2b_documents"), "0");
  const Json row = ok("b2b_enqueue", invoice("wes"));
  EXPECT_EQ(row["status"], "queued");
  EXPECT_EQ(row["requestedBy"], "wes");
  EXPECT_EQ(row["idempotencyKey"], "invoice:o-1:0");
  // The row is const, so the key has to exist: the member is present and null, not left out.
  EXPECT_EQ(row["rsgeId"], nullptr);
  EXPECT_FALSE(row["simulated"].get<bool>());
}

TEST_F(B2bCommands, AnAnswerNeedsSomeoneWhoMayWriteFiscalRecords) {
  const auto forbidden = "FORBIDDEN answering a document at the Revenue Service needs someone who may fiscal.write";
  // The actor is the window's person: a signed-out window answers nothing.
  EXPECT_EQ(failure_of(ask("b2b_authorize_answer", {{"actor", "wes"}})), "UNAUTHENTICATED sign in on this screen first");
  sign_in("wes", "2222");
  // The actor now matches the window, so what is refused here is the missing permission, not the
  // identity.
  EXPECT_EQ(failure_of(ask("b2b_authorize_answer", {{"actor", "wes"}})), forbidden);
  EXPECT_EQ(failure_of(ask("b2b_record_answer", {{"actor", "wes"}, {"request", answer()}})), forbidden);
  EXPECT_EQ(one("SELECT count(*) FROM b2b_account_answers"), "0");
  sign_in("boss", "1111");
  EXPECT_EQ(ok("b2b_authorize_answer", {{"actor", "boss"}}), Json(nullptr));
  EXPECT_EQ(ok("b2b_record_answer", {{"actor", "boss"}, {"request", answer()}}), Json(nullptr));
  const Json listed = ok("b2b_answers", {{"companyTin", "405000111"}, {"simulated", false}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["actorName"], "boss");
  EXPECT_EQ(listed[0]["answer"], "confirmed");
}

TEST_F(B2bCommands, TheSendersCycleThroughTheCommands) {
  sign_in("boss", "1111");
  const std::string id = ok("b2b_enqueue", invoice("boss"))["id"];
  const Json batch = ok("b2b_next_batch", {{"limit", 3}});
  ASSERT_EQ(batch.size(), 1u);
  // The attempt is already counted when the batch hands the document out, before any outcome is
  // marked.
  EXPECT_EQ(batch[0]["attempts"], 1);
  EXPECT_EQ(ok("b2b_set_buyer", {{"id", id}, {"tin", "204567890"}, {"name", "Acme LLC"}}), Json(nullptr));
  EXPECT_EQ(ok("b2b_mark_drafted", {{"id", id}, {"rsgeId", "rs-9"}}), Json(nullptr));
  EXPECT_EQ(ok("b2b_mark_issued", {{"id", id}, {"rsgeNumber", "ეა-1"}}), Json(nullptr));
  EXPECT_EQ(ok("b2b_set_details", {{"id", id}, {"details", R"({"STATUS":1})"}}), Json(nullptr));
  const Json doc = ok("b2b_document_get", {{"id", id}});
  EXPECT_EQ(doc["status"], "activated");
  EXPECT_EQ(doc["rsgeNumber"], "ეა-1");
  EXPECT_EQ(doc["rsgeDetails"], R"({"STATUS":1})");
  EXPECT_EQ(ok("b2b_reconcile_candidates", {{"withinDays", 30}, {"limit", 10}}).size(), 1u);
  EXPECT_EQ(failure_of(ask("b2b_mark_reconciled", {{"id", id}, {"status", "closed"}})),
            "INVARIANT not a reconcile status: closed");
  // The next two refusals differ in cause: first the actor is not the window's person, then the
  // right person meets a status that rules out withdrawal.
  EXPECT_EQ(failure_of(ask("b2b_cancel", {{"id", id}, {"actor", "wes"}})),
            "UNAUTHENTICATED this screen is signed in as someone else");
  EXPECT_EQ(failure_of(ask("b2b_cancel", {{"id", id}, {"actor", "boss"}})), "INVARIANT a document that is activated cannot be withdrawn here");
  const Json history = ok("b2b_history_for_order", {{"orderId", "o-1"}});
  std::vector<std::string> acts;
  for (const auto& entry : history) acts.push_back(entry["act"]);
  // Setting the details and the refused reconcile and cancel calls add no act to the history.
  EXPECT_EQ(acts, (std::vector<std::string>{"requested", "buyer_set", "drafted", "issued"}));
  EXPECT_EQ(ok("b2b_documents_list", {{"filter", {{"sellerTin", "405000111"}}}, {"limit", 100}, {"offset", 0}}).size(), 1u);
  EXPECT_EQ(ok("b2b_seller_counts", Json::object())[0]["count"], 1);
  // The only document is not a simulated one, so the purge removes nothing.
  EXPECT_EQ(ok("b2b_purge_simulated", Json::object()), 0);
}

}  // namespace
