// The kitchen's event payloads: what each reader takes and refuses, and the form each writer
// stores.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "records/kitchen.hpp"

namespace kitchen_records_test {
namespace records = corvanto::records;
using records::ItemHold;
using records::Json;
using records::TicketState;

// Parses the text, runs the reader for T on it and gives "ok" or the reader's message. The record
// that was read is dropped, so "ok" says that the input was taken but nothing about the values;
// LenientFormsReadAsTheFullRecord checks those. Instantiations for different T share one
// signature, which is what lets the case table hold them side by side.
template <class T>
std::string kitchen_error_of(std::string_view text) {
  // The text has to be well-formed JSON, because the cases are about the step after parsing:
  // turning a parsed value into a record.
  auto got = records::read<T>(Json::parse(text));
  return got ? std::string("ok") : got.error().text();
}

// Messages are compared whole, so a changed word, field list or element count in a reader shows up
// here.
TEST(KitchenRecords, DecodingCases) {
  struct Case {
    const char* record;
    // A plain function pointer is enough, since a kitchen_error_of instantiation carries no state.
    std::string (*decode)(std::string_view);
    const char* text;
    const char* message;
  };
  using Fired = records::TicketFiredPayload;
  using Bumped = records::TicketBumpedPayload;
  using ItemBumped = records::TicketItemBumpedPayload;
  using Recalled = records::TicketRecalledPayload;
  using Reverted = records::TicketRevertedPayload;
  using Flagged = records::TicketFlaggedPayload;
  using Cleared = records::TicketFlagClearedPayload;
  using Failed = records::TicketPrintFailedPayload;
  using Recovered = records::TicketPrintRecoveredPayload;
  // An array is read by position. In ["t","g",["a"],"s"] the list lands on the third place, which
  // is course, hence the complaint about i64. With four elements, ["t","g",null,["a"]], the fifth
  // place (the staff id) is required and empty, so the length reported is 4. Adding "s" makes five
  // elements and passes, as just holds is missing then.
  const Case cases[] = {
      // Unknown keys are skipped by every event reader.
      {"fired", kitchen_error_of<Fired>,
       R"({"ticketId":"t","station":"grill","orderItemIds":["a"],"firedByStaffId":"s","x":1})",
       "ok"},
      {"fired", kitchen_error_of<Fired>,
       R"({"ticketId":"t","orderItemIds":["a"],"firedByStaffId":"s"})", "missing field `station`"},
      {"fired", kitchen_error_of<Fired>,
       R"({"ticketId":"t","station":"g","course":"1","orderItemIds":[],"firedByStaffId":"s"})",
       "invalid type: string \"1\", expected i64"},
      // `holds` may be absent but not null.
      {"fired", kitchen_error_of<Fired>,
       R"({"ticketId":"t","station":"g","orderItemIds":[],"firedByStaffId":"s","holds":null})",
       "invalid type: null, expected a sequence"},
      {"fired", kitchen_error_of<Fired>,
       R"({"ticketId":"t","station":"g","orderItemIds":["a"],"firedByStaffId":"s",
           "holds":[{"orderItemId":"a"}]})",
       "missing field `minutes`"},
      // Array form: `course` keeps its place, only `holds` may be left off, seven is too many.
      {"fired", kitchen_error_of<Fired>, R"(["t","g",null,["a"],"s"])", "ok"},
      {"fired", kitchen_error_of<Fired>, R"(["t","g",["a"],"s"])",
       "invalid type: sequence, expected i64"},
      {"fired", kitchen_error_of<Fired>, R"(["t","g",null,["a"]])",
       "invalid length 4, expected struct TicketFiredPayload with 6 elements"},
      {"fired", kitchen_error_of<Fired>, R"(["t","g",null,["a"],"s",[],7])",
       "invalid length 7, expected fewer elements in array"},
      {"bumped", kitchen_error_of<Bumped>,
       R"({"ticketId":"t","to":"started","bumpedByStaffId":"s"})",
       "unknown variant `started`, expected one of `new`, `in_progress`, `ready`, `served`"},
      {"bumped", kitchen_error_of<Bumped>, R"({"ticketId":"t","to":"Ready","bumpedByStaffId":"s"})",
       "unknown variant `Ready`, expected one of `new`, `in_progress`, `ready`, `served`"},
      {"bumped", kitchen_error_of<Bumped>, R"({"ticketId":"t","to":null,"bumpedByStaffId":"s"})",
       "invalid type: null, expected string or map"},
      {"bumped", kitchen_error_of<Bumped>, R"(["t","ready"])",
       "invalid length 2, expected struct TicketBumpedPayload with 4 elements"},
      {"item_bumped", kitchen_error_of<ItemBumped>,
       R"({"ticketId":"t","orderItemId":"a","to":"ready"})", "missing field `bumpedByStaffId`"},
      {"item_bumped", kitchen_error_of<ItemBumped>, R"(["t","a","ready"])",
       "invalid length 3, expected struct TicketItemBumpedPayload with 4 elements"},
      {"recalled", kitchen_error_of<Recalled>, R"(["t"])",
       "invalid length 1, expected struct TicketRecalledPayload with 2 elements"},
      {"recalled", kitchen_error_of<Recalled>, R"({"ticketId":"t","recalledByStaffId":7})",
       "invalid type: integer `7`, expected a string"},
      // `orderItemId` keeps its place in the array form, so `to` is read from the staff id.
      {"reverted", kitchen_error_of<Reverted>, R"(["t","ready","s"])",
       "unknown variant `s`, expected one of `new`, `in_progress`, `ready`, `served`"},
      {"reverted", kitchen_error_of<Reverted>, R"({"ticketId":"t","revertedByStaffId":"s"})",
       "missing field `to`"},
      // `orderItemIds` keeps its place too; only `supersedes` may be left off.
      {"flagged", kitchen_error_of<Flagged>, R"(["f","t","cold","s"])",
       "invalid type: string \"cold\", expected a sequence"},
      {"flagged", kitchen_error_of<Flagged>, R"(["f","t",null,"cold"])",
       "invalid length 4, expected struct TicketFlaggedPayload with 6 elements"},
      {"flagged", kitchen_error_of<Flagged>,
       R"({"flagId":"f","ticketId":"t","reason":"r","flaggedByStaffId":"s","supersedes":null})",
       "invalid type: null, expected a sequence"},
      {"flagged", kitchen_error_of<Flagged>,
       R"({"flagId":"f","ticketId":"t","orderItemIds":"a","reason":"r","flaggedByStaffId":"s"})",
       "invalid type: string \"a\", expected a sequence"},
      {"flag_cleared", kitchen_error_of<Cleared>, R"({"flagId":"f","ticketId":"t"})",
       "missing field `clearedByStaffId`"},
      {"print_failed", kitchen_error_of<Failed>, R"({"printer":"p"})", "missing field `ticketId`"},
      {"print_failed", kitchen_error_of<Failed>, R"(["t","p","x"])",
       "invalid length 3, expected fewer elements in array"},
      {"print_recovered", kitchen_error_of<Recovered>, R"({"ticketId":"t","handled":null})",
       "invalid type: null, expected a boolean"},
      {"print_recovered", kitchen_error_of<Recovered>, R"({"ticketId":"t","handled":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {"print_recovered", kitchen_error_of<Recovered>, R"(null)",
       "invalid type: null, expected struct TicketPrintRecoveredPayload"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports the failing rows together,
  // each labelled with its record and input.
  for (const auto& c : cases) EXPECT_EQ(c.decode(c.text), c.message) << c.record << ": " << c.text;
}

// What the lenient forms read as: null and absence alike mean none, the array form fills in
// declaration order, a hold may be an array, a state may be the one-key object.
TEST(KitchenRecords, LenientFormsReadAsTheFullRecord) {
  using Fired = records::TicketFiredPayload;
  // The two holds use different forms on purpose: ["b",7] is read by position, the object by key,
  // and its keys may come in another order than declared.
  auto fired = records::read<Fired>(
      Json::parse(R"(["t","grill",2,["a","b"],"s",[["b",7],{"orderItemId":"a","minutes":3}]])"));
  // Stops the test on a failed read, because the next line dereferences the result.
  ASSERT_TRUE(fired) << fired.error().text();
  // Whole records are compared, so this also pins that the holds keep their input order, b before
  // a, and are not sorted by item.
  EXPECT_EQ(*fired,
            (Fired{"t", "grill", 2, {"a", "b"}, "s", {ItemHold{"b", 7}, ItemHold{"a", 3}}}));
  // read_text takes the raw text, while read takes a value that is already parsed. Here course is
  // null and holds is absent; the first becomes none and the second an empty list.
  auto bare = records::read_text<Fired>(
      R"({"ticketId":"t","station":"g","course":null,"orderItemIds":[],"firedByStaffId":"s"})");
  ASSERT_TRUE(bare) << bare.error().text();
  EXPECT_EQ(*bare, (Fired{"t", "g", std::nullopt, {}, "s", {}}));

  // The state is given as {"ready":null}, a one-key object whose key is the variant name and whose
  // value must be null. The null orderItemIds reads as none, which is not the same as an empty
  // list.
  auto bumped = records::read<records::TicketBumpedPayload>(Json::parse(
      R"({"ticketId":"t","to":{"ready":null},"bumpedByStaffId":"s","orderItemIds":null})"));
  ASSERT_TRUE(bumped);
  EXPECT_EQ(*bumped, (records::TicketBumpedPayload{"t", TicketState::ready, "s", std::nullopt}));

  // The null fills the place of orderItemId. Without it, "new" would be taken as the item id and
  // "s" as the state, which is the refusal in the table above.
  auto reverted =
      records::read<records::TicketRevertedPayload>(Json::parse(R"(["t",null,"new","s"])"));
  ASSERT_TRUE(reverted);
  EXPECT_EQ(*reverted, (records::TicketRevertedPayload{"t", std::nullopt, TicketState::new_, "s"}));

  // Five of six elements: the last, supersedes, is left off and becomes an empty list.
  auto flagged =
      records::read<records::TicketFlaggedPayload>(Json::parse(R"(["f","t",[],"r","s"])"));
  ASSERT_TRUE(flagged);
  // An empty list that was given stays a present, empty list and does not collapse to none. The
  // writer depends on the difference: it stores [] for the one and leaves the key out for the
  // other.
  EXPECT_EQ(flagged->order_item_ids, std::vector<std::string>{});
  EXPECT_TRUE(flagged->supersedes.empty());

  // A single element is enough here, since printer is the last field and may be absent.
  auto failed = records::read<records::TicketPrintFailedPayload>(Json::parse(R"(["t"])"));
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->printer);

  // Names match exactly, case included. Text that is no state name, the empty string among it,
  // gives none and not some default state.
  EXPECT_EQ(records::parse_ticket_state("in_progress"), TicketState::in_progress);
  EXPECT_EQ(records::parse_ticket_state("Served"), std::nullopt);
  EXPECT_EQ(records::parse_ticket_state(""), std::nullopt);
  // States can be compared with <, so the order of the enumerators matters: moving new_ behind
  // in_progress, or served before ready, breaks these two lines.
  EXPECT_LT(TicketState::new_, TicketState::in_progress);
  EXPECT_LT(TicketState::ready, TicketState::served);
}

// The stored form: keys in byte order, none and empty lists and a false `handled` left out, and
// what is written reads back the same.
TEST(KitchenRecords, WrittenForms) {
  // The records differ in type, so a row keeps two type-erased closures, one that writes its
  // record and one that reads a Json back and compares. std::function is needed because both
  // closures hold a copy of the record.
  struct Case {
    std::function<Json()> write;
    std::function<bool(const Json&)> reads_back;
    const char* stored;
  };
  // Takes the record by value and captures it by copy in both closures, so the temporaries built
  // in the table may go away before the loop calls them.
  auto case_of = [](auto record, const char* stored) {
    using R = decltype(record);
    // The type to read back, R, is deduced from the argument, so a row cannot be read with another
    // record's reader.
    return Case{[record] { return records::to_json(record); },
                [record](const Json& j) {
                  // A failed read gives false through the short circuit and is not dereferenced.
                  auto back = records::read<R>(j);
                  return back && *back == record;
                },
                stored};
  };
  // Left out are options that are none, empty holds and supersedes lists, and a false handled. A
  // present zero is kept: course 0 is stored as "course":0, while a course of none leaves no key.
  // An orderItemIds that is present but empty is stored as [], too. Sorting concerns the keys
  // alone; list elements keep their order and their duplicates, as ["b","a"] and ["a","a"] show.
  const Case cases[] = {
      case_of(
          records::TicketFiredPayload{"t", "grill", std::nullopt, {"b", "a"}, "s", {}},
          R"({"firedByStaffId":"s","orderItemIds":["b","a"],"station":"grill","ticketId":"t"})"),
      case_of(records::TicketFiredPayload{"t", "grill", 0, {"a"}, "s", {{"a", 4}}},
              R"({"course":0,"firedByStaffId":"s","holds":[{"minutes":4,"orderItemId":"a"}],)"
              R"("orderItemIds":["a"],"station":"grill","ticketId":"t"})"),
      case_of(records::TicketBumpedPayload{"t", TicketState::in_progress, "kds", std::nullopt},
              R"({"bumpedByStaffId":"kds","ticketId":"t","to":"in_progress"})"),
      case_of(records::TicketBumpedPayload{"t", TicketState::ready, "s",
                                           std::vector<std::string>{"a", "a"}},
              R"({"bumpedByStaffId":"s","orderItemIds":["a","a"],"ticketId":"t","to":"ready"})"),
      case_of(records::TicketItemBumpedPayload{"t", "a", TicketState::served, "s"},
              R"({"bumpedByStaffId":"s","orderItemId":"a","ticketId":"t","to":"served"})"),
      case_of(records::TicketRecalledPayload{"t", "s"},
              R"({"recalledByStaffId":"s","ticketId":"t"})"),
      case_of(records::TicketRevertedPayload{"t", std::nullopt, TicketState::new_, "s"},
              R"({"revertedByStaffId":"s","ticketId":"t","to":"new"})"),
      case_of(records::TicketRevertedPayload{"t", "a", TicketState::ready, "s"},
              R"({"orderItemId":"a","revertedByStaffId":"s","ticketId":"t","to":"ready"})"),
      case_of(records::TicketFlaggedPayload{"f", "t", std::nullopt, "cold", "s", {}},
              R"({"flagId":"f","flaggedByStaffId":"s","reason":"cold","ticketId":"t"})"),
      case_of(
          records::TicketFlaggedPayload{
              "f", "t", std::vector<std::string>{}, "r", "s", {"e1", "e0"}},
          R"({"flagId":"f","flaggedByStaffId":"s","orderItemIds":[],"reason":"r",)"
          R"("supersedes":["e1","e0"],"ticketId":"t"})"),
      case_of(records::TicketFlagClearedPayload{"f", "t", "s"},
              R"({"clearedByStaffId":"s","flagId":"f","ticketId":"t"})"),
      case_of(records::TicketPrintFailedPayload{"t", std::nullopt}, R"({"ticketId":"t"})"),
      case_of(records::TicketPrintFailedPayload{"t", "pass"},
              R"({"printer":"pass","ticketId":"t"})"),
      case_of(records::TicketPrintRecoveredPayload{"t", false}, R"({"ticketId":"t"})"),
      case_of(records::TicketPrintRecoveredPayload{"t", true},
              R"({"handled":true,"ticketId":"t"})"),
  };
  for (const auto& c : cases) {
    // Written once, so the text check and the read-back check look at the same value.
    const Json written = c.write();
    // The dumped text is compared, not a parsed value, because key order is part of what is being
    // checked.
    EXPECT_EQ(written.dump(), c.stored);
    // Shows that the omissions lose nothing: what was left out comes back as none, empty or false.
    EXPECT_TRUE(c.reads_back(written)) << c.stored;
  }
}

}  // namespace kitchen_records_test
