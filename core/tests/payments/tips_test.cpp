// Tips on a tender and its fiscal and card-terminal references.
#include <gtest/gtest.h>

#include "register/cashier.hpp"

namespace tips_test {

using corvanto::orders_till::approval;
using corvanto::records::Json;
using corvanto::records::RejectionCode;
using corvanto::register_cashier::Cashier;
using corvanto::support::refusal_of;

// A double holds every whole number up to this one exactly, so an amount within it survives JSON
// readers that parse numbers as doubles.
constexpr long long kMoneyCeiling = 9'007'199'254'740'991;  // 2^53 − 1

// gtest builds a new fixture for each test, so each one starts with its own Cashier, an open
// register and six tenders.
class Tips : public ::testing::Test {
 protected:
  // The register has to be open before a test sends a tip, because tip commands are refused while
  // no session is open.
  Tips() {
    till.open_register();
    // The id ends in the method, so "t-card" is the card tender and "t-deposit" the deposit. All
    // five carry the till's current business date, which the same-date rule for tips requires.
    for (const char* method : {"card", "cash", "deposit", "platform", "other"})
      till.tender_row({.id = std::string("t-") + method,
                       .method = method,
                       .amount = 1000,
                       .business_date = till.today()});
    // Matches t-card in method and amount and differs only in its date, so a refused tip on it can
    // only be due to the business date.
    till.tender_row(
        {.id = "t-old", .method = "card", .amount = 1000, .business_date = "2000-01-01"});
  }
  // Reads the stored column instead of an event, so a test sees what was really written.
  // std::stoll throws if the query yields no number, which fails the test.
  Json tip_of(const std::string& tender) {
    return std::stoll(till.one("SELECT tip_minor FROM tenders WHERE id = '" + tender + "'"));
  }
  Cashier till;
};

// The running total goes from 0 to the ceiling less 1, then 2 more is refused and 1 more is
// accepted. The last sum comes out right only if the refused attempt left the tip alone.
TEST_F(Tips, AddingATipStopsAtTheLargestSafeWholeNumber) {
  // Zero is refused here, whereas tender.set_tip accepts 0 as a way to clear a tip.
  EXPECT_EQ(
      refusal_of(till.send("tender.add_tip", {{"tenderId", "t-card"}, {"amountMinor", 0}})).message,
      "amount must be positive");
  auto added =
      till.ok("tender.add_tip", {{"tenderId", "t-card"}, {"amountMinor", kMoneyCeiling - 1}});
  // The payload carries the amount added, not the new total. "ana" is the sender when a test names
  // no one.
  EXPECT_EQ(added.at(0).payload, Json({{"tenderId", "t-card"},
                                       {"amountMinor", kMoneyCeiling - 1},
                                       {"addedByStaffId", "ana"}}));
  // The command names only the tender, so the event's order id has to be filled in while the
  // command is handled.
  EXPECT_EQ(added.at(0).order_id, "o-paid");
  EXPECT_EQ(
      refusal_of(till.send("tender.add_tip", {{"tenderId", "t-card"}, {"amountMinor", 2}})).message,
      "the tender's tip is too large to be money");
  till.ok("tender.add_tip", {{"tenderId", "t-card"}, {"amountMinor", 1}});
  EXPECT_EQ(tip_of("t-card"), kMoneyCeiling);
}

// The cases share one till because each is refused and so changes nothing: t-card still has a tip
// of 0 when the last case sets it to 0 and is told that it is already that amount.
TEST_F(Tips, TipRefusalsForEveryTender) {
  struct Case {
    const char* kind;
    Json payload;
    // The code alone can't tell the rules apart: Invariant covers the deposit, the negative amount
    // and the unchanged amount, so the message is compared as well.
    RejectionCode code;
    const char* message;
  };
  for (const auto& c : {Case{"tender.add_tip",
                             {{"tenderId", "t-9"}, {"amountMinor", 5}},
                             RejectionCode::NotFound,
                             "tender t-9 not found"},
                        Case{"tender.add_tip",
                             {{"tenderId", "t-deposit"}, {"amountMinor", 5}},
                             RejectionCode::Invariant,
                             "a deposit carries no tip"},
                        Case{"tender.add_tip",
                             {{"tenderId", "t-old"}, {"amountMinor", 5}},
                             RejectionCode::IllegalState,
                             "tips can only be added same business date"},
                        Case{"tender.set_tip",
                             {{"tenderId", "t-card"}, {"amountMinor", -1}},
                             RejectionCode::Invariant,
                             "tip must be non-negative"},
                        Case{"tender.set_tip",
                             {{"tenderId", "t-deposit"}, {"amountMinor", 5}},
                             RejectionCode::Invariant,
                             "a deposit carries no tip"},
                        Case{"tender.set_tip",
                             {{"tenderId", "t-old"}, {"amountMinor", 5}},
                             RejectionCode::IllegalState,
                             "tips can only be changed same business date"},
                        Case{"tender.set_tip",
                             {{"tenderId", "t-card"}, {"amountMinor", 0}},
                             RejectionCode::Invariant,
                             "tip is already that amount"}}) {
    auto refusal = refusal_of(till.send(c.kind, c.payload));
    // The expected message is added to the output because the whole table fails on the same line,
    // and a bare code would not show which case it was.
    EXPECT_EQ(refusal.code, c.code) << c.message;
    EXPECT_EQ(refusal.message, c.message);
  }
}

// One cash tender moves from 0 to 100, 200, 150 and back to 0. Each step counts as a raise or a
// lowering against the tip left by the step before, so the order matters.
TEST_F(Tips, LoweringATipNeedsAReasonAndTheRightOrASecondPerson) {
  till.ok("tender.set_tip", {{"tenderId", "t-cash"}, {"amountMinor", 100}});
  // A raise needs nothing and records no approval even when one is sent.
  auto raised = till.ok("tender.set_tip", {{"tenderId", "t-cash"},
                                           {"amountMinor", 200},
                                           {"reason", "  generous  "},
                                           {"approval", approval("mia", "0000")}});
  // The comparison covers the whole object, so an approvedByStaffId key would fail it. The
  // approval sent uses "0000", unlike the "2222" accepted further down, which shows that a raise
  // doesn't even check it.
  EXPECT_EQ(raised.at(0).payload, Json({{"tenderId", "t-cash"},
                                        {"amountMinor", 200},
                                        {"previousMinor", 100},
                                        {"reason", "generous"},
                                        {"setByStaffId", "ana"}}));
  // 199 against 200 shows that a drop of one minor unit already counts as lowering. A reason of
  // blanks counts as none, and its absence is reported before the missing approval.
  EXPECT_EQ(refusal_of(till.send("tender.set_tip",
                                 {{"tenderId", "t-cash"}, {"amountMinor", 199}, {"reason", "   "}}))
                .message,
            "lowering a tip needs a reason");
  auto unapproved = refusal_of(till.send(
      "tender.set_tip", {{"tenderId", "t-cash"}, {"amountMinor", 199}, {"reason", "typo"}}));
  EXPECT_EQ(unapproved.code, RejectionCode::ApprovalRequired);
  EXPECT_EQ(unapproved.message, "lowering a tip requires approval");
  // The refusal names the permission that was lacking, so the caller can tell what an approver has
  // to hold.
  EXPECT_EQ(unapproved.permission, "order.refund");
  auto approved = till.ok("tender.set_tip", {{"tenderId", "t-cash"},
                                             {"amountMinor", 150},
                                             {"reason", "typo"},
                                             {"approval", approval("mia", "2222")}});
  EXPECT_EQ(approved.at(0).payload.at("approvedByStaffId"), "mia");
  // "max" sends this without an approval and is accepted, so a sender's own right is enough. A
  // reason is still given.
  auto own_right = till.ok("tender.set_tip",
                           {{"tenderId", "t-cash"}, {"amountMinor", 0}, {"reason", "x"}}, "max");
  // With no second person involved the key is left out altogether, not set to null.
  EXPECT_FALSE(own_right.at(0).payload.contains("approvedByStaffId"));
  EXPECT_EQ(tip_of("t-cash"), 0);
}

// Tender t-9 doesn't exist, so a lookup done first would answer "tender t-9 not found". The
// session message therefore proves the order of the two checks.
TEST_F(Tips, WithoutASessionNoTipChangesBeforeTheTenderIsLookedUp) {
  till.ok("register.close", {{"countedMinor", 0}});
  for (const char* kind : {"tender.add_tip", "tender.set_tip"})
    EXPECT_EQ(refusal_of(till.send(kind, {{"tenderId", "t-9"}, {"amountMinor", 5}})).message,
              "no open register session");
  // References need no session.
  till.ok("tender.fiscalize", {{"tenderId", "t-old"}, {"fiscalReceiptRef", " F-1 "}});
}

// The first two commands also prepare the table: they fill the references that the "already" cases
// then try to replace.
TEST_F(Tips, ReferencesAreRecordedOnceTrimmed) {
  // The no-break space in front is not ASCII, so this passes only if trimming knows Unicode white
  // space.
  auto fiscal =
      till.ok("tender.fiscalize", {{"tenderId", "t-deposit"}, {"fiscalReceiptRef", "\u00a0F-7\n"}});
  EXPECT_EQ(fiscal.at(0).payload, Json({{"tenderId", "t-deposit"},
                                        {"fiscalReceiptRef", "F-7"},
                                        {"fiscalizedByStaffId", "ana"}}));
  // The accented letter takes two bytes in UTF-8, making 41 bytes but 40 characters. It is
  // accepted, so the limit counts characters.
  const std::string forty_with_accent = "\u00e9" + std::string(39, '7');
  // With its padding the text has 43 characters, so it has to be trimmed before its length is
  // checked.
  auto terminal =
      till.ok("tender.record_terminal_ref",
              {{"tenderId", "t-card"}, {"terminalReceiptRef", "  " + forty_with_accent + " "}});
  EXPECT_EQ(terminal.at(0).payload.at("terminalReceiptRef"), forty_with_accent);

  struct Case {
    const char* kind;
    Json payload;
    RejectionCode code;
    const char* message;
  };
  // Pairing bad text with the unknown t-9 shows that the text is checked before the tender is
  // looked up: a blank or 41-character reference gives Invariant, not NotFound. Only valid text
  // gets as far as the tender's own rules.
  for (const auto& c : {Case{"tender.fiscalize",
                             {{"tenderId", "t-9"}, {"fiscalReceiptRef", " "}},
                             RejectionCode::Invariant,
                             "fiscalReceiptRef must be non-empty"},
                        Case{"tender.fiscalize",
                             {{"tenderId", "t-9"}, {"fiscalReceiptRef", "F"}},
                             RejectionCode::NotFound,
                             "tender t-9 not found"},
                        Case{"tender.fiscalize",
                             {{"tenderId", "t-deposit"}, {"fiscalReceiptRef", "F-8"}},
                             RejectionCode::IllegalState,
                             "tender is already fiscalized"},
                        Case{"tender.record_terminal_ref",
                             {{"tenderId", "t-card"}, {"terminalReceiptRef", "\t"}},
                             RejectionCode::Invariant,
                             "terminalReceiptRef must be non-empty"},
                        Case{"tender.record_terminal_ref",
                             {{"tenderId", "t-9"}, {"terminalReceiptRef", std::string(41, '1')}},
                             RejectionCode::Invariant,
                             "terminalReceiptRef is longer than 40 characters"},
                        Case{"tender.record_terminal_ref",
                             {{"tenderId", "t-9"}, {"terminalReceiptRef", "1"}},
                             RejectionCode::NotFound,
                             "tender t-9 not found"},
                        Case{"tender.record_terminal_ref",
                             {{"tenderId", "t-cash"}, {"terminalReceiptRef", "1"}},
                             RejectionCode::Invariant,
                             "only a card tender has a terminal receipt"},
                        Case{"tender.record_terminal_ref",
                             {{"tenderId", "t-other"}, {"terminalReceiptRef", "1"}},
                             RejectionCode::Invariant,
                             "only a card tender has a terminal receipt"},
                        Case{"tender.record_terminal_ref",
                             {{"tenderId", "t-card"}, {"terminalReceiptRef", "2"}},
                             RejectionCode::IllegalState,
                             "tender already has a terminal receipt number"}}) {
    auto refusal = refusal_of(till.send(c.kind, c.payload));
    EXPECT_EQ(refusal.code, c.code) << c.message;
    EXPECT_EQ(refusal.message, c.message);
  }
  // The refused "F-8" and "2" must not have replaced the values recorded first.
  EXPECT_EQ(till.one("SELECT fiscal_receipt_ref FROM tenders WHERE id = 't-deposit'"), "F-7");
  EXPECT_EQ(till.one("SELECT terminal_receipt_ref FROM tenders WHERE id = 't-card'"),
            forty_with_accent);
}

}  // namespace tips_test
