/*
 * Holds the two sides of the document templates against each other: reading what is stored
 * forgives, and checking what is about to be stored does not. read_document_template drops the
 * members it cannot use and returns the rest, or nothing when the text as a whole has the wrong
 * shape. check_document refuses a new text for the same kind of fault, so a save does not lose a
 * member silently. The receipt's numbering is also read by parse_receipt, which must not depend on
 * the rest of the template.
 */
#include "config/document_templates.hpp"

#include <gtest/gtest.h>

#include "config/check.hpp"
#include "config/tax.hpp"

namespace corvanto::config::document_templates_test {
namespace {

using records::Json;

// Stored is the text as the database would hold it, and answer is the JSON expected back from the
// reader.
struct ReadCase {
  const char* key;
  const char* stored;
  const char* answer;  // nullptr: nothing
};

TEST(DocumentTemplates, EachMemberOfTheWrongFormCostsOnlyThatMember) {
  // How much is lost depends on where the fault sits. In pageLayout a dueDays of 2.5 goes and
  // accent stays, but a numbering whose mode is 1 goes whole. Of five profiles two remain: an
  // entry without a text id is dropped, while a name of the wrong form only becomes empty. Of four
  // assign rules one remains, its blank brand and numeric channel removed from the match. An empty
  // object reads as an empty template, not as nothing.
  const ReadCase cases[] = {
      // A whole template as the documents tab writes it comes back as it was.
      {"receipt",
       R"({"headerLines": ["Bistro", "Main St"], "footerLines": ["Thanks"], "logo": "media:ab", "locale": "ka",
           "page": "page", "dateFormat": "DD.MM.YYYY", "timeFormat": "12h", "currencyStyle": "code",
           "pickupNumber": "never", "legalEntityLine": "never", "printOnClose": false,
           "numbering": {"mode": "local", "prefix": "A-", "start": 10},
           "pageLayout": {"header": "letterhead", "dueDays": 14, "paymentAccountIds": ["a1"], "billTo": false}})",
       R"({"numbering": {"mode": "local", "prefix": "A-", "start": 10}, "printOnClose": false,
           "headerLines": ["Bistro", "Main St"], "footerLines": ["Thanks"], "logo": "media:ab", "locale": "ka",
           "page": "page", "dateFormat": "DD.MM.YYYY", "timeFormat": "12h", "currencyStyle": "code",
           "pickupNumber": "never", "legalEntityLine": "never",
           "pageLayout": {"header": "letterhead", "billTo": false, "paymentAccountIds": ["a1"], "dueDays": 14}})"},
      // A list keeps its texts; a member of another form, and one the record does not know, go.
      {"receipt",
       R"({"headerLines": ["Bistro", 5, null], "footerLines": "Thanks", "dateFormat": "D/M", "printRefund": "no",
           "numbering": {"mode": 1}, "pageLayout": {"dueDays": 2.5, "accent": "navy"}, "colour": "red"})",
       R"({"headerLines": ["Bistro"], "pageLayout": {"accent": "navy"}})"},
      {"receipt", "[1]", nullptr},
      {"receipt", "not json", nullptr},
      {"documents.profiles",
       R"([{"id": "wolt", "name": "Wolt", "footerLines": ["Wolt"], "timeFormat": 12}, {"name": "no id"}, 5,
           {"id": 7}, {"id": "p2", "name": {"en": "P2"}}])",
       R"([{"id": "wolt", "name": "Wolt", "footerLines": ["Wolt"]}, {"id": "p2", "name": ""}])"},
      {"documents.profiles", R"({"id": "p"})", nullptr},
      {"documents.assign",
       R"([{"match": {"platform": "wolt", "brand": "", "channel": 3}, "profileId": "wolt"},
           {"match": {"brand": "b"}}, {"profileId": "x", "match": []}, "rule"])",
       R"([{"match": {"platform": "wolt"}, "profileId": "wolt"}])"},
      {"documents.kitchen", R"({"copies": 2, "buzzer": true, "timeFormat": "12h", "timeSeconds": "yes", "locale": "ka"})",
       R"({"copies": 2, "buzzer": true, "timeFormat": "12h", "locale": "ka"})"},
      {"documents.kitchen", R"({"copies": 1.5, "dateFormat": "MM/DD/YYYY"})", R"({"dateFormat": "MM/DD/YYYY"})"},
      {"documents.bagSlip",
       R"({"enabled": true, "printOn": "ready", "copies": 2, "prices": true, "footerLines": ["Enjoy", 1],
           "platformLine": true, "venueNameLine": true, "addressLine": false, "phoneLine": "yes", "logo": 5})",
       R"({"enabled": true, "printOn": "ready", "copies": 2, "prices": true, "footerLines": ["Enjoy"],
           "platformLine": true, "venueNameLine": true, "addressLine": false})"},
      {"documents.bagSlip", "{}", "{}"},
  };
  for (const auto& c : cases) {
    auto answer = read_document_template(c.key, c.stored);
    if (c.answer == nullptr) {
      EXPECT_FALSE(answer) << c.key << " " << c.stored;
    } else {
      // Stops the test before a missing answer is dereferenced in the comparison.
      ASSERT_TRUE(answer) << c.key << " " << c.stored;
      // Both sides are compared as parsed values, so spacing and line breaks in the raw strings do
      // not count.
      EXPECT_EQ(*answer, Json::parse(c.answer)) << c.key << " " << c.stored;
    }
  }
}

TEST(DocumentTemplates, ANewDocumentMustReadWholeAndTheNumberingStaysTheEnginesOwn) {
  struct Case {
    const char* key;
    const char* text;
    bool accepted;
  };
  // The refused rows carry faults the reader above would only drop, such as the 5 among the footer
  // lines or the date format D/M. Blank text is accepted.
  const Case cases[] = {
      {"receipt", R"({"footerLines": ["Thanks"], "numbering": {"mode": "local"}, "pageLayout": {"dueDays": 3}})", true},
      {"receipt", R"({"footerLines": ["Thanks", 5]})", false},
      {"receipt", R"({"pageLayout": {"dueDays": "3"}})", false},
      {"receipt", "  ", true},
      {"documents.profiles", R"([{"id": "p", "name": "P", "page": "a4"}])", true},
      {"documents.profiles", R"([{"name": "P"}])", false},
      {"documents.assign", R"([{"match": {"brand": "b"}, "profileId": "p"}])", true},
      {"documents.assign", R"([{"match": {"brand": "b"}}])", false},
      {"documents.kitchen", R"({"copies": 2, "dateFormat": "YYYY-MM-DD"})", true},
      {"documents.kitchen", R"({"dateFormat": "D/M"})", false},
      {"documents.bagSlip", R"({"enabled": "yes"})", false},
  };
  // Only acceptance is compared here, so the wording of these refusals may change without breaking
  // a row.
  for (const auto& c : cases) EXPECT_EQ(check_document(c.key, c.text).has_value(), c.accepted) << c.key << " " << c.text;

  // The numbering is read on its own: a template member the tab would drop leaves the receipts'
  // numbers as they were.
  auto numbering = parse_receipt(R"({"footerLines": "Thanks", "numbering": {"mode": "local", "start": 7}})");
  ASSERT_TRUE(numbering);
  // The prefix was not given and reads as an empty text, while the start of 7 survives the
  // footerLines of the wrong form beside it.
  EXPECT_EQ(*numbering, (ReceiptNumbering{"local", "", 7}));
}

}  // namespace
}  // namespace corvanto::config::document_templates_test
