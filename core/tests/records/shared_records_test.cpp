#include <gtest/gtest.h>

#include <tuple>

#include "records/command_of.hpp"
#include "records/records.hpp"

using namespace corvanto::records;

namespace {

constexpr const char* command_text =
    R"({"commandId":"c-1","type":"order.open","deviceId":"d-1","staffId":"kiosk",)"
    R"("issuedAt":"2026-01-02T03:04:05.000Z","payload":{"brand":"main","orderType":"dine_in"}})";

TEST(CommandRecord, RoundTripsExactly) {
  auto command = read_text<Command>(command_text);
  ASSERT_TRUE(command) << command.error().text();
  EXPECT_EQ(command->staff_id, "kiosk");
  EXPECT_EQ(command->payload["orderType"], "dine_in");
  EXPECT_EQ(to_text(*command), command_text);
  EXPECT_EQ(read<Command>(to_json(*command)), *command);
}

TEST(CommandRecord, ReadingRules) {
  auto extra = read_text<Command>(
      R"({"note":1,"commandId":"c","type":"t","deviceId":"d","staffId":"s","issuedAt":"i","payload":{}})");
  ASSERT_TRUE(extra);
  auto null_payload = read_text<Command>(
      R"({"commandId":"c","type":"t","deviceId":"d","staffId":"s","issuedAt":"i","payload":null})");
  ASSERT_TRUE(null_payload);
  EXPECT_TRUE(null_payload->payload.is_null());
  EXPECT_EQ(to_text(*null_payload),
            R"({"commandId":"c","type":"t","deviceId":"d","staffId":"s","issuedAt":"i","payload":null})");

  auto no_issued_at = read<Command>(
      Json::parse(R"({"commandId":"c","type":"t","deviceId":"d","staffId":"s","payload":{}})"));
  ASSERT_FALSE(no_issued_at);
  EXPECT_EQ(no_issued_at.error().message, "missing field `issuedAt`");

  auto no_payload = read<Command>(
      Json::parse(R"({"commandId":"c","type":"t","deviceId":"d","staffId":"s","issuedAt":"i"})"));
  ASSERT_FALSE(no_payload);
  EXPECT_EQ(no_payload.error().message, "missing field `payload`");

  auto wrong = read_text<Command>(R"({"commandId":7})");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().with_path(),
            "commandId: invalid type: integer `7`, expected a string at line 1 column 14");
  EXPECT_EQ(read<Command>(Json(5)).error().message,
            "invalid type: integer `5`, expected struct Command");

  auto array = read_text<Command>(R"(["c","t","d","s","i",[1]])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->payload, Json::parse("[1]"));
  EXPECT_EQ(read_text<Command>(R"(["c","t","d","s","i"])").error().text(),
            "invalid length 5, expected struct Command with 7 elements at line 1 column 21");
}

// Every reader of a command's text must see one command: a key given twice is refused wherever
// it stands, the free-form payload and keys the envelope does not know included.
TEST(CommandRecord, AKeyGivenTwiceAnywhereIsRefused) {
  const std::string envelope =
      R"({"commandId":"c","type":"t","deviceId":"d","staffId":"s","issuedAt":"i",)";
  const std::pair<std::string, std::string> cases[] = {
      {R"("payload":{"amountMinor":1,"amountMinor":500}})", "duplicate field `amountMinor`"},
      {R"("payload":{"lines":[{"qty":1},{"qty":1,"qty":2}]}})", "duplicate field `qty`"},
      {R"("note":1,"note":2,"payload":{}})", "duplicate field `note`"},
      {R"("type":"order.close","payload":{}})", "duplicate field `type`"},
      {R"("payload":{"a":{"qty":1},"b":{"qty":2},"qty":3}})", ""},
  };
  for (const auto& [rest, error] : cases) {
    auto command = read_text<Command>(envelope + rest);
    if (error.empty()) {
      EXPECT_TRUE(command) << rest;
      continue;
    }
    ASSERT_FALSE(command) << rest;
    EXPECT_EQ(command.error().message, error) << rest;
  }
}

// Read straight into its kind's record, a command is what the command and its payload read
// through a value give, and refuses what they refuse with the same message.
TEST(CommandOfRecord, ReadsAsTheCommandAndItsPayloadDo) {
  const std::string envelope =
      R"({"commandId":"c","type":"item.add","deviceId":"d","staffId":"s","issuedAt":"i",)";
  const std::string good =
      R"("payload":{"orderId":"o","catalogItemId":"soup","brand":"main","qty":2,)"
      R"("unitPriceMinor":450,"note":"no \u00e9 salt","modifiers":[],"course":null}})";
  auto direct = read_text<CommandOf<ItemAddPayload>>(envelope + good);
  ASSERT_TRUE(direct) << direct.error().text();
  auto command = read_text<Command>(envelope + good);
  ASSERT_TRUE(command);
  auto payload = read<ItemAddPayload>(command->payload);
  ASSERT_TRUE(payload);
  EXPECT_EQ(direct->payload, *payload);
  EXPECT_EQ(direct->payload.note, "no \u00e9 salt");
  EXPECT_EQ(std::tie(direct->command_id, direct->type, direct->device_id, direct->staff_id,
                     direct->issued_at, direct->arriving),
            std::tie(command->command_id, command->type, command->device_id, command->staff_id,
                     command->issued_at, command->arriving));

  const std::string refused[] = {
      R"("payload":{"orderId":"o","orderId":"p","catalogItemId":"soup","brand":"main","qty":1,"unitPriceMinor":1}})",
      R"("note":1,"note":2,"payload":{"orderId":"o","catalogItemId":"soup","brand":"main","qty":1,"unitPriceMinor":1}})",
      R"("payload":{"orderId":"o","catalogItemId":"soup","brand":"main","qty":1,"unitPriceMinor":1,"x":1}})",
      R"("payload":{"orderId":"o","catalogItemId":"soup","brand":"main","qty":1.5,"unitPriceMinor":1}})",
      R"("payload":{"orderId":"o","catalogItemId":"soup","brand":"main","unitPriceMinor":1}})",
      R"("payload":[1]})",
  };
  for (const auto& rest : refused) {
    auto read_direct = read_text<CommandOf<ItemAddPayload>>(envelope + rest);
    ASSERT_FALSE(read_direct) << rest;
    std::string through;
    if (auto c = read_text<Command>(envelope + rest); !c)
      through = c.error().message;
    else if (auto p = read<ItemAddPayload>(c->payload); !p)
      through = p.error().message;
    EXPECT_EQ(read_direct.error().message, through) << rest;
  }
}

constexpr const char* event_text =
    R"({"epoch":3,"seq":42,"eventId":"e-1","commandId":"c-1","type":"order.opened","v":1,)"
    R"("businessDate":"2026-01-02","orderId":"o-1","payload":{"a":[1,2.5,"x"]},)"
    R"("createdAt":"2026-01-02T03:04:05.123Z"})";

TEST(EventRecord, RoundTripsAndLeavesOutNoOrder) {
  auto event = read_text<Event>(event_text);
  ASSERT_TRUE(event) << event.error().text();
  EXPECT_EQ(to_text(*event), event_text);

  event->order_id.reset();
  const std::string without =
      R"({"epoch":3,"seq":42,"eventId":"e-1","commandId":"c-1","type":"order.opened","v":1,)"
      R"("businessDate":"2026-01-02","payload":{"a":[1,2.5,"x"]},)"
      R"("createdAt":"2026-01-02T03:04:05.123Z"})";
  EXPECT_EQ(to_text(*event), without);
  EXPECT_FALSE(to_json(*event).contains("orderId"));
  EXPECT_EQ(read_text<Event>(without), *event);

  Json with_null = Json::parse(event_text);
  with_null["orderId"] = nullptr;
  auto read_null = read<Event>(with_null);
  ASSERT_TRUE(read_null);
  EXPECT_EQ(to_text(*read_null), without);
}

TEST(EventRecord, ReadingRules) {
  Json event = Json::parse(event_text);
  auto with = [&](const char* key, Json value) {
    Json copy = event;
    copy[key] = std::move(value);
    auto read_back = read<Event>(std::move(copy));
    return read_back ? std::string("ok") : read_back.error().message;
  };
  EXPECT_EQ(with("v", 2147483648LL), "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(with("v", -2147483649LL), "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(with("v", -2147483648LL), "ok");
  EXPECT_EQ(with("epoch", "1"), "invalid type: string \"1\", expected i64");
  EXPECT_EQ(with("seq", 1.0), "invalid type: floating point `1.0`, expected i64");

  // The array form needs the first ten values, orderId as null when there is none; the acting
  // staff member and the device may follow.
  auto array = read_text<Event>(R"([1,2,"e","c","t",1,"2026-01-02",null,{},"now"])");
  ASSERT_TRUE(array);
  EXPECT_FALSE(array->order_id);
  EXPECT_FALSE(array->actor_staff_id);
  auto acted = read_text<Event>(R"([1,2,"e","c","t",1,"2026-01-02",null,{},"now","s-1","d-1"])");
  ASSERT_TRUE(acted);
  EXPECT_EQ(acted->device_id, "d-1");
  EXPECT_EQ(read_text<Event>(R"([1,2,"e","c","t",1,"2026-01-02"])").error().message,
            "invalid length 7, expected struct Event with 12 elements");

  auto list = read_text<std::vector<Event>>("[" + std::string(event_text) + "," + event_text + "]");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
}

TEST(RejectionRecord, WritesAllFourKeys) {
  const auto refusal = Rejection::make(RejectionCode::Forbidden, "this account may not void");
  EXPECT_EQ(to_text(refusal),
            R"({"code":"FORBIDDEN","message":"this account may not void","permission":null,"reason":null})");
  Json value = to_json(refusal);
  EXPECT_TRUE(value.contains("permission") && value["permission"].is_null());
  EXPECT_EQ(read<Rejection>(value), refusal);

  Rejection full{RejectionCode::ApprovalRequired, "voiding a fired item requires approval",
                 "order.void", RefusalReason::KioskPaused};
  const std::string text = to_text(full);
  EXPECT_EQ(text,
            R"({"code":"APPROVAL_REQUIRED","message":"voiding a fired item requires approval",)"
            R"("permission":"order.void","reason":"kiosk_paused"})");
  EXPECT_EQ(read_text<Rejection>(text), full);
}

TEST(RejectionRecord, ReadingRules) {
  auto two_keys = read_text<Rejection>(R"({"code":"FORBIDDEN","message":"x"})");
  ASSERT_TRUE(two_keys);
  EXPECT_EQ(*two_keys, Rejection::make(RejectionCode::Forbidden, "x"));
  EXPECT_EQ(read_text<Rejection>(R"(["FORBIDDEN","x"])"), *two_keys);
  EXPECT_EQ(read_text<Rejection>(R"({"code":{"STALE":null},"message":"x"})")->code,
            RejectionCode::Stale);

  EXPECT_EQ(read_text<Rejection>(R"({"code":"Forbidden","message":"x"})").error().text(),
            "unknown variant `Forbidden`, expected one of `NOT_FOUND`, `ILLEGAL_STATE`, "
            "`INVARIANT`, `APPROVAL_REQUIRED`, `STALE`, `UNAUTHENTICATED`, `FORBIDDEN`, "
            "`MASTER_OUTDATED` at line 1 column 19");
  EXPECT_EQ(read<Rejection>(Json::parse(R"({"code":"STALE","message":"x","reason":"busy"})"))
                .error()
                .message,
            "unknown variant `busy`, expected one of `kiosk_off`, `kiosk_unpaid_cap`, "
            "`kiosk_payment_unavailable`, `kiosk_paused`, `kiosk_closed`, "
            "`maintenance_code_is_a_pin`, `device_payment_off`, `device_job_off`, "
            "`platform_basket`, `receipt_would_change`");
  EXPECT_EQ(read<Rejection>(Json::parse(R"({"message":"x"})")).error().message,
            "missing field `code`");
}

TEST(RejectionRecord, WireValuesAndDisplayNames) {
  EXPECT_EQ(wire(RejectionCode::MasterOutdated), "MASTER_OUTDATED");
  EXPECT_EQ(display_name(RejectionCode::MasterOutdated), "MasterOutdated");
  EXPECT_EQ(wire(RefusalReason::MaintenanceCodeIsAPin), "maintenance_code_is_a_pin");
  EXPECT_EQ(display_name(RefusalReason::ReceiptWouldChange), "ReceiptWouldChange");
  EXPECT_EQ(to_text(RefusalReason::DeviceJobOff), R"("device_job_off")");
  EXPECT_EQ(to_json(RejectionCode::NotFound), "NOT_FOUND");
}

TEST(ApprovalRecord, ReadingRules) {
  EXPECT_EQ(read_text<Approval>(R"({"staffId":"s"})").error().text(),
            "missing field `pinProof` at line 1 column 15");
  auto none = read_text<std::optional<Approval>>("null");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  auto approval = read_text<Approval>(R"({"pinProof":"p","staffId":"s"})");
  ASSERT_TRUE(approval);
  EXPECT_EQ(to_text(*approval), R"({"staffId":"s","pinProof":"p"})");
  EXPECT_EQ(read<Approval>(Json(true)).error().message,
            "invalid type: boolean `true`, expected struct Approval");
}

}  // namespace
