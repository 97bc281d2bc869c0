// The e-mail outbox's commands behind the real dispatcher: who may ask for a mail, and the
// sender's cycle as the page drives it.
#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "master_fixture.hpp"

namespace {

using corvanto::app::Answer;
using corvanto::app::Json;

class EmailOutboxCommands : public app_test::BossAndWaiter {
 protected:
  static std::string failure_of(const Answer& a) {
    // The prefix makes an unexpected success show up in the comparison instead of looking like a
    // failure text.
    if (a.ok) return "ok: " + a.value.text();
    const Json value = a.value.json();
    // A rejection reads as its code, a space and its message; another failure as its message
    // alone. The value has to be an object, because value() throws on other JSON types.
    if (value.contains("rejection"))
      return value["rejection"]["code"].get<std::string>() + " " + value["rejection"]["message"].get<std::string>();
    return value.value("message", a.value.text());
  }
  static Json request(std::string requested_by, std::string to = "guest@example.test") {
    // The message is JSON text inside a string, not a nested object. requestedBy is only what the
    // page claims; the cases below set it against who is signed in.
    return {{"request",
             {{"kind", "receipt"}, {"subjectId", "r-1"}, {"orderId", "o-1"}, {"recipient", std::move(to)},
              {"language", "en"}, {"variant", "original-page"}, {"message", R"({"subject":"Your receipt"})"},
              {"attachmentBase64", "JVBERi0xLjQK"}, {"requestedBy", std::move(requested_by)}}}};
  }
};

TEST_F(EmailOutboxCommands, AMailIsAskedForOnlyAsTheWindowsPerson) {
  // With nobody signed in, a real name and an empty one get the same refusal.
  EXPECT_EQ(failure_of(ask("email_enqueue", request("boss"))), "UNAUTHENTICATED sign in on this screen first");
  EXPECT_EQ(failure_of(ask("email_enqueue", request(""))), "UNAUTHENTICATED sign in on this screen first");
  sign_in("wes", "2222");
  EXPECT_EQ(failure_of(ask("email_enqueue", request("boss"))),
            "UNAUTHENTICATED this screen is signed in as someone else");
  // Counted before the first accepted request, so it shows that none of the three refusals left a
  // row behind.
  EXPECT_EQ(one("SELECT count(*) FROM email_outbox"), "0");
  const Json row = ok("email_enqueue", request("wes"));
  EXPECT_EQ(row["status"], "pending");
  EXPECT_EQ(row["requestedBy"], "wes");
  // The row says that there is an attachment but does not carry its content.
  EXPECT_EQ(row["hasAttachment"], true);
  EXPECT_FALSE(row.contains("attachment"));
}

TEST_F(EmailOutboxCommands, TheSendersCycleThroughTheCommands) {
  sign_in("boss", "1111");
  const std::string id = ok("email_enqueue", request("boss"))["id"];
  const Json jobs = ok("email_outbox_next_batch", {{"limit", 5}});
  ASSERT_EQ(jobs.size(), 1u);
  // Handing out the job already counts as an attempt, before any result is reported.
  EXPECT_EQ(jobs[0]["row"]["attempts"], 1);
  // The sender's job, unlike the row given to the page, does carry the attachment.
  EXPECT_EQ(jobs[0]["attachmentBase64"], "JVBERi0xLjQK");
  EXPECT_EQ(ok("email_outbox_mark_failed", {{"id", id}, {"error", "451 try later"}, {"classification", "retryable"},
                                            {"provider", "smtp"}}),
            Json(nullptr));
  // An unknown classification is refused, and the row stays usable: it can still be marked sent
  // just below.
  EXPECT_EQ(failure_of(ask("email_outbox_mark_failed", {{"id", id}, {"error", "x"}, {"classification", "REJECTED"}})),
            "INVARIANT unknown email failure classification REJECTED");
  EXPECT_EQ(ok("email_outbox_mark_sent", {{"id", id}, {"provider", "smtp"}, {"providerMessageId", "queued as 1"}}),
            Json(nullptr));
  const Json listed = ok("email_outbox_list", {{"filter", {{"status", "sent"}}}, {"limit", 100}, {"offset", 0}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["providerMessageId"], "queued as 1");
  // The resend and the cancel act as the window's person only.
  EXPECT_EQ(failure_of(ask("email_outbox_resend", {{"id", id}, {"actor", "wes"}})),
            "UNAUTHENTICATED this screen is signed in as someone else");
  // The sent mail goes back to pending, which is also what makes the cancel further down possible.
  const Json resent = ok("email_outbox_resend", {{"id", id}, {"actor", "boss"}});
  EXPECT_EQ(resent["status"], "pending");
  EXPECT_EQ(resent["requestedBy"], "boss");
  // Still one row for the order, so the resend has not added a second.
  EXPECT_EQ(ok("email_outbox_for_order", {{"orderId", "o-1"}}).size(), 1u);
  EXPECT_EQ(ok("email_outbox_cancel", {{"id", id}, {"actor", "boss"}}), Json(nullptr));
  EXPECT_EQ(one("SELECT last_error FROM email_outbox"), "cancelled by boss");
  // Cancelling is not repeatable: the second try meets a row that is already cancelled.
  EXPECT_EQ(failure_of(ask("email_outbox_cancel", {{"id", id}, {"actor", "boss"}})),
            "INVARIANT an outbox message that is cancelled cannot be cancelled");
}

TEST(EmailOutboxUnset, BeforeSetUpEveryOutboxCommandSaysSo) {
  app_test::ScratchDir dir;
  corvanto::app::AppState state(dir.path());
  // Tasks run at once on the caller's stack, so an asynchronous command has answered by the time
  // dispatch returns.
  corvanto::app::Dispatcher dispatcher(corvanto::app::built_in_handlers(), state, nullptr,
                                       [](std::function<void()> task) { task(); });
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"email_outbox_next_batch", {{"limit", 5}}},
           {"email_outbox_list", {{"filter", Json::object()}, {"limit", 1}, {"offset", 0}}},
           {"email_outbox_mark_sent", {{"id", "x"}, {"provider", "smtp"}}}}) {
    // The arguments are complete, so the failure has to come from the missing set-up and not from
    // the argument check.
    const Answer a = app_test::dispatch(dispatcher, name, args, "main");
    EXPECT_FALSE(a.ok) << name;
    EXPECT_EQ(a.value.json().value("message", ""), "device not set up") << name;
  }
}

}  // namespace
